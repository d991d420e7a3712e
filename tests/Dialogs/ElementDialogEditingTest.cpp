// The element dialogs as the editing context runs them in properties mode:
// what the real dialogs, answered through the modal hook, leave in the
// score, the settings and the undo history.
#include "ElementDialogsTestSupport.h"

#include "UI/View/ScoreEditingTestSupport.h"

#include "Dialogs/ElementDialogServices.h"
#include "Dialogs/StaffPropDlg.h"
#include "Score/Model/ScoreServices.h"

#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/TempoLineChunk.h"
#include "Score/Chunks/TrillChunk.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>

using namespace bv;
using namespace elementdialogtest;

namespace {

class ElementDialogEditingTest : public editingtest::EditingFixture
{
protected:
    // Installs the real dialogs and makes the fixture's own m_app the global application, so the
    // dialogs and the tests read and write the same settings. The ids in the list are registered
    // before any test sets or reads them.
    void SetUp() override
    {
        UseStringTable();
        InstallElementDialogs();
        m_app.CreateSettingSet(false);
        for (UINT nId : {1030u, 1047u, 1048u, 1049u, 1050u, 1051u, 1052u, 1062u})
            m_app.RegisterInt(nId, false, 0);
        m_pOldApp = GetGlobalApp();
        GetGlobalApp() = &m_app;
    }
    // The global pointer must be put back here, because m_app is a member of the fixture and dies
    // with it.
    void TearDown() override
    {
        GetGlobalApp() = m_pOldApp;
        editingtest::EditingFixture::TearDown();
    }

    CMeasure* MeasureOf(int nBar, int nStaff = 0) { return m_pPart->GetManager()->GetSystem(nBar)->GetMeasure(nStaff); }
    // The stem of voice 0 in the bar's first event.
    CStemChunk* StemOf(int nBar)
    {
        // Chunks that are not events are skipped, and so are events whose voice 0 holds something
        // other than a stem. The first match wins, and a bar without a stem gives null, which the
        // caller has to check.
        for (CMeasureChunk* pChunk : MeasureOf(nBar)->GetChunks())
            if (auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk))
                if (auto* pStem = dynamic_cast<CStemChunk*>(pEvent->GetVoiceChunk(0)))
                    return pStem;
        return nullptr;
    }

    IPropertiesOwner m_app;
    IPropertiesOwner* m_pOldApp = nullptr;
};

} // namespace

TEST_F(ElementDialogEditingTest, ResettingTheRitenutoDefaultsStores100And50)
{
    MakeScore(1, 4);
    // 77 differs from both expected values, so finding 100 and 50 afterwards proves that the reset
    // wrote them.
    m_app.SetSettingInt(1051, 77);
    m_app.SetSettingInt(1052, 77);
    // The null first argument keeps the insertion out of the undo history. The counts checked at
    // the end of these tests therefore cover only what the dialog did.
    ASSERT_NE(InsertTempoLine(nullptr, 9, MeasureOf(1), 0x1000, MeasureOf(1), 0x6000), nullptr);
    CChunk* pLine = ChunkOf(MeasureOf(1), "acc~");
    ASSERT_NE(pLine, nullptr);
    QString title;
    AnswerScope answer([&](CDialog& dialog) {
        title = dialog.GetDialogWidget()->windowTitle();
        Click(dialog, "btnResetDefaults");
        Press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_TRUE(ClickOn(pLine));
    EXPECT_EQ(title, QStringLiteral("Ritenuto Properties"));
    EXPECT_EQ(m_app.GetSettingInt(1051), 100);
    EXPECT_EQ(m_app.GetSettingInt(1052), 50);
    EXPECT_EQ(m_doc.History().UndoCount(), 1);
}

TEST_F(ElementDialogEditingTest, CancelOfTheRangeDialogLeavesScoreSettingsAndHistory)
{
    MakeScore(1, 4);
    m_app.SetSettingInt(1051, 77);
    ASSERT_NE(InsertTempoLine(nullptr, 9, MeasureOf(1), 0x1000, MeasureOf(1), 0x6000), nullptr);
    CChunk* pLine = ChunkOf(MeasureOf(1), "acc~");
    ASSERT_NE(pLine, nullptr);
    // Taken after the line was inserted, so the comparison covers the dialog alone.
    const std::vector<std::uint8_t> before = Bytes();
    AnswerScope answer([&](CDialog& dialog) {
        Click(dialog, "btnResetDefaults");
        Press(dialog, QDialogButtonBox::Cancel);
    });
    EXPECT_TRUE(ClickOn(pLine));
    // In the range dialog a reset reaches the settings only with OK. The arpeggio and trill
    // dialogs differ: their reset writes the setting at once, even if Cancel follows.
    EXPECT_EQ(m_app.GetSettingInt(1051), 77);
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(m_doc.History().UndoCount(), 0);
}

TEST_F(ElementDialogEditingTest, ApplyingATrillLevelToAllTrillsIsOneTrillPropertiesStep)
{
    MakeScore(2, 4);
    // The two trills lie in different bars and on different staves, so the second can only change
    // through the box that applies the level to all trills. The calls return the trills' data; the
    // click needs the chunk, which is looked up by its tag.
    CTrillChunkData* pFirst = InsertTrill(nullptr, MeasureOf(1, 0), 1000, MeasureOf(1, 0), 20000);
    CTrillChunkData* pSecond = InsertTrill(nullptr, MeasureOf(2, 1), 1000, MeasureOf(2, 1), 20000);
    ASSERT_TRUE(pFirst && pSecond);
    CChunk* pChunk = ChunkOf(MeasureOf(1, 0), "tri~");
    ASSERT_NE(pChunk, nullptr);
    AnswerScope answer([&](CDialog& dialog) {
        Child<QSpinBox>(dialog, "spinBox")->setValue(12);
        Click(dialog, "check2");
        // This second box concerns the setting for later files and not the score; the last
        // expectation reads its result.
        Click(dialog, "applyToLib");
        Press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_TRUE(ClickOn(pChunk));
    EXPECT_EQ(pFirst->GetValue(), 12);
    EXPECT_EQ(pSecond->GetValue(), 12);
    // Two trills changed, yet they share a single undo step.
    EXPECT_EQ(m_doc.History().UndoCount(), 1);
    EXPECT_EQ(LastUndoName(), kUndoTrillProperties);
    EXPECT_EQ(m_app.GetSettingInt(1030), 12) << "the level for future files";
}

TEST_F(ElementDialogEditingTest, ThreeFlatsOpenAtIndexFourAndTheDashLeavesNoAccidentals)
{
    MakeScore(1, 4);
    CKeySignatureChunk* pKey = MeasureOf(1)->SetKeySignature(nullptr, 3, kKeyFlats, false);
    ASSERT_NE(pKey, nullptr);
    // The signature was set directly in the model, so the part is laid out and painted again
    // before the click on it.
    m_pPart->Repaginate();
    Paint();
    QString shown;
    AnswerScope answer([&](CDialog& dialog) {
        auto* pCombo = Child<QComboBox>(dialog, "combo1");
        shown = pCombo->currentText();
        // The list runs from flats to sharps with the dash at index 7. Three flats therefore sit
        // at 7 - 3 = 4, and index 7 means no accidentals.
        pCombo->setCurrentIndex(7);
        Press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_TRUE(ClickOn(pKey));
    EXPECT_EQ(shown, QStringLiteral("3b"));
    // The chunk is asked for again instead of read through pKey, so the test holds whether the
    // edit changes the chunk or replaces it.
    CKeySignatureChunk* pNow = MeasureOf(1)->GetKeySignatureChunk();
    ASSERT_NE(pNow, nullptr);
    EXPECT_EQ(pNow->GetCount(), 0);
    // Zero accidentals count as sharps, because only indices below 7 stand for flats.
    EXPECT_EQ(pNow->GetFamily(), kKeySharps);
    EXPECT_EQ(m_doc.History().UndoCount(), 1);
}

TEST_F(ElementDialogEditingTest, APassCountOfFiveArrivesAsIndexThreeAndComesBackUnchanged)
{
    MakeScore(1, 4);
    CBarlineChunk* pBarline = m_pPart->GetManager()->GetSystem(1)->GetEndBarline();
    ASSERT_NE(pBarline, nullptr);
    // Five passes are stored as the number itself, while the combo box starts at 2. The dialog so
    // gets index 5 - 2 = 3, shows "5", and index 3 turns back into 5 on OK.
    pBarline->ChangeParameters(nullptr, 3, 5);
    QString shown;
    AnswerScope answer([&](CDialog& dialog) {
        shown = Child<QComboBox>(dialog, "combo2")->currentText();
        // Changing the visibility gives OK something to store, so the test can see one undo step
        // while the pass count stays as it was.
        Click(dialog, "check1");
        Press(dialog, QDialogButtonBox::Ok);
    });
    // This test calls EditElementProperties itself, so it first has to do what comes before a
    // click: point near the right end of the bar, hover the barline and switch to properties mode.
    const ClickPoint click = ClickAt(0, 1, 0.99, 0x8004);
    ASSERT_TRUE(Hover(pBarline));
    PropertiesMode();
    EXPECT_TRUE(m_pContext->EditElementProperties(click));
    EXPECT_EQ(shown, QStringLiteral("5"));
    EXPECT_EQ(pBarline->GetParameter(3), 5);
    EXPECT_EQ(pBarline->GetParameter(1), 1) << "made invisible";
    EXPECT_EQ(m_doc.History().UndoCount(), 1);
}

TEST_F(ElementDialogEditingTest, TheNotePropertiesDialogChangesTheDurationInOneStep)
{
    MakeScore(1, 4);
    UseTool(16402);
    m_pContext->InsertToolSymbol(ClickAt(0, 1, 0.5, 0x8004), true);
    CStemChunk* pStem = nullptr;
    for (CMeasureChunk* pChunk : MeasureOf(1)->GetChunks())
        if (auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk))
            if (auto* pVoice = dynamic_cast<CStemChunk*>(pEvent->GetVoiceChunk(0)))
                pStem = pVoice;
    ASSERT_NE(pStem, nullptr);
    ASSERT_EQ(pStem->GetDurationKind(), 3);
    // The count is taken after the note was inserted, so any step the insertion made is not
    // mistaken for one from the dialog.
    const int nUndo = m_doc.History().UndoCount();
    QString title;
    AnswerScope answer([&](CDialog& dialog) {
        title = dialog.GetDialogWidget()->windowTitle();
        // Index 3 of this list gives duration kind 4, while the inserted note has kind 3, so the
        // OK is a real change.
        Child<QComboBox>(dialog, "combo7")->setCurrentIndex(3);
        Press(dialog, QDialogButtonBox::Ok);
    });
    m_pPart->Repaginate();
    ASSERT_TRUE(ClickOn(pStem->GetFirstNote()));
    EXPECT_EQ(title, QString("Properties"));
    EXPECT_EQ(pStem->GetDurationKind(), 4);
    EXPECT_EQ(m_doc.History().UndoCount(), nUndo + 1);
    EXPECT_EQ(LastUndoName(), 44164);
}

// The head type of the note properties: "Apply to all similar note values"
// reaches the notes of the staff with the same duration, dots and beaming;
// "Apply to selected notes" the notes of every selected stem of the part,
// with or without it.
TEST_F(ElementDialogEditingTest, ANoteHeadGoesToSimilarNotesAndToTheSelectedStems)
{
    struct Case
    {
        bool bSimilar;
        std::array<int, 4> heads; // of the notes in bars 0-3
    };
    // Bar 0 is the clicked note and bar 3 a selected stem, so both change in either case. With the
    // similar box on, bar 1 joins them as an equal half note. Bar 2 stays at 0 because its dot
    // makes it a different value.
    const Case cases[] = {{false, {3, 0, 0, 3}}, {true, {3, 3, 0, 3}}};
    MakeScore(1, 4);
    // Halves in bars 0-2, the one in bar 2 dotted; a quarter in bar 3.
    UseTool(16402);
    for (int nBar = 0; nBar < 4; ++nBar)
        m_pContext->InsertToolSymbol(ClickAt(0, nBar, 0.5, 0x8004), true);
    std::array<CStemChunk*, 4> stems{};
    for (int nBar = 0; nBar < 4; ++nBar) {
        stems[static_cast<std::size_t>(nBar)] = StemOf(nBar);
        ASSERT_NE(stems[static_cast<std::size_t>(nBar)], nullptr) << nBar;
    }
    stems[2]->SetDots(nullptr, 1, false);
    stems[3]->ChangeDurationKind(nullptr, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bSimilar);
        // The clicked note and the quarter are selected.
        stems[0]->GetFirstNote()->Select();
        // The selection is made anew in every round, so the second case does not depend on what
        // the first edit and its undo left selected.
        stems[0]->Select();
        stems[3]->Select();
        const int nUndo = m_doc.History().UndoCount();
        bool bSelectedTicked = false;
        AnswerScope answer([&](CDialog& dialog) {
            Child<QComboBox>(dialog, "combo1")->setCurrentIndex(3);
            // Read before anything is done to this box, so it shows that the dialog ticks it by
            // itself when stems are selected.
            bSelectedTicked = Child<QCheckBox>(dialog, "check2")->isChecked();
            Child<QCheckBox>(dialog, "check1")->setChecked(c.bSimilar);
            Press(dialog, QDialogButtonBox::Ok);
        });
        m_pPart->Repaginate();
        ASSERT_TRUE(ClickOn(stems[0]->GetFirstNote()));
        EXPECT_TRUE(bSelectedTicked);
        for (std::size_t i = 0; i < stems.size(); ++i)
            EXPECT_EQ(stems[i]->GetFirstNote()->GetHeadShape(), c.heads[i]) << "bar " << i;
        EXPECT_EQ(m_doc.History().UndoCount(), nUndo + 1);
        // Undo is also what prepares the next round: the heads must be back at shape 0, or the
        // second case would begin with heads already changed.
        ASSERT_TRUE(m_doc.History().Undo());
        EXPECT_EQ(stems[3]->GetFirstNote()->GetHeadShape(), 0);
    }
}

namespace {

// Runs the job at once and keeps the text it was shown with.
class TextRecordingRunner : public IScoreProgressRunner
{
public:
    // The constructor puts this runner in and keeps the one it replaced; the destructor puts that
    // one back. Nested runners must therefore be destroyed in reverse order, as local variables
    // are.
    TextRecordingRunner() : m_pOld(SetScoreProgressRunner(this)) {}
    ~TextRecordingRunner() override { SetScoreProgressRunner(m_pOld); }
    bool Run(const CString& strText, const ScoreProgressJob& job) override
    {
        texts.push_back(strText.GetString());
        // The job runs synchronously and gets a null progress object. Its result is handed on, so
        // a job that fails is still seen as failed by the caller.
        return job(nullptr);
    }
    std::vector<std::string> texts;

private:
    IScoreProgressRunner* m_pOld;
};

} // namespace

// "Apply current line spacing" gives the row's line spacing to every bar of
// the staff ("Entire part"), in one step run as a job with the wait text.
TEST_F(ElementDialogEditingTest, TheCurrentLineSpacingGoesToEveryBarOfTheStaff)
{
    MakeScore(2, 4);
    // Only the first bar gets 600. After the new layout the row reports that value as its own
    // spacing, and this is what the dialog then spreads.
    MeasureOf(0, 0)->SetParam(MEASUREPARAM_STAFF_SPACE, 600);
    m_pPart->Repaginate();
    ASSERT_EQ(Row(0)->GetSpacing(), 600);
    // The second staff's spacing is noted bar by bar, to show later that the change stays within
    // the clicked staff.
    std::vector<std::int32_t> other;
    for (int nBar = 0; nBar < 4; ++nBar)
        other.push_back(MeasureOf(nBar, 1)->GetParam(MEASUREPARAM_STAFF_SPACE));
    // If the last bar had 600 already, the test would pass without the dialog doing anything.
    ASSERT_NE(MeasureOf(3, 0)->GetParam(MEASUREPARAM_STAFF_SPACE), 600);
    TextRecordingRunner runner;
    AnswerScope answer([&](CDialog& dialog) {
        Click(dialog, "check2");
        Child<QComboBox>(dialog, "applyto")->setCurrentIndex(1);
        Press(dialog, QDialogButtonBox::Ok);
    });
    m_pContext->EditStaffProperties(Row(0), false);
    // Comparing the whole list also checks that exactly one job was run for the four bars.
    EXPECT_EQ(runner.texts, std::vector<std::string>{"Processing.\nPlease wait..."});
    for (int nBar = 0; nBar < 4; ++nBar) {
        EXPECT_EQ(MeasureOf(nBar, 0)->GetParam(MEASUREPARAM_STAFF_SPACE), 600) << nBar;
        EXPECT_EQ(MeasureOf(nBar, 1)->GetParam(MEASUREPARAM_STAFF_SPACE), other[static_cast<std::size_t>(nBar)]);
    }
    EXPECT_EQ(m_doc.History().UndoCount(), 1);
    EXPECT_EQ(LastUndoName(), 44151);
}

// A tablature staff with a tuning of its own opens on "Custom TAB" with that
// tuning, so "Custom TAB Setup..." starts from it.
TEST_F(ElementDialogEditingTest, ATablatureWithItsOwnTuningOpensOnCustomTab)
{
    MakeScore(1, 4);
    const int tuning[4] = {67, 62, 57, 50}; // highest string first
    m_pPart->GetManager()->GetStaff(0)->ConvertToTablature(nullptr, 4, tuning, false, nullptr);
    m_pPart->Repaginate();
    int nRow = -1;
    int nStrings = 0;
    std::vector<int> notes;
    AnswerScope answer([&](CDialog& dialog) {
        nRow = Child<QComboBox>(dialog, "combo2")->currentIndex();
        // The tuning is a member of the staff dialog and not of CDialog, hence the cast. If
        // another dialog came up, nStrings would stay 0 and the test would fail.
        if (auto* pStaffDialog = dynamic_cast<CStaffPropDlg*>(&dialog)) {
            nStrings = pStaffDialog->m_Tablature.nStringCount;
            for (int i = 0; i < nStrings; ++i)
                notes.push_back(pStaffDialog->m_Tablature.notes[static_cast<std::size_t>(i)]);
        }
        Press(dialog, QDialogButtonBox::Cancel);
    });
    m_pContext->EditStaffProperties(Row(0), false);
    // Row 4 is "Custom TAB". The strings come back in the order they were given, highest first.
    EXPECT_EQ(nRow, 4);
    EXPECT_EQ(nStrings, 4);
    EXPECT_EQ(notes, (std::vector<int>{67, 62, 57, 50}));
}
