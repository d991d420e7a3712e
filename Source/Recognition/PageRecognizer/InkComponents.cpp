/*
 * Works directly on the run-length page, testing single pixels through IsInkAt. FindInkSeed looks
 * for a starting pixel and InkComponentBox floods outwards from one, keeping its box within a size
 * limit. Neither keeps state between calls.
 */
#include "InkComponents.h"

#include <algorithm>
#include <deque>
#include <vector>

namespace bv {

bool IsInkAt(const CRleImage& image, int x, int y)
{
    if (x < 0 || y < 0 || x >= image.Width() || y >= image.Height())
        return false;
    // A one-column span counts 1 exactly when the pixel is black; a row without a record counts as
    // paper.
    const std::int16_t* pRecord = image.RowRuns(y);
    return pRecord && CRleImage::CountBlackInLine(x, x + 1, pRecord) == 1;
}

CPoint FindInkSeed(const CRleImage& image, const RectXYWH& rect)
{
    const int left = std::max(rect.left, 0), top = std::max(rect.top, 0);
    const int right = std::min(rect.left + rect.width, image.Width());
    const int bottom = std::min(rect.top + rect.height, image.Height());
    if (left >= right || top >= bottom)
        return CPoint(-1, -1);
    // The centre and ring count come from the unclipped rectangle, so clipping at the page edge
    // does not shift the search. Pixels outside are skipped and do not end it.
    const int cx = rect.left + rect.width / 2, cy = rect.top + rect.height / 2;
    const int nRings = std::max(rect.width, rect.height);
    auto inside = [&](int x, int y) { return x >= left && x < right && y >= top && y < bottom; };
    for (int r = 0; r <= nRings; ++r) {
        if (r == 0) {
            if (inside(cx, cy) && IsInkAt(image, cx, cy))
                return CPoint(cx, cy);
            continue;
        }
        // The ring's top edge left to right, right edge down, bottom edge
        // right to left, left edge up.
        for (int x = cx - r; x <= cx + r; ++x)
            if (inside(x, cy - r) && IsInkAt(image, x, cy - r))
                return CPoint(x, cy - r);
        // Each edge starts one past the corner already tested, so ring 1 visits 3 + 2 + 2 + 1 = 8
        // pixels, each once. Nearness is by ring, and within a ring the first ink in this order
        // wins.
        for (int y = cy - r + 1; y <= cy + r; ++y)
            if (inside(cx + r, y) && IsInkAt(image, cx + r, y))
                return CPoint(cx + r, y);
        for (int x = cx + r - 1; x >= cx - r; --x)
            if (inside(x, cy + r) && IsInkAt(image, x, cy + r))
                return CPoint(x, cy + r);
        for (int y = cy + r - 1; y > cy - r; --y)
            if (inside(cx - r, y) && IsInkAt(image, cx - r, y))
                return CPoint(cx - r, y);
    }
    return CPoint(-1, -1);
}

RectXYWH InkComponentBox(const CRleImage& image, CPoint seed, int nLimit)
{
    if (nLimit <= 0 || !IsInkAt(image, seed.x, seed.y))
        return RectXYWH();
    // Visited pixels of the window the box can reach.
    const int side = 2 * nLimit - 1;
    const int ox = seed.x - (nLimit - 1), oy = seed.y - (nLimit - 1);
    std::vector<std::uint8_t> seen(std::size_t(side) * std::size_t(side), 0);
    auto mark = [&](int x, int y) -> std::uint8_t& { return seen[std::size_t(y - oy) * side + std::size_t(x - ox)]; };
    int minX = seed.x, maxX = seed.x, minY = seed.y, maxY = seed.y;
    std::deque<CPoint> queue;
    mark(seed.x, seed.y) = 1;
    queue.push_back(seed);
    while (!queue.empty()) {
        const CPoint p = queue.front();
        queue.pop_front();
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                const int x = p.x + dx, y = p.y + dy;
                if (x < ox || y < oy || x >= ox + side || y >= oy + side || mark(x, y))
                    continue;
                // A pixel that would make the box too large is passed over and growth goes on
                // elsewhere, so larger ink yields a partial box, not an empty one. Which part it
                // covers depends on the visiting order.
                if (std::max(maxX, x) - std::min(minX, x) + 1 > nLimit ||
                    std::max(maxY, y) - std::min(minY, y) + 1 > nLimit)
                    continue;
                if (!IsInkAt(image, x, y))
                    continue;
                mark(x, y) = 1;
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
                queue.push_back(CPoint(x, y));
            }
        }
    }
    return RectXYWH(minX, minY, maxX - minX + 1, maxY - minY + 1);
}

} // namespace bv
