// Template load and save dialogs run offscreen with derived dialogs that
// fill the name list, as the editors' dialogs do.
#include "DataExchange.h"
#include "TemplateDialogs.h"
#include "WinApi/WindowFunctions.h"

#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace bv;

// Order matters here: the tests choose by index, so index 1 is "Bass" and index 2 is "Banjo".
const std::vector<std::string> kNames = {"Guitar", "Bass", "Banjo"};

// Load dialog whose list comes from m_names. OnInitDialog names CDialog as the base to call, so an
// initialisation step in CLoadTemplateDlg itself would be bypassed and the list holds only what is
// added here.
class CTestLoadTemplateDlg : public CLoadTemplateDlg
{
public:
    BOOL OnInitDialog() override
    {
        if (!CDialog::OnInitDialog())
            return FALSE;
        // Clearing first makes the offered list exactly m_names, whatever the combo held before.
        m_comboTemplates.ResetContent();
        for (const std::string& name : m_names)
            m_comboTemplates.AddString(name.c_str());
        // With an empty m_names there is no item 0 to select; LoadWithNoTemplatesGivesAnEmptyName
        // takes this path.
        m_comboTemplates.SetCurSel(0);
        return TRUE;
    }
    // A copy per dialog, so one test can clear it without changing what the others see.
    std::vector<std::string> m_names = kNames;
};

// Save counterpart: the list is always kNames, and no entry is selected because the test types its
// own name.
class CTestSaveTemplateDlg : public CSaveTemplateDlg
{
public:
    BOOL OnInitDialog() override
    {
        if (!CDialog::OnInitDialog())
            return FALSE;
        m_comboName.ResetContent();
        for (const std::string& name : kNames)
            m_comboName.AddString(name.c_str());
        return TRUE;
    }
};

// m_app is built before SetUp runs and destroyed after TearDown, so an application exists through
// the whole of both.
class TemplateDialogsTest : public ::testing::Test
{
protected:
    void SetUp() override { RegisterDataExchange(); }

    void TearDown() override
    {
        SetDoModalAnswerHook({});
        // Widgets queued with deleteLater are destroyed now, while the application still exists,
        // and not carried into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Runs the dialog modally and lets the answer callback play the user on the live dialog. The
    // hook holds the callback by reference, which is valid because the hook is cleared again
    // before this returns. Each callback must end the dialog with a click.
    static INT_PTR Run(CDialog& dlg, std::function<void(CDialog&)> answer)
    {
        SetDoModalAnswerHook([&](CDialog& live) { answer(live); });
        const INT_PTR nResult = dlg.DoModal();
        SetDoModalAnswerHook({});
        return nResult;
    }

    // The name is the Qt object name and the search covers nested children; it must match the
    // dialog's layout, as findChild gives null otherwise.
    static QComboBox* Combo(CDialog& dlg, const char* name)
    {
        return dlg.GetDialogWidget()->findChild<QComboBox*>(name);
    }

    static QPushButton* BoxButton(CDialog& dlg, QDialogButtonBox::StandardButton which)
    {
        return dlg.GetDialogWidget()->findChild<QDialogButtonBox*>("buttonBox")->button(which);
    }

    // Sends a real press and release, so the dialog's own Ok and Cancel handling runs as it would
    // for a user.
    static void Click(CDialog& dlg, QDialogButtonBox::StandardButton which)
    {
        QTest::mouseClick(BoxButton(dlg, which), Qt::LeftButton);
    }

    bvtest::ScopedGuiApp m_app;
};

TEST_F(TemplateDialogsTest, LoadReturnsTheChosenName)
{
    CTestLoadTemplateDlg dlg;
    QStringList offered;
    const INT_PTR nResult = Run(dlg, [&](CDialog& live) {
        QComboBox* pCombo = Combo(live, "templateCombo");
        for (int i = 0; i < pCombo->count(); ++i)
            offered << pCombo->itemText(i);
        EXPECT_EQ(pCombo->currentIndex(), 0);
        // Moves away from the initial selection, so "Bass" can only come from reading the combo
        // back on Ok.
        pCombo->setCurrentIndex(1);
        Click(live, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(nResult, IDOK);
    EXPECT_EQ(offered, QStringList({"Guitar", "Bass", "Banjo"}));
    EXPECT_STREQ(dlg.m_strTemplate.GetString(), "Bass");
}

TEST_F(TemplateDialogsTest, LoadCancelLeavesTheMember)
{
    CTestLoadTemplateDlg dlg;
    dlg.m_strTemplate = "previous";
    const INT_PTR nResult = Run(dlg, [](CDialog& live) {
        // Selects "Banjo" before cancelling, to show that a changed selection is not copied into
        // m_strTemplate.
        Combo(live, "templateCombo")->setCurrentIndex(2);
        Click(live, QDialogButtonBox::Cancel);
    });
    EXPECT_EQ(nResult, IDCANCEL);
    EXPECT_STREQ(dlg.m_strTemplate.GetString(), "previous");
}

TEST_F(TemplateDialogsTest, LoadWithNoTemplatesGivesAnEmptyName)
{
    CTestLoadTemplateDlg dlg;
    dlg.m_names.clear();
    const INT_PTR nResult =
        Run(dlg, [](CDialog& live) { Click(live, QDialogButtonBox::Ok); });
    EXPECT_EQ(nResult, IDOK);
    EXPECT_TRUE(dlg.m_strTemplate.IsEmpty());
}

// Names typed into the save dialog: blank ones keep it open, others are
// returned as typed, surrounding spaces included.
TEST_F(TemplateDialogsTest, SaveRefusesBlankNamesAndKeepsTypedOnes)
{
    struct Case
    {
        const char* typed;
        // True when Ok is expected to close the dialog; false when it must stay open.
        bool bEnds;
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"", false, ""},
        {"    ", false, ""},
        {" Bass ", true, " Bass "},
        {"Guitar", true, "Guitar"},
        {"New one", true, "New one"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        CTestSaveTemplateDlg dlg;
        bool bStillOpen = false;
        QStringList offered;
        const INT_PTR nResult = Run(dlg, [&](CDialog& live) {
            QComboBox* pCombo = Combo(live, "newTemplateName");
            for (int i = 0; i < pCombo->count(); ++i)
                offered << pCombo->itemText(i);
            // keyClicks inserts into whatever text is there, so the edit has to be empty first.
            pCombo->lineEdit()->clear();
            QTest::keyClicks(pCombo->lineEdit(), QString::fromUtf8(c.typed));
            Click(live, QDialogButtonBox::Ok);
            bStillOpen = live.GetDialogWidget()->isVisible();
            // A refused name leaves the dialog running, so Cancel is what lets DoModal return.
            // That is why the blank cases expect IDCANCEL and an empty m_strName, even for four
            // typed spaces.
            if (bStillOpen)
                Click(live, QDialogButtonBox::Cancel);
        });
        EXPECT_EQ(offered, QStringList({"Guitar", "Bass", "Banjo"}));
        EXPECT_EQ(bStillOpen, !c.bEnds);
        EXPECT_EQ(nResult, c.bEnds ? IDOK : IDCANCEL);
        EXPECT_STREQ(dlg.m_strName.GetString(), c.expected);
    }
}

TEST_F(TemplateDialogsTest, SaveBindsTheOkButtonAndTheEditableCombo)
{
    CTestSaveTemplateDlg dlg;
    UINT nComboKind = 0;
    QWidget* pOkBound = nullptr;
    QWidget* pOkWidget = nullptr;
    Run(dlg, [&](CDialog& live) {
        ControlID id;
        if (GetControlID(Combo(live, "newTemplateName"), id) == 0)
            nComboKind = id.kind;
        // Read while the dialog is live; after DoModal the two pointers are only compared, not
        // dereferenced.
        pOkBound = dlg.m_btnOK.m_hWnd;
        pOkWidget = BoxButton(live, QDialogButtonBox::Ok);
        Click(live, QDialogButtonBox::Cancel);
    });
    EXPECT_EQ(nComboKind, ControlKind::ComE);
    EXPECT_EQ(pOkBound, pOkWidget);
}

} // namespace
