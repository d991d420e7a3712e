// Base dialogs of named templates: pick an existing name, or enter a new
// one. Derived dialogs fill the combo box from their own store.
#pragma once

#include "AfxString.h"
#include "Controls/Button.h"
#include "Controls/ComboBox.h"
#include "Dialog.h"

namespace bv {

class CDataExchange;

class CLoadTemplateDlg : public CDialog
{
    DECLARE_DYNAMIC(CLoadTemplateDlg)

public:
    static constexpr UINT IDD = 368;
    static constexpr int IDC_TEMPLATES = 2177;

    explicit CLoadTemplateDlg(CWnd* pParentWnd = nullptr);
    ~CLoadTemplateDlg() override = default;

    void DoDataExchange(CDataExchange* pDX) override;

    CComboBox m_comboTemplates;
    // The chosen name (the combo box's current text).
    CString m_strTemplate;
};

class CSaveTemplateDlg : public CDialog
{
    DECLARE_DYNAMIC(CSaveTemplateDlg)

public:
    static constexpr UINT IDD = 369;
    static constexpr int IDC_NAME = 2176;

    explicit CSaveTemplateDlg(CWnd* pParentWnd = nullptr);
    ~CSaveTemplateDlg() override = default;

    void DoDataExchange(CDataExchange* pDX) override;
    // A blank name keeps the dialog open; otherwise the name as typed.
    void OnOK() override;

    CButton m_btnOK;
    CString m_strName;
    // An editable combo box ('ComE').
    CComboBox m_comboName;
};

} // namespace bv
