// The score's text styles: "Text style" edits a copy of the style table
// (add, change font, colour and frame, delete, save to and load from the
// user's library); "Text Style Library" picks and removes library styles;
// the new-style dialog asks for a name.
#pragma once

#include "Controls/ListBox.h"
#include "Controls/Static.h"
#include "Dialog.h"
#include "IO/TextStyles.h"

namespace bv {

class CDataExchange;
class CScore;
class EditTransaction;

// The preview: the sample text (or the style's name) in the style.
class CTextCtrl : public CStatic
{
    DECLARE_MESSAGE_MAP()

public:
    CTextCtrl();
    ~CTextCtrl() override;

    void OnDraw(CDC* pDC) override;
    void OnPaint() override;

    int m_nStyle = 0;
    const CETextStyleMgr* m_pStyles = nullptr;
    CString m_strSample;
};

class CTextStylesNewDlg : public CDialog
{
    DECLARE_DYNAMIC(CTextStylesNewDlg)
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 209;
    static constexpr int IDC_NAME = 1152;

    explicit CTextStylesNewDlg(CWnd* pParent = nullptr);
    ~CTextStylesNewDlg() override;

    CString m_strName;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
};

class CTextStylesLibDialog : public CDialog
{
    DECLARE_DYNAMIC(CTextStylesLibDialog)
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 341;
    static constexpr int IDC_REMOVE = 2012;
    static constexpr int IDC_LIST = 2034;

    explicit CTextStylesLibDialog(CETextStyleMgr* pLibrary, CWnd* pParent = nullptr);
    ~CTextStylesLibDialog() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnRemove();

    CETextStyleMgr* m_pLibrary;
    CETextStyleMgr m_Chosen;
    CETextStyleMgr m_Removed;
    CListBox m_listStyles;

protected:
    void DoDataExchange(CDataExchange* pDX) override;

private:
    void FillList();
    // The row of the style's name, or -1.
    int RowOfStyle(int nIndex) const;
};

class CTextStylesDlg : public CDialog
{
    DECLARE_DYNAMIC(CTextStylesDlg)
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 208;
    static constexpr int IDC_ADD = 1024;
    static constexpr int IDC_FONT = 1025;
    static constexpr int IDC_DELETE = 1026;
    static constexpr int IDC_COLOR = 1027;
    static constexpr int IDC_PREVIEW = 1076;
    static constexpr int IDC_LIST = 1120;
    static constexpr int IDC_SAVE = 2012;
    static constexpr int IDC_LOAD = 2016;
    // Standard styles: 0 to 5.
    static constexpr int kFirstUserStyle = 6;

    CTextStylesDlg(CETextStyleMgr* pStyles, const CString& strSample, CWnd* pParent = nullptr);
    ~CTextStylesDlg() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnStyleSelected();
    void OnAddStyle();
    void OnSelectFont();
    void OnSelectColor();
    void OnDeleteStyle();
    void OnSaveStyle();
    void OnLoadStyles();
    void OnAttributesChanged();

    CETextStyleMgr* m_pStyles;
    CETextStyleMgr m_Work;
    CArray<int, int> m_ScoreIndex;
    int m_nLastScoreStyle = -1;
    CArray<int, int> m_Deleted;
    int m_nCurStyle = 0;
    BOOL m_bLockStyle = FALSE;
    int m_nStyleCount = 0;
    CString m_strSample;
    CListBox m_listStyles;
    CTextCtrl m_wndPreview;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    void PreSubclassWidget() override;

private:
    BVQtDialog* CreateDialogUI();
    void UpdateEnables();
    int RowOfStyle(int nStyle) const;
    void AddRow(int nStyle);
    bool IsNameTaken(const CString& strName) const;
};

// The whole edit over the score's table: the chosen style's index, or -1
// when cancelled. On OK one group "Change text styles" holds the deleted
// styles' texts going to style 0, the new table and the chosen style on
// the selected texts.
int EditScoreTextStyles(CScore* pScore, EditTransaction* pTransaction, int nCurStyle, int bLockStyle);

} // namespace bv
