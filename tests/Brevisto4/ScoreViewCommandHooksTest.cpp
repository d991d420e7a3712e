// The application's side of the score view's commands: the score's pages as
// pairings of the Associate Image Files dialog, and the hooks it registers.
#include "ScoreViewCommandHooks.h"

#include "AssociateImagesDlg.h"
#include "IO/Document/ScoreDocumentTestSupport.h"
#include "Score/Model/ScoreFileTestSupport.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"

#include "Dialog.h"
#include "Score/Model/ScoreServices.h"
#include "Score/Pagging/ScoreWindow/Brevisto4ViewCommands.h"
#include "LayoutDialogs/ENFSpacingDlg.h"
#include "LayoutDialogs/RelinkDlg.h"
#include "Score/Pagging/ScoreEditingContext.h"
#include "MIDI/MidiFileReader.h"
#include "MIDI/NativeSounds/FluidSynthDevice.h"
#include "MIDI/SmfTestBytes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QRadioButton>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace bv;

namespace {

// Adds nothing to the base fixture; it only names the suite that the tests below, inside and
// outside this unnamed namespace, belong to.
class ScoreViewCommandHooksTest : public scoredoctest::ScoreDocumentTest
{
};

// A plain copy of four fields of a CImgItem, so that one EXPECT_EQ compares a whole pairing. Items
// and the tests fill it by position, so the order of the members matters.
struct Item
{
    std::string file;
    int imagePage;
    int part;
    int page;
    bool operator==(const Item&) const = default;
};

std::vector<Item> Items(const CImgList& list)
{
    std::vector<Item> items;
    // GetNext returns the item at pos and moves pos on, to null after the last one. An empty list
    // starts at null and gives an empty vector.
    for (POSITION pos = list.GetHeadPosition(); pos;) {
        const CImgItem* pItem = list.GetNext(pos);
        items.push_back({pItem->m_strImageFile.GetString(), pItem->m_nImagePage, pItem->m_nPart, pItem->m_nScorePage});
    }
    return items;
}

TEST_F(ScoreViewCommandHooksTest, TheScoresPagesArePairingsAndTheDialogsOkStoresThem)
{
    if (!Started())
        return;
    std::unique_ptr<CBrevisto4Doc> pDoc = NewScore("IDR_ST_SYSTEM_SOLO_PART");
    ASSERT_TRUE(pDoc);
    CScore& score = *pDoc->GetScore();
    ASSERT_GE(score.GetPart(0)->GetPageCount(), 1);
    const QString tiff = TempPath("pages.tif");
    ASSERT_TRUE(scorefiletest::WriteTiff(tiff, 3, 16, 16, 300, [](int, int, int) { return false; }));
    score.SetPageImage(0, 0, CString(tiff), 2);
    ScoreImageAssociation target(score);
    CImgList list;
    target.CollectImageAssociations(list);
    // One item is expected for each page of part 0, although only page 0 was given an image.
    ASSERT_EQ(static_cast<int>(list.GetCount()), score.GetPart(0)->GetPageCount());
    // The parentheses around Item keep the commas inside its braces from splitting the macro's
    // arguments.
    EXPECT_EQ(Items(list).front(), (Item{tiff.toStdString(), 2, 0, 0}));
    EXPECT_EQ(list.GetHead()->m_nPageCount, 3);

    // A pairing with a page above 0 goes into the part's page.
    CImgList chosen;
    // The pairing's image page 3 is expected back from GetPageImage as 2, one lower.
    chosen.AddItem(CString(tiff), 3, 3, 0, 0);
    EXPECT_EQ(ApplyImageAssociations(chosen, target), 1);
    CString strPath;
    // Starts at a value no page has, so a call that leaves it untouched fails the comparison with
    // 2.
    int nPage = -1;
    ASSERT_TRUE(score.GetPart(0)->GetPageImage(0, strPath, nPage));
    EXPECT_EQ(std::string(strPath.GetString()), tiff.toStdString());
    EXPECT_EQ(nPage, 2);

    // Through the dialog: Disassociate and OK remove the image.
    SetDoModalAnswerHook([](CDialog& dialog) {
        // The cast is unchecked: the hook relies on the command showing a CAssociateDlg and no
        // other dialog.
        auto& dlg = static_cast<CAssociateDlg&>(dialog);
        dlg.OnDisassociate();
        dlg.OnOK();
    });
    ScoreViewHooks hooks;
    InstallScoreViewCommandHooks(hooks);
    ASSERT_TRUE(hooks.associateImages);
    EXPECT_EQ(hooks.associateImages(pDoc.get()), IDOK);
    SetDoModalAnswerHook({});
    // The image was read back from this same page above, so its absence now comes from the
    // dialog's answer.
    EXPECT_FALSE(score.GetPart(0)->GetPageImage(0, strPath, nPage));
    EXPECT_TRUE(hooks.showImageInfo && hooks.createDocumentFromPart && hooks.updateVoiceButtons &&
                hooks.showUndoRedoList && hooks.setTabButtonIcon && hooks.armClipboardPaste);
}

// The score view's Spacing and Re-link commands run the real dialogs on the
// view's editing context.
TEST_F(ScoreViewCommandHooksTest, TheLayoutCommandsRunTheirDialogsOnTheContext)
{
    if (!Started())
        return;
    std::unique_ptr<CBrevisto4Doc> pDoc = NewScore("IDR_ST_SYSTEM_SOLO_PART");
    ASSERT_TRUE(pDoc);
    ScoreEditingContext context(pDoc->GetScore(), pDoc->GetTransaction(), nullptr);
    ASSERT_TRUE(context.EnsureCursor());
    ScoreViewHooks hooks;
    InstallScoreViewCommandHooks(hooks);
    ASSERT_TRUE(hooks.spacingDialog && hooks.relinkDialog);
    // Filled by the answer hook and checked after both commands have returned. The defaults make a
    // command that opened no dialog fail the checks.
    struct Seen
    {
        bool spacing = false;
        bool relink = false;
        ScoreEditingContext* context = nullptr;
    } seen;
    // One hook answers both commands and tells the dialogs apart by their class. The lists are
    // checked in here, while the dialog is being shown; only the flags and the context pointer are
    // kept for later.
    SetDoModalAnswerHook([&](CDialog& dialog) {
        if (auto* pSpacing = dynamic_cast<CENFSpacingDlg*>(&dialog)) {
            seen.spacing = true;
            seen.context = pSpacing->GetContext();
            EXPECT_GT(pSpacing->GetList().GetCount(), 0) << "the list shows the line's rows";
        }
        if (auto* pRelink = dynamic_cast<CRelinkDlg*>(&dialog)) {
            seen.relink = true;
            EXPECT_GT(pRelink->GetList().GetCount(), 0);
        }
        dialog.OnCancel();
    });
    EXPECT_EQ(hooks.spacingDialog(context), IDCANCEL);
    EXPECT_EQ(hooks.relinkDialog(context), IDCANCEL);
    // The hook refers to seen on this test's stack, so it is taken out before the test ends.
    SetDoModalAnswerHook({});
    EXPECT_TRUE(seen.spacing);
    EXPECT_TRUE(seen.relink);
    // Compares addresses: the dialog has to work on the caller's own context, not on a copy.
    EXPECT_EQ(seen.context, &context);
}

} // namespace

// The score view's Image Info reaches the image editor's dialog through the
// hook the program registers: the page asked for, read from its file.
TEST_F(ScoreViewCommandHooksTest, ImageInfoShowsThePagesFileInTheImageInformationDialog)
{
    if (!Started())
        return;
    const QString tiff = TempPath("info.tif");
    // Width and height differ so that labels showing them the wrong way round would fail.
    ASSERT_TRUE(scorefiletest::WriteTiff(tiff, 3, 64, 48, 300, [](int, int, int) { return false; }));
    ScoreViewHooks hooks;
    InstallScoreViewCommandHooks(hooks);
    ASSERT_TRUE(hooks.showImageInfo);
    std::vector<std::string> shown;
    int nDialogs = 0;
    SetDoModalAnswerHook([&](CDialog& dialog) {
        ++nDialogs;
        QWidget* pWidget = dialog.GetDialogWidget();
        // The unit is switched before the labels are read, because the expected 64 and 48 are
        // pixels.
        if (auto* pPixels = pWidget->findChild<QRadioButton*>("radioButtonPixel"))
            pPixels->click();
        // The order of the names sets the order in shown: width, height, resolution. A label that
        // is not found adds nothing, so the comparison at the end fails on the length.
        for (const char* name : {"labelWidth", "labelHeight", "labelHorizontalResolution"})
            if (auto* pLabel = pWidget->findChild<QLabel*>(name))
                shown.push_back(pLabel->text().toStdString());
        dialog.EndDialog(IDOK);
    });
    // Pages count from 0 here: 2 is the last of the file's three pages, and 3 is already past the
    // end.
    hooks.showImageInfo(CString(tiff), 2);
    // A page the file does not hold shows nothing.
    hooks.showImageInfo(CString(tiff), 3);
    SetDoModalAnswerHook({});
    EXPECT_EQ(nDialogs, 1);
    // The page of a 300 dpi file shows 300 dpi.
    EXPECT_EQ(shown, (std::vector<std::string>{"64", "48", "300"}));
}

// Four tracks of eighth notes at 120 bpm.
smftest::Bytes Song(unsigned nSeconds)
{
    using namespace smftest;
    // At 120 bpm a quarter lasts half a second, so four eighths fill a second: 5 seconds give 20
    // notes in each track, 600 seconds give 2400.
    const unsigned nEighths = nSeconds * 4;
    auto track = [nEighths](int nChannel) {
        Bytes body = {0x00, BYTE(0xC0 | nChannel), BYTE(nChannel * 8)};
        for (unsigned i = 0; i < nEighths; ++i) {
            // Since 7 and 24 share no factor, the offsets 0, 7, 14, 21, 4 and so on pass through
            // all 24 values before one repeats. The highest key is 48 + 12 + 23 = 83, well within
            // MIDI's 127.
            const BYTE key = BYTE(48 + nChannel * 4 + (i * 7) % 24);
            // A rest of 20 ticks and a note of 220 make 240, an eighth at 480 ticks per quarter,
            // so note i starts at tick i * 240.
            Append(body, VarLen(i == 0 ? 0 : 20));
            Append(body, {BYTE(0x90 | nChannel), key, 90});
            Append(body, VarLen(220));
            Append(body, {BYTE(0x80 | nChannel), key, 0});
        }
        Append(body, EndOfTrack(0));
        return body;
    };
    // Format 1 with the tempo in a track of its own: 0x07A120 is 500000 microseconds per quarter,
    // or 120 bpm. That track ends at nEighths * 240, for 5 seconds at tick 4800, which is ten
    // quarters.
    return File(1, 480,
                {Cat({Meta(0, 0x51, {0x07, 0xA1, 0x20}), EndOfTrack(nEighths * 240)}), track(0), track(1), track(2),
                 track(3)});
}

// The program's one-job export through the export command: a job cancelled
// at once, or half way once it has shown the render's progress, or a render
// that fails leaves the user's old file as it was and no partial one; a
// finished job replaces it with the MP3.
TEST_F(ScoreViewCommandHooksTest, TheOneJobExportReplacesTheOldMp3OnlyWhenNotCancelled)
{
    if (!Started())
        return;
    std::unique_ptr<CBrevisto4Doc> pSilent = NewScore("IDR_ST_SYSTEM_SOLO_PART");
    // Ten minutes: a render that shows its progress long before it ends.
    std::unique_ptr<CBrevisto4Doc> pLong = NewScore("IDR_ST_SYSTEM_SOLO_PART");
    std::unique_ptr<CBrevisto4Doc> pShort = NewScore("IDR_ST_SYSTEM_SOLO_PART");
    ASSERT_TRUE(pSilent && pLong && pShort);
    // pSilent is left out and keeps a score without loaded notes.
    for (auto [pDoc, nSeconds] : {std::pair(pLong.get(), 600u), std::pair(pShort.get(), 5u)}) {
        MidiFileReader reader(Song(nSeconds));
        ASSERT_TRUE(reader.Read(*pDoc->GetMidi())) << reader.GetErrorText().GetString();
    }
    enum class Cancel { Never, AtOnce, AfterProgress };
    // Plays both roles: Run hands the runner itself to the job as its progress, so the calls the
    // job makes are counted here and its questions about cancelling are answered here.
    class Runner : public IScoreProgressRunner, public IScoreProgress
    {
    public:
        bool Run(const CString& strText, const ScoreProgressJob& job) override
        {
            texts.push_back(strText.GetString());
            return job(this);
        }
        void BeginSubRange(int) override { ++nRanges; }
        void Step(int) override { ++nSteps; }
        void EndSubRange() override { --nRanges; }
        bool IsCancelled() const override
        {
            // AfterProgress turns true with the first Step, so nSteps has to be back at 0 before
            // each case; otherwise that case would cancel at once.
            return cancel == Cancel::AtOnce || (cancel == Cancel::AfterProgress && nSteps > 0);
        }
        std::vector<std::string> texts;
        Cancel cancel = Cancel::Never;
        int nSteps = 0;
        int nRanges = 0;
    } runner;
    // The synthesizer's settings as the program registers them: the song
    // renders with the default soundfont.
    IPropertiesOwner owner;
    owner.CreateSettingSet(false);
    RegisterSynthesizerSettings(owner);
    owner.CreateOptionSet(false);
    ScoreViewHooks hooks;
    InstallScoreViewCommandHooks(hooks);
    ASSERT_TRUE(hooks.exportMp3);
    // The program's hooks, runner and settings until the test ends.
    struct Installed
    {
        // The members hold what was installed before this test; the two setters return the former
        // value while putting in the new one.
        IPropertiesOwner* pOwner;
        ScoreViewHooks hooks;
        IScoreProgressRunner* pRunner;
        // Runs on a failed ASSERT too. As installed is declared after runner and owner, it is
        // destroyed before them, so the globals stop pointing at them in time.
        ~Installed()
        {
            GetGlobalApp() = pOwner;
            SetScoreViewHooks(hooks);
            SetScoreProgressRunner(pRunner);
        }
    } installed{GetGlobalApp(), SetScoreViewHooks(hooks), SetScoreProgressRunner(&runner)};
    // Set only after installed has saved the old pointer; the other way round, the destructor
    // would put back the address of this local owner.
    GetGlobalApp() = &owner;

    struct Case
    {
        const char* name;
        CBrevisto4Doc* pDoc;
        Cancel cancel;
        bool bExported;
        const char* soundfont = nullptr; // the default unless set
    };
    // Silence alone does not decide the result: a song with notes that renders silent counts as
    // failed, while the score without notes exports as a silent MP3.
    const Case cases[] = {
        {"cancelled at once", pSilent.get(), Cancel::AtOnce, false},
        {"cancelled half way", pLong.get(), Cancel::AfterProgress, false},
        {"a song with notes that renders silent", pShort.get(), Cancel::Never, false, "/no/such.sf2"},
        {"finished", pSilent.get(), Cancel::Never, true},
    };
    // Kept so that a case without its own soundfont gets the default back after the case that sets
    // a path.
    const CString strSoundfonts = owner.GetSettingString(8363);
    const QString target = TempPath("one.mp3");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The inner block closes the file, so the old bytes are written out before the export
            // starts.
            QFile old(target);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("the user's old file");
        }
        runner.texts.clear();
        runner.cancel = c.cancel;
        runner.nSteps = 0;
        owner.SetSettingString(8363, c.soundfont ? CString(c.soundfont) : strSoundfonts);
        EXPECT_EQ(ExportScoreToMp3(c.pDoc, CString(target)), c.bExported);
        EXPECT_EQ(runner.texts, std::vector<std::string>{"Exporting to MP3"}) << "one job";
        // Each BeginSubRange adds one and each EndSubRange takes one away, so 0 is also required
        // of cancelled and failed jobs.
        EXPECT_EQ(runner.nRanges, 0) << "every sub-range ended";
        if (c.cancel == Cancel::AfterProgress)
            EXPECT_GT(runner.nSteps, 0) << "the render's progress reached the job before the cancel";
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        if (!c.bExported) {
            EXPECT_EQ(bytes, QByteArray("the user's old file"));
        } else {
            // An MP3 starts with an ID3 tag or with a frame whose first byte is 0xFF. The cast is
            // needed because a signed char would hold that byte as -1.
            EXPECT_TRUE(bytes.startsWith("ID3") || (bytes.size() > 1 && std::uint8_t(bytes[0]) == 0xFF))
                << "an MP3 of the silent score";
        }
        // Hidden files are listed as well, so a partial file whose name starts with a dot is also
        // found.
        const QStringList left = QFileInfo(target).absoluteDir().entryList({"*.part"}, QDir::Files | QDir::Hidden);
        EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
    }
}
