/*
 * Turns a glyph's normalised picture into the numeric feature vector a classifier reads.
 * PrepareGlyphFeatures runs first and fills the projections, profiles, run maps, run counts and
 * zone densities; ComputeGlyphFeatures then reads those stored results, asks the picture only for
 * its raw size, and appends the numbers in a fixed order. A new picture therefore needs both
 * calls, or the features describe the previous one. WalkLine, which steps along a line run by run,
 * carries the run measurements.
 */
#include "GlyphFeatures.h"

#include <algorithm>
#include <cstring>

namespace bv {

CVector::CVector(int nCount) : m_count(std::max(0, nCount))
{
    if (m_count > 0)
        m_pData = new double[std::size_t(m_count)]();
}

// Relies on the default member initialisers: the pointer is null before the assignment runs, so
// its delete[] has nothing to free.
CVector::CVector(const CVector& other) : CObject()
{
    *this = other;
}

CVector& CVector::operator=(const CVector& other)
{
    // Without this test, self-assignment would free the buffer before copying from it.
    if (this == &other)
        return *this;
    delete[] m_pData;
    m_pData = nullptr;
    m_count = other.m_count;
    if (m_count > 0) {
        m_pData = new double[std::size_t(m_count)]();
        if (other.m_pData)
            std::memcpy(m_pData, other.m_pData, sizeof(double) * std::size_t(m_count));
    }
    return *this;
}

CVector::~CVector()
{
    delete[] m_pData;
}

namespace {

enum class Direction { Vertical, Horizontal, Diagonal, AntiDiagonal };

PictureRun RunAt(const CPictureInterface& picture, Direction d, int x, int y)
{
    switch (d) {
    case Direction::Vertical:
        return picture.VerticalRun(x, y);
    case Direction::Horizontal:
        return picture.HorizontalRun(x, y);
    case Direction::Diagonal:
        return picture.DiagonalRun(x, y);
    case Direction::AntiDiagonal:
        break;
    }
    return picture.AntiDiagonalRun(x, y);
}

// Walks the line from (x, y) run after run; each run's end starts the next.
template <typename F>
void WalkLine(const CPictureInterface& picture, Direction d, int x, int y, F onRun)
{
    // Ends at the first point outside the picture, where GetPixel gives -1. A run of ink or paper
    // is at least one pixel long, so its end lies past (x, y) and the loop moves on.
    while (picture.GetPixel(x, y) != -1) {
        const PictureRun run = RunAt(picture, d, x, y);
        onRun(run);
        x = run.end.x;
        y = run.end.y;
    }
}

// Zeroes the elements even when the size is unchanged, because callers add into them with +=.
template <typename T>
void Resize(std::vector<T>& values, std::size_t n)
{
    if (values.size() != n)
        values.resize(n);
    std::fill(values.begin(), values.end(), T());
}

template <bool Columns>
void Project(const CPictureInterface& picture, int nBinWidth, std::vector<int>& values, int& width, int& height,
             int& bins)
{
    width = picture.GetWidth();
    height = picture.GetHeight();
    const int nLines = Columns ? width : height;
    const int nAcross = Columns ? height : width;
    bins = (nLines + nBinWidth - 1) / nBinWidth;
    Resize(values, std::size_t(bins));
    for (int i = 0; i < nLines; ++i) {
        int nSum = 0;
        for (int j = 0; j < nAcross; ++j)
            nSum += Columns ? picture.GetPixel(i, j) : picture.GetPixel(j, i);
        values[std::size_t(i / nBinWidth)] += nSum;
        // Divides once the bin's last line is in, truncating: four columns with 10, 12, 9 and 8
        // ink pixels sum to 39 and give 9. An incomplete last bin keeps its plain sum.
        if (i % nBinWidth == nBinWidth - 1)
            values[std::size_t(i / nBinWidth)] /= nBinWidth;
    }
}

} // namespace

void ColumnProjection::Compute(const CPictureInterface& picture, int nBinWidth)
{
    Project<true>(picture, nBinWidth, values, width, height, bins);
}

void RowProjection::Compute(const CPictureInterface& picture, int nBinWidth)
{
    Project<false>(picture, nBinWidth, values, width, height, bins);
}

void EdgeProfile::Compute(const CPictureInterface& picture, Edge edge, int nBinLines)
{
    width = picture.GetWidth();
    height = picture.GetHeight();
    const bool bColumns = edge == Top || edge == Bottom;
    const int nLines = bColumns ? width : height;
    bins = (nLines + nBinLines - 1) / nBinLines;
    Resize(values, std::size_t(bins));
    for (int i = 0; i < nLines; ++i) {
        const int b = i / nBinLines;
        PictureRun run;
        switch (edge) {
        case Top:
            run = picture.VerticalRun(i, 0);
            break;
        case Bottom:
            // A run extends both ways from the point asked for, so starting on the bottom row
            // measures the paper back up to the lowest ink.
            run = picture.VerticalRun(i, height - 1);
            break;
        case Left:
            run = picture.HorizontalRun(0, i);
            break;
        case Right:
            run = picture.HorizontalRun(width - 1, i);
            break;
        }
        int& value = values[std::size_t(b)];
        if (run.value != 0) {
            value = 0;
            i = (b + 1) * nBinLines - 1;
            continue;
        }
        // The first line of a bin sets the value outright, since a minimum with the zero left by
        // Resize would stay 0.
        value = (i % nBinLines == 0) ? run.length : std::min(value, run.length);
    }
}

void RunLengthMaps::Compute(const CPictureInterface& picture)
{
    width = picture.GetWidth();
    height = picture.GetHeight();
    const std::size_t n = std::size_t(width) * std::size_t(height);
    Resize(V, n);
    Resize(Hz, n);
    Resize(D, n);
    Resize(A, n);
    Resize(direction, n);
    maxV = maxHz = maxD = maxA = 0;
    // Builds the callback that writes a run's full length into each of its pixels. The step (dx,
    // dy) has to match the direction given to WalkLine, or lengths land on the wrong pixels.
    auto fill = [&](std::vector<int>& map, int dx, int dy) {
        return [&map, dx, dy, this](const PictureRun& run) {
            if (run.value != 1)
                return;
            for (int k = 0; k < run.length; ++k)
                map[std::size_t(Index(run.start.x + k * dx, run.start.y + k * dy))] = run.length;
        };
    };
    for (int x = 0; x < width; ++x)
        WalkLine(picture, Direction::Vertical, x, 0, fill(V, 0, 1));
    for (int y = 0; y < height; ++y)
        WalkLine(picture, Direction::Horizontal, 0, y, fill(Hz, 1, 0));
    // Diagonals go down and right, so they enter through the left column or the top row. The
    // corner (0, 0) is left to the next loop, so its diagonal is walked once.
    for (int y = 1; y < height; ++y)
        WalkLine(picture, Direction::Diagonal, 0, y, fill(D, 1, 1));
    for (int x = 0; x < width; ++x)
        WalkLine(picture, Direction::Diagonal, x, 0, fill(D, 1, 1));
    // Anti-diagonals go up and right, entering through the left column or the bottom row; this
    // loop takes the shared corner, hence x = 1 in the next.
    for (int y = 0; y < height; ++y)
        WalkLine(picture, Direction::AntiDiagonal, 0, y, fill(A, 1, -1));
    for (int x = 1; x < width; ++x)
        WalkLine(picture, Direction::AntiDiagonal, x, height - 1, fill(A, 1, -1));
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y) {
            const std::size_t i = std::size_t(Index(x, y));
            if (picture.GetPixel(x, y) != 1) {
                direction[i] = 0;
                continue;
            }
            const int m = std::max({V[i], Hz[i], D[i], A[i]});
            // Ties go to the earlier class: an isolated ink pixel has length 1 in all four maps
            // and is classed 1.
            direction[i] = V[i] == m ? 1 : Hz[i] == m ? 2 : D[i] == m ? 3 : 4;
            maxV = std::max(maxV, V[i]);
            maxHz = std::max(maxHz, Hz[i]);
            maxD = std::max(maxD, D[i]);
            maxA = std::max(maxA, A[i]);
        }
}

void RunCounts::Compute(const CPictureInterface& picture)
{
    width = picture.GetWidth();
    height = picture.GetHeight();
    horizontal = vertical = 0;
    for (int y = 0; y < height; ++y)
        WalkLine(picture, Direction::Horizontal, 0, y, [this](const PictureRun& r) { horizontal += r.value == 1; });
    for (int x = 0; x < width; ++x)
        WalkLine(picture, Direction::Vertical, x, 0, [this](const PictureRun& r) { vertical += r.value == 1; });
}

void ZoneDensity::Compute(const CPictureInterface& picture, int nDivision)
{
    width = picture.GetWidth();
    height = picture.GetHeight();
    cells = nDivision * nDivision;
    Resize(values, std::size_t(cells));
    const int cellWidth = std::max(1, width / nDivision);
    const int cellHeight = std::max(1, height / nDivision);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Columns left over by the division join the last cell: at width 66 and division 4 a
            // cell is 16 wide, and x = 65 gives 4, clamped to 3.
            const int cx = std::min(x / cellWidth, nDivision - 1);
            const int cy = std::min(y / cellHeight, nDivision - 1);
            values[std::size_t(cx + nDivision * cy)] += picture.GetPixel(x, y);
        }
    for (double& v : values)
        v /= double(cellWidth * cellHeight);
}

// Follows the order in which ComputeGlyphFeatures appends. 1 to 68 are longest runs and zone means
// in groups of vertical, horizontal, diagonal, anti-diagonal, so the remainder by 4 separates the
// straight pair from the slanted one. 69 to 116 are percentages. 117 and 118 count runs: 64 lines
// with at most 32 ink runs each give 2048. The rest are paper distances and mean ink sums.
int GlyphFeatureBound(int nFeature)
{
    if (nFeature == 0)
        return 99;
    if (nFeature <= 68)
        return ((nFeature - 1) % 4) < 2 ? 64 : 91;
    if (nFeature <= 116)
        return 100;
    if (nFeature <= 118)
        return 2048;
    return 64;
}

void GlyphFeatureExtractor::PrepareGlyphFeatures()
{
    if (!picture)
        return;
    const CPictureInterface& p = *picture;
    // zoneDivision has two roles: bin width for the projections and cells per side for the zones.
    // Changing it changes the number of features.
    columnProjection.Compute(p, zoneDivision);
    rowProjection.Compute(p, zoneDivision);
    topProfile.Compute(p, EdgeProfile::Top, 8);
    bottomProfile.Compute(p, EdgeProfile::Bottom, 8);
    leftProfile.Compute(p, EdgeProfile::Left, 8);
    rightProfile.Compute(p, EdgeProfile::Right, 8);
    runLengthMaps.Compute(p);
    runCounts.Compute(p);
    zoneDensity.Compute(p, zoneDivision);
}

void GlyphFeatureExtractor::ComputeGlyphFeatures(int nCount, CVector& features, int& nRawWidth, int& nRawHeight)
{
    if (!picture)
        return;
    picture->SetNormalized(false);
    nRawWidth = picture->GetWidth();
    nRawHeight = picture->GetHeight();
    std::vector<double> f;
    f.reserve(kGlyphFeatureCount);
    // Integer arithmetic, capped at 99: a raw size of 20 by 30 gives 300 / 20 = 15. The size has
    // to be read in raw mode, as the grid would answer 64 by 64.
    f.push_back(std::min(99, 10 * nRawHeight / std::max(1, nRawWidth)));
    picture->SetNormalized(true);

    const RunLengthMaps& m = runLengthMaps;
    f.push_back(m.maxV);
    f.push_back(m.maxHz);
    f.push_back(m.maxD);
    f.push_back(m.maxA);

    const int zw = m.width / zoneDivision, zh = m.height / zoneDivision;
    // Zones go column by column here, while zoneDensity.values, appended later, go row by row.
    for (int zx = 0; zx < zoneDivision; ++zx)
        for (int zy = 0; zy < zoneDivision; ++zy) {
            long long sums[4] = {0, 0, 0, 0};
            for (int x = zx * zw; x < (zx + 1) * zw; ++x)
                for (int y = zy * zh; y < (zy + 1) * zh; ++y) {
                    const std::size_t i = std::size_t(m.Index(x, y));
                    sums[0] += m.V[i];
                    sums[1] += m.Hz[i];
                    sums[2] += m.D[i];
                    sums[3] += m.A[i];
                }
            // Mean over the zone's pixels, paper counting as 0: a sum of 900 in a 16 x 16 zone is
            // about 3.52 and becomes 3.
            for (long long s : sums)
                f.push_back(RoundDecimal(double(s) / double(zw * zh)));
        }

    auto bandShares = [&](bool bRows) {
        for (int b = 0; b < zoneDivision; ++b) {
            int counts[5] = {0, 0, 0, 0, 0};
            const int nSpan = bRows ? zh : zw;
            for (int a = b * nSpan; a < (b + 1) * nSpan; ++a) {
                const int nAcross = bRows ? m.width : m.height;
                for (int c = 0; c < nAcross; ++c)
                    ++counts[m.direction[std::size_t(bRows ? m.Index(c, a) : m.Index(a, c))]];
            }
            // Class 0 is paper and stays out of the total: 30 vertical pixels among 120 ink pixels
            // give 25. A band without ink gives four zeros instead of dividing by zero.
            const int nInk = counts[1] + counts[2] + counts[3] + counts[4];
            for (int k = 1; k <= 4; ++k)
                f.push_back(nInk ? RoundDecimal(double(counts[k]) / double(nInk) * 100.0) : 0);
        }
    };
    bandShares(true);
    bandShares(false);

    for (double v : zoneDensity.values)
        f.push_back(RoundDecimal(v * 100.0));
    f.push_back(runCounts.horizontal);
    f.push_back(runCounts.vertical);
    for (const EdgeProfile* profile : {&topProfile, &bottomProfile, &leftProfile, &rightProfile})
        for (int v : profile->values)
            f.push_back(v);
    for (int v : columnProjection.values)
        f.push_back(v);
    for (int v : rowProjection.values)
        f.push_back(v);

    // The smallest limit wins because neither operator[] checks bounds; elements of the vector
    // from n on keep their values.
    const int n = std::min({nCount, featureCount, int(f.size()), features.GetCount()});
    for (int i = 0; i < n; ++i)
        features[i] = f[std::size_t(i)];
}

} // namespace bv
