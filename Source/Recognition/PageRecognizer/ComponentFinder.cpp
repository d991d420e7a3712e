/*
 * Turns the bottom-up 1-bit page into a top-down 8-bit image and finds connected components in it
 * by whole runs of equal pixels. Grow starts from a seed such as the ink searches return, takes
 * runs from a queue, looks for touching runs in the rows above and below and queues the new ones.
 * A list of taken runs per row keeps a run from being queued twice. Each Grow resets that shared
 * state, so one finder serves many seeds in turn, but not two calls at once.
 */
#include "Recognition/PageRecognizer/ComponentFinder.h"

#include "ImageEditor/BitCounts.h"
#include "ImageEditor/DibImage.h"

#include <algorithm>

namespace bv {

namespace {

// Bytes of a bilevel page's row: whole 32-bit words.
std::size_t BilevelRowBytes(int nWidth)
{
    // Rounds up to whole 4-byte words: width 32 gives 63 >> 3 = 7, masked to 4; width 33 gives 64
    // >> 3 = 8.
    return ((std::size_t(nWidth) + 31) >> 3) & ~std::size_t(3);
}

} // namespace

noveral::Image MakeBilevelImageArray(const std::uint8_t* pBits, int nWidth, int nHeight)
{
    if (!pBits || nWidth < 1 || nHeight < 1)
        return noveral::Image();
    const std::size_t nBytesPerRow = BilevelRowBytes(nWidth);
    noveral::Image image = noveral::Image::Unfilled(nWidth, nHeight, 1, 1);
    std::uint8_t* pOut = image.Data();
    // Output row i is read from stored row nHeight - 1 - i, which turns the page the right way up.
    // The image starts unfilled, so every row has to be written here.
    for (int i = 0; i < nHeight; ++i)
        ExpandBilevelRow(pBits + std::size_t(nHeight - 1 - i) * nBytesPerRow, pOut + std::size_t(i) * std::size_t(nWidth),
                         nWidth, 255);
    return image;
}

bool BilevelImageArrayMostlyDark(const std::uint8_t* pBits, int nWidth, int nHeight)
{
    if (!pBits || nWidth < 1 || nHeight < 1)
        return false;
    const std::size_t nBytesPerRow = BilevelRowBytes(nWidth);
    std::int64_t bright = 0;
    for (int y = 0; y < nHeight; ++y)
        bright += SetBitsOfRow(pBits + std::size_t(y) * nBytesPerRow, std::size_t(nWidth));
    const std::int64_t count = std::int64_t(nWidth) * nHeight;
    // A tie is not mostly dark: with 50 of 100 bits set the test is 50 < 50.
    return bright < count - bright;
}

// Only a reference to the image is kept, so it must outlive the finder; the row lists are sized
// once from its height.
CComponentFinder::CComponentFinder(const noveral::Image& image)
    : m_image(image), m_rows(std::size_t(std::max(0, image.Height())))
{
}

CComponentFinder::~CComponentFinder() = default;

// The pixel must lie inside m_region. The run ends at the region's edge even where the value
// continues beyond it.
CComponentFinder::Run CComponentFinder::ExtendRun(int x, int y) const
{
    const std::uint8_t v = Pixel(x, y);
    const int nLeft = m_region.x;
    const int nRight = m_region.x + m_region.width - 1;
    int a = x;
    while (a - 1 >= nLeft && Pixel(a - 1, y) == v)
        --a;
    int b = x;
    while (b + 1 <= nRight && Pixel(b + 1, y) == v)
        ++b;
    return {a, b};
}

void CComponentFinder::FindAdjacentRuns(int y, const Run& run, int nDir, std::vector<Run>& out) const
{
    const int r = y + nDir;
    if (r < 0 || r >= m_image.Height())
        return;
    const std::uint8_t v = Pixel(run.first, y);
    // One column more on each side lets diagonal neighbours count: a run 10..14 searches columns
    // 9..15, clipped to the region.
    const int nFrom = std::max(m_region.x, run.first - 1);
    const int nTo = std::min(m_region.x + m_region.width - 1, run.last + 1);
    const std::vector<Run>& taken = m_rows[std::size_t(r)];
    int x = nFrom;
    while (x <= nTo) {
        bool bStruck = false;
        for (const Run& t : taken) {
            // Taken runs are maximal, so the pixel on either side of one has another value or lies
            // outside the region. The search can therefore jump to last + 2: with 12..13 taken, x
            // = 11 goes straight to 15.
            if (x >= t.first - 1 && x <= t.last + 1) {
                x = t.last + 2;
                bStruck = true;
                break;
            }
        }
        if (bStruck)
            continue;
        if (Pixel(x, r) == v) {
            // The run found may reach far beyond nFrom..nTo; only one pixel of it has to touch.
            const Run found = ExtendRun(x, r);
            out.push_back(found);
            x = found.last + 1;
        } else {
            ++x;
        }
    }
}

void CComponentFinder::AddRun(int y, const Run& run)
{
    m_rows[std::size_t(y)].push_back(run);
    m_queue.push_back({y, run.first, run.last});
}

noveral::Rect CComponentFinder::Grow(ImagePoint seed, const noveral::Rect* pRegion)
{
    for (auto& row : m_rows)
        row.clear();
    m_queue.clear();
    const int nW = m_image.Width();
    const int nH = m_image.Height();
    noveral::Rect region = pRegion ? *pRegion : noveral::Rect{0, 0, nW, nH};
    // Growth stays inside the image as well as the region.
    const int x0 = std::max(0, region.x);
    const int y0 = std::max(0, region.y);
    const int x1 = std::min(nW, region.x + region.width);
    const int y1 = std::min(nH, region.y + region.height);
    m_region = {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
    if (m_image.Spectrum() != 1 || seed.x < x0 || seed.x >= x1 || seed.y < y0 || seed.y >= y1)
        return {};

    const Run first = ExtendRun(seed.x, seed.y);
    AddRun(seed.y, first);
    int nBoxLeft = first.first;
    int nBoxRight = first.last;
    int nBoxTop = seed.y;
    int nBoxBottom = seed.y;
    // Setting either limit switches both on, so a limit left at 0 rejects every component: a width
    // of 50 with a height of 0 ends here.
    if (Limited() && (first.last - first.first + 1 > m_nMaxWidth || m_nMaxHeight < 1))
        return {};

    std::vector<Run> found;
    for (std::size_t q = 0; q < m_queue.size(); ++q) {
        // Copied, not referenced, because AddRun below appends to m_queue and may move its
        // elements.
        const QueueEntry entry = m_queue[q];
        const Run run{entry.first, entry.last};
        for (int nDir : {-1, 1}) {
            const int r = entry.row + nDir;
            if (r < m_region.y || r >= m_region.y + m_region.height)
                continue;
            found.clear();
            FindAdjacentRuns(entry.row, run, nDir, found);
            if (found.empty())
                continue;
            for (const Run& f : found) {
                nBoxLeft = std::min(nBoxLeft, f.first);
                nBoxRight = std::max(nBoxRight, f.last);
            }
            nBoxTop = std::min(nBoxTop, r);
            nBoxBottom = std::max(nBoxBottom, r);
            // The box is tested before the new runs are stored, so an oversized component is given
            // up early instead of being followed to its end.
            if (Limited() && (nBoxRight - nBoxLeft + 1 > m_nMaxWidth || nBoxBottom - nBoxTop + 1 > m_nMaxHeight))
                return {};
            for (const Run& f : found)
                AddRun(r, f);
        }
    }
    return {nBoxLeft, nBoxTop, nBoxRight - nBoxLeft + 1, nBoxBottom - nBoxTop + 1};
}

namespace {

bool InRect(const noveral::Image& image, const noveral::Rect& rect, int x, int y)
{
    return x >= rect.x && x < rect.x + rect.width && y >= rect.y && y < rect.y + rect.height && x >= 0 &&
           y >= 0 && x < image.Width() && y < image.Height();
}

bool IsInk(const noveral::Image& image, int x, int y)
{
    return image.Data()[std::size_t(y) * std::size_t(image.Width()) + std::size_t(x)] == 0;
}

// Columns run left to right in both directions, so the lowest ink is also the leftmost of its row.
// A rectangle that misses the image leaves the loops empty and gives (-1, -1).
ImagePoint ScanRows(const noveral::Image& image, const noveral::Rect& rect, bool bFromTop)
{
    if (image.IsEmpty())
        return {};
    const int x0 = std::max(0, rect.x);
    const int x1 = std::min(image.Width(), rect.x + rect.width);
    const int y0 = std::max(0, rect.y);
    const int y1 = std::min(image.Height(), rect.y + rect.height);
    for (int k = 0; k < y1 - y0; ++k) {
        const int y = bFromTop ? y0 + k : y1 - 1 - k;
        for (int x = x0; x < x1; ++x) {
            if (IsInk(image, x, y))
                return {x, y};
        }
    }
    return {};
}

} // namespace

ImagePoint FindTopmostInk(const noveral::Image& image, const noveral::Rect& rect)
{
    return ScanRows(image, rect, true);
}

ImagePoint FindLowestInk(const noveral::Image& image, const noveral::Rect& rect)
{
    return ScanRows(image, rect, false);
}

ImagePoint FindInkNearCentre(const noveral::Image& image, const noveral::Rect& rect)
{
    if (image.IsEmpty())
        return {};
    // With an even size this is the left or upper of the two middle pixels: x = 10 and width 4
    // give 23 / 2 = 11.
    int x = (2 * rect.x + rect.width - 1) / 2;
    int y = (2 * rect.y + rect.height - 1) / 2;
    if (InRect(image, rect, x, y) && IsInk(image, x, y))
        return {x, y};
    static const int kDx[4] = {1, 0, -1, 0};
    static const int kDy[4] = {0, 1, 0, -1};
    int nLength = 1;
    // Legs go right, down, left, up with lengths 1, 1, 2, 2, 3, 3 and so on. The first step
    // outside the rectangle or image ends the search, so in a long flat rectangle the far ends are
    // not reached.
    for (int leg = 0;; ++leg) {
        const int d = leg & 3;
        for (int k = 0; k < nLength; ++k) {
            x += kDx[d];
            y += kDy[d];
            if (!InRect(image, rect, x, y))
                return {};
            if (IsInk(image, x, y))
                return {x, y};
        }
        if (d == 1 || d == 3)
            ++nLength;
    }
}

} // namespace bv
