// "Page Margins": one page layout of the library (name, paper, orientation,
// size and margins), with a page preview whose margin lines can be dragged.
#pragma once

#include "Controls/Static.h"
#include "Dialog.h"
#include "Score/Model/PageFormat.h"

class QSpinBox;

namespace bv {

class CDataExchange;

// The page drawn scaled into the control, with its four margin lines.
class CPagePreviewWnd : public CStatic
{
    DECLARE_MESSAGE_MAP()

public:
    CPagePreviewWnd();
    ~CPagePreviewWnd() override;

    // Margins as left, top, right, bottom widths in page units.
    void SetPage(int nWidth, int nHeight, const CRect& margins, bool bShadow);
    // The page inside the client rectangle and its scale.
    CRect GetPageRect(const CRect& client, double& dScale) const;
    // A client point in page units.
    CPoint ClientToPage(CPoint point) const;
    void Draw(CDC* pDC, const CRect& client);

    int GetPageWidth() const { return m_nWidth; }
    int GetPageHeight() const { return m_nHeight; }
    const CRect& GetMargins() const { return m_margins; }

protected:
    void OnDraw(CDC* pDC) override;

private:
    CRect ClientRect() const;

    int m_nWidth = 0;
    int m_nHeight = 0;
    CRect m_margins{0, 0, 0, 0};
    bool m_bShadow = false;
};

class CPageTemplateSettings : public CDialog
{
    DECLARE_DYNAMIC(CPageTemplateSettings)
    DECLARE_MESSAGE_MAP()

public:
    static constexpr UINT IDD = 131;
    static constexpr int IDC_PAGE_WIDTH = 1152;
    static constexpr int IDC_PAGE_HEIGHT = 1153;
    static constexpr int IDC_LEFT = 1154;
    static constexpr int IDC_RIGHT = 1155;
    static constexpr int IDC_TOP = 1156;
    static constexpr int IDC_BOTTOM = 1157;
    static constexpr int kSpinOffset = 16; // arrow box id = edit id + 16
    static constexpr int IDC_PREVIEW = 1091;
    static constexpr int IDC_NAME = 1185;
    static constexpr int IDC_TYPE = 1137;
    static constexpr int IDC_ORIENTATION = 1138;
    // Bits of the margin lines under the pointer.
    static constexpr int kHotBottom = 1;
    static constexpr int kHotRight = 2;
    static constexpr int kHotTop = 0x10;
    static constexpr int kHotLeft = 0x20;

    explicit CPageTemplateSettings(CWnd* pParent = nullptr);
    ~CPageTemplateSettings() override;

    BOOL OnInitDialog() override;

    // Width and height from the paper kind and orientation.
    void ApplyPaperSize();
    void LoadControls();
    void UpdatePreview();

    PageFormat m_format;
    CString m_strName;
    CPagePreviewWnd m_preview;

    int GetHotBits() const { return m_nHotBits; }
    // The cursor id last set over the dialog (32512 arrow, 32642-32645 sizing).
    int GetCursorId() const { return m_nCursorId; }

    // Length text to page units: the number times the unit, truncated;
    // text that is no number reads 0.
    static std::int32_t ParseLength(const CString& strText, double dUnit);
    static CString FormatLength(std::int32_t nValue, double dUnit);
    static int ToSpinPosition(std::int32_t nValue, double dUnit);

protected:
    void DoDataExchange(CDataExchange* pDX) override;

    void OnLengthTextChanged(UINT nID);
    void OnLengthSpinChanged(UINT nID, NMHDR* pNotify, LRESULT* pResult);
    void OnPaperTypeChanged();
    void OnOrientationChanged();
    void OnMouseMove(UINT nFlags, CPoint point) override;
    BOOL OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message) override;
    void OnLButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonUp(UINT nFlags, CPoint point) override;

private:
    BVQtDialog* CreateDialogUI();
    double Unit() const;
    std::int32_t* LengthOf(int nEditId);
    QSpinBox* SpinOf(int nSpinId) const;
    void ShowLength(int nEditId);
    void SetCursorId(int nId);
    QWidget* PreviewWidget() const;
    // A dialog point in the preview's client coordinates; false outside it.
    bool PreviewPoint(CPoint point, CPoint& client) const;

    bool m_bWritingText = false;
    bool m_bSettingCombos = false;
    int m_nHotBits = 0;
    int m_nCursorId = 32512;
    bool m_bDragging = false;
};

} // namespace bv
