/*
 * Turns a 1-bit page into a small gray picture that fits the control, and finds the rectangle
 * holding the content of a kept copy. The Show methods end in BuildPicture, which sets the picture
 * size and ReductionFactor as well as the bitmap. Drawing centres that picture and lays DrawnRect
 * over it. FindContentRect works on the full-size copy in Holder and divides by ReductionFactor at
 * the end, so its result fits the picture only while both come from the same page.
 */
#include "PreviewWnd.h"

#include "AfxExceptions.h"
#include "GDI/DC.h"
#include "GDI/GdiObjects.h"
#include "WinApi/WindowFunctions.h"

#include <QLabel>
#include <QPixmap>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace bv {

namespace previewwnd_detail {

constexpr int kRopNot = 6;
constexpr int kButtonFace = 15;
constexpr COLORREF kScanAreaColour = 0x7D0000;
constexpr double kContentLimit = 0.995;

// DIB rows are padded to whole 32-bit words: a width of 33 gives (64 / 32) * 4 = 8 bytes.
int RowBytes(int nWidth)
{
    return ((nWidth + 31) / 32) * 4;
}

// The leftmost pixel is the highest bit of its byte: x = 10 reads byte 1, shifted right by 5.
int Bit(const unsigned char* pRow, int x)
{
    return (pRow[x >> 3] >> (7 - (x & 7))) & 1;
}

// Nearly empty and nearly full lines are both refused, so a solid black scan border does not count
// as content. Of 800 pixels, 3 set ones are too few and 5 are enough.
bool HoldsContent(double dFraction)
{
    return dFraction > 1.0 - kContentLimit && dFraction < kContentLimit;
}

// Index of the seventh row of the first run of seven content rows, or -1.
int SeventhOfFirstRun(const std::vector<bool>& content, int nFrom, int nTo, int nStep)
{
    int nRun = 0;
    for (int i = nFrom; i != nTo; i += nStep) {
        if (!content[static_cast<size_t>(i)]) {
            nRun = 0;
            continue;
        }
        // nRun counts the content rows before this one. With content from row 10 on, the result is
        // row 16; nTo itself is not tested.
        if (nRun >= 6)
            return i;
        ++nRun;
    }
    return -1;
}

} // namespace previewwnd_detail

BEGIN_MESSAGE_MAP(CPreviewWnd, CStatic)
    ON_WM_PAINT()
END_MESSAGE_MAP()

CPreviewWnd::CPreviewWnd() = default;

CPreviewWnd::~CPreviewWnd()
{
    DropPicture();
    Holder.FreeImages();
}

void CPreviewWnd::DropPicture()
{
    if (BitmapValid)
        Bitmap.SetPixmap(nullptr);
    BitmapValid = false;
}

void CPreviewWnd::Repaint()
{
    if (m_hWnd)
        Invalidate();
}

void CPreviewWnd::BuildPicture(const unsigned char* pBits, int nWidth, int nHeight)
{
    using namespace previewwnd_detail;
    CRect client(0, 0, 0, 0);
    if (m_hWnd)
        GetClientRect(&client);
    // Without a window the client is empty; 1 keeps the divisions below valid.
    const int cw = std::max(1, client.Width());
    const int ch = std::max(1, client.Height());
    ImageWidth = nWidth;
    ImageHeight = nHeight;
    if (!pBits || nWidth <= 0 || nHeight <= 0)
        return;

    int f = nWidth / cw > nHeight / ch ? nWidth / cw : nHeight / ch;
    if (f == 0)
        f = 1;
    // The divisions truncate, so the first factor can be too small. A 2480 x 3508 page in a 300 x
    // 400 client starts at 8, but 2480 / 8 = 310 is too wide; 9 gives 275 x 389.
    while (nWidth / f > cw || nHeight / f > ch)
        ++f;
    ReductionFactor = f;
    DisplayWidth = nWidth / f;
    DisplayHeight = nHeight / f;
    if (DisplayWidth <= 0 || DisplayHeight <= 0)
        return;

    const int nRowBytes = RowBytes(nWidth);
    const int nArea = f * f;
    std::vector<int> values(static_cast<size_t>(DisplayWidth) * DisplayHeight);
    int u = 0;
    for (int i = 0; i < DisplayHeight; ++i) {
        for (int j = 0; j < DisplayWidth; ++j) {
            // Each picture pixel stands for a block of f x f page pixels. Page columns and rows
            // left over after the last whole block are not shown.
            int nClear = 0;
            for (int r = f * i; r < f * i + f; ++r) {
                const unsigned char* pRow = pBits + static_cast<size_t>(r) * nRowBytes;
                for (int c = f * j; c < f * j + f; ++c)
                    nClear += 1 - Bit(pRow, c);
            }
            const int v = nClear * 255 / nArea;
            // Stored rows are taken bottom first, so they are written in reverse to get the
            // picture's top row first.
            values[static_cast<size_t>(DisplayHeight - 1 - i) * DisplayWidth + j] = v;
            u = std::max(u, v);
        }
    }

    // If no bit is clear, u stays 0 and the picture stays white, which also avoids dividing by
    // zero.
    std::vector<unsigned char> grey(values.size(), 255);
    if (u > 0) {
        for (size_t k = 0; k < values.size(); ++k) {
            // The darkest block becomes 0 and an empty one 255. The square darkens the middle: a
            // block with half the maximum gets 255 - 191 = 64, so thin lines stay visible.
            const double d = 1.0 - static_cast<double>(values[k]) / u;
            grey[k] = static_cast<unsigned char>(255 - static_cast<int>(255.0 * (1.0 - d * d)));
        }
    }
    BitmapValid = Bitmap.CreateFromGreyBits(DisplayWidth, DisplayHeight, grey.data()) != 0;
}

int CPreviewWnd::ShowGear(CGear& gear, bool bCopy)
{
    DropPicture();
    BITMAPINFOHEADER* pHeader = gear.GetImageHeader();
    unsigned char* pBits = gear.GetImageBits();
    // The picture counts bits: only 1-bit pages are read as such.
    const bool bPixels = pHeader && pBits && pHeader->biBitCount == 1;
    // Without bCopy the Holder is left alone, and FindContentRect goes on reading the page copied
    // earlier.
    if (bCopy && bPixels) {
        Holder.FreeImages();
        Holder.CopyFrom(gear);
        CRect rect;
        int nZoom = 0;
        Holder.FitToWindow(this, &rect, &nZoom);
    }
    if (!bPixels) {
        Repaint();
        return 0;
    }
    BuildPicture(pBits, pHeader->biWidth, std::abs(pHeader->biHeight));
    if (auto* pLabel = qobject_cast<QLabel*>(m_hWnd); pLabel && Bitmap.GetPixmap())
        pLabel->setPixmap(*Bitmap.GetPixmap());
    Repaint();
    return 1;
}

int CPreviewWnd::ShowImage(DibImage* pImage, bool bCopy)
{
    CGear gear;
    gear.image = pImage;
    gear.UpdateDisplayRect();
    const int nResult = ShowGear(gear, bCopy);
    // The image is only borrowed. Taking it out before the local gear is destroyed leaves it with
    // the caller.
    gear.image = nullptr;
    gear.UpdateDisplayRect();
    return nResult;
}

int CPreviewWnd::ShowDibImage(DibImage* pImage)
{
    if (!pImage)
        return 0;
    DropPicture();
    int nResult = 0;
    if (pImage->header && pImage->bits && pImage->header->biBitCount == 1) {
        // Page images have their ink in set bits; the picture counts clear bits.
        InvertDibImage(pImage);
        BuildPicture(pImage->bits, pImage->header->biWidth, std::abs(pImage->header->biHeight));
        // The image is inverted in place, so this second inversion gives the caller the bits back
        // unchanged.
        InvertDibImage(pImage);
        nResult = 1;
    }
    Repaint();
    return nResult;
}

int CPreviewWnd::ShowImageFile(const CString* pPath, int nPage)
{
    DropPicture();
    Bitmap.SetPixmap(nullptr);
    if (!pPath) {
        Repaint();
        return 0;
    }
    CGear gear;
    try {
        gear.LoadImageFile(pPath->GetString(), nPage, 0);
    } catch (CException* pError) {
        // A file that cannot be opened leaves the holder empty.
        pError->Delete();
        gear.FreeImages();
    }
    gear.SetDisplayOptions(0, -1, -1);
    return ShowGear(gear, false);
}

void CPreviewWnd::PlacePicture()
{
    CRect client(0, 0, 0, 0);
    if (m_hWnd)
        GetClientRect(&client);
    // Recomputed for each drawing, because the client may have changed size. A 275 x 389 picture
    // in a 300 x 400 client lands at (12, 5). The scan dialog subtracts the same offset from mouse
    // positions.
    ImageOffset = CPoint(client.left + (client.Width() - DisplayWidth) / 2,
                         client.top + (client.Height() - DisplayHeight) / 2);
}

void CPreviewWnd::OnDraw(CDC* pDC)
{
    PlacePicture();
    if (!pDC || !Bitmap.GetPixmap())
        return;
    if (InvertDisplay)
        pDC->SetROP2(previewwnd_detail::kRopNot);
    const CRect dest(ImageOffset.x, ImageOffset.y, ImageOffset.x + DisplayWidth, ImageOffset.y + DisplayHeight);
    const CRect source(0, 0, DisplayWidth, DisplayHeight);
    pDC->DrawBitmap(&dest, &Bitmap, &source);
    if (DrawnRect.IsRectNull())
        return;
    CRect r = DrawnRect + ImageOffset;
    // During a drag the dialog can pass a rectangle whose edges have crossed.
    r.NormalizeRect();
    CPen pen(PS_SOLID, 2, previewwnd_detail::kScanAreaColour);
    CPen* pOld = pDC->SelectObject(&pen);
    pDC->MoveTo(r.left, r.top);
    pDC->LineTo(r.right, r.top);
    pDC->LineTo(r.right, r.bottom);
    pDC->LineTo(r.left, r.bottom);
    pDC->LineTo(r.left, r.top);
    pDC->SelectObject(pOld);
}

void CPreviewWnd::OnPaint()
{
    CPaintDC dc(this);
    PlacePicture();
    CRect client(0, 0, 0, 0);
    GetClientRect(&client);
    dc.FillSolidRect(&client, GetSysColor(previewwnd_detail::kButtonFace));
    if (InvertDisplay) {
        dc.SetROP2(previewwnd_detail::kRopNot);
        dc.Rectangle(ImageOffset.x, ImageOffset.y, ImageOffset.x + DisplayWidth, ImageOffset.y + DisplayHeight);
    }
}

bool CPreviewWnd::RefineContentRect(CRect& r) const
{
    using namespace previewwnd_detail;
    const int w = r.right - r.left;
    const int h = r.bottom - r.top;
    if (w <= 0 || h <= 0)
        return false;
    const int nWidth = Holder.GetImageSize().cx;
    const int nHeight = Holder.GetImageSize().cy;
    const int nRowBytes = ((nWidth + 31) / 8) & ~3;
    const unsigned char* pBits = Holder.GetImageBits();
    // y counts from the top of the page, while the rows are stored from the bottom.
    auto row = [&](int y) { return pBits + static_cast<size_t>(nHeight - 1 - y) * nRowBytes; };
    auto setBits = [](unsigned char byte, int nBits) {
        // The lowest nBits bits of the byte.
        int n = 0;
        for (int b = 0; b < nBits; ++b)
            n += (byte >> b) & 1;
        return n;
    };

    // Column groups of 8 pixels (counts kept wide: tall pages would overflow
    // 16 bits).
    std::vector<bool> groups;
    for (int x = r.left; x < r.right; x += 8) {
        const int nBits = x + 8 < w ? 8 : (w % 8 == 0 ? 8 : w % 8 + 1);
        long nSet = 0;
        for (int y = r.top; y < r.bottom; ++y)
            nSet += setBits(row(y)[x >> 3], nBits);
        groups.push_back(HoldsContent(static_cast<double>(nSet) / (static_cast<double>(nBits) * h)));
    }
    // Rows.
    std::vector<bool> rows(static_cast<size_t>(h));
    for (int y = r.top; y < r.bottom; ++y) {
        const unsigned char* pRow = row(y);
        long nSet = 0;
        long nCounted = 0;
        for (int x = r.left; x + 8 <= r.right; x += 8) {
            nSet += setBits(pRow[x >> 3], 8);
            nCounted += 8;
        }
        if (w % 8 != 0) {
            nSet += setBits(pRow[w / 8], w % 8);
            nCounted += w % 8;
        }
        rows[static_cast<size_t>(y - r.top)] = nCounted > 0 && HoldsContent(static_cast<double>(nSet) / nCounted);
    }

    CRect q(0, 0, 0, 0);
    // Only whole groups are searched: a width of 2479 has 309 of them, and the narrower rest is
    // left out.
    const int nGroups = std::min<int>(w / 8, static_cast<int>(groups.size()));
    int nFirst = -1;
    int nLast = -1;
    for (int g = 0; g < nGroups; ++g) {
        if (groups[static_cast<size_t>(g)]) {
            if (nFirst < 0)
                nFirst = g;
            nLast = g;
        }
    }
    if (nFirst >= 0) {
        q.left = r.left + 8 * nFirst;
        q.right = r.left + 8 * nLast;
    }
    if (const int nTop = SeventhOfFirstRun(rows, 0, h, 1); nTop >= 0)
        q.top = r.top + nTop;
    if (const int nBottom = SeventhOfFirstRun(rows, h - 1, 0, -1); nBottom >= 0)
        q.bottom = r.top + nBottom;
    // A direction without content leaves its sides at 0. The rectangle passed in then stays
    // unchanged, so a blank page keeps its full area.
    if (q.Width() <= 0 || q.Height() <= 0)
        return false;
    const bool bChanged = q != r;
    r = q;
    return bChanged;
}

bool CPreviewWnd::FindContentRect(CRect& rect)
{
    rect.SetRectEmpty();
    BITMAPINFOHEADER* pHeader = Holder.GetImageHeader();
    if (!Holder.GetImageBits() || !pHeader || pHeader->biBitCount != 1)
        return false;
    const int nWidth = pHeader->biWidth;
    const int nHeight = std::abs(pHeader->biHeight);
    rect = CRect(0, 0, nWidth - 1, nHeight - 1);
    // The second pass measures its fractions over the narrowed rectangle, so it runs only if the
    // first one changed something.
    if (RefineContentRect(rect))
        RefineContentRect(rect);
    // The margin is 1/32 of the shorter side, 77 pixels for 2480 x 3508. It gives back rows
    // trimmed by the search. A left edge at 400 becomes 323, then 35 in a picture reduced by 9.
    const int m = std::min(nWidth >> 5, nHeight >> 5);
    rect.InflateRect(m, m);
    rect.left = std::max(0, rect.left);
    rect.top = std::max(0, rect.top);
    rect.right = std::min(nWidth - 1, rect.right);
    rect.bottom = std::min(nHeight - 1, rect.bottom);
    const int f = std::max(1, ReductionFactor);
    rect = CRect(rect.left / f, rect.top / f, rect.right / f, rect.bottom / f);
    return !rect.IsRectEmpty();
}

} // namespace bv
