/*
 * Gives pixel access to a glyph, either on the page image or through a sampled 64 x 64 grid, and
 * finds runs and split columns on top of it. Attaching sets the box and fills the grid; afterwards
 * GetPixel and the size methods answer from grid or box according to the normalised flag. Run
 * calls the virtual GetPixel, so it follows the same mode. Code that fills a grid has to read raw
 * pixels, so it clears the flag first and restores it at the end.
 */
#include "GlyphPicture.h"

#include <algorithm>
#include <cmath>

namespace bv {

// Checks two decimals, hundredths first, and carries when the digit is above 5. 2.5625 goes
// through 256.25, 266.25, 26.625, 36.625 and 3.6625 to 3, while 2.5 gives 2. For a negative x,
// fmod is not positive, so nothing is carried and -2.75 gives -2.
int RoundDecimal(double x)
{
    double y = x * 100.0;
    if (std::fmod(std::trunc(y), 10.0) > 5.0)
        y += 10.0;
    y /= 10.0;
    if (std::fmod(std::trunc(y), 10.0) > 5.0)
        y += 10.0;
    y /= 10.0;
    return static_cast<int>(y);
}

namespace {

// Samples the box (picture in raw mode) at plain offsets; a sample outside the box or without an
// image counts as ink.
void ScalePlainly(const CPictureInterface& picture, std::int32_t grid[kGlyphGrid][kGlyphGrid])
{
    // Distance between samples in page pixels: with right - left = 32 the step is 0.5, and offsets
    // 0, 0.5, 1 and 1.5 round to 0, 0, 1 and 1.
    const double columnStep = double(std::max(1, picture.right - picture.left)) / 64.0;
    const double rowStep = double(std::max(1, picture.bottom - picture.top)) / 64.0;
    for (int gy = 0; gy < kGlyphGrid; ++gy) {
        const int dy = RoundDecimal(rowStep * gy);
        for (int gx = 0; gx < kGlyphGrid; ++gx) {
            const int dx = RoundDecimal(columnStep * gx);
            grid[gx][gy] = picture.GetPixel(dx, dy) != 0 ? 1 : 0;
        }
    }
}

} // namespace

int CPictureInterface::RawPixel(int x, int y) const
{
    // x and y count from the box corner. right and bottom are inclusive, so a raw run can reach
    // past the last column or row that GetWidth and GetHeight cover.
    const int px = left + x, py = top + y;
    if (!image || px < left || px > right || py < top || py > bottom)
        return -1;
    return image->GetPixel(px, py);
}

int CPictureInterface::GetPixel(int x, int y) const
{
    return RawPixel(x, y);
}

int CPictureInterface::GetWidth() const
{
    return std::max(1, right - left);
}

int CPictureInterface::GetHeight() const
{
    return std::max(1, bottom - top);
}

// Extends backward, then forward, while the value stays equal; the -1 outside the picture stops
// both loops. In a row 0 1 1 1 0 asked at x = 2, n is 1 and m is 2: start 1, end 4, length 3. A
// point outside returns length 0.
PictureRun CPictureInterface::Run(int x, int y, int dx, int dy) const
{
    PictureRun run;
    run.value = GetPixel(x, y);
    run.start = {x, y};
    run.end = {x, y};
    if (run.value < 0)
        return run;
    int n = 0;
    while (GetPixel(x - (n + 1) * dx, y - (n + 1) * dy) == run.value)
        ++n;
    run.start = {x - n * dx, y - n * dy};
    int m = 1;
    while (GetPixel(x + m * dx, y + m * dy) == run.value)
        ++m;
    run.end = {x + m * dx, y + m * dy};
    run.length = n + m;
    return run;
}

CNormalizedPictureInterface::CNormalizedPictureInterface()
{
    std::fill(&grid[0][0], &grid[0][0] + kGlyphGrid * kGlyphGrid, 0);
}

int CNormalizedPictureInterface::GetPixel(int x, int y) const
{
    if (!normalised)
        return RawPixel(x, y);
    if (x < 0 || x >= kGlyphGrid || y < 0 || y >= kGlyphGrid)
        return -1;
    return grid[x][y];
}

int CNormalizedPictureInterface::GetWidth() const
{
    return normalised ? kGlyphGrid : CPictureInterface::GetWidth();
}

int CNormalizedPictureInterface::GetHeight() const
{
    return normalised ? kGlyphGrid : CPictureInterface::GetHeight();
}

// Only the size comes from boxRect, the position from nLeft and nTop. A box 30 wide at left 100
// gets right = 129, the last column inside.
void CNormalizedPictureInterface::SetBox(const CImage* pImage, const CRect& boxRect, int nLeft, int nTop)
{
    image = pImage;
    boxWidth = boxRect.Width();
    boxHeight = boxRect.Height();
    left = nLeft;
    top = nTop;
    right = left + boxWidth - 1;
    bottom = top + boxHeight - 1;
}

void CNormalizedPictureInterface::Attach(const CImage* pImage, const CRect& boxRect, int nLeft, int nTop)
{
    // Trimming has to precede Normalize, which measures the centroid and scale within the trimmed
    // top and bottom.
    SetBox(pImage, boxRect, nLeft, nTop);
    TrimSparseRows();
    Normalize();
}

void CNormalizedPictureInterface::AttachScaled(const CImage* pImage, const CRect& boxRect, int nLeft, int nTop)
{
    SetBox(pImage, boxRect, nLeft, nTop);
    const std::uint8_t flag = normalised;
    normalised = 0;
    ScalePlainly(*this, grid);
    normalised = flag;
}

// If each row is sparse, bottom moves above the original top and the box becomes empty, which
// Normalize turns into an all-paper grid. boxHeight keeps the untrimmed height.
void CNormalizedPictureInterface::TrimSparseRows()
{
    const int n = std::min(3, RoundDecimal(0.1 * (right - left)));
    auto rowInk = [this](int y) {
        int nCount = 0;
        if (image)
            for (int x = left; x <= right; ++x)
                nCount += image->GetPixel(x, y) == 1;
        return nCount;
    };
    int i = 0;
    while (i < bottom - top && rowInk(top + i) <= n)
        ++i;
    const int nFirst = top;
    for (int y = bottom; y >= nFirst; --y) {
        if (rowInk(y) > n)
            break;
        --bottom;
    }
    top += i;
}

bool CNormalizedPictureInterface::Normalize()
{
    const std::uint8_t flag = normalised;
    normalised = 0;
    const int w = GetWidth(), h = GetHeight();
    long long nTotal = 0, sumX = 0, sumY = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (GetPixel(x, y) == 1) {
                ++nTotal;
                sumX += x;
                sumY += y;
            }
    centroid = {0, 0};
    if (nTotal > 0)
        centroid = {RoundDecimal(double(sumX) / double(nTotal)), RoundDecimal(double(sumY) / double(nTotal))};
    long long maxD2 = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (GetPixel(x, y) == 1) {
                const long long dx = x - centroid.x, dy = y - centroid.y;
                maxD2 = std::max(maxD2, dx * dx + dy * dy);
            }
    const double r = std::sqrt(double(maxD2));
    // Page pixels per grid cell, from the largest ink distance to the centroid: r = 15.8 gives 32
    // / 64 = 0.5. The added 2 keeps the scale above zero for a single ink pixel.
    scale = (2.0 * std::trunc(r) + 2.0) / 64.0;
    for (int gx = 0; gx < kGlyphGrid; ++gx) {
        // Cell 32 lies on the centroid; with scale 0.5, gx = 0 samples 16 pixels to its left.
        // Samples outside the box become paper here, unlike in ScalePlainly.
        const int px = left + centroid.x + RoundDecimal((gx - 32) * scale);
        for (int gy = 0; gy < kGlyphGrid; ++gy) {
            const int py = top + centroid.y + RoundDecimal((gy - 32) * scale);
            grid[gx][gy] = (image && px >= left && px <= right && py >= top && py <= bottom &&
                            image->GetPixel(px, py) == 1)
                               ? 1
                               : 0;
        }
    }
    normalised = flag;
    return true;
}

CPictureInterfaceOld::CPictureInterfaceOld()
{
    std::fill(&grid[0][0], &grid[0][0] + kGlyphGrid * kGlyphGrid, 0);
}

int CPictureInterfaceOld::GetPixel(int x, int y) const
{
    if (!normalised)
        return RawPixel(x, y);
    if (x < 0 || x >= kGlyphGrid || y < 0 || y >= kGlyphGrid)
        return -1;
    return grid[x][y];
}

int CPictureInterfaceOld::GetWidth() const
{
    return normalised ? kGlyphGrid : CPictureInterface::GetWidth();
}

int CPictureInterfaceOld::GetHeight() const
{
    return normalised ? kGlyphGrid : CPictureInterface::GetHeight();
}

bool CNormalizedPictureInterfaceOld::Normalize()
{
    const std::uint8_t flag = normalised;
    normalised = 0;
    ScalePlainly(*this, grid);
    normalised = flag;
    return true;
}

void CNormalizedPictureInterfaceOld::Attach(const CImage* pImage)
{
    image = pImage;
    left = 0;
    top = 0;
    // A null image gives an empty box, and Normalize then fills the grid with ink.
    boxWidth = pImage ? pImage->GetWidth() : 0;
    boxHeight = pImage ? pImage->GetHeight() : 0;
    right = boxWidth - 1;
    bottom = boxHeight - 1;
    Normalize();
}

int FindSplitColumn(const CPictureInterface& picture)
{
    const int width = picture.right - picture.left;
    const int mid = width / 2;
    const int steps = static_cast<int>(0.25 * width);
    const int height = picture.bottom - picture.top;
    // The longer stretch of paper reaching in from the column's top or bottom; a column without
    // ink scores the full height.
    auto gap = [&](int x) {
        int lead = 0;
        while (lead < height && picture.GetPixel(x, lead) == 0)
            ++lead;
        int trail = 0;
        while (height - 1 - trail >= 0 && picture.GetPixel(x, height - 1 - trail) == 0)
            ++trail;
        return std::max(lead, trail);
    };
    int best = mid;
    int bestGap = gap(mid);
    // With width 40, columns 11 to 29 are tried outward from 20. Only a strictly larger gap wins,
    // so ties keep the column nearer the middle, and the right one of a pair.
    for (int k = 0; k < steps; ++k) {
        for (const int x : {mid + k, mid - k}) {
            const int g = gap(x);
            if (g > bestGap) {
                best = x;
                bestGap = g;
            }
        }
    }
    return best;
}

} // namespace bv
