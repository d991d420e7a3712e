// The System Manager's list model over a small score with an ossia staff:
// entries stand at their staff's regular index, the line model lists only
// the line's regular rows, and edits reach the copies only.
#include "LayoutDialogs/SystemListModel.h"

#include "IO/InstrumentTemplates.h"
#include "Score/Model/Measure.h"
#include "Score/Model/PageFormat.h"
#include "Score/Model/PageLayout.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/ScoreTables.h"
#include "Score/Model/ScoreTestSupport.h"
#include "Score/Model/Staff.h"
#include "Score/Model/StaffRowLayout.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemLayout.h"
#include "Score/Model/SystemManager.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace bv;

// Each test gets a fresh part of three regular staves and eight bars, already paginated. Regular
// index and staff index part ways at the ossia: regular 1 is staff 2 and regular 2 is staff 3.
class SystemListModelTest : public ::testing::Test
{
protected:
    // Staves: regular 0, an ossia above regular 1, regular 1, regular 2.
    // The ossia shows only in bar 0, regular 2 only in the last bar.
    void SetUp() override
    {
        m_pPart = scoretest::MakePart(m_doc, 3, 8);
        CSystemManager* pManager = m_pPart->GetManager();
        pManager->InsertStaffUndoable(nullptr, OSSIA_ABOVE, 1);
        ASSERT_EQ(pManager->GetStaffCount(), 4);
        ASSERT_TRUE(pManager->GetStaff(1)->IsOssia());
        // A bar's measures go by staff index with the ossia counted, so measure 1 is the ossia's
        // and measure 3 belongs to regular 2.
        for (int b = 0; b < pManager->GetSystemCount(); ++b) {
            CSystem* pBar = pManager->GetSystem(b);
            pBar->GetMeasure(0)->ApplyHidden(false);
            pBar->GetMeasure(1)->ApplyHidden(b != 0);
            pBar->GetMeasure(2)->ApplyHidden(false);
            // With eight bars this hides regular 2 in bars 0 to 6 and shows it in bar 7, which
            // keeps it out of the first line.
            pBar->GetMeasure(3)->ApplyHidden(b != pManager->GetSystemCount() - 1);
        }
        const char* names[] = {"Flute", "Oboe", "Horn"};
        // Names go by regular index, so the ossia gets none. The abbreviations are the first two
        // letters: "Fl", "Ob", "Ho".
        for (int i = 0; i < 3; ++i) {
            CStaff* pStaff = pManager->GetRegularStaff(i);
            pStaff->SetName(names[i]);
            pStaff->SetShortName(CString(names[i]).Left(2));
        }
        PageFormat format;
        format.width = 52000;
        format.height = 200000;
        format.topMargin = format.bottomMargin = format.leftMargin = format.rightMargin = 1000;
        m_pPart->GetPageFormatList()->SetTemplate(PAGESLOT_PLAIN, format);
        m_pPart->GetPageFormatList()->SetPageType(PAGETYPE_LOOSE_LEAF);
        // Pagination comes last because the lines and their rows depend on the hidden flags and
        // the page format set above.
        m_pPart->Repaginate();
    }

    CStaff* Regular(int i) const { return m_pPart->GetManager()->GetRegularStaff(i); }

    // Null when there is no page or the first page has no line.
    SystemLayout* FirstLine() const
    {
        PageLayout* pPage = m_pPart->GetFirstPage();
        return pPage && pPage->GetLineCount() > 0 ? pPage->GetLines().front() : nullptr;
    }

    scoretest::TestScoreDocument m_doc;
    CPart* m_pPart = nullptr;
};

TEST_F(SystemListModelTest, LoadPartListsRegularStavesAtTheirRegularIndex)
{
    // 300 needs more than eight bits. The model is expected to give 300 & 0xFF, which is 44.
    Regular(1)->SetVoiceProgram(2, 300);
    SystemListModel model;
    model.LoadPart(m_pPart);
    ASSERT_EQ(model.Size(), 3);
    EXPECT_EQ(model.GetPart(), m_pPart);
    const char* names[] = {"Flute", "Oboe", "Horn"};
    for (int i = 0; i < model.Size(); ++i) {
        const SystemListEntry& entry = model.Entry(i);
        EXPECT_EQ(entry.staff, Regular(i)) << i;
        EXPECT_EQ(entry.RegularIndex(), i);
        EXPECT_EQ(entry.Part(), m_pPart);
        EXPECT_EQ(entry.name, CString(names[i]));
        EXPECT_EQ(entry.abbreviation, CString(names[i]).Left(2));
        // LoadPart starts from the part and not from a line, so no entry has a row or counts as
        // being in a line.
        EXPECT_EQ(entry.row, nullptr);
        EXPECT_FALSE(entry.inLine);
        EXPECT_FALSE(entry.isOssia);
    }
    // Programs keep their low eight bits.
    EXPECT_EQ(model.VoiceProgram(1, 2), 300 & 0xFF);
    // Staff 2 shows in the last bar only, the others throughout.
    EXPECT_TRUE(model.IsShownAnywhere(0));
    EXPECT_TRUE(model.IsShownAnywhere(2));
    // The model is not loaded again after this. The changed answer shows that IsShownAnywhere
    // looks at the score as it is now, not at a state copied by LoadPart.
    for (int b = 0; b < 8; ++b)
        Regular(2)->GetMeasure(b)->ApplyHidden(true);
    m_pPart->Repaginate();
    EXPECT_FALSE(model.IsShownAnywhere(2));
}

TEST_F(SystemListModelTest, LineModelSkipsOssiaRowsAndMergeMarksOnlyTheLinesStaves)
{
    SystemLayout* pLine = FirstLine();
    ASSERT_NE(pLine, nullptr);
    // The first line shows regular 0, the ossia and regular 1.
    ASSERT_EQ(pLine->GetRowCount(), 3);

    SystemListModel line;
    line.LoadLine(pLine);
    ASSERT_EQ(line.Size(), 2);
    EXPECT_EQ(line.GetPart(), m_pPart);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(line.StaffAt(i), Regular(i));
        EXPECT_TRUE(line.Entry(i).inLine);
        ASSERT_NE(line.Entry(i).row, nullptr);
        EXPECT_EQ(line.Entry(i).row->GetStaff(), Regular(i));
    }

    SystemListModel merged;
    // The target is still empty, so the merge has to list the whole part first, three entries, and
    // then take over the rows and marks of the two staves found in the line.
    merged.MergeLineRows(line);
    ASSERT_EQ(merged.Size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(merged.StaffAt(i), Regular(i));
    EXPECT_EQ(merged.Entry(0).row, line.Entry(0).row);
    EXPECT_EQ(merged.Entry(1).row, line.Entry(1).row);
    EXPECT_TRUE(merged.Entry(1).inLine);
    EXPECT_EQ(merged.Entry(2).row, nullptr);
    EXPECT_FALSE(merged.Entry(2).inLine);

    // Clearing keeps the row; setting marks the entry again.
    merged.ClearInLine(1);
    EXPECT_FALSE(merged.Entry(1).inLine);
    EXPECT_EQ(merged.Entry(1).row, line.Entry(1).row);
    merged.SetInLine(2);
    EXPECT_TRUE(merged.Entry(2).inLine);
}

TEST_F(SystemListModelTest, FindOrInsertKeepsRegularIndexOrder)
{
    SystemListModel line;
    line.LoadLine(FirstLine());
    ASSERT_EQ(line.Size(), 2);
    // The edited name serves as a marker: it must still be on entry 1 after the lookups and the
    // insertion below.
    line.SetNames(1, "Edited", "Ed");

    struct Case
    {
        int index;
        int position;
        int size;
    };
    // Present: its position, nothing changes; absent: inserted in order;
    // a staff the part lacks: -1.
    const Case cases[] = {{1, 1, 2}, {0, 0, 2}, {2, 2, 3}, {2, 2, 3}, {7, -1, 3}, {-1, -1, 3}};
    // The cases run in order on one model, so sizes carry over. The first lookup of 2 inserts it
    // and the size goes from 2 to 3; the second finds it at position 2 and the size stays 3.
    for (const Case& c : cases) {
        EXPECT_EQ(line.FindOrInsert(c.index), c.position) << c.index;
        EXPECT_EQ(line.Size(), c.size) << c.index;
    }
    for (int i = 0; i < line.Size(); ++i)
        EXPECT_EQ(line.Entry(i).RegularIndex(), i);
    EXPECT_EQ(line.Entry(1).name, CString("Edited"));
    // The line has no row for regular 2, so the inserted entry comes without a row and unmarked.
    EXPECT_FALSE(line.Entry(2).inLine);
    EXPECT_EQ(line.Entry(2).row, nullptr);
}

TEST_F(SystemListModelTest, MiddleInsertionMovesLaterEntriesUp)
{
    // A line model holding regular 0 and 2 only.
    for (int b = 0; b < 8; ++b) {
        // Swapping the visibility of regular 1 and 2 in all eight bars leaves a gap in the line's
        // regular indexes.
        Regular(1)->GetMeasure(b)->ApplyHidden(true);
        Regular(2)->GetMeasure(b)->ApplyHidden(false);
    }
    m_pPart->Repaginate();
    SystemListModel line;
    line.LoadLine(FirstLine());
    ASSERT_EQ(line.Size(), 2);
    // Position and regular index differ here: position 1 holds regular 2.
    EXPECT_EQ(line.Entry(1).RegularIndex(), 2);
    // Kept to check below that the row moves along with its entry.
    StaffRowLayout* pRow = line.Entry(1).row;

    // Regular 1 belongs between the two entries, so the list goes from 0, 2 to 0, 1, 2 and the old
    // entry 1 becomes entry 2.
    EXPECT_EQ(line.FindOrInsert(1), 1);
    ASSERT_EQ(line.Size(), 3);
    EXPECT_EQ(line.StaffAt(1), Regular(1));
    EXPECT_EQ(line.StaffAt(2), Regular(2));
    EXPECT_EQ(line.Entry(2).row, pRow);
    EXPECT_EQ(line.Find(2), 2);
}

TEST_F(SystemListModelTest, TemplatesAndCopiedSettingsFillTheEntry)
{
    InstrumentTemplateTable table;
    const int nTemplate = table.AddDefaultRow();
    ASSERT_GE(nTemplate, 0);
    InstrumentTemplate* pRow = table.GetRow(nTemplate);
    ASSERT_NE(pRow, nullptr);
    pRow->SetName("Cello");
    pRow->SetShortName("Vc.");
    pRow->program = 42;
    ScoreTemplateTable scoreTable(table);

    SystemListModel model;
    model.LoadPart(m_pPart);
    // Staff 1 gets programs 10 to 13, a different one for each voice, so that a copy into the
    // wrong voice would show.
    for (int v = 0; v < 4; ++v)
        model.SetVoiceProgram(1, v, v + 10);

    // The template has a single program, and all four voices of the entry take it.
    model.ApplyTemplate(0, nTemplate, &scoreTable);
    EXPECT_EQ(model.Entry(0).name, CString("Cello"));
    EXPECT_EQ(model.Entry(0).abbreviation, CString("Vc."));
    EXPECT_EQ(model.Entry(0).templateIndex, nTemplate);
    for (int v = 0; v < 4; ++v)
        EXPECT_EQ(model.VoiceProgram(0, v), 42) << v;

    // A row the table does not hold changes nothing.
    model.ApplyTemplate(0, scoreTable.GetEntryCount(), &scoreTable);
    // The entry count is one past the last valid row, so the template set before has to remain.
    EXPECT_EQ(model.Entry(0).templateIndex, nTemplate);

    // The target comes first and the source second: entry 2 takes the settings of entry 1,
    // including its four different programs.
    model.CopySettings(2, 1);
    EXPECT_EQ(model.Entry(2).name, CString("Oboe"));
    EXPECT_EQ(model.Entry(2).abbreviation, CString("Ob"));
    EXPECT_EQ(model.Entry(2).templateIndex, model.Entry(1).templateIndex);
    for (int v = 0; v < 4; ++v)
        EXPECT_EQ(model.VoiceProgram(2, v), v + 10) << v;
    // The staff the entry stands for is untouched.
    EXPECT_EQ(model.StaffAt(2), Regular(2));
    EXPECT_EQ(Regular(2)->GetName(), CString("Horn"));
    EXPECT_EQ(Regular(0)->GetName(), CString("Flute"));
}

TEST_F(SystemListModelTest, RemovalNeedsMoreThanOneStaffOssiasCounted)
{
    SystemListModel model;
    model.LoadPart(m_pPart);
    EXPECT_TRUE(model.CanRemoveStaff());

    CPart* pSingle = scoretest::MakePart(m_doc, 1, 2);
    // Loading again replaces the former content: three entries become one.
    model.LoadPart(pSingle);
    EXPECT_EQ(model.Size(), 1);
    EXPECT_FALSE(model.CanRemoveStaff());

    // The ossia adds no entry, so the size stays 1, but the part now has two staves and one of
    // them may go.
    pSingle->GetManager()->InsertStaffUndoable(nullptr, OSSIA_BELOW, 1);
    model.LoadPart(pSingle);
    EXPECT_EQ(model.Size(), 1);
    EXPECT_TRUE(model.CanRemoveStaff());
}

} // namespace
