/*
 * Two solvers share this code. The first turns a vertical event's stems and rests into plain
 * elements, places them one after another in voice order on an array of staff positions that
 * remembers the next free column, then sets accidentals to the left of everything placed, and
 * writes the columns back to the chunks. Because each element sees only what was placed before it,
 * the sorting ahead of the placement decides who moves right. The second solver tries the
 * assignments of tablature notes to strings, keeps the cheapest, deletes notes for which no string
 * is left, and reaches the notes only through an installed interface.
 */
#include "Score/Model/VoiceColumns.h"

#include "Score/Chunks/AccidentalState.h"
#include "Score/Chunks/DurationChunk.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/RestChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/Measure.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace bv {

namespace voicecolumns {


// Same note positions, pairwise.
bool SameNotes(const ColumnChunk& a, const ColumnChunk& b)
{
    // Equal sizes are needed besides equal values, so a doubled position counts: 5, 5 does not
    // match a single 5.
    if (a.notes.size() != b.notes.size())
        return false;
    std::vector<std::int32_t> pa, pb;
    for (const ColumnNote& n : a.notes)
        pa.push_back(n.nPosition);
    for (const ColumnNote& n : b.notes)
        pb.push_back(n.nPosition);
    // The notes may come in any order, so sorted copies are compared and the chunks stay
    // untouched. Accidentals and displacement play no part.
    std::sort(pa.begin(), pa.end());
    std::sort(pb.begin(), pb.end());
    return pa == pb;
}

// With several notes on the position, the first in the chunk's note order is returned; null means
// the stem has no head there.
const ColumnNote* NoteAt(const ColumnChunk& chunk, std::int64_t nPosition)
{
    for (const ColumnNote& n : chunk.notes) {
        if (n.nPosition == nPosition)
            return &n;
    }
    return nullptr;
}

// With marks, an element's body stands 4 columns right of its own column. A displaced head goes
// along with it while a normal head stays: at column 2 the heads are at 6 and 2.
std::int32_t HeadColumn(const ColumnChunk& stem, const ColumnNote& note)
{
    return stem.nColumn + (note.bDisplaced && stem.bMarks ? 4 : 0);
}

} // namespace voicecolumns

// ---------------------------------------------------------------------------
// VoiceColumnSolver

int VoiceColumnSolver::RestWidth(int nDurationKind)
{
    switch (nDurationKind) {
    case 2:
    case 3:
        return 8;
    case 4:
    case 5:
    case 6:
        return 4;
    case 1:
    case 7:
    case 8:
    case 9:
        return 6;
    default:
        return 2;
    }
}

// The installed comparison wins; the fallback lets Solve work on elements that have no source
// chunks.
bool VoiceColumnSolver::SameNote(const ColumnNote& a, const ColumnNote& b) const
{
    if (m_sameNote)
        return m_sameNote(a, b);
    return a.nPosition == b.nPosition && a.nAccidental == b.nAccidental;
}

// Covers the half-open range from m_nLow up to but not including m_nHigh. Positions outside give
// null, which callers must check, and the 64-bit difference cannot overflow for 32-bit positions.
VoiceColumnSolver::Slot* VoiceColumnSolver::SlotAt(std::int64_t nPosition)
{
    const std::int64_t nIndex = nPosition - m_nLow;
    if (nIndex < 0 || nIndex >= static_cast<std::int64_t>(m_slots.size()))
        return nullptr;
    return &m_slots[static_cast<size_t>(nIndex)];
}

void VoiceColumnSolver::Solve(std::vector<ColumnChunk>& chunks)
{
    // The solver may be reused, and these vectors still hold pointers into the elements of the
    // previous run. They are emptied before anything reads them.
    m_chunks.clear();
    m_slots.clear();
    m_accidentals.clear();
    for (ColumnChunk& chunk : chunks) {
        chunk.nColumn = 0;
        // Elements of another kind keep column 0 and take up no room.
        if (chunk.nKind != ColumnChunk::KIND_OTHER)
            m_chunks.push_back(&chunk);
    }
    // The stable sort keeps elements with the same order value in the order given, so the result
    // is repeatable.
    if (m_chunks.size() > 1)
        std::stable_sort(m_chunks.begin(), m_chunks.end(),
                         [](const ColumnChunk* a, const ColumnChunk* b) { return a->nOrder < b->nOrder; });

    // A down stem with the same chord as a later up stem goes after it.
    for (size_t i = 0; i < m_chunks.size(); ++i) {
        const ColumnChunk* pDown = m_chunks[i];
        if (pDown->nKind != ColumnChunk::KIND_STEM || pDown->bUp)
            continue;
        for (size_t j = i; j < m_chunks.size(); ++j) {
            const ColumnChunk* pUp = m_chunks[j];
            if (pUp->nKind == ColumnChunk::KIND_STEM && pUp->bUp && voicecolumns::SameNotes(*pDown, *pUp)) {
                // The two trade places, so [down, up] becomes [up, down] and the up stem gets the
                // first choice of column. The down stem is met again when i reaches j and may move
                // behind a further matching up stem.
                std::swap(m_chunks[i], m_chunks[j]);
                break;
            }
        }
    }

    if (m_chunks.empty())
        return;
    std::int64_t nHigh = INT_MIN;
    std::int64_t nLow = INT_MAX;
    for (const ColumnChunk* pChunk : m_chunks) {
        // A stem without notes has no usable range, so the layout is given up. All columns were
        // set to 0 above, which is then the result.
        if (pChunk->nKind == ColumnChunk::KIND_STEM && pChunk->notes.empty())
            return;
        nHigh = std::max<std::int64_t>(nHigh, pChunk->nHigh);
        nLow = std::min<std::int64_t>(nLow, pChunk->nLow);
    }
    // When all elements lie on one single position there is nothing to spread, and the columns
    // remain 0.
    if (nHigh == 0 || nLow == nHigh)
        return;
    // The margin of 5 gives room beyond the outermost notes for neighbouring slots and flags. The
    // clamp bounds the array to at most 512 slots however far out a note lies; positions 20 to 24
    // before clamping give a window from 15 to 29.
    nHigh = std::clamp<std::int64_t>(nHigh + 5, kLowestPosition, kHighestPosition);
    nLow = std::clamp<std::int64_t>(nLow - 5, kLowestPosition, kHighestPosition);
    if (nHigh <= nLow)
        return;
    m_nLow = nLow;
    m_nHigh = nHigh;
    m_slots.assign(static_cast<size_t>(nHigh - nLow), Slot{});

    // Order matters: a placement reads the slots left by earlier elements and overwrites them with
    // its own. Accidentals follow last because they need the final columns of all voices.
    for (ColumnChunk* pChunk : m_chunks) {
        if (pChunk->nKind == ColumnChunk::KIND_STEM)
            PlaceStem(*pChunk);
        else
            PlaceRest(*pChunk);
    }
    PlaceAccidentals();
}

// Finds the smallest column d at which the stem clears the slots of earlier voices, then marks its
// own span, displaced heads and flag for later ones. A slot's nColumn is the first free column at
// that position, 0 if nothing stands there.
void VoiceColumnSolver::PlaceStem(ColumnChunk& stem)
{
    const std::int64_t lo = stem.nLow;
    const std::int64_t hi = stem.nHigh;
    // The span reaches one position above the highest note and is kept two slots away from the
    // window's ends.
    const std::int64_t a = std::max(m_nLow + 2, std::min(lo, m_nHigh - 2));
    const std::int64_t b = std::max(m_nLow + 2, std::min(hi + 1, m_nHigh - 2));

    std::int32_t d = 0;
    bool bShared = false;
    bool bForeign = false;
    for (const ColumnNote& note : stem.notes) {
        if (note.bDisplaced)
            continue;
        const Slot* pSlot = SlotAt(note.nPosition);
        if (!pSlot)
            continue;
        // A normal head may coincide with a recorded equal head without pushing the stem. The
        // first head that does not match ends sharing for the whole stem, and an empty slot counts
        // as a mismatch too, though it adds nothing to d.
        if (!bForeign && pSlot->pNote && SameNote(*pSlot->pNote, note)) {
            bShared = true;
        } else {
            d = std::max(d, pSlot->nColumn);
            bShared = false;
            bForeign = true;
        }
    }
    // Offset of the stem's body from its column, the same 4 that HeadColumn adds for displaced
    // heads.
    const std::int32_t e = stem.bMarks ? 4 : 0;

    if (a <= b) {
        for (std::int64_t j = a; j <= b; ++j) {
            const Slot* pSlot = SlotAt(j);
            if (!pSlot)
                continue;
            const std::int32_t f = pSlot->nColumn;
            // Only d + e has to reach the free column here, since the body stands e to the right.
            // With e = 0 and d = 0, a slot holding 1 moves the stem to column 1; with e = 4 the
            // same slot does not move it.
            if (f != 0 && f > e + d) {
                const ColumnNote* pAt = voicecolumns::NoteAt(stem, j);
                // A position holding one of the stem's own displaced heads does not push it.
                if (!pAt || !pAt->bDisplaced) {
                    // After a shared head the first push adds one extra column, and clearing
                    // bShared keeps that from happening twice: e = 0, d = 0 and a slot of 4 give
                    // 5.
                    d = std::max(d, f - e) + (bShared ? 1 : 0);
                    bShared = false;
                }
            }
        }
        stem.nColumn = d;
        // Written only after d is final, since the loop above still reads the earlier voices'
        // values from the same slots.
        for (std::int64_t j = a; j <= b; ++j) {
            if (Slot* pSlot = SlotAt(j))
                *pSlot = Slot{nullptr, e + d + 1};
        }
    } else {
        stem.nColumn = d;
    }

    for (const ColumnNote& note : stem.notes) {
        if (!note.bDisplaced)
            continue;
        // A displaced head needs more room than the stem's span, so it raises its position and
        // both neighbours to d + e + 4. This must follow the span loop, which would otherwise
        // lower them again.
        for (std::int64_t q = std::int64_t(note.nPosition) - 1; q <= std::int64_t(note.nPosition) + 1; ++q) {
            if (Slot* pSlot = SlotAt(q))
                *pSlot = Slot{nullptr, d + e + 4};
        }
        // Recorded after the loop above, which clears pNote. The pointer leads into the stem's own
        // notes vector, so that vector must not grow or move while Solve runs.
        if (Slot* pSlot = SlotAt(note.nPosition))
            pSlot->pNote = &note;
    }

    // Room for the flag of an unbeamed short note.
    if (stem.nDurationKind >= 5 && !stem.bBeamed) {
        // Integer division lengthens the flag by one position per two kinds: 0 for kinds 5 and 6,
        // 1 for 7 and 8. An up stem of kind 7 with its lowest note at 10 reserves 11 to 16, a down
        // stem with its highest note at 20 reserves 14 to 19.
        const std::int64_t x = (stem.nDurationKind - 5) / 2;
        std::int64_t nFrom;
        std::int64_t nTo;
        if (stem.bUp) {
            nFrom = lo + 1;
            nTo = lo + 6 + x - 1;
            // A short stem ends the flag's range early, so it reserves nothing at or beyond the
            // stem's end.
            nTo = std::min<std::int64_t>(nTo, std::int64_t(stem.nUpwardEnd) - 1);
        } else {
            nFrom = hi - 6 - x + 1;
            nTo = hi - 1;
        }
        nTo = std::min(nTo, m_nHigh - 1);
        nFrom = std::max(nFrom, m_nLow + 1);
        for (std::int64_t q = nFrom; q <= nTo; ++q) {
            if (Slot* pSlot = SlotAt(q))
                *pSlot = Slot{nullptr, d + e + 6};
        }
    }
}

// Takes the largest free column over its range widened by one position each way, so a rest stands
// clear of all earlier voices there, then leaves its width behind for the later ones.
void VoiceColumnSolver::PlaceRest(ColumnChunk& rest)
{
    const std::int64_t a = std::max(m_nLow + 2, std::min(m_nHigh - 2, std::int64_t(rest.nLow) - 1));
    const std::int64_t b = std::max(m_nLow + 2, std::min(m_nHigh - 2, std::int64_t(rest.nHigh) + 1));
    std::int32_t nColumn = 0;
    for (std::int64_t j = a; j <= b; ++j) {
        if (const Slot* pSlot = SlotAt(j))
            nColumn = std::max(nColumn, pSlot->nColumn);
    }
    rest.nColumn = nColumn;
    const std::int32_t nWidth = RestWidth(rest.nDurationKind);
    for (std::int64_t j = a; j <= b; ++j) {
        if (Slot* pSlot = SlotAt(j))
            *pSlot = Slot{nullptr, nColumn + nWidth};
    }
}

// Gives the leftmost column in use at position q, which is where an accidental has to stop;
// INT_MAX means nothing stands there. Stems and rests count over their whole span, not just at
// their heads.
std::int32_t VoiceColumnSolver::OccupiedColumn(std::int64_t q) const
{
    std::int32_t nColumn = INT_MAX;
    for (const ColumnChunk* pChunk : m_chunks) {
        if (q < pChunk->nLow || q > pChunk->nHigh)
            continue;
        if (pChunk->nKind == ColumnChunk::KIND_STEM && pChunk->bMarks) {
            std::int32_t c = pChunk->nColumn + 4;
            // A head on this very position can stand further left than the body of a stem with
            // marks, so the smaller column counts.
            if (const ColumnNote* pNote = voicecolumns::NoteAt(*pChunk, q))
                c = std::min(c, voicecolumns::HeadColumn(*pChunk, *pNote));
            nColumn = std::min(nColumn, c);
        } else {
            nColumn = std::min(nColumn, pChunk->nColumn);
        }
    }
    for (const AccidentalEntry& other : m_accidentals) {
        // Both ends are exclusive: an accidental at 10 reaching 3 each way blocks 8 to 12. Its
        // left edge is its column minus its width, and entries not yet placed are skipped because
        // their column is not set.
        if (other.bPlaced && std::int64_t(other.nPosition) - other.nB < q && q < std::int64_t(other.nPosition) + other.nA)
            nColumn = std::min(nColumn, other.nColumn - other.nWidth);
    }
    return nColumn;
}

// Works in four steps: merge the accidentals by position, order them, place each one left of what
// it would touch, and copy the columns to the notes. It relies on the final columns of all stems
// and rests.
void VoiceColumnSolver::PlaceAccidentals()
{
    for (const ColumnChunk* pChunk : m_chunks) {
        if (pChunk->nKind != ColumnChunk::KIND_STEM)
            continue;
        for (const ColumnNote& note : pChunk->notes) {
            if (note.nAccidental == 0)
                continue;
            const std::int32_t nHead = voicecolumns::HeadColumn(*pChunk, note);
            // Accidentals on the same position share one entry across voices, whatever their
            // kinds. The entry takes the leftmost head and the largest reach and width, so its
            // column suits each of them.
            auto it = std::find_if(m_accidentals.begin(), m_accidentals.end(),
                                   [&](const AccidentalEntry& e) { return e.nPosition == note.nPosition; });
            if (it == m_accidentals.end()) {
                AccidentalEntry entry;
                entry.nPosition = note.nPosition;
                entry.nHeadColumn = nHead;
                entry.nA = note.nAccidentalAbove;
                entry.nB = note.nAccidentalBelow;
                entry.nWidth = note.nAccidentalWidth;
                entry.nDisplaced = note.bDisplaced ? 1 : 0;
                m_accidentals.push_back(entry);
            } else {
                it->nHeadColumn = std::min(it->nHeadColumn, nHead);
                it->nA = std::max(it->nA, note.nAccidentalAbove);
                it->nB = std::max(it->nB, note.nAccidentalBelow);
                it->nWidth = std::max(it->nWidth, note.nAccidentalWidth);
                it->nDisplaced |= note.bDisplaced ? 1 : 0;
            }
        }
    }
    if (m_accidentals.empty())
        return;

    // Heads furthest right come first, displaced ones before normal ones in the same column, then
    // the higher position.
    std::stable_sort(m_accidentals.begin(), m_accidentals.end(), [](const AccidentalEntry& a, const AccidentalEntry& b) {
        if (a.nHeadColumn != b.nHeadColumn)
            return a.nHeadColumn > b.nHeadColumn;
        if (a.nDisplaced != b.nDisplaced)
            return a.nDisplaced > b.nDisplaced;
        return a.nPosition > b.nPosition;
    });

    // Sweeps: each takes, top down, the entries that clear the one taken
    // before them; the others wait for a later sweep.
    int nNext = 0;
    const int nCount = static_cast<int>(m_accidentals.size());
    while (nNext < nCount) {
        bool bFirst = true;
        std::int64_t nLastPosition = 0;
        std::int64_t nLastB = 0;
        for (AccidentalEntry& entry : m_accidentals) {
            if (entry.nOrder >= 0)
                continue;
            // The condition matches the exclusive ends in OccupiedColumn. After an accidental at
            // 10 with 3 below, one reaching 3 above fits at 5 but has to wait at 6. The first open
            // entry is taken unconditionally, so each sweep makes progress and the loop ends.
            if (bFirst || entry.nPosition <= nLastPosition - entry.nA - nLastB + 1) {
                entry.nOrder = nNext++;
                nLastPosition = entry.nPosition;
                nLastB = entry.nB;
                bFirst = false;
            }
        }
    }
    std::stable_sort(m_accidentals.begin(), m_accidentals.end(),
                     [](const AccidentalEntry& a, const AccidentalEntry& b) { return a.nOrder < b.nOrder; });
    for (AccidentalEntry& entry : m_accidentals)
        entry.bPlaced = false;

    for (AccidentalEntry& entry : m_accidentals) {
        std::int32_t nColumn = INT_MAX;
        const std::int64_t nFirst = std::int64_t(entry.nPosition) - entry.nB;
        const std::int64_t nLast = std::int64_t(entry.nPosition) + entry.nA - 1;
        // The tightest position within the accidental's reach decides. With a head in column 0 the
        // first accidental gets 0; if it is 3 wide, the next one overlapping it gets -3.
        for (std::int64_t q = nFirst; q <= nLast; ++q)
            nColumn = std::min(nColumn, OccupiedColumn(q));
        entry.nColumn = nColumn;
        // Set only once the column is known; otherwise OccupiedColumn would count the entry
        // against itself.
        entry.bPlaced = true;
    }

    for (ColumnChunk* pChunk : m_chunks) {
        if (pChunk->nKind != ColumnChunk::KIND_STEM)
            continue;
        for (ColumnNote& note : pChunk->notes) {
            if (note.nAccidental == 0)
                continue;
            for (const AccidentalEntry& entry : m_accidentals) {
                if (entry.nPosition == note.nPosition) {
                    // The notes receive one column further left than the limit found, so a limit
                    // of 0 is stored as -1.
                    note.nAccidentalColumn = entry.nColumn - 1;
                    break;
                }
            }
        }
    }
}

namespace {
// Trivial, so they outlast the kept buffers of the thread.
thread_local bool t_bKeptInUse = false;
thread_local bool t_bKeptGone = false;
} // namespace

void VoiceColumnSolver::Run(CVerticalEventChunk& event)
{
    // One element with at most one head: Solve places nothing and every
    // column stays 0.
    CDurationChunk* pOnly = nullptr;
    int nElements = 0;
    // Counting stops at two, as more elements make no difference to the shortcut below.
    for (int nSlot = 0; nSlot < kVoiceSlots && nElements < 2; ++nSlot) {
        if (CDurationChunk* pDuration = event.GetVoiceChunk(nSlot)) {
            pOnly = pDuration;
            ++nElements;
        }
    }
    if (nElements == 0)
        return;
    if (nElements == 1) {
        auto* pStem = ChunkCast<CStemChunk>(pOnly);
        if (!pStem || pStem->GetNotes().size() <= 1) {
            // The zeros are stored explicitly so that values from an earlier layout with more
            // voices do not remain.
            pOnly->SetHorizontalShift(0);
            if (pStem) {
                for (CNoteChunk* pNote : pStem->GetNotes()) {
                    if (pNote->GetAccidental() != 0)
                        pNote->SetAccidentalOffset(0);
                }
            }
            return;
        }
    }

    // The buffers of a run are kept for the next one; a run inside a run
    // takes its own, and so does a run after the thread's kept buffers are
    // gone (a score destroyed at exit lays out its bars once more).
    struct Kept
    {
        std::vector<ColumnChunk> chunks;
        VoiceColumnSolver solver;
        // Runs when the thread's buffers are destroyed and tells later runs on that thread not to
        // touch t_kept.
        ~Kept() { t_bKeptGone = true; }
    };
    thread_local Kept t_kept;
    std::vector<ColumnChunk> ownChunks;
    VoiceColumnSolver ownSolver;
    // Has to be read before the flag is set below, or this run would take itself for a nested one.
    const bool bOwn = t_bKeptInUse || t_bKeptGone;
    Kept* pKept = bOwn ? nullptr : &t_kept;
    std::vector<ColumnChunk>& chunks = pKept ? pKept->chunks : ownChunks;
    VoiceColumnSolver& solver = pKept ? pKept->solver : ownSolver;
    struct InUse
    {
        bool& flag;
        bool previous;
        // Restores the former value instead of clearing it: a nested run leaves the flag true for
        // the outer one, and this holds on an exception as well.
        ~InUse() { flag = previous; }
    } inUse{t_bKeptInUse, t_bKeptInUse};
    t_bKeptInUse = true;

    std::size_t nChunks = 0;
    for (int nSlot = 0; nSlot < kVoiceSlots; ++nSlot) {
        CDurationChunk* pDuration = event.GetVoiceChunk(nSlot);
        if (!pDuration)
            continue;
        if (nChunks == chunks.size())
            chunks.emplace_back();
        ColumnChunk& chunk = chunks[nChunks++];
        // The notes buffer is taken out and put back around the reset, so its capacity is reused
        // while all other fields return to their defaults.
        std::vector<ColumnNote> notes = std::move(chunk.notes);
        notes.clear();
        chunk = ColumnChunk{};
        chunk.notes = std::move(notes);
        chunk.pSource = pDuration;
        chunk.nOrder = pDuration->GetParam(kParamDisplayVoice);
        chunk.nDurationKind = pDuration->GetDurationKind();
        if (auto* pStem = ChunkCast<CStemChunk>(pDuration)) {
            chunk.nKind = ColumnChunk::KIND_STEM;
            chunk.bUp = !pStem->IsStemDown();
            chunk.bBeamed = pStem->GetBeam() != nullptr;
            chunk.bMarks = pStem->IsTremolo();
            if (chunk.bUp)
                chunk.nUpwardEnd = pStem->GetStemEnd() / 256;
            // Reversed start values let the first note set both bounds; a stem without notes gets
            // 0 for both afterwards.
            chunk.nLow = INT_MAX;
            chunk.nHigh = INT_MIN;
            chunk.notes.reserve(pStem->GetNotes().size());
            for (CNoteChunk* pNote : pStem->GetNotes()) {
                ColumnNote note;
                note.pSource = pNote;
                note.nPosition = static_cast<std::int32_t>(pNote->GetPosition());
                // Normal side: left of an up stem, right of a down stem.
                note.bDisplaced = chunk.bUp != pNote->IsLeftOfStem();
                note.nAccidental = pNote->GetAccidental();
                CNoteChunk::AccidentalMetrics(note.nAccidental, note.nAccidentalAbove, note.nAccidentalBelow,
                                              note.nAccidentalWidth);
                // One note with another staff code is enough to shift the body of the whole stem.
                if (pNote->GetStaffCode() != kStaffCodeOwn)
                    chunk.bMarks = true;
                chunk.nLow = std::min(chunk.nLow, note.nPosition);
                chunk.nHigh = std::max(chunk.nHigh, note.nPosition);
                chunk.notes.push_back(note);
            }
            if (chunk.notes.empty())
                chunk.nLow = chunk.nHigh = 0;
        } else if (auto* pRest = dynamic_cast<CRestChunk*>(pDuration)) {
            chunk.nKind = ColumnChunk::KIND_REST;
            chunk.nLow = chunk.nHigh = pRest->GetPosition();
        }
    }
    // Drops elements left from a larger earlier event, whose source pointers belong to that event.
    // It must happen before Solve and the write-back, which go through the whole vector.
    chunks.resize(nChunks);

    solver.m_sameNote = [](const ColumnNote& a, const ColumnNote& b) {
        if (a.nPosition != b.nPosition)
            return false;
        return a.pSource && b.pSource ? a.pSource->SameAs(*b.pSource) : a.nAccidental == b.nAccidental;
    };
    solver.Solve(chunks);

    // Also runs when Solve returned early, storing the zeros it left.
    for (const ColumnChunk& chunk : chunks) {
        chunk.pSource->SetHorizontalShift(chunk.nColumn);
        for (const ColumnNote& note : chunk.notes) {
            if (note.nAccidental != 0 && note.pSource)
                note.pSource->SetAccidentalOffset(note.nAccidentalColumn);
        }
    }
}

// ---------------------------------------------------------------------------
// TabFingeringSolver

namespace voicecolumns {

// Not owned here. While it is null, the tablature Run returns without changing anything.
ITabFingeringNotes* g_pTabNotes = nullptr;

// The highest fret that costs nothing extra, for string indexes counted from the lowest: 12 for
// the first two, 14 for the third, 24 from there on.
int StringLimit(int nString)
{
    return nString <= 1 ? 12 : (nString == 2 ? 14 : 24);
}

} // namespace voicecolumns

// The former pointer goes back to the caller, who can reinstall it later.
ITabFingeringNotes* SetTabFingeringNotes(ITabFingeringNotes* pNotes)
{
    ITabFingeringNotes* pOld = voicecolumns::g_pTabNotes;
    voicecolumns::g_pTabNotes = pNotes;
    return pOld;
}

// Sums penalties, so an awkward fingering is expensive but not forbidden. Frets 3 and 2 on strings
// 0 and 1 with the hand at 2 cost (1 + 3) + (0 + 2) plus the smallest fret 2, which makes 8.
int TabFingeringSolver::Cost(const std::vector<int>& strings, const std::vector<int>& frets, int nHand)
{
    std::int64_t nCost = 0;
    std::int64_t nMin = 0;
    std::int64_t nMax = 0;
    bool bAnyNonZero = false;
    const size_t n = std::min(strings.size(), frets.size());
    for (size_t k = 0; k < n; ++k) {
        const std::int64_t g = frets[k];
        if (g < 0)
            nCost += 10000;
        if (g > voicecolumns::StringLimit(strings[k]))
            nCost += 1000;
        nCost += std::llabs(nHand - g) + g;
        // Open strings need no finger, so they stay out of the span and of the smallest fret.
        if (g != 0) {
            nMin = bAnyNonZero ? std::min(nMin, g) : g;
            nMax = bAnyNonZero ? std::max(nMax, g) : g;
            bAnyNonZero = true;
        }
    }
    if (bAnyNonZero) {
        // A span of up to 3 frets is free; frets 1 and 6 span 5 and add 500.
        if (nMax - nMin > 3)
            nCost += (nMax - nMin) * 100;
        nCost += nMin;
    }
    return static_cast<int>(std::clamp<std::int64_t>(nCost, INT_MIN, INT_MAX));
}

// Sorts the notes by pitch, drops those beyond the number of strings, and searches the remaining
// assignments completely. Results are indexed like the input, not like the sorted order.
TabFingeringResult TabFingeringSolver::Solve(const std::vector<TabFingeringNote>& notes,
                                             const std::vector<int>& openPitches, int nHand)
{
    TabFingeringResult result;
    const int nNotes = static_cast<int>(notes.size());
    const int nStrings = std::min(static_cast<int>(openPitches.size()), kMaxStrings);
    result.strings.assign(notes.size(), -1);
    result.frets.assign(notes.size(), -1);

    // Lowest to highest pitch; a pitch no string reaches sorts last.
    std::vector<int> sorted(notes.size());
    for (int i = 0; i < nNotes; ++i)
        sorted[static_cast<size_t>(i)] = i;
    if (nStrings > 0) {
        const std::int64_t nLow = openPitches.front();
        const std::int64_t nHigh = static_cast<std::int64_t>(openPitches[static_cast<size_t>(nStrings - 1)]) + 24;
        auto key = [&](int i) {
            const std::int64_t p = notes[static_cast<size_t>(i)].nPitch;
            // The range runs from the lowest open pitch to 24 above the highest string's. Anything
            // outside sorts to the end and is therefore the first to be dropped.
            return (p < nLow || p > nHigh) ? INT64_MAX : p;
        };
        std::stable_sort(sorted.begin(), sorted.end(), [&](int a, int b) {
            const std::int64_t ka = key(a);
            const std::int64_t kb = key(b);
            if (ka != kb)
                return ka < kb;
            return notes[static_cast<size_t>(a)].nOrder > notes[static_cast<size_t>(b)].nOrder;
        });
    }
    // Removes from the end: unreachable pitches first, then the highest ones, and among equal
    // pitches the one with the smallest order value. Seven notes on six strings lose one.
    while (static_cast<int>(sorted.size()) > nStrings) {
        result.deleted.push_back(sorted.back());
        sorted.pop_back();
    }
    const int m = static_cast<int>(sorted.size());
    if (m == 0)
        return result;

    // Every assignment to strings in increasing order; the cheapest, the
    // first on ties.
    std::vector<int> strings(static_cast<size_t>(m));
    std::vector<int> frets(static_cast<size_t>(m));
    std::vector<int> best;
    int nBestCost = INT_MAX;
    auto fret = [&](int k, int s) {
        // The difference is taken in 64 bits and clamped, so extreme pitches cannot overflow an
        // int.
        const std::int64_t g = static_cast<std::int64_t>(notes[static_cast<size_t>(sorted[static_cast<size_t>(k)])].nPitch)
            - openPitches[static_cast<size_t>(s)];
        return static_cast<int>(std::clamp<std::int64_t>(g, -100000, 100000));
    };
    std::function<void(int, int)> place = [&](int k, int nFirstString) {
        if (k == m) {
            const int nCost = Cost(strings, frets, nHand);
            // The strict comparison keeps the first assignment found on equal cost, which is the
            // one using lower strings. Testing for an empty best accepts the first one whatever it
            // costs.
            if (best.empty() || nCost < nBestCost) {
                nBestCost = nCost;
                best = strings;
            }
            return;
        }
        // Leave room on the strings above for the notes still to place.
        for (int s = nFirstString; s <= nStrings - (m - k); ++s) {
            strings[static_cast<size_t>(k)] = s;
            frets[static_cast<size_t>(k)] = fret(k, s);
            place(k + 1, s + 1);
        }
    };
    place(0, 0);

    result.nCost = nBestCost;
    for (int k = 0; k < m; ++k) {
        const int i = sorted[static_cast<size_t>(k)];
        result.strings[static_cast<size_t>(i)] = best[static_cast<size_t>(k)];
        result.frets[static_cast<size_t>(i)] = fret(k, best[static_cast<size_t>(k)]);
    }
    return result;
}

std::vector<int> TabFingeringSolver::OpenPitches(const CMeasure& measure)
{
    const int nLines = measure.GetParam(MEASUREPARAM_LINE_COUNT);
    // The tuning limit is at least 6, and a tablature clef can only raise it. Seven lines with a
    // 5-string clef give 6 strings, four lines give 4.
    int nTuning = 6;
    if (const CClefChunk* pClef = measure.GetClefChunk(); pClef && pClef->GetKind() == kClefTablature)
        nTuning = std::max(nTuning, pClef->GetTabStringCount());
    const int nStrings = std::clamp(std::min(nLines, nTuning), 0, kMaxStrings);
    std::vector<int> pitches;
    for (int s = 0; s < nStrings; ++s)
        pitches.push_back(measure.GetStringPitch(s, 0));
    return pitches;
}

void TabFingeringSolver::Run(EditTransaction* pTransaction, CVerticalEventChunk& event, int nHand)
{
    ITabFingeringNotes* pSource = voicecolumns::g_pTabNotes;
    CMeasure* pMeasure = event.GetMeasure();
    if (!pSource || !pMeasure)
        return;
    const std::vector<int> openPitches = OpenPitches(*pMeasure);
    // Without strings nothing is chosen (and no note is dropped).
    if (openPitches.empty())
        return;

    if (nHand < 0) {
        nHand = 0;
        CVerticalEventChunk* pPrevious = nullptr;
        // Ends with the last vertical event before this one in the same measure; the first event
        // of a measure has none and starts from hand position 0.
        for (CMeasureChunk* pChunk : pMeasure->GetChunks()) {
            if (pChunk == &event)
                break;
            if (auto* pVertical = ChunkCast<CVerticalEventChunk>(pChunk))
                pPrevious = pVertical;
        }
        if (pPrevious) {
            std::vector<ITabFingeringNotes::Note> previous;
            pSource->CollectNotes(*pPrevious, previous);
            int nSmallest = INT_MAX;
            for (const ITabFingeringNotes::Note& note : previous) {
                if (note.nFret != 0)
                    nSmallest = std::min(nSmallest, note.nFret);
            }
            // If the previous event has no fretted note, nSmallest is still INT_MAX and the hand
            // falls back to 0, as it does for frets above 24.
            nHand = nSmallest <= 24 ? nSmallest : 0;
        }
    }

    std::vector<ITabFingeringNotes::Note> collected;
    pSource->CollectNotes(event, collected);
    std::vector<TabFingeringNote> notes;
    // One entry per collected note in the same order, so the indexes in the result also apply to
    // collected.
    for (const ITabFingeringNotes::Note& note : collected)
        notes.push_back({note.nPitch, note.nOrder});
    const TabFingeringResult result = Solve(notes, openPitches, nHand);
    for (int i : result.deleted) {
        if (CNoteBaseChunk* pNote = collected[static_cast<size_t>(i)].pNote)
            pNote->Delete(pTransaction);
    }
    for (size_t i = 0; i < collected.size(); ++i) {
        // Deleted notes have string -1 and are skipped, so nothing is stored into a note removed
        // just above.
        if (result.strings[i] >= 0 && collected[i].pNote)
            pSource->StoreFingering(pTransaction, collected[i].pNote, result.frets[i], result.strings[i]);
    }
}

} // namespace bv
