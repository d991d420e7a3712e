// The System Manager dialog on a real editing context: two parts of three
// staves and eight bars (two lines of four bars), the first with an ossia
// staff below its second staff.
#include "PreferencesFixture.h"

#include "IO/InstrumentTemplates.h"
#include "LayoutDialogs/EMFSystemDlg.h"
#include "LayoutDialogs/InstrumentTemplatesDialog.h"
#include "LayoutDialogs/LayoutDialogCommands.h"

#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/PageFormat.h"
#include "Score/Model/PageLayout.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/ScoreTestSupport.h"
#include "Score/Model/Staff.h"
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

#include <memory>
#include <string>

namespace {

using namespace bv;
using D = CEMFSystemDlg;

// The editing context is given a view to scroll. Nothing is displayed in these tests, so the
// request is dropped.
class NullView : public IEditingContextView
{
public:
    void ScrollToPoint(CPoint, int, BOOL) override {}
};

// Part 0: regular 0, regular 1, an ossia below regular 1, regular 2; part 1:
// three staves. Every measure shown; each part two lines of four bars.
void BuildScore(scoretest::TestScoreDocument& doc)
{
    for (int p = 0; p < 2; ++p) {
        CPart* pPart = scoretest::MakePart(doc, 3, 8);
        // The ossia becomes staff 2 and moves regular 2 to staff 3. Tests that need the ossia
        // fetch it with GetStaff(2).
        if (p == 0)
            pPart->GetManager()->InsertStaffUndoable(nullptr, OSSIA_BELOW, 2);
        // The loop runs over the measures of each bar, the ossia's included, and comes before the
        // pagination below, which depends on what is shown.
        for (CSystem* pBar : pPart->GetManager()->GetSystems())
            for (int s = 0; s < pBar->GetMeasureCount(); ++s)
                pBar->GetMeasure(s)->ApplyHidden(false);
        PageFormat format;
        format.width = 52000;
        format.height = 200000;
        format.topMargin = format.bottomMargin = format.leftMargin = format.rightMargin = 1000;
        pPart->GetPageFormatList()->SetTemplate(PAGESLOT_PLAIN, format);
        pPart->GetPageFormatList()->SetPageType(PAGETYPE_LOOSE_LEAF);
        pPart->Repaginate();
    }
}

// The whole score in its written form. Comparing two such results is how the tests tell that a
// step, or a step and its undo, left the document as it was.
std::vector<std::uint8_t> BytesOf(CScore& score)
{
    EnfStreamWriter writer;
    score.WriteEnf(writer);
    return std::vector<std::uint8_t>(writer.GetData(), writer.GetData() + writer.GetSize());
}

// "1" for a shown measure, "0" for a hidden one, bar by bar.
std::string Shown(const CStaff* pStaff)
{
    std::string text;
    // A missing measure counts as hidden, so the text has one character for each measure index.
    for (int b = 0; b < pStaff->GetMeasureCount(); ++b)
        text += pStaff->GetMeasure(b) && pStaff->GetMeasure(b)->IsShown() ? '1' : '0';
    return text;
}

// One number per line through all pages, each followed by a space: two lines of four bars give "4
// 4 ".
std::string BarsPerLine(CPart* pPart)
{
    std::string text;
    for (int p = 0; p < pPart->GetPageCount(); ++p)
        for (SystemLayout* pLine : pPart->GetPage(p)->GetLines())
            text += std::to_string(pLine->GetSystemCount()) + " ";
    return text;
}

// Holds a document, a context on it and helpers that work the dialog through its widgets as a user
// would. The tests drive the first part, m_pPart, unless they move on to the second.
class SystemManagerDialogTest : public prefstest::PreferencesTest
{
protected:
    void SetUp() override
    {
        PreferencesTest::SetUp();
        // Returning here does not stop the test body from running, and m_pPart and m_context would
        // still be null there. That is why each test begins with the same check.
        if (!Started())
            return;
        BuildScore(m_doc);
        m_pPart = m_doc.Score().GetPart(0);
        // The context gets pointers to the score, the transaction and the view, so the score is
        // built first and all three must outlive it.
        m_context = std::make_unique<ScoreEditingContext>(&m_doc.Score(), &m_doc.Transaction(), &m_view);
        m_context->EnsureCursor();
        // The hint of "Add Part" is tested on its own.
        m_app->SetOptionBool(D::kShowAddPartInfo, FALSE);
    }
    void TearDown() override
    {
        // The context goes while the document, the view and the base fixture are still in place.
        m_context.reset();
        PreferencesTest::TearDown();
    }

    // Creates the dialog without a modal loop, so the test can go on working with it. The context
    // has to be set before Create, and the events are processed once so that work posted on
    // showing has run before the test looks.
    std::unique_ptr<D> Open()
    {
        auto pDialog = std::make_unique<D>();
        pDialog->SetContext(m_context.get());
        EXPECT_TRUE(pDialog->Create(D::IDD));
        if (QWidget* pWidget = pDialog->GetDialogWidget()) {
            pWidget->show();
            QCoreApplication::processEvents();
        }
        return pDialog;
    }

    // Null for an ID the dialog has no item for. Enabled and Checked then answer false, while
    // Click and Choose fail the test.
    static QWidget* Item(CDialog& dialog, int nID)
    {
        CWnd* pItem = dialog.GetDlgItem(nID);
        return pItem ? pItem->m_hWnd : nullptr;
    }
    static bool Enabled(CDialog& dialog, int nID)
    {
        QWidget* pItem = Item(dialog, nID);
        return pItem && pItem->isEnabled();
    }
    static bool Checked(CDialog& dialog, int nID)
    {
        auto* pBox = qobject_cast<QAbstractButton*>(Item(dialog, nID));
        return pBox && pBox->isChecked();
    }
    static void Click(CDialog& dialog, int nID)
    {
        auto* pButton = qobject_cast<QAbstractButton*>(Item(dialog, nID));
        ASSERT_NE(pButton, nullptr) << nID;
        // Qt ignores click() on a disabled button. Tests that depend on the click therefore check
        // first that the button is enabled, or check its effect afterwards.
        pButton->click();
    }
    static void Choose(CDialog& dialog, int nID, int nIndex)
    {
        auto* pCombo = qobject_cast<QComboBox*>(Item(dialog, nID));
        ASSERT_NE(pCombo, nullptr) << nID;
        // Qt emits currentIndexChanged only if the index really changes, so choosing the current
        // entry again has no effect.
        pCombo->setCurrentIndex(nIndex);
    }
    // A user's click on a row's check box.
    static void ClickRow(D& dialog, int nRow)
    {
        QListWidgetItem* pItem = dialog.GetList().GetListWidget()->item(nRow);
        ASSERT_NE(pItem, nullptr);
        // setCheckState would change the item even without this flag. The check keeps a test from
        // clicking a row that a user could not click.
        ASSERT_TRUE(pItem->flags() & Qt::ItemIsUserCheckable) << "row " << nRow;
        pItem->setCheckState(pItem->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    }
    static void SelectRow(D& dialog, int nRow)
    {
        dialog.GetList().SetCurSel(nRow);
        // A press on the row updates the buttons.
        dialog.EditCell(nRow, 0);
    }
    static bool IsOpen(D& dialog) { return dialog.GetDialogWidget() && dialog.GetDialogWidget()->isVisible(); }

    CStaff* Regular(int i) const { return m_pPart->GetManager()->GetRegularStaff(i); }
    std::vector<std::uint8_t> Bytes() { return BytesOf(m_doc.Score()); }

    // Members are destroyed in reverse order, so the context, declared last, goes before the
    // document and the view it points to.
    scoretest::TestScoreDocument m_doc;
    NullView m_view;
    CPart* m_pPart = nullptr;
    std::unique_ptr<ScoreEditingContext> m_context;
};

// ---------------------------------------------------------------------------
// List and permissions

TEST_F(SystemManagerDialogTest, TheListHoldsTheRegularStavesOfEveryPart)
{
    if (!Started())
        return;
    auto pDialog = Open();
    // Two parts of three regular staves each. The first part really has four staves, but its ossia
    // is not listed.
    EXPECT_EQ(pDialog->GetTotalRows(), 6);
    EXPECT_EQ(pDialog->GetList().GetCount(), 6);
    EXPECT_EQ(pDialog->GetFirstRow(), 0);
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ((pDialog->GetRowFlags(row) & D::kRowOtherPart) != 0, row >= 3) << row;
    // The edits cover the current part only, three entries, while the list shows six rows.
    EXPECT_EQ(pDialog->GetEdits().Rows().Size(), 3) << "the ossia staff has no row";
    // Active mode: the line's staves checked, the other part's rows locked.
    QListWidget* pList = pDialog->GetList().GetListWidget();
    for (int row = 0; row < 6; ++row) {
        EXPECT_EQ(pList->item(row)->checkState() == Qt::Checked, row < 3) << row;
        EXPECT_EQ((pList->item(row)->flags() & Qt::ItemIsUserCheckable) != 0, row < 3) << row;
    }
    EXPECT_FALSE(Enabled(*pDialog, IDOK)) << "nothing pending";
    EXPECT_FALSE(Enabled(*pDialog, D::IDC_APPLY));

    // The second part: its rows follow the listed rows of the first part.
    Click(*pDialog, CEMFPrevNextDialog::IDC_NEXT_PART);
    EXPECT_EQ(m_context->GetCurrentPart(), m_doc.Score().GetPart(1));
    // The first part takes up rows 0 to 2, so the second begins at row 3, and the lock on the
    // other part's rows changes sides.
    EXPECT_EQ(pDialog->GetFirstRow(), 3);
    for (int row = 0; row < 6; ++row)
        EXPECT_EQ((pDialog->GetRowFlags(row) & D::kRowOtherPart) != 0, row < 3) << row;
}

TEST_F(SystemManagerDialogTest, ModeAndScopeEnableTheirControls)
{
    if (!Started())
        return;
    struct Case
    {
        int controlling; // 0 Active, 1 Super
        int scope;       // "Apply To" index
        bool rowChecks, names, insert, voiceChecks, applyToNew;
    };
    // In these cases the voice boxes go with the row checks, and "Apply to New" needs both row
    // checks and names: scope 0 has no names and scope 3 no row checks, so both keep it disabled.
    // Super mode gives the same controls for scopes 0 and 4.
    const Case cases[] = {
        {0, 0, true, false, false, true, false},  {0, 1, true, false, false, true, false},
        {0, 2, true, true, false, true, true},    {0, 3, false, true, false, false, false},
        {0, 4, true, true, false, true, true},    {1, 0, false, true, true, false, false},
        {1, 4, false, true, true, false, false},
    };
    auto pDialog = Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.controlling) + "/" + std::to_string(c.scope));
        Choose(*pDialog, D::IDC_CONTROLLING, c.controlling);
        Choose(*pDialog, D::IDC_APPLY_TO, c.scope);
        // Selecting comes after both choices, so that the buttons are updated for the new mode and
        // scope with a row selected.
        SelectRow(*pDialog, 1);
        // Something pending, so that "Apply to New" can follow the scope.
        Click(*pDialog, D::IDC_APPLY_VOICES);
        ASSERT_TRUE(Checked(*pDialog, D::IDC_APPLY_VOICES));
        const Qt::ItemFlags flags = pDialog->GetList().GetListWidget()->item(1)->flags();
        EXPECT_EQ((flags & Qt::ItemIsUserCheckable) != 0, c.rowChecks);
        EXPECT_EQ(Enabled(*pDialog, D::IDC_APPLY_NAMES), c.names);
        EXPECT_EQ(Enabled(*pDialog, D::IDC_INSERT_ABOVE), c.insert);
        EXPECT_EQ(Enabled(*pDialog, D::IDC_INSERT_BELOW), c.insert);
        EXPECT_EQ(Enabled(*pDialog, D::IDC_REMOVE), c.insert);
        EXPECT_EQ(Enabled(*pDialog, D::IDC_APPLY_TO_NEW), c.applyToNew);
        for (int v = 0; v < 4; ++v) {
            EXPECT_EQ(Enabled(*pDialog, D::IDC_VOICE_CHECK + v), c.voiceChecks) << v;
            if (c.controlling == 1)
                EXPECT_FALSE(Checked(*pDialog, D::IDC_VOICE_CHECK + v)) << "Super clears the voice boxes";
        }
        // Unticks the box again. The dialog is shared by all cases, and the next click on it has
        // to tick it.
        Click(*pDialog, D::IDC_APPLY_VOICES);
    }
    // "Add Part" switches to Super.
    Choose(*pDialog, D::IDC_CONTROLLING, 0);
    // The last case left the dialog in Super mode, so it was put back to Active first; otherwise
    // the switch could not be seen.
    Click(*pDialog, D::IDC_ADD_PART);
    EXPECT_TRUE(pDialog->IsSuperMode());
}

TEST_F(SystemManagerDialogTest, RemoveNeedsAnotherStaffShownSomewhere)
{
    if (!Started())
        return;
    CSystemManager* pManager = m_pPart->GetManager();
    // Begins at staff 1, so regular 0 is the only staff left showing. The ossia is hidden as well.
    for (int s = 1; s < pManager->GetStaffCount(); ++s)
        for (int b = 0; b < 8; ++b)
            pManager->GetStaff(s)->GetMeasure(b)->ApplyHidden(true);
    m_pPart->Repaginate();
    // The measures were changed directly and not through the context, which therefore has to catch
    // up before the dialog is opened on it.
    m_context->SyncWithScore();
    auto pDialog = Open();
    Click(*pDialog, D::IDC_ADD_PART);
    ASSERT_TRUE(pDialog->IsSuperMode());
    SelectRow(*pDialog, 0);
    EXPECT_FALSE(Enabled(*pDialog, D::IDC_REMOVE)) << "the only staff shown anywhere";
    // Regular 1 is hidden everywhere, so removing it still leaves regular 0 to be seen.
    SelectRow(*pDialog, 1);
    EXPECT_TRUE(Enabled(*pDialog, D::IDC_REMOVE));
}

// ---------------------------------------------------------------------------
// In-place editing

TEST_F(SystemManagerDialogTest, ATypedNameGetsItsAbbreviationAndOkOnlyCommits)
{
    if (!Started())
        return;
    // The first name loses its outer blanks and, at 15 characters, serves whole as its
    // abbreviation. The second has 16, so its first 14, "Contrabassoon" and the blank, are kept
    // and a period makes it 15 again.
    const struct
    {
        const char* typed;
        const char* name;
        const char* abbreviation;
    } cases[] = {{"  Contrabassoon I ", "Contrabassoon I", "Contrabassoon I"},
                 {"Contrabassoon II", "Contrabassoon II", "Contrabassoon ."}};
    auto pDialog = Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(pDialog->EditCell(0, 1)) << "names are editable with \"All\"";
        EXPECT_TRUE(pDialog->IsEditing());
        // Nothing can be applied while the typed text is not yet committed.
        EXPECT_FALSE(Enabled(*pDialog, D::IDC_APPLY));
        EXPECT_FALSE(Enabled(*pDialog, D::IDC_APPLY_TO_NEW));
        auto* pCombo = qobject_cast<QComboBox*>(Item(*pDialog, D::IDC_NAME_EDITOR));
        ASSERT_NE(pCombo, nullptr);
        pCombo->setEditText(QString::fromUtf8(c.typed));
        // Taken with the editor open, so the comparison covers exactly what the click on OK does.
        const std::vector<std::uint8_t> before = Bytes();
        Click(*pDialog, IDOK);
        EXPECT_TRUE(IsOpen(*pDialog)) << "OK with an editor open only commits";
        EXPECT_FALSE(pDialog->IsEditing());
        EXPECT_EQ(Bytes(), before);
        // The committed text reaches the dialog's copy of the entry; the staff in the score gets
        // its new name only with the last OK.
        EXPECT_EQ(pDialog->GetEdits().Rows().Entry(0).name, CString(c.name));
        EXPECT_EQ(pDialog->GetEdits().Rows().Entry(0).abbreviation, CString(c.abbreviation));
        // A committed name ticks both boxes by itself, which gives the dialog something to apply.
        EXPECT_TRUE(Checked(*pDialog, D::IDC_APPLY_NAMES));
        EXPECT_TRUE(Checked(*pDialog, D::IDC_APPLY_VOICES));
        EXPECT_TRUE(Enabled(*pDialog, D::IDC_APPLY));
    }
    // The second OK applies, as one group, and ends the dialog.
    const int nHistory = m_doc.History().UndoCount();
    Click(*pDialog, IDOK);
    EXPECT_EQ(pDialog->GetEndCode(), IDOK);
    EXPECT_EQ(Regular(0)->GetName(), CString("Contrabassoon II"));
    // Groups are counted from 0, so the one added by this OK has the old count as its index.
    ASSERT_EQ(m_doc.History().UndoCount(), nHistory + 1);
    EXPECT_EQ(m_doc.History().GetGroup(nHistory)->GetNameId(), kUndoSystemManagerChanges);
}

TEST_F(SystemManagerDialogTest, ANameOfAnotherStaffOrATemplateTakesItsSettings)
{
    if (!Started())
        return;
    // Has to come before the dialog opens, because the dialog works on copies of the names made
    // from the score.
    Regular(1)->SetNames(nullptr, "Flute", "Fl.");
    const IInstrumentTemplateTable* pTable = m_doc.Score().GetInstrumentTemplates();
    ASSERT_NE(pTable, nullptr);
    auto pDialog = Open();
    // A template whose name no staff has.
    int nTemplate = -1;
    // Looks for the first template after row 0 that has a name differing from the names of all
    // listed staves, ignoring case. Otherwise the second commit below could match a staff instead
    // of the template.
    for (int t = 1; t < pTable->GetEntryCount() && nTemplate < 0; ++t) {
        bool bUsed = pTable->GetName(t).IsEmpty();
        for (const SystemListEntry& entry : pDialog->GetEdits().Rows().Entries())
            bUsed = bUsed || entry.name.CompareNoCase(pTable->GetName(t)) == 0;
        if (!bUsed)
            nTemplate = t;
    }
    ASSERT_GE(nTemplate, 0);
    // Types a name into the row's editor and commits it with OK, which leaves the dialog open. An
    // ASSERT in here ends only the lambda, not the test.
    auto commitName = [&](int nRow, const QString& text) {
        ASSERT_TRUE(pDialog->EditCell(nRow, 1));
        auto* pCombo = qobject_cast<QComboBox*>(Item(*pDialog, D::IDC_NAME_EDITOR));
        ASSERT_NE(pCombo, nullptr);
        EXPECT_GE(pCombo->findText(pTable->GetName(nTemplate).ToQString()), 0) << "templates are offered";
        pCombo->setEditText(text);
        Click(*pDialog, IDOK);
    };
    // The match ignores case, and the entry takes the spelling, the abbreviation and the voice
    // programs of the staff it found, not the text as typed.
    commitName(0, QStringLiteral("fLUTE"));
    // A reference, so the checks after the second commit see the new state without fetching the
    // rows again.
    const SystemListModel& rows = pDialog->GetEdits().Rows();
    EXPECT_EQ(rows.Entry(0).name, CString("Flute"));
    EXPECT_EQ(rows.Entry(0).abbreviation, CString("Fl."));
    EXPECT_EQ(rows.Entry(0).voicePrograms, rows.Entry(1).voicePrograms);

    // Typed in capitals, the name still finds the template and comes back in the template's own
    // spelling.
    commitName(2, pTable->GetName(nTemplate).ToQString().toUpper());
    EXPECT_EQ(rows.Entry(2).name, pTable->GetName(nTemplate));
    EXPECT_EQ(rows.Entry(2).abbreviation, pTable->GetShortName(nTemplate));
    EXPECT_EQ(rows.Entry(2).templateIndex, nTemplate);
    // A template has one program, so all four voices get the same value, cut to its low eight
    // bits.
    for (int v = 0; v < 4; ++v)
        EXPECT_EQ(rows.VoiceProgram(2, v), pTable->GetProgram(nTemplate) & 0xFF) << v;
}

TEST_F(SystemManagerDialogTest, CancelWithAnEditorOpenOnlyAbandonsIt)
{
    if (!Started())
        return;
    auto pDialog = Open();
    const CString before = pDialog->GetEdits().Rows().Entry(1).abbreviation;
    ASSERT_TRUE(pDialog->EditCell(1, 2));
    auto* pEdit = qobject_cast<QLineEdit*>(Item(*pDialog, D::IDC_ABBR_EDITOR));
    ASSERT_NE(pEdit, nullptr);
    pEdit->setText(QStringLiteral("Xy."));
    // With an editor open the first call closes only the editor and drops "Xy."; the second call
    // finds none open and ends the dialog.
    pDialog->OnCancel();
    EXPECT_TRUE(IsOpen(*pDialog));
    EXPECT_FALSE(pDialog->IsEditing());
    EXPECT_EQ(pDialog->GetEdits().Rows().Entry(1).abbreviation, before);
    // An abandoned edit leaves nothing to apply, unlike a committed one, which ticks this box.
    EXPECT_FALSE(Checked(*pDialog, D::IDC_APPLY_NAMES));
    pDialog->OnCancel();
    EXPECT_FALSE(IsOpen(*pDialog));
    EXPECT_EQ(pDialog->GetEndCode(), IDCANCEL);
}

TEST_F(SystemManagerDialogTest, PartNamesTicksVoicesToo)
{
    if (!Started())
        return;
    auto pDialog = Open();
    Click(*pDialog, D::IDC_APPLY_NAMES);
    EXPECT_TRUE(Checked(*pDialog, D::IDC_APPLY_VOICES));
    EXPECT_TRUE(Enabled(*pDialog, IDOK));
    // The names box takes the voices box along in both directions, so one more click leaves
    // nothing pending and OK is disabled again.
    Click(*pDialog, D::IDC_APPLY_NAMES);
    EXPECT_FALSE(Checked(*pDialog, D::IDC_APPLY_VOICES));
    EXPECT_FALSE(Enabled(*pDialog, IDOK));
    // Unchecking a row or a voice alone leaves nothing to apply.
    ClickRow(*pDialog, 1);
    // What counts as pending is set by the apply boxes, and none of them is ticked here.
    EXPECT_FALSE(Enabled(*pDialog, IDOK));
    EXPECT_FALSE(Enabled(*pDialog, D::IDC_APPLY));
}

// ---------------------------------------------------------------------------
// Scopes

TEST_F(SystemManagerDialogTest, AnUncheckedStaffIsHiddenInTheScope)
{
    if (!Started())
        return;
    struct Case
    {
        int scope;
        const char* staff; // regular 1 after the apply
        const char* ossia;
    };
    // The cursor stands in the first line, so scope 0 hides bars 0 to 3 and leaves 4 to 7 showing.
    // Scopes 1 and 2 hide all eight bars. In each case the ossia below regular 1 has no row of its
    // own and follows its staff.
    const Case cases[] = {{0, "00001111", "00001111"}, {1, "00000000", "00000000"}, {2, "00000000", "00000000"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scope);
        const std::vector<std::uint8_t> before = Bytes();
        const int nHistory = m_doc.History().UndoCount();
        auto pDialog = Open();
        ClickRow(*pDialog, 1);
        // The unchecked row takes effect only with this box ticked.
        Click(*pDialog, D::IDC_APPLY_VISIBILITY);
        Choose(*pDialog, D::IDC_APPLY_TO, c.scope);
        Click(*pDialog, D::IDC_APPLY);
        EXPECT_TRUE(IsOpen(*pDialog));
        EXPECT_EQ(Shown(Regular(1)), c.staff);
        EXPECT_EQ(Shown(m_pPart->GetManager()->GetStaff(2)), c.ossia);
        EXPECT_EQ(Shown(Regular(0)), "11111111");
        // Staff and ossia change over several bars, yet the apply adds a single undo group.
        ASSERT_EQ(m_doc.History().UndoCount(), nHistory + 1);
        EXPECT_EQ(m_doc.History().GetGroup(nHistory)->GetNameId(), kUndoSystemManagerChanges);
        // The dialog is closed before the undo changes the score beneath it.
        pDialog.reset();
        m_doc.History().Undo();
        // The undo is followed by a new pagination before the score is compared with its first
        // state.
        m_pPart->Repaginate();
        EXPECT_EQ(Bytes(), before);
        // A new context puts the cursor back at its starting place, so the next case works on the
        // first line again.
        m_context = std::make_unique<ScoreEditingContext>(&m_doc.Score(), &m_doc.Transaction(), &m_view);
        m_context->EnsureCursor();
    }
}

TEST_F(SystemManagerDialogTest, VisibilityWithoutACheckedStaffIsRefused)
{
    if (!Started())
        return;
    auto pDialog = Open();
    // All three staves of the current part are unchecked. The rows of the other part are locked
    // and do not count.
    for (int row = 0; row < 3; ++row)
        ClickRow(*pDialog, row);
    Click(*pDialog, D::IDC_APPLY_VISIBILITY);
    const std::vector<std::uint8_t> before = Bytes();
    // The fixture collects the message boxes in m_boxes, so the refusal has to add exactly one.
    const std::size_t nBoxes = m_boxes.size();
    Click(*pDialog, D::IDC_APPLY);
    EXPECT_EQ(m_boxes.size(), nBoxes + 1);
    EXPECT_EQ(Bytes(), before);
    EXPECT_TRUE(Checked(*pDialog, D::IDC_APPLY_VISIBILITY)) << "the dialog stays as it was";
}

TEST_F(SystemManagerDialogTest, TheDataLossQuestionDecidesWhatOkDoes)
{
    if (!Started())
        return;
    struct Case
    {
        const char* what;
        int answer; // 0: Escape
        int staffCount;
        int endCode; // 0: still open
    };
    // The order matters, since nothing is undone between the cases: the first two leave the score
    // alone, and only the last deletes regular 1 with its ossia, taking the staves from 4 to 2.
    // Answer 6 is passed on as the end code, while answer 7 ends the dialog with IDOK, which is 1.
    const Case cases[] = {{"Escape", 0, 4, 0}, {"OK-New", 6, 4, 6}, {"OK", 7, 2, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set for each case, so that the question does not depend on what the case before left in
        // the option.
        m_app->SetOptionBool(D::kWarnDataLoss, TRUE);
        const std::vector<std::uint8_t> before = Bytes();
        auto pDialog = Open();
        // The scope stays as the dialog opened it. Confirming there deletes the unchecked staff,
        // where the narrower scopes only hide it.
        ClickRow(*pDialog, 1);
        Click(*pDialog, D::IDC_APPLY_VISIBILITY);
        ASSERT_EQ(pDialog->GetEdits().Rows().Size(), 3);
        int nAsked = 0;
        // Stands in for the user at the modal question: it checks that the right box came up,
        // counts it and gives the answer of the case. Escape goes through OnClose because it has
        // no end code of its own to pass.
        SetDoModalAnswerHook([&](CDialog& d) {
            ASSERT_NE(dynamic_cast<CCheckedMessageBox*>(&d), nullptr);
            ++nAsked;
            if (c.answer == 0)
                d.OnClose();
            else
                d.EndDialog(c.answer);
        });
        Click(*pDialog, IDOK);
        // The hook refers to nAsked and c, which end with this pass of the loop, so it must not
        // stay installed.
        SetDoModalAnswerHook({});
        EXPECT_EQ(nAsked, 1);
        EXPECT_EQ(m_pPart->GetManager()->GetStaffCount(), c.staffCount);
        if (c.endCode == 0) {
            EXPECT_TRUE(IsOpen(*pDialog));
            EXPECT_EQ(Bytes(), before) << "nothing applied";
            EXPECT_TRUE(Checked(*pDialog, D::IDC_APPLY_VISIBILITY)) << "the edits stay";
        } else {
            EXPECT_FALSE(IsOpen(*pDialog));
            EXPECT_EQ(pDialog->GetEndCode(), c.endCode);
        }
        // With "OK-New" the dialog closes but applies nothing itself; the end code tells the
        // caller what was chosen.
        if (c.answer == 6)
            EXPECT_EQ(Bytes(), before) << "the document is unchanged";
    }
}

TEST_F(SystemManagerDialogTest, AVoiceSwitchedOffLosesItsNotesInTheLineOnly)
{
    if (!Started())
        return;
    CStaff* pStaff = Regular(0);
    // A rest in each bar gives voice 0 some content in all eight bars, so that there is something
    // to lose.
    for (int b = 0; b < 8; ++b)
        ASSERT_NE(pStaff->GetMeasure(b)->InsertMeasureRest(nullptr), nullptr);
    auto pDialog = Open();
    SelectRow(*pDialog, 0);
    ASSERT_TRUE(Enabled(*pDialog, D::IDC_VOICE_CHECK));
    ASSERT_TRUE(Checked(*pDialog, D::IDC_VOICE_CHECK));
    // This is the box of voice 0; the other voices have the IDs that follow. It is ticked at
    // first, so the click switches the voice off.
    Click(*pDialog, D::IDC_VOICE_CHECK);
    EXPECT_TRUE(pDialog->IsDataLossPossible());
    // A voice switched off is applied with the visibility box, just as an unchecked staff is.
    Click(*pDialog, D::IDC_APPLY_VISIBILITY);
    Choose(*pDialog, D::IDC_APPLY_TO, 0);
    Click(*pDialog, D::IDC_APPLY);
    std::string voices;
    for (int b = 0; b < 8; ++b)
        voices += pStaff->GetMeasure(b)->HasVoice(0) ? '1' : '0';
    // Scope 0 is the first line, so the voice is gone from bars 0 to 3 and still there in bars 4
    // to 7. The staff itself stays visible throughout.
    EXPECT_EQ(voices, "00001111");
    EXPECT_EQ(Shown(pStaff), "11111111");
}

// ---------------------------------------------------------------------------
// Insert and remove

TEST_F(SystemManagerDialogTest, InsertAndRemoveAreTheirOwnUndoGroups)
{
    if (!Started())
        return;
    const std::vector<std::uint8_t> before = Bytes();
    auto pDialog = Open();
    // Insert and remove are enabled in Super mode only, and "Add Part" switches to it.
    Click(*pDialog, D::IDC_ADD_PART);
    SelectRow(*pDialog, 1);
    ASSERT_TRUE(Enabled(*pDialog, D::IDC_INSERT_ABOVE));
    Click(*pDialog, D::IDC_INSERT_ABOVE);
    CSystemManager* pManager = m_pPart->GetManager();
    ASSERT_EQ(pManager->CountRegularStaves(), 4);
    // Inserted above regular 1, the new staff takes that index and the old one moves on to 2.
    CStaff* pNew = Regular(1);
    EXPECT_EQ(Shown(pNew), "00000000") << "hidden until applied";
    // The staff is in the score, with an undo group of its own, before anything has been applied.
    ASSERT_EQ(m_doc.History().UndoCount(), 1);
    EXPECT_EQ(m_doc.History().GetGroup(0)->GetNameId(), kUndoCreateStaff);
    // Inserting returns to Active mode with the new row checked and visibility ticked, so a plain
    // Apply would be the step that shows the staff.
    EXPECT_FALSE(pDialog->IsSuperMode());
    EXPECT_TRUE(pDialog->GetList().GetCheck(1));
    EXPECT_TRUE(Checked(*pDialog, D::IDC_APPLY_VISIBILITY));
    pDialog.reset();
    m_doc.History().Undo();
    m_pPart->Repaginate();
    // The old context was at work while the staff existed, so the second half of the test begins
    // with a new one on the restored score.
    m_context = std::make_unique<ScoreEditingContext>(&m_doc.Score(), &m_doc.Transaction(), &m_view);
    m_context->EnsureCursor();
    EXPECT_EQ(Bytes(), before);

    pDialog = Open();
    Click(*pDialog, D::IDC_ADD_PART);
    SelectRow(*pDialog, 1);
    ASSERT_TRUE(Enabled(*pDialog, D::IDC_REMOVE));
    Click(*pDialog, D::IDC_REMOVE);
    // Removing regular 1 takes the ossia below it too, which leaves 2 of 4 staves and two rows in
    // the list.
    EXPECT_EQ(pManager->GetStaffCount(), 2) << "the staff with its ossia staff";
    EXPECT_EQ(pDialog->GetEdits().Rows().Size(), 2);
    // The count is 1 and not 2 because the insertion was undone before.
    ASSERT_EQ(m_doc.History().UndoCount(), 1);
    EXPECT_EQ(m_doc.History().GetGroup(0)->GetNameId(), kUndoDeleteStaff);
    pDialog.reset();
    m_doc.History().Undo();
    m_pPart->Repaginate();
    EXPECT_EQ(Bytes(), before);
}

// ---------------------------------------------------------------------------
// The other dialogs

TEST_F(SystemManagerDialogTest, InstrumentTemplatesAreOneGroupAndFormatScoreCancels)
{
    if (!Started())
        return;
    auto pDialog = Open();
    int nRuns = 0;
    // Plays the user in the template dialog: both runs rename row 0 in that dialog's table, the
    // first ends with OK and the second with Cancel.
    SetDoModalAnswerHook([&](CDialog& d) {
        auto* pTemplates = dynamic_cast<CInstrumentTemplatesDialog*>(&d);
        ASSERT_NE(pTemplates, nullptr);
        ++nRuns;
        pTemplates->GetTable().GetRow(0)->SetName("Oboe d'amore");
        d.EndDialog(nRuns == 1 ? IDOK : IDCANCEL);
    });
    Click(*pDialog, D::IDC_TEMPLATES);
    ASSERT_EQ(nRuns, 1);
    // After OK the new name has reached the score's own templates, as one undo group and without
    // an Apply in the System Manager.
    EXPECT_EQ(m_doc.Score().GetInstrumentTemplates()->GetName(0), CString("Oboe d'amore"));
    ASSERT_EQ(m_doc.History().UndoCount(), 1);
    EXPECT_EQ(m_doc.History().GetGroup(0)->GetNameId(), 44091);
    // Cancel changes nothing.
    Click(*pDialog, D::IDC_TEMPLATES);
    EXPECT_EQ(nRuns, 2);
    EXPECT_EQ(m_doc.History().UndoCount(), 1);
    SetDoModalAnswerHook({});
    EXPECT_TRUE(IsOpen(*pDialog));

    // This button closes the System Manager with IDCANCEL, so its caller gets the same end code as
    // for Cancel.
    Click(*pDialog, D::IDC_FORMAT_SCORE);
    EXPECT_FALSE(IsOpen(*pDialog));
    EXPECT_EQ(pDialog->GetEndCode(), IDCANCEL);
}

// ---------------------------------------------------------------------------
// Apply to New and the hint

TEST_F(SystemManagerDialogTest, ApplyToNewChangesOnlyTheNewDocument)
{
    if (!Started())
        return;
    // The new document: a copy of the score (made first, as a second
    // document changes what the first one writes).
    scoretest::TestScoreDocument copy;
    // Built by the same function as the fixture's score, so staves, bars and lines match.
    BuildScore(copy);
    const std::vector<std::uint8_t> before = Bytes();
    // RunSystemManagerDialog creates and runs its own dialog, so the hook is the only place to
    // work its controls. It unchecks regular 1, ticks visibility and leaves by "Apply to New".
    SetDoModalAnswerHook([&](CDialog& d) {
        auto* pDialog = dynamic_cast<D*>(&d);
        ASSERT_NE(pDialog, nullptr);
        ClickRow(*pDialog, 1);
        Click(*pDialog, D::IDC_APPLY_VISIBILITY);
        ASSERT_TRUE(Enabled(*pDialog, D::IDC_APPLY_TO_NEW));
        Click(*pDialog, D::IDC_APPLY_TO_NEW);
    });
    // Receives the change to be made. The dialog does not make it itself: the caller runs it later
    // on a part of the new document.
    std::function<void(CPart*, EditTransaction&)> apply;
    EXPECT_EQ(RunSystemManagerDialog(*m_context, apply), D::kEndApplyToNew);
    SetDoModalAnswerHook({});
    ASSERT_TRUE(apply);

    CPart* pNewPart = copy.Score().GetPart(0);
    // The line breaks before the change, kept to show that the removal leaves them as they were.
    const std::string lines = BarsPerLine(pNewPart);
    ASSERT_EQ(lines, "4 4 ");
    // A separate transaction on the copy, given a null second argument. The copy's history is
    // expected to stay empty although a staff is deleted.
    EditTransaction transaction(copy.Transaction().GetDocument(), nullptr, copy.Transaction().GetIdCounter());
    transaction.SetScore(copy.Transaction().GetScore());
    apply(pNewPart, transaction);
    // Of the three regular staves the unchecked one is gone, so 2 remain.
    EXPECT_EQ(pNewPart->GetManager()->CountRegularStaves(), 2) << "only the checked staves";
    EXPECT_EQ(BarsPerLine(pNewPart), lines);
    // The score the dialog was opened on has not changed by a single byte.
    EXPECT_EQ(Bytes(), before);
    EXPECT_EQ(copy.History().UndoCount(), 0);
}

TEST_F(SystemManagerDialogTest, TheAddPartHintRunsOnShowingUntilSwitchedOff)
{
    if (!Started())
        return;
    // SetUp switched the hint off for the other tests, so it has to be switched on again here.
    m_app->SetOptionBool(D::kShowAddPartInfo, TRUE);
    int nShown = 0;
    SetDoModalAnswerHook([&](CDialog& d) {
        auto* pBox = dynamic_cast<CCheckedMessageBox*>(&d);
        ASSERT_NE(pBox, nullptr);
        ++nShown;
        // Stands for the user ticking the check box in the hint before closing it.
        pBox->m_nCheck = 1;
        d.EndDialog(IDOK);
    });
    {
        // Gone before the posted hint runs: nothing is shown.
        auto pDialog = std::make_unique<D>();
        pDialog->SetContext(m_context.get());
        ASSERT_TRUE(pDialog->Create(D::IDD));
        // No events are processed between showing the dialog and the end of this block, so the
        // posted hint is still waiting when the dialog is destroyed.
        pDialog->GetDialogWidget()->show();
    }
    // Now the queue runs. The hint of the destroyed dialog must neither appear nor change the
    // option.
    QCoreApplication::processEvents();
    EXPECT_EQ(nShown, 0);
    EXPECT_TRUE(m_app->GetOptionBool(D::kShowAddPartInfo));

    // Open shows the dialog and processes events itself, so the hint can run this time. The
    // further round of events must not bring it up twice.
    auto pDialog = Open();
    QCoreApplication::processEvents();
    EXPECT_EQ(nShown, 1);
    EXPECT_FALSE(m_app->GetOptionBool(D::kShowAddPartInfo)) << "the box's check switches it off";
    SetDoModalAnswerHook({});
}

} // namespace
