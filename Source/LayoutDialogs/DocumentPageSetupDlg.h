// "Document Page Setup": the layout kind, paper type and orientation of a
// part's pages and its four page templates, chosen from the user's
// page-layout library, which the dialog also maintains.
#pragma once

#include "Dialog.h"
#include "Score/Model/PageFormat.h"

#include <vector>

class QComboBox;

namespace bv {

class CDataExchange;

class CDialogDocumentPageSetup : public CDialog
{
    DECLARE_DYNAMIC(CDialogDocumentPageSetup)
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 336;
    static constexpr int IDC_FIT_TO_PAGE = 3;
    static constexpr int IDC_TYPES = 2036;
    static constexpr int IDC_MARGINS = 2038;
    static constexpr int IDC_CENTER = 2049;
    static constexpr int IDC_ORIENTATION = 2055;
    static constexpr int IDC_LIST = 2056;
    static constexpr int IDC_ADD = 2060;
    static constexpr int IDC_EDIT = 2061;
    static constexpr int IDC_REMOVE = 2062;
    static constexpr int IDC_FRONT = 2069;
    static constexpr int IDC_LEFT = 2070;
    static constexpr int IDC_RIGHT = 2073;
    static constexpr int IDC_FORMAT_SCORE = 2187;
    static constexpr int IDC_ALL_PARTS = 1158;
    // Ends of the dialog besides OK and Cancel.
    static constexpr int kEndFitToPage = 10;
    static constexpr int kEndHelp = 20900;
    static constexpr UINT kFormatScoreCommand = 32947;
    static constexpr UINT kSettingPaperType = 1536;

    explicit CDialogDocumentPageSetup(CWnd* pParent = nullptr);
    ~CDialogDocumentPageSetup() override;

    BOOL OnInitDialog() override;
    void OnOK() override;

    // The library (Pages/pages.bvp).
    void LoadLayouts();
    void SaveLayouts();
    void BuildDefaultLayouts();

    void FillLayoutKinds();
    void FillLayoutLists();
    void SelectPartTemplates();
    void UpdateEditButtons();
    void StoreChoices();
    // Centres recognised pages on standard paper, without showing the
    // window, and confirms; 1.
    int AutoCenterOnPage();
    // 2 with recognised page formats, else 1.
    int GetRecognizedState() const;

    // Opened from the new-score dialog there is no score to format.
    void EnableFormatScore(bool bEnable) { m_bFormatScoreEnabled = bEnable; }

    PageFormatList m_formats;
    std::vector<PageFormat> m_layouts;
    int m_nPartCount = 1;
    int m_bAllParts = 0;

    // Handlers of the controls.
    void OnLayoutKindChanged();
    void OnPaperOrOrientationChanged();
    void OnOrientationSelected();
    void OnListSelectionChanged();
    void OnAdd();
    void OnEdit();
    void OnRemove();
    void OnHelpConfirm();
    void OnFormatScore();
    void OnFitToPage();

protected:
    void DoDataExchange(CDataExchange* pDX) override;

private:
    BVQtDialog* CreateDialogUI();
    QComboBox* Combo(int nId) const;
    // The first library layout with the description; -1 when none.
    int FindLayout(const CString& strDescription) const;
    int SelectedPaperKind() const;
    int SelectedOrientation() const;
    // Runs the margins editor on the layout; true on OK with the edited name.
    bool EditLayout(PageFormat& format);
    // The paper type and orientation combos show the layout's.
    void SelectKindsOf(const PageFormat& format);

    bool m_bFormatScoreEnabled = true;
};

} // namespace bv
