/*
 * Changes how loud, how long and when MIDI notes play for accents, staccato, tenuto, hairpins,
 * slurs and arpeggios. A stem articulation is bound with SetChunk, which links chunk, group and
 * measure and collects the MIDI notes of the stem's heads; Unbind takes the links apart again.
 * Render works for one measure at a time and passes over member notes that lie in another one,
 * while the arpeggio ignores the measure it is given and spreads a whole chain from its first
 * link. Groups that set played lengths adopt the pieces a note gets from this, and their
 * RemoveNote takes those pieces along.
 */
#include "MIDI/Conversion/MidiArticulationGroups.h"

#include "MIDI/MidiEventOrder.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiTrack.h"
#include "Score/Chunks/ArpeggioChunk.h"
#include "Score/Chunks/DynamicLongChunk.h"
#include "Score/Chunks/SlurChunk.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/StemMarks.h"
#include "Score/Model/Measure.h"

#include <algorithm>

namespace bv {

namespace articulations {

// Flag bit in a percent byte of the stem marks; while it is set, Render leaves the notes as they
// are.
constexpr int kPercentOff = 0x80;

int PercentByte(const CStemChunk* pStem, int nIndex)
{
    // The cast keeps the result within 0 to 255 whether or not the byte type is signed: a byte of
    // 0x85 comes back as 133. The index is used unchecked, so callers must pass one that exists in
    // the marks.
    return static_cast<std::uint8_t>(pStem->GetMarks().bytes[static_cast<size_t>(nIndex)]);
}

} // namespace articulations


// --- CMidiArticulationGroup -------------------------------------------------------------------

CMidiArticulationGroup::~CMidiArticulationGroup()
{
    // Unbinding comes first, so the group has no chunk any more when its notes are removed.
    Unbind();
    RemoveAllNotes();
}

void CMidiArticulationGroup::Unbind()
{
    CDurationChunk* pChunk = m_pChunk;
    if (!pChunk)
        return;
    // The measure is found through m_pChunk, so it has to be read before the pointer is cleared.
    // The pointer in turn is cleared before the chunk is told, so that a nested Unbind would
    // return at once.
    CMidiMeasure* pMeasure = ChunkMeasure();
    m_pChunk = nullptr;
    pChunk->RemoveArticulationGroup(this);
    if (pMeasure)
        DetachMeasure(pMeasure);
}

CMidiMeasure* CMidiArticulationGroup::ChunkMeasure() const
{
    CMeasure* pMeasure = m_pChunk ? m_pChunk->GetMeasure() : nullptr;
    return pMeasure ? pMeasure->GetMidiMeasure() : nullptr;
}

// Null both without a chunk and for a chunk that is no stem, since dynamic_cast gives null in
// either case; callers have to test the result.
CStemChunk* CMidiArticulationGroup::Stem() const
{
    return dynamic_cast<CStemChunk*>(m_pChunk);
}

// Calling this again with the same chunk keeps the links but still rebuilds the member list, which
// picks up changed note heads. A null chunk, or one that is no stem, leaves the group without
// notes.
void CMidiArticulationGroup::SetChunk(CDurationChunk* pChunk)
{
    if (pChunk != m_pChunk) {
        Unbind();
        m_pChunk = pChunk;
        if (m_pChunk) {
            m_pChunk->AddArticulationGroup(this);
            if (CMidiMeasure* pNew = ChunkMeasure())
                AddMeasure(pNew);
        }
    }
    RemoveAllNotes();
    if (CStemChunk* pStem = Stem()) {
        for (CNoteChunk* pHead : pStem->GetNotes()) {
            if (CMidiNote* pNote = pHead->GetMidiNote())
                AddNote(pNote);
        }
    }
}

bool CMidiArticulationGroup::AddNote(CMidiNote* pNote)
{
    if (!pNote)
        return false;
    // The note is asked first, and if its AddGroup answers true the list is not touched here.
    // Otherwise the note enters the list at most once and the list is sorted again. False is
    // returned even when the note was added, so it must not be read as a failure.
    if (pNote->AddGroup(this))
        return true;
    if (std::find(m_notes.begin(), m_notes.end(), pNote) != m_notes.end())
        return false;
    m_notes.push_back(pNote);
    m_notes.sort([](CMidiNote* a, CMidiNote* b) { return MidiEventSystemOrder(a, b); });
    return false;
}

bool CMidiArticulationGroup::RemoveNote(CMidiNote* pNote)
{
    if (!pNote)
        return true;
    if (pNote->RemoveGroup(this))
        return true;
    m_notes.remove(pNote);
    // As long as a chunk is bound, the group stays with that chunk's measure even without notes;
    // Unbind ends that link. An unbound group leaves the measure with its last note, or prunes its
    // measures when that note has none.
    if (m_notes.empty() && !m_pChunk) {
        if (CMidiMeasure* pMeasure = pNote->GetMeasure())
            DetachMeasure(pMeasure);
        else
            PruneMeasures();
    }
    return true;
}

void CMidiArticulationGroup::GetMeasures(std::vector<CMidiMeasure*>& measures) const
{
    measures.clear();
    // A group without notes reports no measure, even while its chunk lies in one; otherwise there
    // is at most one entry.
    if (m_notes.empty())
        return;
    if (CMidiMeasure* pMeasure = ChunkMeasure())
        measures.push_back(pMeasure);
}

void CMidiArticulationGroup::RegisterMeasures()
{
    PruneMeasures();
    if (!m_notes.empty()) {
        if (CMidiMeasure* pMeasure = m_notes.front()->GetMeasure())
            AddMeasure(pMeasure);
    }
}

int CMidiArticulationGroup::GetStartTime() const
{
    if (const CStemChunk* pStem = Stem()) {
        for (const CNoteChunk* pHead : pStem->GetNotes()) {
            // The first head that has a MIDI note decides; heads without one are passed over, and
            // 0 is returned if none is found.
            if (const CMidiNote* pNote = pHead->GetMidiNote())
                return pNote->GetPlayTime();
        }
    }
    return 0;
}

// --- CMidiArticulationNoteAddingGroup ---------------------------------------------------------

CMidiArticulationNoteAddingGroup::~CMidiArticulationNoteAddingGroup()
{
    // Runs before the base destructor, so the generated notes go while the group is still bound to
    // its chunk.
    DeleteAll(true);
}

void CMidiArticulationNoteAddingGroup::OnEventDeleted(CMidiTrackEvent* pEvent)
{
    Forget(pEvent, true);
}

// --- CMidiAccent ------------------------------------------------------------------------------

void CMidiAccent::Render(CMidiMeasure* pMeasure)
{
    const CStemChunk* pStem = Stem();
    if (!pStem)
        return;
    const bool bSforzando = m_nKind == kAccentSforzato || m_nKind == kAccentSforzando;
    // The two sforzando kinds ignore the flag; the other kinds do nothing when it is set.
    if (!bSforzando && (articulations::PercentByte(pStem, 12) & articulations::kPercentOff))
        return;
    for (const CNoteChunk* pHead : pStem->GetNotes()) {
        CMidiNote* pNote = pHead->GetMidiNote();
        if (!pNote || pNote->GetMeasure() != pMeasure || !pNote->IsInGroup(this))
            continue;
        // Computed from the head's velocity and not from the MIDI note's current one, so that
        // rendering twice does not raise the note twice.
        pNote->SetOnVelocity(AccentedVelocity(pHead->GetVelocity(), pStem->GetMarks(), m_nKind), true);
    }
}

// --- CMidiStaccatoTenuto ----------------------------------------------------------------------

bool CMidiStaccatoTenuto::RemoveNote(CMidiNote* pNote)
{
    return RemoveNoteAndPieces(this, pNote);
}

void CMidiStaccatoTenuto::Render(CMidiMeasure* pMeasure)
{
    const CStemChunk* pStem = Stem();
    const bool bTenuto = m_nKind == MIDIGROUP_TENUTO;
    if (!pStem || !pMeasure || (articulations::PercentByte(pStem, bTenuto ? 11 : 10) & articulations::kPercentOff))
        return;
    CMidiTrack* pTrack = pMeasure->GetTrack();
    if (!pTrack)
        return;
    // In the last measure there is no later one for a lengthened note to run into, so its length
    // is cut at the barline: with a measure of 1920 and a played offset of 1440, at most 480
    // remain.
    const bool bLast = !pMeasure->GetNext();
    for (const CNoteChunk* pHead : pStem->GetNotes()) {
        CMidiNote* pNote = pHead->GetMidiNote();
        // A note that continues in a next piece is skipped; only the last piece carries the end
        // that is being moved.
        if (!pNote || pNote->GetMeasure() != pMeasure || pNote->GetNextPiece() || !pNote->IsInGroup(this))
            continue;
        int nLength = ArticulatedLength(pNote->GetPlayedDuration(), pStem->GetMarks(), bTenuto);
        if (bLast)
            nLength = std::min(nLength, pMeasure->GetLength() - pNote->GetPlayedOffset());
        if (nLength <= 0)
            continue;
        SetPlayedLength(pTrack, pNote, nLength);
        AdoptPieces(pNote, this);
    }
    SortGenerated();
}

// --- CMidiCrescendo ---------------------------------------------------------------------------

void CMidiCrescendo::Render(CMidiMeasure* pMeasure)
{
    const auto* pData = dynamic_cast<const CDynamicCommonChunkData*>(GetScorePartner());
    if (!pData || m_notes.empty())
        return;
    const int a = pData->GetBeginVelocity();
    const int b = pData->GetEndVelocity();
    if (a == b)
        return;
    // The ramp spans the first to the last note of the whole group, so measures rendered
    // separately still join. From 40 to 80 over 960 ticks, a note at 480 gets 40 + 480 * 40 / 960
    // = 60. The 64-bit times keep the product from overflowing, and if all notes start together
    // they get the begin velocity.
    const std::int64_t c = m_notes.front()->GetPlayTime();
    const std::int64_t d = m_notes.back()->GetPlayTime();
    for (CMidiNote* pNote : m_notes) {
        if (pNote->GetMeasure() != pMeasure || !pNote->IsInGroup(this))
            continue;
        const int v = d > c ? static_cast<int>(a + (pNote->GetPlayTime() - c) * (b - a) / (d - c)) : a;
        pNote->SetVelocities(v, v);
        pNote->SetOffVelocities(v, v);
    }
}

// --- CMidiSlur -------------------------------------------------------------------------------

bool CMidiSlur::RemoveNote(CMidiNote* pNote)
{
    return RemoveNoteAndPieces(this, pNote);
}

void CMidiSlur::Render(CMidiMeasure* pMeasure)
{
    const auto* pData = dynamic_cast<const CSlurChunkData*>(GetScorePartner());
    CMidiTrack* pTrack = pMeasure ? pMeasure->GetTrack() : nullptr;
    if (!pData || !pTrack)
        return;
    const bool bExtend = pData->GetExtendFlag() == 0;
    const int nPercent = pData->GetExtendValue();
    // The latest end is taken over all slurred notes before any of them is changed, so an extended
    // note cannot push the limit further.
    int nEnd = 0;
    for (const CMidiNote* pNote : m_notes)
        nEnd = std::max(nEnd, pNote->GetPlayTime() + pNote->GetPlayedDuration());
    // Walks a copy, so changes to m_notes during the loop cannot upset the iteration.
    for (CMidiNote* pNote : std::vector<CMidiNote*>(m_notes.begin(), m_notes.end())) {
        if (pNote->GetMeasure() != pMeasure || pNote->GetNextPiece() || !pNote->IsInGroup(this))
            continue;
        int g = pNote->GetPlayedDuration();
        // With 25 percent a note of 480 becomes 600; if it is the one that ends at nEnd, the cap
        // below brings it back to 480.
        if (bExtend)
            g += g * nPercent / 100;
        const int nStart = pNote->GetPlayTime();
        if (nStart + g > nEnd)
            g = nEnd - nStart;
        if (g <= 0)
            continue;
        SetPlayedLength(pTrack, pNote, g);
        AdoptPieces(pNote, this);
    }
    SortGenerated();
}

// --- CMidiArpeggio ----------------------------------------------------------------------------

std::vector<CMidiNote*> CMidiArpeggio::ChainNotes() const
{
    std::vector<CMidiNote*> notes;
    const auto* pArpeggio = dynamic_cast<const CArpeggioChunk*>(GetScorePartner());
    if (!pArpeggio)
        return notes;
    // Gathers the notes link by link, so the result is in chain order and not sorted by time or
    // key.
    for (const CArpeggioChunk* pLink : pArpeggio->GetChain()) {
        if (const CMidiNoteGroup* pGroup = pLink->GetMidiArpeggio())
            notes.insert(notes.end(), pGroup->GetNotes().begin(), pGroup->GetNotes().end());
    }
    return notes;
}

void CMidiArpeggio::GetMeasures(std::vector<CMidiMeasure*>& measures) const
{
    measures.clear();
    for (const CMidiNote* pNote : ChainNotes()) {
        CMidiMeasure* pMeasure = pNote->GetMeasure();
        // Only neighbouring repeats are dropped, so a measure can appear again later in the list.
        if (pMeasure && (measures.empty() || measures.back() != pMeasure))
            measures.push_back(pMeasure);
    }
}

void CMidiArpeggio::QueueMeasures()
{
    std::vector<CMidiMeasure*> measures;
    GetMeasures(measures);
    for (CMidiMeasure* pMeasure : measures)
        CMidiMeasure::QueueUpdate(pMeasure, false);
}

void CMidiArpeggio::QueueAffectedMeasures(CMidiMeasure*)
{
    // The first link plays for the whole chain, so a change in one measure queues the measures of
    // all its notes.
    QueueMeasures();
}

void CMidiArpeggio::Render(CMidiMeasure*)
{
    const auto* pArpeggio = dynamic_cast<const CArpeggioChunk*>(GetScorePartner());
    if (!pArpeggio)
        return;
    // The first arpeggio of a chain plays the whole chain.
    if (pArpeggio->GetUpper() && pArpeggio->GetUpper()->GetMidiArpeggio())
        return;
    std::vector<CMidiNote*> notes = ChainNotes();
    if (notes.empty())
        return;
    const int a = notes.front()->GetPlayTime();
    int b = a + notes.front()->GetPlayedDuration();
    for (const CMidiNote* pNote : notes) {
        // Only a chord whose notes share one start is spread; if the starts already differ,
        // nothing is moved.
        if (pNote->GetPlayTime() != a)
            return;
        b = std::min(b, pNote->GetPlayTime() + pNote->GetPlayedDuration());
    }
    if (a >= b)
        return;
    // The spread is a fraction in 128ths of the time until the earliest note end: 480 ticks with a
    // value of 64 give 240.
    const int nSpread = (b - a) * pArpeggio->GetSpread() / 128;
    std::stable_sort(notes.begin(), notes.end(),
                     [](const CMidiNote* x, const CMidiNote* y) { return CompareEventsByKey(x, y); });
    if (pArpeggio->GetKind() == 1)
        std::reverse(notes.begin(), notes.end());
    // Counts runs of equal keys, since notes of the same key start together. With a spread of 240
    // and three keys the starts are a, a + 80 and a + 160.
    int nGroups = 1;
    for (size_t i = 1; i < notes.size(); ++i)
        nGroups += notes[i]->GetKey() != notes[i - 1]->GetKey() ? 1 : 0;
    if (notes.front()->GetKey() == notes.back()->GetKey() || nSpread <= 0)
        return;
    double x = a;
    for (size_t i = 0; i < notes.size(); ++i) {
        CMidiNote* pNote = notes[i];
        // The time advances before the skips below, so a skipped note still takes up its place. It
        // stays fractional and is rounded only for use, so rounding errors do not add up.
        if (i > 0 && pNote->GetKey() != notes[i - 1]->GetKey())
            x += static_cast<double>(nSpread) / nGroups;
        CMidiTrack* pTrack = pNote->GetMeasure() ? pNote->GetMeasure()->GetTrack() : nullptr;
        if (!pTrack || pNote->GetPreviousPiece() || !pNote->IsInGroup(this))
            continue;
        const int s = static_cast<int>(x + 0.5);
        // The note starts later but keeps its old end, so the delay comes off its length.
        const int nLength = pNote->GetPlayedDuration() + pNote->GetPlayTime() - s;
        if (nLength <= 0)
            continue;
        // The notated values are saved and written back, and the next piece is unlinked during the
        // move, so that only the played start and length of this piece change.
        const int nOffset = pNote->GetNotatedOffset();
        const int nNotated = pNote->GetNotatedDuration();
        CMidiNote* pPiece = pNote->GetNextPiece();
        pNote->SetNextPiece(nullptr);
        pTrack->MoveNote(pNote, s, nLength);
        pNote->SetNextPiece(pPiece);
        pNote->SetNotatedOffset(nOffset);
        pNote->SetNotatedDuration(nNotated);
    }
}

} // namespace bv
