// The System Report shown after a recognition run: how many systems were
// found on how many pages, the largest and the smallest system, and an offer
// to open the page images in the image editor.
#pragma once

#include "Dialog.h"
#include "DocumentClasses.h"

namespace bv {

class CDataExchange;
class IPropertiesOwner;

class CSummaryAfterRecogDlg : public CDialog
{
    Q_OBJECT
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 281;

    // Control ids of the form.
    static constexpr int IDC_DO_NOT_SHOW = 1187;
    static constexpr int IDC_SUMMARY = 1190;
    static constexpr int IDC_INFO = 1191;
    static constexpr int IDC_OPEN_SUPER_SYSTEM = 4;

    // Results of DoModal besides IDOK ("Open Brevisto file") and IDCANCEL.
    static constexpr int RESULT_OPEN_IMAGE_EDITOR = 3;
    static constexpr int RESULT_OPEN_SUPER_SYSTEM = 4;

    // Option "Show summary after recognition".
    static constexpr UINT OPTION_SHOW_REPORT = 8249;

    explicit CSummaryAfterRecogDlg(CWnd* pParent = nullptr);
    ~CSummaryAfterRecogDlg() override;

    BOOL OnInitDialog() override;
    virtual void OnOpenImageEditor();
    virtual void OnOpenSuperSystem();

    // The three report lines for the statistics, each ending in "\r\n".
    static CString BuildSummaryText(const CBrevisto4Doc::RecognitionStats& stats);

    // The caller copies the document's statistics over the dialog's block.
    void SetStatistics(const CBrevisto4Doc::RecognitionStats& stats) { m_stats = stats; }
    const CBrevisto4Doc::RecognitionStats& GetStatistics() const { return m_stats; }

    // Set only when the box was ticked and the dialog left with OK.
    bool GetDoNotShow() const { return m_bDoNotShow != 0; }
    const CString& GetSummaryText() const { return m_strSummary; }
    const CString& GetInfoText() const { return m_strInfo; }

    // Switches the report option off when the user asked for it; answers
    // whether it did.
    static bool ApplyDoNotShow(const CSummaryAfterRecogDlg& dlg, IPropertiesOwner& owner);

protected:
    void DoDataExchange(CDataExchange* pDX) override;

private:
    BVQtDialog* CreateDialogUI();

    // ---- data, in order ----------------------------------------------------
    // Same layout as the document's recognition statistics.
    CBrevisto4Doc::RecognitionStats m_stats;
    int m_bDoNotShow = 0;
    CString m_strSummary;
    CString m_strInfo;
};

} // namespace bv
