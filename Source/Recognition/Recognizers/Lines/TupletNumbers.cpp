// Tuplet numbers: the reading cascade (time signatures, the page's words,
// text areas, one-word readings of the ink, the region moved off a staff
// line, the tens digit) and the line helpers of the bracket searches.
#include "Recognition/Recognizers/Lines/Tuplet.h"

#include "Recognition/Recognizers/Marks/DigitCandidates.h"
#include "Recognition/Managers/LocManagers.h"
#include "Recognition/Neural/NetImage.h"
#include "Recognition/Neural/Noveral.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/Recognizers/Lines/TupletMeasures.h"

#include <algorithm>
#include <cstdlib>

namespace bv {

namespace tupletwork {

// Turns a region of the page into a tuplet number and the rectangle it was read from.
// ReadTupletNumber gathers the stave's measures into a NumberReading and runs ReadCascade, which
// asks the recognizer's existing results first and then ReadInk, which builds a blob of ink around
// the region's centre and has it read. If that fails, ReadMoved may run the cascade once more on a
// shifted region. The NumberReading carries the measures and the rectangles already tried through
// both passes. ExtendThinLine and MeasureHook work apart from this, directly on the page's black
// runs.
TupletStaveMeasures MeasuresOf(CPageRecognizer& rec, int nStave)
{
    // The early returns leave ok false, so callers must test it before using a measure.
    TupletStaveMeasures m;
    CLocStave* pStave = rec.StavePtr(nStave);
    if (!pStave)
        return m;
    const StaveRecord* pRecord = pStave->Record();
    if (!pRecord || pRecord->SampleCount() < 1)
        return m;
    const CStaveParams& p = pStave->Params();
    m.pRecord = pRecord;
    m.H = p.m_nHeight;
    m.S = pRecord->w[kSwSpacing];
    m.T = pRecord->w[kSwColumnBlack];
    // At least 1, because the mean line thickness is computed as T / nLines.
    m.nLines = std::max(1, SampleLineCount(pRecord->FirstSample()));
    m.W = p.m_nHeadWidthB;
    m.Wa = p.m_nHeadWidthA;
    m.C = p.m_nBeamThickness;
    m.dSlope = p.m_dSlope;
    m.nLeft = pRecord->w[kSwLeft];
    m.nTop0 = pRecord->FirstSample()[2];
    // Without a stored height, five lines at spacing 20 give 80; a single line gives 0, so ok
    // vouches for S but not for H.
    if (m.H <= 0)
        m.H = (m.nLines - 1) * m.S;
    m.ok = m.S > 0;
    return m;
}

int TupletStaveMeasures::TopY(int x) const
{
    // The cast drops the fraction towards zero: 250 columns from the left at slope 0.01 add 2
    // rows, at slope -0.01 they take 2 away.
    return static_cast<int>((x - nLeft) * dSlope) + nTop0;
}

std::vector<int> TupletStaveMeasures::LineYs(int x) const
{
    std::vector<int> ys;
    if (!pRecord)
        return ys;
    LinesAtX lines{};
    // The column goes in through w[0]; after the call the same array holds the line count and,
    // from w[2] on, the ys.
    lines.w[0] = x;
    GetStaveLinesAt(lines, *pRecord);
    const int n = SampleLineCount(lines.w);
    for (int i = 0; i < n; ++i)
        ys.push_back(lines.w[2 + i]);
    return ys;
}

bool RowRun(const CRleImage& page, int x, int y, int& nStart, int& nEnd)
{
    if (x < 0 || y < 0 || x >= page.Width() || y >= page.Height())
        return false;
    // Run positions are 16-bit, so coordinates must fit in that range; s enters as the column and
    // comes back as the run's start.
    std::int16_t s = std::int16_t(x), e = 0;
    if (page.RowRunAt(&s, &e, y) != 0)
        return false;
    nStart = s;
    nEnd = e;
    return nEnd > nStart;
}

bool ColumnRun(const CRleImage& page, int x, int y, int& nStart, int& nEnd)
{
    if (x < 0 || y < 0 || x >= page.Width() || y >= page.Height())
        return false;
    std::int16_t s = std::int16_t(y), e = 0;
    if (page.ColumnRunAt(x, &s, &e) != 0)
        return false;
    nStart = s;
    nEnd = e;
    return nEnd > nStart;
}

bool HasInk(const CRleImage& page, const CRect& r)
{
    for (int y = std::max<int>(r.top, 0); y < std::min<int>(r.bottom, page.Height()); ++y) {
        std::int16_t x = std::int16_t(std::max<int>(r.left, 0)), e = 0;
        if (x >= page.Width())
            return false;
        // One query settles the row: either its first pixel is black, or the white run from there
        // ends at e, before the right edge, where ink begins.
        if (page.RowRunAt(&x, &e, y) == 0 || e < r.right)
            return true;
    }
    return false;
}

bool IsBlack(const CRleImage& page, int x, int y)
{
    int s, e;
    return RowRun(page, x, y, s, e);
}

bool InPage(const CPageRecognizer& rec, const CRect& r)
{
    return !r.IsRectEmpty() && r.left >= 0 && r.top >= 0 && r.right <= rec.PageWidth() &&
           r.bottom <= rec.PageHeight();
}

int OverlapArea(const CRect& a, const CRect& b)
{
    // Right and bottom are exclusive, so rectangles that merely touch overlap by 0.
    const int w = std::min(a.right, b.right) - std::max(a.left, b.left);
    const int h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
    return w > 0 && h > 0 ? w * h : 0;
}

int Area(const CRect& r)
{
    return r.IsRectEmpty() ? 0 : r.Width() * r.Height();
}

// The number a word's text starts with ('O' and 'o' read as 0), or -1.
int LeadingNumber(const CString& text)
{
    const std::string s = text.GetString();
    int n = -1;
    for (char c : s) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c == 'O' || c == 'o')
            d = 0;
        else
            break;
        // Stops after three digits, which also keeps n from overflowing: "1234" gives 123, "1O"
        // gives 10, and a leading blank gives -1.
        if (n > 99)
            break;
        n = (n < 0 ? 0 : 10 * n) + d;
    }
    return n;
}

} // namespace tupletwork

using namespace tupletwork;

void ExtendThinLine(const CRleImage& page, int& nLeft, int& nRight, int y, int nT, int nLeftGap, int nRightGap,
                    int* pLeftRow, int* pRightRow)
{
    // For T = 20 the limit is 6, so an end whose vertical run is 5 pixels long still moves on and
    // one of 6 stops.
    const int nThin = nT / 5 + 2;
    for (int nDir = -1; nDir <= 1; nDir += 2) {
        int x = nDir < 0 ? nLeft : nRight;
        int yy = y;
        const int nGap = nDir < 0 ? nLeftGap : nRightGap;
        for (int nGuard = 0; nGuard < page.Width(); ++nGuard) {
            int a, b;
            // A start on white leaves this end where it was, with y as its row.
            if (!ColumnRun(page, x, yy, a, b) || b - a >= nThin)
                break;
            // Each step tries the rows of the end column's run and keeps the one reaching farthest
            // out, which lets the walk follow a slanted line from row to row.
            int nBest = x, nBestRow = yy;
            // Up to nGap white columns may lie between the end and the next run.
            const int nLook = nGap > 0 ? nGap + 1 : 0;
            for (int r = a; r < b; ++r) {
                for (int g = 0; g <= nLook; ++g) {
                    const int c = x + nDir * g;
                    int s, e;
                    if (!RowRun(page, c, r, s, e))
                        continue;
                    const int nReach = nDir < 0 ? s : e - 1;
                    if ((nDir < 0 && nReach < nBest) || (nDir > 0 && nReach > nBest)) {
                        nBest = nReach;
                        nBestRow = r;
                    }
                }
            }
            // No row got farther out, so the line ends here; otherwise x moves strictly outwards.
            if (nBest == x)
                break;
            x = nBest;
            yy = nBestRow;
        }
        (nDir < 0 ? nLeft : nRight) = x;
        if (int* pRow = nDir < 0 ? pLeftRow : pRightRow)
            *pRow = yy;
    }
}

HookReach MeasureHook(const CRleImage& page, int x0, int x1, int y)
{
    HookReach best;
    for (int x = x0; x <= x1; ++x) {
        int a, b;
        if (!ColumnRun(page, x, y, a, b))
            continue;
        // The neighbours widen lo and hi but the scan stays within a..b, so ink is joined from one
        // column away and no farther.
        int lo = a, hi = b;
        for (int c = x - 1; c <= x + 1; c += 2) {
            // The neighbour's runs touching a..b (corners count).
            for (int r = a - 1; r <= b; ++r) {
                int s, e;
                if (!ColumnRun(page, c, r, s, e))
                    continue;
                lo = std::min(lo, s);
                hi = std::max(hi, e);
                // e is the first white row after the run; the loop's increment passes it.
                r = e;
            }
        }
        // Row y itself is not counted: a run of rows 10 to 29 seen from row 10 reaches 19 down and
        // 0 up.
        const int nDown = hi - 1 - y;
        const int nUp = y - lo;
        if (nDown > best.length) {
            best.length = nDown;
            best.direction = 1;
        }
        // Down is tested first and both tests are strict, so on equal lengths down wins, and the
        // earlier column wins over a later one.
        if (nUp > best.length) {
            best.length = nUp;
            best.direction = -1;
        }
    }
    return best;
}

int ReadWordDigit(CPageRecognizer& rec, int nStave, CRect& region)
{
    const auto m = MeasuresOf(rec, nStave);
    // With S = 20, heights from 20 to 60 are read; others fail without running the engine.
    if (!m.ok || region.IsRectEmpty() || region.Height() < m.S || region.Height() > 3 * m.S)
        return -1;
    CTextOcr* pOcr = rec.WordOcr();
    if (!pOcr)
        return -1;
    pOcr->RecognizeWord(rec.m_pageImages, region);
    for (const CharacterResult& r : pOcr->GetSymbolResults()) {
        // The result may have more than one digit, as for "12"; callers that need a single digit
        // check it themselves.
        const int n = LeadingNumber(r.Recognized);
        if (n < 0)
            continue;
        // The first word with a number decides; if it lies off the page, later words are not tried
        // and the region stays unchanged.
        if (!InPage(rec, r.rect))
            return -1;
        region = r.rect;
        return n;
    }
    return -1;
}

namespace tupletwork {

struct NumberReading
{
    CPageRecognizer& rec;
    int nStave;
    TupletStaveMeasures m;
    // Rectangles already given to the word engine, kept through the moved pass so that none is
    // read twice.
    std::vector<CRect> tried;
};

// The black run of row y at the centre column, or the nearer one beside it
// within the columns.
bool CentreRun(const CRleImage& page, int y, int cx, int nLeft, int nRight, int& s, int& e)
{
    if (RowRun(page, cx, y, s, e))
        return true;
    int ls = 0, le = 0, rs = 0, re = 0;
    bool bLeft = false, bRight = false;
    for (int x = cx - 1; x >= nLeft; --x)
        if (RowRun(page, x, y, ls, le)) {
            bLeft = true;
            break;
        }
    for (int x = cx + 1; x < nRight; ++x)
        if (RowRun(page, x, y, rs, re)) {
            bRight = true;
            break;
        }
    // Distances are taken to the nearest pixel of each run, and a tie goes left: with cx 50, a run
    // ending at pixel 47 beats one starting at 53.
    if (bLeft && (!bRight || cx - (le - 1) <= rs - cx)) {
        s = ls;
        e = le;
        return true;
    }
    if (bRight) {
        s = rs;
        e = re;
        return true;
    }
    return false;
}

bool NearStaffLine(const NumberReading& nr, int x, int y)
{
    // The mean thickness of one line, at least 1: T = 15 over five lines gives 3, so rows up to 3
    // from a line's y count as near.
    const int t = std::max(1, nr.m.T / nr.m.nLines);
    for (int ly : nr.m.LineYs(x))
        if (std::abs(y - ly) <= t)
            return true;
    return false;
}

// One row's verdict for the blob walk: 1 joins (s, e set), 0 passed over,
// -1 ends the walk.
int BlobRow(const NumberReading& nr, const CRect& cols, int cx, int y, int& s, int& e)
{
    const CRleImage& page = nr.rec.m_runPage;
    if (y < 0 || y >= page.Height())
        return -1;
    // Must come before the ink tests: a staff line's long run would fail the width limit and end
    // the walk in the middle of a digit.
    if (NearStaffLine(nr, cx, y))
        return 0;
    if (!CentreRun(page, y, cx, cols.left, cols.right, s, e))
        return -1;
    // A run that leaves the columns or is wider than 1.7 S (34 for S = 20) is taken for something
    // other than a digit.
    if (s < cols.left || e > cols.right || e - s > nr.m.S * 17 / 10)
        return -1;
    return 1;
}

void JoinRow(CRect& blob, int y, int s, int e)
{
    // A fresh blob is all zeros; merging the first row into it would drag its left and top to 0.
    if (blob.IsRectEmpty() && blob.left == 0 && blob.right == 0) {
        blob = CRect(s, y, e, y + 1);
        return;
    }
    blob.left = std::min<LONG>(blob.left, s);
    blob.right = std::max<LONG>(blob.right, e);
    blob.top = std::min<LONG>(blob.top, y);
    blob.bottom = std::max<LONG>(blob.bottom, y + 1);
}

// Walks rows from y0 in steps of d up to (excluding) yEnd; false when the
// walk was ended by a row.
void WalkBlob(const NumberReading& nr, const CRect& cols, int cx, int y0, int yEnd, int d, CRect& blob)
{
    // Stops on equality, so yEnd must lie in direction d from y0 or be equal to it.
    for (int y = y0; y != yEnd; y += d) {
        int s, e;
        const int v = BlobRow(nr, cols, cx, y, s, e);
        if (v < 0)
            return;
        if (v > 0)
            JoinRow(blob, y, s, e);
    }
}

CRect WidenBlob(const NumberReading& nr, const CRect& blob)
{
    const CRleImage& page = nr.rec.m_runPage;
    const int nMax = nr.m.S * 17 / 10;
    CRect out = blob;
    for (int y = blob.top; y < blob.bottom; ++y) {
        int s, e;
        // Looks at the side's own column and the one just outside it. A moved side is used for the
        // rows below, so the widening builds up from top to bottom, within 1.7 S in total.
        if (RowRun(page, out.left, y, s, e) || RowRun(page, out.left - 1, y, s, e))
            if (s < out.left && out.right - s <= nMax)
                out.left = s;
        if (RowRun(page, out.right - 1, y, s, e) || RowRun(page, out.right, y, s, e))
            if (e > out.right && e - out.left <= nMax)
                out.right = e;
    }
    return out;
}

bool Tried(NumberReading& nr, const CRect& r)
{
    for (const CRect& t : nr.tried)
        if (t == r)
            return true;
    // Asking also records the rectangle, so a second call with the same one returns true.
    nr.tried.push_back(r);
    return false;
}

// A digit the staff lines cross: the digit net reads the blob's window with
// the lines' own pixels made paper (a pixel of a line row stays ink where
// its column's run is longer than the line, a stroke that crosses it).
// The digit and the blob, or -1 when no line crosses the blob.
int ReadAcrossLines(NumberReading& nr, const CRect& blob, CRect& found)
{
    CPageRecognizer& rec = nr.rec;
    const std::shared_ptr<noveral::Image> pPage = rec.m_pNets ? rec.m_pNets->PageImage() : nullptr;
    if (!pPage || blob.IsRectEmpty() || !rec.m_pNets->Net(noveral::NetId::SingleDigitsNet).IsLoaded())
        return -1;
    const int t = std::max(1, nr.m.T / nr.m.nLines);
    bool bCrossed = false;
    for (int ly : nr.m.LineYs((blob.left + blob.right) / 2))
        bCrossed = bCrossed || (ly > blob.top && ly < blob.bottom - 1);
    if (!bCrossed)
        return -1;
    const int w = blob.Width(), h = blob.Height();
    // A square one and a half times the longer side, rounded: a 20 by 30 blob gives 45, leaving a
    // margin around the digit.
    const int m = (6 * std::max(w, h) + 2) / 4;
    const noveral::Rect window{(2 * blob.left + w - 1) / 2 - m / 2, (2 * blob.top + h - 1) / 2 - m / 2, m, m};
    if (!rec.IsRectInPage(window.x, window.y, window.width, window.height))
        return -1;
    noveral::Image crop = noveral::CropImage(*pPage, window);
    const CRleImage& page = rec.m_runPage;
    for (int x = 0; x < window.width; ++x) {
        const int px = window.x + x;
        // The lines are looked up for each column because their rows change with the slope.
        for (int ly : nr.m.LineYs(px)) {
            for (int py = std::max(ly - t, window.y); py <= std::min(ly + t, window.y + window.height - 1); ++py) {
                int a, b;
                // With t = 3, a column run of 4 is cleared and one of 5 stays. Pixels that are
                // white in the run page are cleared too, so no grey of the line is left in its
                // band.
                if (!ColumnRun(page, px, py, a, b) || b - a <= t + 1)
                    crop.At(x, py - window.y) = 255;
            }
        }
    }
    noveral::SymbolData out;
    rec.m_pNets->Net(noveral::NetId::SingleDigitsNet).ClassifyRect(crop, noveral::Rect{0, 0, window.width, window.height}, out);
    // Codes 18 to 26 stand for the digits 1 to 9, so code 20 returns 3.
    if (out.width == 0 || out.height == 0 || out.code < 18 || out.code > 26)
        return -1;
    found = blob;
    return out.code - 17;
}

// Steps 4's four regions; the digit and its rectangle, or -1.
int ReadInk(NumberReading& nr, const CRect& region, CRect& found)
{
    if (region.IsRectEmpty())
        return -1;
    const int cx = (region.left + region.right) / 2;
    const int nMid = (region.top + region.bottom) / 2;
    CRect blob;
    WalkBlob(nr, region, cx, nMid, region.bottom, 1, blob);
    // The upward walk starts one row above the middle and runs even if the downward one stopped at
    // once.
    WalkBlob(nr, region, cx, nMid - 1, region.top - 1, -1, blob);
    if (blob.IsRectEmpty())
        return -1;
    // A digit may stick out of the region, so the walk goes on up to 3 S beyond the blob's top and
    // bottom, still within the region's columns.
    CRect grown = blob;
    const int nReach = 3 * nr.m.S;
    WalkBlob(nr, region, cx, blob.bottom, std::min(blob.bottom + nReach, nr.rec.PageHeight()), 1, grown);
    WalkBlob(nr, region, cx, blob.top - 1, std::max(blob.top - 1 - nReach, -1), -1, grown);
    const CRect widened = WidenBlob(nr, blob);
    CRect both;
    both.UnionRect(&grown, &widened);
    for (const CRect& r : {blob, grown, widened, both}) {
        // Where nothing grew, the four rectangles are equal and the engine runs once.
        if (Tried(nr, r))
            continue;
        CRect w = r;
        const int n = ReadWordDigit(nr.rec, nr.nStave, w);
        if (n >= 0) {
            found = w;
            return n;
        }
    }
    // The last resort, given the largest rectangle so that the whole digit is in the window.
    return ReadAcrossLines(nr, both, found);
}

// Declared ahead because ReadCascade and ReadMoved call each other; bMove is false on the second
// pass, which ends the recursion.
int ReadCascade(NumberReading& nr, CRect& region, bool bTwoDigits, bool bMove);

// Step 5: the region moved off the staff line it straddles.
int ReadMoved(NumberReading& nr, CRect& region)
{
    const int cx = (region.left + region.right) / 2;
    const std::vector<int> ys = nr.m.LineYs(cx);
    if (ys.empty())
        return -1;
    const int t = std::max(1, nr.m.T / nr.m.nLines);
    const CRleImage& page = nr.rec.m_runPage;
    auto centreWithin = [&](int y) {
        int s, e;
        return RowRun(page, cx, y, s, e) && s >= region.left && e <= region.right;
    };
    CRect moved;
    const int nTop = ys.front();
    const int nBottom = ys.back();
    if (region.top < nTop && region.bottom > nTop) {
        // With the top line at 100, a region of rows 95 to 115 moves to 80 to 100, then grows
        // upwards while the centre column's ink continues within the columns.
        moved = CRect(region.left, nTop - region.Height(), region.right, nTop);
        while (moved.top > 0 && centreWithin(moved.top - 1))
            --moved.top;
    } else if (ys.size() >= 5 && region.top < nBottom + t && region.bottom > nBottom) {
        // With the bottom line at 180 and t = 3, rows 170 to 190 become 183 to 203. A region
        // across both outer lines has already been moved up.
        moved = CRect(region.left, nBottom + t, region.right, nBottom + t + region.Height());
        while (moved.bottom < nr.rec.PageHeight() && centreWithin(moved.bottom))
            ++moved.bottom;
    } else {
        return -1;
    }
    moved.top = std::max<LONG>(moved.top, 0);
    moved.bottom = std::min<LONG>(moved.bottom, nr.rec.PageHeight());
    if (moved == region || moved.IsRectEmpty())
        return -1;
    // Only looks, without recording: had Tried added the rectangle, ReadInk would skip a blob of
    // exactly that size.
    for (const CRect& t2 : nr.tried)
        if (t2 == moved)
            return -1;
    const int n = ReadCascade(nr, moved, true, false);
    if (n >= 0)
        region = moved;
    return n;
}

int ReadCascade(NumberReading& nr, CRect& region, bool bTwoDigits, bool bMove)
{
    CPageRecognizer& rec = nr.rec;
    // Digits of a time signature must not become a tuplet, so a hit ends the reading before the
    // other sources are asked.
    if (rec.m_pTimeSigns && Area(region) > 0 && rec.m_pTimeSigns->OverlapsPerMille(RectXYWH(region), 500))
        return -1;
    if (rec.m_pOcr && !rec.m_pOcr->GetLineResults().empty()) {
        for (const TextLineResult& line : rec.m_pOcr->GetLineResults())
            for (const CharacterResult& word : line.results) {
                const int n = LeadingNumber(word.Recognized);
                // Any overlap is enough, and the first such word decides even when its number is
                // later refused by the range check.
                if (n < 0 || OverlapArea(word.rect, region) == 0)
                    continue;
                region = word.rect;
                return n;
            }
    }
    if (rec.m_pDigits) {
        for (const DigitCandidate& d : rec.m_pDigits->Digits()) {
            const CRect a = d.rect.ToCRect();
            // Measured against the smaller of the two, so a small digit inside a large region
            // counts: 60 of its 100 pixels give 600 and pass.
            const int nSmaller = std::min(Area(a), Area(region));
            if (nSmaller <= 0 || OverlapArea(a, region) * 1000 / nSmaller <= 599)
                continue;
            // The first candidate that overlaps enough decides; if it carries no digit, the search
            // goes on to the ink.
            if (d.digit < 0)
                break;
            region = a;
            return d.digit;
        }
    }
    CRect found;
    int n = ReadInk(nr, region, found);
    if (n < 0) {
        if (bTwoDigits && bMove)
            return ReadMoved(nr, region);
        return -1;
    }
    region = found;
    if (!bTwoDigits || n >= 10)
        return n;
    // The tens: a digit of its own (ink in the region, apart from the
    // digit found) left of it, else right of it.
    const int w = std::max(1, found.Width());
    auto tens = [&](const CRect& side, CRect& r) {
        r = side;
        if (!InPage(rec, r) || !HasInk(rec.m_runPage, r))
            return -1;
        const int d = ReadWordDigit(rec, nr.nStave, r);
        // The engine's rectangle replaces the side searched and may reach back over the digit
        // already found, which would then count twice.
        return d >= 0 && d < 10 && OverlapArea(r, found) == 0 ? d : -1;
    };
    CRect r;
    // A digit 20 wide at 100 to 120 is searched for a neighbour at 75 to 95, and below at 125 to
    // 145.
    int d = tens(CRect(found.left - w / 4 - w, found.top, found.left - w / 4, found.bottom), r);
    if (d >= 0) {
        region.UnionRect(&found, &r);
        // The neighbour on the left is the tens: 0 found with 1 beside it gives 10.
        return n + 10 * d;
    }
    d = tens(CRect(found.right + w / 4, found.top, found.right + w / 4 + w, found.bottom), r);
    if (d >= 0) {
        region.UnionRect(&found, &r);
        // Here the digit found first is the tens: 1 with 0 on its right gives 10.
        return 10 * n + d;
    }
    return n;
}

} // namespace tupletwork

int ReadTupletNumber(CPageRecognizer& rec, int nStave, CRect& region, bool bTwoDigits)
{
    if (!CanReadTupletNumber(rec) || region.IsRectEmpty())
        return -1;
    NumberReading nr{rec, nStave, MeasuresOf(rec, nStave), {}};
    if (!nr.m.ok)
        return -1;
    // The cascade writes to its region as it goes; a copy keeps the caller's unchanged on failure.
    CRect r = region;
    const int n = ReadCascade(nr, r, bTwoDigits, true);
    // The one range check for all sources: a 0, 1 or 12 fails here, and no further source is
    // tried.
    if (n < 2 || n > 10)
        return -1;
    region = r;
    return n;
}

} // namespace bv
