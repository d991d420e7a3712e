// The dialogs insertion asks through its hook table: a cancelled "Repeats"
// still alternates the ending tools, the expression text goes into the
// score, and the grand-staff dynamics notice clears its setting when its
// box is ticked.
#include "ScoreEditingTestSupport.h"

#include "Score/Chunks/ExpressionChunk.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Model/Properties.h"

#include "CheckedMessageBox.h"
#include "Dialog.h"

#include "WinApi/WindowFunctions.h"

#include <QCoreApplication>

using namespace bv;
using namespace editingtest;

namespace {

// The hooks of one test; the previous ones come back afterwards.
class HooksScope
{
public:
    explicit HooksScope(EditingDialogHooks hooks) : m_previous(SetEditingDialogHooks(std::move(hooks))) {}
    ~HooksScope() { SetEditingDialogHooks(m_previous); }
    HooksScope(const HooksScope&) = delete;
    HooksScope& operator=(const HooksScope&) = delete;

private:
    EditingDialogHooks m_previous;
};

class HooksTest : public EditingFixture
{
protected:
    CMeasure* MeasureOf(int nBar) { return m_pPart->GetManager()->GetSystem(nBar)->GetMeasure(0); }
};

} // namespace

TEST_F(HooksTest, TheEndingToolsAlternateAlsoAfterACancelledRepeatsDialog)
{
    MakeScore(1, 4);
    int nAsked = 0;
    EditingDialogHooks hooks;
    hooks.repeats = [&](int&) {
        ++nAsked;
        return static_cast<INT_PTR>(IDCANCEL);
    };
    HooksScope scope(hooks);
    CBarlineChunk* pBarline = m_pPart->GetManager()->GetSystem(1)->GetEndBarline();
    ASSERT_NE(pBarline, nullptr);
    UseTool(16468);
    const ClickPoint click = ClickAt(0, 1, 0.99, 0x8004);
    ASSERT_TRUE(Hover(pBarline));
    m_pContext->InsertToolSymbol(click, true);
    EXPECT_EQ(nAsked, 1);
    EXPECT_EQ(PaletteToolManager::Instance()->GetCurrentTool(), 16469u);
    EXPECT_EQ(m_doc.History().UndoCount(), 0);

    const ClickPoint again = ClickAt(0, 1, 0.99, 0x8004);
    ASSERT_TRUE(Hover(pBarline));
    m_pContext->InsertToolSymbol(again, true);
    EXPECT_EQ(PaletteToolManager::Instance()->GetCurrentTool(), 16468u);
}

TEST_F(HooksTest, TheExpressionDialogsTextBecomesAnExpression)
{
    MakeScore(1, 4);
    EditingDialogHooks hooks;
    hooks.expression = [](CString& strText) {
        strText = "dolce";
        return static_cast<INT_PTR>(IDOK);
    };
    HooksScope scope(hooks);
    UseTool(16563);
    m_pContext->InsertToolSymbol(ClickAt(0, 2, 0.5, 0x800C), true);
    int nFound = 0;
    for (CMeasureChunk* pChunk : MeasureOf(2)->GetChunks())
        if (auto* pExpression = dynamic_cast<CExpressionChunk*>(pChunk)) {
            ++nFound;
            EXPECT_EQ(std::string(pExpression->GetUncommonName().GetString()), "dolce");
        }
    EXPECT_EQ(nFound, 1);
    EXPECT_EQ(m_doc.History().UndoCount(), 1);
}

TEST_F(HooksTest, ByDefaultTheDialogsAnswerCancel)
{
    MakeScore(1, 4);
    UseTool(16563);
    m_pContext->InsertToolSymbol(ClickAt(0, 2, 0.5, 0x800C), true);
    UseTool(16528); // Metronome Mark
    m_pContext->InsertToolSymbol(ClickAt(0, 2, 0.5, 0x800C), true);
    EXPECT_EQ(m_doc.History().UndoCount(), 0);
    CString strText;
    EXPECT_EQ(GetEditingDialogHooks().expression(strText), IDCANCEL);
}

TEST_F(HooksTest, TheDynamicsNoticeShowsWhileItsSettingIsOnAndATickClearsIt)
{
    IPropertiesOwner owner;
    owner.CreateSettingSet(false);
    owner.RegisterBool(kSettingPianoDynamicsNotice, false, true);
    IPropertiesOwner* pOld = GetGlobalApp();
    GetGlobalApp() = &owner;
    int nShown = 0;
    EditingDialogHooks hooks;
    hooks.pianoDynamicsNotice = [&] {
        ++nShown;
        return true;
    };
    {
        HooksScope scope(hooks);
        MakeScore(1, 4);
        UseTool(16513);
        m_pContext->InsertToolSymbol(ClickAt(0, 1, 0.5, 0x800C), true);
        // Posted: shown once the insertion has ended.
        EXPECT_EQ(nShown, 0);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        EXPECT_EQ(nShown, 1);
        EXPECT_FALSE(owner.GetSettingBool(kSettingPianoDynamicsNotice));
        ShowPianoDynamicsNotice();
        EXPECT_EQ(nShown, 1);
    }
    GetGlobalApp() = pOld;
}

TEST_F(HooksTest, TheDefaultDynamicsNoticeIsTheCheckedInformationBox)
{
    CString strTitle, strCheck;
    int nStyle = 0;
    const DoModalAnswerHook previous = SetDoModalAnswerHook([&](CDialog& dialog) {
        auto* pBox = dynamic_cast<CCheckedMessageBox*>(&dialog);
        ASSERT_NE(pBox, nullptr);
        strTitle = pBox->m_strTitle;
        strCheck = pBox->m_strCheckText;
        nStyle = pBox->m_nStyle;
        pBox->m_nCheck = 1;
        dialog.EndDialog(IDOK);
    });
    EXPECT_TRUE(GetEditingDialogHooks().pianoDynamicsNotice());
    SetDoModalAnswerHook(previous);
    EXPECT_STREQ(strTitle, "Dynamic Markings for Piano");
    EXPECT_STREQ(strCheck, "Don't show this message again.");
    EXPECT_EQ(nStyle & 0xF0, 0x40);
}
