// The Scan View Window: a small tool window beside the score view showing an
// enlarged part of the scanned page (or of the score) around a point. The
// window keeps the state and the scaled page image; its owner paints.
#pragma once

#include "Dialog.h"
#include "GDI/Bitmap.h"

#include "ImageEditor/ImageHolders.h"
#include "UI/View/ScanViewWindow.h"

namespace bv {

class CDC;
class CMenu;

class CZoomWnd : public CDialog
{
    Q_OBJECT
    DECLARE_MESSAGE_MAP()

public:
    // Flags word.
    static constexpr unsigned kZoomModeMask = 0xFF;
    static constexpr unsigned kImageView = 0x100;
    static constexpr unsigned kScoreView = 0x200;
    static constexpr unsigned kSuppress = 0x8000;
    static constexpr unsigned kFollow = 0x10000;
    static constexpr unsigned kInitialFlags = 0x10102;
    // Profile keys (resource strings).
    static constexpr UINT kFlagsKey = 296;
    static constexpr UINT kRectKey = 297;
    // Command sent to the owner for a close request.
    static constexpr UINT kToggleCommand = 288;
    static constexpr UINT kPopupMenu = 380;
    static constexpr int kPathSize = 260;

    struct ZoomModeEntry
    {
        unsigned mask;
        unsigned value;
        UINT command;
    };
    static const ZoomModeEntry kZoomModes[4];

    explicit CZoomWnd(CWnd* pParent = nullptr);
    ~CZoomWnd() override;

    bool IsOpen() const { return m_bOpen; }
    void SetOpen(bool bOpen) { m_bOpen = bOpen; }

    unsigned GetFlags() const { return m_nFlags; }
    void SetFlags(unsigned nFlags) { m_nFlags = nFlags; }
    unsigned GetViewFlags() const { return m_nFlags & 0xFF00u; }
    // Both masks are taken within bits 8 to 15; no repaint.
    void SetViewFlags(unsigned nClear, unsigned nSet);
    unsigned GetFollowFlags() const { return m_nFlags & 0xFF0000u; }

    // Index of the first table entry with the command, -1 when none.
    static int ZoomModeFromCommand(UINT nCommand);
    unsigned IsZoomModeSet(int nIndex) const;
    // -1 for an index outside 0 to 3, else the index.
    int SetZoomMode(int nIndex);
    int GetZoomPercent() const;

    CPoint GetRegion() const { return m_ptCentre; }
    // 0 when the suppress bit swallowed the call, else 1.
    BOOL SetRegion(const CPoint* pCentre, int nTag, int nUnused = 0);
    int GetTag() const { return m_nTag; }

    // TRUE only when a new image was loaded.
    BOOL LoadImagePage(const char* lpszPath, int nPage);
    const char* GetImagePath() const { return m_szPath; }
    int GetImagePage() const { return m_nPage; }
    CGear* GetImageHolder();
    // The page scaled to the percentage, kept until another percentage or
    // page is asked for; null without an image.
    CBitmap* GetScaledBitmap(int nPercent);

    BOOL OnInitDialog() override;
    void OnShowWindow(BOOL bShow, UINT nStatus) override;
    void OnClose() override;
    void OnDraw(CDC* pDC) override;
    void OnInitMenu(CMenu* pMenu) override;
    void OnRButtonDown(UINT nFlags, CPoint point) override;
    void OnWidgetAttached() override;
    // WM_SYSCOMMAND: taken and ignored.
    void OnSysCommand(WPARAM wParam, LPARAM lParam);

protected:
    // Makes the form's paint frame paint through OnDraw.
    void AttachPaintFrame();

public:
    void Repaint();

private:
    BVQtDialog* CreateDialogUI();
    void GiveFocusToMainWindow();

    bool m_bOpen = false;
    unsigned m_nFlags = kInitialFlags;
    char m_szPath[kPathSize] = {};
    int m_nPage = 0;
    CGear m_gear;
    int m_nCachedPercent = 0;
    CBitmap m_scaled;
    CPoint m_ptCentre{0, 0};
    int m_nTag = 0;
};

// The window as the score view sees it.
class ZoomWndScanView : public IScanViewWindow
{
public:
    explicit ZoomWndScanView(CZoomWnd& wnd) : m_wnd(wnd) {}
    bool IsOpen() const override { return m_wnd.IsOpen(); }
    void SetOpen(bool bOpen) override { m_wnd.SetOpen(bOpen); }
    bool IsVisible() const override;
    void Show(bool bShow) override;
    unsigned GetFlags() const override { return m_wnd.GetFlags(); }
    void SetViewFlags(unsigned nClear, unsigned nSet) override { m_wnd.SetViewFlags(nClear, nSet); }
    void SetZoomMode(int nIndex) override { m_wnd.SetZoomMode(nIndex); }
    bool IsZoomModeSet(int nIndex) const override { return m_wnd.IsZoomModeSet(nIndex) != 0; }
    int GetZoomPercent() const override { return m_wnd.GetZoomPercent(); }
    CPoint GetRegion() const override { return m_wnd.GetRegion(); }
    void SetRegion(CPoint ptCentre, int nTag) override { m_wnd.SetRegion(&ptCentre, nTag); }
    CRect GetClientArea() const override;
    void LoadImagePage(const char* lpszPath, int nPage) override { m_wnd.LoadImagePage(lpszPath, nPage); }
    void UnloadImage() override { m_wnd.GetImageHolder()->FreeImages(); }
    bool HasImage() const override;
    CBitmap* GetScaledBitmap(int nPercent) override { return m_wnd.GetScaledBitmap(nPercent); }
    void SetPainter(IScanViewPainter* pPainter) override;
    IScanViewPainter* GetPainter() const override;
    void Repaint() override;

private:
    CZoomWnd& m_wnd;
};

} // namespace bv
