/*
 * Cuts a bilevel text picture into blobs of connected ink and sorts these into text lines. Run
 * drives the steps in a fixed order: labelling moves the ink out of the image into m_components,
 * filters thin that list, marks are merged with their strokes, and lines are then drawn off until
 * none is found. Ink is a set bit in the source image but a 0 bit in a blob's own picture. Blobs
 * share their pictures through a use count, so moving them between lists copies no pixels. Box
 * edges given by Right and Bottom are inclusive throughout.
 */
#include "GlyphComponents.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <utility>

namespace bv {

namespace {

constexpr int kMaxComponentWidth = 350;
constexpr int kMaxComponentHeight = 250;

// A new picture of the size with every bit set (background).
CImage* NewBackgroundPicture(int nWidth, int nHeight)
{
    auto* pPicture = new CImage(nWidth, nHeight);
    // The row step is taken to be negative, with rows stored bottom-up, so its negation is the
    // byte length of a row.
    const int nRowBytes = -pPicture->GetRowStep();
    for (int y = 0; y < nHeight; ++y)
        std::memset(pPicture->GetRow(y), 0xFF, std::size_t(nRowBytes));
    return pPicture;
}

// Copies the source bit for bit to (x, y) of the target.
void CopyBits(CImage& target, const CImage& source, int x0, int y0)
{
    // Background bits are copied too and nothing is clipped, so the target must be large enough
    // and later copies overwrite earlier ones.
    for (int y = 0; y < source.GetHeight(); ++y)
        for (int x = 0; x < source.GetWidth(); ++x)
            target.SetPixel(x0 + x, y0 + y, source.GetPixel(x, y));
}

} // namespace

// The copy points to the same holder and raises its count; the pixels are not duplicated.
CBlob::CBlob(const CBlob& other)
    : left(other.left), top(other.top), width(other.width), height(other.height), leftGap(other.leftGap),
      gapBelow(other.gapBelow), dotState(other.dotState), umlautOffset(other.umlautOffset),
      countBlack(other.countBlack), values(other.values), label(other.label), tag(other.tag),
      m_pHolder(other.m_pHolder)
{
    if (m_pHolder)
        ++m_pHolder->useCount;
}

CBlob& CBlob::operator=(const CBlob& other)
{
    if (this == &other)
        return *this;
    // Counting up before Release matters when both blobs share one holder: its count could
    // otherwise reach zero and free the picture about to be taken over.
    if (other.m_pHolder)
        ++other.m_pHolder->useCount;
    Release();
    m_pHolder = other.m_pHolder;
    left = other.left;
    top = other.top;
    width = other.width;
    height = other.height;
    leftGap = other.leftGap;
    gapBelow = other.gapBelow;
    dotState = other.dotState;
    umlautOffset = other.umlautOffset;
    countBlack = other.countBlack;
    values = other.values;
    label = other.label;
    tag = other.tag;
    return *this;
}

CBlob::~CBlob()
{
    Release();
}

// The last user deletes both picture and holder. The count is a plain integer without locking, so
// blobs sharing a picture belong on one thread.
void CBlob::Release()
{
    if (m_pHolder && --m_pHolder->useCount == 0) {
        delete m_pHolder->image;
        delete m_pHolder;
    }
    m_pHolder = nullptr;
}

// Other copies keep the old picture, as this blob gets a holder of its own. The position is left
// alone, and countBlack must be set afterwards because it is reset here.
void CBlob::SetImage(CImage* pPicture)
{
    Release();
    m_pHolder = new Holder{pPicture, 1};
    width = pPicture ? pPicture->GetWidth() : 0;
    height = pPicture ? pPicture->GetHeight() : 0;
    countBlack = -1;
}

// Columns 10 to 14 joined with 12 to 19 give a width of 19 - 10 + 1 = 10. The dot state, gaps and
// umlaut offset stay as they were.
void CBlob::Merge(const CBlob& other)
{
    const int nLeft = std::min(left, other.left);
    const int nTop = std::min(top, other.top);
    const int nRight = std::max(Right(), other.Right());
    const int nBottom = std::max(Bottom(), other.Bottom());
    CImage* pPicture = NewBackgroundPicture(nRight - nLeft + 1, nBottom - nTop + 1);
    if (GetPicture())
        CopyBits(*pPicture, *GetPicture(), left - nLeft, top - nTop);
    if (other.GetPicture())
        CopyBits(*pPicture, *other.GetPicture(), other.left - nLeft, other.top - nTop);
    // Taken before SetImage, which resets countBlack. The counts are added rather than recounted,
    // so both should be known.
    const int nCount = countBlack + other.countBlack;
    SetImage(pPicture);
    left = nLeft;
    top = nTop;
    countBlack = nCount;
}

// The image must stay alive as long as the iterator, which neither owns it nor checks positions
// against its size.
CBilevelImageIterator::CBilevelImageIterator(CImage* pImage) : image(pImage)
{
    m_rowStep = pImage->GetRowStep();
    SetXY(0, 0);
}

// The highest bit is the leftmost pixel: x = 10 gives byte 1 of the row and mask 0x20.
void CBilevelImageIterator::SetX(int nX)
{
    x = nX;
    m_pByte = m_pRow + x / 8;
    m_mask = static_cast<unsigned char>(0x80 >> (x % 8));
}

// The mask depends on the column alone and so needs no update.
void CBilevelImageIterator::SetY(int nY)
{
    y = nY;
    m_pRow = image->GetRow(y);
    m_pByte = m_pRow + x / 8;
}

void CBilevelImageIterator::SetXY(int nX, int nY)
{
    // SetY derives the byte pointer from x, so x has to be valid first; SetX then sets the mask.
    x = nX;
    SetY(nY);
    SetX(nX);
}

void CBilevelImageIterator::NextX()
{
    ++x;
    // The lowest bit is the last pixel of its byte, so the next one is the highest bit of the
    // following byte.
    if (m_mask == 1) {
        ++m_pByte;
        m_mask = 0x80;
    } else {
        m_mask >>= 1;
    }
}

void CBilevelImageIterator::PrevX()
{
    --x;
    // The mirror of NextX: from the highest bit it steps to the lowest bit of the byte before.
    if (m_mask == 0x80) {
        --m_pByte;
        m_mask = 1;
    } else {
        m_mask = static_cast<unsigned char>(m_mask << 1);
    }
}

void CBilevelImageIterator::NextY()
{
    ++y;
    // Both pointers move, so that a later SetX still starts from the current row. The step is
    // signed and may run backwards in memory.
    m_pByte += m_rowStep;
    m_pRow += m_rowStep;
}

void CBilevelImageIterator::PrevY()
{
    --y;
    m_pByte -= m_rowStep;
    m_pRow -= m_rowStep;
}

void CBilevelImageIterator::SetGray(int nValue)
{
    // Gray 0 to 126 becomes ink and 127 or more background; reading back gives just 0 or 255.
    if (nValue < 127)
        *m_pByte |= m_mask;
    else
        *m_pByte &= static_cast<unsigned char>(~m_mask);
}

bool IsTinyComponent(const CBlob& blob)
{
    // The box area counts, not the ink: 2 by 4 is tiny, while 3 by 3 and a 1 by 9 line are not.
    return blob.width * blob.height < 9;
}

GlyphComponentFinder::~GlyphComponentFinder()
{
    delete m_pImage;
}

void GlyphComponentFinder::SetImage(CImage* pImage)
{
    // Setting the same pointer again must not delete the image still in use.
    if (pImage != m_pImage)
        delete m_pImage;
    m_pImage = pImage;
}

// Scans row by row and, at each ink pixel found, walks its whole component breadth first. Pixels
// are cleared as they enter the queue, so none is queued twice and the scan never meets a finished
// component again. The image ends up without ink.
void GlyphComponentFinder::LabelComponents()
{
    if (!m_pImage || !m_pImage->image)
        return;
    const int nWidth = m_pImage->GetWidth();
    const int nHeight = m_pImage->GetHeight();
    if (nWidth <= 0 || nHeight <= 0)
        return;
    const std::ptrdiff_t rowStep = m_pImage->GetRowStep();
    std::deque<std::pair<std::int32_t, std::int32_t>> queue;
    std::deque<std::pair<std::int32_t, std::int32_t>> pixels;
    for (int y = 0; y < nHeight; ++y) {
        unsigned char* pScan = m_pImage->GetRow(y);
        unsigned char scanMask = 0x80;
        for (int x = 0; x < nWidth; ++x) {
            // Eight white pixels at once.
            if (scanMask == 0x80 && *pScan == 0) {
                // The loop's own increment adds the eighth pixel, and the mask already stands at
                // the start of a byte.
                ++pScan;
                x += 7;
                continue;
            }
            if (*pScan & scanMask) {
                *pScan &= static_cast<unsigned char>(~scanMask);
                queue.clear();
                pixels.clear();
                queue.emplace_back(x, y);
                int nMinX = x, nMaxX = x, nMinY = y, nMaxY = y;
                // A component past the largest kept is walked to clear its
                // pixels, not kept.
                bool bKept = true;
                while (!queue.empty()) {
                    const auto p = queue.front();
                    queue.pop_front();
                    // Extents are inclusive, so a difference of 350 means 351 columns, one too
                    // many. The walk goes on because leftover ink would later be found as separate
                    // fragments.
                    if (bKept && (nMaxX - nMinX >= kMaxComponentWidth || nMaxY - nMinY >= kMaxComponentHeight)) {
                        bKept = false;
                        pixels.clear();
                    }
                    if (bKept)
                        pixels.push_back(p);
                    // The 3 by 3 neighbourhood, clipped at the image edges, makes diagonal contact
                    // count as connected.
                    const int y0 = std::max(p.second - 1, 0), y1 = std::min(p.second + 1, nHeight - 1);
                    const int x0 = std::max(p.first - 1, 0), x1 = std::min(p.first + 1, nWidth - 1);
                    unsigned char* pRow = m_pImage->GetRow(y0);
                    for (int ny = y0; ny <= y1; ++ny, pRow += rowStep) {
                        unsigned char* pByte = pRow + x0 / 8;
                        unsigned char mask = static_cast<unsigned char>(0x80 >> (x0 % 8));
                        for (int nx = x0; nx <= x1; ++nx) {
                            if (*pByte & mask) {
                                *pByte &= static_cast<unsigned char>(~mask);
                                queue.emplace_back(nx, ny);
                                if (nx < nMinX)
                                    nMinX = nx;
                                else if (nx > nMaxX)
                                    nMaxX = nx;
                                if (ny < nMinY)
                                    nMinY = ny;
                                else if (ny > nMaxY)
                                    nMaxY = ny;
                            }
                            if (mask == 1) {
                                ++pByte;
                                mask = 0x80;
                            } else {
                                mask >>= 1;
                            }
                        }
                    }
                }
                const int w = nMaxX - nMinX + 1;
                const int h = nMaxY - nMinY + 1;
                if (bKept && w <= kMaxComponentWidth && h <= kMaxComponentHeight) {
                    CBlob blob;
                    CImage* pPicture = NewBackgroundPicture(w, h);
                    for (const auto& q : pixels)
                        pPicture->SetPixel(q.first - nMinX, q.second - nMinY, 0);
                    blob.SetImage(pPicture);
                    // Position and ink count come after SetImage, which would reset the count to
                    // -1.
                    blob.left = nMinX;
                    blob.top = nMinY;
                    blob.countBlack = static_cast<std::int32_t>(pixels.size());
                    m_components.push_back(blob);
                }
            }
            if (scanMask == 1) {
                ++pScan;
                scanMask = 0x80;
            } else {
                scanMask >>= 1;
            }
        }
    }
}

void GlyphComponentFinder::RemoveSpecks()
{
    // An empty filter function turns speck removal off.
    if (!tinyFilter)
        return;
    m_components.erase(std::remove_if(m_components.begin(), m_components.end(), tinyFilter), m_components.end());
}

void GlyphComponentFinder::KeepInsideRegions()
{
    // Sorting by top lets one region pointer move forward through the list, so regions must come
    // in order from top to bottom. Without regions everything is kept.
    std::sort(m_components.begin(), m_components.end(),
              [](const CBlob& a, const CBlob& b) { return a.top < b.top; });
    if (m_regions.empty())
        return;
    auto region = m_regions.begin();
    std::vector<CBlob> kept;
    for (const CBlob& c : m_components) {
        if (region == m_regions.end())
            continue;
        if (c.top > region->bottom) {
            ++region;
            if (region == m_regions.end())
                continue;
        }
        // Only rows are compared. With a region from 10 to 50, a component on rows 45 to 52 is
        // dropped.
        if (c.top >= region->top && c.Bottom() <= region->bottom)
            kept.push_back(c);
    }
    m_components.swap(kept);
}

// The verdict is cached in dotState: -1 unknown, 0 no, 1 yes. A blob whose picture changes later
// keeps its old verdict.
bool GlyphComponentFinder::IsDot(CBlob& c) const
{
    if (c.dotState >= 0)
        return c.dotState == 1;
    // Set first, so that each early return below leaves a cached "no".
    c.dotState = 0;
    if (c.width <= 0 || c.height <= 0 || !c.GetPicture())
        return false;
    const double ratio = double(c.width) / double(c.height);
    // Small shapes get wider limits, since one pixel changes their ratio more: 5 by 7 gives 0.71
    // and passes, 10 by 13 gives 0.77 and fails.
    if (std::max(c.width, c.height) < 10) {
        if (ratio < 0.65 || ratio > 1.4)
            return false;
    } else if (ratio < 0.8 || ratio > 1.2) {
        return false;
    }
    const int nImageHeight = m_pImage ? m_pImage->GetHeight() : 0;
    // A shape reaching into the last two image rows is not taken for a dot; without an image the
    // height is 0 and nothing is.
    if (c.top + c.height > nImageHeight - 2)
        return false;
    // The margin leaves out the rounded corners of a dot. A 10 by 10 blob is judged on its inner
    // 36 pixels and needs 33 of ink.
    const int m = (c.width > 4 && c.height > 4) ? 2 : (c.width > 2 && c.height > 2) ? 1 : 0;
    const int nArea = (c.width - 2 * m) * (c.height - 2 * m);
    if (nArea <= 0)
        return false;
    int nInk = 0;
    const CImage& picture = *c.GetPicture();
    for (int y = m; y < c.height - m; ++y)
        for (int x = m; x < c.width - m; ++x)
            nInk += picture.GetPixel(x, y) == 0;
    if (double(nInk) / double(nArea) >= 0.9)
        c.dotState = 1;
    return c.dotState == 1;
}

// Works on pairs sorted by top, so q never starts below r. The first pass finds each component's
// nearest neighbour below and must finish before the second, which uses these distances to decide
// on merges.
void GlyphComponentFinder::MergeMarks()
{
    std::sort(m_components.begin(), m_components.end(),
              [](const CBlob& a, const CBlob& b) { return a.top < b.top; });
    std::vector<CBlob>& list = m_components;
    // Adjacent rows give 1, and overlapping rows give zero or less.
    auto gapOf = [](const CBlob& q, const CBlob& r) { return r.top - q.Bottom(); };
    for (std::size_t i = 0; i < list.size(); ++i)
        for (std::size_t j = i + 1; j < list.size(); ++j) {
            CBlob& q = list[i];
            const CBlob& r = list[j];
            const int gap = gapOf(q, r);
            if (gap <= 100 && q.left >= r.left && q.Right() <= r.Right() + 5)
                q.gapBelow = std::min(q.gapBelow, gap);
        }
    for (std::size_t qi = 0; qi < list.size(); ++qi) {
        for (std::size_t ri = qi + 1; ri < list.size(); ++ri) {
            CBlob& q = list[qi];
            CBlob& r = list[ri];
            const int gap = gapOf(q, r);
            if (gap > 100)
                continue;
            // Records how close r sits to a component on its left that starts well above it. When
            // r later takes the part of q, a vertical gap must be smaller than this to bind it to
            // a stroke.
            if (r.left > q.left && r.top < q.Bottom() && q.top < r.top - r.height)
                r.leftGap = std::min(r.leftGap, r.left - q.Right());
            // Something nearer lies below q, so r is not its partner.
            if (gap > q.gapBelow)
                continue;
            bool bMerge = false;
            // Umlaut dots side by side.
            if (IsDot(q) && IsDot(r)) {
                const int s = std::min(q.height, r.height);
                const bool bApart = q.Right() < r.left || r.Right() < q.left;
                const int nDistance = q.left < r.left ? r.left - q.Right() : q.left - r.Right();
                // For dots 6 pixels high, the tops must differ by less than 3 rows and the
                // distance be under 12.
                if (r.top - q.top < 0.5 * s && bApart && nDistance < 2 * s) {
                    q.Merge(r);
                    q.umlautOffset = 0;
                    // The joined pair stays a component of its own with offset 0, and the letter
                    // found below it stores the distance between their tops. The second dot, still
                    // in the list, fails the test d >= 1.
                    for (std::size_t li = ri; li < list.size(); ++li) {
                        CBlob& L = list[li];
                        const int d = L.top - q.Bottom();
                        if (d >= 1 && q.left >= L.left - 5 && q.Right() <= L.Right() + 5 && d < L.height / 2 &&
                            d < q.leftGap && d < 3 * q.height && 2 * q.height < L.height) {
                            L.umlautOffset = L.top - q.top;
                            break;
                        }
                    }
                    // After the erase r names another component, so the inner loop has to stop.
                    list.erase(list.begin() + std::ptrdiff_t(ri));
                    break;
                }
            }
            if (gap > 0) {
                // A dot 4 high over a stem 20 high merges at gaps up to 9. In the opposite case,
                // comparing with r.gapBelow leaves a dot that is nearer to a letter beneath it.
                if (q.left >= r.left && q.Right() <= r.Right() + 5 && gap < r.height / 2 && gap < q.leftGap &&
                    gap < 3 * q.height && 2 * q.height < r.height) {
                    // Dot above a stem.
                    if (!IsDot(q))
                        continue;
                    bMerge = true;
                } else if (r.left >= q.left - 5 && r.Right() <= q.Right() + 5 && gap < q.height / 2 &&
                           gap < r.gapBelow && gap < 3 * r.height && 2 * r.height < q.height) {
                    // Dot below a stroke.
                    if (!IsDot(r))
                        continue;
                    bMerge = true;
                }
            }
            if (!bMerge && gap < 0 && r.left >= q.left && r.Right() <= q.Right() && q.height > -gap) {
                // Dot inside a box.
                if (!IsDot(r))
                    continue;
                bMerge = true;
            }
            if (!bMerge && gap > 0 && q.left >= r.left - 5 && q.Right() <= r.Right() + 5 && gap < 2 * r.height &&
                IsDot(r) && IsDot(q))
                bMerge = true; // two stacked dots
            if (bMerge) {
                // Since q already has the smaller top, the list stays sorted. The outer loop moves
                // on, so a component absorbs at most one other as q.
                q.Merge(r);
                list.erase(list.begin() + std::ptrdiff_t(ri));
                break;
            }
        }
    }
}

// Estimates the topmost line's position from the components starting within 8 rows of the highest
// one, then collects its members from left to right. The highest one itself is a sample, so the
// means never divide by zero.
bool GlyphComponentFinder::ExtractLine(int nAverageHeight)
{
    std::vector<CBlob>& list = m_components;
    if (list.empty())
        return false;
    int nMinTop = list.front().top;
    for (const CBlob& c : list)
        nMinTop = std::min(nMinTop, c.top);
    double sumTop = 0, sumBottom = 0;
    int nSamples = 0;
    for (const CBlob& c : list) {
        if (nSamples >= 100)
            break;
        if (c.top < nMinTop + 8) {
            sumTop += c.top;
            sumBottom += c.Bottom();
            ++nSamples;
        }
    }
    const double meanTop = sumTop / nSamples;
    const double meanBottom = sumBottom / nSamples;
    int nLineHeight = int(meanBottom - meanTop + 0.5);
    int nLimit;
    // Few samples are unreliable, so the overall average is mixed in: an average of 30 and a
    // measured 20 give 25, and with a mean top of 100 the limit is 125.
    if (nSamples < 8) {
        nLineHeight = (nAverageHeight + nLineHeight) / 2;
        nLimit = int(nLineHeight + meanTop + 0.5);
    } else {
        nLimit = int(meanBottom + 0.5);
    }
    auto pickLeftmost = [&list](const std::function<bool(const CBlob&)>& accept) {
        std::ptrdiff_t best = -1;
        for (std::size_t i = 0; i < list.size(); ++i)
            if (accept(list[i]) && (best < 0 || list[i].left < list[std::size_t(best)].left))
                best = std::ptrdiff_t(i);
        return best;
    };
    // The first member's middle must not lie below the limit. If none qualifies, the rest stays in
    // m_components.
    std::ptrdiff_t first = pickLeftmost([nLimit](const CBlob& c) { return c.top + c.height / 2 <= nLimit; });
    if (first < 0)
        return false;
    auto line = std::make_unique<ComponentLine>();
    line->finder = this;
    line->components.push_back(list[std::size_t(first)]);
    list.erase(list.begin() + first);
    int nMiddle = int((meanBottom + meanTop) * 0.5 + 0.5);
    int x0 = line->components.back().left;
    for (;;) {
        // Only the distance downwards is limited: at line height 20 a middle may lie up to 14 rows
        // below the running one.
        const std::ptrdiff_t next = pickLeftmost([&](const CBlob& c) {
            return (c.top + c.height / 2) - nMiddle < (3 * nLineHeight) / 4 && c.left >= x0;
        });
        if (next < 0)
            break;
        line->components.push_back(list[std::size_t(next)]);
        list.erase(list.begin() + next);
        const CBlob& c = line->components.back();
        x0 = c.left;
        // The running middle moves a quarter of the way to each new member, following a sloping
        // line: from 100, a member with middle 104 gives 101. Small marks are ignored, as they sit
        // off the middle.
        if (c.width > 5 || c.height > nLineHeight / 2)
            nMiddle = (c.height / 2 + 3 * nMiddle + c.top) / 4;
    }
    m_lines.push_back(std::move(line));
    return true;
}

// The average height is taken after merging, so absorbed dots do not lower it, and it serves all
// lines. Each successful ExtractLine removes at least one component, so the loop ends.
void GlyphComponentFinder::Run()
{
    LabelComponents();
    RemoveSpecks();
    KeepInsideRegions();
    MergeMarks();
    long long nSum = 0;
    for (const CBlob& c : m_components)
        nSum += c.height;
    const int nAverage = m_components.empty() ? 0 : int(nSum / (long long)m_components.size());
    while (ExtractLine(nAverage)) {
    }
}

} // namespace bv
