/*
 * Cuts the ink of the page into candidate boxes and offers them to the symbol recognisers. Regions
 * in and between the staves go through four profile cuts, columns, rows, columns, rows, and the
 * resulting boxes are merged into one shared list. Classification then tries single boxes, pairs
 * of leftovers, the whole-note search and last the nets on the unerased page. A box that is
 * claimed is flagged taken or removed, so later steps work on what is left. Cutting must come
 * before classification, and the whole-note search before the nets, which check their finds
 * against its heads.
 */
#include "CandidateDispatcher.h"

#include "Mac/MacMFC/SettingsServices.h"
#include "Recognition/Recognizers/Marks/Arpeggios.h"
#include "Recognition/Recognizers/Marks/DigitCandidates.h"
#include "Recognition/Recognizers/Marks/DynamicRecognizer.h"
#include "Recognition/PageRecognizer/LocExc.h"
#include "Recognition/Managers/LocManagers.h"
#include "Recognition/PageRecognizer/LocStave.h"
#include "Recognition/Neural/Noveral.h"
#include "Recognition/PageRecognizer/PageEraser.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/Recognizers/Rests/RestRecognizer.h"
#include "Recognition/PageStructure/RleImage.h"
#include "Recognition/PageRecognizer/StaveParams.h"
#include "Recognition/Passes/StemLists.h"
#include "Recognition/Recognizers/Marks/TrillCandidates.h"
#include "Recognition/Recognizers/Marks/WavyLines.h"
#include "Recognition/Recognizers/Notes/WholeNoteClassifier.h"
#include "Recognition/Recognizers/Notes/WholeNoteSearch.h"
#include "Score/Model/ScoreServices.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace bv {

namespace {

int TopLineOf(const std::int32_t* pSample)
{
    return StaveLineY(pSample, 0);
}

int BottomLineOf(const std::int32_t* pSample)
{
    const int n = SampleLineCount(pSample);
    return StaveLineY(pSample, n > 0 ? n - 1 : 0);
}

// Edges count as inside, so two equal boxes each lie inside the other.
bool Inside(const CandidateBox& a, const CandidateBox& b)
{
    return a.left >= b.left && a.right <= b.right && a.top >= b.top && a.bottom <= b.bottom;
}

bool InsideRect(const CandidateBox& a, const CRect& r)
{
    return a.left >= r.left && a.right <= r.right && a.top >= r.top && a.bottom <= r.bottom;
}

// Coordinates are narrowed to 16 bits, so the rectangle must already be in page range; the cuts
// clip their regions to the page first.
CandidateBox BoxOf(const CRect& r)
{
    CandidateBox b;
    b.left = std::int16_t(r.left);
    b.top = std::int16_t(r.top);
    b.right = std::int16_t(r.right);
    b.bottom = std::int16_t(r.bottom);
    return b;
}

// Puts the unerased copy of the page in place for its lifetime.
class UnerasedPage
{
public:
    // Remembers whether the swap took place. When there is no copy to swap in, the object does
    // nothing and the code in its scope runs on the current image.
    explicit UnerasedPage(CPageRecognizer* pRec) : m_pRec(pRec) { m_bSwapped = pRec && pRec->SwapWorkingImage(); }
    // Swaps back only after a successful swap: an unmatched call would put the other image in
    // place. As a destructor it also runs when an exception leaves the scope.
    ~UnerasedPage()
    {
        if (m_bSwapped)
            m_pRec->SwapWorkingImage();
    }
    // A copy would swap back a second time and undo the restoration, so copying is forbidden.
    UnerasedPage(const UnerasedPage&) = delete;
    UnerasedPage& operator=(const UnerasedPage&) = delete;

private:
    CPageRecognizer* m_pRec;
    bool m_bSwapped = false;
};

} // namespace

// Exchanges the eraser's image with the snapshot. The image taken out becomes the new snapshot, so
// a second call restores the first state. Returns false, with the snapshot pointer unchanged, when
// there is no snapshot, no bound eraser, or the eraser hands back no image.
bool CPageRecognizer::SwapWorkingImage()
{
    if (!m_pSnapshot || !m_pEraser || !m_pEraser->IsBound())
        return false;
    BITMAPINFOHEADER* pOld = m_pEraser->SwapImage(m_pSnapshot);
    if (!pOld)
        return false;
    m_pSnapshot = pOld;
    // The runs are derived from the image and would still describe the one just taken out.
    m_pEraser->RebuildRuns();
    return true;
}

CLocCandidateDispatcher::CLocCandidateDispatcher(CRleImage* pRle, const noveral::Image* pImages,
                                                 const RlePageInfo& page, StaveList* pStaves, CPageRecognizer* pRec,
                                                 WholeNoteStemLists* pLists)
    : m_pRle(pRle), m_pImages(pImages), m_nPageWidth(page.width), m_nPageHeight(page.height), m_pStaves(pStaves),
      m_pageRect(0, 0, page.width, page.height), m_pRec(pRec), m_pLists(pLists)
{
    // One count per column; the recognisers given this buffer profile rows
    // too, so it holds the longer side.
    m_columns.assign(std::size_t(std::max<int>(std::max<int>(page.width, page.height), 1)), 0);
    m_boxes.reserve(kFirstBoxRoom);
}

CLocCandidateDispatcher::~CLocCandidateDispatcher() = default;

// Returns a buffer with room for more than n entries or, after growing, exactly n. Growing zeroes
// it and may move it, which invalidates earlier pointers; otherwise the old contents stay, so
// callers must write the entries before reading them.
std::int16_t* CLocCandidateDispatcher::Need(std::vector<std::int16_t>& buffer, int n)
{
    if (n >= int(buffer.size()))
        buffer.assign(std::size_t(std::max(n, 1)), 0);
    return buffer.data();
}

// Clamped to the size of the record array, so loops over the staves stay within it whatever the
// stored count says.
int CLocCandidateDispatcher::StaveCount() const
{
    if (!m_pStaves)
        return 0;
    return std::clamp<int>(m_pStaves->count, 0, kMaxStaves);
}

// Cutting and classification are the two progress steps. A cancel after the cut leaves the boxes
// in the list unclassified, and the sub-range is closed on both paths.
void CLocCandidateDispatcher::Run(IScoreProgress* pProgress)
{
    if (StaveCount() == 0)
        return;
    if (!pProgress) {
        LabelComponents();
        ClassifyAll(nullptr);
        return;
    }
    pProgress->BeginSubRange(2);
    LabelComponents();
    pProgress->Step(1);
    if (!pProgress->IsCancelled()) {
        ClassifyAll(pProgress);
        pProgress->Step(1);
    }
    pProgress->EndSubRange();
}

// --- cutting ---

void CLocCandidateDispatcher::LabelComponents()
{
    const int n = StaveCount();
    if (!m_pRle || n == 0)
        return;
    // Clips a region to the page and cuts it, with half the height h as the widest span searched
    // for one symbol. The minimum of 1 covers staves whose height is 0 or 1. Regions left empty by
    // the clipping are dropped here.
    auto clipAndCut = [this](CRect region, int h) {
        region.IntersectRect(region, m_pageRect);
        if (region.Width() <= 0 || region.Height() <= 0)
            return;
        CutColumns(region, std::max(h / 2, 1));
    };
    // Odd steps are staves and even steps the spaces around them. With two staves: 0 above the
    // first, 1 stave 0, 2 the gap, 3 stave 1, 4 below the last. The records must therefore run
    // from top to bottom.
    for (int i = 0; i <= 2 * n; ++i) {
        if (i % 2 == 1) {
            if (!(m_nFlags & kDispatchStaveBands))
                continue;
            const StaveRecord& s = m_pStaves->records[(i - 1) / 2];
            const std::int32_t* pFirst = s.FirstSample();
            const std::int32_t* pLast = s.LastSample();
            const int h = BottomLineOf(pFirst) - TopLineOf(pFirst);
            // The band reaches half a stave height beyond the outer lines, taking the higher and
            // lower of both ends so that a slanted stave fits. Lines at 100 to 180 give h = 80 and
            // a band from 60 to 220. It overlaps the spaces next to it; MergeTouching joins the
            // boxes that are cut in both.
            int top = std::min(TopLineOf(pFirst), TopLineOf(pLast)) - h / 2;
            if (top < 0)
                top = 0;
            const int bottom = std::max(BottomLineOf(pFirst), BottomLineOf(pLast)) + h / 2;
            clipAndCut(CRect(pFirst[0], top, pLast[0] + 1, bottom), h);
            continue;
        }
        if (!(m_nFlags & kDispatchOutsideStaves))
            continue;
        if (i == 0) {
            const StaveRecord& s = m_pStaves->records[0];
            const std::int32_t* pFirst = s.FirstSample();
            const std::int32_t* pLast = s.LastSample();
            const int h = BottomLineOf(pFirst) - TopLineOf(pFirst);
            clipAndCut(CRect(pFirst[0], 0, pLast[0] + 1, std::min(TopLineOf(pFirst), TopLineOf(pLast))), h);
        } else if (i == 2 * n) {
            const StaveRecord& s = m_pStaves->records[n - 1];
            const std::int32_t* pFirst = s.FirstSample();
            const std::int32_t* pLast = s.LastSample();
            const int h = BottomLineOf(pFirst) - TopLineOf(pFirst);
            clipAndCut(CRect(pFirst[0], std::max(BottomLineOf(pFirst), BottomLineOf(pLast)), pLast[0] + 1,
                             m_nPageHeight),
                       h);
        } else {
            const int k = i / 2;
            const StaveRecord& a = m_pStaves->records[k - 1];
            const StaveRecord& b = m_pStaves->records[k];
            const int left = std::min(a.FirstSample()[0], b.FirstSample()[0]);
            const int right = std::max(a.LastSample()[0], b.LastSample()[0]);
            // For a slanted stave the higher end of the bottom line opens the gap, and the lower
            // end of the next top line closes it, so no ink between the two is left out. The gap
            // may include parts of the lines themselves.
            int top = std::min(BottomLineOf(a.FirstSample()), BottomLineOf(a.LastSample()));
            if (top < 0)
                top = 0;
            const int bottom = std::max(TopLineOf(b.FirstSample()), TopLineOf(b.LastSample()));
            const int ha = BottomLineOf(a.FirstSample()) - TopLineOf(a.FirstSample());
            const int hb = BottomLineOf(b.FirstSample()) - TopLineOf(b.FirstSample());
            clipAndCut(CRect(left, top, right + 1, bottom), (ha + hb) / 2);
        }
    }
}

// First cut: finds column spans where the ink rises and falls back to about the same level. The
// profile is replaced by its differences, so d[x] is the step from column x to x + 1. Counts 0 2 6
// 6 3 0 give 2 4 0 -3 -3 0, which the concentration below turns into 6 0 0 0 -6 0.
void CLocCandidateDispatcher::CutColumns(const CRect& R, int w)
{
    const int n = R.Width();
    if (n <= 0 || R.Height() <= 0)
        return;
    std::int16_t* d = Need(m_columns, n);
    std::int16_t lo = 0, hi = 0, mean = 0;
    const ShortRect sr{std::int16_t(R.left), std::int16_t(R.top), std::int16_t(R.right), std::int16_t(R.bottom)};
    m_pRle->ColumnProfile(sr, &lo, &hi, &mean, d, m_pRle->m_pColumnRuns, nullptr);
    for (int x = 0; x < n - 1; ++x)
        d[x] = std::int16_t(d[x + 1] - d[x]);
    // The last column has no right neighbour; its entry still holds a count, not a difference, and
    // must be cleared.
    d[n - 1] = 0;

    // Concentrate each rise on its first column and each fall on its last.
    enum { None, Rising, Falling } state = None;
    int anchor = 0;
    for (int x = 0; x < n; ++x) {
        const int v = d[x];
        if (v == 0) {
            state = None;
        } else if (v > 0) {
            if (state == Rising) {
                d[anchor] = std::int16_t(d[anchor] + v);
                d[x] = 0;
            } else {
                state = Rising;
                anchor = x;
            }
        } else {
            if (state == Falling) {
                // The anchor moves along with the fall, so the whole sum ends up on the last
                // falling column. A rise keeps its anchor on the first column instead, which makes
                // the span between the two as wide as the symbol.
                d[x] = std::int16_t(d[x] + d[anchor]);
                d[anchor] = 0;
            } else {
                state = Falling;
            }
            anchor = x;
        }
    }

    // A rise above 3 opens a span. Among the falls less than w columns on, the one whose running
    // sum is nearest zero closes it, the first one on a tie. In 6 0 0 0 -6 0 with w at least 5, x
    // = 0 finds l = 4 with sum 0, and columns 0 to 4 go on to CutRows.
    int x = 0;
    while (x < n) {
        if (d[x] <= 3) {
            ++x;
            continue;
        }
        int sum = d[x], best = INT_MAX, l = -1;
        for (int j = x + 1; j < n && j < x + w; ++j) {
            sum += d[j];
            if (d[j] < 0 && std::abs(sum) < best) {
                best = std::abs(sum);
                l = j;
            }
        }
        if (l < 0) {
            ++x;
            continue;
        }
        // A fall directly after the rise means a span too thin to be passed on.
        if (l - x > 1)
            CutRows(CRect(R.left + x, R.top, R.left + l + 1, R.bottom));
        // Resumes just past the middle of the span, not at its end, so a symbol that starts in its
        // second half is found too. Since l is greater than x, this moves on by at least two
        // columns. Overlapping results are joined in MergeTouching.
        x = (x + l) / 2 + 2;
    }
}

// Second cut: splits the column span into runs of inked rows. It fills m_rowsA and keeps reading
// it while the deeper cuts run, which is why the four levels use four different buffers.
void CLocCandidateDispatcher::CutRows(const CRect& r)
{
    const int n = r.Height();
    if (n <= 0 || r.Width() <= 0)
        return;
    std::int16_t* rows = Need(m_rowsA, n);
    for (int i = 0; i < n; ++i)
        rows[i] = CRleImage::CountBlackInLine(r.left, r.right, m_pRle->RowRuns(r.top + i));
    int y = 0;
    while (y < n) {
        // Two black pixels open a run but one is enough to continue it. Counts 0 1 3 1 0 give rows
        // 2 and 3: a thin tail below stays with the symbol, while a stray single pixel starts
        // nothing.
        if (rows[y] <= 1) {
            ++y;
            continue;
        }
        int end = y + 1;
        while (end < n && rows[end] >= 1)
            ++end;
        CutDenseColumns(CRect(r.left, r.top + y, r.right, r.top + end));
        y = end;
    }
}

// Third cut: keeps the columns that stand out from the thinnest one, so that ink running through
// the whole width, such as a line, does not hold neighbouring symbols together.
void CLocCandidateDispatcher::CutDenseColumns(const CRect& r)
{
    const int n = r.Width();
    if (n <= 0 || r.Height() <= 0)
        return;
    std::int16_t* columns = Need(m_columnsB, n);
    for (int i = 0; i < n; ++i)
        columns[i] = CRleImage::CountBlackInLine(r.top, r.bottom, m_pRle->ColumnRuns(r.left + i));
    // The threshold is relative to the block. Counts 2 5 4 3 have least = 2: 5 exceeds 4 and opens
    // a run, 4 continues it, 3 ends it. A block of even height has no column above the threshold
    // and yields no box.
    const int least = *std::min_element(columns, columns + n);
    int x = 0;
    while (x < n) {
        if (columns[x] <= least + 2) {
            ++x;
            continue;
        }
        int end = x + 1;
        while (end < n && columns[end] >= least + 2)
            ++end;
        CutBoxes(CRect(r.left + x, r.top, r.left + end, r.bottom));
        x = end;
    }
}

// Last cut: rows once more, since dropping columns may have left empty rows inside the block. The
// same open-at-two, continue-at-one rule applies, and the finished boxes enter the list through
// MergeTouching.
void CLocCandidateDispatcher::CutBoxes(const CRect& r)
{
    const int n = r.Height();
    if (n <= 0 || r.Width() <= 0)
        return;
    std::int16_t* rows = Need(m_rowsB, n);
    for (int i = 0; i < n; ++i)
        rows[i] = CRleImage::CountBlackInLine(r.left, r.right, m_pRle->RowRuns(r.top + i));
    int y = 0;
    while (y < n) {
        if (rows[y] <= 1) {
            ++y;
            continue;
        }
        int end = y + 1;
        while (end < n && rows[end] >= 1)
            ++end;
        MergeTouching(BoxOf(CRect(r.left, r.top + y, r.right, r.top + end)));
        y = end;
    }
}

// Files the boxes by the grid cell of their top left corner, sorted by cell and then by index. The
// side is kept at 1 or more because Cell divides by it. The index stores positions in the vector,
// so the list must not be changed while it is in use.
CandidateBoxCorners::CandidateBoxCorners(const std::vector<CandidateBox>& boxes, int nSide)
    : m_nSide(std::max(nSide, 1))
{
    m_cells.reserve(boxes.size());
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        // The search range in After relies on right >= left and bottom >= top. Boxes that break
        // this are listed apart and offered every time.
        if (boxes[i].right < boxes[i].left || boxes[i].bottom < boxes[i].top)
            m_inverted.push_back(int(i));
        else
            m_cells.push_back({Key(Cell(boxes[i].left), Cell(boxes[i].top)), int(i)});
    }
    std::sort(m_cells.begin(), m_cells.end());
}

// Fills out with the indexes after j that may fit with a in a square of side nSide. The result may
// hold boxes that do not fit, so the caller still has to check the pair.
void CandidateBoxCorners::After(int j, const CandidateBox& a, std::vector<int>& out) const
{
    const int nSide = m_nSide;
    out.clear();
    for (const int k : m_inverted)
        if (k > j)
            out.push_back(k);
    // If the union of a and b is no wider than nSide, b.left lies between a.right - nSide and
    // a.left + nSide. With a from 100 to 120 and side 40 that is 80 to 140, cells 2 and 3. The
    // same holds for the top edges.
    for (std::int64_t cy = Cell(a.bottom - nSide); cy <= Cell(a.top + nSide); ++cy) {
        for (std::int64_t cx = Cell(a.right - nSide); cx <= Cell(a.left + nSide); ++cx) {
            const std::int64_t key = Key(cx, cy);
            // Entries of a cell are sorted by index, so starting at j + 1 skips box j itself and
            // the boxes before it.
            auto it = std::lower_bound(m_cells.begin(), m_cells.end(), std::pair<std::int64_t, int>(key, j + 1));
            for (; it != m_cells.end() && it->first == key; ++it)
                out.push_back(it->second);
        }
    }
    // Cells come in grid order; sorting restores list order, so the first pair accepted is the one
    // a plain scan would find.
    std::sort(out.begin(), out.end());
}

// Division rounded down, also below zero: with side 40, -1 and -40 fall in cell -1 and -41 in cell
// -2. Plain division would put -1 in cell 0. Widening to 64 bits before negating avoids overflow
// for the smallest int.
std::int64_t CandidateBoxCorners::Cell(int v) const
{
    return v >= 0 ? v / m_nSide : -((-std::int64_t(v) + m_nSide - 1) / m_nSide);
}

// Edges are inclusive, so boxes that share just an edge coordinate touch. Two boxes crossing like
// a plus overlap with no corner inside the other and do not count as touching.
bool CLocCandidateDispatcher::Touches(const CandidateBox& a, const CandidateBox& b)
{
    // A corner of one inside the other needs the two to meet: most boxes of
    // a page are far apart and fail here.
    if (a.left > b.right || b.left > a.right || a.top > b.bottom || b.top > a.bottom)
        return false;
    auto cornerIn = [](const CandidateBox& p, const CandidateBox& q) {
        const int xs[2] = {p.left, p.right}, ys[2] = {p.top, p.bottom};
        for (int x : xs)
            for (int y : ys)
                if (x >= q.left && x <= q.right && y >= q.top && y <= q.bottom)
                    return true;
        return false;
    };
    return cornerIn(a, b) || cornerIn(b, a);
}

// Adds b to the list after absorbing the boxes it touches, and tells whether there were any. While
// boxes are added only here, no two in the list touch.
bool CLocCandidateDispatcher::MergeTouching(CandidateBox b)
{
    bool bMerged = false;
    // The grown box may reach others that the smaller one missed, so the search starts over after
    // each merge. It ends because a round either removes a box or leaves the loop.
    for (;;) {
        int found = -1;
        for (int i = BoxCount() - 1; i >= 0; --i) {
            if (Touches(m_boxes[std::size_t(i)], b)) {
                found = i;
                break;
            }
        }
        if (found < 0)
            break;
        // Copied before the removal, which overwrites this slot with the last box.
        const CandidateBox a = m_boxes[std::size_t(found)];
        RemoveBox(found);
        b.left = std::min(a.left, b.left);
        b.top = std::min(a.top, b.top);
        b.right = std::max(a.right, b.right);
        b.bottom = std::max(a.bottom, b.bottom);
        bMerged = true;
    }
    if (m_boxes.size() == m_boxes.capacity())
        m_boxes.reserve(m_boxes.size() + kBoxGrowth);
    m_boxes.push_back(b);
    return bMerged;
}

// Fills the gap with the last box, so order is lost and index i then holds a box not yet looked
// at. Loops that remove must test i again instead of moving on.
void CLocCandidateDispatcher::RemoveBox(int i)
{
    if (i < 0 || i >= BoxCount())
        return;
    m_boxes[std::size_t(i)] = m_boxes.back();
    m_boxes.pop_back();
}

void CLocCandidateDispatcher::Compact()
{
    for (int i = 0; i < BoxCount();) {
        if (m_boxes[std::size_t(i)].taken)
            RemoveBox(i);
        else
            ++i;
    }
}

// Compares squared distances from the centre of r to the middle of the staves: to the nearer end
// when r lies beside the stave, otherwise the vertical distance to its mean middle. At a tie the
// lower index wins, and with no staves the result is 0, so callers must check that the stave
// exists.
int NearestStaveOf(const StaveList& staves, const CRect& r)
{
    const int n = std::clamp<int>(staves.count, 0, kMaxStaves);
    // Wide integers keep the squared distances below from overflowing.
    const long long cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    long long best = LLONG_MAX;
    int bestIndex = 0;
    for (int i = 0; i < n; ++i) {
        const StaveRecord& s = staves.records[i];
        const std::int32_t* pFirst = s.FirstSample();
        const std::int32_t* pLast = s.LastSample();
        const long long x0 = pFirst[0], y0 = (TopLineOf(pFirst) + BottomLineOf(pFirst)) / 2;
        const long long x1 = pLast[0], y1 = (TopLineOf(pLast) + BottomLineOf(pLast)) / 2;
        long long d;
        if (cx < x0)
            d = (cx - x0) * (cx - x0) + (cy - y0) * (cy - y0);
        else if (cx > x1)
            d = (cx - x1) * (cx - x1) + (cy - y1) * (cy - y1);
        else
            d = (cy - (y0 + y1) / 2) * (cy - (y0 + y1) / 2);
        if (d < best) {
            best = d;
            bestIndex = i;
        }
    }
    return bestIndex;
}

int CLocCandidateDispatcher::NearestStave(const CRect& r) const
{
    return m_pStaves ? NearestStaveOf(*m_pStaves, r) : 0;
}

void CLocCandidateDispatcher::ExportRects(std::vector<RectXYWH>& list) const
{
    list.resize(m_boxes.size());
    for (std::size_t i = 0; i < m_boxes.size(); ++i) {
        const CandidateBox& b = m_boxes[i];
        list[i] = RectXYWH(b.left, b.top, b.right - b.left + 1, b.bottom - b.top + 1);
    }
}

// --- classification ---

void CLocCandidateDispatcher::ClassifyAll(IScoreProgress* pProgress)
{
    // The recognisers built here share the buffer the first cut used for its column profile. This
    // must wait until cutting is done, and nothing may rely on its contents between calls.
    std::int16_t* pProfile = m_columns.data();
    const int room = int(m_columns.size());
    if (m_nFlags & kDispatchRests)
        m_pRest = std::make_unique<CRestRecognizer>(m_pRec, m_pRle, const_cast<noveral::Image*>(m_pImages), this,
                                                    m_pStaves, pProfile, room);
    if (m_nFlags & kDispatchWholeNotes)
        m_pWhole = std::make_unique<CWholeNoteClassifier>(m_pRle, m_pStaves, pProfile, room, m_pRec);
    if (m_nFlags & kDispatchDynamics)
        m_pDynamic = std::make_unique<CDynamicRecognizer>(m_pRle, const_cast<noveral::Image*>(m_pImages), m_pStaves,
                                                          pProfile, room, m_pRec);
    if (m_nFlags & kDispatchSimile)
        m_simile.Bind(m_pRec, m_pRle, m_pStaves, m_pImages);

    const int n = StaveCount();
    int spacing = 0;
    if (n > 0) {
        long sum = 0;
        for (int i = 0; i < n; ++i)
            sum += m_pStaves->records[i].w[kSwSpacing];
        spacing = int(sum / n);
    }

    if (pProgress)
        pProgress->BeginSubRange(2);
    // ClassifyComponent may flag other boxes as taken, as RestAbsorb does, so the flag is read
    // afresh for each index. Boxes are just flagged here, not removed, which keeps the indexes
    // valid during the loop.
    for (int i = 0; i < BoxCount(); ++i) {
        const CandidateBox b = m_boxes[std::size_t(i)];
        if (b.taken || b.right <= b.left || b.bottom <= b.top)
            continue;
        CRect r = b.Rect();
        if (ClassifyComponent(r))
            m_boxes[std::size_t(i)].taken = true;
    }
    if (pProgress)
        pProgress->Step(1);
    // Compacting first leaves only free boxes to pair, and compacting again drops those the pairs
    // used. Without the flag, or after a cancel, taken boxes stay in the list, so the steps below
    // test the flag where it matters. A cancel does not stop those steps.
    if ((m_nFlags & kDispatchPairs) && !(pProgress && pProgress->IsCancelled())) {
        Compact();
        PairPass(spacing, pProgress);
        Compact();
    }
    if (pProgress)
        pProgress->Step(1);

    // Must precede NetPasses: the heads found here may enter the stem lists, where
    // MeetsPendingHead looks them up.
    if (m_nFlags & kDispatchWholeNotes)
        RemoveShapeCandidates();
    if ((m_nFlags & kDispatchRests) && m_pRec)
        NetPasses();

    // Released only now because NetPasses still uses the rest recogniser.
    m_pRest.reset();
    m_pWhole.reset();
    if (m_pDynamic) {
        m_pDynamic.reset();
        // The context's symbols were bound to this dispatcher's buffer.
        if (m_pRec) {
            auto unbind = [](CSymbol* p) {
                if (p) {
                    p->m_pProfile = nullptr;
                    p->m_nProfileRoom = 0;
                }
            };
            for (auto& p : m_pRec->m_dynamics)
                unbind(p.get());
            unbind(m_pRec->m_pPedalPed.get());
            unbind(m_pRec->m_pPedalStar.get());
        }
    }
    if (pProgress)
        pProgress->EndSubRange();
}

void CLocCandidateDispatcher::RemoveShapeCandidates()
{
    std::vector<RectXYWH> candidates;
    if (!m_pRec || !CollectShapeCandidates(candidates))
        return;
    for (int i = 0; i < BoxCount();) {
        const CRect box = m_boxes[std::size_t(i)].Rect();
        const long long boxArea = (long long)box.Width() * box.Height();
        bool bRemove = false;
        for (const RectXYWH& c : candidates) {
            const long long candArea = (long long)c.width * c.height;
            if (boxArea <= 0 || candArea <= 0)
                continue;
            CRect common;
            if (!common.IntersectRect(box, c.ToCRect()))
                continue;
            const long long area = (long long)common.Width() * common.Height();
            // Removes the box when the overlap exceeds 39.9 percent of the smaller area. For a box
            // of 200 and a candidate of 100, an overlap of 40 gives 40000 > 39900 and removes it;
            // 39 does not. Using the smaller area also catches a small piece inside a large note.
            if (area * 1000 > 399 * std::min(boxArea, candArea)) {
                bRemove = true;
                break;
            }
        }
        if (bRemove)
            RemoveBox(i);
        else
            ++i;
    }
}

// Runs the whole-note search, filters its hits and returns their rectangles; false when none
// remain. The filters come before both uses, so a dropped hit neither removes a box nor reaches
// the stem lists. The recogniser pointer must be set, which the caller checks.
bool CLocCandidateDispatcher::CollectShapeCandidates(std::vector<RectXYWH>& candidates)
{
    // The whole-note search over every box and along the ledger lines.
    WholeNotePass pass(m_pRec, this);
    for (const CandidateBox& b : m_boxes)
        pass.AddCandidate(RectXYWH(b.Rect()));
    std::vector<WholeNoteHit> hits;
    try {
        pass.Run(hits);
    } catch (const CLocExc&) {
        // The notes found so far count.
    }
    DropWholeNotesInWords(*m_pRec, hits);
    // A clef's bowls are no whole notes: nothing but the clef and the
    // signatures stands where a line opens.
    std::erase_if(hits, [this](const WholeNoteHit& hit) {
        return m_pRec->InOpeningSignatures(hit.rect.ToCRect(), hit.stave);
    });
    for (const WholeNoteHit& hit : hits)
        candidates.push_back(hit.rect);
    if (m_pLists)
        FeedWholeNotes(hits, *m_pLists);
    return !candidates.empty();
}

// Looks through the stems of all staves, not just the nearest, since a head far from its stave may
// be nearer to another. Without stem lists there are no pending heads.
bool CLocCandidateDispatcher::MeetsPendingHead(const CRect& r) const
{
    if (!m_pLists)
        return false;
    for (int k = 0; k < m_pLists->StaveCount(); ++k)
        for (const auto& pStem : m_pLists->Stems(k))
            if (pStem && CPageRecognizer::MeetsHeadOf(*pStem, r))
                return true;
    return false;
}

// Without an arpeggio manager the piece is refused before the wavy-line test, so it stays free for
// other recognisers.
bool CLocCandidateDispatcher::TakeVerticalSegment(CRect& r, int nStave, int nLimit)
{
    if (!m_pRec->m_pArpeggios || !IsWavyVerticalLine(*m_pRec, r, m_columns.data(), int(m_columns.size()), nLimit))
        return false;
    // A 101st arpeggio is lost, the piece counts as taken all the same.
    m_pRec->m_pArpeggios->AddPiece(r, nStave);
    return true;
}

bool CLocCandidateDispatcher::InTextArea(const CRect& r, int nStave) const
{
    return m_pRec && m_pRec->m_textAreas.Contains(r, nStave);
}

void CLocCandidateDispatcher::OfferDigits()
{
    CPageRecognizer& rec = *m_pRec;
    if (!rec.m_pDigits)
        return;
    for (int i = 0; i < BoxCount();) {
        const CandidateBox& b = m_boxes[std::size_t(i)];
        const int t = NearestStave(b.Rect());
        // A taken box gets no stave and so is passed over but kept; a box whose digit is accepted
        // leaves the list.
        const CLocStave* pStave = b.taken ? nullptr : rec.StavePtr(t);
        if (pStave && rec.m_pDigits->TryAdd(RectXYWH(b.Rect()), t, pStave->Params()))
            RemoveBox(i);
        else
            ++i;
    }
}

// Tries the remaining boxes as rests, then trills, drops those in text areas and offers the rest
// as digits. The order matters: a rest or trill inside a text area is still recognised, but a
// digit there is not.
void CLocCandidateDispatcher::NetPasses()
{
    // The unerased page stays in place for the whole method. It shows symbols that were already
    // recognised and erased, hence the checks against known heads, clefs and grace notes below.
    UnerasedPage unerased(m_pRec);
    CPageRecognizer& rec = *m_pRec;

    // Rests by the rests net.
    if (m_pRest && rec.m_pRests) {
        for (int i = 0; i < BoxCount();) {
            const CandidateBox& b = m_boxes[std::size_t(i)];
            bool bRemove = false;
            if (!b.taken) {
                const int t = NearestStave(b.Rect());
                int value = 0;
                CLocStave* pStave = rec.StavePtr(t);
                try {
                    const noveral::SymbolData res = pStave ? m_pRest->ClassifyWithNet(RectXYWH(b.Rect()), *pStave, value)
                                                           : noveral::SymbolData();
                    const CRect found(res.x, res.y, res.x + res.width, res.y + res.height);
                    // Not on a note head the stems or this run's whole-note
                    // search found (part of a whole note or of a chord), nor
                    // on a grace note (its flag and slash stay on the page),
                    // nor against a clef (a piece its box left out) or among
                    // the clef and signatures that open the line (a key the
                    // scans did not read), neither the box the net saw nor
                    // the rest it made of it.
                    auto claimed = [&](const CRect& r) {
                        return rec.MeetsNoteHead(r) || MeetsPendingHead(r) ||
                               (rec.m_pGraceNotes && rec.m_pGraceNotes->FindOverlappingItem(r) >= 0) ||
                               (rec.m_pClefs && rec.m_pClefs->FindOverlappingItem(r) >= 0) ||
                               rec.InOpeningSignatures(r, t);
                    };
                    if (res.width != 0 && res.height != 0 && !claimed(found) && !claimed(b.Rect())) {
                        // Set before the call, so the box is removed even if AddRest throws. An
                        // exception from the net itself leaves the box in the list for the steps
                        // below.
                        bRemove = true;
                        rec.m_pRests->AddRest(t, found, value, res.code);
                    }
                } catch (const CLocExc&) {
                }
            }
            if (bRemove)
                RemoveBox(i);
            else
                ++i;
        }
    }

    // Trills by the trill test.
    if (rec.m_pTrills) {
        for (int i = 0; i < BoxCount();) {
            const CandidateBox& b = m_boxes[std::size_t(i)];
            bool bRemove = false;
            if (!b.taken) {
                RectXYWH r(b.Rect());
                rec.ClipRectToPage(r.left, r.top, r.width, r.height);
                if (r.width > 0 && r.height > 0) {
                    TrillCandidateTest test(&rec);
                    const noveral::SymbolData out = test.Classify(r);
                    const CRect found(out.x, out.y, out.x + out.width, out.y + out.height);
                    // A sign over a note head is that note (its ledger line's end
                    // offered as the candidate).
                    if (out.code == 201 && out.width > 0 && out.height > 0 && !rec.m_pTrills->IntersectsAny(found) &&
                        !rec.MeetsNoteHead(found)) {
                        try {
                            rec.m_pTrills->AddTrill(NearestStave(b.Rect()), found);
                        } catch (const CLocExc&) {
                        }
                        // Outside the try block: the box is used up even when the trill could not
                        // be stored.
                        bRemove = true;
                    }
                }
            }
            if (bRemove)
                RemoveBox(i);
            else
                ++i;
        }
    }

    // Boxes in text areas, read or found by their shapes.
    for (int i = 0; i < BoxCount();) {
        const CRect box = m_boxes[std::size_t(i)].Rect();
        const int t = NearestStave(box);
        if (t < StaveCount() && InTextArea(box, t))
            RemoveBox(i);
        else
            ++i;
    }
    // Single digits: fingerings and tuplet numbers.
    OfferDigits();
}

// Offers r to the recognisers in a fixed order: rest, whole note, wavy vertical line, dynamics,
// measure repeat. The first to accept wins, stores its symbol and may change r to the area it
// covers. Other boxes may be flagged but none are added or removed, which the loops of the callers
// depend on.
bool CLocCandidateDispatcher::ClassifyComponent(CRect& r)
{
    const int t = NearestStave(r);
    // Only the clef and the signatures stand where a line opens.
    const bool bOpening = m_pRec && m_pRec->InOpeningSignatures(r, t);
    if (m_pRest && !bOpening) {
        // The test works on a copy, so a refused attempt cannot leave a changed rectangle for the
        // recognisers after it.
        CRect q = r;
        int value = 0, confidence = 0;
        if (m_pRest->IsRest(q, t, value, confidence)) {
            r = q;
            return RestAbsorb(r, t, value);
        }
    }
    if (m_pWhole && m_pRec && !bOpening) {
        int out = 0;
        CLocStave* pStave = m_pRec->StavePtr(t);
        if (m_pWhole->ClassifyCandidate(r, t, out, pStave ? &pStave->Params() : nullptr)) {
            // Letters of a word are no whole notes: the box is text, taken
            // by nothing else either.
            bool bInWords = m_pWhole->FoundCount() > 0;
            // The box counts as text only if all its heads lie in spelt words. One head outside is
            // enough to hand the whole find to the stem lists.
            for (int i = 0; i < m_pWhole->FoundCount() && bInWords; ++i)
                bInWords = m_pRec->m_textAreas.CoversSpeltWord(m_pWhole->FoundAt(i).rect);
            if (m_pLists && !bInWords) {
                try {
                    m_pLists->AddFound(t, *m_pWhole);
                } catch (const CLocExc&) {
                }
            }
            return true;
        }
    }
    if ((m_nFlags & kDispatchVerticalSegments) && m_pRec && t < StaveCount()) {
        const std::int32_t* pFirst = m_pStaves->records[t].FirstSample();
        // A quarter of the stave height is the limit for the wavy-line test: lines at 100 to 180
        // give 20.
        const int height = BottomLineOf(pFirst) - TopLineOf(pFirst);
        if (TakeVerticalSegment(r, t, height / 4))
            return true;
    }
    if (m_pDynamic) {
        CRect copy = r;
        if (m_pDynamic->ClassifyComponent(copy, t)) {
            r = copy;
            return true;
        }
    }
    if ((m_nFlags & kDispatchSimile) && MeasureRepeat(r, t))
        return true;
    return false;
}

// Extends a rest upwards by pieces the cuts left separate, then stores it. A piece is kept only if
// the joined shape is again a rest, whose value replaces the old one. Each round takes one more
// box, so the loop ends. The result is true even if storing fails, since the ink is used up.
bool CLocCandidateDispatcher::RestAbsorb(CRect& r, int t, int value)
{
    CRect A = r;
    while (value >= kRestEighth && value <= kRestThirtySecond && BoxCount() > 0) {
        const int w = A.Width(), h = A.Height();
        int found = -1;
        for (int i = 0; i < BoxCount(); ++i) {
            const CandidateBox& b = m_boxes[std::size_t(i)];
            // The piece must end at or above the top of A, stay within half a width of its sides
            // and leave a gap under half its height. For A from x 100 to 120 and y 200 to 240: x
            // within 90 to 130 and a bottom from 181 to 200.
            if (b.taken || b.bottom > A.top)
                continue;
            if (b.left < A.left - w / 2.0 || b.right > A.right + w / 2.0)
                continue;
            if (A.top - b.bottom >= h / 2.0)
                continue;
            found = i;
            break;
        }
        if (found < 0)
            break;
        CRect joined;
        joined.UnionRect(A, m_boxes[std::size_t(found)].Rect());
        int again = 0, confidence = 0;
        // A refused join ends the search; other boxes above are not tried.
        if (!m_pRest->IsRest(joined, t, again, confidence))
            break;
        m_boxes[std::size_t(found)].taken = true;
        A = joined;
        value = again;
    }
    r = A;
    if (m_pRec && m_pRec->m_pRests) {
        try {
            m_pRec->m_pRests->AddRest(t, A, value, 0);
        } catch (const CLocExc&) {
        }
    }
    return true;
}

// Two stages: the shape test picks the mark, then the net judges a square as high as the stave,
// centred on it. Any failure before the net's verdict leaves the box to others. After acceptance
// the box is taken even if the mark cannot be stored.
bool CLocCandidateDispatcher::MeasureRepeat(CRect& r, int t)
{
    if (!m_pRec || t >= StaveCount() || !m_simile.Test(t, r))
        return false;
    const RectXYWH q(m_simile.m_rect);
    const int cx = (2 * q.left + q.width - 1) / 2;
    LinesAtX lines{};
    lines.w[0] = cx;
    lines.w[1] = 5;
    GetStaveLinesAt(lines, m_pStaves->records[t]);
    const int count = SampleLineCount(lines.w);
    if (count < 1)
        return false;
    int first = lines.w[2], last = lines.w[2 + count - 1];
    // With one line first equals last and the square would be one pixel high. Staves of up to
    // three lines are therefore widened above and below by the last word of the sample.
    if (count <= 3) {
        first -= lines.w[kSampleWords - 1];
        last += lines.w[kSampleWords - 1];
    }
    const int H = last - first + 1;
    const int cy = (2 * q.top + q.height - 1) / 2;
    // With lines from 100 to 180, H = 81 and the square starts 40 left of and above the centre. It
    // has to lie wholly on the page.
    const RectXYWH square(cx - H / 2, cy - H / 2, H, H);
    if (H <= 0 || !m_pRec->IsRectInPage(square.left, square.top, square.width, square.height) || !m_pRec->m_pNets)
        return false;
    noveral::SymbolData out;
    m_pRec->m_pNets->ClassifySimileMark(noveral::Rect{square.left, square.top, square.width, square.height}, out);
    if (out.code != 193 || !m_pRec->m_pMeasureRepeats)
        return false;
    try {
        m_pRec->m_pMeasureRepeats->AddByteItem(t, m_simile.m_rect, m_simile.m_bUncertain);
    } catch (const CLocExc&) {
    }
    return true;
}

// The union must fit in a square of side nLimit. With limit 40, spans 0 to 15 and 30 to 38 fit
// (38), 30 to 41 do not. For nested boxes the union is just the larger one, which was already
// tried alone.
bool CLocCandidateDispatcher::CanPair(int j, int k, int nLimit) const
{
    const CandidateBox& a = m_boxes[std::size_t(j)];
    const CandidateBox& b = m_boxes[std::size_t(k)];
    if (Inside(a, b) || Inside(b, a))
        return false;
    const int width = std::max(a.right, b.right) - std::min(a.left, b.left);
    const int height = std::max(a.bottom, b.bottom) - std::min(a.top, b.top);
    return width <= nLimit && height <= nLimit;
}

// Joins two leftover boxes and classifies the union, for symbols that the cuts split. The limit is
// four line spacings, so a spacing of 10 allows unions up to 40 wide and high. Returns whether any
// pair was accepted.
bool CLocCandidateDispatcher::PairPass(int nSpacing, IScoreProgress* pProgress)
{
    const int limit = 4 * nSpacing;
    bool bAny = false;
    if (pProgress)
        pProgress->BeginSubRange(std::max(BoxCount() - 1, 1));
    // The pass takes boxes but neither adds nor moves any: the later boxes
    // near each one are tried, in order, instead of every later box.
    const CandidateBoxCorners corners(m_boxes, limit);
    std::vector<int> near;
    for (int j = 0; j < BoxCount(); ++j) {
        if (!m_boxes[std::size_t(j)].taken) {
            corners.After(j, m_boxes[std::size_t(j)], near);
            for (const int k : near) {
                if (m_boxes[std::size_t(k)].taken || !CanPair(j, k, limit))
                    continue;
                CRect u;
                u.UnionRect(m_boxes[std::size_t(j)].Rect(), m_boxes[std::size_t(k)].Rect());
                if (u.Width() <= 0 || u.Height() <= 0)
                    continue;
                // The classifier may change its argument, so u keeps the original union for the
                // clean-up below.
                CRect left = u;
                if (!ClassifyComponent(left))
                    continue;
                m_boxes[std::size_t(j)].taken = m_boxes[std::size_t(k)].taken = true;
                // Free boxes within the union or the recognised area are pieces of the same
                // symbol; left free, they could be classified a second time.
                for (CandidateBox& other : m_boxes)
                    if (!other.taken && (InsideRect(other, u) || InsideRect(other, left)))
                        other.taken = true;
                bAny = true;
                break;
            }
        }
        if (pProgress) {
            pProgress->Step(1);
            if (pProgress->IsCancelled())
                break;
        }
    }
    if (pProgress)
        pProgress->EndSubRange();
    return bAny;
}

// Runs the dispatch over the whole page without stem lists. Whole notes found here therefore
// remove boxes but are not handed on, and MeetsPendingHead finds nothing.
void RunPageCandidateDispatch(CPageRecognizer& rec, const RlePageInfo& page, StaveList* pStaves,
                              IScoreProgress* pProgress)
{
    if (!pStaves || pStaves->count <= 0)
        return;
    // The run page set by pointer takes precedence over the recogniser's own.
    CRleImage* pRle = rec.m_pRunPage ? rec.m_pRunPage : &rec.m_runPage;
    const noveral::Image* pImages = rec.m_pNets ? rec.m_pNets->PageImage().get() : nullptr;
    CLocCandidateDispatcher dispatcher(pRle, pImages, page, pStaves, &rec, nullptr);
    dispatcher.m_nFlags = kPageDispatchFlags;
    dispatcher.Run(pProgress);
}

} // namespace bv
