#include "LanguageSettingsDlg.h"

#include "LanguageManager.h"

#include "ui_CLanguageSettingsDlg.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QIcon>

namespace bv {

namespace {

// Esc closes the dialog the way its close box does.
class LangDlgEscapeFilter : public QObject
{
public:
    LangDlgEscapeFilter(QObject* pParent, CLanguageSettingsDlg* pDialog) : QObject(pParent), m_pDialog(pDialog) {}

protected:
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(pEvent)->key() == Qt::Key_Escape &&
            static_cast<QKeyEvent*>(pEvent)->modifiers() == Qt::NoModifier) {
            m_pDialog->OnClose();
            return true;
        }
        return QObject::eventFilter(pWatched, pEvent);
    }

private:
    CLanguageSettingsDlg* m_pDialog;
};

} // namespace

CLanguageSettingsDlg::CLanguageSettingsDlg(LanguageManager* pManager, CWnd* pParent)
    : CDialog(pParent), m_pLanguageManager(pManager)
{
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

BVQtDialog* CLanguageSettingsDlg::CreateDialogUI()
{
    BVQtDialog* pWidget = CreateFormDialog<Ui::CLanguageSettingsDlg>(this);
    pWidget->installEventFilter(new LangDlgEscapeFilter(pWidget, this));
    auto* pUI = static_cast<Ui::CLanguageSettingsDlg*>(pWidget->GetUI()->GetUi());
    if (!pUI->comboBox)
        return pWidget;
    for (QLocale::Language language : LanguageManager::GetSupportedLanguages())
        pUI->comboBox->addItem(QIcon(), QString::fromUtf8(static_cast<const char*>(LanguageManager::GetLanguageName(language))));
    if (m_pLanguageManager) {
        const QLocale::Language current = m_pLanguageManager->GetCurrentLanguage();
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
    const QByteArray name = pUI->comboBox->currentText().toUtf8();
    m_pLanguageManager->SetCurrentLanguageByName(CString(name.constData()));
}

void CLanguageSettingsDlg::OnOK()
{
    StoreLanguage();
    CDialog::OnOK();
}

void CLanguageSettingsDlg::OnClose()
{
    StoreLanguage();
    CDialog::OnClose();
}

} // namespace bv
