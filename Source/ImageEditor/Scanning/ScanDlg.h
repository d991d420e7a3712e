// The "Scan" dialog: previews the page, lets the user draw the scan area,
// suggests a resolution from the staff lines it measures and gathers the
// final scans page by page; and the dialog that asks what to do with them.
#pragma once

#include "Controls/ScrollBar.h"
#include "Dialog.h"
#include "ImageEditor/ImageHolders.h"
#include "ImageEditor/PreviewWnd.h"
#include "WinApi/Cursors.h"

#include <memory>
#include <vector>

namespace bv {

class CScannerDeviceManager;

class CScanDlg : public CDialog
{
    DECLARE_DYNAMIC(CScanDlg)
    DECLARE_MESSAGE_MAP()

public:
    class BVQtScanDlg;

    static constexpr UINT IDD = 130;
    static constexpr int IDC_FINAL_SCAN = 1024;
    static constexpr int IDC_PREVIEW = 1025;
    static constexpr int IDC_RESET = 1026;
    static constexpr int IDC_SELECT_SCANNER = 2122;
    static constexpr int IDC_DESKEW = 1040;
    static constexpr int IDC_AUTO_PREVIEW = 1041;
    static constexpr int IDC_CROPPING = 1042;
    static constexpr int IDC_INVERT = 1043;
    static constexpr int IDC_AUTO_RESOLUTION = 1045;
    static constexpr int IDC_RESOLUTION_BAR = 1169;
    static constexpr int IDC_RESOLUTION_LABEL = 1089;
    static constexpr int IDC_BRIGHTNESS_BAR = 1170;
    static constexpr int IDC_BRIGHTNESS_VALUE = 1097;
    static constexpr int IDC_BRIGHTNESS_ICON = 100;
    static constexpr int IDC_DARKNESS_ICON = 101;
    static constexpr int IDC_SCANNER_GROUP = 1096;
    static constexpr int IDC_PREVIEW_FRAME = 1088;
    static constexpr int IDC_STATUS = 1094;
    static constexpr UINT_PTR kAnimationTimer = 8;
    static constexpr UINT_PTR kFinalScanTimer = 20;
    static constexpr UINT_PTR kPreviewTimer = 21;
    static constexpr int kMaxPages = 128;

    // The manager defaults to the process-wide one.
    explicit CScanDlg(CWnd* pParent = nullptr, CScannerDeviceManager* pManager = nullptr);
    ~CScanDlg() override;

    // ---- virtual operations, in slot order ----------------------------------
    virtual void OnFinalScan();
    virtual void OnPreview();
    virtual void OnResetToDefault();
    virtual void OnDeskew();
    virtual void OnCropping();
    virtual void OnInvert();
    virtual void OnAutoResolution();
    virtual void OnSelectScanner();

    BOOL OnInitDialog() override;
    void OnCancel() override;
    void OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized) override;
    void OnDestroy() override;
    void OnPaint() override;
    void OnShowWindow(BOOL bShow, UINT nStatus) override;
    void OnHScroll(int nSBCode, int nPos, CWnd* pScrollBar) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;
    void OnMouseMove(UINT nFlags, CPoint point) override;
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) override;
    void OnTimer(UINT_PTR nIDEvent) override;
    void DoDataExchange(CDataExchange* pDX) override;
    void PreSubclassWidget() override;

    // ---- helpers -----------------------------------------------------------
    bool SelectStoredDevice();
    void ShowSelectSourceDialog();
    void ApplyScanSettings(bool bPreview, bool bWholeArea);
    // The selection in inches; false (and the whole area) without a preview
    // or a selection.
    bool GetScanArea(double& dLeft, double& dTop, double& dRight, double& dBottom);
    void AcquirePage();
    void ProcessPreview();
    BYTE HitTestSelection(CPoint point) const;
    HCURSOR GetTrackingCursor(BYTE nEdges) const;
    void ToImagePoint(CPoint& point) const;
    void ShowSelection();
    void EnableScanButtons(bool bEnable);
    void ResizePageList(size_t nCount);
    void ReleasePreview();
    void SaveSettings();
    void UpdateDeviceLabel(const CString& id);
    // Recomputes the preview rectangle and shows the current preview again.
    void OnDialogResized();

    CScannerDeviceManager& Manager() const { return *m_pManager; }
    CPreviewWnd& PreviewWindow() { return m_preview; }

    // ---- data, in order ----------------------------------------------------
    std::vector<CImage> m_pages;
    UINT m_nShownResolution = 300;
    std::shared_ptr<CImage> m_pRawPreview;
    std::shared_ptr<CImage> m_pStraightPreview;
    std::shared_ptr<CImage> m_pCurrentPreview;
    double m_dSkewAngle = 0.0;
    CRect m_previewRect{0, 0, 0, 0};
    int m_bOverPreview = 0;
    int m_bPreviewPresent = 0;
    CRect m_selection{0, 0, 0, 0};
    int m_bDragging = 0;
    BYTE m_nDragEdges = 0;
    int m_bFirstShow = 0;
    int m_bPageRun = 0;
    int m_nPagesWanted = 0;
    int m_nSuggestedResolution = -1;
    UINT m_nManualResolution = 0;
    int m_nSuggestionsAccepted = 0;
    // Cross, west-east, north-south, northwest-southeast, northeast-southwest.
    HCURSOR m_cursors[5] = {};
    CPreviewWnd m_preview;
    CScrollBar m_resolutionBar;
    CScrollBar m_brightnessBar;
    int m_nPagesToScan = 1;
    int m_nResolution = 300;
    int m_bDeskew = 0;
    int m_bAutoResolution = 0;
    int m_nBrightness = -25;
    int m_bNextPagePrompt = 1;
    HCURSOR m_hTrackingCursor = nullptr;
    std::shared_ptr<CScanDlg*> m_pSelf;

private:
    BVQtDialog* CreateDialogUI();
    // Posts the call to the GUI thread; dropped when the dialog is gone.
    template <class F>
    void PostToSelf(F fn);
    bool IsChecked(int nID) const;
    void SetChecked(int nID, bool bChecked);
    void EnableControl(int nID, bool bEnable);
    void SetStatus(const CString& text, int nLevel);
    void ShowResolution();
    void ShowBrightness();
    // The end of a run with pages: previews dropped, settings kept, 1.
    void FinishPageRun();
    // Ends the run and discards its pages.
    void DiscardPageRun();
    // The device is not ready for a page; false when the run is over.
    bool AskRetryFinalScan();
    // Cancel or a cancelled transfer: the run ends with the pages it has.
    void EndRunKeepingPages();
    CPoint MouseInDialog() const;

    CScannerDeviceManager* m_pManager;
    std::vector<QMetaObject::Connection> m_connections;
};

class CPostScanDlg : public CDialog
{
    DECLARE_DYNAMIC(CPostScanDlg)
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 182;
    static constexpr int IDC_OPEN = 1024;

    explicit CPostScanDlg(CWnd* pParent = nullptr);
    ~CPostScanDlg() override;

    virtual void OnOpenInImageEditor();

private:
    BVQtDialog* CreateDialogUI();
};

// Runs the Scan dialog; with 1 the pages (the caller owns them) are added to
// the list.
int RunScanDialog(CWnd* pParent, std::vector<DibImage*>& pages, CScannerDeviceManager* pManager);

} // namespace bv
