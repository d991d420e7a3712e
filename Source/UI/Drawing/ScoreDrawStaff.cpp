// Staff furniture: the visibility test of chunks, staff lines, brackets and
// braces; the page number, margin frame and the overlays of the line being
// edited. The staff names are text blocks (ScoreDrawTexts.cpp).
#include "UI/Drawing/ScoreDrawContext.h"

#include "UI/Drawing/DrawArithmetic.h"

#include "GDI/DC.h"
#include "WinApi/SystemFunctions.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace bv {

// Compares horizontal extents alone; the top and bottom of both rectangles are ignored. The hit
// rectangle is converted to device units here, while the clip rectangle must already be in them.
bool ScoreDrawContext::IsSegmentVisible(const RECT* hitRectangle, const RECT* clipRectangle) const
{
    // With nothing to compare, the segment counts as visible, so it gets drawn rather than lost.
    if (hitRectangle == nullptr || clipRectangle == nullptr)
        return true;
    const int l = DeviceX(hitRectangle->left);
    const int r = DeviceX(hitRectangle->right);
    const int w = std::abs(r - l);
    // The segment is widened by its own width on both sides, which leaves room for signs that
    // stick out of it. One from 100 to 150 is tested as 50 to 200, and touching the clip edge
    // still counts as visible.
    return !(clipRectangle->right < l - w || r + w < clipRectangle->left);
}

void ScoreDrawContext::DrawStaffLines(int lineCount, int bottomPosition, int hiddenMask, int width,
                                      bool repeatLastSign, bool selected, bool rhythmError, bool fillBackground)
{
    if (m_pDC == nullptr)
        return;
    const StaffGeometry* staff = GetCurrentStaffGeometry();
    const int X = Scaled(m_xOrigin);
    const int W = Scaled(width);
    // The error colour is for the screen: it is suppressed in monochrome and when printing.
    const bool showError = rhythmError && !m_bMonochrome && !m_bPrinting;
    // Selection takes precedence over a rhythm error; the page background is what remains for a
    // plain fill.
    COLORREF background = m_colours[kColourPageBackground];
    if (selected)
        background = m_colours[kColourSelectedMeasure];
    else if (showError)
        background = m_colours[kColourError];
    PushColors(background);
    // The fill has to come before the lines, which it would otherwise cover. It spans from the top
    // line to the bottom line and needs a staff geometry, whereas the lines below are drawn
    // without one.
    if ((selected || showError || fillBackground) && staff != nullptr)
        m_pDC->Rectangle(X, staff->topLineY, X + W, staff->BottomLineY());
    PopColors(1);

    // At least one unit, so that the lines do not vanish at small scales.
    const int v = std::max(1, Scaled(91));
    // The limit of 32 keeps the shift of the mask below within the width of an int.
    for (int i = 0; i < lineCount && i < 32; ++i) {
        // Bit i hides line i, counted from bottomPosition: a mask of 5 hides the first and third
        // lines.
        if (hiddenMask & (1 << i))
            continue;
        // Neighbouring lines are two positions apart, the odd positions being the spaces between
        // them.
        const int y = PositionToY(bottomPosition + 2 * i);
        // Subtracting v / 2 and then adding the full v keeps the thickness exact for odd values: v
        // = 3 gives y - 1 to y + 2. The right end reaches one unit past the width.
        m_pDC->Rectangle(X, y - v / 2, X + W + 1, y - v / 2 + v);
    }
    if (repeatLastSign) {
        PrepareStaffFonts(CurrentSpacing());
        // The middle is taken in score units before the conversion, so it follows the scale.
        GlyphMeasureRepeat(DeviceX(width / 2), PositionToY(0x8004));
    }
}

// deviceX is already in device units, unlike the x of most drawing methods here.
void ScoreDrawContext::DrawBracket(int deviceX, int topY, int bottomY)
{
    if (m_pDC == nullptr)
        return;
    PushColors(GetStateColor(-1, kDrawFullColour, 0));
    const int f = std::max(1, Scaled(274));
    // The bar is f wide and ends 2 * f left of deviceX. With f = 5 it covers deviceX - 15 to
    // deviceX - 10, and the end glyphs start at the bar's left edge.
    m_pDC->Rectangle(deviceX - 3 * f, topY, deviceX - 2 * f, bottomY);
    PrepareStaffFonts(Scaled(914));
    GlyphBracketEnd(deviceX - 3 * f, topY, true);
    GlyphBracketEnd(deviceX - 3 * f, bottomY, false);
    PopColors(1);
}

void ScoreDrawContext::DrawStaffBracket(LayoutKey topStaffRow, LayoutKey bottomStaffRow)
{
    SetCurrentObject(topStaffRow);
    const StaffGeometry* top = GetCurrentStaffGeometry();
    if (top == nullptr)
        return;
    // Taken while the top row is current, because the next SetCurrentObject moves the context to
    // the bottom row. The context stays on that row after the call.
    const int x = Scaled(top->horizontalStart);
    const int topY = top->topLineY;
    SetCurrentObject(bottomStaffRow);
    const StaffGeometry* bottom = GetCurrentStaffGeometry();
    if (bottom == nullptr)
        return;
    DrawBracket(x, topY, bottom->BottomLineY());
}

void ScoreDrawContext::DrawBrace(LayoutKey topStaffRow, LayoutKey bottomStaffRow, bool shifted)
{
    SetCurrentObject(topStaffRow);
    const StaffGeometry* top = GetCurrentStaffGeometry();
    if (top == nullptr)
        return;
    const int t = top->topLineY;
    const int x0 = Scaled(top->horizontalStart);
    SetCurrentObject(bottomStaffRow);
    const StaffGeometry* bottom = GetCurrentStaffGeometry();
    if (bottom == nullptr)
        return;
    const int b = bottom->BottomLineY();
    // Shifting by four bracket units clears a bracket, whose bar in DrawBracket starts three units
    // left of the same x.
    const int x = shifted ? x0 - 4 * std::max(1, Scaled(274)) : x0;
    LOGFONT lf;
    std::memset(&lf, 0, sizeof(lf));
    // A negative height asks GDI for a character height without internal leading. The factor 10/9
    // enlarges the glyph over the span: 900 units between the staves give -1000.
    lf.lfHeight = -MulDiv(b - t, 10, 9);
    // The width is fixed by the scale alone, so a tall brace does not also grow wide.
    lf.lfWidth = Scaled(1524);
    // Copying at most LF_FACESIZE - 1 characters into the zeroed record keeps the name terminated.
    std::strncpy(lf.lfFaceName, "Times New Roman", LF_FACESIZE - 1);
    CFont font;
    if (!font.CreateFontIndirect(&lf) || m_pDC == nullptr)
        return;
    CFont* previous = m_pDC->SelectFont(&font);
    m_pDC->SetBkMode(TRANSPARENT);
    m_pDC->SetTextAlign(TA_RIGHT | TA_BASELINE);
    TEXTMETRIC metrics;
    std::memset(&metrics, 0, sizeof(metrics));
    m_pDC->GetTextMetrics(&metrics);
    // y is the baseline, so raising it by the descent puts the bottom of the character cell on the
    // bottom staff line. The right alignment makes x the brace's right edge.
    m_pDC->TextOut(x, b - metrics.tmDescent, CString("{"));
    // The font must be deselected before it is deleted, as GDI does not allow deleting a selected
    // one.
    m_pDC->SelectFont(previous);
    font.DeleteObject();
}

// ---------------------------------------------------------------------------
// Page number, margin frame and the overlays of the line being edited

void ScoreDrawContext::DrawPageNumber(LayoutKey pageLayout, bool atTop, int margin, int leftMargin, int rightMargin,
                                      int alignment, int number)
{
    if (m_pDC == nullptr)
        return;
    const auto it = m_pageMap.find(pageLayout);
    // A page that is not in the map has no geometry, and nothing is drawn.
    if (it == m_pageMap.end())
        return;
    const PageGeometry& page = m_pages[it->second];
    const double s = m_scale;
    // Score units become device units by scale / 100: a left margin of 1000 on a page at 0 gives
    // 500 at scale 50.
    const int L = TruncToInt((leftMargin + static_cast<double>(page.left)) * s / 100);
    const int R = L + TruncToInt((static_cast<double>(page.right - page.left) - leftMargin - rightMargin) * s / 100);
    // The margin is measured inwards from the chosen edge: down from the top or up from the
    // bottom.
    const int y = atTop ? TruncToInt((static_cast<double>(page.top) + margin) * s) / 100
                        : TruncToInt((static_cast<double>(page.bottom) - margin) * s) / 100;
    PushColors(m_defaultColour);
    CString text;
    text.Format("%i", number);
    const int size = TruncToInt(s * 1000 / 100);
    PrepareFonts(m_pDC, size, size, s);
    // The sign of alignment decides: 0 centres between the margins, negative is left, positive is
    // right.
    if (alignment == 0)
        TextCentred((L + R) / 2, y, 12, text);
    else if (alignment < 0)
        TextLeft(L, y, 12, text);
    else
        TextRight(R, y, 12, text);
    PopColors(1);
}

void ScoreDrawContext::DrawPageFrame(LayoutKey pageLayout, int topMargin, int bottomMargin, int leftMargin,
                                     int rightMargin)
{
    if (m_pDC == nullptr)
        return;
    const auto it = m_pageMap.find(pageLayout);
    if (it == m_pageMap.end())
        return;
    const PageGeometry& page = m_pages[it->second];
    const double s = m_scale;
    const int width = page.right - page.left;
    const int height = page.bottom - page.top;
    PushColors(m_colours[kColourMargins]);
    const int u = TruncToInt((static_cast<double>(leftMargin) + page.left) * s / 100);
    const int v = TruncToInt((static_cast<double>(topMargin) + page.top) * s / 100);
    // The far edges are the near edges plus the scaled inner size. A page 21000 wide with side
    // margins of 1000 at scale 50 runs from 500 to 500 + 9500 = 10000.
    const int w = v + TruncToInt((static_cast<double>(height) - topMargin - bottomMargin) * s / 100);
    const int a = u + TruncToInt((static_cast<double>(width) - leftMargin - rightMargin) * s / 100);
    m_pDC->MoveTo(u, v);
    m_pDC->LineTo(u, w);
    m_pDC->LineTo(a, w);
    m_pDC->LineTo(a, v);
    m_pDC->LineTo(u, v);
    PopColors(1);
}

CRect ScoreDrawContext::DrawSelectionMarker(int x, int yOffset)
{
    if (m_pDC == nullptr)
        return CRect(0, 0, 0, 0);
    const StaffGeometry* staff = GetCurrentStaffGeometry();
    // Without a current staff, yOffset counts from the top of the page.
    const int top = staff != nullptr ? staff->topLineY : GetPageRect(m_currentPage).top;
    PushBrush(GetStateColor(-1, kDrawHighlighted, 0));
    PushPen(GetStateColor(-1, kDrawFullColour, 0), 0, PS_SOLID);
    const int y = top + Scaled(yOffset);
    const int X = DeviceX(x);
    // The triangle is measured in fixed device units, so it keeps its size at any scale. Its tip
    // points right and stops 3 units before X.
    const POINT triangle[3] = {{X - 10, y - 7}, {X - 3, y}, {X - 10, y + 7}};
    m_pDC->Polygon(triangle, 3);
    PopPens(1);
    PopBrushes(1);
    // The bounds of the triangle in device units; without a device context the result is an empty
    // rectangle.
    return CRect(X - 10, y - 7, X - 3, y + 7);
}

void ScoreDrawContext::DrawPartHighlight(LayoutKey topStaffRow, LayoutKey bottomStaffRow)
{
    if (m_pDC == nullptr)
        return;
    SetCurrentObject(topStaffRow);
    const StaffGeometry* top = GetCurrentStaffGeometry();
    if (top == nullptr)
        return;
    const int t = top->topLineY;
    const int a = top->spaceAbove;
    // The left edge comes from the page of the top row and the right edge, read further down, from
    // that of the bottom row.
    const int l = GetPageRect(m_currentPage).left;
    SetCurrentObject(bottomStaffRow);
    const StaffGeometry* bottom = GetCurrentStaffGeometry();
    if (bottom == nullptr)
        return;
    const int b = bottom->BottomLineY();
    const int c = bottom->spaceBelow;
    const int r = GetPageRect(m_currentPage).right;
    const COLORREF background = m_colours[kColourPageBackground];
    COLORREF colour = 0;
    // Each byte of the colour is mixed from seven parts background and one part default colour:
    // 255 over 0 gives 1785 / 8 = 223, a light tint.
    for (int shift = 0; shift < 32; shift += 8) {
        const unsigned p = (background >> shift) & 0xFF;
        const unsigned d = (m_defaultColour >> shift) & 0xFF;
        colour |= static_cast<COLORREF>((7 * p + d) / 8) << shift;
    }
    PushColors(colour);
    m_pDC->Rectangle(l + 10, t - a, r - 10, b + c);
    PopColors(1);
}

void ScoreDrawContext::DrawStaffMargins(LayoutKey topStaffRow, LayoutKey bottomStaffRow)
{
    if (m_pDC == nullptr)
        return;
    SetCurrentObject(topStaffRow);
    const int first = m_currentStaff;
    const int firstPage = m_currentPage;
    SetCurrentObject(bottomStaffRow);
    const int last = m_currentStaff;
    const PageGeometry* page = CurrentPage();
    // Staff indexes count within one page, so a range whose rows lie on different pages cannot be
    // walked and is skipped.
    if (page == nullptr || firstPage != m_currentPage || page->staves.empty())
        return;
    const int n = static_cast<int>(page->staves.size());
    const CRect row = GetPageRect(m_currentPage);
    PushColors(GetStateColor(-1, kDrawHighlighted, 0));
    // Clamping keeps both ends inside the page's staves. If the bottom row comes before the top
    // row, the loop does not run.
    for (int i = std::max(0, first); i <= std::min(last, n - 1); ++i) {
        const StaffGeometry& staff = page->staves[i];
        const int below = staff.BottomLineY() + staff.spaceBelow;
        const int above = staff.topLineY - staff.spaceAbove;
        // The two bars of a staff, each two units thick, mark the outer limits of the space
        // reserved below and above it.
        m_pDC->Rectangle(row.left + 10, below - 1, row.right - 10, below + 1);
        m_pDC->Rectangle(row.left + 10, above - 1, row.right - 10, above + 1);
    }
    PopColors(1);
}

} // namespace bv
