// The dialog in which the first start picks the interface language.
#pragma once

#include "Dialog.h"

namespace bv {

class LanguageManager;

class CLanguageSettingsDlg : public CDialog
{
    Q_OBJECT
public:
    CLanguageSettingsDlg(LanguageManager* pManager, CWnd* pParent = nullptr);

    void OnOK() override;
    void OnClose() override;

    // Stores the language the combo box shows.
    void StoreLanguage();

private:
    BVQtDialog* CreateDialogUI();

    LanguageManager* m_pLanguageManager;
};

} // namespace bv
