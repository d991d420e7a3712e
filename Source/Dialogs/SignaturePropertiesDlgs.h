// The key and time signature properties: the signature and whether its
// courtesy change at the end of the staff or system is suppressed.
#pragma once

#include "Dialog.h"

namespace bv {

class CDataExchange;

class CKeySignaturePropertiesDlg : public CDialog
{
    DECLARE_DYNAMIC(CKeySignaturePropertiesDlg)
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 337;
    static constexpr int IDC_KEY = 2036;
    static constexpr int IDC_NO_COURTESY = 1158;

    explicit CKeySignaturePropertiesDlg(CWnd* pParent = nullptr);
    ~CKeySignaturePropertiesDlg() override;

    int m_bNoCourtesy = 0;
    // 0-6 seven to one flat, 7 none, 8-14 one to seven sharps.
    int m_nKey = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};

class CTimeSignaturePropertiesDlg : public CDialog
{
    DECLARE_DYNAMIC(CTimeSignaturePropertiesDlg)
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 339;
    static constexpr int IDC_SIGNATURE = 2036;
    static constexpr int IDC_NO_COURTESY = 1158;

    explicit CTimeSignaturePropertiesDlg(CWnd* pParent = nullptr);
    ~CTimeSignaturePropertiesDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;

    // Reads a typed signature into the numbers; a text that is no
    // signature leaves them as they were.
    static void ParseSignature(const CString& strText, int& nNumerator, int& nDenominator);

    int m_nNumerator = 4;
    // 0: a symbol, common time (numerator 4) or cut time (2).
    int m_nDenominator = 4;
    CString m_strSignature;
    int m_bNoCourtesy = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};

} // namespace bv
