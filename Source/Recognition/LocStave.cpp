/*
 * Holds the stem records of one stave and answers geometric questions about its lines. Stems sit
 * inline in a table ordered by decreasing left edge, which AddStemSorted keeps and FindNoteNear's
 * binary search relies on; InsertStemAt leaves the choice of place to its caller. The line queries
 * go through Record(), which finds the stave in the recognizer's list by index on each call, and
 * then sample the lines at one column. Stem records carry pointers into themselves, so copying one
 * goes through CopyFrom. Two process-wide function pointers connect the stave to the code that
 * emits and hit-tests stems.
 */
#include "LocStave.h"

#include "Recognition/LocExc.h"
#include "Recognition/PageRecognizer.h"
#include "Recognition/RecogPageResult.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace bv {

BeamLine::BeamLine(CPageRecognizer* pRec) : pRecognizer(pRec)
{
}

BeamLine::BeamLine(const LineSegment& segment, CPageRecognizer* pRec)
    : valid(1), start(segment.x0, segment.y0), end(segment.x1, segment.y1), thickness(segment.thickness),
      beamCount(1), pRecognizer(pRec)
{
    // A vertical or reversed segment keeps slope 0, which also avoids dividing by zero. From
    // (10,20) to (30,25) the slope is 5/20 = 0.25 rows per column.
    if (segment.x0 < segment.x1)
        slope = double(segment.y1 - segment.y0) / double(segment.x1 - segment.x0);
}

// --- stem record -------------------------------------------------------------------

CLocStem::CLocStem(CPageRecognizer* pRecognizer, int nKind) : m_nKind(nKind), m_pRecognizer(pRecognizer)
{
    // The member defaults carry a null recognizer, so the beams and notes are given the stem's own
    // here.
    m_beams[0] = BeamLine(pRecognizer);
    m_beams[1] = BeamLine(pRecognizer);
    for (NoteRecord& note : m_notes)
        note.pRecognizer = pRecognizer;
}

CLocStem::CLocStem(const CLocStem& other)
{
    CopyFrom(other);
}

CLocStem& CLocStem::operator=(const CLocStem& other)
{
    if (this != &other)
        CopyFrom(other);
    return *this;
}

// Fields are copied one by one because m_pOrdered must not be copied as it stands: its pointers
// would still lead into the other record. A field added to the class has to be added here too, or
// copies lose it.
void CLocStem::CopyFrom(const CLocStem& other)
{
    m_nKind = other.m_nKind;
    m_nTaken = other.m_nTaken;
    m_stemRect = other.m_stemRect;
    m_searchRect = other.m_searchRect;
    m_nValue = other.m_nValue;
    m_pRecognizer = other.m_pRecognizer;
    std::copy(std::begin(other.m_workRects), std::end(other.m_workRects), m_workRects);
    m_beams[0] = other.m_beams[0];
    m_beams[1] = other.m_beams[1];
    for (int k = 0; k < 2; ++k) {
        std::copy(std::begin(other.m_trace[k]), std::end(other.m_trace[k]), m_trace[k]);
        m_nTraceCount[k] = other.m_nTraceCount[k];
    }
    std::copy(std::begin(other.m_notes), std::end(other.m_notes), m_notes);
    // The ordered list points into the record itself.
    for (int k = 0; k < kStemNotes; ++k) {
        const NoteRecord* p = other.m_pOrdered[k];
        // Rebases by index: a pointer to the other record's note 3 becomes a pointer to this
        // record's note 3. Null, or a pointer outside the other record's notes, becomes null.
        m_pOrdered[k] = (p >= other.m_notes && p < other.m_notes + kStemNotes) ? m_notes + (p - other.m_notes) : nullptr;
    }
    m_nNotes = other.m_nNotes;
    m_noteSearchRect = other.m_noteSearchRect;
    m_secondRect = other.m_secondRect;
    m_pair[0] = other.m_pair[0];
    m_pair[1] = other.m_pair[1];
    m_nCounter = other.m_nCounter;
    m_nMarks = other.m_nMarks;
    m_markRect = other.m_markRect;
    std::copy(std::begin(other.m_attachments), std::end(other.m_attachments), m_attachments);
    m_nAttachFlags = other.m_nAttachFlags;
    m_nSide = other.m_nSide;
    m_nSideMark = other.m_nSideMark;
    m_sideMarkRect = other.m_sideMarkRect;
    m_nEmitted = other.m_nEmitted;
    m_bFlag = other.m_bFlag;
}

void CLocStem::Clear()
{
    *this = CLocStem(m_pRecognizer, m_nKind);
}

NoteRecord& CLocStem::GetNote(int i)
{
    if (i < 0 || i >= kStemNotes)
        throw CLocExc_BadNumNote(i);
    return m_notes[i];
}

namespace {
// Shared by all staves of the process; atomic, so setting a pointer while another thread reads it
// is no data race.
std::atomic<StemEmitFn> g_stemEmitter{nullptr};
std::atomic<StemHitFn> g_stemHitTest{nullptr};
} // namespace

void SetStemEmitter(StemEmitFn fn)
{
    g_stemEmitter = fn;
}

StemEmitFn GetStemEmitter()
{
    return g_stemEmitter;
}

void SetStemHitTest(StemHitFn fn)
{
    g_stemHitTest = fn;
}

StemHitFn GetStemHitTest()
{
    return g_stemHitTest;
}

// --- stave object ------------------------------------------------------------------

CLocStave::CLocStave(CPageRecognizer* pRecognizer, int nIndex) : m_pRecognizer(pRecognizer), m_nIndex(nIndex)
{
    // The table's default-built stems have no recognizer, so each is replaced by an empty one that
    // knows it.
    for (CLocStem& stem : m_stems)
        stem = CLocStem(pRecognizer);
}

CLocStem& CLocStave::GetStem(int i)
{
    if (i < 0 || i >= kStaveStems)
        throw CLocExc_BadNumStem(i);
    return m_stems[i];
}

void CLocStave::InsertStemAt(int p, const CLocStem& stem)
{
    // A full stave has no room: refused rather than writing past the table.
    if (p < 0 || p > std::min(m_nStems, kStaveStems - 1) || m_nStems >= kStaveStems)
        throw CLocExc_BadNumStem(p);
    const CLocStem copy(stem); // the source may be one of ours
    // Runs from the top down so that each record is moved before its slot is overwritten: with 5
    // stems and p = 2, slot 4 goes to 5, 3 to 4 and 2 to 3.
    for (int k = m_nStems; k > p; --k)
        m_stems[k] = m_stems[k - 1];
    m_stems[p] = copy;
    ++m_nStems;
}

void CLocStave::AddStemSorted(CLocStem& stem)
{
    if (m_nStems > kStaveStems - 2)
        return;
    int k = m_nStems;
    // Insertion from the right end of the table: stems further left move up one slot. The
    // comparison is strict, so a stem with an equal left edge goes behind those already held.
    while (k > 0 && m_stems[k - 1].m_stemRect.left < stem.m_stemRect.left) {
        m_stems[k] = m_stems[k - 1];
        --k;
    }
    m_stems[k] = stem;
    ++m_nStems;
    m_stems[k].m_nTaken = 1;
    stem.m_nTaken = 1;
}

void CLocStave::RemoveStemAt(int p)
{
    if (p < 0 || p >= m_nStems)
        throw CLocExc_BadNumStem(p);
    for (int k = p; k + 1 < m_nStems; ++k)
        m_stems[k] = m_stems[k + 1];
    --m_nStems;
    // After the shift the last slot still holds a duplicate; clearing it leaves an empty record
    // beyond the count, which GetStem can still hand out.
    m_stems[m_nStems].Clear();
}

const StaveRecord* CLocStave::Record() const
{
    if (!m_pRecognizer)
        return nullptr;
    const StaveList* pList = m_pRecognizer->Staves();
    // The index must lie within the list's count and within the fixed size of the record table.
    if (!pList || m_nIndex < 0 || m_nIndex >= pList->count || m_nIndex >= kMaxStaves)
        return nullptr;
    return &pList->records[m_nIndex];
}

void CLocStave::LinesAt(int x, LinesAtX& lines) const
{
    lines = LinesAtX{};
    lines.w[0] = x;
    if (const StaveRecord* pRecord = Record())
        GetStaveLinesAt(lines, *pRecord);
}

CPoint CLocStave::LineSpanAt(int x) const
{
    LinesAtX lines;
    LinesAt(x, lines);
    const int n = SampleLineCount(lines.w);
    if (n == 0)
        return CPoint(0, 0);
    // The sampled line rows start at w[2], so with n = 5 the top line is w[2] and the bottom line
    // w[6].
    return CPoint(lines.w[2], lines.w[2 + n - 1]);
}

bool CLocStave::CrossesRect(const RectXYWH& r) const
{
    const StaveRecord* pRecord = Record();
    if (!pRecord)
        return false;
    // Middle of the covered columns: left 10 and width 5 cover 10..14 and give (20 + 4) / 2 = 12.
    // The lines are sampled at this one column, even for a wide rectangle on a sloping stave.
    const CPoint span = LineSpanAt((2 * r.left + r.width - 1) / 2);
    const bool bVertical = r.top < span.x ? span.x < r.top + r.height : r.top < span.y + 1;
    const int nLeft = pRecord->w[kSwLeft];
    const int nRight = pRecord->w[kSwRight];
    const bool bHorizontal =
        r.left < nLeft ? nLeft < r.left + r.width : r.left <= std::min(nRight, r.left + r.width - 1);
    return bVertical && bHorizontal;
}

bool CLocStave::IsRectWithinLines(const CRect& r, int nMargin) const
{
    const CPoint span = LineSpanAt((r.left + r.right) / 2);
    return r.top >= span.x - nMargin && r.bottom <= span.y + nMargin;
}

int CLocStave::GapToLines(const RectXYWH& r) const
{
    const CPoint span = LineSpanAt(r.left + (r.width - 1) / 2);
    // The lines are given the rectangle's own columns, so the two differ in rows alone. The + 1
    // counts both outer lines as part of the height.
    return VerticalGap(r, RectXYWH(r.left, span.x, r.width, span.y - span.x + 1));
}

int CLocStave::SystemIndex(const CRecogPageResult& result) const
{
    const PageSystemList* pSystems = result.GetPageSystems();
    if (!pSystems)
        return -1;
    int nSum = 0;
    for (int i = 0; i < pSystems->SystemCount(); ++i) {
        // Running count of staves up to and including system i. With systems of 2 and 3 staves,
        // index 2 is not below 2 but is below 5, so it belongs to system 1.
        nSum += static_cast<int>(pSystems->GetSystem(i)->staves.size());
        if (nSum > m_nIndex)
            return i;
    }
    return -1;
}

bool CLocStave::AnyStemHits(const CRect& r) const
{
    const StemHitFn fn = GetStemHitTest();
    if (!fn)
        return false;
    for (int i = 0; i < m_nStems; ++i) {
        if (fn(m_stems[i], r))
            return true;
    }
    return false;
}

void CLocStave::SortedStemList()
{
    // Comparing the sizes is enough: the list holds the addresses of slots 0..count-1, and these
    // stay right when the records inside the slots change.
    if (static_cast<int>(m_sortedStems.size()) == m_nStems)
        return;
    m_sortedStems.clear();
    for (int i = 0; i < m_nStems; ++i)
        m_sortedStems.push_back(&m_stems[i]);
}

int PositionCodeAt(const StaveRecord& stave, int x, int y)
{
    LinesAtX lines{};
    lines.w[0] = x;
    GetStaveLinesAt(lines, stave);
    // The subtraction turns the direction round, so that codes grow upwards like
    // NoteRecord::position, with which FindNoteNear compares them.
    return 136 - StavePositionAtY(lines.w, y);
}

NoteRecord* CLocStave::FindNoteNear(int x, int y)
{
    SortedStemList();
    const StaveRecord* pRecord = Record();
    if (!pRecord)
        return nullptr;
    // First stem whose left edge is not greater than x; the list runs by
    // decreasing left edge.
    int lo = 0;
    int hi = static_cast<int>(m_sortedStems.size());
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (m_sortedStems[mid]->m_stemRect.left > x)
            lo = mid + 1;
        else
            hi = mid;
    }
    const int p = PositionCodeAt(*pRecord, x, y);
    const int s = pRecord->w[kSwSpacing];
    // Walks from the nearest stem right of x further to the right, and stops at the first whose
    // note area begins three spacings or more away: with spacing 10 and x = 100, a left edge of
    // 130 ends the walk and 129 does not. The first note with the same position code wins.
    for (int k = lo - 1; k >= 0; --k) {
        CLocStem& stem = *m_sortedStems[k];
        if (stem.m_noteSearchRect.left - x >= 3 * s)
            break;
        for (int n = 0; n < stem.m_nNotes && n < kStemNotes; ++n) {
            if (stem.m_notes[n].position == p)
                return &stem.m_notes[n];
        }
    }
    return nullptr;
}

} // namespace bv
