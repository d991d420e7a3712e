/*
 * Lets the user pick a language from a combo box and passes the pick to the language manager by
 * name. CreateDialogUI fills the box and preselects the current language; OK and closing both run
 * StoreLanguage before the base class acts.
 */
#include "LanguageSettingsDlg.h"

#include "LanguageManager.h"

#include "ui_CLanguageSettingsDlg.h"

#include <QComboBox>
#include <QIcon>

namespace bv {

CLanguageSettingsDlg::CLanguageSettingsDlg(LanguageManager* pManager, CWnd* pParent)
    : CDialog(pParent), m_pLanguageManager(pManager)
{
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

BVQtDialog* CLanguageSettingsDlg::CreateDialogUI()
{
    BVQtDialog* pWidget = CreateFormDialog<Ui::CLanguageSettingsDlg>(this);
    auto* pUI = static_cast<Ui::CLanguageSettingsDlg*>(pWidget->GetUI()->GetUi());
    if (!pUI->comboBox)
        return pWidget;
    for (QLocale::Language language : LanguageManager::GetSupportedLanguages())
        pUI->comboBox->addItem(QIcon(), QString::fromUtf8(static_cast<const char*>(LanguageManager::GetLanguageName(language))));
    if (m_pLanguageManager) {
        const QLocale::Language current = m_pLanguageManager->GetCurrentLanguage();
        // For AnyLanguage nothing is preselected, and the box keeps the entry it already shows.
        if (current != QLocale::AnyLanguage)
            pUI->comboBox->setCurrentText(QString::fromUtf8(static_cast<const char*>(LanguageManager::GetLanguageName(current))));
    }
    return pWidget;
}

void CLanguageSettingsDlg::StoreLanguage()
{
    BVQtDialog* pWidget = GetDialogWidget();
    if (!pWidget || !m_pLanguageManager)
        return;
    auto* pUI = static_cast<Ui::CLanguageSettingsDlg*>(pWidget->GetUI()->GetUi());
    if (!pUI->comboBox)
        return;
    // The shown text is the key: it came from GetLanguageName as UTF-8 and goes back as UTF-8, so
    // the order of the entries does not matter.
    const QByteArray name = pUI->comboBox->currentText().toUtf8();
    m_pLanguageManager->SetCurrentLanguageByName(CString(name.constData()));
}

void CLanguageSettingsDlg::OnOK()
{
    StoreLanguage();
    CDialog::OnOK();
}

// Closing the dialog this way stores the selection just as OK does; it does not discard it.
void CLanguageSettingsDlg::OnClose()
{
    StoreLanguage();
    CDialog::OnClose();
}

} // namespace bv
