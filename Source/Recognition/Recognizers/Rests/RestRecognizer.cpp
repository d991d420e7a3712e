/*
 * Decides whether a box on a stave is a rest, and of which value, by measuring it in stave
 * spacings and scoring the measures against template rows. IsRest drives the work: SetStave copies
 * the stave and sets the scale that the later measures divide by, the whole and half test runs
 * first, and the box is then widened, trimmed and offered to four shape tests in turn. The tests
 * read ink through the run lookups and through RowProfile and ColumnProfile, which share one
 * buffer, so a profile holds only until the next one is taken. Measures, boxes and scores stay in
 * members between calls, so one recognizer handles one box at a time.
 */
#include "RestRecognizer.h"

#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageStructure/RleImage.h"
#include "Recognition/PageRecognizer/StaveParams.h"

#include <algorithm>
#include <iterator>
#include <cmath>
#include <cstdlib>

namespace bv {

namespace {

// Stands for an edge without end; it lies beyond any 16-bit page coordinate, so a run ending here
// cannot be mistaken for one on the page.
constexpr int kFar = 1 << 20;

// Template rows: lower bound, upper bound, centre.
const RestTemplateRow kWholeHalfRows[3] = {
    {0.44, 0.91, 0.65},
    {0.923, 1.96, 1.5},
    {0.89, 1.01, 1.0},
};

// The rows pair by index with the slots of m_eighth, so a row moved here must move in IsEighthRest
// too.
const RestTemplateRow kEighthRows[9] = {
    {0.84, 1.31, 1.034}, {0.57, 1.01, 0.926}, {0.93, 1.01, 1.0},  {0.86, 1.01, 1.0},    {0.19, 1.83, 0.664},
    {0.29, 0.93, 0.586}, {0.7, 1.01, 1.0},    {0.39, 1.51, 1.0},  {-0.01, 0.456, 0.242},
};

// IsSixteenthRest scores against a copy of these rows with three bounds loosened, so the limits in
// force for rows 4, 5 and 7 are wider than those written here.
const RestTemplateRow kSixteenthRows[12] = {
    {0.83, 1.245, 1.098}, {0.64, 1.01, 0.882}, {0.99, 1.01, 1.0},   {0.79, 1.01, 1.0},
    {0.46, 0.851, 0.625}, {0.39, 0.81, 0.567}, {0.732, 1.01, 0.865}, {0.39, 0.82, 0.631},
    {0.39, 0.973, 0.599}, {0.69, 1.01, 0.836}, {0.89, 1.91, 1.611}, {0.08, 0.41, 0.21},
};

const RestTemplateRow kThirtySecondRows[15] = {
    {0.99, 1.31, 1.15},    {0.49, 0.91, 0.882},   {0.99, 1.01, 1.0},    {0.99, 1.01, 1.0},
    {0.34, 0.76, 0.625},   {0.434, 0.81, 0.567},  {0.732, 1.01, 0.865}, {0.34, 0.81, 0.625},
    {0.434, 0.81, 0.567},  {0.732, 1.01, 0.865},  {0.34, 0.76, 0.625},  {0.434, 0.81, 0.567},
    {0.732, 1.01, 0.865},  {0.79, 1.31, 0.9},     {0.09, 0.41, 0.21},
};

const RestTemplateRow kQuarterRows[13] = {
    {0.79, 1.432, 1.16},   {0.526, 1.006, 0.91},  {0.923, 1.01, 0.999}, {0.69, 1.01, 0.98},
    {0.133, 0.843, 0.429}, {0.699, 1.725, 1.274}, {0.022, 0.615, 0.374}, {0.601, 1.288, 1.001},
    {-0.01, 0.43, 0.24},   {-0.01, 0.724, 0.271}, {0.01, 0.524, 0.313}, {0.305, 1.14, 0.725},
    {0.0, 0.0, 0.2, false},
};

} // namespace

// Averages the closeness of each value to its centre. A value on or outside its bounds adds
// nothing but still counts in the divisor. For the whole and half rows, 0.6, 1.4 and 1.0 give
// (0.95 + 0.9 + 1.0) / 3 = 0.95; with a width of 2.0 instead the second term drops out and the
// score falls to 0.65.
double RestTemplateScore(const RestTemplateRow* pRows, const double* pValues, int n)
{
    if (n <= 0)
        return 0.0;
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        const double v = pValues[i];
        const RestTemplateRow& row = pRows[i];
        if (!row.bounded || (v > row.lower && v < row.upper))
            sum += 1.0 - std::fabs(v - row.centre);
    }
    return sum / n;
}

// Both limits belong to the middle band: exactly 0.835 and exactly 0.7 give Retry, which makes
// IsQuarterRest measure a second box.
QuarterVerdict QuarterVerdictOf(double dScore)
{
    if (dScore > 0.835)
        return QuarterVerdict::Accept;
    if (dScore < 0.7)
        return QuarterVerdict::Refuse;
    return QuarterVerdict::Retry;
}

CRestRecognizer::CRestRecognizer(CPageRecognizer* pContext, const CRleImage* pPage, void* pSecondPage, void* pOwner,
                                 const StaveList* pStaves, std::int16_t* pProfile, int nProfileRoom)
    : m_pContext(pContext), m_pPage(pPage), m_pSecondPage(pSecondPage), m_pOwner(pOwner), m_pStaves(pStaves),
      m_pProfile(pProfile), m_nProfileRoom(nProfileRoom)
{
    // LinesAt writes only w[0] before its lookup, so this slot is prepared here for every buffer.
    for (LinesAtX& lines : m_lines)
        lines.w[1] = 5;
}

// --- run lookups and profiles ---

int CRestRecognizer::RowRun(int y, int x, int& nStart, int& nEnd) const
{
    // Gives the run holding x as a half-open span and returns its colour, 0 for black. The page is
    // treated as lying on endless white paper, so a row off the page is one white run without end.
    const int width = m_pPage ? m_pPage->Width() : 0;
    if (!m_pPage || y < 0 || y >= m_pPage->Height() || width <= 0) {
        nStart = -kFar;
        nEnd = kFar;
        return 1;
    }
    // The lookup needs a column on the page, so a probe beside it reads the edge pixel; the cases
    // below then turn a black edge run back into the white margin where x really lies.
    const int probe = std::clamp(x, 0, width - 1);
    std::int16_t s = std::int16_t(probe), e = 0;
    int colour = m_pPage->RowRunAt(&s, &e, y);
    nStart = s;
    nEnd = e;
    if (x < 0 && colour == 0) {
        nStart = -kFar;
        nEnd = 0;
        return 1;
    }
    if (x >= width && colour == 0) {
        nStart = width;
        nEnd = kFar;
        return 1;
    }
    // White touching the page edge joins the margin, which lets a white test span the edge without
    // a special case.
    if (colour != 0) {
        if (nStart <= 0)
            nStart = -kFar;
        if (nEnd >= width)
            nEnd = kFar;
    }
    return colour;
}

// The same rules as RowRun with the axes exchanged: a column off the page is white throughout.
int CRestRecognizer::ColumnRun(int x, int y, int& nStart, int& nEnd) const
{
    const int height = m_pPage ? m_pPage->Height() : 0;
    if (!m_pPage || x < 0 || x >= m_pPage->Width() || height <= 0) {
        nStart = -kFar;
        nEnd = kFar;
        return 1;
    }
    const int probe = std::clamp(y, 0, height - 1);
    std::int16_t s = std::int16_t(probe), e = 0;
    int colour = m_pPage->ColumnRunAt(x, &s, &e);
    nStart = s;
    nEnd = e;
    if (y < 0 && colour == 0) {
        nStart = -kFar;
        nEnd = 0;
        return 1;
    }
    if (y >= height && colour == 0) {
        nStart = height;
        nEnd = kFar;
        return 1;
    }
    if (colour != 0) {
        if (nStart <= 0)
            nStart = -kFar;
        if (nEnd >= height)
            nEnd = kFar;
    }
    return colour;
}

// Tests the half-open span from a to b, so b itself may be black. Columns off the page count as
// white.
bool CRestRecognizer::RowWhiteAcross(int y, int a, int b) const
{
    int s = 0, e = 0;
    return RowRun(y, a, s, e) != 0 && s <= a && e >= b;
}

// Since the margin is white, a span reaching past the page edge is not black across.
bool CRestRecognizer::RowBlackAcross(int y, int a, int b) const
{
    int s = 0, e = 0;
    return RowRun(y, a, s, e) == 0 && s <= a && e >= b;
}

bool CRestRecognizer::ColumnWhiteAcross(int x, int y0, int y1) const
{
    int s = 0, e = 0;
    return ColumnRun(x, y0, s, e) != 0 && s <= y0 && e >= y1;
}

// Finds the black run at x or, when x is white, the one that follows. A run under x is given
// whole, so nStart may lie left of x. The limit is exclusive: with white from 10 to 20 and a limit
// of 20 the answer is false.
bool CRestRecognizer::NextBlackRun(int y, int x, int nLimit, int& nStart, int& nEnd) const
{
    int s = 0, e = 0;
    if (RowRun(y, x, s, e) != 0) {
        if (e >= nLimit || e >= kFar)
            return false;
        if (RowRun(y, e, s, e) != 0)
            return false;
    }
    nStart = s;
    nEnd = e;
    return s < nLimit;
}

// Fills the shared buffer with the black count of each row and returns the number of rows, or 0
// when the box is empty or too tall for the buffer. On 0 the buffer keeps its old content, so
// callers must go by the returned count.
int CRestRecognizer::RowProfile(const CRect& r)
{
    const int n = r.bottom - r.top;
    if (n <= 0 || n > m_nProfileRoom || !m_pProfile || !m_pPage)
        return 0;
    const int from = std::max<int>(r.left, 0), to = std::min<int>(r.right, m_pPage->Width());
    for (int i = 0; i < n; ++i) {
        const int y = r.top + i;
        // Rows off the page count as empty but keep their place, so index i still means row r.top
        // + i.
        const std::int16_t* pRecord = (y >= 0 && y < m_pPage->Height()) ? m_pPage->RowRuns(y) : nullptr;
        m_pProfile[i] = (pRecord && from < to) ? CRleImage::CountBlackInLine(from, to, pRecord) : std::int16_t(0);
    }
    return n;
}

// Writes to the same buffer as RowProfile, so row counts still needed must be used before this
// call.
int CRestRecognizer::ColumnProfile(const CRect& r)
{
    const int n = r.right - r.left;
    if (n <= 0 || n > m_nProfileRoom || !m_pProfile || !m_pPage)
        return 0;
    const int from = std::max<int>(r.top, 0), to = std::min<int>(r.bottom, m_pPage->Height());
    for (int i = 0; i < n; ++i) {
        const int x = r.left + i;
        const std::int16_t* pRecord = (x >= 0 && x < m_pPage->Width()) ? m_pPage->ColumnRuns(x) : nullptr;
        m_pProfile[i] = (pRecord && from < to) ? CRleImage::CountBlackInLine(from, to, pRecord) : std::int16_t(0);
    }
    return n;
}

// --- stave ---

const LinesAtX& CRestRecognizer::LinesAt(int x, int k)
{
    // The returned reference points into buffer k, and a later call with the same k changes what
    // it shows. SetStave must have filled m_stave first.
    LinesAtX& lines = m_lines[k];
    lines.w[0] = x;
    GetStaveLinesAt(lines, m_stave);
    return lines;
}

int CRestRecognizer::Line(const LinesAtX& lines, int k) const
{
    return StaveLineY(lines.w, k);
}

int CRestRecognizer::LineDist(const LinesAtX& lines, int y) const
{
    // Starting from m_nLimit caps the answer: a row farther than that from all five lines gets the
    // limit, not its true distance.
    int best = m_nLimit;
    for (int k = 0; k < 5; ++k)
        best = std::min(best, std::abs(y - Line(lines, k)));
    return best;
}

bool CRestRecognizer::InStaffBand(const CRect& q, const LinesAtX& lines, int e) const
{
    // For a box whose top is not below its bottom this is an overlap test with the staff widened
    // by e above and below; touching the widened edge counts.
    const int l0 = Line(lines, 0), l4 = Line(lines, 4);
    return (q.top >= l0 - e || q.bottom >= l0 - e) && (q.top <= l4 + e || q.bottom <= l4 + e);
}

void CRestRecognizer::ClearBoxes()
{
    m_stemBox = m_hook1Box = m_hook2Box = m_flagBox = CRect();
    m_hook1 = m_hook2 = m_hook3 = m_flag = HookMeasure();
    m_dStemLength = m_dStemWidth = 0.0;
}

bool CRestRecognizer::SetStave(const CRect& r, int nStave)
{
    if (nStave < 0 || nStave > 35 || !m_pStaves || nStave >= m_pStaves->count || nStave >= kMaxStaves)
        return false;
    // The record is copied before its scale is checked, so after a false return the stave members
    // already belong to the refused stave and must not be measured with.
    m_stave = m_pStaves->records[nStave];
    m_nStave = nStave;
    const std::int32_t* pFirst = m_stave.FirstSample();
    H = StaveLineY(pFirst, 4) - StaveLineY(pFirst, 0);
    // Without a stored spacing, a quarter of the distance between the outer lines serves, as five
    // lines enclose four spaces.
    m = m_stave.w[kSwSpacing] > 0 ? m_stave.w[kSwSpacing] : H / 4;
    if (m <= 0 || H <= 0)
        return false;
    m_nHeight = r.Height();
    m_nWidth = r.Width();
    m_nFifth = H / 5;
    // The largest size and search length for a rest: with H = 80 and m = 20 it is 160 pixels.
    m_nLimit = H + 4 * m;
    ClearBoxes();
    return true;
}

double CRestRecognizer::HeightRatio(const CRect& q, int k) const
{
    // Takes 0.85 of a spacing as one step and k as the steps expected. With m = 20 and k = 2 that
    // is 34 pixels, so a box 35 high gives 1.03, close to the eighth rest's centre of 1.034.
    return q.Height() / (k * 0.85 * m);
}

double CRestRecognizer::WidthRatio(const CRect& q) const
{
    // Ratios above 1 are inverted, so too wide and too narrow count alike: at m = 20 the expected
    // width is 22.4, and widths of 28 and 18 both give about 0.8.
    double r = (double(q.Width()) / m) / 1.12;
    if (r > 1.0)
        r = 1.0 / r;
    return r;
}

void CRestRecognizer::ShareMeasures(const CRect& q, double& dColumns, double& dRows)
{
    dColumns = FullColumnShare(q);
    dRows = FullRowShare(q);
}

// --- the classifier ---

bool CRestRecognizer::IsRest(CRect& r, int nStave, int& nValue, int& nConfidence)
{
    nValue = 0;
    nConfidence = 0;
    // Work goes on in a copy; r changes only when one of the four shape tests accepts. A whole or
    // half rest leaves r as it came and nConfidence at 0.
    CRect q = r;
    if (!SetStave(q, nStave))
        return false;
    // This test may move q.right even when it refuses, and the steps below go on from that widened
    // box.
    if (IsWholeOrHalfRest(q)) {
        nValue = m_bHangs ? kRestWhole : kRestHalf;
        return true;
    }
    WidenToBands(q);
    WidenToBands(q);
    TrimLineStubs(q);
    q.right += 1;
    // The box has changed, so its stored height and width are taken again and the stem and hook
    // boxes cleared.
    if (!SetStave(q, nStave))
        return false;

    const LinesAtX& lines = LinesAt((q.left + q.right) / 2);
    if (q.bottom < Line(lines, 0) - 4 * m || q.top > Line(lines, 4) + 4 * m)
        return false;
    if (q.Height() >= m_nLimit || q.Width() >= m_nLimit || q.Height() <= m || q.Width() <= 0.5 * m)
        return false;

    struct Test
    {
        bool (CRestRecognizer::*test)(CRect&);
        int value;
        double CRestRecognizer::*score;
    };
    // The order matters, as the first test to accept ends the search.
    static const Test kTests[] = {
        {&CRestRecognizer::IsEighthRest, kRestEighth, &CRestRecognizer::m_dEighthScore},
        {&CRestRecognizer::IsSixteenthRest, kRestSixteenth, &CRestRecognizer::m_dSixteenthScore},
        {&CRestRecognizer::IsThirtySecondRest, kRestThirtySecond, &CRestRecognizer::m_dThirtySecondScore},
        {&CRestRecognizer::IsQuarterRest, kRestQuarter, &CRestRecognizer::m_dQuarterScore},
    };
    for (const Test& test : kTests) {
        // Each test trims its box as it measures, so each gets a fresh copy and a refusal leaves
        // no trace in the next one's box.
        CRect t = q;
        this->*(test.score) = 0.0;
        const bool bAccepted = (this->*(test.test))(t);
        // A refused test that got as far as a score also sets the confidence, so after a false
        // return nConfidence may be above 0. A test that stops before scoring leaves the earlier
        // figure.
        if (this->*(test.score) != 0.0)
            nConfidence = int(this->*(test.score) * 100);
        if (bAccepted) {
            nValue = test.value;
            r = t;
            return true;
        }
    }
    return false;
}

bool CRestRecognizer::IsWholeOrHalfRest(CRect& q)
{
    m_bHangs = m_bSits = 0;
    if (q.Height() > 5 * m)
        return false;
    const LinesAtX& lines = LinesAt((q.left + q.right) / 2);
    const int cy = (q.top + q.bottom) / 2;
    const int t = int(0.5 * m), u = (H / 5 + 2) / 4;
    const int l1 = Line(lines, 1), l2 = Line(lines, 2);
    if (-u < cy - l1 && cy - l1 < t)
        m_bHangs = 1;
    if (-u < l2 - cy && l2 - cy < t)
        m_bSits = 1;

    // Takes in further columns while the black run through the centre row is taller than 0.85 of
    // the box; the step count bounds the search.
    const double tall = 0.85 * q.Height();
    for (int steps = 0; steps < m_nLimit; ++steps) {
        int s = 0, e = 0;
        if (ColumnRun(q.right, cy, s, e) != 0 || e - s <= tall)
            break;
        q.right += 1;
    }

    // Away from those two lines the rest is judged by a line of its own: a black run over half a
    // spacing wider than the box, near its top for hanging or near its bottom for sitting. Runs at
    // both edges leave the case undecided and the box is refused.
    if (!m_bHangs && !m_bSits) {
        const double wide = q.Width() + 0.5 * m;
        for (int k = int(-0.2 * m); k < 0.2 * m; ++k) {
            int s = 0, e = 0;
            if (RowRun(q.top - k, q.left, s, e) == 0 && e - s > wide)
                m_bHangs = 1;
            if (RowRun(q.bottom + k, q.left, s, e) == 0 && e - s > wide)
                m_bSits = 1;
        }
        if (m_bHangs && m_bSits)
            return false;
    }

    const int h = q.Height(), w = q.Width();
    if (h <= 0 || w <= 0)
        return false;
    const int n = RowProfile(q);
    long sum = 0;
    for (int i = 0; i < n; ++i)
        sum += m_pProfile[i];
    m_wholeHalf[0] = double(h) / m;
    m_wholeHalf[1] = double(w) / m;
    m_wholeHalf[2] = double(sum) / (double(w) * h);
    // With three rows a single value out of bounds leaves at most 2/3, so passing 0.85 takes all
    // three within bounds.
    const double score = RestTemplateScore(kWholeHalfRows, m_wholeHalf, 3);
    return score > 0.85 && (m_bHangs || m_bSits);
}

void CRestRecognizer::CutLineBelow(CRect& q)
{
    const int n = RowProfile(q);
    const double wide = 0.85 * q.Width();
    int b = n;
    // Looking at three rows at once lets the cut pass up to two narrow rows below a line. With 30
    // rows of which 26 and 27 are wide, b goes from 30 down to 26, removing the line and the two
    // rows under it. Stopping at 3 keeps the index from going below 0.
    while (b > 3 && (m_pProfile[b - 1] > wide || m_pProfile[b - 2] > wide || m_pProfile[b - 3] > wide))
        --b;
    if (n > 0)
        q.bottom = q.top + b;
}

bool CRestRecognizer::IsEighthRest(CRect& q)
{
    CutLineBelow(q);
    int n = RowProfile(q);
    int consecutive = 0;
    // Walks up from the bottom and cuts at each empty row, until four inked rows in succession
    // show the body of the sign. Specks of up to three rows below a gap are dropped this way.
    for (int i = n - 1; i >= 0; --i) {
        if (m_pProfile[i] == 0) {
            q.bottom = q.top + i;
            consecutive = 0;
        } else if (++consecutive > 3) {
            break;
        }
    }
    n = RowProfile(q);
    const int d = q.Height() - 1;
    int last = -1;
    // Within the top fifth, the last row with under 0.2 spacings of ink becomes the new top, which
    // takes off thin ink above the flag.
    for (int i = 0; i < int(0.2 * d) && i < n; ++i)
        if (m_pProfile[i] < 0.2 * m)
            last = i;
    if (last >= 0)
        q.top += last;
    if (q.Height() <= 0 || q.Width() <= 0)
        return false;

    const int w = q.Width();
    // A row counts as empty only if it is also blank for a fifth of the width to the right, so ink
    // that leans out of the box does not read as a gap.
    const CRect wider(q.left, q.top, q.right + int(0.2 * w), q.bottom);
    n = RowProfile(wider);
    int empty = 0;
    for (int i = 0; i < n; ++i)
        empty += m_pProfile[i] == 0;
    if (n > 0 && empty > 0 && empty >= int(std::floor(0.1 * q.Height())))
        return false;
    if (IsJagged(q))
        return false;

    MeasureEighthFlag(q);
    MeasureStem(q);
    // The stem must start no more than half a spacing below the flag, be narrower than the flag
    // and be taller than it.
    if (m_stemBox.top - m_flagBox.bottom > 0.5 * m || m_stemBox.Width() >= m_flagBox.Width() ||
        m_flagBox.Height() >= m_stemBox.Height())
        return false;

    const LinesAtX& lines = LinesAt((q.left + q.right) / 2);
    // For a box below the whole staff, a nearly full row at its head is refused. The profile is
    // taken again because the buffer last held the wider box.
    if (q.top >= Line(lines, 4) && q.bottom >= Line(lines, 0)) {
        n = RowProfile(q);
        if (n >= 2 && (m_pProfile[0] > 0.9 * w || m_pProfile[1] > 0.9 * w))
            return false;
    }
    if (m_flagBox.right + 2 < m_stemBox.left)
        return false;

    ShareMeasures(q, m_eighth[2], m_eighth[3]);
    m_eighth[0] = HeightRatio(q, 2);
    m_eighth[1] = WidthRatio(q);
    m_eighth[4] = m_flag.height;
    m_eighth[5] = m_flag.width;
    m_eighth[6] = m_flag.fill;
    m_eighth[7] = m_dStemLength;
    m_eighth[8] = m_dStemWidth;
    m_dEighthScore = RestTemplateScore(kEighthRows, m_eighth, 9);
    // Nine rows allow one value out of bounds, at most 8/9 = 0.889; two leave 0.778 and fail.
    return m_dEighthScore >= 0.87;
}

bool CRestRecognizer::IsSixteenthRest(CRect& q)
{
    CutLineBelow(q);
    if (q.Height() <= 0 || q.Width() <= 0)
        return false;
    MeasureStem(q);
    ShareMeasures(q, m_sixteenth[2], m_sixteenth[3]);
    MeasureSixteenthHook1(q);
    MeasureSixteenthHook2(q);
    const int w1 = m_hook1Box.Width(), w2 = m_flagBox.Width();
    // The stem hangs from the lower hook: it starts less than half a spacing
    // below the hook's bottom, or beside the hook itself (a font whose hooks
    // sit against the stem).
    const bool bStemBelowHook = m_stemBox.top - m_flagBox.bottom < 0.5 * m &&
                                (m_flagBox.bottom - m_stemBox.top < 0.5 * m || m_stemBox.top >= m_flagBox.top);
    // The hook widths must differ by less than half the larger: 12 and 7 pass, 12 and 6 do not.
    // Two empty boxes fail as well, since 0 >= 0 holds.
    if (std::abs(w1 - w2) >= 0.5 * std::max(w1, w2) || m_hook1Box.left < m_flagBox.left || !bStemBelowHook ||
        m_stemBox.Width() >= m_flagBox.Width() || m_stemBox.Height() < m_flagBox.Height())
        return false;
    m_sixteenth[0] = HeightRatio(q, 3);
    m_sixteenth[1] = WidthRatio(q);
    m_sixteenth[4] = m_hook1.height;
    m_sixteenth[5] = m_hook1.width;
    m_sixteenth[6] = m_hook1.fill;
    m_sixteenth[7] = m_hook2.height;
    m_sixteenth[8] = m_hook2.width;
    m_sixteenth[9] = m_hook2.fill;
    m_sixteenth[10] = m_dStemLength;
    m_sixteenth[11] = m_dStemWidth;
    // The upper hook's least width is 0.39 spacings less a pixel: a hook
    // drawn that narrow may round to the pixel below it (Verovio's, 8
    // pixels at a spacing of 21).
    RestTemplateRow rows[12];
    std::copy(std::begin(kSixteenthRows), std::end(kSixteenthRows), rows);
    // At a spacing of 21 the bound drops from 0.39 to 0.342, so a hook 8 pixels wide, 0.381, now
    // adds 0.814 instead of nothing.
    rows[5].lower -= 1.0 / m;
    // A hook may fill its whole space: some fonts draw them that tall (0.86
    // and 0.9 spacings), and the upper bounds of their heights are one
    // spacing.
    rows[4].upper = std::max(rows[4].upper, 1.0);
    rows[7].upper = std::max(rows[7].upper, 1.0);
    m_dSixteenthScore = RestTemplateScore(rows, m_sixteenth, 12);
    return m_dSixteenthScore >= 0.85;
}

bool CRestRecognizer::IsThirtySecondRest(CRect& q)
{
    CutLineBelow(q);
    if (q.Height() <= 0 || q.Width() <= 0)
        return false;
    MeasureStem(q);
    ShareMeasures(q, m_thirtySecond[2], m_thirtySecond[3]);
    MeasureThirtySecondHook1(q);
    MeasureThirtySecondHook2(q);
    MeasureThirtySecondHook3(q);
    // The stem must begin within 0.3 spacings of the flag box's bottom, above or below: 6 pixels
    // at m = 20.
    if (std::abs(m_stemBox.top - m_flagBox.bottom) > 0.3 * m)
        return false;
    m_thirtySecond[0] = HeightRatio(q, 4);
    m_thirtySecond[1] = WidthRatio(q);
    m_thirtySecond[4] = m_hook1.height;
    m_thirtySecond[5] = m_hook1.width;
    m_thirtySecond[6] = m_hook1.fill;
    m_thirtySecond[7] = m_hook2.height;
    m_thirtySecond[8] = m_hook2.width;
    m_thirtySecond[9] = m_hook2.fill;
    m_thirtySecond[10] = m_hook3.height;
    m_thirtySecond[11] = m_hook3.width;
    m_thirtySecond[12] = m_hook3.fill;
    m_thirtySecond[13] = m_dStemLength;
    m_thirtySecond[14] = m_dStemWidth;
    m_dThirtySecondScore = RestTemplateScore(kThirtySecondRows, m_thirtySecond, 15);
    // One value of the fifteen may miss its bounds, giving at most 0.933; two leave 0.867, under
    // the limit.
    return m_dThirtySecondScore >= 0.88;
}

bool CRestRecognizer::QuarterMeasures(const CRect& r)
{
    if (r.Height() <= 0 || r.Width() <= 0)
        return false;
    const double straight = StraightRun(r);
    if (straight > 1.0)
        return false;
    m_quarter[0] = HeightRatio(r, 3);
    m_quarter[1] = WidthRatio(r);
    double columns = 0.0, rows = 0.0;
    ShareMeasures(r, columns, rows);
    // Here the row share comes before the column share, the reverse of the other three rests, to
    // match the order of kQuarterRows.
    m_quarter[2] = rows;
    m_quarter[3] = columns;
    MeasureZigzag(r);
    // Peak column of the traced rectangle.
    const int n = ColumnProfile(r);
    // Among equally tall columns the rightmost wins, because the comparison accepts equality.
    int peak = 0, last = 0;
    for (int i = 0; i < n; ++i) {
        if (m_pProfile[i] >= peak) {
            peak = m_pProfile[i];
            last = i;
        }
    }
    m_peak[0] = double(last) / m;
    m_peak[1] = peak / (2.0 * m);
    m_quarter[4] = m_peak[0];
    m_quarter[5] = m_peak[1];
    for (int i = 0; i < 6; ++i)
        m_quarter[6 + i] = m_zigzag[i];
    m_quarter[12] = straight;
    return true;
}

double CRestRecognizer::ScoreQuarter() const
{
    // Two of the twelve bounded values may miss and still be accepted, at most 11/13 = 0.846;
    // three leave 0.769, which is no better than Retry.
    return RestTemplateScore(kQuarterRows, m_quarter, 13);
}

bool CRestRecognizer::IsQuarterRest(CRect& q)
{
    CRect r = q;
    if (!TraceQuarter(r))
        return false;
    if (!QuarterMeasures(r))
        return false;
    m_dQuarterScore = ScoreQuarter();
    QuarterVerdict verdict = QuarterVerdictOf(m_dQuarterScore);
    if (verdict == QuarterVerdict::Retry) {
        // A middling score for the traced box gets one more try with the box as it was passed in;
        // a second Retry counts as a refusal.
        if (!QuarterMeasures(q))
            return false;
        m_dQuarterScore = ScoreQuarter();
        verdict = QuarterVerdictOf(m_dQuarterScore);
    }
    if (verdict != QuarterVerdict::Accept)
        return false;

    const LinesAtX& lines = LinesAt((r.left + r.right) / 2);
    // A box wholly above or below the staff must have ink in every row, apart from a tenth of a
    // spacing left out at each end.
    if (r.top >= Line(lines, 4) || Line(lines, 0) >= r.bottom) {
        const int cut = int(0.1 * m);
        const CRect inner(r.left, r.top + cut, r.right, r.bottom - cut);
        const int n = RowProfile(inner);
        for (int i = 0; i < n; ++i)
            if (m_pProfile[i] == 0)
                return false;
    }
    // The traced box is handed back even when the score came from the untraced one.
    q = r;
    return true;
}

} // namespace bv
