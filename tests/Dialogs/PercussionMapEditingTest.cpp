// The percussion-map command with the real dialog answered through the modal
// hook: the map of the score's first percussion staff goes to every
// percussion staff of every part, one undo group each.
#include "ElementDialogsTestSupport.h"

#include "UI/View/ScoreEditingTestSupport.h"

#include "Dialogs/DrumSetDlg.h"

#include "support/ScopedUserDataFolder.h"

#include "Score/Chunks/FrameOperations.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Staff.h"
#include "Score/Model/SystemManager.h"

#include <QTabWidget>

using namespace bv;
using namespace elementdialogtest;

namespace {

// "Staff properties".
constexpr int kStaffPropertiesGroup = 44151;

// Runs the percussion-map command on scores whose first staves have been turned into percussion
// staves. Setup leaves only the percussion-map dialog installed, the hook answers it, and the
// tests compare drum sets, line counts, undo groups and the score's bytes before and after. The
// dialog table that was in place earlier is put back at teardown.
class PercussionMapEditingTest : public editingtest::EditingFixture
{
protected:
    void SetUp() override
    {
        UseStringTable();
        // Swaps in an empty dialog table and keeps the old one. The install call has to follow, or
        // the table would be emptied again.
        m_previous = SetScoreEditDialogs({});
        InstallPercussionMapDialog();
    }
    void TearDown() override
    {
        // Restored before the base fixture tears down, so the replaced table does not outlive the
        // test.
        SetScoreEditDialogs(m_previous);
        editingtest::EditingFixture::TearDown();
    }

    // The part's first staff becomes a percussion staff of the line count.
    void MakePercussion(CPart* pPart, int nLines)
    {
        CStaff* pStaff = pPart->GetManager()->GetStaff(0);
        // The new clef takes its id from the document's counter, which is raised first so that the
        // id is fresh.
        AddNewClef(pStaff->GetMeasure(0), 0, ++m_doc.Counter())->ApplyKind(kClefPercussion);
        pStaff->UpdateClefs();
        // The line count is a parameter of each measure, so setting it on the first one alone
        // would leave the rest of the staff unchanged.
        for (int m = 0; m < pStaff->GetMeasureCount(); ++m)
            pStaff->GetMeasure(m)->SetParam(MEASUREPARAM_LINE_COUNT, nLines);
        pPart->Repaginate();
    }

    bvtest::ScopedUserDataFolder m_userFolder;
    ScoreEditDialogs m_previous;
};

TEST_F(PercussionMapEditingTest, TheMapOfTheFirstStaffGoesToEveryPercussionStaffOfEveryPart)
{
    MakeScore(2, 2);
    CPart* pSecond = scoretest::MakePart(m_doc, 1, 2);
    MakePercussion(m_pPart, 5);
    MakePercussion(pSecond, 3);
    CStaff* pFirstStaff = m_pPart->GetManager()->GetStaff(0);
    CStaff* pOtherStaff = pSecond->GetManager()->GetStaff(0);
    ASSERT_TRUE(pFirstStaff->IsPercussion() && pOtherStaff->IsPercussion());
    ASSERT_FALSE(m_pPart->GetManager()->GetStaff(1)->IsPercussion());
    DrumSetTable opened;
    // Note 81 on position 3 makes the five-line set differ from the standard one, so the effect of
    // the default button can be seen.
    opened.SetNote(5, DrumSetTable::kFirstPosition + 3, 81);
    m_doc.Transaction().Begin(0);
    pFirstStaff->ChangeDrumSet(&m_doc.Transaction(), opened);
    m_doc.Transaction().End();
    // Read after the setup transaction, whose own undo entry must not be counted.
    const int nUndoBefore = m_doc.History().UndoCount();
    const std::vector<std::uint8_t> before = Bytes();

    int nTab = -1;
    AnswerScope answer([&](CDialog& dialog) {
        nTab = Child<QTabWidget>(dialog, "tab1")->currentIndex();
        Click(dialog, "pushButton1");
        Press(dialog, QDialogButtonBox::Ok);
    });
    m_pContext->EditDrumSet();

    EXPECT_EQ(nTab, 4) << "opened on the first part's five-line staff";
    DrumSetTable expected = opened;
    const DrumSetTable standard;
    // Default resets just the set shown, number 5, so the expected table is the opened one with
    // that set's positions taken from a fresh table.
    for (int c = 0; c < DrumSetTable::kPositionCount; ++c)
        expected.SetNote(5, DrumSetTable::kFirstPosition + c, standard.GetNote(5, DrumSetTable::kFirstPosition + c));
    EXPECT_TRUE(pFirstStaff->GetDrumSets() == expected);
    EXPECT_TRUE(pOtherStaff->GetDrumSets() == expected);
    EXPECT_EQ(pOtherStaff->GetMeasure(1)->GetParam(MEASUREPARAM_LINE_COUNT), 5)
        << "the three-line staff takes the five-line settings";
    const OperationHistory& history = m_doc.History();
    // One group for each of the two parts, each part having a single percussion staff.
    ASSERT_EQ(history.UndoCount(), nUndoBefore + 2);
    EXPECT_EQ(history.GetGroup(history.UndoCount() - 1)->GetNameId(), kStaffPropertiesGroup);
    EXPECT_EQ(history.GetGroup(history.UndoCount() - 2)->GetNameId(), kStaffPropertiesGroup);

    // Two groups need two undos before the bytes can match again.
    m_doc.History().Undo();
    m_doc.History().Undo();
    EXPECT_EQ(Bytes(), before);
}

TEST_F(PercussionMapEditingTest, CancelChangesNothing)
{
    MakeScore(1, 2);
    MakePercussion(m_pPart, 5);
    const std::vector<std::uint8_t> before = Bytes();
    const int nUndoBefore = m_doc.History().UndoCount();
    AnswerScope answer([&](CDialog& dialog) {
        Click(dialog, "pushButton1");
        Press(dialog, QDialogButtonBox::Cancel);
    });
    m_pContext->EditDrumSet();
    EXPECT_EQ(Bytes(), before);
    // Checked beside the bytes, because an empty undo group would leave the bytes equal.
    EXPECT_EQ(m_doc.History().UndoCount(), nUndoBefore);
}

} // namespace
