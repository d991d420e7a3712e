// CImageDoc's page operations: rotation and deskewing, conversion to black
// and white, image information, lifting and cropping, pages rebuilt from an
// edited bitmap, scanned pages and the clipboard.
#include "ImageEditor/ImageDoc.h"

#include "GDI/Bitmap.h"
#include "ImageEditor/ImageInfoDlg.h"
#include "ImageEditor/ImagePictures.h"
#include "ImageEditor/ImageRotation.h"
#include "ImageEditor/RotateDlg.h"
#include "ImageEditor/ThresholdDlg.h"
#include "WinApi/FileFunctions.h"
#include "WinApi/WindowFunctions.h"

#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QTransform>

#include <cmath>
#include <memory>
#include <numbers>

namespace bv {

namespace {


// Replaces the image in the slot, freeing the old one.
void ReplaceSlot(DibImage** ppSlot, DibImage* pImage)
{
    // The slot owns its image, so any other pointer to the old page dangles after this call. The
    // new image must not be the one already in the slot, since it would be freed and then stored.
    FreeDibImage(*ppSlot);
    *ppSlot = pImage;
}

// The rectangle's block of the page, right and bottom limited to the last
// column and row.
DibImage* CopyLimited(const DibImage* pPage, CRect rect)
{
    rect.right = std::min<LONG>(rect.right, GetImageWidth(pPage) - 1);
    rect.bottom = std::min<LONG>(rect.bottom, GetImageHeight(pPage) - 1);
    // A rectangle drawn backwards has a negative width or height and gives null here; it is not
    // normalized first. A negative left or top is refused as well, not clipped to 0.
    if (rect.left < 0 || rect.top < 0 || rect.Width() <= 0 || rect.Height() <= 0)
        return nullptr;
    return CopyImageRect(pPage, rect.left, rect.top, rect.Width(), rect.Height());
}

} // namespace

// ---- rotation -------------------------------------------------------------------------------

bool RotateBilevelInCanvas(DibImage** ppSlot, double dAngle)
{
    if (!ppSlot || !*ppSlot)
        return false;
    DibImage* pPage = *ppSlot;
    const int w = GetImageWidth(pPage);
    const int h = GetImageHeight(pPage);
    CBitmap picture;
    if (!BitmapFromImage(&picture, pPage))
        return false;
    // The QImage only wraps the bitmap's pixels, 4 bytes each, without copying them, so picture
    // has to stay alive while source is in use.
    const QImage source(reinterpret_cast<const uchar*>(picture.GetRawBits()), w, h, w * 4,
                        QImage::Format_ARGB32_Premultiplied);
    // Fast transformation picks existing pixels without blending, so a black and white page gets
    // no gray edges. The result is the bounding box of the turned page, with transparent corners.
    const QImage turned = source.transformed(QTransform().rotate(dAngle), Qt::FastTransformation);
    CBitmap canvas;
    auto* pCanvas = new (std::nothrow) std::uint32_t[size_t(w) * h];
    if (!pCanvas)
        return false;
    // Opaque black underneath is what shows through the transparent corners of the turned picture.
    std::fill_n(pCanvas, size_t(w) * h, 0xFF000000u);
    {
        ImagePainter painter(pCanvas, w, h);
        // Takes the middle of the turned picture, which keeps the page's centre in place. A 100 x
        // 80 page that turns into 110 x 90 is read from offset (5, 5).
        const QRect from((turned.width() - w) / 2, (turned.height() - h) / 2, w, h);
        painter.drawImage(QRect(0, 0, w, h), turned, from);
    }
    // The canvas's pixels as a 1:1 picture of the page's size.
    std::vector<unsigned char> bits(size_t(GetImageStride(pPage)) * h, 0);
    // The page's own stride serves as the row length of the packed bits, so the page must be 1 bit
    // per pixel.
    const int nStride = GetImageStride(pPage);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::uint32_t px = pCanvas[size_t(y) * w + x];
            // The mean of the three colour bytes decides: up to 127 sets the bit, 128 and above
            // leaves it 0. Rows are stored bottom up and the leftmost pixel is the high bit, so x
            // = 10 lands in byte 1 with mask 0x20.
            const int level = (int(px & 0xFF) + int((px >> 8) & 0xFF) + int((px >> 16) & 0xFF)) / 3;
            if (level <= 127)
                bits[size_t(h - 1 - y) * nStride + (x >> 3)] |= static_cast<unsigned char>(0x80 >> (x & 7));
        }
    delete[] pCanvas;
    if (!canvas.CreateFromBits(w, h, bits.data(), false, false))
        return false;
    // The resolution is read from the old header here because ReplaceSlot frees that page.
    DibImage* pNew = ImageFromBitmap(canvas, true, pPage->header->biXPelsPerMeter, pPage->header->biYPelsPerMeter);
    if (!pNew)
        return false;
    ReplaceSlot(ppSlot, pNew);
    return true;
}

// Turns the current page in its slot, either growing it to fit or keeping its size. Bilevel pages
// take the angle with the opposite sign to other pages, which OnRotate allows for. Callers that
// have already saved the undo image pass false for bSnapshot.
bool CImageDoc::RotateCurrentPage(double dAngle, bool bExpand, bool bSnapshot)
{
    DibImage** ppSlot = GetCurrentPageSlot();
    if (!ppSlot || !*ppSlot)
        return false;
    if (bSnapshot)
        SaveUndoImage();
    bool bOk = true;
    if (IsCurrentPageBilevel()) {
        if (bExpand) {
            bOk = RotateImageInPlace(*ppSlot, dAngle) == 0;
        } else {
            // The canvas turn leaves black corners, so the page is inverted before it and again
            // after it: the content returns to its own colours and the corners end up white.
            bOk = InvertImage(*ppSlot) == 0;
            // The call stands before "&& bOk" so that it runs even after a failed step. The same
            // order below makes sure that a page whose turn failed is still inverted back.
            bOk = RotateBilevelInCanvas(ppSlot, -dAngle) && bOk;
            bOk = InvertImage(*ppSlot) == 0 && bOk;
        }
    } else if (bExpand) {
        bOk = RotateImageInPlace(*ppSlot, -dAngle) == 0;
    } else {
        const int nOldWidth = GetImageWidth(*ppSlot);
        const int nOldHeight = GetImageHeight(*ppSlot);
        bOk = RotateImageInPlace(*ppSlot, -dAngle) == 0;
        if (bOk) {
            const int nNewWidth = GetImageWidth(*ppSlot);
            const int nNewHeight = GetImageHeight(*ppSlot);
            // The turn has enlarged the page, so a centred window of the old size is cut out. From
            // 1000 x 800 grown to 1100 x 900, the cut starts at (50, 50).
            CRect cut((nNewWidth - nOldWidth) / 2, (nNewHeight - nOldHeight) / 2, 0, 0);
            cut.right = cut.left + nOldWidth;
            cut.bottom = cut.top + nOldHeight;
            if (!cut.IsRectEmpty()) {
                cut.right = std::min<LONG>(cut.right, nNewWidth - 1);
                cut.bottom = std::min<LONG>(cut.bottom, nNewHeight - 1);
                DibImage* pCut = CopyImageRect(*ppSlot, cut.left, cut.top, cut.Width(), cut.Height());
                if (pCut)
                    ReplaceSlot(ppSlot, pCut);
                else
                    bOk = false;
            }
        }
    }
    SetModifiedFlag(TRUE);
    UpdateViews();
    return bOk;
}

// Command 141 asks for the angle in a dialog, while 142 and 143 are quarter turns in opposite
// directions that always let the page change its size.
void CImageDoc::OnRotate(UINT nID)
{
    if (!GetCurrentImage())
        return;
    double dAngle = 0;
    bool bExpand = true;
    if (nID == 141) {
        CRotateDlg dlg;
        if (dlg.DoModal() != IDOK)
            return;
        // Fractions are dropped towards zero, so 12.7 turns by 12, and 0.6 becomes 0 and ends
        // below before an undo image is saved.
        dAngle = std::trunc(dlg.m_dAngle);
        if (dlg.m_nExpand == 0)
            bExpand = false;
        else if (dlg.m_nExpand != 1)
            return;
    } else if (nID == 142 || nID == 143) {
        const bool bBilevel = IsCurrentPageBilevel();
        // This offsets the sign change in RotateCurrentPage. For 142 a bilevel page gets 90 and is
        // turned by 90; another page gets -90, which is negated to 90 there. Both kinds therefore
        // turn the same way, and 143 is the mirror case.
        dAngle = (nID == 142) == bBilevel ? 90 : -90;
        EndTransientTool();
    } else {
        return;
    }
    if (dAngle == 0)
        return;
    CWaitStatus wait;
    RotateCurrentPage(dAngle, bExpand, true);
}

// Levels the page along a line drawn on it, keeping the page size. It saves the undo image itself
// and leaves the page alone if that fails, so the rotation is told not to save another.
bool CImageDoc::DeskewByLine(CPoint ptStart, CPoint ptEnd)
{
    // A vertical line would divide by zero below, and a horizontal one needs no turn.
    if (ptStart.x == ptEnd.x || ptStart.y == ptEnd.y) {
        UpdateViews();
        return false;
    }
    if (!SaveUndoImage())
        return false;
    // Subtracting a full turn leaves the direction unchanged but makes the angle negative. A line
    // from (0, 0) to (100, 10) gives about 5.71 - 360 = -354.29. Drawing the line from the other
    // end gives the same quotient and so the same angle.
    const double dAngle =
        std::atan(double(ptEnd.y - ptStart.y) / double(ptEnd.x - ptStart.x)) * 180.0 / std::numbers::pi - 360.0;
    const bool bOk = RotateCurrentPage(dAngle, false, false);
    SetModifiedFlag(TRUE);
    UpdateViews();
    return bOk;
}

// ---- black and white ------------------------------------------------------------------------

bool CImageDoc::ConvertCurrentPage(int nLevel)
{
    DibImage** ppSlot = GetCurrentPageSlot();
    if (!ppSlot || !*ppSlot)
        return false;
    // A page that is already bilevel counts as converted, whatever the level.
    if (GetImageBitCount(*ppSlot) == 1)
        return true;
    // The result is built in a separate image, so a failure leaves the page in the slot as it was.
    DibImage* pBilevel = NewDibImage();
    if (!pBilevel || ThresholdGrayPage(pBilevel, *ppSlot, nLevel) != 0) {
        FreeDibImage(pBilevel);
        return false;
    }
    ReplaceSlot(ppSlot, pBilevel);
    return true;
}

// Repeats the threshold dialog until it ends with something other than a preview. During a preview
// the slot holds a temporary image while pUntouched keeps the real page, and the chosen level
// carries over to the next dialog.
void CImageDoc::OnConvertToBW()
{
    DibImage** ppSlot = GetCurrentPageSlot();
    if (!ppSlot || !*ppSlot)
        return;
    int nLevel = static_cast<BYTE>(ComputeGrayPageLevel(*ppSlot));
    DibImage* pUntouched = *ppSlot;
    DibImage* pPreview = nullptr;
    bool bPreviewShown = false;
    std::unique_ptr<CThresholdDlg> pDialog;
    int nResult = 0;
    bool bApplyToAll = false;
    for (;;) {
        auto pNext = std::make_unique<CThresholdDlg>();
        pDialog = std::move(pNext);
        pDialog->m_bOfferApplyToAll = m_nPageCount > 1;
        pDialog->HideDescription();
        pDialog->m_nLevel = nLevel;
        nResult = static_cast<int>(pDialog->DoModal());
        nLevel = pDialog->m_nLevel;
        bApplyToAll = pDialog->m_bOfferApplyToAll && pDialog->m_nApplyToAll != 0;
        // The real page goes back into the slot before the preview is freed and before the result
        // is looked at. Each new preview and the final conversion thus start from the original,
        // and the undo image is saved with it in place.
        if (pPreview) {
            *ppSlot = pUntouched;
            FreeDibImage(pPreview);
            pPreview = nullptr;
        }
        if (nResult != CThresholdDlg::IDPREVIEW)
            break;
        ShowWaitStatus();
        pPreview = NewDibImage();
        if (!pPreview || ThresholdGrayPage(pPreview, pUntouched, nLevel) != 0) {
            FreeDibImage(pPreview);
            pPreview = nullptr;
            EndWaitStatus();
            return;
        }
        *ppSlot = pPreview;
        bPreviewShown = true;
        UpdateViews();
        EndWaitStatus();
    }
    if (nResult == IDOK) {
        if (!SaveUndoImage())
            return;
        CWaitStatus wait;
        bool bOk = true;
        if (bApplyToAll) {
            const int nWasCurrent = m_nCurrentPage;
            for (int i = 0; i < m_nPageCount && bOk; ++i) {
                if (GetImageBitCount(m_pages[i]) == 1)
                    continue;
                // ConvertCurrentPage works on the current page only, so the index is moved along
                // to reach the others.
                m_nCurrentPage = i;
                bOk = ConvertCurrentPage(nLevel);
            }
            if (bOk)
                m_nCurrentPage = nWasCurrent;
        } else {
            bOk = ConvertCurrentPage(nLevel);
        }
        if (bOk) {
            SetModifiedFlag(TRUE);
            UpdateViews();
            EndTransientTool();
        }
    } else if (bPreviewShown) {
        // The slot already holds the original again, but the views last drew the preview.
        UpdateViews();
    }
}

// ---- image information ----------------------------------------------------------------------

void CImageDoc::OnImageInfo()
{
    DibImage* pPage = GetCurrentImage();
    if (!pPage)
        return;
    // Declared before the dialog, so the temporary copy outlives it. The page itself is not owned
    // here and must not be freed.
    std::unique_ptr<DibImage, void (*)(DibImage*)> temporary(nullptr, &FreeDibImage);
    DibImage* pShown = pPage;
    if (GetImageBitCount(pPage) != 1) {
        temporary.reset(ThresholdedCopy(pPage));
        if (!temporary)
            return;
        pShown = temporary.get();
    }
    CImageInfoDlg dlg;
    dlg.SetImage(pShown);
    // The dialog is given a bilevel image, so the page's real bit count is passed separately.
    dlg.m_nShownBitCount = GetImageBitCount(pPage);
    dlg.SetFileInfo(GetPathName(), m_nCurrentPage + 1);
    dlg.DoModal();
}

// ---- selections -----------------------------------------------------------------------------

bool CImageDoc::LiftSelection(const CRect& rect)
{
    DibImage* pPage = GetCurrentImage();
    if (!pPage)
        return false;
    // An earlier floating piece is discarded, not merged into the page. The new piece is a copy,
    // and the page's pixels are not changed here.
    FreeDibImage(m_pFloating);
    m_pFloating = nullptr;
    SaveUndoImage();
    m_pFloating = CopyLimited(pPage, rect);
    SetModifiedFlag(TRUE);
    UpdateViews();
    return m_pFloating != nullptr;
}

bool CImageDoc::CropToSelection(const CRect& rect, bool bSnapshot)
{
    if (rect.Width() == 0 || rect.Height() == 0)
        return false;
    if (bSnapshot && !SaveUndoImage())
        return false;
    DibImage** ppSlot = GetCurrentPageSlot();
    if (!ppSlot || !*ppSlot)
        return false;
    // A piece that is already floating becomes the page as it is; the rectangle is then used only
    // for the empty check above.
    if (!m_pFloating)
        m_pFloating = CopyLimited(*ppSlot, rect);
    const bool bOk = m_pFloating != nullptr;
    if (bOk) {
        ReplaceSlot(ppSlot, m_pFloating);
        // The slot now owns the image. Keeping this pointer would let the page be freed a second
        // time as the floating piece.
        m_pFloating = nullptr;
    }
    SetModifiedFlag(TRUE);
    UpdateViews();
    return bOk;
}

bool CImageDoc::RebuildPageFromBitmap(DibImage** ppSlot, const CBitmap& bitmap, int nXPelsPerMeter,
                                      int nYPelsPerMeter)
{
    if (!ppSlot)
        return false;
    // The new page keeps the depth class of the image it replaces; an empty slot follows the
    // current page instead.
    const bool bBilevel = *ppSlot ? GetImageBitCount(*ppSlot) == 1 : IsCurrentPageBilevel();
    DibImage* pNew = ImageFromBitmap(bitmap, bBilevel, nXPelsPerMeter, nYPelsPerMeter);
    // The old page stays when no new one could be made.
    if (!pNew)
        return false;
    ReplaceSlot(ppSlot, pNew);
    return true;
}

// Works through the pages in order and stops at the first failure, leaving the earlier pages
// rebuilt. Without a view it does nothing and reports success.
bool CImageDoc::NormalizeScannedPages()
{
    if (!GetFirstViewPosition())
        return true;
    for (int i = 0; i < m_nPageCount; ++i) {
        // A reference to the slot itself, so that a replaced image ends up in the document.
        DibImage*& pPage = m_pages[i];
        if (!pPage || !pPage->header)
            return false;
        if (GetImageBitCount(pPage) == 1) {
            DibImage* pModel = nullptr;
            NormalizeBilevelImage(&pPage, &pModel);
        }
        CBitmap picture;
        if (!BitmapFromImage(&picture, pPage))
            return false;
        if (!RebuildPageFromBitmap(&pPage, picture, pPage->header->biXPelsPerMeter, pPage->header->biYPelsPerMeter))
            return false;
    }
    return true;
}

// ---- clipboard ------------------------------------------------------------------------------

bool CImageDoc::CopySelectionToClipboard(const CRect& rect)
{
    DibImage* pPage = GetCurrentImage();
    if (!pPage || rect.Width() == 0 || rect.Height() == 0)
        return false;
    std::unique_ptr<DibImage, void (*)(DibImage*)> temporary(nullptr, &FreeDibImage);
    const DibImage* pSource = m_pFloating;
    if (!pSource) {
        CRect clipped = rect;
        clipped.NormalizeRect();
        // Normalizing comes first because the intersection expects ordered edges. On a 100 x 100
        // page, a drag from (120, 50) to (80, -10) becomes 80..120 by -10..50 and is clipped to
        // 80..100 by 0..50.
        clipped.IntersectRect(&clipped, CRect(0, 0, GetImageWidth(pPage), GetImageHeight(pPage)));
        if (clipped.IsRectEmpty())
            return false;
        temporary.reset(CopyImageRect(pPage, clipped.left, clipped.top, clipped.Width(), clipped.Height()));
        pSource = temporary.get();
    }
    CBitmap picture;
    // The picture is complete before the clipboard is emptied, so a failure up to here keeps the
    // previous clipboard content.
    if (!pSource || !BitmapFromImage(&picture, pSource) || !picture.GetPixmap())
        return false;
    if (!OpenClipboard(nullptr))
        return false;
    EmptyClipboard();
    const bool bOk = SetClipboardData(CF_DIB, picture.GetPixmap()) != nullptr;
    return bOk;
}

bool CImageDoc::PasteFromClipboard()
{
    if (!IsClipboardFormatAvailable(CF_DIB) || !OpenClipboard(nullptr))
        return false;
    std::unique_ptr<QPixmap> pixmap(static_cast<QPixmap*>(GetClipboardData(CF_DIB)));
    // The old floating piece is dropped before the new picture is converted, so it is gone even
    // when the paste then fails.
    if (m_pFloating) {
        FreeDibImage(m_pFloating);
        m_pFloating = nullptr;
        UpdateViews();
    }
    DibImage* pPasted = pixmap && !pixmap->isNull() ? ImageFromQImage(pixmap->toImage(), IsCurrentPageBilevel())
                                                    : nullptr;
    if (!pPasted)
        return false;
    // The pasted piece takes the page's resolution in place of its own, so both share one scale.
    // Without a current page it keeps what the conversion gave it.
    if (const DibImage* pPage = GetCurrentImage()) {
        SetImageXPelsPerMeter(pPasted, pPage->header->biXPelsPerMeter);
        SetImageYPelsPerMeter(pPasted, pPage->header->biYPelsPerMeter);
    }
    m_pFloating = pPasted;
    m_nTool = 1;
    return true;
}

} // namespace bv
