// The image view's mouse tools, the selection tracker, strokes written into
// the page and the selection commands.
#include "ImageEditor/ImageView.h"

#include "CmdUI.h"
#include "GDI/DC.h"
#include "ImageEditor/ImagePictures.h"
#include "WinApi/FileFunctions.h"

#include <QPainter>
#include <QPolygon>

#include <cmath>

namespace bv {

namespace {

// Turns mouse input on the page view into selections, strokes, deskew lines and zoom steps, and
// carries out the selection commands. A press starts a drag in m_tracker, moves change its
// rectangle or the brush points, and the release ends it and writes strokes into the page. Such
// writes render the current image into m_pageBitmap, paint there and have the document rebuild the
// page from it. The tracker's rectangle is in view positions but brush points are in page pixels,
// so ToPage and ToView must run at the right zoom. A lifted or pasted piece floats until it is
// merged or dropped.
constexpr UINT kFlagRight = 0x02;


// A COLORREF holds red in its lowest byte, so 0x0000FF gives pure red, not blue.
QColor ColorOf(COLORREF c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// Only 10 selects the inverting mode, used for marks on the screen. Other values paint the colour
// as it is, which is what strokes written into the page need.
QPainter::CompositionMode ModeOf(int nRop)
{
    return nRop == 10 ? QPainter::RasterOp_NotSourceXorDestination : QPainter::CompositionMode_SourceOver;
}

} // namespace

// ---- tracker --------------------------------------------------------------------------------

int SelectionTracker::HitTest(CPoint point) const
{
    // During a drag the answer stays fixed to the part that was grabbed, even when the pointer
    // leaves it.
    if (m_nDragMode != 0)
        return m_nDragMode;
    // A rectangle whose right or bottom lies before its left or top also counts as empty, so it
    // must be normalised before it can be hit.
    if (m_rect.IsRectEmpty())
        return 0;
    CRect grown = m_rect;
    grown.InflateRect(4, 4);
    if (!grown.PtInRect(point))
        return 0;
    // The border is a band from 4 outside to 4 inside the rectangle. For 100,100 to 200,200 the
    // inner area runs from 104 to 196: (150,150) gives 1, (102,150) gives 2 and (198,198) gives 7.
    // A side of 8 or less leaves no inner area, so such a rectangle can be resized but not grabbed
    // for a move.
    CRect r = m_rect;
    r.DeflateRect(4, 4);
    if (r.PtInRect(point))
        return 1;
    if (point.x <= r.left)
        return point.y >= r.bottom ? 9 : point.y < r.top ? 6 : 2;
    if (point.x >= r.right)
        return point.y >= r.bottom ? 7 : point.y < r.top ? 8 : 3;
    return point.y >= r.bottom ? 5 : 4;
}

// Mode 0 starts a new rectangle collapsed at the point and continues as mode 7, so the press stays
// fixed as top-left while the bottom-right follows the pointer. The capture keeps mouse moves
// coming when the pointer leaves the view; EndDrag must release it.
int SelectionTracker::BeginDrag(CPoint point, CWnd* pView, int nMode, int nStored)
{
    if (nMode == 0) {
        m_rect = CRect(point, point);
        nMode = 7;
    }
    m_nDragMode = nMode;
    m_nStored = nStored;
    if (pView)
        pView->SetCapture();
    m_ptLast = point;
    return nMode;
}

// Edges jump to the point, while a move adds the distance from the previous point: from (50,50) to
// (57,48) shifts the rectangle by 7,-2. Nothing is normalised here, so the rectangle may be
// inverted until EndDrag. Without a drag the call changes nothing.
void SelectionTracker::DragTo(CPoint point)
{
    switch (m_nDragMode) {
    case 1: m_rect.OffsetRect(point.x - m_ptLast.x, point.y - m_ptLast.y); break;
    case 2: m_rect.left = point.x; break;
    case 3: m_rect.right = point.x; break;
    case 4: m_rect.top = point.y; break;
    case 5: m_rect.bottom = point.y; break;
    case 6: m_rect.left = point.x; m_rect.top = point.y; break;
    case 7: m_rect.right = point.x; m_rect.bottom = point.y; break;
    case 8: m_rect.right = point.x; m_rect.top = point.y; break;
    case 9: m_rect.left = point.x; m_rect.bottom = point.y; break;
    default: return;
    }
    m_ptLast = point;
}

// Pass false to keep the direction from start to end: normalising a line from (0,100) to (100,0)
// would turn it into the other diagonal, (0,0) to (100,100). With true, an empty result collapses
// to its top-left corner and 0 is returned; otherwise the return is 1.
int SelectionTracker::EndDrag(bool bNormalize)
{
    m_nDragMode = 0;
    CWnd::ReleaseCapture();
    if (!bNormalize)
        return 1;
    m_rect.NormalizeRect();
    if (m_rect.IsRectEmpty()) {
        m_rect = CRect(m_rect.TopLeft(), m_rect.TopLeft());
        return 0;
    }
    return 1;
}

void SelectionTracker::DrawOutline(CDC* pDC) const
{
    QPainter* pPainter = pDC ? pDC->GetSafeHdc() : nullptr;
    // Tests the sizes for zero instead of using IsRectEmpty, so that a rectangle being dragged up
    // or left, with negative sizes, is still drawn.
    if (!pPainter || m_rect.Width() == 0 || m_rect.Height() == 0)
        return;
    pPainter->save();
    // With a black pen this mode inverts what lies beneath, which keeps the outline visible on
    // both dark and light parts of the page.
    pPainter->setCompositionMode(ModeOf(10));
    pPainter->setPen(QPen(Qt::black, 1));
    pPainter->setBrush(Qt::NoBrush);
    const QPoint corners[5] = {{int(m_rect.left), int(m_rect.top)}, {int(m_rect.right), int(m_rect.top)},
                               {int(m_rect.right), int(m_rect.bottom)}, {int(m_rect.left), int(m_rect.bottom)},
                               {int(m_rect.left), int(m_rect.top)}};
    pPainter->drawPolyline(corners, 5);
    pPainter->restore();
}

void SelectionTracker::DrawLine(CDC* pDC, int nWidth, COLORREF color, int nRop) const
{
    QPainter* pPainter = pDC ? pDC->GetSafeHdc() : nullptr;
    if (!pPainter)
        return;
    pPainter->save();
    pPainter->setCompositionMode(ModeOf(nRop));
    // Qt treats a pen width of 0 as a cosmetic pen, so the width is kept at 1 or more.
    pPainter->setPen(QPen(ColorOf(color), std::max(1, nWidth), Qt::SolidLine, Qt::SquareCap));
    pPainter->drawLine(QPoint(m_rect.left, m_rect.top), QPoint(m_rect.right, m_rect.bottom));
    pPainter->restore();
}

// ---- marks and strokes ----------------------------------------------------------------------

void CImageView::DrawToolMarks(CDC* pDC)
{
    CImageDoc* pDoc = GetDocument();
    QPainter* pPainter = pDC ? pDC->GetSafeHdc() : nullptr;
    if (!pDoc || !pPainter)
        return;
    // The pen width is in page pixels and is scaled to the view, rounded up so that a thin pen
    // doesn't vanish: width 2 at 33 percent is 0.66 and becomes 1, at 200 percent it is 4.
    const int w = static_cast<int>(std::ceil(GetZoomPercent() / 100.0 * pDoc->GetPenWidth()));
    switch (pDoc->GetTool()) {
    case 1: m_tracker.DrawOutline(pDC); break;
    case 2: m_tracker.DrawLine(pDC, w, 0, 10); break;
    case 3:
        if (!m_tracker.m_points.empty()) {
            QPolygon line;
            for (const CPoint& p : m_tracker.m_points)
                line << QPoint(ToView(p.x), ToView(p.y));
            pPainter->save();
            pPainter->setPen(QPen(ColorOf(pDoc->GetPenColor()), w, Qt::SolidLine, Qt::SquareCap));
            // A polyline needs two points to show anything, so a press without a move is drawn as
            // a point.
            if (line.size() == 1)
                pPainter->drawPoint(line.front());
            else
                pPainter->drawPolyline(line);
            pPainter->restore();
        }
        break;
    // Red in the inverting mode shows as red on white and as cyan on black.
    case 4: m_tracker.DrawLine(pDC, 1, 0x0000FF, 10); break;
    default: break;
    }
}

// Uses up the point list while drawing, so a second call for the same stroke draws nothing. The
// points are page pixels already and need no scaling.
void CImageView::DrawBrushStroke(CBitmap* pPage)
{
    CImageDoc* pDoc = GetDocument();
    if (!pDoc || !pPage || !pPage->GetRawBits() || m_tracker.m_points.empty())
        return;
    ImagePainter painter(pPage->GetRawBits(), pPage->GetRawWidth(), pPage->GetRawHeight());
    painter.setPen(QPen(ColorOf(pDoc->GetPenColor()), pDoc->GetPenWidth(), Qt::SolidLine, Qt::SquareCap));
    const CPoint first = m_tracker.m_points.front();
    m_tracker.m_points.pop_front();
    if (m_tracker.m_points.empty()) {
        // One dot of the pen width.
        const int w = std::max(1, pDoc->GetPenWidth());
        // The square is centred on the point: width 5 at (10,10) covers 8 to 12 both ways.
        painter.fillRect(QRect(first.x - w / 2, first.y - w / 2, w, w), ColorOf(pDoc->GetPenColor()));
        return;
    }
    QPoint from(first.x, first.y);
    while (!m_tracker.m_points.empty()) {
        const CPoint p = m_tracker.m_points.front();
        m_tracker.m_points.pop_front();
        painter.drawLine(from, QPoint(p.x, p.y));
        from = QPoint(p.x, p.y);
    }
}

// Writes the current tool's result into the bitmap: the floating piece for tool 1, the line for 2,
// the brush for 3. It neither saves an undo image nor rebuilds the page; CommitStroke does the
// rebuild and its callers see to undo.
void CImageView::DrawStrokeOnPage(CBitmap* pPage)
{
    CImageDoc* pDoc = GetDocument();
    if (!pDoc || !pPage || !pPage->GetRawBits())
        return;
    CRect rect = ToPage(m_tracker.m_rect);
    switch (pDoc->GetTool()) {
    case 1: {
        DibImage* pFloating = pDoc->GetFloatingImage();
        if (!pFloating)
            return;
        // The selection frame lies one view pixel outside the piece, so it is shrunk before
        // conversion. A piece 100 by 50 pasted at 50 percent has the frame -1,-1 to 51,26, which
        // shrinks to 0,0 to 50,25 and converts to 0,0 to 100,50.
        rect = m_tracker.m_rect;
        rect.DeflateRect(1, 1);
        rect = ToPage(rect);
        CBitmap piece;
        // The thresholded copy belongs to this function and is freed as soon as the bitmap has
        // been made from it.
        DibImage* pShown = m_bFloatingShownBilevel ? ThresholdedCopy(pFloating) : nullptr;
        const bool bMade = BitmapFromImage(&piece, pShown ? pShown : pFloating);
        FreeDibImage(pShown);
        if (!bMade)
            return;
        if (pDoc->GetSelectionMode() == kSelectionTransparent)
            piece.MakeTransparent();
        if (!piece.GetPixmap())
            return;
        ImagePainter painter(pPage->GetRawBits(), pPage->GetRawWidth(), pPage->GetRawHeight());
        rect.NormalizeRect();
        painter.drawPixmap(QRect(rect.left, rect.top, rect.Width(), rect.Height()), *piece.GetPixmap());
        Invalidate();
        break;
    }
    case 2: {
        CDC dc;
        if (!dc.AttachBitmapBits(pPage))
            return;
        // This temporary tracker holds the line in page pixels, so the drawing code for the screen
        // serves the page too, with the unscaled pen width.
        SelectionTracker line(rect);
        line.DrawLine(&dc, pDoc->GetPenWidth(), pDoc->GetPenColor(), 13);
        break;
    }
    case 3: DrawBrushStroke(pPage); break;
    default: break;
    }
}

// Renders the page afresh, draws the stroke or floating piece on it and rebuilds the page from the
// result. The tracker and the floating image must still be in place when it runs, so callers clear
// them afterwards.
bool CImageView::CommitStroke()
{
    CImageDoc* pDoc = GetDocument();
    DibImage* pPage = pDoc ? pDoc->GetCurrentImage() : nullptr;
    if (!pPage)
        return false;
    if (!BitmapFromImage(&m_pageBitmap, pPage))
        return false;
    DrawStrokeOnPage(&m_pageBitmap);
    // The bitmap is only pixels, so the resolution is taken from the old page's header and passed
    // along to the rebuild.
    const int nXPels = pPage->header->biXPelsPerMeter;
    const int nYPels = pPage->header->biYPelsPerMeter;
    const bool bOk = pDoc->RebuildPageFromBitmap(pDoc->GetCurrentPageSlot(), m_pageBitmap, nXPels, nYPels);
    Invalidate();
    pDoc->SetModifiedFlag(TRUE);
    pDoc->UpdateAllViews(nullptr, 0, nullptr);
    return bOk;
}

// Builds the view-sized bitmap of the floating piece. With no image given it uses the document's
// floating image, and lifts the selection first if there is none. With bLift the source area is
// then whitened, which makes the drag a move; without it the page keeps its pixels and the drag
// makes a copy.
bool CImageView::MakeFloatingBitmap(bool bLift, DibImage* pImage)
{
    CImageDoc* pDoc = GetDocument();
    if (!pDoc)
        return false;
    CRect source = m_tracker.m_rect;
    source.DeflateRect(1, 1);
    source = ToPage(source);
    if (!pImage && !pDoc->GetFloatingImage()) {
        if (!pDoc->LiftSelection(source))
            return false;
    }
    if (!pImage)
        pImage = pDoc->GetFloatingImage();
    if (!pImage)
        return false;
    if (!m_pFloatingBitmap)
        m_pFloatingBitmap = std::make_unique<CBitmap>();
    const int w = GetImageWidth(pImage);
    const int h = GetImageHeight(pImage);
    // The bitmap is made for the current zoom. The lower bound matters for small pieces: 10 pixels
    // at 8 percent scale to 0 and are kept at 1.
    BitmapFromImageRect(m_pFloatingBitmap.get(), pImage, CRect(0, 0, w, h),
                        CRect(0, 0, std::max(1, ToView(w)), std::max(1, ToView(h))));
    // Must follow the lift, which needs the pixels that are whitened here.
    if (bLift)
        EraseRect(source);
    return true;
}

// Takes page pixels, not view positions. Undo and the modified flag are left to the caller.
bool CImageView::EraseRect(const CRect& rect)
{
    CImageDoc* pDoc = GetDocument();
    DibImage* pPage = pDoc ? pDoc->GetCurrentImage() : nullptr;
    if (!pPage || !BitmapFromImage(&m_pageBitmap, pPage))
        return false;
    {
        // The inner block ends the painter before the rebuild reads the bitmap.
        ImagePainter painter(m_pageBitmap.GetRawBits(), m_pageBitmap.GetRawWidth(), m_pageBitmap.GetRawHeight());
        CRect r = rect;
        r.NormalizeRect();
        painter.fillRect(QRect(r.left, r.top, r.Width(), r.Height()), Qt::white);
    }
    const bool bOk = pDoc->RebuildPageFromBitmap(pDoc->GetCurrentPageSlot(), m_pageBitmap,
                                                 pPage->header->biXPelsPerMeter, pPage->header->biYPelsPerMeter);
    if (bOk)
        pDoc->UpdateAllViews(nullptr, 0, nullptr);
    return bOk;
}

// Discards a floating piece without writing it into the page; CommitStroke has to run first if it
// should be kept.
void CImageView::DropSelection()
{
    m_pFloatingBitmap.reset();
    if (CImageDoc* pDoc = GetDocument(); pDoc && pDoc->GetFloatingImage())
        pDoc->DropFloatingImage();
    m_tracker.m_rect.SetRectEmpty();
    Invalidate();
}

// ---- mouse ----------------------------------------------------------------------------------

void CImageView::StepZoom(int nDelta, CPoint ptView, int nLowest)
{
    CWaitStatus wait;
    const int nNext = m_nZoom + nDelta;
    // Steps past either end of the zoom table are ignored. Left clicks pass 0 as the lowest index
    // and right clicks 1, so right clicks stop at 10 percent and don't reach 8.
    if (nNext > 11 || nNext < nLowest)
        return;
    // Must come before the zoom changes, since ToPage uses the current one: view position 100 at
    // 50 percent is page pixel 200, but would be read as 100 once the zoom is 100 percent.
    m_ptCentre = ToPage(ptView);
    m_nZoom = nNext;
    m_bCentrePending = true;
    if (CImageDoc* pDoc = GetDocument())
        pDoc->UpdateAllViews(nullptr, 0, nullptr);
}

void CImageView::OnLButtonDown(UINT, CPoint point)
{
    CImageDoc* pDoc = GetDocument();
    if (!pDoc)
        return;
    const CPoint p = ViewPosition(point);
    switch (pDoc->GetTool()) {
    case 1: {
        const int h = m_tracker.HitTest(p);
        if (h == 1) {
            if (!pDoc->GetFloatingImage()) {
                CWaitStatus wait;
                Invalidate();
                // Remembered so that OnMouseMove can show how far the piece has travelled.
                m_ptLiftOrigin = m_tracker.m_rect.TopLeft();
                MakeFloatingBitmap(true, nullptr);
            }
            m_tracker.BeginDrag(p, this, 1, 0);
        } else if (h >= 2) {
            // A floating piece can be moved but not resized.
            if (!pDoc->GetFloatingImage())
                m_tracker.BeginDrag(p, this, h, 0);
        } else {
            if (pDoc->GetFloatingImage()) {
                CWaitStatus wait;
                // A press outside merges the piece. This has to happen before the image is dropped
                // and before BeginDrag replaces the rectangle that says where the piece goes.
                CommitStroke();
                pDoc->DropFloatingImage();
                m_pFloatingBitmap.reset();
                m_bFloatingShownBilevel = false;
            }
            pDoc->UpdateAllViews(nullptr, 0, nullptr);
            m_tracker.BeginDrag(p, this, 0, 0);
        }
        break;
    }
    case 3:
        m_tracker.m_points.clear();
        m_tracker.m_points.push_back(ToPage(p));
        [[fallthrough]];
    case 2:
    case 4:
        m_tracker.BeginDrag(p, this, m_tracker.HitTest(p) == 0 ? 0 : 0, 0);
        Invalidate();
        break;
    case 5: StepZoom(+1, p, 0); break;
    default: break;
    }
}

void CImageView::OnMouseMove(UINT nFlags, CPoint point)
{
    CImageDoc* pDoc = GetDocument();
    if (!pDoc)
        return;
    const CPoint p = ViewPosition(point);
    if (!(nFlags & (0x01 | kFlagRight))) {
        ShowPositionPane(ToPage(p));
        return;
    }
    CRect client;
    GetClientRect(&client);
    int dx = 0;
    int dy = 0;
    const bool bNearRight = point.x > client.right - 10;
    const bool bNearLeft = point.x < client.left + 10;
    const bool bNearBottom = point.y > client.bottom - 10;
    const bool bNearTop = point.y < client.top + 10;
    // Each move with a button down within 10 pixels of an edge scrolls by 10: in a client 400
    // wide, x = 395 scrolls right. In a client so narrow that both edges are near, neither wins.
    if (bNearRight != bNearLeft)
        dx = bNearRight ? 10 : -10;
    if (bNearBottom != bNearTop)
        dy = bNearBottom ? 10 : -10;
    if (dx || dy)
        OnScrollBy(CSize(dx, dy), TRUE);

    const bool bRight = (nFlags & kFlagRight) != 0;
    switch (pDoc->GetTool()) {
    case 1:
        if (pDoc->GetFloatingImage()) {
            // Repainting the old and the new place removes the piece from where it was without
            // redrawing the whole view.
            RepaintRect(m_tracker.m_rect);
            m_tracker.DragTo(p);
            RepaintRect(m_tracker.m_rect);
            ShowPositionPane(ToPage(p));
            // While a piece floats, the size pane shows its offset from the lift origin: from
            // 40,40 to 90,40 at 50 percent reads 100,0.
            ShowSizePane(ToPage(m_tracker.m_rect.left - m_ptLiftOrigin.x),
                         ToPage(m_tracker.m_rect.top - m_ptLiftOrigin.y));
        } else if (!bRight) {
            m_tracker.DragTo(p);
            Invalidate();
            CRect r = m_tracker.m_rect;
            r.NormalizeRect();
            if (!r.IsRectEmpty()) {
                ShowPositionPane(ToPage(r.TopLeft()));
                ShowSizePane(std::abs(ToPage(r.Width())), std::abs(ToPage(r.Height())));
            }
        }
        break;
    case 2:
    case 4:
        if (!bRight) {
            m_tracker.DragTo(p);
            Invalidate();
            if (!m_tracker.m_rect.IsRectNull()) {
                const CPoint start = ToPage(m_tracker.m_rect.TopLeft());
                ShowPositionPane(CPoint(std::abs(start.x), std::abs(start.y)));
                // For lines the size pane shows the pointer's page position, next to the start
                // point in the position pane.
                ShowSizePane(std::abs(ToPage(p.x)), std::abs(ToPage(p.y)));
            }
        }
        break;
    case 3:
        if (nFlags & 0x01) {
            m_tracker.DragTo(p);
            Invalidate();
            // Collapses the rectangle onto the pointer, because the stroke's shape is kept in the
            // point list alone.
            m_tracker.m_rect.left = p.x;
            m_tracker.m_rect.top = p.y;
            m_tracker.m_points.push_back(ToPage(p));
            ShowPositionPane(ToPage(p));
        }
        break;
    default: break;
    }
}

void CImageView::OnLButtonUp(UINT, CPoint point)
{
    CImageDoc* pDoc = GetDocument();
    if (!pDoc)
        return;
    (void)point;
    // Copied before EndDrag normalises the rectangle, because the deskew line needs its real start
    // and end.
    const CRect raw = m_tracker.m_rect;
    switch (pDoc->GetTool()) {
    case 1:
        m_tracker.EndDrag(true);
        if (!pDoc->GetFloatingImage() && pDoc->GetCurrentImage()) {
            const DibImage* pPage = pDoc->GetCurrentImage();
            CRect page(0, 0, ToView(GetImageWidth(pPage)), ToView(GetImageHeight(pPage)));
            // The selection is cut to the page plus a margin of one, which the later shrink by one
            // takes off again. A page 1000 by 800 at 50 percent gives -1,-1 to 501,401, so a
            // selection 300,300 to 600,500 ends at 501,401. One wholly outside the page becomes
            // empty.
            page.InflateRect(1, 1);
            CRect cut;
            cut.IntersectRect(&m_tracker.m_rect, &page);
            if (!m_tracker.m_rect.IsRectEmpty())
                m_tracker.m_rect = cut;
            if (!cut.IsRectEmpty())
                ShowPositionPane(ToPage(cut.TopLeft()));
        }
        break;
    case 2:
    case 3: {
        CWaitStatus wait;
        // The line keeps its direction; the brush's rectangle is normalised.
        m_tracker.EndDrag(pDoc->GetTool() == 3);
        // The undo image has to be taken before the page changes; if that fails, the stroke is not
        // written.
        if (pDoc->SaveUndoImage()) {
            CommitStroke();
            m_tracker.m_rect.SetRectEmpty();
        }
        break;
    }
    case 4: {
        CWaitStatus wait;
        m_tracker.EndDrag(true);
        pDoc->DeskewByLine(ToPage(raw.TopLeft()), ToPage(raw.BottomRight()));
        m_tracker.m_rect.SetRectEmpty();
        break;
    }
    default: break;
    }
}

void CImageView::OnRButtonDown(UINT, CPoint point)
{
    CImageDoc* pDoc = GetDocument();
    if (!pDoc)
        return;
    const CPoint p = ViewPosition(point);
    if (pDoc->GetTool() == 1) {
        const int h = m_tracker.HitTest(p);
        if (h == 1) {
            if (!pDoc->GetFloatingImage()) {
                m_ptLiftOrigin = m_tracker.m_rect.TopLeft();
                Invalidate();
                // Unlike the left button, this lifts without whitening, so a right drag leaves the
                // original in place and moves a copy.
                MakeFloatingBitmap(false, nullptr);
            }
            m_tracker.BeginDrag(p, this, 1, 0);
        } else if (!pDoc->GetFloatingImage()) {
            m_tracker.BeginDrag(p, this, h, 0);
        }
    } else if (pDoc->GetTool() == 5) {
        StepZoom(-1, p, 1);
    }
}

void CImageView::OnRButtonUp(UINT, CPoint)
{
    // Only a move is ended here.
    if (m_tracker.m_nDragMode == 1)
        m_tracker.EndDrag(true);
}

// ---- selection commands ---------------------------------------------------------------------

void CImageView::OnUpdateSelectionCommand(CCmdUI* pCmdUI)
{
    CImageDoc* pDoc = GetDocument();
    // Works on a normalised copy, so the commands are enabled for a rectangle still being dragged
    // up or left and the drag itself isn't disturbed.
    CRect r = m_tracker.m_rect;
    r.NormalizeRect();
    pCmdUI->Enable(pDoc && pDoc->GetTool() == 1 && !r.IsRectEmpty());
}

void CImageView::OnUpdatePaste(CCmdUI* pCmdUI)
{
    pCmdUI->Enable(IsClipboardFormatAvailable(CF_DIB));
}

void CImageView::OnCrop()
{
    CImageDoc* pDoc = GetDocument();
    if (!pDoc || m_tracker.m_rect.IsRectEmpty())
        return;
    CWaitStatus wait;
    CRect r = m_tracker.m_rect;
    r.NormalizeRect();
    pDoc->CropToSelection(ToPage(r), true);
    m_tracker.m_rect.SetRectEmpty();
    m_pFloatingBitmap.reset();
    pDoc->UpdateAllViews(nullptr, 0, nullptr);
}

void CImageView::OnCopy()
{
    CImageDoc* pDoc = GetDocument();
    if (!pDoc || pDoc->GetTool() != 1)
        return;
    // Ending a running drag normalises the rectangle; otherwise an inverted one would count as
    // empty below.
    if (m_tracker.m_nDragMode != 0)
        m_tracker.EndDrag(true);
    if (m_tracker.m_rect.IsRectEmpty())
        return;
    CWaitStatus wait;
    pDoc->CopySelectionToClipboard(ToPage(m_tracker.m_rect));
}

void CImageView::OnCut()
{
    CutOrErase(true);
}

void CImageView::OnErase()
{
    CutOrErase(false);
}

// A floating piece is simply dropped and the page stays as it is. Otherwise the undo image is
// saved first, and if that fails neither the clipboard nor the page is touched.
void CImageView::CutOrErase(bool bToClipboard)
{
    CImageDoc* pDoc = GetDocument();
    if (!pDoc || pDoc->GetTool() != 1)
        return;
    if (m_tracker.m_nDragMode != 0)
        m_tracker.EndDrag(true);
    if (m_tracker.m_rect.IsRectEmpty())
        return;
    CWaitStatus wait;
    if (pDoc->GetFloatingImage()) {
        if (bToClipboard)
            pDoc->CopySelectionToClipboard(ToPage(m_tracker.m_rect));
        // Dropped only after the copy to the clipboard, while the piece still exists.
        pDoc->DropFloatingImage();
        m_pFloatingBitmap.reset();
    } else {
        if (!pDoc->SaveUndoImage())
            return;
        if (bToClipboard)
            pDoc->CopySelectionToClipboard(ToPage(m_tracker.m_rect));
        CRect inner = m_tracker.m_rect;
        inner.DeflateRect(1, 1);
        EraseRect(ToPage(inner));
    }
    m_tracker.m_rect.SetRectEmpty();
    pDoc->SetModifiedFlag(TRUE);
    Invalidate();
}

void CImageView::OnPaste()
{
    CImageDoc* pDoc = GetDocument();
    if (!pDoc)
        return;
    CWaitStatus wait;
    if (m_tracker.m_nDragMode != 0)
        m_tracker.EndDrag(false);
    m_tracker.m_rect.SetRectEmpty();
    // Saved now because OnLButtonDown later merges the piece without saving an undo image of its
    // own.
    if (!pDoc->SaveUndoImage())
        return;
    if (!pDoc->PasteFromClipboard())
        return;
    DibImage* pFloating = pDoc->GetFloatingImage();
    const CPoint scroll = GetScrollPosition();
    // Places the piece at the top-left of the visible part of the page, whatever the scroll
    // position.
    m_tracker.m_rect = CRect(scroll.x, scroll.y, scroll.x + ToView(GetImageWidth(pFloating)),
                             scroll.y + ToView(GetImageHeight(pFloating)));
    // Adds the one-pixel frame that DrawStrokeOnPage takes off again when the piece is merged.
    m_tracker.m_rect.InflateRect(1, 1);
    m_ptLiftOrigin = m_tracker.m_rect.TopLeft();
    MakeFloatingBitmap(false, pFloating);
    Invalidate();
}

void CImageView::OnSelectAll()
{
    CImageDoc* pDoc = GetDocument();
    const DibImage* pPage = pDoc ? pDoc->GetCurrentImage() : nullptr;
    if (!pPage)
        return;
    // Copy, cut and erase work only with tool 1, so the selection tool is made current first.
    pDoc->SetTool(1);
    m_tracker.m_rect = CRect(0, 0, ToView(GetImageWidth(pPage)), ToView(GetImageHeight(pPage)));
    m_tracker.m_rect.NormalizeRect();
    RepaintRect(m_tracker.m_rect);
}

void CImageView::OnCancelSelection()
{
    if (!m_tracker.m_rect.IsRectEmpty()) {
        m_tracker.EndDrag(true);
        m_tracker.m_rect.SetRectEmpty();
    }
    // Cleared whatever the rectangle holds, since a brush stroke keeps its rectangle collapsed and
    // would otherwise leave its points behind.
    m_tracker.m_points.clear();
    m_bFloatingShownBilevel = false;
    OnUpdate(nullptr, 0, nullptr);
}

} // namespace bv
