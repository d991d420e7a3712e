/*
 * Derives the working sizes of one stave from its record and converts between page rows and staff
 * positions. Init must run first: it takes the height from the middle sample, gets a first beam
 * thickness from it and seeds each running mean with one value, which later measurements refine
 * through the Add methods. The free functions work directly on line records and extend the stave
 * beyond its outer lines. Two position scales are in use: codes that rise upwards from the bottom
 * line, and half spaces that count downwards from the top line at 0.
 */
#include "StaveParams.h"

#include "LocExc.h"
#include "PageRecognizer.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace bv {

namespace {

// Running mean rounded half up: (count / 2 + sum) / count.
std::int32_t RunningMean(std::int32_t nSum, std::int32_t nCount)
{
    return nCount > 0 ? (nCount / 2 + nSum) / nCount : 0;
}

int LineCount(const std::int32_t* pLines)
{
    return SampleLineCount(pLines);
}

int LineY(const std::int32_t* pLines, int i)
{
    return pLines[2 + i];
}

} // namespace

// With three or more lines the height is divided, with rounding, by 2n for h and by 2(n - 1) for
// g; otherwise both come from the spacing. Five lines, height 80 and column black 3 give h = 85 /
// 10 = 8, g = 84 / 8 = 10 and f = 26 / 5 = 5. A null record counts as having no lines and zero
// spacing.
StaveSizeMeasures StaveSizeMeasuresOf(const StaveRecord* pRecord, int nHeight)
{
    StaveSizeMeasures m;
    const int n = pRecord && pRecord->SampleCount() > 0 ? LineCount(pRecord->FirstSample()) : 0;
    const int s = pRecord ? pRecord->w[kSwSpacing] : 0;
    const int t = pRecord ? pRecord->w[kSwColumnBlack] : 0;
    if (n >= 3) {
        m.h = (nHeight + n) / (2 * n);
        m.g = (nHeight + n - 1) / (2 * n - 2);
    } else {
        m.h = (2 * s) / 5;
        m.g = (s + 1) / 2;
    }
    m.f = (3 * std::max(t, m.h) + 2) / 5;
    return m;
}

void CStaveParams::Init(const StaveRecord* pRecord, const RlePageInfo* pPage, int nHeadA, int nHeadB,
                        int nLineMeasure)
{
    m_pStave = pRecord;
    m_pPage = pPage;
    m_nInitialised = 1;

    const int nSamples = pRecord ? pRecord->SampleCount() : 0;
    if (nSamples > 0) {
        const std::int32_t* pSample = pRecord->Sample(nSamples / 2);
        const int c = LineCount(pSample);
        m_nHeight = c > 0 ? LineY(pSample, c - 1) - LineY(pSample, 0) : 0;
        // With three lines or fewer the distance between the outer lines is extended by twice the
        // sample's last word.
        if (c <= 3)
            m_nHeight += 2 * pSample[kSampleWords - 1];
    } else {
        m_nHeight = 4 * nHeadA;
    }

    const StaveSizeMeasures size = StaveSizeMeasuresOf(pRecord, m_nHeight);
    m_nBeamThickness = (size.g + size.f + 2) / 2;
    // A weight of 1 lets the derived thickness count as a single weak measurement, so real ones
    // soon outweigh it.
    m_nBeamWeight = 1;
    m_nBeamSum = m_nBeamThickness;

    m_nHeadWidthA = nHeadA;
    m_nHeadCountA = 1;
    m_nHeadSumA = nHeadA;
    m_nHeadWidthB = nHeadB;
    m_nHeadCountB = 1;
    m_nHeadSumB = nHeadB;

    m_dSlope = 0.0;
    // By now the height, beam and head values are stored and the slope is 0, but m_nLineMeasure
    // still has its earlier value when this throws.
    if (!pRecord || nSamples < 2)
        throw CLocExc_BadStaveParamsCut();
    const int left = pRecord->w[kSwLeft];
    const int right = pRecord->w[kSwRight];
    const int y0 = LineY(pRecord->FirstSample(), 0);
    const int y1 = LineY(pRecord->LastSample(), 0);
    if (left < right)
        m_dSlope = double(y1 - y0) / double(right - left);
    m_nLineMeasure = nLineMeasure;
}

int CStaveParams::StaffPositionOfY(const CRect& rect) const
{
    LinesAtX lines{};
    lines.w[0] = (rect.left + rect.right) / 2;
    if (m_pStave)
        GetStaveLinesAt(lines, *m_pStave);
    const int n = LineCount(lines.w);
    const int y = (rect.top + rect.bottom) / 2;
    const int h = m_pStave ? m_pStave->w[kSwSpacing] / 2 : 0;
    if (n == 0)
        return 132;
    const int top = LineY(lines.w, 0), bottom = LineY(lines.w, n - 1);
    // With the top line at 100, h = 5 and y = 90, five lines give 135 + 15 / 5 = 138, one full
    // space above code 136.
    if (h > 0 && top - y > h)
        return n + 130 + (top + h - y) / h;
    // Below as above: more than h/2 off the bottom line is the space below.
    if (h > 0 && 2 * (y - bottom) > h)
        return (132 - n) - (y - bottom - h / 2) / h;
    // From the bottom line upwards: the space below a line, or the line.
    int position = 132 - n;
    int best = std::abs(y - bottom);
    for (int i = n - 1; i >= 0; --i) {
        const int line = LineY(lines.w, i);
        const int d = std::abs(y - line);
        if (d > best)
            return position;
        best = std::abs(y - (line - h));
        position += 2;
        if (d < best)
            return position - 1;
    }
    return position;
}

CSize CStaveParams::NoteSearchBox(const std::int32_t* pLines) const
{
    const int n = LineCount(pLines);
    const int spacing = n >= 2 ? LineY(pLines, 1) - LineY(pLines, 0) : pLines[kSampleWords - 1];
    return CSize(m_nHeadWidthA * 9 / 8, spacing - 2);
}

CPoint CStaveParams::TopLeft() const
{
    if (!m_pStave || m_pStave->SampleCount() < 2)
        throw CLocExc_BadStaveParamsCut();
    return CPoint(m_pStave->w[kSwLeft], LineY(m_pStave->FirstSample(), 0));
}

void CStaveParams::AddHeadWidthA(int w)
{
    m_nHeadSumA += w;
    ++m_nHeadCountA;
    m_nHeadWidthA = RunningMean(m_nHeadSumA, m_nHeadCountA);
}

void CStaveParams::AddHeadWidthB(int w)
{
    m_nHeadSumB += w;
    ++m_nHeadCountB;
    m_nHeadWidthB = RunningMean(m_nHeadSumB, m_nHeadCountB);
}

// The weight is 4 - q, so a lower q counts more. From mean 8 with weight 1, adding t = 10 with q =
// 1 gives sum 38 and weight 4, hence (2 + 38) / 4 = 10.
void CStaveParams::AddBeamThickness(int t, int q)
{
    const int w = std::max(4 - q, 0);
    if (w <= 0)
        return;
    m_nBeamWeight += w;
    m_nBeamSum += w * t;
    m_nBeamThickness = RunningMean(m_nBeamSum, m_nBeamWeight);
}

void CStaveParams::ResetBeamThickness(int t)
{
    m_nBeamThickness = t;
    m_nBeamWeight = 1;
    m_nBeamSum = t;
}

void CStaveParams::SetBeamThickness(int t)
{
    m_nBeamThickness = t;
    // The sum is rebuilt to match the kept weight; otherwise the next AddBeamThickness would pull
    // the mean back towards the old value.
    m_nBeamSum = t * m_nBeamWeight;
}

int CStaveParams::Density() const
{
    if (!m_pStave || m_pStave->SampleCount() < 1)
        return 0;
    const int nLines = LineCount(m_pStave->FirstSample());
    const int nSpacing = m_pStave->w[kSwSpacing];
    // A stave without lines or spacing has no density (rather than a
    // division by zero).
    if (nLines <= 0 || nSpacing <= 0)
        return 0;
    return int(std::int64_t(m_pStave->w[kSwColumnBlack]) * 1000 / (std::int64_t(nLines) * nSpacing));
}

// m_nCounts is declared before m_buffers, so it is already set when it sizes them. The table holds
// raw pointers into the vectors, which therefore must not be resized afterwards.
PageWorkBuffers::PageWorkBuffers(int nWidth, int nHeight)
    : m_nCounts(std::max({nWidth, nHeight, 0}) + 16),
      m_buffers(kStaveWorkBuffers, std::vector<std::int16_t>(std::size_t(m_nCounts), 0))
{
    for (auto& b : m_buffers)
        m_table.push_back(b.data());
}

// The table is borrowed, and Init does not set it, so m_ppWorkBuffers has to be assigned before
// this is called.
std::int16_t* CStaveParams::TransformBuffer(int i) const
{
    if (i < 0 || i >= kStaveWorkBuffers)
        throw CLocExc_BadStaveParamsTrBufNum(i);
    if (!m_ppWorkBuffers)
        throw CLocExc_BadStaveParamsTrBuf();
    return m_ppWorkBuffers[i];
}

// All four edges are limited to the last pixel index, right and bottom too. On a page 100 wide, a
// rectangle from 120 to 150 collapses to 99..99.
void CStaveParams::ClampRect(CRect& rect) const
{
    if (!m_pPage)
        return;
    const LONG maxX = LONG(m_pPage->width) - 1, maxY = LONG(m_pPage->height) - 1;
    rect.left = std::clamp<LONG>(rect.left, 0, std::max<LONG>(maxX, 0));
    rect.right = std::clamp<LONG>(rect.right, 0, std::max<LONG>(maxX, 0));
    rect.top = std::clamp<LONG>(rect.top, 0, std::max<LONG>(maxY, 0));
    rect.bottom = std::clamp<LONG>(rect.bottom, 0, std::max<LONG>(maxY, 0));
}

std::string StaveParamsText(const CStaveParams& p)
{
    char text[320];
    std::snprintf(text, sizeof text,
                  "init %d stave %s page %s height %d stem %d headA %d/%d/%d headB %d/%d/%d beam %d/%d/%d "
                  "line %d buffers %s slope %.6f",
                  p.m_nInitialised, p.m_pStave ? "set" : "null", p.m_pPage ? "set" : "null", p.m_nHeight,
                  p.m_nStemWidth, p.m_nHeadWidthA, p.m_nHeadCountA, p.m_nHeadSumA, p.m_nHeadWidthB, p.m_nHeadCountB,
                  p.m_nHeadSumB, p.m_nBeamThickness, p.m_nBeamWeight, p.m_nBeamSum, p.m_nLineMeasure,
                  p.m_ppWorkBuffers ? "set" : "null", p.m_dSlope);
    return text;
}

int StaveLineY(const std::int32_t* pLines, int n)
{
    const int c = LineCount(pLines);
    if (c <= 0)
        return 0;
    if (c == 1)
        return LineY(pLines, 0);
    if (n >= 0 && n < c)
        return LineY(pLines, n);
    const int span = LineY(pLines, c - 1) - LineY(pLines, 0);
    const int m = c - 1;
    // The line pattern is repeated upwards one span at a time. With lines at 100 to 140, n = -1
    // gives r = 1 and q = 0, so 130 - 40 = 90; n = -5 gives q = -1 and one more span, 50.
    if (n < 0) {
        const int r = (-n) % m;
        const int q = n / m;
        return LineY(pLines, c - 1 - r) - span + q * span;
    }
    // Downwards the pattern repeats from the top line: n = 5 gives q = 0 and r = 1, so 110 + 40 =
    // 150.
    const int q = (n - c + 1) / m;
    const int r = (n - c + 1) % m;
    return LineY(pLines, r) + span + q * span;
}

int StavePositionY(const std::int32_t* pLines, int p)
{
    if (p % 2 == 0)
        return StaveLineY(pLines, p / 2);
    // An odd position lies midway between its two neighbouring lines, which also holds for
    // negative p.
    return (StaveLineY(pLines, (p + 1) / 2) + StaveLineY(pLines, (p - 1) / 2)) / 2;
}

int StavePositionAtY(const std::int32_t* pLines, int y)
{
    const int y0 = StaveLineY(pLines, 0);
    const int d = StaveLineY(pLines, 1) - y0;
    if (d == 0)
        return 0;
    // The first gap gives a line at or above y as a starting guess, and the best of that line, the
    // space below it and the next line wins. With lines at 100 to 140, y = 126 starts at 4 and
    // ends at 5 (125); y = 93 starts at -2 and ends at -1 (95).
    int h = (std::abs(y - y0) / d) * 2;
    if (y < y0)
        h = -h - 2;
    int best = h;
    int bestDistance = std::abs(StavePositionY(pLines, h) - y);
    for (int p = h + 1; p <= h + 2; ++p) {
        const int distance = std::abs(StavePositionY(pLines, p) - y);
        if (distance < bestDistance) {
            best = p;
            bestDistance = distance;
        }
    }
    return best;
}

int MedianStaffLineMeasure(const CPageRecognizer& rec, const StaveRecord& stave, std::int16_t* pCounts)
{
    const int s = stave.w[kSwSpacing];
    if (s <= 0 || stave.SampleCount() < 1)
        return 0;
    const int n = LineCount(stave.FirstSample());
    // Each window is one spacing wide and about a third of it high, centred on the line: spacing
    // 20 gives h = 43 / 6 = 7, starting 3 rows above the line's y.
    const int h = (2 * s + 3) / 6;
    const int width = rec.PageWidth(), height = rec.PageHeight();
    std::vector<std::int32_t> measures;
    for (int x = stave.w[kSwLeft]; x < stave.w[kSwRight] - s; x += s) {
        LinesAtX lines{};
        lines.w[0] = x + s / 2;
        GetStaveLinesAt(lines, stave);
        for (int i = 0; i < n; ++i) {
            const int y = StaveLineY(lines.w, i) - (h - 1) / 2;
            // Windows that leave the page are skipped, not clipped, so that all measures come from
            // equal areas.
            if (x >= 0 && x + s <= width && y >= 0 && y + h <= height)
                measures.push_back(rec.m_runPage.ColumnProfileBetween(RectXYWH(x, y, s, h), pCounts));
        }
    }
    if (measures.empty())
        return 0;
    std::sort(measures.begin(), measures.end());
    return int(measures[measures.size() / 2]);
}

double FuzzyRuleScore(FuzzyRule* pRules, int n)
{
    if (!pRules || n < 1)
        return 0.0;
    double weighted = 0.0, weights = 0.0;
    for (int i = 0; i < n - 1; ++i) {
        FuzzyRule& r = pRules[i];
        const double v = r.value;
        double membership;
        if (v < r.low || v > r.high)
            membership = 0.0;
        else if (r.plateauLow <= v && v <= r.plateauHigh)
            membership = 1.0;
        else if (v < r.plateauLow)
            membership = r.plateauLow - r.low < 0.00001 ? 0.5 : (v - r.low) / (r.plateauLow - r.low);
        else
            membership = r.high - r.plateauHigh < 0.00001 ? 0.5 : (r.high - v) / (r.high - r.plateauHigh);
        r.out = membership;
        weighted += r.weight * membership;
        weights += r.weight;
    }
    const double score = weights <= 0.00001 ? 0.0 : weighted / weights;
    pRules[n - 1].value = score;
    pRules[n - 1].out = score;
    return score;
}

} // namespace bv
