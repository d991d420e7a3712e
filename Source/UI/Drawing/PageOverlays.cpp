// Page images, the note shown when a page image cannot be loaded, and the
// editing overlays of the score view: shape handles and their links, the
// rubber band and the graphical tempo and velocity controllers.
#include "UI/Drawing/ScoreDrawContext.h"

#include "UI/Drawing/DrawArithmetic.h"

#include "GDI/Bitmap.h"
#include "GDI/DC.h"

#include <QPixmap>

#include <algorithm>

namespace bv {

namespace overlays {

// Added to device coordinates without scaling, so the note keeps its line height at any zoom.
constexpr int kNoteBand = 20;
constexpr COLORREF kHandleOutline = 0x555555;
constexpr COLORREF kTempoLevel = 0x0080FF;
constexpr COLORREF kVelocityBar = 0x00AA00;
constexpr int kControllerPen = 3;
// Three and a half spaces below the bottom line of a five-line staff.
constexpr int kVelocityBase = 0x7FF9 << 8;
constexpr int kLabelRole = 4;

} // namespace overlays

// ---------------------------------------------------------------------------
// Page images

void ScoreDrawContext::DrawPagePicture(LayoutKey pageLayout, CBitmap* bitmap, const RECT*)
{
    if (m_pDC == nullptr || bitmap == nullptr || bitmap->GetPixmap() == nullptr)
        return;
    const auto it = m_pageMap.find(pageLayout);
    if (it == m_pageMap.end())
        return;
    // The page supplies just the top left corner; the size is the pixmap's own, so the picture is
    // not stretched to fit. The viewport origin is added by hand: a page edge at 50 with an origin
    // of -20 puts the picture at 30.
    const CRect page = GetPageRect(it->second);
    const CPoint origin = m_pDC->GetViewportOrg();
    const QPixmap& pixmap = *bitmap->GetPixmap();
    const CRect destination(page.left + origin.x, page.top + origin.y, page.left + origin.x + pixmap.width(),
                            page.top + origin.y + pixmap.height());
    m_pDC->DrawBitmap(&destination, bitmap, nullptr);
}

// Splits the text at carriage returns and line feeds and gives a non-empty piece one band.
// "A\r\nB" puts A at the page top + 20 and B at + 40: the empty piece between \r and \n takes no
// band, and neither does a blank line.
void ScoreDrawContext::DrawPageNote(LayoutKey pageLayout, const CString& text, const RECT* clipRectangle)
{
    if (m_pDC == nullptr)
        return;
    const auto it = m_pageMap.find(pageLayout);
    if (it == m_pageMap.end())
        return;
    const CRect page = GetPageRect(it->second);
    // The clip rectangle can narrow the bands and end the note early, but it cannot extend them
    // past the page.
    const int right = clipRectangle != nullptr ? std::min<int>(page.right, clipRectangle->right) : page.right;
    const int limit = clipRectangle != nullptr ? std::min<int>(page.bottom, clipRectangle->bottom) : page.bottom;
    int top = page.top + overlays::kNoteBand;
    const char* p = text.GetString();
    const char* end = p + text.GetLength();
    while (p < end) {
        const char* stop = p;
        while (stop < end && *stop != '\r' && *stop != '\n')
            ++stop;
        if (stop > p) {
            // A band that starts above the limit is still drawn at full height; the first one at
            // or past it ends the note.
            if (top >= limit)
                return;
            CRect band(page.left, top, right, top + overlays::kNoteBand);
            m_pDC->DrawText(CString(p, static_cast<int>(stop - p)), &band, DT_VCENTER);
            top += overlays::kNoteBand;
        }
        p = stop < end ? stop + 1 : end;
    }
}

// ---------------------------------------------------------------------------
// Shape handles and the rubber band

void ScoreDrawContext::DrawShapeHandle(ShapeHandle& handle)
{
    if (m_pDC == nullptr)
        return;
    const int x = DeviceX(handle.x);
    const int y = FinePositionToY(handle.finePosition);
    // Recorded for hit tests wherever it lies, clipped or not.
    handle.deviceX = x;
    handle.deviceY = y;
    PushPen(overlays::kHandleOutline, 0, PS_SOLID);
    PushBrush(GetStateColor(-1, kDrawHighlighted, 0));
    // GDI leaves out the right and bottom edges, so -2 to +3 gives five pixels with the point in
    // the middle.
    m_pDC->Rectangle(x - 2, y - 2, x + 3, y + 3);
    PopBrushes(1);
    PopPens(1);
}

// Converts both points afresh from score coordinates instead of using deviceX and deviceY, so it
// does not depend on DrawShapeHandle having run for either handle.
void ScoreDrawContext::DrawHandleLink(const ShapeHandle& handle, const ShapeHandle* partner)
{
    if (m_pDC == nullptr || partner == nullptr)
        return;
    PushPen(GetStateColor(-1, kDrawHighlighted, 0), 0, PS_DOT);
    m_pDC->MoveTo(DeviceX(handle.x), FinePositionToY(handle.finePosition));
    m_pDC->LineTo(DeviceX(partner->x), FinePositionToY(partner->finePosition));
    PopPens(1);
}

void ScoreDrawContext::DrawDragRectangle(const RECT* rectangle)
{
    if (m_pDC == nullptr || rectangle == nullptr)
        return;
    // A drag upward or to the left arrives with its edges swapped. The copy is put in order and
    // the caller's rectangle stays as it was.
    CRect normal(*rectangle);
    normal.NormalizeRect();
    m_pDC->DrawDragRect(&normal);
}

// ---------------------------------------------------------------------------
// Graphical controllers

void ScoreDrawContext::DrawTempoLevel(int x1, int x2, int finePosition)
{
    if (m_pDC == nullptr)
        return;
    PushPen(overlays::kTempoLevel, overlays::kControllerPen, PS_SOLID);
    const int y = FinePositionToY(finePosition);
    m_pDC->MoveTo(DeviceX(x1), y);
    m_pDC->LineTo(DeviceX(x2), y);
    PopPens(1);
}

// Both ends share one x, so the line is vertical. The fine positions may carry staff flags, which
// FinePositionToY resolves to the staff above or below the current one.
void ScoreDrawContext::DrawControllerLine(int x, int finePosition1, int finePosition2, COLORREF colour)
{
    if (m_pDC == nullptr)
        return;
    PushPen(colour, overlays::kControllerPen, PS_SOLID);
    const int X = DeviceX(x);
    m_pDC->MoveTo(X, FinePositionToY(finePosition1));
    m_pDC->LineTo(X, FinePositionToY(finePosition2));
    PopPens(1);
}

void ScoreDrawContext::DrawControllerLabel(int x, int finePosition, const CString& text)
{
    if (m_pDC == nullptr)
        return;
    // The fonts are prepared for the line spacing of the current staff before the text is put out.
    PrepareStaffFonts(CurrentSpacing());
    TextCentred(DeviceX(x), FinePositionToY(finePosition), overlays::kLabelRole, text);
}

void ScoreDrawContext::DrawVelocityBar(int x, int finePosition)
{
    if (m_pDC == nullptr)
        return;
    PushPen(overlays::kVelocityBar, overlays::kControllerPen, PS_SOLID);
    const int X = DeviceX(x);
    m_pDC->MoveTo(X, FinePositionToY(finePosition));
    // The base carries no staff flag, so the bar stands on the current staff. With a top position
    // of 0x8008, a spacing of 10 and the top line at 100, its foot lies at 15 * 10 / 2 + 100 =
    // 175.
    m_pDC->LineTo(X, FinePositionToY(overlays::kVelocityBase));
    PopPens(1);
}

// The score model's lanes call these.

void ScoreDrawContext::DrawDisplayItem(const DisplayItem&)
{
    // The score model draws its display items through DrawShapeHandle and
    // DrawHandleLink, which need the item's point; the base has none.
}

// The lane calls take y as a fine position, not as a device y, because the routines they forward
// to do the conversion.
void ScoreDrawContext::DrawLaneSegment(int x0, int x1, int y)
{
    DrawTempoLevel(x0, x1, y);
}

void ScoreDrawContext::DrawLaneMarker(int x, int y0, int y1, COLORREF colour)
{
    DrawControllerLine(x, y0, y1, colour);
}

void ScoreDrawContext::DrawLaneText(int x, int y, const CString& text)
{
    DrawControllerLabel(x, y, text);
}

void ScoreDrawContext::DrawVelocityMark(int x, int y)
{
    DrawVelocityBar(x, y);
}

} // namespace bv
