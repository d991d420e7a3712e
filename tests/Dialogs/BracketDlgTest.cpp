// "Bracketing Options" run through the modal hook on a real part, and the
// bracketing commands of the editing context.
#include "ElementDialogsTestSupport.h"

#include "UI/View/ScoreEditingTestSupport.h"

#include "Dialogs/BracketDlg.h"

#include "AfxGlobals.h"
#include "Score/Model/BracketSnapshot.h"
#include "Score/Model/Staff.h"
#include "Score/Model/SystemManager.h"

#include <QListWidget>
#include <QPushButton>

using namespace bv;
using namespace elementdialogtest;

namespace {

// The list is a function-local static because the message box handler below is a plain function
// pointer and can capture nothing. It outlives a single test, so a test that reads it clears it
// first.
std::vector<std::string>& bracketPrompts()
{
    static std::vector<std::string> seen;
    return seen;
}

// Answers with IDRETRY, which sends the user back to the dialog. A null text is stored as an empty
// string, since a std::string must not be built from a null pointer.
int bracketRetryPrompt(LPCSTR text, UINT, UINT)
{
    bracketPrompts().emplace_back(text ? text : "");
    return IDRETRY;
}

class BracketDlgTest : public editingtest::EditingFixture
{
protected:
    void SetUp() override { UseStringTable(); }

    // Gives staff i the i-th flag word and a name counted from 1, so staff index 2 is called
    // "Staff 3". The refusal test relies on that name in its prompt. The list must not be longer
    // than the number of staves given to MakeScore.
    void SetFlags(const std::vector<std::uint32_t>& flags)
    {
        for (std::size_t i = 0; i < flags.size(); ++i) {
            CStaff* pStaff = m_pPart->GetManager()->GetStaff(static_cast<int>(i));
            pStaff->ApplyBracketing(flags[i]);
            CString strName;
            strName.Format("Staff %d", static_cast<int>(i + 1));
            pStaff->SetName(strName);
        }
    }

    // Selects the rows and clicks the button; the snapshot's flags after.
    std::vector<std::uint32_t> Click(const std::vector<int>& rows, const char* pszButton, bool bGroupsCorrection = true)
    {
        StaffBracketSnapshot snapshot(m_pPart);
        // The answer has to be in place before DoModal, which does not return until the dialog is
        // closed from inside this callback.
        AnswerScope answer([&](CDialog& dialog) {
            auto* pList = Child<QListWidget>(dialog, "listWidget");
            // A click toggles the box, so this turns the correction off only because the box opens
            // ticked.
            if (!bGroupsCorrection)
                Child<QAbstractButton>(dialog, "checkBoxGroupsCorrection")->click();
            for (int nRow : rows)
                pList->item(nRow)->setSelected(true);
            // The namespace has to be spelled out, because inside the fixture the plain name finds
            // the member Click instead of the helper.
            elementdialogtest::Click(dialog, pszButton);
            Press(dialog, QDialogButtonBox::Cancel);
        });
        CBracketDlg dialog(&snapshot);
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
        // The flags are read although the dialog was cancelled: the buttons write into the
        // snapshot as they are clicked, and Cancel does not take that back.
        return brackets::FlagsOf(snapshot);
    }
};

} // namespace

TEST_F(BracketDlgTest, TheButtonsSetAndClearGroupsOnTheSelectedRows)
{
    MakeScore(6, 1);
    struct Case
    {
        const char* name;
        std::vector<std::uint32_t> before;
        std::vector<int> rows;
        const char* button;
        std::vector<std::uint32_t> after;
    };
    // In these values a group reads 3 on its first row, 1 in between and 5 on its last, and 7 when
    // it is a single row. The lowest hex digit does this for barlines, the second for brackets,
    // the third for braces. Clearing the barlines on rows 1 to 3 of {3, 1, 1, 1, 1, 5} therefore
    // leaves a pair, a single row and a group of three: {3, 5, 7, 3, 1, 5}.
    const Case cases[] = {
        {"bracket on one", {7, 7, 7, 7, 7, 7}, {1}, "btnBraceSet", {7, 0x77, 7, 7, 7, 7}},
        {"bracket on three", {7, 7, 7, 7, 7, 7}, {0, 1, 2}, "btnBraceSet", {0x37, 0x17, 0x57, 7, 7, 7}},
        {"barline clear inside a group", {3, 1, 1, 1, 1, 5}, {1, 2, 3}, "btnBarlineClear", {3, 5, 7, 3, 1, 5}},
        {"bracket inside a bracket is corrected",
         {0x33, 0x11, 0x11, 0x11, 0x11, 0x55}, {2, 3}, "btnBraceSet", {0x33, 0x51, 0x31, 0x51, 0x31, 0x55}},
        {"brace", {3, 1, 1, 1, 1, 5}, {4, 5}, "btnGrandStaffSet", {3, 1, 1, 1, 0x301, 0x505}},
        {"clear selected parts", {0x733, 0x511, 7, 7, 7, 7}, {0, 1}, "btnClearSelectedParts", {3, 1, 7, 7, 7, 7}},
        {"break by staff", {3, 1, 1, 1, 1, 5}, {}, "btnBreakBarlinesByStaff", {7, 7, 7, 7, 7, 7}},
    };
    for (const Case& c : cases) {
        SetFlags(c.before);
        EXPECT_EQ(Click(c.rows, c.button), c.after) << c.name;
    }
    // Without the correction the inner bracket stays inside the outer one.
    SetFlags({0x33, 0x11, 0x11, 0x11, 0x11, 0x55});
    // With the correction the outer bracket is cut into rows 0-1, 2-3 and 4-5. Here rows 1 and 4
    // keep 0x11, so the outer bracket still runs past the inner one on rows 2 and 3.
    EXPECT_EQ(Click({2, 3}, "btnBraceSet", false), (std::vector<std::uint32_t>{0x33, 0x11, 0x31, 0x51, 0x11, 0x55}));
}

TEST_F(BracketDlgTest, TheSetButtonsNeedASelectionAndBarlinesFollowBracketsWhenAsked)
{
    MakeScore(3, 1);
    SetFlags({0x37, 0x57, 7});
    StaffBracketSnapshot snapshot(m_pPart);
    // Each flag starts at the opposite of what is expected, so the test fails if the callback does
    // not run.
    bool bSetEnabledWithout = true;
    bool bSetEnabledWith = false;
    bool bBarlineSetEnabled = true;
    AnswerScope answer([&](CDialog& dialog) {
        bSetEnabledWithout = Child<QPushButton>(dialog, "btnBraceSet")->isEnabled();
        Child<QListWidget>(dialog, "listWidget")->item(0)->setSelected(true);
        bSetEnabledWith = Child<QPushButton>(dialog, "btnBraceSet")->isEnabled();
        elementdialogtest::Click(dialog, "checkBoxByBrackets");
        bBarlineSetEnabled = Child<QPushButton>(dialog, "btnBarlineSet")->isEnabled();
        Press(dialog, QDialogButtonBox::Ok);
    });
    CBracketDlg dialog(&snapshot);
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_FALSE(bSetEnabledWithout);
    EXPECT_TRUE(bSetEnabledWith);
    EXPECT_FALSE(bBarlineSetEnabled);
    // Rows 0 and 1 share a bracket (second digits 3 and 5), so their barline digits turn from 7
    // and 7 into 3 and 5. Row 2 has no bracket and keeps its single barline.
    EXPECT_EQ(brackets::FlagsOf(snapshot), (std::vector<std::uint32_t>{0x33, 0x55, 7}));
}

TEST_F(BracketDlgTest, OkIsRefusedAtTheFirstInconsistentRow)
{
    MakeScore(4, 1);
    // Row index 2 continues a bracket (0x17) that no row above it has begun, which makes it the
    // first inconsistent row. The prompt counts from 1 and so names part 3.
    SetFlags({7, 7, 0x17, 0x57});
    StaffBracketSnapshot snapshot(m_pPart);
    // The handler is global to the process, so the previous one is kept and put back once the
    // dialog has closed.
    const AfxMessageBoxHandler previous = AfxGetMessageBoxHandler();
    AfxSetMessageBoxHandler(&bracketRetryPrompt);
    bracketPrompts().clear();
    bool bOpenAfterRetry = false;
    std::vector<int> selected;
    AnswerScope answer([&](CDialog& dialog) {
        Press(dialog, QDialogButtonBox::Ok);
        bOpenAfterRetry = dialog.GetDialogWidget()->isVisible();
        auto* pList = Child<QListWidget>(dialog, "listWidget");
        for (int i = 0; i < pList->count(); ++i)
            if (pList->item(i)->isSelected())
                selected.push_back(i);
        // The refused OK left the dialog open, so DoModal returns only after this Cancel.
        Press(dialog, QDialogButtonBox::Cancel);
    });
    CBracketDlg dialog(&snapshot);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    AfxSetMessageBoxHandler(previous);
    EXPECT_TRUE(bOpenAfterRetry);
    EXPECT_EQ(bracketPrompts(), (std::vector<std::string>{"Error at part 3 (Staff 3)"}));
    EXPECT_EQ(selected, (std::vector<int>{2}));
}

TEST_F(BracketDlgTest, TheBracketingCommandsRegroupTheWholePartInOneUndoStep)
{
    MakeScore(2, 1);
    SetFlags({0x33, 0x55});
    struct Case
    {
        UINT command;
        std::vector<std::uint32_t> after;
    };
    // The order matters, as each command starts from what the one before left: brackets become a
    // brace, then brackets again, then barlines alone. The barline digits 3 and 5 stay through all
    // three.
    for (const Case& c : {Case{32953, {0x303, 0x505}}, Case{32952, {0x33, 0x55}}, Case{32951, {0x3, 0x5}}}) {
        m_pContext->SetBracketing(c.command);
        // A new snapshot is taken from the part each time, which shows that the command wrote to
        // the score itself.
        EXPECT_EQ(brackets::FlagsOf(StaffBracketSnapshot(m_pPart)), c.after) << c.command;
        EXPECT_EQ(LastUndoName(), kUndoChangeBracketing) << c.command;
    }
}
