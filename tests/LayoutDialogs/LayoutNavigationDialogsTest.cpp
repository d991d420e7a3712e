// The navigation panel of the layout dialogs, the Spacing dialog and the
// Re-link parts dialog on a real editing context over small scores.
#include "PreferencesFixture.h"

#include "LayoutDialogs/ENFSpacingDlg.h"
#include "LayoutDialogs/RelinkDlg.h"

#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Operation.h"
#include "Score/Model/PageFormat.h"
#include "Score/Model/PageLayout.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/ScoreTestSupport.h"
#include "Score/Model/Staff.h"
#include "Score/Model/StaffRowLayout.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemLayout.h"
#include "Score/Model/SystemManager.h"
#include "Score/Pagging/ScoreEditingContext.h"

#include "CheckedMessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>

#include <memory>
#include <optional>

namespace {

using namespace bv;

// Lets an editing context be built without a window: a request to scroll is accepted and has no
// effect.
class NullView : public IEditingContextView
{
public:
    void ScrollToPoint(CPoint, int, BOOL) override {}
};

// Two lines of four one-staff bars to a page.
constexpr std::int32_t kTwoLinePage = 2 * 7008 + 5000 + 2000;

// Holds the score, the view and the context for the dialogs. A test first adds its parts, then
// opens a dialog, which creates the context on demand. The dialogs are locals of the tests, so
// they are gone before TearDown destroys the context they were given.
class LayoutNavigationTest : public prefstest::PreferencesTest
{
protected:
    void TearDown() override
    {
        // The context was built on pointers into the document, so it has to go first. The base
        // fixture is taken down last.
        m_context.reset();
        m_doc.reset();
        PreferencesTest::TearDown();
    }

    // A part of nStaves staves (only the first nShown shown) and nBars bars
    // on pages of nHeight.
    CPart* AddPart(int nStaves, int nShown, int nBars, std::int32_t nHeight)
    {
        // Only the first call creates the document; a second call adds another part to the same
        // score.
        if (!m_doc)
            m_doc = std::make_unique<scoretest::TestScoreDocument>();
        CPart* pPart = scoretest::MakePart(*m_doc, nStaves, nBars);
        // Hidden is set bar by bar. With nStaves 3 and nShown 2, staves 0 and 1 are shown and
        // staff 2 is hidden in each bar.
        for (CSystem* pBar : pPart->GetManager()->GetSystems())
            for (int s = 0; s < pBar->GetMeasureCount(); ++s)
                pBar->GetMeasure(s)->ApplyHidden(s >= nShown);
        // The margins of 1000 above and below take 2000 of the height: kTwoLinePage is 21016,
        // which leaves 19016 for the lines.
        PageFormat format;
        format.width = 52000;
        format.height = nHeight;
        format.topMargin = format.bottomMargin = format.leftMargin = format.rightMargin = 1000;
        pPart->GetPageFormatList()->SetTemplate(PAGESLOT_PLAIN, format);
        pPart->GetPageFormatList()->SetPageType(PAGETYPE_LOOSE_LEAF);
        // Comes last so that the pages are laid out with the hidden staves and the new format.
        pPart->Repaginate();
        return pPart;
    }

    // Built on first use and then kept, so the position survives between calls. It dereferences
    // m_doc, so AddPart must have run. Resetting m_context makes the next call start with a fresh
    // cursor.
    ScoreEditingContext& Context()
    {
        if (!m_context) {
            m_context = std::make_unique<ScoreEditingContext>(&m_doc->Score(), &m_doc->Transaction(), &m_view);
            m_context->EnsureCursor();
        }
        return *m_context;
    }

    // The dialog built and initialised on the context, shown off screen.
    template <class D>
    std::unique_ptr<D> Open()
    {
        // The context is set before Create because the dialog fills its controls from it while it
        // is initialised.
        auto pDialog = std::make_unique<D>();
        pDialog->SetContext(&Context());
        // EXPECT and not ASSERT: a fatal assertion needs a function that returns void.
        EXPECT_TRUE(pDialog->Create(D::IDD));
        if (QWidget* pWidget = pDialog->GetDialogWidget()) {
            pWidget->show();
            // Lets the pending show and layout events run, so that item rectangles read later have
            // their real geometry.
            QCoreApplication::processEvents();
        }
        return pDialog;
    }

    // Gives null for an id the dialog does not have. Since qobject_cast passes null through, Click
    // and SetText catch a wrong id and a wrong widget type with the same assertion.
    static QWidget* Item(CDialog& dialog, int nID)
    {
        CWnd* pItem = dialog.GetDlgItem(nID);
        return pItem ? pItem->m_hWnd : nullptr;
    }

    // QAbstractButton::click does nothing on a disabled button, so a click at the end of the score
    // leaves the position as it is. A failed assertion leaves only this helper, not the test.
    static void Click(CDialog& dialog, int nID)
    {
        auto* pButton = qobject_cast<QAbstractButton*>(Item(dialog, nID));
        ASSERT_NE(pButton, nullptr) << nID;
        pButton->click();
    }

    // setText replaces the whole text in one step and emits textChanged, so the dialog sees the
    // final text without the states between single keystrokes.
    static void SetText(CDialog& dialog, int nID, const char* pszText)
    {
        auto* pEdit = qobject_cast<QLineEdit*>(Item(dialog, nID));
        ASSERT_NE(pEdit, nullptr) << nID;
        pEdit->setText(QString::fromUtf8(pszText));
    }

    // Writes the whole score to memory. Two equal results mean that nothing the ENF stream stores
    // has changed; the cursor position has to be checked separately with At.
    std::vector<std::uint8_t> Bytes()
    {
        EnfStreamWriter writer;
        m_doc->Score().WriteEnf(writer);
        return std::vector<std::uint8_t>(writer.GetData(), writer.GetData() + writer.GetSize());
    }

    // (page, line) of the context.
    std::pair<int, int> At()
    {
        // The layout may have been rebuilt since the last call, so the cursor is brought up to
        // date before its indexes are read. Pages are counted through the whole score: with two
        // parts of two pages, page 2 is the first page of the second part.
        Context().EnsureCursor();
        return {Context().GetPageIndex(), Context().GetLineIndex()};
    }

    // Declared before the context, so that even plain member destruction, which runs in reverse
    // order, removes the context first.
    std::unique_ptr<scoretest::TestScoreDocument> m_doc;
    NullView m_view;
    std::unique_ptr<ScoreEditingContext> m_context;
};

// ---------------------------------------------------------------------------
// The panel

// Two parts of two staves (the second hidden), two pages of two lines each.
class PanelTest : public LayoutNavigationTest
{
protected:
    void SetUp() override
    {
        LayoutNavigationTest::SetUp();
        // Returning from SetUp does not skip the test body, which is why the tests repeat this
        // check.
        if (!Started())
            return;
        m_pA = AddPart(2, 1, 16, kTwoLinePage);
        m_pB = AddPart(2, 1, 16, kTwoLinePage);
        // 16 bars at four to a line make four lines, so two pages at two lines each; both parts
        // together make four pages.
        ASSERT_EQ(m_pA->GetPages().size(), 2u);
        ASSERT_EQ(m_doc->Score().GetPages().size(), 4u);
        ASSERT_EQ(m_doc->Score().GetPages()[0]->GetLineCount(), 2);
    }

    // Which regular staff the first row of the line at (page, line) shows.
    int FirstRowStaff(int nPage, int nLine)
    {
        // Hidden staves have no row, so the result is 0 while the first staff is shown and 1 once
        // the swap has been applied.
        SystemLayout* pLine = m_doc->Score().GetPages()[static_cast<std::size_t>(nPage)]->GetLines()[static_cast<std::size_t>(nLine)];
        return pLine->GetRows().front()->GetStaff()->GetRegularIndex();
    }

    // An unapplied edit: the line shows the second staff in place of the first.
    void PendingSwap(CRelinkDlg& dialog)
    {
        // One staff goes out and one comes in, so the number of checked staves stays at one. The
        // Re-link dialog refuses to apply a different number.
        QListWidget* pList = dialog.GetList().GetListWidget();
        pList->item(0)->setCheckState(Qt::Unchecked);
        pList->item(1)->setCheckState(Qt::Checked);
        ASSERT_EQ(dialog.IsModified(), 1);
    }

    CPart* m_pA = nullptr;
    CPart* m_pB = nullptr;
};

// Walks from the first line of the score to the last and checks the buttons at both ends, where
// one direction is fully disabled and the other fully enabled.
TEST_F(PanelTest, ButtonsFollowThePositionTests)
{
    if (!Started())
        return;
    auto pDialog = Open<CRelinkDlg>();
    auto enabled = [&](int nID) { return Item(*pDialog, nID)->isEnabled(); };
    const int prev[] = {1029, 1030, 1031};
    const int next[] = {1032, 1033, 1034};
    for (int nID : prev)
        EXPECT_FALSE(enabled(nID)) << nID;
    for (int nID : next)
        EXPECT_TRUE(enabled(nID)) << nID;

    Click(*pDialog, CEMFPrevNextDialog::IDC_NEXT_SYSTEM);
    EXPECT_EQ(At(), std::make_pair(0, 1));
    Click(*pDialog, CEMFPrevNextDialog::IDC_NEXT_SYSTEM);
    EXPECT_EQ(At(), std::make_pair(1, 0)) << "the next line of a page's last is the next page's first";
    // From page 1, the last of the first part, this lands on the first line of page 2, where the
    // second part begins.
    Click(*pDialog, CEMFPrevNextDialog::IDC_NEXT_PART);
    EXPECT_EQ(At(), std::make_pair(2, 0));
    Click(*pDialog, CEMFPrevNextDialog::IDC_NEXT_PAGE);
    Click(*pDialog, CEMFPrevNextDialog::IDC_NEXT_SYSTEM);
    EXPECT_EQ(At(), std::make_pair(3, 1));
    for (int nID : next)
        EXPECT_FALSE(enabled(nID)) << nID;
    for (int nID : prev)
        EXPECT_TRUE(enabled(nID)) << nID;
}

TEST_F(LayoutNavigationTest, OnAOnePartScoreThePartButtonsStayDisabled)
{
    if (!Started())
        return;
    AddPart(2, 1, 16, kTwoLinePage);
    auto pDialog = Open<CRelinkDlg>();
    // The part buttons are tested at (0, 0), (0, 1) and (1, 0); the third click ends on (1, 1),
    // the last line.
    for (int nStep = 0; nStep < 3; ++nStep) {
        EXPECT_FALSE(Item(*pDialog, CEMFPrevNextDialog::IDC_PREV_PART)->isEnabled());
        EXPECT_FALSE(Item(*pDialog, CEMFPrevNextDialog::IDC_NEXT_PART)->isEnabled());
        Click(*pDialog, CEMFPrevNextDialog::IDC_NEXT_SYSTEM);
    }
    EXPECT_EQ(At(), std::make_pair(1, 1));
}

// Setting 769 and the answer of the question before a move with pending edits.
TEST_F(PanelTest, PendingEditsFollowTheSettingAndTheAnswer)
{
    if (!Started())
        return;
    // kNone marks the cases in which no question is expected.
    enum Answer { kNone, kApply, kDiscard, kCancel, kEscape };
    struct Case
    {
        // The first four fields describe the situation, the others the result: whether the
        // position moved, whether the swap reached the score, the value of the option afterwards
        // and the number of questions asked.
        const char* what;
        int setting;
        bool pending;
        Answer answer;
        bool moved;
        bool applied;
        int stored;
        int boxes;
    };
    // With the box ticked, Apply stores 1 and Discard stores 2, and these are the settings that
    // later act without asking. Cancel and Escape leave the option at 0 despite the tick.
    const Case cases[] = {
        {"ask, Apply ticked", 0, true, kApply, true, true, 1, 1},
        {"ask, Discard ticked", 0, true, kDiscard, true, false, 2, 1},
        {"ask, Cancel ticked", 0, true, kCancel, false, false, 0, 1},
        {"ask, Escape with the box ticked", 0, true, kEscape, false, false, 0, 1},
        {"apply without asking", 1, true, kNone, true, true, 1, 0},
        {"move without applying", 2, true, kNone, true, false, 2, 0},
        {"nothing pending asks nothing", 0, false, kNone, true, false, 0, 0},
    };
    const std::vector<std::uint8_t> original = Bytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The score and the position as at the start.
        while (m_doc->History().CanUndo())
            m_doc->History().Undo();
        // Undo restores the score's data; the pages are then rebuilt from it, because
        // FirstRowStaff reads the page layout.
        m_pA->Repaginate();
        m_pB->Repaginate();
        ASSERT_EQ(Bytes(), original);
        // The next Open builds a new context, which puts the position back to the first line.
        m_context.reset();
        m_app->SetOptionInt(CEMFPrevNextDialog::kMoveOption, c.setting);
        int nBoxes = 0;
        // The hook refers to locals of this loop pass, so it is removed right after the click,
        // before they go out of scope. Dialogs other than the question are ignored and not
        // counted.
        SetDoModalAnswerHook([&](CDialog& dialog) {
            auto* pBox = dynamic_cast<CCheckedMessageBox*>(&dialog);
            if (!pBox)
                return;
            ++nBoxes;
            // Ticked for each answer, so that the Cancel and Escape cases prove that the tick
            // alone stores nothing.
            qobject_cast<QCheckBox*>(Item(dialog, CCheckedMessageBox::IDC_CHECK))->setChecked(true);
            // The method names do not match the answers: OnCancel is Discard, and the answer
            // Cancel is the third button.
            switch (c.answer) {
            case kApply: pBox->OnOK(); break;
            case kDiscard: pBox->OnCancel(); break;
            case kCancel: pBox->OnButton3(); break;
            default: pBox->OnClose(); break;
            }
        });
        auto pDialog = Open<CRelinkDlg>();
        if (c.pending)
            PendingSwap(*pDialog);
        Click(*pDialog, CEMFPrevNextDialog::IDC_NEXT_SYSTEM);
        SetDoModalAnswerHook({});

        EXPECT_EQ(nBoxes, c.boxes);
        EXPECT_EQ(At(), c.moved ? std::make_pair(0, 1) : std::make_pair(0, 0));
        EXPECT_EQ(FirstRowStaff(0, 0), c.applied ? 1 : 0);
        EXPECT_EQ(m_app->GetOptionInt(CEMFPrevNextDialog::kMoveOption), c.stored);
        // When the move is called off, the list must still show the swap, with the first staff
        // unchecked and the second checked.
        if (!c.moved) {
            EXPECT_EQ(pDialog->IsModified(), 1) << "the edits stay pending";
            EXPECT_FALSE(pDialog->GetList().GetCheck(0));
            EXPECT_TRUE(pDialog->GetList().GetCheck(1));
        }
    }
}

// ---------------------------------------------------------------------------
// Spacing

class SpacingTest : public LayoutNavigationTest
{
protected:
    // One part of two staves, two lines of four bars on one page.
    void SetUp() override
    {
        LayoutNavigationTest::SetUp();
        if (!Started())
            return;
        // The page is high enough for both lines: eight bars at four to a line give bars 0 to 3 on
        // the first line and 4 to 7 on the second.
        m_pPart = AddPart(2, 2, 8, 1000000);
        ASSERT_EQ(m_pPart->GetPages().size(), 1u);
        ASSERT_EQ(m_pPart->GetPages()[0]->GetLineCount(), 2);
    }

    // The press on a row's cell (column 3 top, 4 bottom, 5 line distance).
    void PressCell(CENFSpacingDlg& dialog, int nRow, int nColumn)
    {
        // Opens the editor of a cell as a mouse press would. Column n starts at tab position n -
        // 1, and 2 pixels more lie inside it. The list works in viewport coordinates but
        // OnLButtonDown belongs to the dialog, hence the mapping.
        CScrollListBox& list = dialog.GetList();
        QListWidget* pList = list.GetListWidget();
        ASSERT_GE(list.m_nTabs, nColumn);
        const QRect item = pList->visualItemRect(pList->item(nRow));
        const int x = list.m_pTabPositions[nColumn - 1] + 2;
        const QPoint at = pList->viewport()->mapTo(dialog.GetDialogWidget(), QPoint(x, item.center().y()));
        dialog.OnLButtonDown(0, CPoint(at.x(), at.y()));
    }

    CSystem* Bar(int n) { return m_pPart->GetManager()->GetSystem(n); }
    std::int32_t Above(int nBar, int nStaff) { return Bar(nBar)->GetMeasure(nStaff)->GetParam(MEASUREPARAM_SPACE_ABOVE); }

    CPart* m_pPart = nullptr;
};

TEST_F(SpacingTest, TheListShowsTheRowsInTheUnitOfTheOption)
{
    if (!Started())
        return;
    // The stored values have 360 units to a millimetre: 1800 / 360 = 5.0 mm. An inch of 25.4 mm is
    // 9144 units and shows as 10.0 tenths. Unit 2 proves that values other than 0 and 1 fall back
    // to millimetres.
    struct Case
    {
        int unit;
        std::int32_t above;
        const char* shown;
        const char* edited;
    };
    // Option 48: 0 tenths of an inch, any other value millimetres.
    const Case cases[] = {{1, 1800, "\t5.0\t", "5.00"}, {0, 9144, "\t10.0\t", "10.00"}, {2, 1800, "\t5.0\t", "5.00"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        m_app->SetOptionInt(CENFSpacingDlg::kUnitOption, c.unit);
        // The value is set in both lines' bars, then the layout and the context are renewed so
        // that the dialog reads the new spacing.
        for (CSystem* pBar : m_pPart->GetManager()->GetSystems())
            pBar->GetMeasure(0)->SetParam(MEASUREPARAM_SPACE_ABOVE, c.above);
        m_pPart->Repaginate();
        m_context.reset();
        auto pDialog = Open<CENFSpacingDlg>();
        CString row;
        pDialog->GetList().GetText(0, row);
        // The tabs on both sides make the search match a whole cell, so 15.0 could not pass for
        // 5.0.
        EXPECT_NE(std::string(row.GetString()).find(c.shown), std::string::npos) << row.GetString();
        EXPECT_EQ(std::string(row.GetString()).rfind("1.\t", 0), 0u) << row.GetString();
        PressCell(*pDialog, 0, 3);
        ASSERT_TRUE(pDialog->IsRowEditorOpen());
        // The editor shows two decimals where the list shows one.
        EXPECT_EQ(qobject_cast<QLineEdit*>(Item(*pDialog, CENFSpacingDlg::IDC_TOP))->text().toStdString(), c.edited);
        pDialog->OnCancel();
    }
}

TEST_F(SpacingTest, TypingAppliesAtOnceAndAFieldBeingRetypedAppliesNothing)
{
    if (!Started())
        return;
    m_app->SetOptionInt(CENFSpacingDlg::kUnitOption, 1);
    auto pDialog = Open<CENFSpacingDlg>();
    const std::int32_t nBefore = Above(0, 0);
    PressCell(*pDialog, 0, 3);
    ASSERT_TRUE(pDialog->IsRowEditorOpen());

    // States a field passes through while it is retyped: empty, a lone sign, and a number followed
    // by a letter. None of them may reach the score or raise a message.
    for (const char* pszRetyped : {"", "-", "1x"}) {
        SetText(*pDialog, CENFSpacingDlg::IDC_TOP, pszRetyped);
        EXPECT_EQ(Above(0, 0), nBefore) << '"' << pszRetyped << '"';
    }
    EXPECT_TRUE(m_boxes.empty()) << "no box while typing";

    // 12.34 mm * 360 = 4442.4, stored as 4442 in the four bars of the line.
    SetText(*pDialog, CENFSpacingDlg::IDC_TOP, "12.34");
    for (int nBar = 0; nBar < 4; ++nBar)
        EXPECT_EQ(Above(nBar, 0), 4442) << "bar " << nBar;
    EXPECT_EQ(Above(4, 0), nBefore) << "the next line keeps its own";
    EXPECT_EQ(Above(0, 1), Bar(0)->GetMeasure(1)->GetParam(MEASUREPARAM_SPACE_ABOVE));
    // The spin box counts tenths of a millimetre, so 12.34 becomes 123. The text must still read
    // 12.34: writing the spin value back would cut it to 12.3 under the user's hands.
    EXPECT_EQ(qobject_cast<QSpinBox*>(Item(*pDialog, CENFSpacingDlg::IDC_SPIN_TOP))->value(), 123);
    EXPECT_EQ(qobject_cast<QLineEdit*>(Item(*pDialog, CENFSpacingDlg::IDC_TOP))->text().toStdString(), "12.34");

    // OK closes the editor first, then the dialog with one group.
    pDialog->OnOK();
    EXPECT_FALSE(pDialog->IsRowEditorOpen());
    pDialog->OnOK();
    ASSERT_EQ(m_doc->History().Count(), 1);
    EXPECT_EQ(m_doc->History().GetGroup(0)->GetNameId(), 44114);
}

TEST_F(SpacingTest, CancelUndoesOnlyTheCurrentPosition)
{
    if (!Started())
        return;
    m_app->SetOptionInt(CENFSpacingDlg::kUnitOption, 1);
    // Remembered before the dialog opens, because Cancel has to bring back exactly this value.
    const std::int32_t nSecond = Bar(4)->GetParam(SYSPARAM_LINE_MARGIN);
    auto pDialog = Open<CENFSpacingDlg>();
    SetText(*pDialog, CENFSpacingDlg::IDC_SPACING, "7.5");
    EXPECT_EQ(Bar(0)->GetParam(SYSPARAM_LINE_MARGIN), 2700);
    // Moving on settles the first line's edit: its 7.5 mm (2700) survive the later Cancel, while
    // the 8.5 mm (3060) typed on the second line are taken back.
    Click(*pDialog, CEMFPrevNextDialog::IDC_NEXT_SYSTEM);
    ASSERT_EQ(At(), std::make_pair(0, 1));
    SetText(*pDialog, CENFSpacingDlg::IDC_SPACING, "8.5");
    EXPECT_EQ(Bar(4)->GetParam(SYSPARAM_LINE_MARGIN), 3060);
    pDialog->OnCancel();

    EXPECT_EQ(Bar(4)->GetParam(SYSPARAM_LINE_MARGIN), nSecond);
    EXPECT_EQ(Bar(0)->GetParam(SYSPARAM_LINE_MARGIN), 2700);
    // Only the kept edit of the first line leaves a group in the history.
    ASSERT_EQ(m_doc->History().Count(), 1);
    EXPECT_EQ(m_doc->History().GetGroup(0)->GetNameId(), 44114);
}

TEST_F(SpacingTest, CopyToAllSystemsSpreadsTheLineButNotItsTopOffset)
{
    if (!Started())
        return;
    m_app->SetOptionInt(CENFSpacingDlg::kUnitOption, 1);
    // Gives the second line a top offset of 2 mm (720), different from the 3 mm typed below, so
    // that an unwanted copy would show.
    Bar(4)->SetParam(SYSPARAM_SPACE_ABOVE, 720);
    m_pPart->Repaginate();
    auto pDialog = Open<CENFSpacingDlg>();
    SetText(*pDialog, CENFSpacingDlg::IDC_SPACING, "6.0");
    SetText(*pDialog, CENFSpacingDlg::IDC_TOP_OFFSET, "3");
    // Index 1 is the choice that copies to all systems; it must be set before the Copy button is
    // clicked.
    qobject_cast<QComboBox*>(Item(*pDialog, CENFSpacingDlg::IDC_COPY_TARGET))->setCurrentIndex(1);
    Click(*pDialog, CENFSpacingDlg::IDC_COPY);
    // 6.0 mm * 360 = 2160 must arrive in both lines, but the top offset of 3 * 360 = 1080 stays
    // with the first line.
    for (int nBar = 0; nBar < 8; ++nBar)
        EXPECT_EQ(Bar(nBar)->GetParam(SYSPARAM_LINE_MARGIN), 2160) << "bar " << nBar;
    EXPECT_EQ(Bar(0)->GetParam(SYSPARAM_SPACE_ABOVE), 1080);
    EXPECT_EQ(Bar(4)->GetParam(SYSPARAM_SPACE_ABOVE), 720) << "other lines keep their top offset";
    pDialog->OnOK();
    EXPECT_EQ(m_doc->History().Count(), 1);
}

// ---------------------------------------------------------------------------
// Re-link

TEST_F(LayoutNavigationTest, RelinkMovesTheRowsMusicToTheCheckedStaff)
{
    if (!Started())
        return;
    CPart* pPart = AddPart(3, 2, 4, 1000000);
    CSystemManager* pManager = pPart->GetManager();
    // Kept across the change to show that the same measure object is assigned to the other staff,
    // not replaced by a new one.
    CMeasure* pSecondRow = pManager->GetSystem(0)->GetMeasure(1);
    const std::vector<std::uint8_t> before = Bytes();
    auto pDialog = Open<CRelinkDlg>();
    ASSERT_EQ(pDialog->GetList().GetCount(), 3);
    QListWidget* pList = pDialog->GetList().GetListWidget();
    EXPECT_EQ(pList->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(pList->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(pList->item(2)->checkState(), Qt::Unchecked);

    // Two staves remain checked, as many as the line has rows, so OK accepts the change.
    pList->item(1)->setCheckState(Qt::Unchecked);
    pList->item(2)->setCheckState(Qt::Checked);
    pDialog->OnOK();
    EXPECT_EQ(pDialog->GetEndCode(), 1);
    EXPECT_EQ(pSecondRow->GetStaff(), pManager->GetStaff(2)) << "the row's music belongs to staff 3";
    // The change may have rebuilt the pages, so the line is fetched again after the cursor has
    // been renewed.
    Context().EnsureCursor();
    SystemLayout* pLine = Context().GetCurrentLine();
    ASSERT_EQ(pLine->GetRowCount(), 2);
    EXPECT_EQ(pLine->GetRows()[1]->GetStaff(), pManager->GetStaff(2));
    ASSERT_EQ(m_doc->History().Count(), 1);
    EXPECT_EQ(m_doc->History().GetGroup(0)->GetNameId(), 44102);
    // One Undo gives back the score as it was, byte for byte.
    ASSERT_TRUE(m_doc->History().Undo());
    // Undo is followed by a new layout before the bytes are compared, as in the other Undo checks.
    pPart->Repaginate();
    EXPECT_EQ(Bytes(), before);
}

TEST_F(LayoutNavigationTest, RelinkRefusesAnotherNumberOfStaves)
{
    if (!Started())
        return;
    AddPart(3, 2, 4, 1000000);
    auto pDialog = Open<CRelinkDlg>();
    const std::vector<std::uint8_t> before = Bytes();
    // Three staves are now checked for two rows, so the message asks for 3 - 2 = 1 to be
    // unchecked.
    pDialog->GetList().GetListWidget()->item(2)->setCheckState(Qt::Checked);
    pDialog->OnOK();
    ASSERT_EQ(m_boxes.size(), 1u);
    EXPECT_EQ(m_boxes[0], "You cannot change number of parts in system.\nPlease uncheck 1 part(s).");
    EXPECT_TRUE(pDialog->GetDialogWidget()->isVisible()) << "the dialog stays open";
    // A refused OK leaves no trace: the bytes are the same and no group has entered the history.
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(m_doc->History().Count(), 0);
}

TEST_F(LayoutNavigationTest, MergeWithTheNextLineJoinsEqualLinesOnly)
{
    if (!Started())
        return;
    struct Case
    {
        // Eight bars make two lines of four, which can be joined; seven make lines of four and
        // three, which cannot.
        int bars;
        bool merges;
    };
    for (const Case& c : {Case{8, true}, Case{7, false}}) {
        SCOPED_TRACE(c.bars);
        // Each case gets a new score. The context goes before the document it points into, and the
        // messages of the previous case are cleared so that the count starts at zero.
        m_context.reset();
        m_doc.reset();
        m_boxes.clear();
        CPart* pPart = AddPart(1, 1, c.bars, 1000000);
        ASSERT_EQ(pPart->GetPages()[0]->GetLineCount(), 2);
        const std::vector<std::uint8_t> before = Bytes();
        auto pDialog = Open<CRelinkDlg>();
        // With this box checked, the next-system button merges the following line into the current
        // one and does not move.
        qobject_cast<QCheckBox*>(Item(*pDialog, CRelinkDlg::IDC_MERGE))->setChecked(true);
        Click(*pDialog, CEMFPrevNextDialog::IDC_NEXT_SYSTEM);
        EXPECT_EQ(At(), std::make_pair(0, 0)) << "a merge moves nowhere";
        if (!c.merges) {
            ASSERT_EQ(m_boxes.size(), 1u);
            // Tests only that the message begins with this text; rfind with position 0 can match
            // nowhere else.
            EXPECT_EQ(m_boxes[0].rfind("Numbers of barlines in systems aren't equal", 0), 0u);
            EXPECT_EQ(Bytes(), before);
            continue;
        }
        EXPECT_TRUE(m_boxes.empty());
        ASSERT_EQ(pPart->GetPages()[0]->GetLineCount(), 1);
        SystemLayout* pLine = pPart->GetPages()[0]->GetLines()[0];
        // The merged line keeps four bars and has two rows, where each line had one row before.
        EXPECT_EQ(pLine->GetSystemCount(), 4);
        ASSERT_EQ(pLine->GetRowCount(), 2);
        EXPECT_EQ(pLine->GetRows()[0]->GetStaff(), pPart->GetManager()->GetStaff(0));
        EXPECT_EQ(pDialog->GetList().GetCount(), 2) << "the list shows the new staff";
        // The merge is in the history while the dialog is still open. After Cancel, Undo and a new
        // layout the score must have its old bytes again.
        ASSERT_EQ(m_doc->History().Count(), 1);
        EXPECT_EQ(m_doc->History().GetGroup(0)->GetNameId(), 44101);
        pDialog->OnCancel();
        m_doc->History().Undo();
        pPart->Repaginate();
        EXPECT_EQ(Bytes(), before);
    }
}

} // namespace
