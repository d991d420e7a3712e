// "Tuplet Properties": the ratio of a tuplet (division : value) and whether
// its number hides the value.
#pragma once

#include "Controls/SpinButtonCtrl.h"
#include "Dialog.h"

namespace bv {

class CDataExchange;

class CTupletPropertiesDlg : public CDialog
{
    DECLARE_DYNAMIC(CTupletPropertiesDlg)
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 353;
    static constexpr int IDC_DIVISION_SPIN = 1168;
    static constexpr int IDC_DIVISION = 1185;
    static constexpr int IDC_VALUE_SPIN = 1170;
    static constexpr int IDC_VALUE = 1162;
    static constexpr int IDC_HIDE_VALUE = 1158;
    static constexpr int IDC_VALUE_SCOPE = 2036;
    static constexpr int IDC_HIDE_SYMBOL = 1182;
    static constexpr int IDC_SYMBOL_SCOPE = 2037;

    explicit CTupletPropertiesDlg(CWnd* pParent = nullptr);
    ~CTupletPropertiesDlg() override;

    BOOL OnInitDialog() override;

    int m_division = 0;
    int m_value = 0;
    CSpinButtonCtrl m_divisionSpin;
    CSpinButtonCtrl m_valueSpin;
    int m_hideValue = 0;
    int m_hideValueScope = 0;
    int m_hideSymbol = 0;
    int m_hideSymbolScope = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};

} // namespace bv
