#include "FormHolders.h"
#include "LanguageManager.h"
#include "LanguageSettingsDlg.h"

#include "ui_CLanguageSettingsDlg.h"

#include "WinApi/Profile.h"
#include "WinApp.h"
#include "support/ProfileAppFixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>
#include <string>

using bv::INT_PTR;

namespace {

// An application object whose profile lives in a temporary folder, and a
// modal answer hook that is restored afterwards.
struct LanguageSettingsDlgApp : bv::CWinApp
{
    LanguageSettingsDlgApp(int& argc, char** argv) : bv::CWinApp("Brevisto Shell Test", argc, argv) {}
};

class LanguageSettingsDlgTest : public bvtest::ProfileAppFixture<LanguageSettingsDlgApp>
{
protected:
    void TearDown() override
    {
        bv::SetDoModalAnswerHook(m_previousHook);
        ProfileAppFixture::TearDown();
    }

    INT_PTR Run(bv::CLanguageSettingsDlg& dlg, std::function<void(bv::CDialog&)> answer)
    {
        m_previousHook = bv::SetDoModalAnswerHook(std::move(answer));
        const INT_PTR result = dlg.DoModal();
        bv::SetDoModalAnswerHook(m_previousHook);
        m_previousHook = {};
        return result;
    }

    static Ui::CLanguageSettingsDlg* FormOf(bv::CDialog& dlg)
    {
        return static_cast<Ui::CLanguageSettingsDlg*>(dlg.GetDialogWidget()->GetUI()->GetUi());
    }

    std::string Stored() { return static_cast<const char*>(m_app->GetProfileString("Language", "Language", "<none>")); }

    bv::DoModalAnswerHook m_previousHook;
};

} // namespace

TEST_F(LanguageSettingsDlgTest, FirstStartOffersBothLanguagesAndOkStoresEnglish)
{
    bv::LanguageManager manager;
    bv::CLanguageSettingsDlg dlg(&manager);
    QStringList items;
    QString title, label, objectName;
    const INT_PTR result = Run(dlg, [&](bv::CDialog& live) {
        Ui::CLanguageSettingsDlg* form = FormOf(live);
        for (int i = 0; i < form->comboBox->count(); ++i)
            items << form->comboBox->itemText(i);
        EXPECT_EQ(form->comboBox->currentText(), "English");
        title = live.GetDialogWidget()->windowTitle();
        label = form->label->text();
        objectName = live.GetDialogWidget()->objectName();
        QPushButton* ok = form->buttonBox->button(QDialogButtonBox::Ok);
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(form->buttonBox->buttons().size(), 1);
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(items, (QStringList{"English", "Deutsch"}));
    EXPECT_EQ(title, "Language Settings");
    EXPECT_EQ(label, "Choose language");
    EXPECT_EQ(objectName, "CLanguageSettingsDlg");
    EXPECT_EQ(Stored(), "English");
}

// Every way out stores the language the list shows.
TEST_F(LanguageSettingsDlgTest, DeutschIsStoredWhenTheDialogIsClosed)
{
    struct Case { const char* name; std::function<void(bv::CDialog&)> leave; INT_PTR result; };
    const Case cases[] = {
        {"Esc", [](bv::CDialog& d) {
             // The dialog's Esc shortcut answers in the active window only.
             QApplication::setActiveWindow(d.GetDialogWidget());
             QTest::keyClick(FormOf(d)->comboBox, Qt::Key_Escape);
         }, 2},
        {"close box", [](bv::CDialog& d) { d.GetDialogWidget()->close(); }, 2},
        {"OK", [](bv::CDialog& d) {
             QTest::mouseClick(FormOf(d)->buttonBox->button(QDialogButtonBox::Ok), Qt::LeftButton);
         }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(m_app->WriteProfileString("Language", "Language", ""));
        bv::LanguageManager manager;
        bv::CLanguageSettingsDlg dlg(&manager);
        const INT_PTR result = Run(dlg, [&](bv::CDialog& live) {
            FormOf(live)->comboBox->setCurrentIndex(1);
            c.leave(live);
        });
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(Stored(), "Deutsch");
        EXPECT_EQ(manager.GetCurrentLanguage(), QLocale::German);
    }
}

TEST_F(LanguageSettingsDlgTest, StoredLanguageIsShownCurrent)
{
    bv::LanguageManager manager;
    manager.SetCurrentLanguage(QLocale::German);
    bv::CLanguageSettingsDlg dlg(&manager);
    QString shown;
    Run(dlg, [&](bv::CDialog& live) {
        shown = FormOf(live)->comboBox->currentText();
        live.GetDialogWidget()->close();
    });
    EXPECT_EQ(shown, "Deutsch");
    EXPECT_EQ(Stored(), "Deutsch");
}

// A form holder for a plain widget: the form starts empty, is built on a
// widget of its root class only, and finds its button box by name.
TEST(FormHolderTest, PlainWidgetHolderBuildsItsFormOnTheRightRoot)
{
    int argc = 1;
    char name[] = "bv-holdertest";
    char* argv[] = {name, nullptr};
    std::unique_ptr<QApplication> app;
    if (!QCoreApplication::instance())
        app = std::make_unique<QApplication>(argc, argv);

    auto holder = std::make_unique<bv::BVQtUIImpl<Ui::CLanguageSettingsDlg>>();
    auto* form = static_cast<Ui::CLanguageSettingsDlg*>(holder->GetUi());
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->comboBox, nullptr);
    EXPECT_EQ(holder->GetButtonBox(), nullptr);

    QWidget plain;
    holder->SetupUi(&plain);  // not a QDialog: nothing is built
    EXPECT_EQ(form->comboBox, nullptr);

    QDialog dialog;
    holder->SetupUi(&dialog);
    ASSERT_NE(form->comboBox, nullptr);
    EXPECT_EQ(form->comboBox->parentWidget(), &dialog);
    EXPECT_EQ(dialog.size(), QSize(340, 86));
    EXPECT_EQ(holder->GetButtonBox(), form->buttonBox);
    EXPECT_EQ(holder->GetForm(), form);
    holder.reset();  // the widgets stay with the dialog
    EXPECT_NE(dialog.findChild<QComboBox*>("comboBox"), nullptr);
}
