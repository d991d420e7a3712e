// "Header": the score's title and composer with their fonts and colours,
// whether this part's first page shows them, and the part's name.
#pragma once

#include "Dialog.h"

namespace bv {

class CDataExchange;
struct HeaderDialogValues;

class CFirstPageDlg : public CDialog
{
    DECLARE_DYNAMIC(CFirstPageDlg)

public:
    static constexpr UINT IDD = 170;
    static constexpr int IDC_SHOW_TITLE = 1040;
    static constexpr int IDC_SHOW_COMPOSER = 1041;
    static constexpr int IDC_SHOW_PART_NAME = 1042;
    static constexpr int IDC_TITLE = 1152;
    static constexpr int IDC_COMPOSER = 1153;
    static constexpr int IDC_PART_NAME = 1154;
    static constexpr int IDC_TITLE_FONT = 2012;
    static constexpr int IDC_TITLE_COLOR = 2013;
    static constexpr int IDC_COMPOSER_FONT = 2016;
    static constexpr int IDC_COMPOSER_COLOR = 2017;

    explicit CFirstPageDlg(CWnd* pParent = nullptr);
    ~CFirstPageDlg() override;

    // The first character typed into an empty field shows its line.
    void OnTextChanged(int nID);
    void OnTitleFont();
    void OnTitleColor();
    void OnComposerFont();
    void OnComposerColor();

    CString m_strTitle;
    CString m_strComposer;
    CString m_strPartName;
    int m_bTitle = 0;
    int m_bComposer = 0;
    int m_bPartName = 1;
    LOGFONT m_fontTitle{};
    LOGFONT m_fontComposer{};
    COLORREF m_clrTitle = 0;
    COLORREF m_clrComposer = 0;

protected:
    void DoDataExchange(CDataExchange* pDX) override;

private:
    BVQtDialog* CreateDialogUI();
    static void ChooseFont(LOGFONT& font, COLORREF& colour);
    static void ChooseColor(COLORREF& colour);
};

// The dialog on the values of the header command: texts, heading flags and
// the title and composer styles of the values' style copy; its answer.
INT_PTR RunHeaderDialog(HeaderDialogValues& values);

} // namespace bv
