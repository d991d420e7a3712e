// The layout dialogs as the score view opens them: "Apply to New" of the
// System Manager through the view's command and the program's opener.
#include "LayoutDialogs/EMFSystemDlg.h"
#include "LayoutDialogs/LayoutDialogCommands.h"

#include "Score/Pagging/ScoreWindow/ScoreWindowFixture.h"

#include "IO/InstrumentTemplates.h"
#include "Score/Model/ScoreFileTestSupport.h"
#include "Score/Model/ScoreTables.h"
#include "ScoreViewCommandHooks.h"

#include <QAbstractButton>
#include <QListWidget>

namespace {

using namespace bv;
using D = CEMFSystemDlg;

class LayoutDialogCommandsTest : public scoreviewtest::ScoreWindowTest
{
protected:
    void TearDown() override
    {
        if (Started())
            SetDoModalAnswerHook({});
        ScoreWindowTest::TearDown();
    }

    static QAbstractButton* Button(CDialog& dialog, int nID)
    {
        CWnd* pItem = dialog.GetDlgItem(nID);
        return pItem ? qobject_cast<QAbstractButton*>(pItem->m_hWnd) : nullptr;
    }
};

// The System Manager ends with 6: the new document of the current part takes
// the source's instrument templates and the dialog's changes (only the
// checked staves), with no undo history; the source stays as it was.
TEST_F(LayoutDialogCommandsTest, ApplyToNewGivesTheNewDocumentTheTemplatesAndTheChanges)
{
    if (!Started())
        return;
    Window w = OpenNew("IDR_ST_SYSTEM_PIANO");
    ASSERT_TRUE(w.IsOpen());
    CScore& source = *w.pDoc->GetScore();
    ASSERT_EQ(source.GetPart(0)->GetManager()->CountRegularStaves(), 2);
    std::unique_ptr<CBrevisto4Doc> pNew = NewScore("IDR_ST_SYSTEM_PIANO");
    ASSERT_TRUE(pNew);
    // A template row the new document does not have of itself.
    ASSERT_NE(source.GetTemplateTable(), nullptr);
    InstrumentTemplateTable table = *source.GetTemplateTable();
    const int nRow = table.AddDefaultRow();
    ASSERT_GE(nRow, 0);
    table.GetRow(nRow)->SetName("Ophicleide");
    source.SetInstrumentTemplates(ScoreTemplateTable(table).Clone());
    ASSERT_NE(pNew->GetScore()->GetTemplateTable()->SaveText(), table.SaveText());
    const scorefiletest::Bytes sourceBefore = scorefiletest::SaveScore(source);

    ScoreViewHooks program;
    InstallScoreViewCommandHooks(program);
    ScoreViewHooks hooks;
    hooks.systemManager = program.systemManager;
    hooks.createDocumentFromPart = [&](CBrevisto4Doc* pSource, int nPart) {
        EXPECT_EQ(pSource, w.pDoc.get());
        EXPECT_EQ(nPart, 0);
        return pNew.get();
    };
    SetScoreViewHooks(hooks);
    int nDialogs = 0;
    SetDoModalAnswerHook([&](CDialog& dialog) {
        ++nDialogs;
        auto* pDialog = dynamic_cast<D*>(&dialog);
        ASSERT_NE(pDialog, nullptr);
        // The lower staff unchecked, its visibility applied.
        QListWidgetItem* pItem = pDialog->GetList().GetListWidget()->item(1);
        ASSERT_NE(pItem, nullptr);
        ASSERT_EQ(pItem->checkState(), Qt::Checked);
        pItem->setCheckState(Qt::Unchecked);
        ASSERT_NE(Button(*pDialog, D::IDC_APPLY_VISIBILITY), nullptr);
        Button(*pDialog, D::IDC_APPLY_VISIBILITY)->click();
        QAbstractButton* pApplyToNew = Button(*pDialog, D::IDC_APPLY_TO_NEW);
        ASSERT_NE(pApplyToNew, nullptr);
        ASSERT_TRUE(pApplyToNew->isEnabled());
        pApplyToNew->click();
    });
    w.pScore->RunSystemManager(0);
    SetDoModalAnswerHook({});

    EXPECT_EQ(nDialogs, 1);
    ASSERT_NE(pNew->GetScore()->GetTemplateTable(), nullptr);
    EXPECT_EQ(pNew->GetScore()->GetTemplateTable()->SaveText(), table.SaveText());
    EXPECT_EQ(pNew->GetScore()->GetPart(0)->GetManager()->CountRegularStaves(), 1) << "only the checked staff";
    EXPECT_FALSE(pNew->GetHistory().CanUndo()) << "the new document starts with the changes";
    EXPECT_EQ(scorefiletest::SaveScore(source), sourceBefore);
    EXPECT_FALSE(w.pDoc->GetHistory().CanUndo());
    EXPECT_EQ(source.GetPart(0)->GetManager()->CountRegularStaves(), 2);
}

} // namespace
