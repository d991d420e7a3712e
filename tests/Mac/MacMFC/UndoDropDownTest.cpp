// The undo and redo drop-down over a fake history: filling and placing it,
// hover runs and the label, release applying that many steps (and nothing
// when released above the list), repagination of an owned score, the view
// refresh, and closing without applying on deactivation.
#include "UndoRedoDropDown.h"

#include "DataExchange.h"
#include "Document/Document.h"
#include "MainFrameServices.h"
#include "NeighbourServices.h"
#include "View.h"

#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>

#include <map>
#include <memory>
#include <string>

namespace {

using namespace bv;

// Counts the calls and changes nothing else, so the group counts stay at 6 and 4 after an undo and
// a test can open the list again with the same rows.
class UndoRedoDropDownFakeHistory : public IOperationHistory
{
public:
    void Undo() override { ++m_nUndos; }
    void Redo() override { ++m_nRedos; }
    int GetGroupCount(UINT nCommand) override { return nCommand == BV_ID_EDIT_REDO ? m_nRedoable : m_nUndoable; }
    void FillUndoRedoList(CListBox* pList, UINT nCommand) override
    {
        pList->ResetContent();
        // Limits the list to 1000 rows. Names are numbered from 1, so row 0 reads "Undo group 1"
        // and the row index is always one less than the number of steps it stands for.
        const int nCount = std::min(GetGroupCount(nCommand), 1000);
        for (int i = 0; i < nCount; ++i) {
            CString name;
            name.Format(nCommand == BV_ID_EDIT_REDO ? "Redo group %d" : "Undo group %d", i + 1);
            pList->AddString(name);
        }
    }

    int m_nUndoable = 6;
    int m_nRedoable = 4;
    int m_nUndos = 0;
    int m_nRedos = 0;
};

// Hands out the history for one document only; another document gets null, which is how a test
// produces a document without a history.
class UndoRedoDropDownFakeScoreDocs : public IScoreDocumentServices
{
public:
    IOperationHistory* GetOperationHistory(CDocument* pDoc) override { return pDoc == m_pDoc ? m_pHistory : nullptr; }
    BOOL HasOwnScore(CDocument*) override { return m_bOwnScore; }
    void RepaginateScore(CDocument*) override { ++m_nRepaginations; }

    CDocument* m_pDoc = nullptr;
    IOperationHistory* m_pHistory = nullptr;
    BOOL m_bOwnScore = TRUE;
    int m_nRepaginations = 0;
};

// Draws nothing and counts its updates, so a test can tell one refresh from none or from several.
class UndoRedoDropDownCountingView : public CView
{
public:
    void OnDraw(CDC*) override {}
    void OnUpdate(CView*, LPARAM, CObject*) override { ++m_nUpdates; }
    int m_nUpdates = 0;
};

class UndoRedoDropDownTestDoc : public CDocument
{
public:
    UndoRedoDropDownTestDoc() { m_bAutoDelete = FALSE; }
};

// Lets a test choose the current view, or take it away while the drop-down is open.
class UndoRedoDropDownFakeMainFrame : public MainFrameServices
{
public:
    CView* GetCurrentView() override { return m_pView; }
    CView* m_pView = nullptr;
};

class UndoRedoDropDownTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterDataExchange();
        // Supplies the label texts by resource id. One step has a text without a number, more
        // steps use the %i form, and an unknown id gives an empty string.
        SetResourceStringProvider([](UINT nID) -> CString {
            static const std::map<UINT, const char*> texts = {
                {61600, "Undo %i actions"},
                {61601, "Redo %i actions"},
                {61602, "Undo 1 action"},
                {61603, "Redo 1 action"},
            };
            auto it = texts.find(nID);
            return it == texts.end() ? CString() : CString(it->second);
        });
        // The fixture owns the document; losing its last view must not delete it.
        m_doc.m_bAutoDelete = FALSE;
        m_doc.AddView(&m_view);
        ASSERT_EQ(m_view.GetDocument(), &m_doc);
        m_scoreDocs.m_pDoc = &m_doc;
        m_scoreDocs.m_pHistory = &m_history;
        // The former services are kept, because the setting is global and TearDown has to put them
        // back.
        m_previousScoreDocs = SetScoreDocumentServices(&m_scoreDocs);
        m_mainFrame.m_pView = &m_view;
        m_dropDown = std::make_unique<CDialogUndoRedo>();
        m_dropDown->m_pMainFrame = &m_mainFrame;
    }

    // The drop-down goes first, while the main frame, document and services it was given still
    // exist. The view then leaves the document before either member is destroyed, and the global
    // settings are undone last.
    void TearDown() override
    {
        m_dropDown.reset();
        m_doc.RemoveView(&m_view);
        SetScoreDocumentServices(m_previousScoreDocs);
        SetResourceStringProvider({});
        CWnd::ReleaseCapture();
        // Carries out deletions that were only scheduled with deleteLater, so no widget is left
        // over for the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Fills, places and shows the drop-down; answers the row height.
    int Open(UINT nCommand)
    {
        // The button's rectangle has its lower left corner at (40, 34). The row height is measured
        // on row 0, so the history needs at least one group.
        EXPECT_EQ(m_dropDown->ShowFor(&m_doc, nCommand, CRect(40, 10, 64, 34)), 1);
        const int h = m_dropDown->m_list.GetItemHeight(0);
        EXPECT_GT(h, 0);
        return h;
    }

    CMenuListBox& List() { return m_dropDown->m_list; }

    QString Label() const
    {
        // Finds the label by its object name. The substitute text keeps a missing label apart from
        // one that is present but empty.
        auto* pLabel = m_dropDown->m_hWnd ? m_dropDown->m_hWnd->findChild<QLabel*>(QStringLiteral("label")) : nullptr;
        return pLabel ? pLabel->text() : QStringLiteral("<no label>");
    }

    std::vector<int> SelectedRows()
    {
        std::vector<int> rows;
        for (int i = 0; i < List().GetCount(); ++i) {
            // Strictly above zero, so that an error answer below zero doesn't count as a selected
            // row.
            if (List().GetSel(i) > 0)
                rows.push_back(i);
        }
        return rows;
    }

    bvtest::ScopedGuiApp m_app;
    UndoRedoDropDownTestDoc m_doc;
    UndoRedoDropDownCountingView m_view;
    UndoRedoDropDownFakeHistory m_history;
    UndoRedoDropDownFakeScoreDocs m_scoreDocs;
    IScoreDocumentServices* m_previousScoreDocs = nullptr;
    UndoRedoDropDownFakeMainFrame m_mainFrame;
    std::unique_ptr<CDialogUndoRedo> m_dropDown;
};

TEST_F(UndoRedoDropDownTest, OpensFilledBelowTheButtonWithHeightFromTheGroupCount)
{
    struct Case
    {
        int nGroups;
        int nRows;
    };
    // The offscreen platform shifts a window's very first placement by its
    // frame margins; place it once before measuring.
    ASSERT_EQ(m_dropDown->ShowFor(&m_doc, BV_ID_EDIT_UNDO, CRect(0, 0, 10, 10)), 1);
    // Three groups give a window four rows high, while 45 groups are held at 31, so a long history
    // doesn't grow the window without limit. With a row height of 20 the two cases measure 4 * 20
    // + 19 = 99 and 31 * 20 + 19 = 639.
    for (const Case& c : {Case{3, 4}, Case{45, 31}}) {
        m_history.m_nUndoable = c.nGroups;
        ASSERT_EQ(m_dropDown->ShowFor(&m_doc, BV_ID_EDIT_UNDO, CRect(40, 10, 64, 34)), 1);
        EXPECT_EQ(List().GetCount(), c.nGroups);
        EXPECT_EQ(m_dropDown->m_nCommand, BV_ID_EDIT_UNDO);
        const int h = c.nGroups > 0 ? List().GetItemHeight(0) : 0;
        CRect rect;
        m_dropDown->GetWindowRect(&rect);
        // The window hangs from the button: its left edge is at the button's left, 40, and its top
        // at the button's bottom, 34.
        EXPECT_EQ(m_dropDown->m_hWnd->frameGeometry().topLeft(), QPoint(40, 34)) << c.nGroups;
        EXPECT_EQ(rect.Width(), 200) << c.nGroups;
        EXPECT_EQ(rect.Height(), h * c.nRows + 19) << c.nGroups;
    }
    EXPECT_TRUE(m_dropDown->m_hWnd->windowFlags() & Qt::Popup);
}

// Three ways to have no history: no document, a document the services don't know, and no services
// at all. Each answers 0, and not even a window is created.
TEST_F(UndoRedoDropDownTest, NothingOpensWithoutDocumentOrHistory)
{
    EXPECT_EQ(m_dropDown->ShowFor(nullptr, BV_ID_EDIT_UNDO, CRect(0, 0, 10, 10)), 0);
    UndoRedoDropDownTestDoc other;
    EXPECT_EQ(m_dropDown->ShowFor(&other, BV_ID_EDIT_UNDO, CRect(0, 0, 10, 10)), 0);
    SetScoreDocumentServices(nullptr);
    EXPECT_EQ(m_dropDown->ShowFor(&m_doc, BV_ID_EDIT_UNDO, CRect(0, 0, 10, 10)), 0);
    EXPECT_EQ(m_dropDown->m_hWnd, nullptr);
}

TEST_F(UndoRedoDropDownTest, HoverSelectsARunFromTheTopAndCountsItInTheLabel)
{
    const int h = Open(BV_ID_EDIT_UNDO);
    // Row 3 from the top (index 2), reached through the dialog's own move.
    CRect listRect;
    List().GetWindowRect(&listRect);
    m_dropDown->ScreenToClient(&listRect);
    // Half a row past two full rows is the middle of index 2; with a height of 20 that is y = 50.
    // The point is given in the dialog's coordinates, so the list's own offset is added.
    m_dropDown->OnMouseMove(0, CPoint(listRect.left + 5, listRect.top + 2 * h + h / 2));
    EXPECT_EQ(List().m_nHover, 2);
    EXPECT_EQ(SelectedRows(), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(Label(), QStringLiteral("Undo 3 actions"));

    List().OnMouseMove(0, CPoint(5, h / 2));
    EXPECT_EQ(SelectedRows(), (std::vector<int>{0}));
    EXPECT_EQ(Label(), QStringLiteral("Undo 1 action"));

    // Below the last row the run ends at the last row.
    List().OnMouseMove(0, CPoint(5, 40 * h));
    // The point lies 40 rows down but there are only six, so the hover stops at index 5 and the
    // run covers all of them.
    EXPECT_EQ(List().m_nHover, 5);
    EXPECT_EQ(SelectedRows().size(), 6u);
    EXPECT_EQ(Label(), QStringLiteral("Undo 6 actions"));

    // Above the list: nothing selected, empty label.
    List().OnMouseMove(0, CPoint(5, -4));
    EXPECT_TRUE(SelectedRows().empty());
    EXPECT_EQ(Label(), QString());
}

TEST_F(UndoRedoDropDownTest, RedoModeShowsRedoTextsAndRedoes)
{
    const int h = Open(BV_ID_EDIT_REDO);
    EXPECT_EQ(List().GetCount(), 4);
    List().OnMouseMove(0, CPoint(5, h / 2));
    EXPECT_EQ(Label(), QStringLiteral("Redo 1 action"));
    List().OnMouseMove(0, CPoint(5, h + h / 2));
    EXPECT_EQ(Label(), QStringLiteral("Redo 2 actions"));
    // The point is in index 1, so two steps are redone; the undo counter proves that the command
    // chosen on opening decides the direction.
    List().OnLButtonUp(0, CPoint(5, h + h / 2));
    EXPECT_EQ(m_history.m_nRedos, 2);
    EXPECT_EQ(m_history.m_nUndos, 0);
}

TEST_F(UndoRedoDropDownTest, ReleaseAppliesTheRunRepaginatesRefreshesAndCloses)
{
    const int h = Open(BV_ID_EDIT_UNDO);
    List().OnMouseMove(0, CPoint(5, 2 * h + 1));
    EXPECT_EQ(Label(), QStringLiteral("Undo 3 actions"));
    List().OnLButtonUp(0, CPoint(5, 2 * h + 1));
    // The release at 2 * h + 1 falls in index 2, which means three steps. The two repaginations
    // belong to the release as a whole and don't follow the number of steps.
    EXPECT_EQ(m_history.m_nUndos, 3);
    EXPECT_EQ(m_scoreDocs.m_nRepaginations, 2);
    EXPECT_EQ(m_view.m_nUpdates, 1);
    EXPECT_EQ(m_dropDown->GetEndCode(), 1);
    EXPECT_FALSE(m_dropDown->m_hWnd->isVisible());

    // A score the document does not own is not laid out again.
    m_scoreDocs.m_bOwnScore = FALSE;
    Open(BV_ID_EDIT_UNDO);
    // No mouse move comes before this release: the row is taken from the release point itself.
    // Index 4 adds five steps to the earlier three.
    List().OnLButtonUp(0, CPoint(5, 4 * h + 1));
    EXPECT_EQ(m_history.m_nUndos, 3 + 5);
    EXPECT_EQ(m_scoreDocs.m_nRepaginations, 2);
}

// Three rows are selected when the button is released above the list. The release point counts and
// not the earlier hover, so the selection is dropped and history, layout and view stay untouched.
TEST_F(UndoRedoDropDownTest, ReleaseAboveTheListAppliesNothing)
{
    const int h = Open(BV_ID_EDIT_UNDO);
    List().OnMouseMove(0, CPoint(5, 2 * h + 1));
    List().OnLButtonUp(0, CPoint(5, -3));
    EXPECT_EQ(m_history.m_nUndos, 0);
    EXPECT_EQ(m_scoreDocs.m_nRepaginations, 0);
    EXPECT_EQ(m_view.m_nUpdates, 0);
    EXPECT_TRUE(SelectedRows().empty());

    // The next showing still applies what is released on.
    Open(BV_ID_EDIT_UNDO);
    List().OnLButtonUp(0, CPoint(5, h / 2));
    EXPECT_EQ(m_history.m_nUndos, 1);
}

// The view and then the main frame are taken away while the list is open. Both are looked up at
// release time, so each release has to cope with null and leave the history alone.
TEST_F(UndoRedoDropDownTest, WithoutCurrentViewNothingIsApplied)
{
    const int h = Open(BV_ID_EDIT_UNDO);
    m_mainFrame.m_pView = nullptr;
    List().OnLButtonUp(0, CPoint(5, h + 1));
    EXPECT_EQ(m_history.m_nUndos, 0);
    m_dropDown->m_pMainFrame = nullptr;
    List().OnLButtonUp(0, CPoint(5, h + 1));
    EXPECT_EQ(m_history.m_nUndos, 0);
}

TEST_F(UndoRedoDropDownTest, DeactivationClosesWithoutApplying)
{
    const int h = Open(BV_ID_EDIT_UNDO);
    List().OnMouseMove(0, CPoint(5, h + 1));
    m_dropDown->SetCapture();
    m_dropDown->OnActivate(0, nullptr, FALSE);
    // Code 2 tells a dismissal from an applied release, which ends with 1. The capture must be
    // given back too, or the hidden window would go on receiving the mouse.
    EXPECT_EQ(m_dropDown->GetEndCode(), 2);
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    EXPECT_EQ(m_history.m_nUndos, 0);
    EXPECT_FALSE(m_dropDown->m_hWnd->isVisible());
}

} // namespace
