/*
 * Looks for the multi-measure rest sign in one measure and reads the number above it. ReadMeasure
 * has to come first: it puts the stave's line rows at the measure's middle into m_lines, which
 * FindSign and ReadCount read. FindSign sweeps rightwards for stroke, bar and stroke, handing
 * LeftStroke a start column in m_sign.left and getting the stroke's columns back in m_sign.
 * ReadCount takes its columns from the finished m_sign, so it has to follow a successful search.
 */
#include "MultiRests.h"

#include "Recognition/PageRecognizer/PageRecognizer.h"

#include <algorithm>
#include <cstdlib>

namespace bv {

namespace {

// More digits than any count of measures has.
constexpr int kCountLimit = 100000;

} // namespace

// Zero is a real digit here, so callers must test for >= 0. Some letters are accepted in a digit's
// place: "lO" gives 1 and 0.
int OcrDigitValue(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    switch (ch) {
    case 'B': return 9;
    case 'I':
    case 'l':
    case 't': return 1;
    case 'O': return 0;
    case 'g': return 3;
    default: return -1;
    }
}

MultiRestReader::MultiRestReader(const CRleImage* pImage, const StaveRecord* pStave, CPageRecognizer* pPage,
                                 noveral::Noveral* pOcrContext)
    : m_pImage(pImage), m_pStave(pStave), m_pPage(pPage), m_pOcrContext(pOcrContext)
{
    m_lines.w[1] = 5;
}

// The black pixels of a column shared out over the lines, rounded down: 17 over 5 lines gives 3.
// The stroke and bar tests use it as their row tolerance.
int MultiRestReader::Unit() const
{
    const int n = m_pStave->w[kFirstSampleWord + 1];
    return n > 0 ? m_pStave->w[kSwColumnBlack] / n : 0;
}

bool MultiRestReader::RunThrough(int x, int y, int& nFirst, int& nLast) const
{
    if (x < 0 || x >= m_pImage->Width() || y < 0 || y >= m_pImage->Height())
        return false;
    std::int16_t pos = std::int16_t(y), end = 0;
    if (m_pImage->ColumnRunAt(x, &pos, &end) != 0 || end <= pos)
        return false;
    nFirst = pos;
    nLast = end - 1;
    return true;
}

bool MultiRestReader::ReadMeasure(const CRect& measure)
{
    if (!m_pStave || !m_pImage || m_pStave->SampleCount() < 1 || SampleLineCount(m_pStave->FirstSample()) != 5)
        return false;
    const int x = (measure.left + measure.right) / 2;
    if (x < m_pStave->FirstSample()[0] || x > m_pStave->LastSample()[0])
        return false;
    m_lines.w[0] = x;
    GetStaveLinesAt(m_lines, *m_pStave);
    if (SampleLineCount(m_lines.w) != 5)
        return false;
    if (!FindSign(measure))
        return false;
    // A sign without a readable number is still a sign, so the result is ignored; the count is
    // then 2.
    ReadCount(measure);
    return true;
}

double MultiRestReader::LeftStroke(int y2, int nLastColumn, int y1, int y3)
{
    const int u = Unit();
    const int nStart = m_sign.left;
    auto strict = [&](int x) {
        int first = 0, last = 0;
        return RunThrough(x, y2, first, last) && first >= y1 - u && first <= y1 + u && last >= y3 - u &&
               last <= y3 + u + 2;
    };
    int c = nStart;
    while (c < nLastColumn && !strict(c))
        ++c;
    if (c >= nLastColumn) {
        m_sign.left = m_sign.right = nLastColumn;
        return 0.0;
    }
    int left = c;
    for (;;) {
        int first = 0, last = 0;
        // The stroke also takes in looser columns on its left, as long as their run is thicker
        // than a staff line. It stops at nStart so that a retry does not take back columns already
        // turned down. With 3 loose and 6 strict columns the share is 6/9.
        if (left - 1 < nStart || !RunThrough(left - 1, y2, first, last) || last - first + 1 <= u + 1)
            break;
        --left;
    }
    int right = c + 1;
    while (right < nLastColumn && strict(right))
        ++right;
    m_sign.left = left;
    m_sign.right = right;
    return double(right - c) / double(right - left);
}

bool MultiRestReader::FindSign(const CRect& measure)
{
    const int y1 = m_lines.w[3], y2 = m_lines.w[4], y3 = m_lines.w[5];
    const int u = Unit();
    const int nLines = m_pStave->w[kFirstSampleWord + 1];
    // The least thickness of the bar, three line thicknesses: 17 black pixels over 5 lines give v
    // = 10.
    const int v = nLines > 0 ? 3 * m_pStave->w[kSwColumnBlack] / nLines : 0;
    int col = measure.left;
    while (col < measure.right) {
        m_sign.left = col;
        const double share = LeftStroke(y2, measure.right, y1, y3);
        if (share <= 0.0)
            return false;
        const int strokeLeft = m_sign.left;
        int x = m_sign.right;
        if (share < 0.33) {
            // At least one column further on, or the sweep would not end.
            col = std::max(x, col + 1);
            continue;
        }
        // The bar.
        int bar = 0, stray = 0;
        bool bRestart = false;
        for (; x < measure.right; ++x) {
            int first = 0, last = 0;
            if (!RunThrough(x, y2, first, last)) {
                // White before any bar column means a new search. White after some leaves the
                // right stroke without columns, so the place fails below.
                if (bar == 0)
                    bRestart = true;
                break;
            }
            if (last - first + 1 <= u + 2) {
                bRestart = true;
                break;
            }
            // Once the bar has begun, a run reaching an outer line is the right stroke; before
            // that it counts as stray.
            if (bar > 0 && (first <= y1 + u || last >= y3 - u))
                break;
            if (first >= (y1 + y2) / 2 && last <= (y2 + y3) / 2 && last - first + 1 >= v)
                ++bar;
            else
                ++stray;
        }
        if (bRestart || bar == 0) {
            col = std::max(x, col + 1);
            continue;
        }
        const double h = double(bar) / double(bar + stray);
        if (h < 0.4) {
            col = std::max(x, col + 1);
            continue;
        }
        // The right stroke.
        int total = 0, n = 0;
        for (; x < measure.right; ++x) {
            int first = 0, last = 0;
            if (!RunThrough(x, y2, first, last) || last - first + 1 <= u + 2)
                break;
            const bool bTop = std::abs(first - y1) <= u;
            const bool bBottom = std::abs(last - y3) <= u;
            // Two points for a column reaching both lines, one for a single line: 8 full and 2
            // half columns out of 10 give s = 18 / 2 / 10 = 0.9.
            total += bTop && bBottom ? 2 : (bTop || bBottom ? 1 : 0);
            ++n;
        }
        const double s = n > 0 ? (total / 2.0) / n : 0.0;
        // Passing each limit barely is not enough: h 0.4, share 0.33 and s 0.5 add up to about
        // 0.41.
        if (s > 0 && s >= 0.5 && 0.4 * h + 0.3 * share + 0.3 * s >= 0.47) {
            m_sign = CRect(strokeLeft, y1, x, y3);
            return true;
        }
        col = std::max(x, col + 1);
    }
    return false;
}

bool MultiRestReader::ReadCount(const CRect& measure)
{
    m_nCount = 0;
    const int w = m_sign.Width();
    CRect region(m_sign.left + w / 4, std::max<LONG>(measure.top, 0), m_sign.right - w / 4, m_lines.w[2]);
    m_pImage->ClipRectInt(region);
    const int width = region.Width();
    auto blackShare = [&](int y) {
        return double(CRleImage::CountBlackInLine(region.left, region.right, m_pImage->RowRuns(y))) / width;
    };
    if (width > 0 && region.Height() > 0) {
        // Rows are added while they hold ink, so a digit cut by the measure's top edge is read
        // whole. Below, nearly full rows are dropped to keep the staff line away from the text
        // engine.
        while (region.top > 0 && blackShare(region.top - 1) >= 0.1)
            --region.top;
        while (region.bottom > region.top && blackShare(region.bottom - 1) >= 0.9)
            --region.bottom;
        region.top = std::max<LONG>(region.top - 5, 0);
    }
    if (width > 0 && region.Height() > 0 && m_pPage) {
        std::unique_ptr<CTextOcr> pOcr = CreateTextOcr(m_pOcrContext, nullptr);
        if (pOcr) {
            pOcr->RecognizeRegion(m_pPage->m_pageImages, region);
            for (const CharacterResult& result : pOcr->GetSymbolResults()) {
                int digit = result.Recognized.IsEmpty() ? -1 : OcrDigitValue(result.Recognized[0]);
                if (digit < 0 && !result.Alternative.IsEmpty())
                    digit = OcrDigitValue(result.Alternative[0]);
                // Unreadable symbols are skipped, and the limit keeps the count under 1000000, far
                // from overflow.
                if (digit >= 0 && m_nCount < kCountLimit)
                    m_nCount = 10 * m_nCount + digit;
            }
        }
    }
    if (m_nCount == 0) {
        m_nCount = 2;
        return false;
    }
    return true;
}

} // namespace bv
