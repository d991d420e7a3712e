// The fixture of the preferences dialog tests: the application object with
// a profile of its own, the program's catalogue registered as at start-up,
// the dialog installed, and every box and dialog answered.
#pragma once

#include "LayoutDialogs/Preferences/PreferencePages.h"
#include "LayoutDialogs/PropertiesManagerDlg.h"

#include "Brevisto4App.h"
#include "IO/DocumentProperties.h"
#include "PreferencesCatalogue.h"
#include "ResourceStrings.h"
#include "Score/Model/Properties.h"

#include "CommonDialogs.h"
#include "Dialog.h"
#include "WinApi/WindowFunctions.h"

#include "support/ProfileAppFixture.h"

#include <QAbstractButton>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>

#include <functional>
#include <string>
#include <vector>

namespace prefstest {

using namespace bv;

class PreferencesTest : public bvtest::ProfileAppFixture<CBrevisto4App>
{
protected:
    void SetUp() override
    {
        ProfileAppFixture::SetUp();
        if (!Started())
            return;
        res::RegisterResourceStringTable();
        // The language chosen at the first start.
        m_app->GetLanguageManager()->SetCurrentLanguage(QLocale::English);
        m_pOldApp = GetGlobalApp();
        GetGlobalApp() = m_app.get();
        m_oldDocumentHook = SetDocumentPropertiesHook(&RegisterDocumentProperties);
        RegisterPreferences(*m_app);
        m_oldFactory = SetPropertiesManagerDialogFactory({});
        m_oldPainter = SetPropertyColorSwatchPainter({});
        InstallPropertiesManagerDialog();
        PropertiesManagerServices services;
        services.languageManager = [this] { return m_app->GetLanguageManager(); };
        services.activeScoreView = []() -> CBrevisto4View* { return nullptr; };
        m_oldServices = SetPropertiesManagerServices(services);
        m_oldBox = SetMessageBoxAnswerHook([this](QMessageBox& box) {
            m_boxes.push_back(box.text().toStdString());
            return static_cast<int>(QMessageBox::Ok);
        });
        m_oldCommon = SetCommonDialogAnswerHook([this](QDialog& dialog) {
            ++m_nColorDialogs;
            auto* pColor = qobject_cast<QColorDialog*>(&dialog);
            if (!pColor || !m_chosenColor.isValid())
                return static_cast<int>(QDialog::Rejected);
            pColor->setCurrentColor(m_chosenColor);
            return static_cast<int>(QDialog::Accepted);
        });
    }
    void TearDown() override
    {
        if (Started()) {
            SetDoModalAnswerHook({});
            SetCommonDialogAnswerHook(m_oldCommon);
            SetMessageBoxAnswerHook(m_oldBox);
            SetPropertiesManagerServices(m_oldServices);
            SetPropertyColorSwatchPainter(m_oldPainter);
            SetPropertiesManagerDialogFactory(m_oldFactory);
            SetDocumentPropertiesHook(m_oldDocumentHook);
            GetGlobalApp() = m_pOldApp;
        }
        ProfileAppFixture::TearDown();
    }

    using Action = std::function<void(CDialogPropertiesManager&)>;

    // Runs the owner's dialog; the action acts in place of the user and
    // ends it (a dialog it leaves open ends as a cancel).
    int Run(IPropertiesOwner& owner, bool bDocument, const Action& act)
    {
        SetDoModalAnswerHook([act](CDialog& dialog) {
            auto* pManager = dynamic_cast<CDialogPropertiesManager*>(&dialog);
            ASSERT_NE(pManager, nullptr) << "the preferences dialog runs";
            act(*pManager);
        });
        const int nCode = owner.ShowPropertiesManager(nullptr, bDocument, -1);
        SetDoModalAnswerHook({});
        return nCode;
    }
    // The program's dialog through the application's Preferences command.
    void RunProgram(const Action& act)
    {
        SetDoModalAnswerHook([act](CDialog& dialog) {
            auto* pManager = dynamic_cast<CDialogPropertiesManager*>(&dialog);
            ASSERT_NE(pManager, nullptr) << "the preferences dialog runs";
            act(*pManager);
        });
        m_app->OnPreferences();
        SetDoModalAnswerHook({});
    }

    template <class T>
    static T* Find(CDialogPropertiesManager& dialog, const char* pszName)
    {
        BVQtDialog* pWidget = dialog.GetDialogWidget();
        T* pFound = pWidget ? pWidget->findChild<T*>(QString::fromLatin1(pszName)) : nullptr;
        EXPECT_NE(pFound, nullptr) << pszName;
        return pFound;
    }

    static void Press(CDialogPropertiesManager& dialog, QDialogButtonBox::StandardButton button)
    {
        if (auto* pBox = Find<QDialogButtonBox>(dialog, "buttonBox"))
            pBox->button(button)->click();
    }

    static std::vector<std::string> ListedTitles(CDialogPropertiesManager& dialog)
    {
        std::vector<std::string> titles;
        if (auto* pList = Find<QListWidget>(dialog, "listWidget"))
            for (int i = 0; i < pList->count(); ++i)
                titles.push_back(pList->item(i)->text().toStdString());
        return titles;
    }

    static bool IsOpen(CDialogPropertiesManager& dialog)
    {
        return dialog.GetDialogWidget() && dialog.GetDialogWidget()->isVisible();
    }

    // A document's option set, as a new score document builds it.
    static std::unique_ptr<IPropertiesOwner> NewDocumentOptions()
    {
        auto pOwner = std::make_unique<IPropertiesOwner>();
        RegisterDocumentOptions(*pOwner);
        return pOwner;
    }

    int ProfileSetting(UINT nId, int nDefault = -12345)
    {
        CString entry;
        entry.Format("%x", nId);
        return static_cast<int>(m_app->GetProfileInt(kPropertyProfileSection, entry, nDefault));
    }

    std::vector<std::string> m_boxes;
    QColor m_chosenColor;
    int m_nColorDialogs = 0;

private:
    IPropertiesOwner* m_pOldApp = nullptr;
    DocumentPropertiesHook m_oldDocumentHook;
    PropertiesManagerDialogFactory m_oldFactory;
    PropertyColorSwatchPainter m_oldPainter;
    PropertiesManagerServices m_oldServices;
    MessageBoxAnswerHook m_oldBox;
    CommonDialogAnswerHook m_oldCommon;
};

} // namespace prefstest
