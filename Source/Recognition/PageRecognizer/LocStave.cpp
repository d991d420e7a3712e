/*
 * Keeps the notes, beam strokes and bounding boxes of a stem, and the stem table of a stave,
 * consistent while searches add and remove entries. A stem's notes sit in a fixed array with a
 * second array of pointers into it, so copying or removing has to adjust both. Changes to notes
 * reach the boxes through UpdateNoteRects and UpdateBounds, and StemHits tests the search
 * rectangle that results. FindNoteNear's binary search needs the stems in order of decreasing left
 * edge. Line geometry is read from the page's stave record, looked up through Record on each
 * query.
 */
#include "LocStave.h"

#include "Recognition/PageRecognizer/LocExc.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageResult/RecogPageResult.h"

#include <algorithm>
#include <cstdlib>

namespace bv {

BeamLine::BeamLine(CPageRecognizer* pRec) : pRecognizer(pRec)
{
}

BeamLine::BeamLine(const LineSegment& segment, CPageRecognizer* pRec)
    : valid(1), start(segment.x0, segment.y0), end(segment.x1, segment.y1), thickness(segment.thickness),
      beamCount(1), pRecognizer(pRec)
{
    // The guard avoids a division by zero on a one-column segment, whose slope stays 0. From (10,
    // 50) to (110, 60) the slope is 10 / 100 = 0.1; the casts keep the fraction.
    if (segment.x0 < segment.x1)
        slope = double(segment.y1 - segment.y0) / double(segment.x1 - segment.x0);
}

// --- note record -------------------------------------------------------------------

StemNote::StemNote(CPageRecognizer* pRec, const CRect& rHead, int nPosition, int nAccidental, int nStaveOffset)
    : headRect(rHead), position(nPosition), accidental(nAccidental), staveOffset(nStaveOffset), pRecognizer(pRec)
{
}

// Assigns a fresh note, so each field returns to its member initializer in the header and a field
// added there is reset without a change here.
void StemNote::Reset()
{
    *this = StemNote(pRecognizer);
}

void StemNote::SetFound(int nPosition, const CRect& rHead)
{
    // The reset has to come first because it would wipe the fields set below. It also empties
    // headRect, so rHead must not refer to this note's own head box.
    Reset();
    found = 1;
    position = nPosition;
    headRect = rHead;
}

void StemNote::ClearAccidental()
{
    accidentalRect = CRect(0, 0, 0, 0);
    // -1 means no accidental: CopyAccidental and UpdateNoteRects test for it, while 0 would count
    // as a code.
    accidental = -1;
    accidentalExtra = 0;
}

void StemNote::SetAccidental(int nCode, const CRect& rect, int nExtra)
{
    accidental = nCode;
    accidentalRect = rect;
    accidentalExtra = nExtra;
}

void StemNote::SetDots(int nCount, const CRect& rect)
{
    dotCount = nCount;
    dotsRect = rect;
}

// A source without a code leaves this note's accidental as it is. accidentalExtra is not taken
// over, so the target keeps its own value.
void StemNote::CopyAccidental(const StemNote& source)
{
    if (source.accidental == -1)
        return;
    accidental = source.accidental;
    accidentalRect = source.accidentalRect;
}

// --- stem record -------------------------------------------------------------------

namespace {

bool IsEmptyRect(const CRect& r)
{
    // Right and bottom are exclusive, so a box with no width or no height is empty, and so is an
    // inverted one.
    return r.right <= r.left || r.bottom <= r.top;
}

} // namespace

// Skipping empty boxes lets a running union start from (0, 0, 0, 0) without being pulled to the
// page origin: united with (40, 100, 52, 110) it gives just that box. If both are empty, a is
// returned.
CRect UniteRects(const CRect& a, const CRect& b)
{
    if (IsEmptyRect(b))
        return a;
    if (IsEmptyRect(a))
        return b;
    return CRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                 std::max(a.bottom, b.bottom));
}

CLocStem::CLocStem(CPageRecognizer* pRecognizer, int nKind) : m_nKind(nKind), m_pRecognizer(pRecognizer)
{
    // The initializer sets only the stem's own pointer; this call also hands the recognizer to
    // both beam strokes and all note slots.
    SetRecognizer(pRecognizer);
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

// Fields are copied by hand, and every assignment of a stem goes through here, including the one
// in Clear and the shifts in the stave's table. A new member has to be added to this list, or it
// is lost in copies and survives Clear.
void CLocStem::CopyFrom(const CLocStem& other)
{
    m_nKind = other.m_nKind;
    m_nTaken = other.m_nTaken;
    m_nValid = other.m_nValid;
    m_nStaveLink = other.m_nStaveLink;
    m_stemRect = other.m_stemRect;
    m_nDirection = other.m_nDirection;
    m_searchRect = other.m_searchRect;
    m_nValue = other.m_nValue;
    m_pRecognizer = other.m_pRecognizer;
    std::copy(std::begin(other.m_workRects), std::end(other.m_workRects), m_workRects);
    m_beamEnds[0] = other.m_beamEnds[0];
    m_beamEnds[1] = other.m_beamEnds[1];
    m_beams[0] = other.m_beams[0];
    m_beams[1] = other.m_beams[1];
    for (int k = 0; k < 2; ++k) {
        std::copy(std::begin(other.m_trace[k]), std::end(other.m_trace[k]), m_trace[k]);
        m_nTraceCount[k] = other.m_nTraceCount[k];
    }
    std::copy(std::begin(other.m_tries), std::end(other.m_tries), m_tries);
    m_nTries = other.m_nTries;
    std::copy(std::begin(other.m_extraCandidates), std::end(other.m_extraCandidates), m_extraCandidates);
    m_nExtraCandidates = other.m_nExtraCandidates;
    std::copy(std::begin(other.m_notes), std::end(other.m_notes), m_notes);
    m_nNotes = other.m_nNotes;
    // The ordered list points into the record itself; entries past the
    // last note are null.
    for (int k = 0; k < kStemNotes; ++k) {
        // Each pointer is carried over as an offset: an entry naming slot 3 of the other record
        // names slot 3 of this one. Copied unchanged, it would still point into the source, which
        // may be a temporary.
        const StemNote* p = other.m_pOrdered[k];
        m_pOrdered[k] = k < m_nNotes && p && p >= other.m_notes && p < other.m_notes + kStemNotes
                            ? m_notes + (p - other.m_notes)
                            : nullptr;
    }
    m_headsRect = other.m_headsRect;
    m_notesRect = other.m_notesRect;
    m_nHasSolid = other.m_nHasSolid;
    m_nWhole = other.m_nWhole;
    m_nLeftHeads = other.m_nLeftHeads;
    m_nRightHeads = other.m_nRightHeads;
    m_nLedgerCount = other.m_nLedgerCount;
    m_ledgerRect = other.m_ledgerRect;
    m_nDotCount = other.m_nDotCount;
    m_nDotsRight = other.m_nDotsRight;
    m_noteSearchRect = other.m_noteSearchRect;
    m_secondRect = other.m_secondRect;
    m_pair[0] = other.m_pair[0];
    m_pair[1] = other.m_pair[1];
    m_nCounter = other.m_nCounter;
    std::copy(std::begin(other.m_attachments), std::end(other.m_attachments), m_attachments);
    m_nAttachFlags = other.m_nAttachFlags;
    m_nSide = other.m_nSide;
    m_nSideMark = other.m_nSideMark;
    m_sideMarkRect = other.m_sideMarkRect;
    m_nFlagMark = other.m_nFlagMark;
    m_nFlagCount = other.m_nFlagCount;
    m_flagRect = other.m_flagRect;
    m_nEmitted = other.m_nEmitted;
    m_bFlag = other.m_bFlag;
}

// Builds an empty stem of the same kind and recognizer and assigns it, which clears more than
// Reset does.
void CLocStem::Clear()
{
    *this = CLocStem(m_pRecognizer, m_nKind);
}

void CLocStem::SetRecognizer(CPageRecognizer* pRecognizer)
{
    m_pRecognizer = pRecognizer;
    m_beams[0].pRecognizer = pRecognizer;
    m_beams[1].pRecognizer = pRecognizer;
    for (StemNote& note : m_notes)
        note.pRecognizer = pRecognizer;
}

// Fields not assigned here keep their values, among them m_nTaken, m_trace, m_noteSearchRect and
// the extra candidates. Use Clear for an entirely empty record.
void CLocStem::Reset()
{
    m_nValid = 0;
    m_nStaveLink = 0;
    m_nEmitted = 0;
    const CRect empty(0, 0, 0, 0);
    m_stemRect = m_searchRect = m_headsRect = m_notesRect = m_ledgerRect = m_flagRect = empty;
    m_nDirection = 0;
    m_beamEnds[0] = m_beamEnds[1] = StemBeamEnd();
    m_beams[0] = BeamLine(m_pRecognizer);
    m_beams[1] = BeamLine(m_pRecognizer);
    m_nTries = 0;
    for (int k = 0; k < kStemNotes; ++k) {
        m_notes[k].Reset();
        m_pOrdered[k] = nullptr;
    }
    m_nNotes = m_nLeftHeads = m_nRightHeads = m_nLedgerCount = m_nDotCount = m_nDotsRight = 0;
    m_nAttachFlags = 0;
    m_nFlagCount = 0;
    for (CRect& r : m_attachments)
        r = empty;
    // These marks start at 1, not 0, matching the member initializers.
    m_nHasSolid = 1;
    m_nWhole = 0;
    m_nFlagMark = 1;
    m_bFlag = 0;
}

StemNote& CLocStem::GetNote(int i)
{
    // The limit is the capacity, not m_nNotes, so free slots can be reached too; RemoveNote is
    // stricter.
    if (i < 0 || i >= kStemNotes)
        throw CLocExc_BadNumNote(i);
    return m_notes[i];
}

// Closes the gap in both arrays. With notes A B C D ordered as D B A C, removing slot 1 leaves the
// slots A C D and the order D A C, with the pointers to C and D lowered by one slot. The
// rectangles are not updated; RemoveNotesOfKind does that once after its last removal.
void CLocStem::RemoveNote(int i, bool bUpdateOrder)
{
    if (i < 0 || i >= m_nNotes || i >= kStemNotes)
        throw CLocExc_BadNumNote(i);
    // The removed note's entry leaves the ordered list even without the
    // update flag: a reference to a freed slot would name another note.
    (void)bUpdateOrder;
    StemNote* const pGone = &m_notes[i];
    int k = 0;
    // If the note is not in the ordered list, k ends at kStemNotes and the two steps below do
    // nothing.
    while (k < kStemNotes && m_pOrdered[k] != pGone)
        ++k;
    for (; k + 1 < kStemNotes; ++k)
        m_pOrdered[k] = m_pOrdered[k + 1];
    if (k < kStemNotes)
        m_pOrdered[kStemNotes - 1] = nullptr;
    // The side has to be read before the shift below, which puts the next note into this slot.
    if (pGone->headLeft)
        --m_nLeftHeads;
    else
        --m_nRightHeads;
    for (int j = i; j + 1 < m_nNotes; ++j)
        m_notes[j] = m_notes[j + 1];
    --m_nNotes;
    m_notes[m_nNotes].Reset();
    // The entries keep naming the same notes, which moved down one slot.
    for (StemNote*& p : m_pOrdered)
        if (p && p > pGone && p < m_notes + kStemNotes)
            --p;
}

void CLocStem::RemoveNotesOfKind(bool bKeepSolid)
{
    bool bRemoved = false;
    // Runs from the back because RemoveNote moves later notes down; going forwards, the note that
    // slides into slot i would be skipped.
    for (int i = m_nNotes - 1; i >= 0; --i) {
        if ((m_notes[i].solid != 0) != bKeepSolid) {
            RemoveNote(i, false);
            bRemoved = true;
        }
    }
    if (!bRemoved)
        return;
    if (m_nNotes > 0)
        UpdateNoteRects();
    UpdateBounds(false);
}

// Relies on the notes being stored with the left heads first and then the right heads, each run by
// descending position. It only counts the left heads to find where the second run starts and does
// not move any note.
void CLocStem::OrderNotes()
{
    const int n = std::min<int>(m_nNotes, kStemNotes);
    m_nLeftHeads = 0;
    for (int i = 0; i < n; ++i)
        if (m_notes[i].headLeft == 1)
            ++m_nLeftHeads;
    m_nRightHeads = n - m_nLeftHeads;
    // Two runs as stored, merged by descending position; the second run
    // first on equal positions.
    int a = 0, b = m_nLeftHeads, k = 0;
    // With left positions 134, 130 and right positions 132, 130 the order becomes left 134, right
    // 132, right 130, left 130.
    while (a < m_nLeftHeads || b < n) {
        if (b >= n || (a < m_nLeftHeads && m_notes[a].position > m_notes[b].position))
            m_pOrdered[k++] = &m_notes[a++];
        else
            m_pOrdered[k++] = &m_notes[b++];
    }
    for (; k < kStemNotes; ++k)
        m_pOrdered[k] = nullptr;
}

void CLocStem::UpdateNoteRects()
{
    CRect heads(0, 0, 0, 0), notes(0, 0, 0, 0);
    for (int i = 0; i < m_nNotes && i < kStemNotes; ++i) {
        heads = UniteRects(heads, m_notes[i].headRect);
        notes = UniteRects(notes, m_notes[i].headRect);
        // An accidental widens only the notes rectangle; m_headsRect stays limited to the heads,
        // which UpdateDirection compares with the stem.
        if (m_notes[i].accidental != -1)
            notes = UniteRects(notes, m_notes[i].accidentalRect);
    }
    m_headsRect = heads;
    m_notesRect = notes;
    // This can only enlarge the search rectangle. UpdateBounds rebuilds it from the stem, so it is
    // the one that can shrink it.
    m_searchRect = UniteRects(m_searchRect, m_notesRect);
}

void CLocStem::UpdateBounds(bool bRecomputeNotes)
{
    if (bRecomputeNotes && m_nNotes > 0)
        UpdateNoteRects();
    m_searchRect = UniteRects(m_stemRect, m_notesRect);
    // Dots extend only the right edge, as just their rightmost x is kept.
    if (m_nDotCount > 0)
        m_searchRect.right = std::max<int>(m_searchRect.right, m_nDotsRight);
    m_searchRect = UniteRects(m_searchRect, m_attachments[0]);
    if (m_nFlagCount > 0)
        m_searchRect = UniteRects(m_searchRect, m_flagRect);
}

// Beams decide first, the top end before the bottom. Without beams, heads all on the right mean a
// stem pointing down (1) and heads all on the left a stem pointing up (0); a stem with no heads
// gets 1. With heads on both sides the longer free part of the stem decides: a stem from 100 to
// 200 with heads from 170 to 198 has 70 free above and 2 below, giving 0. A tie gives 1.
void CLocStem::UpdateDirection()
{
    const StemBeamEnd& top = m_beamEnds[0];
    const StemBeamEnd& bottom = m_beamEnds[1];
    if (top.countLeft > 0 || top.countRight > 0)
        m_nDirection = 0;
    else if (bottom.countLeft > 0 || bottom.countRight > 0)
        m_nDirection = 1;
    else if (m_nLeftHeads == 0)
        m_nDirection = 1;
    else if (m_nRightHeads == 0)
        m_nDirection = 0;
    else
        m_nDirection = (m_headsRect.top - m_stemRect.top) > (m_stemRect.bottom - m_headsRect.bottom) ? 0 : 1;
}

bool CLocStem::HasNoteAt(int nPosition) const
{
    for (int i = 0; i < m_nNotes && i < kStemNotes; ++i)
        if (m_notes[i].position == nPosition)
            return true;
    return false;
}

void CLocStem::AddWholeNote(int nPosition, const CRect& rHead)
{
    if (m_nNotes >= kStemNotes)
        throw CLocExc_NoEmptyNote();
    StemNote& note = m_notes[m_nNotes];
    note.SetFound(nPosition, rHead);
    note.solid = 0;
    note.headLeft = 0;
    // The first head replaces whatever the search rectangle held, and later ones extend it. The
    // stem and heads rectangles are then set to the same box, since no stroke supplies one.
    m_searchRect = m_nNotes == 0 ? rHead : UniteRects(m_searchRect, rHead);
    ++m_nNotes;
    m_nWhole = 1;
    m_nValid = 1;
    m_stemRect = m_searchRect;
    m_headsRect = m_searchRect;
    // The heads came from the candidate lists: they are where it was searched.
    m_noteSearchRect = m_searchRect;
}

void CLocStem::AddNote(int nPosition, const CRect& rHead)
{
    // The check precedes any change, so a full stem is left untouched when this throws.
    if (m_nNotes >= kStemNotes)
        throw CLocExc_NoEmptyNote();
    m_notes[m_nNotes].SetFound(nPosition, rHead);
    if (m_nNotes == 0) {
        m_stemRect = rHead;
        m_searchRect = rHead;
    } else {
        m_stemRect = UniteRects(m_stemRect, rHead);
        m_searchRect = UniteRects(m_searchRect, rHead);
    }
    m_noteSearchRect = m_searchRect;
    ++m_nNotes;
}

BeamLine& CLocStem::EndStroke(int nEnd)
{
    // Any value other than 0 selects the bottom end; there is no range check.
    return m_beams[nEnd == 0 ? 0 : 1];
}

BeamLine& CLocStem::EndStrokeOrThrow(int nEnd)
{
    BeamLine& stroke = EndStroke(nEnd);
    if (!stroke.valid)
        throw CLocExc_NotRecognizedBeam();
    return stroke;
}

// --- stave object ------------------------------------------------------------------

std::unique_ptr<StaveStemTable::Block> StaveStemTable::MakeBlock() const
{
    // The array default-constructs its stems, which leaves their recognizer null, so it is set on
    // each one before the block is handed out.
    auto pBlock = std::make_unique<Block>();
    for (CLocStem& stem : *pBlock)
        stem.SetRecognizer(m_pRecognizer);
    return pBlock;
}

CLocStave::CLocStave(CPageRecognizer* pRecognizer, int nIndex)
    : m_stems(pRecognizer), m_pRecognizer(pRecognizer), m_nIndex(nIndex)
{
}

CLocStem& CLocStave::GetStem(int i)
{
    // Any slot of the table is allowed, also beyond m_nStems; reaching a new block creates its 16
    // empty records.
    if (i < 0 || i >= kStaveStems)
        throw CLocExc_BadNumStem(i);
    return m_stems[i];
}

// Does not check the left-edge order: the caller has to choose p so that the order FindNoteNear
// searches by still holds.
void CLocStave::InsertStemAt(int p, const CLocStem& stem)
{
    // A full stave has no room: refused rather than writing past the table.
    if (p < 0 || p > std::min(m_nStems, kStaveStems - 1) || m_nStems >= kStaveStems)
        throw CLocExc_BadNumStem(p);
    const CLocStem copy(stem); // the source may be one of ours
    // Shifts from the end so that each record is copied before it is overwritten.
    for (int k = m_nStems; k > p; --k)
        m_stems[k] = m_stems[k - 1];
    m_stems[p] = copy;
    ++m_nStems;
}

void CLocStave::AddStemSorted(CLocStem& stem)
{
    // The stem is dropped without an exception; its m_nTaken stays as it was, which is how the
    // caller can tell.
    if (m_nStems > kStaveStems - 2)
        return;
    int k = m_nStems;
    // The strict comparison puts a stem after those with the same left edge: with edges 300, 200,
    // 100, a new 200 lands at index 2.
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
    // The vacated last slot still holds a copy of its neighbour or the removed stem, so it is
    // emptied for later use.
    m_stems[m_nStems].Clear();
}

const StaveRecord* CLocStave::Record() const
{
    if (!m_pRecognizer)
        return nullptr;
    const StaveList* pList = m_pRecognizer->Staves();
    // The index has to lie within both the list's count and the capacity of the records.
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

// The returned point is not a position: x holds the top line's y and y the bottom line's. Line
// values start at w[2], so five lines give w[2] and w[6]. No lines give (0, 0).
CPoint CLocStave::LineSpanAt(int x) const
{
    LinesAtX lines;
    LinesAt(x, lines);
    const int n = SampleLineCount(lines.w);
    if (n == 0)
        return CPoint(0, 0);
    return CPoint(lines.w[2], lines.w[2 + n - 1]);
}

bool CLocStave::CrossesRect(const RectXYWH& r) const
{
    const StaveRecord* pRecord = Record();
    if (!pRecord)
        return false;
    // Samples the lines at the rectangle's middle column: left 10 and width 5 give (20 + 4) / 2 =
    // 12.
    const CPoint span = LineSpanAt((2 * r.left + r.width - 1) / 2);
    // The rectangle's bottom is exclusive, while the bottom line itself counts. With lines from
    // 100 to 140, a rectangle at top 90 needs a height of 11 to touch, and one starting at 140
    // still does.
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
    // The + 1 makes the height include both outer lines: 100 to 140 is 41 rows.
    return VerticalGap(r, RectXYWH(r.left, span.x, r.width, span.y - span.x + 1));
}

int CLocStave::SystemIndex(const CRecogPageResult& result) const
{
    const PageSystemList* pSystems = result.GetPageSystems();
    if (!pSystems)
        return -1;
    // Stave indexes run on through the systems. With systems of 2 and 3 staves, index 2 is not
    // below the first sum 2 but is below 5, so it belongs to system 1.
    int nSum = 0;
    for (int i = 0; i < pSystems->SystemCount(); ++i) {
        nSum += static_cast<int>(pSystems->GetSystem(i)->staves.size());
        if (nSum > m_nIndex)
            return i;
    }
    return -1;
}

bool CLocStave::AnyStemHits(const CRect& r) const
{
    for (int i = 0; i < m_nStems; ++i) {
        if (StemHits(m_stems[i], r))
            return true;
    }
    return false;
}

bool CLocStave::StemHits(const CLocStem& stem, const CRect& r) const
{
    CRect common;
    // Tests the stored search rectangle, so the answer is only as current as the last bounds
    // update of that stem.
    return common.IntersectRect(&r, &stem.m_searchRect) != 0;
}

void CLocStave::SortedStemList()
{
    // Comparing the counts is enough: entry i names table slot i, and slots do not move in memory
    // once their block exists. Nothing is sorted here; the order is that of the table.
    if (static_cast<int>(m_sortedStems.size()) == m_nStems)
        return;
    m_sortedStems.clear();
    for (int i = 0; i < m_nStems; ++i)
        m_sortedStems.push_back(&m_stems[i]);
}

StemNote* CLocStave::FindNoteNear(int x, int y)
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
    // The note position of the point, as the stave parameters code notes.
    CStaveParams params = m_params;
    // Set on a local copy, so the stave's own parameters stay unchanged.
    params.m_pStave = pRecord;
    const int p = params.StaffPositionOfY(CRect(x, y, x + 1, y + 1));
    const int s = pRecord->w[kSwSpacing];
    // Walks back from the search result, so only stems whose left edge lies right of x are looked
    // at, the nearest first.
    for (int k = lo - 1; k >= 0; --k) {
        CLocStem& stem = *m_sortedStems[k];
        // Stops at three line spacings: with a spacing of 10 and x = 500, a search box starting at
        // 529 is still examined and one at 530 ends the walk.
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
