#include "AboutDlg.h"

#include "LanguageManager.h"

#include "ui_CAboutDlg.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPixmap>

#ifndef BREVISTO_VERSION
#define BREVISTO_VERSION "0.0.0"
#endif

namespace bv {

namespace aboutdlg_detail {

constexpr UINT kProductTitleId = 128;
constexpr const char* kLegalNoticeFirstLine = "Copyright \xC2\xA9 Velkari Software";

// Null when the dialog or its UI holder is missing, so callers test one pointer.
Ui::CAboutDlg* FormOf(BVQtDialog* pWidget)
{
    return pWidget && pWidget->GetUI() ? static_cast<Ui::CAboutDlg*>(pWidget->GetUI()->GetUi()) : nullptr;
}

} // namespace aboutdlg_detail

CAboutDlg::CAboutDlg(BOOL bAutoClose, CWnd* pParent) : CDialog(IDD, pParent), m_bAutoClose(bAutoClose != FALSE)
{
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

CAboutDlg::~CAboutDlg() = default;

QString CAboutDlg::BannerPath()
{
    const LanguageManager manager;
    const CString code = LanguageManager::GetLanguageCode(manager.GetCurrentLanguage());
    if (code.IsEmpty())
        return QString();
    return QStringLiteral(":/logo/AboutBanner_%1.png").arg(QString::fromUtf8(static_cast<const char*>(code)));
}

BVQtDialog* CAboutDlg::CreateDialogUI()
{
    BVQtDialog* pWidget = CreateFormDialog<Ui::CAboutDlg>(this);
    Ui::CAboutDlg* pUI = aboutdlg_detail::FormOf(pWidget);
    if (!pUI || !pUI->aboutLogo)
        return pWidget;

    const QString banner = BannerPath();
    // An empty path gives a null pixmap, which leaves the label without a picture.
    pUI->aboutLogo->setPixmap(banner.isEmpty() ? QPixmap() : QPixmap(banner));
    SetSizeConstraints(DLG_SIZE_FIXED, DLG_SIZE_FIXED);
    pUI->versionLabel->setText(QCoreApplication::translate("CAboutDlg", "Version") + QStringLiteral(" ")
                               + QStringLiteral(BREVISTO_VERSION));
    pUI->copyrightLabel->setText(QString::fromUtf8(aboutdlg_detail::kLegalNoticeFirstLine) + QStringLiteral("\n")
                                 + pUI->copyrightLabel->text());
    return pWidget;
}

BOOL CAboutDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    CString title;
    title.LoadString(aboutdlg_detail::kProductTitleId);
    if (QWidget* pWidget = GetDialogWidget())
        pWidget->setWindowTitle(QCoreApplication::translate("CAboutDlg", "About ")
                                + QString::fromUtf8(static_cast<const char*>(title)));
    if (m_bAutoClose)
        SetTimer(ID_AUTOCLOSE_TIMER, AUTOCLOSE_MS);
    return TRUE;
}

void CAboutDlg::OnOK()
{
    if (m_bAutoClose)
        KillTimer(ID_AUTOCLOSE_TIMER);
    CDialog::OnOK();
}

void CAboutDlg::OnCancel()
{
    if (m_bAutoClose)
        KillTimer(ID_AUTOCLOSE_TIMER);
    CDialog::OnCancel();
}

void CAboutDlg::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == ID_AUTOCLOSE_TIMER) {
        OnOK();
        return;
    }
    // Other timer ids go on to the default handling.
    Default();
}

} // namespace bv
