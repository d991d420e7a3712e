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

class ScoreViewCommandHooksTest : public scoredoctest::ScoreDocumentTest
{
};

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
    ASSERT_EQ(static_cast<int>(list.GetCount()), score.GetPart(0)->GetPageCount());
    EXPECT_EQ(Items(list).front(), (Item{tiff.toStdString(), 2, 0, 0}));
    EXPECT_EQ(list.GetHead()->m_nPageCount, 3);

    // A pairing with a page above 0 goes into the part's page.
    CImgList chosen;
    chosen.AddItem(CString(tiff), 3, 3, 0, 0);
    EXPECT_EQ(ApplyImageAssociations(chosen, target), 1);
    CString strPath;
    int nPage = -1;
    ASSERT_TRUE(score.GetPart(0)->GetPageImage(0, strPath, nPage));
    EXPECT_EQ(std::string(strPath.GetString()), tiff.toStdString());
    EXPECT_EQ(nPage, 2);

    // Through the dialog: Disassociate and OK remove the image.
    SetDoModalAnswerHook([](CDialog& dialog) {
        auto& dlg = static_cast<CAssociateDlg&>(dialog);
        dlg.OnDisassociate();
        dlg.OnOK();
    });
    ScoreViewHooks hooks;
    InstallScoreViewCommandHooks(hooks);
    ASSERT_TRUE(hooks.associateImages);
    EXPECT_EQ(hooks.associateImages(pDoc.get()), IDOK);
    SetDoModalAnswerHook({});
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
    struct Seen
    {
        bool spacing = false;
        bool relink = false;
        ScoreEditingContext* context = nullptr;
    } seen;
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
    SetDoModalAnswerHook({});
    EXPECT_TRUE(seen.spacing);
    EXPECT_TRUE(seen.relink);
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
    ASSERT_TRUE(scorefiletest::WriteTiff(tiff, 3, 64, 48, 300, [](int, int, int) { return false; }));
    ScoreViewHooks hooks;
    InstallScoreViewCommandHooks(hooks);
    ASSERT_TRUE(hooks.showImageInfo);
    std::vector<std::string> shown;
    int nDialogs = 0;
    SetDoModalAnswerHook([&](CDialog& dialog) {
        ++nDialogs;
        QWidget* pWidget = dialog.GetDialogWidget();
        if (auto* pPixels = pWidget->findChild<QRadioButton*>("radioButtonPixel"))
            pPixels->click();
        for (const char* name : {"labelWidth", "labelHeight", "labelHorizontalResolution"})
            if (auto* pLabel = pWidget->findChild<QLabel*>(name))
                shown.push_back(pLabel->text().toStdString());
        dialog.EndDialog(IDOK);
    });
    hooks.showImageInfo(CString(tiff), 2);
    // A page the file does not hold shows nothing.
    hooks.showImageInfo(CString(tiff), 3);
    SetDoModalAnswerHook({});
    EXPECT_EQ(nDialogs, 1);
    // The page of a 300 dpi file shows 300 dpi.
    EXPECT_EQ(shown, (std::vector<std::string>{"64", "48", "300"}));
}

// The program's MP3 steps through the export command: a real encoding
// cancelled half way leaves the user's old file as it was and no partial one.
TEST_F(ScoreViewCommandHooksTest, CancellingTheRealEncodingKeepsTheOldMp3)
{
    if (!Started())
        return;
    std::unique_ptr<CBrevisto4Doc> pDoc = NewScore("IDR_ST_SYSTEM_SOLO_PART");
    ASSERT_TRUE(pDoc);
    ScoreViewHooks hooks;
    InstallScoreViewCommandHooks(hooks);
    ASSERT_TRUE(hooks.encodeMp3);
    // The two steps, without the one-job export.
    hooks.exportMp3 = nullptr;
    // Two seconds of 16-bit stereo at 44100 Hz stand for the rendered song.
    hooks.renderAudioForMp3 = [](CBrevisto4Doc*, const CString& strAudio, IScoreProgress*, int& nOffset, bool& bLittle) {
        nOffset = 0;
        bLittle = true;
        QFile file(strAudio.ToQString());
        if (!file.open(QIODevice::WriteOnly))
            return false;
        std::vector<std::int16_t> samples(2 * 44100 * 2);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<std::int16_t>(8000 * std::sin(double(i / 2) * 0.05));
        return file.write(reinterpret_cast<const char*>(samples.data()), qint64(samples.size() * 2)) ==
               qint64(samples.size() * 2);
    };
    const ScoreViewHooks previous = SetScoreViewHooks(hooks);

    // The encoding's progress is cancelled after its first step.
    class CancellingRunner : public IScoreProgressRunner, public IScoreProgress
    {
    public:
        bool Run(const CString&, const ScoreProgressJob& job) override
        {
            ++m_nJobs;
            m_nSteps = 0;
            return job(this);
        }
        void BeginSubRange(int) override {}
        void Step(int) override { ++m_nSteps; }
        void EndSubRange() override {}
        bool IsCancelled() const override { return m_nJobs == 2 && m_nSteps > 0; }
        int m_nJobs = 0;
        int m_nSteps = 0;
    } runner;
    IScoreProgressRunner* pOldRunner = SetScoreProgressRunner(&runner);

    const QString target = TempPath("old.mp3");
    {
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the user's old file");
    }
    EXPECT_FALSE(ExportScoreToMp3(pDoc.get(), CString(target)));
    EXPECT_EQ(runner.m_nJobs, 2);
    EXPECT_GT(runner.m_nSteps, 0) << "the encoder reported progress before it was cancelled";
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), QByteArray("the user's old file"));
    const QStringList left = QFileInfo(target).absoluteDir().entryList({"*.part"}, QDir::Files | QDir::Hidden);
    EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();

    SetScoreProgressRunner(pOldRunner);
    SetScoreViewHooks(previous);
}

// The program's one-job export: a cancelled job leaves the user's old file
// and no partial one; a finished job replaces it with the MP3.
TEST_F(ScoreViewCommandHooksTest, TheOneJobExportReplacesTheOldMp3OnlyWhenNotCancelled)
{
    if (!Started())
        return;
    std::unique_ptr<CBrevisto4Doc> pDoc = NewScore("IDR_ST_SYSTEM_SOLO_PART");
    ASSERT_TRUE(pDoc);
    ScoreViewHooks hooks;
    InstallScoreViewCommandHooks(hooks);
    ASSERT_TRUE(hooks.exportMp3);
    const ScoreViewHooks previous = SetScoreViewHooks(hooks);

    class Runner : public IScoreProgressRunner, public IScoreProgress
    {
    public:
        bool Run(const CString&, const ScoreProgressJob& job) override
        {
            ++m_nJobs;
            return job(this);
        }
        void BeginSubRange(int) override {}
        void Step(int) override {}
        void EndSubRange() override {}
        bool IsCancelled() const override { return m_bCancel; }
        int m_nJobs = 0;
        bool m_bCancel = false;
    } runner;
    IScoreProgressRunner* pOldRunner = SetScoreProgressRunner(&runner);

    const QString target = TempPath("one.mp3");
    for (bool bCancel : {true, false}) {
        {
            QFile old(target);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("the user's old file");
        }
        runner.m_nJobs = 0;
        runner.m_bCancel = bCancel;
        EXPECT_EQ(ExportScoreToMp3(pDoc.get(), CString(target)), !bCancel);
        EXPECT_EQ(runner.m_nJobs, 1);
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        if (bCancel) {
            EXPECT_EQ(bytes, QByteArray("the user's old file"));
        } else {
            EXPECT_TRUE(bytes.startsWith("ID3") || (bytes.size() > 1 && std::uint8_t(bytes[0]) == 0xFF))
                << "an MP3 of the silent score";
        }
        const QStringList left = QFileInfo(target).absoluteDir().entryList({"*.part"}, QDir::Files | QDir::Hidden);
        EXPECT_TRUE(left.isEmpty()) << left.join(' ').toStdString();
    }

    SetScoreProgressRunner(pOldRunner);
    SetScoreViewHooks(previous);
}
