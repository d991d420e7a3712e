/*
 * Measures staves by reading 16-pixel-wide strips in the middle half of a bilevel page and finding
 * the centres of the short dark runs down each. Four nearly equal gaps in a row mark a staff and
 * leave a point in that strip. Follow links such points from strip to strip, and a straight line
 * fitted through the longest chain gives the skew. The gaps between centres also give the spacing,
 * which SuggestScanResolution turns into a resolution.
 */
#include "StaffSpacing.h"

#include "ImageEditor/DibImage.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace bv {

namespace staffspacing_detail {

constexpr int kStripWidth = 16;
constexpr int kStripStep = 17;
// More than half of the 16 pixels must be black, so a narrow vertical stroke does not make a row
// dark.
constexpr int kDarkCount = 9;
constexpr int kMaxCentres = 32;
constexpr int kMaxPoints = 20;
constexpr int kMaxStrips = 20;
constexpr int kMinStrips = 5;
constexpr int kHistogramCells = 150;
constexpr int kMaxWindowRows = 1024;
constexpr int kMatchDistance = 16;
constexpr int kMinMatches = 5;
constexpr int kStaffTolerance = 3;
constexpr int kIdealSpacing = 23;
constexpr int kSpacingTolerance = 4;
constexpr double kDegreesPerRadian = 57.29577950560105;

struct Point
{
    int x;
    int y;
};

using Strip = std::vector<Point>;

// Black (clear) pixels among the 16 of a row from x.
int BlackPixels(const unsigned char* pRow, int x)
{
    int nBlack = 0;
    // The highest bit of a byte is its leftmost pixel and a 0 bit counts as black; x need not be a
    // multiple of 8.
    for (int c = x; c < x + kStripWidth; ++c)
        nBlack += ((pRow[c >> 3] >> (7 - (c & 7))) & 1) == 0 ? 1 : 0;
    return nBlack;
}

// The line centres of one strip in rows y0 to y1 (exclusive).
std::vector<int> LineCentres(const DibImage* pImage, int x, int y0, int y1, int nMaxRun)
{
    std::vector<int> centres;
    int nFirst = -1;
    for (int y = y0; y < y1 && static_cast<int>(centres.size()) < kMaxCentres; ++y) {
        const bool bDark = BlackPixels(GetImageRow(pImage, y), x) >= kDarkCount;
        if (bDark) {
            if (nFirst < 0)
                nFirst = y - y0;
            continue;
        }
        // A run counts once a light row ends it, so one still dark at the last row of the window
        // is dropped. Rows 10 to 13 of the window give the centre y0 + 11; a run longer than
        // nMaxRun gives none.
        if (nFirst >= 0) {
            const int nLast = y - 1 - y0;
            if (nLast - nFirst + 1 <= nMaxRun)
                centres.push_back(y0 + (nFirst + nLast) / 2);
            nFirst = -1;
        }
    }
    return centres;
}

// Follows a point through the strips: leftwards from the base, then
// rightwards; the matched points, the point itself first.
std::vector<Point> Follow(const std::vector<Strip>& strips, size_t nBase, const Point& start)
{
    std::vector<Point> matched{start};
    auto step = [&](const Strip& strip, Point& last) {
        const Point* pBest = nullptr;
        int nBest = 0;
        for (const Point& p : strip) {
            const int d = std::abs(p.y - last.y);
            if (!pBest || d < nBest) {
                pBest = &p;
                nBest = d;
            }
        }
        // last moves only on a match, so a strip with no point less than 16 rows away is skipped
        // and the next is compared with the last matched point.
        if (pBest && nBest < kMatchDistance) {
            last = *pBest;
            matched.push_back(*pBest);
        }
    };
    Point last = start;
    for (size_t s = nBase; s-- > 0;)
        step(strips[s], last);
    // Back to the base point: on a tilted line the leftmost match may lie too many rows from the
    // first strip on the right.
    last = start;
    for (size_t s = nBase + 1; s < strips.size(); ++s)
        step(strips[s], last);
    return matched;
}

} // namespace staffspacing_detail

double MeasureStaffSpacingAndSkew(const DibImage* pImage, bool bHistogram, int& nSpacing)
{
    using namespace staffspacing_detail;
    nSpacing = 0;
    if (!pImage || GetImageBitCount(pImage) != 1 || !GetImageBits(pImage))
        return 0.0;
    const int W = GetImageWidth(pImage);
    const int H = GetImageHeight(pImage);
    const int R = GetImageYDpi(pImage);
    // About a fifth of an inch, 61 rows at 300 dpi.
    const int nMaxRun = R / 5 + 1;
    const int nXStart = (W / 4) & ~7;
    const int nXEnd = W - W / 4;

    // The histogram gathers distances over all windows tried, while the strips start afresh in
    // each.
    std::array<int, kHistogramCells> histogram{};
    std::vector<Strip> strips;
    int y0 = H / 8;
    const int n = std::min(H / 2, kMaxWindowRows);
    for (;;) {
        strips.clear();
        const int y1 = std::min(H, y0 + n);
        for (int x = nXStart; x + kStripWidth <= nXEnd && static_cast<int>(strips.size()) < kMaxStrips;
             x += kStripStep) {
            const std::vector<int> centres = LineCentres(pImage, x, y0, y1, nMaxRun);
            for (size_t i = 1; i < centres.size(); ++i) {
                const int d = centres[i] - centres[i - 1];
                if (d >= 1 && d < kHistogramCells)
                    ++histogram[static_cast<size_t>(d)];
            }
            // Without the histogram the answer is the last gap of the last strip that has two
            // centres.
            if (centres.size() >= 2)
                nSpacing = centres[centres.size() - 1] - centres[centres.size() - 2];
            Strip points;
            // Five centres, i - 1 to i + 3, make a staff when the later three gaps differ from the
            // first by at most 3. Centres 100, 123, 147, 170 and 193 have gaps 23, 24, 23 and 23,
            // and the point kept is the second line, 123.
            for (size_t i = 1; i + 3 < centres.size() && points.size() < kMaxPoints; ++i) {
                const int nReference = centres[i] - centres[i - 1];
                bool bStaff = true;
                for (size_t k = i; k < i + 3; ++k)
                    bStaff = bStaff && std::abs(centres[k + 1] - centres[k] - nReference) <= kStaffTolerance;
                if (bStaff)
                    points.push_back({x, centres[i]});
            }
            if (!points.empty())
                strips.push_back(std::move(points));
        }
        if (static_cast<int>(strips.size()) >= kMinStrips)
            break;
        // Moves down by half a window, so a staff cut by one window's edge can lie whole in the
        // next.
        y0 = (y0 + (y0 + n)) / 2;
        if (y0 + n >= H - H / 8)
            return 0.0;
    }

    size_t nBase = 0;
    for (size_t s = 1; s < strips.size(); ++s)
        if (strips[s].size() > strips[nBase].size())
            nBase = s;
    size_t nWinner = 0;
    size_t nMatches = 0;
    for (size_t p = 0; p < strips[nBase].size(); ++p) {
        const size_t nFound = Follow(strips, nBase, strips[nBase][p]).size();
        if (nFound > nMatches) {
            nMatches = nFound;
            nWinner = p;
        }
    }

    if (bHistogram) {
        // Starting at -1 lets cell 0 win an empty histogram, which leaves the spacing 0. A cell's
        // own count enters twice, its neighbours' up to two away once: for distances 22, 23, 23
        // and 24, cell 23 scores 6 and cells 22 and 24 score 5. Ties go to the smaller distance.
        int nBest = -1;
        for (int i = 0; i < kHistogramCells; ++i) {
            int nCell = histogram[static_cast<size_t>(i)];
            for (int k = std::max(1, i - 2); k <= std::min(kHistogramCells - 1, i + 2); ++k)
                nCell += histogram[static_cast<size_t>(k)];
            if (nCell > nBest) {
                nBest = nCell;
                nSpacing = i;
            }
        }
    }

    // The spacing is already settled here, so a caller can receive one together with a skew of 0.
    if (static_cast<int>(nMatches) < kMinMatches)
        return 0.0;
    const std::vector<Point> line = Follow(strips, nBase, strips[nBase][nWinner]);
    const double dCount = static_cast<double>(line.size());
    double sx = 0;
    double sy = 0;
    double sxy = 0;
    double sxx = 0;
    for (const Point& p : line) {
        sx += p.x;
        sy += p.y;
        sxy += double(p.x) * p.y;
        sxx += double(p.x) * p.x;
    }
    const double dDenominator = dCount * sxx - sx * sx;
    if (line.size() < static_cast<size_t>(kMinMatches) || dDenominator == 0.0)
        return 0.0;
    const double b = (dCount * sxy - sx * sy) / dDenominator;
    // The slope is negated: a line whose row number grows by 10 over 573 columns gives about -1
    // degree.
    return -std::atan(b) * kDegreesPerRadian;
}

int SuggestScanResolution(const DibImage* pImage)
{
    using namespace staffspacing_detail;
    if (!pImage)
        return 0;
    int s = 0;
    MeasureStaffSpacingAndSkew(pImage, true, s);
    if (s <= 0 || std::abs(s - kIdealSpacing) <= kSpacingTolerance)
        return GetImageXDpi(pImage);
    // A spacing of 15 at 200 dpi gives 306, rounded down to 300; 15 at 600 dpi gives 920, limited
    // to 600.
    const int v = GetImageYDpi(pImage) * kIdealSpacing / s;
    return std::clamp(10 * (v / 10), 150, 600);
}

} // namespace bv
