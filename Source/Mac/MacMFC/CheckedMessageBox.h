// A message box with a "show again" check box. The box stores nothing: the
// caller keeps the check state and skips the box when asked to.
#pragma once

#include "AfxString.h"
#include "Dialog.h"

namespace bv {

class CDataExchange;

// Button sets (low four bits of the style).
constexpr UINT CMB_OK = 0;
constexpr UINT CMB_OKCANCEL = 1;
constexpr UINT CMB_ABORTRETRYIGNORE = 2;
constexpr UINT CMB_YESNOCANCEL = 3;
constexpr UINT CMB_YESNO = 4;
constexpr UINT CMB_RETRYCANCEL = 5;
// Icons (bits 0xF0); any other value shows the warning icon.
constexpr UINT CMB_ICONSTOP = 0x10;
constexpr UINT CMB_ICONQUESTION = 0x20;
constexpr UINT CMB_ICONINFORMATION = 0x40;

// Title id that stands for the product title.
constexpr UINT CMB_PRODUCT_TITLE_ID = 0xE000;

class CCheckedMessageBox : public CDialog
{
    DECLARE_DYNAMIC(CCheckedMessageBox)
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 180;
    // Control ids of the form.
    static constexpr int IDC_ICON_LABEL = 1088;
    static constexpr int IDC_MESSAGE_LABEL = 1089;
    static constexpr int IDC_CHECK = 1040;
    static constexpr int IDC_BUTTON3 = 1024;

    explicit CCheckedMessageBox(CWnd* pParentWnd = nullptr);
    ~CCheckedMessageBox() override = default;

    // -1 unless a show operation made the box ready.
    INT_PTR DoModal() override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    // Escape and the close box: the Escape answer when one is set, else the
    // second button.
    void OnClose() override;
    virtual void OnButton3();

    void DoDataExchange(CDataExchange* pDX) override;
    void OnShowWindow(BOOL bShow, UINT nStatus) override;
    void OnDestroy() override;

    INT_PTR Show(LPCSTR lpszTitle, LPCSTR lpszText, LPCSTR lpszCheckText, UINT nStyle, int nCheck);
    INT_PTR ShowIds(UINT nTitleID, UINT nTextID, UINT nCheckTextID, UINT nStyle, int nCheck);
    INT_PTR ShowWithButtons(UINT nTitleID, UINT nTextID, UINT nCheckTextID, UINT nButton1ID, UINT nButton2ID,
                            UINT nButton3ID, UINT nStyleBits, int nCheck, int nDefaultButton);
    // Two buttons, no check box.
    INT_PTR AskYesNo(UINT nTitleID, LPCSTR lpszText, UINT nButton1ID, UINT nButton2ID);

    // The end code of each button for a button set (0: the button does nothing).
    static int EndCodeOf(UINT nStyle, int nButton);

    // ---- data, in order ------------------------------------------------------
    int m_nCheck = 0;
    int m_nDefaultButton = -1;
    // 0x4 first, 0x2 second, 0x1 third button; a clear bit disables it.
    BYTE m_nEnabledButtons = 7;
    int m_bReady = 0;
    int m_bShowCheckBox = 1;
    CString m_strTitle;
    CString m_strText;
    CString m_strCheckText;
    int m_nStyle = 0;
    int m_bCustomTexts = 0;
    CString m_strButton1;
    CString m_strButton2;
    CString m_strButton3;
    // The end code of Escape and the close box; 0: as the second button.
    int m_nEscapeAnswer = 0;

private:
    // Save exchange, then the end code of the button if it has one.
    void EndWithButton(int nButton);
    QWidget* ButtonWidget(int nButton) const;
};

// Each builds a box, runs it, writes the check state back through pCheck
// (when given) and answers the end code.
INT_PTR ShowCheckedMessageBox(UINT nTitleID, UINT nTextID, UINT nCheckTextID, UINT nStyle, int* pCheck = nullptr,
                              CWnd* pParentWnd = nullptr);
INT_PTR ShowCheckedMessageBoxWithButtons(UINT nTitleID, UINT nTextID, UINT nCheckTextID, UINT nButton1ID,
                                         UINT nButton2ID, UINT nButton3ID, UINT nStyleBits, int* pCheck,
                                         int nDefaultButton = -1);
// nEscapeAnswer: the answer of Escape and the close box; 0 keeps the
// second button's (7 with three buttons).
INT_PTR ShowCheckedMessageBoxWithText(UINT nTitleID, UINT nTextID, UINT nCheckTextID, LPCSTR lpszButton1,
                                      LPCSTR lpszButton2, LPCSTR lpszButton3, int* pCheck, int nEscapeAnswer = 0);

} // namespace bv
