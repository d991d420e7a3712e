/*
 * Shows the welcome dialog with a banner in the current language and buttons that open help pages.
 * The registered factory builds the form, loads the banner and connects the buttons;
 * initialization then fixes the size and centres the window. The check box is read only when the
 * user confirms with OK.
 */
#include "WelcomeDlg.h"

#include "FormHolders.h"

#include "HelpLinks.h"
#include "LanguageManager.h"

#include "ui_CWelcomeDlg.h"

#include <QCheckBox>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

namespace bv {

namespace welcomedlg_detail {

Ui::CWelcomeDlg* FormOf(BVQtDialog* pWidget)
{
    return pWidget && pWidget->GetUI() ? static_cast<Ui::CWelcomeDlg*>(pWidget->GetUI()->GetUi()) : nullptr;
}

// The one place where the dialog's help buttons reach the web pages.
void OpenHelpPage(CString (*pAddressOf)())
{
    // Takes a function instead of a finished address, so the address is worked out at the click,
    // not when the dialog is built.
    OpenWebAddress(pAddressOf());
}

} // namespace welcomedlg_detail

CWelcomeDlg::CWelcomeDlg(CWnd* pParent) : CDialog(IDD, pParent)
{
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

CWelcomeDlg::~CWelcomeDlg() = default;

QString CWelcomeDlg::BannerPath()
{
    const LanguageManager manager;
    const CString code = LanguageManager::GetLanguageCode(manager.GetCurrentLanguage());
    // Without a code there is no file name to build. With a code such as "en" the result is
    // ":/logo/WelcomeBanner_en.svg".
    if (code.IsEmpty())
        return QString();
    return QStringLiteral(":/logo/WelcomeBanner_%1.svg").arg(QString::fromUtf8(static_cast<const char*>(code)));
}

BVQtDialog* CWelcomeDlg::CreateDialogUI()
{
    using welcomedlg_detail::OpenHelpPage;
    BVQtDialog* pWidget = CreateFormDialog<Ui::CWelcomeDlg>(this);
    Ui::CWelcomeDlg* pUI = welcomedlg_detail::FormOf(pWidget);
    if (!pUI || !pUI->welcomeBannerLabel)
        return pWidget;

    const QString banner = BannerPath();
    // An empty path gives a null pixmap, which leaves the label without a picture.
    pUI->welcomeBannerLabel->setPixmap(banner.isEmpty() ? QPixmap() : QPixmap(banner));

    QObject::connect(pUI->gettingStartedButton, &QPushButton::clicked, pWidget, []() { OpenHelpPage(&GetHelpStartUrl); });
    QObject::connect(pUI->tableOfContentsButton, &QPushButton::clicked, pWidget,
                     []() { OpenHelpPage(&GetHelpContentsUrl); });
    QObject::connect(pUI->keyboardShortcutsButton, &QPushButton::clicked, pWidget,
                     []() { OpenHelpPage(&GetHelpShortcutsUrl); });
    return pWidget;
}

BOOL CWelcomeDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetSizeConstraints(DLG_SIZE_FIXED, DLG_SIZE_FIXED);
    CentreDialogOnScreen(*this);
    return TRUE;
}

void CWelcomeDlg::OnOK()
{
    // Read before the base class ends the dialog, while the form is still there. The box is worded
    // negatively, hence the inversion; Cancel leaves m_bShowAgain untouched.
    if (Ui::CWelcomeDlg* pUI = welcomedlg_detail::FormOf(GetDialogWidget())) {
        if (pUI->dontShowAgainCheckbox)
            m_bShowAgain = !pUI->dontShowAgainCheckbox->isChecked();
    }
    CDialog::OnOK();
}

} // namespace bv
