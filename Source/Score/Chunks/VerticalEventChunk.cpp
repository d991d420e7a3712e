/*
 * Holds the notes, rests and tablature stems of up to four voices that stand at one position of a
 * measure, and keeps what hangs on that position in step: long-element anchors, tempo lines, the
 * arpeggio, and visiting events on the staves above and below. Loading runs in two steps: Read
 * stores ids, then Link turns them into pointers and fills m_voices. The index in m_voices is the
 * chunk's voice, so code that moves a chunk to another slot also calls SetVoice. Several edits
 * take a transaction and perform an operation while it records, else they change the data at once.
 * Notes on a neighbouring staff act through visiting events, which are made on demand and go when
 * their home leaves its measure.
 */
#include "Score/Chunks/VerticalEventChunk.h"

#include "Score/Chunks/ArpeggioChunk.h"
#include "Score/Chunks/BeamChunk.h"
#include "Score/Chunks/ChunkOperations.h"
#include "Score/Chunks/DurationChunk.h"
#include "Score/Chunks/DurationOperations.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/LongChunk.h"
#include "Score/Chunks/RestChunk.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/TempoLineChunk.h"
#include "Score/Chunks/TabStemChunk.h"
#include "Score/Chunks/VisitingEventChunk.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfObjectFactory.h"
#include "Score/Model/EnfStream.h"
#include "MIDI/MidiMeasure.h"
#include "Score/Model/Measure.h"
#include "Score/Model/PasteAssociations.h"
#include "Score/Model/System.h"
#include "Score/Model/VoiceArranger.h"
#include "Score/Model/VoiceColumns.h"

#include <algorithm>
#include <climits>

namespace bv {

namespace vertevent {

constexpr std::uint32_t kTagVert = EnfTag("vert");
constexpr std::uint32_t kTagClef = EnfTag("clef");
// Row of the linked ids that holds the four voice ids and the arpeggio id.
constexpr int kVoiceIdRow = 1;
constexpr int kArpeggioIdIndex = 4;

// The note-head width of the measure in positions of its usable width.
ElementMarginSource& MarginSource()
{
    // A missing measure gives width 0, with which LimitPosition falls back to its smallest gap of
    // 1.
    static ElementMarginSource source = [](const CMeasure* pMeasure) {
        return pMeasure ? pMeasure->HeadWidthInUsableUnits() : 0;
    };
    return source;
}

// A null transaction and one that does not record are treated alike: the caller then changes the
// data directly.
bool IsRecording(const EditTransaction* pTransaction)
{
    return pTransaction && pTransaction->IsRecording();
}

bool IsDurationTag(std::uint32_t tag)
{
    return tag == EnfTag("stem") || tag == EnfTag("rest") || tag == EnfTag("tstm");
}

// The long elements in the element's lists that keep a voice of their own:
// tuplets, and for a chord slurs, hairpins, ottavas and trills. Beams, ties
// and tremolos take the voice of their first member.
std::vector<CLongChunkData*> VoicedLongElements(const CDurationChunk& voice)
{
    std::vector<CLongChunkData*> list;
    // One element can stand in several of the lists walked below, and a failed cast gives null.
    // Both are dropped here, so callers handle an element once.
    auto add = [&list](CLongChunkData* pData) {
        if (pData && std::find(list.begin(), list.end(), pData) == list.end())
            list.push_back(pData);
    };
    // GetTuplet gives null past the last tuplet, which ends the walk without a separate count.
    for (int i = 0; voice.GetTuplet(i); ++i)
        add(dynamic_cast<CLongChunkData*>(voice.GetTuplet(i)));
    if (const auto* pStem = ChunkCast<const CStemChunk>(&voice)) {
        for (const auto* pList : {&pStem->GetSlurs(), &pStem->GetDynamics(), &pStem->GetOttavas(), &pStem->GetTrills()}) {
            for (CLongChunkData* pData : *pList)
                add(pData);
        }
    }
    return list;
}

} // namespace vertevent

// Installs another margin function and hands back the former one, so that a caller can restore it
// later. An empty function is allowed: GetElementMargin then answers 0.
ElementMarginSource SetElementMarginSource(ElementMarginSource source)
{
    ElementMarginSource previous = std::move(vertevent::MarginSource());
    vertevent::MarginSource() = std::move(source);
    return previous;
}

std::int32_t GetElementMargin(const CMeasure* pMeasure)
{
    const ElementMarginSource& source = vertevent::MarginSource();
    return source ? source(pMeasure) : 0;
}

// --- CVeBaseChunk --------------------------------------------------------------------------

CVeBaseChunk::CVeBaseChunk(std::uint32_t id, std::uint32_t tag) : CMeasureChunk(id, tag) {}

// SetClef entered this event in the clef's list; the matching removal has to happen while the
// event still exists.
CVeBaseChunk::~CVeBaseChunk()
{
    SetClef(nullptr);
}

CClefChunk* CVeBaseChunk::GetClef() const
{
    // The event's own clef comes first, then the measure's, then a shared default. The result is
    // therefore never null and callers need no check.
    if (m_pClef)
        return m_pClef;
    if (m_pMeasure && m_pMeasure->GetClefChunk())
        return m_pMeasure->GetClefChunk();
    // One treble clef for events outside any staff; never freed.
    static CClefChunk* s_pDefault = new CClefChunk(0);
    return s_pDefault;
}

// Leaves the list of the old clef before it joins that of the new one. The early return for an
// unchanged clef keeps the event from being entered twice.
void CVeBaseChunk::SetClef(CClefChunk* pClef)
{
    if (pClef == m_pClef)
        return;
    if (m_pClef)
        m_pClef->RemoveVerticalEvent(this);
    m_pClef = pClef;
    if (pClef)
        pClef->AddVerticalEvent(this);
}

// Drops the pointer without calling back into the clef, unlike SetClef(nullptr), which calls
// RemoveVerticalEvent on it. A clef other than the current one changes nothing.
void CVeBaseChunk::ForgetClef(const CClefChunk* pClef)
{
    if (pClef && pClef == m_pClef)
        m_pClef = nullptr;
}

// The base event writes no accidentals itself, so the state that enters is also the state that
// leaves.
void CVeBaseChunk::ApplyAccidentals(AccidentalState& state)
{
    m_before = state;
    m_after = state;
}

void CVeBaseChunk::DrawLedgerLines(ScoreDrawContext&, int) {}

void CVeBaseChunk::CollectNotePitches(NotePitchList&) {}

// --- CVerticalEventChunk -----------------------------------------------------------------

CVerticalEventChunk::CVerticalEventChunk(std::uint32_t id) : CVeBaseChunk(id, vertevent::kTagVert) {}

CVerticalEventChunk::~CVerticalEventChunk()
{
    // The tempo lines forget the event first (each line once).
    std::vector<CTempoChunkData*> tempoData;
    // With the list swapped into a local, the member is already empty while the lines are told,
    // and a call back into this event cannot disturb the walk.
    tempoData.swap(m_tempoData);
    for (std::size_t i = 0; i < tempoData.size(); ++i) {
        // Searches the entries before index i; when nothing is found there, this is the first
        // occurrence. In the list A, B, A the third entry is found at index 0 and skipped.
        if (std::find(tempoData.begin(), tempoData.begin() + static_cast<std::ptrdiff_t>(i), tempoData[i]) ==
            tempoData.begin() + static_cast<std::ptrdiff_t>(i))
            tempoData[i]->RemoveMemberEvent(this);
    }
    SetDynamic(nullptr);
    // Visiting events stay in their measures without a home until they go.
    for (CVisitingVe** ppVisiting : {&m_pVisitingAbove, &m_pVisitingBelow}) {
        if (CVisitingVe* pVisiting = *ppVisiting) {
            *ppVisiting = nullptr;
            pVisiting->ClearHome();
        }
    }
    for (CDurationChunk*& pVoice : m_voices) {
        CDurationChunk* pChunk = pVoice;
        // The slot and the chunk's link back to the event are both cleared before the delete, so
        // the chunk is destroyed without a pointer to an event that is itself going away.
        pVoice = nullptr;
        if (pChunk) {
            pChunk->StoreEventLink(nullptr);
            delete pChunk;
        }
    }
    if (CArpeggioChunk* pArpeggio = m_pArpeggio) {
        m_pArpeggio = nullptr;
        pArpeggio->StoreEventLink(nullptr);
        delete pArpeggio;
    }
}

// Moves the event together with everything anchored around it. The order matters: first the tempo
// line anchors, then the starts and ends of the voices' long elements, then the event itself, and
// last the layout of the tuplets, which needs the final positions.
bool CVerticalEventChunk::SetPosition(EditTransaction* pTransaction, std::int32_t nPosition)
{
    // The tempo lines that start here keep their begin anchor just before
    // the event, those that end here their end anchor just after it.
    const std::vector<CTempoChunkData*> tempoData = m_tempoData;
    for (CTempoChunkData* pData : tempoData) {
        const auto& members = pData->GetMemberEvents();
        CLongChunkEnd* pBegin = pData->GetBeginAnchor();
        // Worked out in 64 bits, because one less than the smallest 32-bit position would
        // overflow; the clamp in the call brings the value back into range.
        const std::int64_t nBefore = std::int64_t(nPosition) - 1;
        // A line with a single member has this event as first and last member. Its begin anchor
        // then moves only to the left and, in the loop below, its end anchor only to the right, so
        // the line may widen but does not shrink. With two or more members the anchor follows in
        // both directions.
        if (!members.empty() && members.front() == this && pBegin && pBegin->GetMeasure() == m_pMeasure &&
            (nBefore < pBegin->GetPosition() || members.size() > 1))
            pBegin->SetPosition(pTransaction, static_cast<std::int32_t>(std::max<std::int64_t>(nBefore, INT32_MIN)));
    }
    for (CTempoChunkData* pData : tempoData) {
        const auto& members = pData->GetMemberEvents();
        CLongChunkEnd* pEnd = pData->GetEndAnchor();
        const std::int64_t nAfter = std::int64_t(nPosition) + 1;
        if (!members.empty() && members.back() == this && pEnd && pEnd->GetMeasure() == m_pMeasure &&
            (nAfter > pEnd->GetPosition() || members.size() > 1))
            pEnd->SetPosition(pTransaction, static_cast<std::int32_t>(std::min<std::int64_t>(nAfter, INT32_MAX)));
    }
    // The tuplets of the voices, laid out again once everything moved.
    std::vector<CLongChunkData*> tuplets;
    // Two voices can list the same tuplet, so it is searched for before it is added and gets laid
    // out once.
    for (const CDurationChunk* pVoice : m_voices) {
        for (int i = 0; pVoice && pVoice->GetTuplet(i); ++i) {
            CLongChunkData* pData = LongElementOf(pVoice->GetTuplet(i));
            if (pData && std::find(tuplets.begin(), tuplets.end(), pData) == tuplets.end())
                tuplets.push_back(pData);
        }
    }
    MoveLongStartsTo(pTransaction, nPosition - 1, true, true);
    MoveLongEndsTo(pTransaction, nPosition + 1, true, true);
    bool bDone = true;
    // An event with an arpeggio leaves the move to the whole chain, and the result stays true.
    // Without one, the base class moves the event and its answer is returned.
    if (m_pArpeggio)
        m_pArpeggio->MoveChain(pTransaction, nPosition, true, true);
    else
        bDone = CVeBaseChunk::SetPosition(pTransaction, nPosition);
    for (CLongChunkData* pData : tuplets)
        pData->Relayout();
    return bDone;
}

// The voices' methods take both flags in the opposite sense: the true, true of SetPosition arrives
// there as false, false. The walk runs over a copy of the slots, so a change to them during the
// move does not affect it. MoveLongEndsTo works the same way for the ends.
void CVerticalEventChunk::MoveLongStartsTo(EditTransaction* pTransaction, std::int32_t nPosition, bool bSameMeasure,
                                           bool bForce)
{
    const auto voices = m_voices;
    for (CDurationChunk* pVoice : voices) {
        if (pVoice)
            pVoice->MoveLongStarts(pTransaction, nPosition, !bSameMeasure, !bForce);
    }
}

void CVerticalEventChunk::MoveLongEndsTo(EditTransaction* pTransaction, std::int32_t nPosition, bool bSameMeasure,
                                         bool bForce)
{
    const auto voices = m_voices;
    for (CDurationChunk* pVoice : voices) {
        if (pVoice)
            pVoice->MoveLongEnds(pTransaction, nPosition, !bSameMeasure, !bForce);
    }
}

// Brings the anchors back next to the event where it now stands, without moving the event: at
// position 480 the starts go to 479 and the ends to 481.
void CVerticalEventChunk::MoveLinkedAroundPosition(EditTransaction* pTransaction)
{
    MoveLongStartsTo(pTransaction, m_nPosition - 1, true, true);
    MoveLongEndsTo(pTransaction, m_nPosition + 1, true, true);
}

void CVerticalEventChunk::Deselect()
{
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice)
            pVoice->Deselect();
    }
    if (m_pArpeggio)
        m_pArpeggio->Deselect();
    CVeBaseChunk::Deselect();
}

void CVerticalEventChunk::SetChanged(bool value)
{
    CVeBaseChunk::SetChanged(value);
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice)
            pVoice->SetChanged(value);
    }
    if (m_pArpeggio)
        m_pArpeggio->SetChanged(value);
}

// Derives the event's mark from its voices. The loop goes on after the first hit, because each
// voice has to update its own mark. The arpeggio updates its mark too, but its answer does not
// count for the event.
bool CVerticalEventChunk::UpdateChanged()
{
    bool bAny = false;
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice && pVoice->UpdateChanged())
            bAny = true;
    }
    if (m_pArpeggio)
        m_pArpeggio->UpdateChanged();
    // The base version is called on purpose: this class's SetChanged would pass the value on to
    // the voices and overwrite the marks just worked out.
    CVeBaseChunk::SetChanged(bAny);
    return IsChanged();
}

void CVerticalEventChunk::SizeLinkLists()
{
    CVeBaseChunk::SizeLinkLists();
    // Four voice ids and the arpeggio id. An id of 0 stands for an empty slot, which is also what
    // WriteBody puts out for one.
    m_linkedIds[vertevent::kVoiceIdRow].assign(5, 0);
}

// Takes the fields in the order in which WriteBody puts them out; a change to one needs the same
// change in the other. Only ids are stored here, and the slots stay empty until Link is called
// with the chunks.
void CVerticalEventChunk::Read(EnfStreamReader& reader)
{
    CVeBaseChunk::Read(reader);
    m_nGraceKind = reader.ReadU8();
    IdRow& ids = LinkedIdRow(vertevent::kVoiceIdRow);
    // Makes sure that the row has five entries before they are filled by index.
    ids.resize(5);
    for (int i = 0; i < kVoiceSlots; ++i)
        ids[static_cast<std::size_t>(i)] = reader.ReadU32();
    ids[vertevent::kArpeggioIdIndex] = reader.ReadU32();
    // The lyric count and its entries.
    const int nLyrics = reader.ReadU8();
    m_lyrics.Read(reader, nLyrics);
}

void CVerticalEventChunk::WriteBody(EnfStreamWriter& writer, bool bSelectionOnly)
{
    CVeBaseChunk::WriteBody(writer, bSelectionOnly);
    writer.WriteU8(m_nGraceKind);
    for (CDurationChunk* pVoice : m_voices) {
        // When only the selection is written, an unmarked voice gets id 0. WriteDependents skips
        // the same voices, so an id here would name a chunk that the output does not contain.
        const bool bWritten = pVoice && (!bSelectionOnly || pVoice->IsChanged());
        writer.WriteU32(bWritten ? pVoice->GetId() : 0);
    }
    writer.WriteU32(m_pArpeggio ? m_pArpeggio->GetId() : 0);
    m_lyrics.Write(writer);
}

void CVerticalEventChunk::WriteDependents(EnfStreamWriter& writer, bool bSelectionOnly)
{
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice && (!bSelectionOnly || pVoice->IsChanged()))
            pVoice->WriteChunk(writer, bSelectionOnly);
    }
    if (m_pArpeggio && (!bSelectionOnly || m_pArpeggio->IsChanged()))
        m_pArpeggio->WriteChunk(writer, bSelectionOnly);
}

// Accepts a child only when both sides name each other: this event's ids must hold the child's id,
// and the first entry in the child's row 0 must be the id of this event. This keeps a damaged
// record from giving one chunk two owners.
void CVerticalEventChunk::Link(CScoreObject* pObject)
{
    if (pObject && pObject->GetTag() == EnfTag("arpg")) {
        auto* pArpeggio = dynamic_cast<CArpeggioChunk*>(pObject);
        const IdRow& ids = LinkedIdRow(vertevent::kVoiceIdRow);
        const auto& rows = pObject->GetLinkedIdRows();
        // One owner: the arpeggio must name this event and have none yet.
        if (pArpeggio && !m_pArpeggio && ids.size() > vertevent::kArpeggioIdIndex
            && ids[vertevent::kArpeggioIdIndex] == pArpeggio->GetId() && !rows.empty() && !rows[0].empty()
            && rows[0][0] == GetId() && !pArpeggio->GetVerticalEvent()) {
            m_pArpeggio = pArpeggio;
            pArpeggio->StoreEventLink(this);
        }
        // The base class sees the arpeggio whether or not it was accepted above.
        CVeBaseChunk::Link(pObject);
        return;
    }
    if (!pObject || !vertevent::IsDurationTag(pObject->GetTag())) {
        CVeBaseChunk::Link(pObject);
        return;
    }
    auto* pChunk = ChunkCast<CDurationChunk>(pObject->AsChunk());
    if (!pChunk)
        return;
    // One owner per chunk: it must name this event, and it takes one slot
    // only (a second listing leaves its slot empty).
    const auto& rows = pChunk->GetLinkedIdRows();
    if (rows.empty() || rows[0].empty() || rows[0][0] != GetId())
        return;
    if (std::find(m_voices.begin(), m_voices.end(), pChunk) != m_voices.end())
        return;
    if (pChunk->GetVerticalEvent() && pChunk->GetVerticalEvent() != this)
        return;
    const IdRow& ids = LinkedIdRow(vertevent::kVoiceIdRow);
    // With the ids 12, 0, 12, 0, chunk 12 takes slot 0 and voice 0. When it is linked again, the
    // search above finds it in m_voices and returns, so slot 2 stays empty.
    for (int i = 0; i < kVoiceSlots && static_cast<std::size_t>(i) < ids.size(); ++i) {
        if (ids[static_cast<std::size_t>(i)] == pChunk->GetId() && !m_voices[static_cast<std::size_t>(i)]) {
            m_voices[static_cast<std::size_t>(i)] = pChunk;
            pChunk->StoreEventLink(this);
            pChunk->SetVoice(i);
            return;
        }
    }
}

// An event without voices has nothing to hold its place. After a result of true the caller must
// not use the event any more: it deletes itself when it has no measure, and otherwise asks
// DetachMeasure to delete it.
bool CVerticalEventChunk::DiscardIfIncomplete(EnfObjectList*)
{
    if (HasAnyVoice())
        return false;
    if (m_pMeasure)
        DetachMeasure(m_pMeasure, true, nullptr);
    else
        delete this;
    return true;
}

void CVerticalEventChunk::Gather(EnfObjectList& list)
{
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice)
            pVoice->Gather(list);
    }
    if (m_pArpeggio)
        m_pArpeggio->Gather(list);
    CVeBaseChunk::Gather(list);
}

// Deletes the parts first and the event last, while it still has its place in the measure. Begin
// and End join the steps into one undo entry; with a null transaction both are skipped and the
// parts are deleted directly.
bool CVerticalEventChunk::Delete(EditTransaction* pTransaction)
{
    if (pTransaction)
        pTransaction->Begin(kUndoDeleteVerticalEvent);
    for (CDurationChunk*& pVoice : m_voices) {
        if (pVoice)
            pVoice->Delete(pTransaction);
    }
    // The grace kind is set to 0 through an operation so that undo has the old kind to give back.
    // Without recording there is nothing to restore and the step is left out.
    if (vertevent::IsRecording(pTransaction))
        pTransaction->Perform(new COpVeGrace(this, 0));
    RecordLyricsForDelete(pTransaction);
    if (m_pArpeggio)
        m_pArpeggio->Delete(pTransaction);
    CVeBaseChunk::Delete(pTransaction);
    if (pTransaction)
        pTransaction->End();
    return true;
}

void CVerticalEventChunk::Draw(ScoreDrawContext& context, ChunkHitRect&, int nState, int nMode)
{
    if (!nMode)
        return;
    // The voices get the bit of value 4 added when the bit of value 2 is set: state 2 becomes 6
    // and 3 becomes 7, while state 1 stays 1.
    const int nVoiceState = (nState & 2) ? (nState | 4) : nState;
    for (CDurationChunk* pVoice : m_voices) {
        if (!pVoice)
            continue;
        ChunkHitRect none;
        pVoice->Draw(context, none, nVoiceState, nMode);
    }
}

bool CVerticalEventChunk::HasContent() const
{
    return HasAnyVoice();
}

CChunk* CVerticalEventChunk::FindChildById(std::uint32_t nId)
{
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice && pVoice->GetId() == nId)
            return pVoice;
    }
    if (m_pArpeggio && m_pArpeggio->GetId() == nId)
        return m_pArpeggio;
    return nullptr;
}

// Sorts the tools by what they need. Tempo lines fit any event, lyrics need a normal event outside
// an ossia staff, notes need a free slot, and rests need both a normal event and a free slot.
// These rules hold in insert mode only; outside it the drag modes alone decide, whatever the tool.
bool CVerticalEventChunk::CanApplyTool(const ChunkHitRect*, std::uint32_t nEditFlags, int nToolId, bool bForce)
{
    if (bForce)
        return false;
    const bool bDragMode = (nEditFlags & (kToolModeDragA | kToolModeDragB)) != 0;
    if (!(nEditFlags & kToolModeInsert))
        return bDragMode;
    const bool bGrace = m_nGraceKind != 0;
    const bool bRoom = CountVoices(false) < kVoiceSlots;
    if (nToolId == kToolRitenuto || nToolId == kToolAccelerando || nToolId == kToolDecelerando)
        return true;
    if (nToolId == kToolLyricText)
        return !bGrace && !(m_pMeasure && m_pMeasure->IsOssiaStaff());
    if (nToolId >= kToolNoteFirst && nToolId <= kToolNoteLast) {
        // A grace event takes only the note tools of the grace range. A normal event takes the
        // whole note range, grace tools included.
        if (bGrace && (nToolId < kToolGraceNoteFirst || nToolId > kToolGraceNoteLast))
            return false;
        return bRoom;
    }
    if (nToolId >= kToolRestFirst && nToolId <= kToolRestLast)
        return !bGrace && bRoom;
    // In insert mode too, a tool not handled above is accepted only while a drag mode is on.
    return bDragMode;
}

bool CVerticalEventChunk::IsAnySelected() const
{
    return IsSelectedOfKind(0);
}

// A tag of 0 matches voices of every kind, which is how IsAnySelected uses it. The arpeggio is not
// looked at.
bool CVerticalEventChunk::IsSelectedOfKind(std::uint32_t tag) const
{
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice && (tag == 0 || pVoice->GetTag() == tag) && pVoice->IsSelected())
            return true;
    }
    return false;
}

void CVerticalEventChunk::UnmarkAll()
{
    Unmark();
    CVeBaseChunk::UnmarkAll();
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice)
            pVoice->UnmarkAll();
    }
    if (m_pArpeggio)
        m_pArpeggio->Unmark();
}

bool CVerticalEventChunk::SetMeasure(CMeasure* pMeasure)
{
    if (!CVeBaseChunk::SetMeasure(pMeasure))
        return false;
    // The new event has to get its clef and accidental state from the measure's pass. With a null
    // measure there is no pass to run.
    if (pMeasure)
        pMeasure->ApplyClefs();
    return true;
}

// Takes the event out of its measure along with its visiting events. A measure other than the
// event's own gives false and changes nothing.
bool CVerticalEventChunk::DetachMeasure(CMeasure* pMeasure, bool bDelete, ReleasedList* pReleased)
{
    if (!pMeasure || pMeasure != m_pMeasure)
        return false;
    // The voices and the arpeggio are reported before the base class runs, because with bDelete
    // the event may be gone afterwards and its slots could not be read.
    if (pReleased) {
        for (CDurationChunk* pVoice : m_voices) {
            if (pVoice)
                pReleased->push_back(pVoice);
        }
        if (m_pArpeggio)
            pReleased->push_back(m_pArpeggio);
    }
    // The visiting events go with their home; notes make them again.
    for (CVisitingVe** ppVisiting : {&m_pVisitingAbove, &m_pVisitingBelow}) {
        CVisitingVe* pVisiting = *ppVisiting;
        if (!pVisiting)
            continue;
        *ppVisiting = nullptr;
        // The slot and the home link are cleared before the visiting event is detached, so it has
        // no home left to call while it goes.
        pVisiting->ClearHome();
        // The visiting event may be deleted a few lines below, so its entry in the list is fit for
        // comparing addresses and not for use.
        if (pReleased)
            pReleased->push_back(pVisiting);
        // The other staff loses the accidentals of these notes.
        if (CMeasure* pOther = pVisiting->GetMeasure()) {
            pVisiting->DetachMeasure(pOther, true, nullptr);
            pOther->ApplyClefs();
        } else {
            delete pVisiting;
        }
    }
    return CVeBaseChunk::DetachMeasure(pMeasure, bDelete, pReleased);
}

// Every change of the stored position has to pass on to what depends on it: the visiting events
// take the same position, and the voices are laid out again.
void CVerticalEventChunk::StorePosition(std::int32_t nPosition)
{
    CVeBaseChunk::StorePosition(nPosition);
    for (CVisitingVe* pVisiting : {m_pVisitingAbove, m_pVisitingBelow}) {
        // No transaction is passed: a visiting event follows its home and needs no undo step of
        // its own.
        if (pVisiting)
            pVisiting->SetPosition(nullptr, nPosition);
    }
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice)
            pVoice->Relayout();
    }
}

void CVerticalEventChunk::ApplyAccidentals(AccidentalState& state)
{
    // The caller's state is changed in place by the notes on the event's own staff, so the next
    // event of the pass starts from what this one leaves. The states before and after are kept in
    // the event.
    ApplyAccidentalsForStaff(state, kStaffCodeOwn, m_after, m_before);
    // Notes written on another staff bring their visiting events back after
    // loading or undoing, so that the accidentals they write are in force
    // on that staff.
    for (CDurationChunk* pVoice : m_voices) {
        auto* pStem = ChunkCast<CStemChunk>(pVoice);
        if (!pStem)
            continue;
        for (const CNoteChunk* pNote : pStem->GetNotes()) {
            const std::int32_t nCode = pNote->GetStaffCode();
            if ((nCode == kStaffCodeAbove || nCode == kStaffCodeBelow) && !FindVisitingEvent(nCode))
                GetVisitingEvent(nCode);
        }
    }
}

// Runs the voices' notes on one staff through the accidental state, in slot order, and records the
// state on both sides of the event.
void CVerticalEventChunk::ApplyAccidentalsForStaff(AccidentalState& state, std::int32_t nStaffCode,
                                                   AccidentalState& after, AccidentalState& before)
{
    before = state;
    for (CDurationChunk* pVoice : m_voices) {
        if (auto* pStem = ChunkCast<CStemChunk>(pVoice))
            pStem->ApplyAccidentals(state, nStaffCode);
    }
    after = state;
    // A second walk, because the steps are updated only once the state after the event is
    // complete. Within a single loop, the first voice would be handled before the accidentals of
    // the later ones had been added.
    for (CDurationChunk* pVoice : m_voices) {
        if (auto* pStem = ChunkCast<CStemChunk>(pVoice))
            pStem->UpdateNoteSteps(nStaffCode);
    }
}

void CVerticalEventChunk::DrawLedgerLines(ScoreDrawContext& context, int nSide)
{
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice)
            pVoice->DrawLedgerLines(context, nSide);
    }
}

void CVerticalEventChunk::CollectNotePitches(NotePitchList& list)
{
    for (CDurationChunk* pVoice : m_voices) {
        if (auto* pStem = ChunkCast<CStemChunk>(pVoice))
            pStem->CollectNotesWithPitch(list);
    }
}

CVisitingVe* CVerticalEventChunk::FindVisitingEvent(std::int32_t nStaffCode) const
{
    if (nStaffCode == kStaffCodeAbove)
        return m_pVisitingAbove;
    if (nStaffCode == kStaffCodeBelow)
        return m_pVisitingBelow;
    return nullptr;
}

CVisitingVe* CVerticalEventChunk::GetVisitingEvent(std::int32_t nStaffCode)
{
    if (nStaffCode != kStaffCodeAbove && nStaffCode != kStaffCodeBelow)
        return nullptr;
    CVisitingVe*& pSlot = nStaffCode == kStaffCodeAbove ? m_pVisitingAbove : m_pVisitingBelow;
    if (pSlot)
        return pSlot;
    if (!m_pMeasure || !m_pMeasure->GetStaff())
        return nullptr;
    CMeasure* pOther = nStaffCode == kStaffCodeAbove ? m_pMeasure->GetMeasureAbove(false)
                                                     : m_pMeasure->GetMeasureBelow(false);
    if (!pOther)
        return nullptr;
    UINT* pCounter = m_pMeasure->GetIdCounter();
    // Without a counter the visiting event gets the id 0.
    const std::uint32_t nId = pCounter ? ++*pCounter : 0;
    auto* pVisiting = new CVisitingVe(nId, this, nStaffCode);
    // The position is stored before the event joins, so that the other measure finds it at the
    // right place from the start.
    pVisiting->StorePosition(m_nPosition);
    // Stored before it joins: the other measure's pass asks for it.
    pSlot = pVisiting;
    pVisiting->SetMeasure(pOther);
    pOther->ApplyClefs();
    // The slot is read again instead of returning the local pointer: if the pass made the home
    // forget the visiting event, the caller gets null and not an outdated address.
    return FindVisitingEvent(nStaffCode);
}

// For the event's own staff, and where no neighbouring staff exists, GetVisitingEvent gives null
// and the own clef answers. GetAccidentalState falls back in the same way.
CClefChunk* CVerticalEventChunk::GetClefForStaff(std::int32_t nStaffCode)
{
    if (CVisitingVe* pVisiting = GetVisitingEvent(nStaffCode))
        return pVisiting->GetClef();
    return GetClef();
}

const AccidentalState& CVerticalEventChunk::GetAccidentalState(std::int32_t nStaffCode)
{
    if (CVisitingVe* pVisiting = GetVisitingEvent(nStaffCode))
        return pVisiting->GetAccidentalsAfter();
    return m_after;
}

void CVerticalEventChunk::ForgetVisitingEvent(const CVisitingVe* pVisiting)
{
    if (pVisiting && m_pVisitingAbove == pVisiting)
        m_pVisitingAbove = nullptr;
    if (pVisiting && m_pVisitingBelow == pVisiting)
        m_pVisitingBelow = nullptr;
}

// The own measure's pass comes first. The visiting pointers are read after it, so events that it
// created on a neighbouring staff get their pass as well.
void CVerticalEventChunk::RefreshCrossStaff()
{
    if (m_pMeasure)
        m_pMeasure->ApplyClefs();
    RefreshArpeggio();
    for (CVisitingVe* pVisiting : {m_pVisitingAbove, m_pVisitingBelow}) {
        if (pVisiting && pVisiting->GetMeasure())
            pVisiting->GetMeasure()->ApplyClefs();
    }
}

// The fingering is solved first, because the passes after it have to work on the notes as the
// solver leaves them.
void CVerticalEventChunk::RebuildAfterTabChange(EditTransaction* pTransaction)
{
    TabFingeringSolver::Run(pTransaction, *this, -1);
    RefreshCrossStaff();
}

void CVerticalEventChunk::UpdateNoteRanges()
{
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice)
            pVoice->UpdateNoteRange();
    }
}

void CVerticalEventChunk::RefreshVoicePitches()
{
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice)
            pVoice->RefreshPitches();
    }
}

// Joins the event's own limits with those of its arpeggio chain; both must agree for a result of
// true. When the chain refuses, the nearest spot is the current position, since a spot found for
// this event alone may not suit the chain.
bool CVerticalEventChunk::CanMoveTo(std::int32_t nPosition, std::int32_t* pNearest) const
{
    std::int32_t nProposal = nPosition;
    const bool bAccepted = LimitPosition(nPosition, &nProposal);
    if (pNearest)
        *pNearest = nProposal;
    if (!m_pArpeggio)
        return bAccepted;
    if (bAccepted) {
        if (m_pArpeggio->ChainCanMoveTo(nPosition, true, true))
            return true;
        if (pNearest)
            *pNearest = m_nPosition;
        return false;
    }
    // The proposal comes from this event's neighbours only, so the chain is asked about it before
    // it is passed on.
    if (pNearest && !m_pArpeggio->ChainCanMoveTo(nProposal, true, true))
        *pNearest = m_nPosition;
    return false;
}

// Checks a target against the neighbouring events and clefs, and reports the nearest allowed spot.
// With a margin of 400, the previous event at 1000, the next at 4000, own left space 2 and none
// for the next, the event may stand from 1700 to 3500. From 2500, a move to 3800 is refused with
// 3500 as nearest spot, and a move to 1200 is refused with 1700.
bool CVerticalEventChunk::LimitPosition(std::int32_t nPosition, std::int32_t* pNearest) const
{
    const std::int64_t m = GetElementMargin(m_pMeasure);
    // A target of 0 or less is searched as 1, and 1 may be reported as nearest spot, but the
    // answer stays false.
    const bool bPositive = nPosition > 0;
    std::int64_t p = std::max<std::int32_t>(nPosition, 1);
    auto setNearest = [pNearest](std::int64_t v) {
        if (pNearest)
            *pNearest = static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
    };
    setNearest(p);
    // The basic gap is the margin plus a quarter: 400 gives 500. The minimum of 1 keeps two events
    // from sharing a position when the margin is 0.
    const std::int64_t g = std::max<std::int64_t>(1, m + m / 4);
    const std::int64_t nCurrent = m_nPosition;
    // One search for the event in the list; the neighbours are found from there.
    const std::vector<CMeasureChunk*>* pChunks = m_pMeasure ? &m_pMeasure->GetChunks() : nullptr;
    // Without a measure the iterator is a default one that must not be used; the test of bListed
    // in each walk sees to that.
    const auto self = pChunks ? std::find(pChunks->begin(), pChunks->end(), this) : decltype(pChunks->begin())();
    const bool bListed = pChunks && self != pChunks->end();
    // Walks back from the event, which is itself left out, to the nearest chunk of the given tag.
    auto before = [&](std::uint32_t tag) -> const CMeasureChunk* {
        for (auto it = self; bListed && it != pChunks->begin();) {
            --it;
            if ((*it)->GetTag() == tag)
                return *it;
        }
        return nullptr;
    };
    auto after = [&](std::uint32_t tag) -> const CMeasureChunk* {
        for (auto it = self; bListed && ++it != pChunks->end();) {
            if ((*it)->GetTag() == tag)
                return *it;
        }
        return nullptr;
    };
    // A move to the right also needs the first clef after the event: one
    // walk finds both (a list without clefs ends it at the next event).
    const CMeasureChunk* pNextListed = nullptr;
    const CMeasureChunk* pClefAfter = nullptr;
    if (nCurrent < p) {
        const bool bClefsListed = bListed && m_pMeasure->HasClefChunk();
        for (auto it = self; bListed && ++it != pChunks->end() && !(pNextListed && (pClefAfter || !bClefsListed));) {
            const std::uint32_t tag = (*it)->GetTag();
            if (!pNextListed && tag == vertevent::kTagVert)
                pNextListed = *it;
            else if (!pClefAfter && tag == vertevent::kTagClef)
                pClefAfter = *it;
        }
    } else {
        // A move to the left, or none at all, needs the next event only for the upper limit.
        pNextListed = after(vertevent::kTagVert);
    }
    const auto* pPrevious = ChunkCast<const CVerticalEventChunk>(before(vertevent::kTagVert));
    const auto* pNext = ChunkCast<const CVerticalEventChunk>(pNextListed);
    // The left space belongs to the event on the right side of a gap, so the own space counts
    // towards the previous event and the next event's space towards the next. Each unit adds a
    // quarter of the margin: with margin 400 and left space 2 the gap is 500 + 200 = 700.
    const std::int64_t nOwnGap = g + static_cast<std::int64_t>(GetMaxLeftSpace()) * m / 4;
    const std::int64_t nNextGap = pNext ? g + static_cast<std::int64_t>(pNext->GetMaxLeftSpace()) * m / 4 : g;
    std::int64_t L = pPrevious ? pPrevious->GetPosition() + nOwnGap : 0;
    std::int64_t U = pNext ? pNext->GetPosition() - nNextGap : kMeasureFullPosition;
    // The neighbours stand too close for both gaps. The current position then serves as both
    // limits, and a move to the left is refused with it as the nearest spot.
    if (U < L)
        L = U = nCurrent;
    bool bAnswer = bPositive;
    if (nCurrent < p) {
        if (pNext && p > pNext->GetPosition() - nNextGap) {
            p = std::max(L, pNext->GetPosition() - nNextGap);
            setNearest(p);
            bAnswer = false;
        }
        // Tested with the target as already cut back by the next event, so the nearer of the two
        // obstacles decides. A clef at position 0 sets no limit.
        const CMeasureChunk* pClef = pClefAfter;
        if (pClef && pClef->GetPosition() != 0 && p > pClef->GetPosition() - nNextGap) {
            // The larger value keeps a move to the right from being answered with a spot to the
            // left of the event.
            p = std::max(nCurrent, pClef->GetPosition() - nNextGap);
            setNearest(p);
            bAnswer = false;
        }
        return bAnswer;
    }
    if (p < nCurrent) {
        if (p < L) {
            // The lower limit is the nearest spot here; it was made equal to the upper one above
            // if the two had crossed.
            setNearest(std::min(U, L));
            return false;
        }
        const CMeasureChunk* pClef = before(vertevent::kTagClef);
        if (pClef && pClef->GetPosition() != 0 && p < pClef->GetPosition() + nOwnGap) {
            // The smaller value keeps a move to the left from being answered with a spot to the
            // right of the event.
            setNearest(std::min(nCurrent, pClef->GetPosition() + nOwnGap));
            return false;
        }
    }
    return bAnswer;
}

void CVerticalEventChunk::BuildHitRect(HitRectPool& pool, int x, int nSpacing, PoolIndexList& list, int)
{
    // A damaged position may lie at the end of the int range.
    const int nX = static_cast<int>(
        std::clamp<std::int64_t>(static_cast<std::int64_t>(x) + GetAbsoluteX(), INT_MIN, INT_MAX - 1));
    const int nIndex = pool.Allocate();
    // The upper clamp of INT_MAX - 1 above leaves room for this nX + 1.
    pool[nIndex].Set(this, nX, 0x1000000, nX + 1, 0x20FFFF00, 0);
    // Hidden voices take part only while hidden symbols are shown for editing.
    const bool bHiddenShown = (GetEditMode() & kToolModeHiddenShown) != 0;
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice && (bHiddenShown || !pVoice->IsHidden()))
            pVoice->BuildVoiceHitRects(pool, nIndex, nSpacing, x, list);
    }
    if (m_pArpeggio)
        m_pArpeggio->BuildHitRect(pool, nX, nSpacing, list, 0);
    // Fetched by index only now: the voices and the arpeggio may have allocated from the pool in
    // the meantime, and a reference taken earlier could have become invalid.
    ChunkHitRect& rect = pool[nIndex];
    // A narrow event is widened so that it can be hit. With a spacing of 16 the least width is 18,
    // and 9 for a grace event.
    const std::int64_t nMinimum =
        m_nGraceKind != 0 ? static_cast<std::int64_t>(nSpacing) * 9 / 16 : static_cast<std::int64_t>(nSpacing) * 9 / 8;
    if (static_cast<std::int64_t>(rect.right) - rect.left < nMinimum)
        rect.right = static_cast<std::int32_t>(std::min<std::int64_t>(rect.left + nMinimum, INT32_MAX));
    list.push_back(nIndex);
    AddLyricRect(pool, nX, list);
}

void CVerticalEventChunk::RefreshAfterVoiceChange()
{
    RelayoutVoices();
    if (m_pMeasure && m_pMeasure->GetSystem())
        m_pMeasure->GetSystem()->UpdateLayout();
}

// Gives a chunk a slot. On entry nSlot is the wanted slot, or -1 for the first free one; when a
// slot is assigned or the chunk already has one here, it comes back as that slot. An occupied slot
// gives false, and so does -1 when all four are taken.
bool CVerticalEventChunk::AttachDurationChunk(CDurationChunk* pChunk, int& nSlot)
{
    if (!pChunk)
        return false;
    // A chunk that does not point to this event yet goes through its own SetVerticalEvent, so that
    // its link and its slot are not set apart from each other.
    if (pChunk->GetVerticalEvent() != this)
        return pChunk->SetVerticalEvent(this);
    const auto it = std::find(m_voices.begin(), m_voices.end(), pChunk);
    if (it != m_voices.end()) {
        nSlot = static_cast<int>(it - m_voices.begin());
        return true;
    }
    if (nSlot == -1)
        nSlot = FindFreeVoice();
    if (!IsVoiceFree(nSlot))
        return false;
    m_voices[static_cast<std::size_t>(nSlot)] = pChunk;
    pChunk->SetVoice(nSlot);
    RefreshAfterVoiceChange();
    return true;
}

// Empties the slot only; the chunk keeps its own link to the event and is not deleted here. A
// chunk without a slot in this event changes nothing.
void CVerticalEventChunk::DetachDurationChunk(CDurationChunk* pChunk)
{
    const auto it = std::find(m_voices.begin(), m_voices.end(), pChunk);
    if (!pChunk || it == m_voices.end())
        return;
    *it = nullptr;
    RefreshAfterVoiceChange();
}

// Moves a chunk to slot A and finds another place for the one that stood there. If chunk X goes
// from slot 0 to slot 2, where Y stands, Y takes slot B when B is free, else slot 0.
void CVerticalEventChunk::MoveVoice(CDurationChunk* pChunk, int nSlotA, int nSlotB)
{
    const auto it = std::find(m_voices.begin(), m_voices.end(), pChunk);
    if (!pChunk || it == m_voices.end() || nSlotA < 0 || nSlotA >= kVoiceSlots)
        return;
    const int nOld = static_cast<int>(it - m_voices.begin());
    if (nOld == nSlotA)
        return;
    CDurationChunk* pOther = m_voices[static_cast<std::size_t>(nSlotA)];
    // Emptied before slot B is tested, so B may name the old slot itself; the two chunks then
    // simply change places.
    m_voices[static_cast<std::size_t>(nOld)] = nullptr;
    m_voices[static_cast<std::size_t>(nSlotA)] = pChunk;
    pChunk->SetVoice(nSlotA);
    if (pOther) {
        // The displaced chunk goes to slot B when that is free, else to the
        // moved chunk's old slot, so that no chunk loses its slot.
        const int nTarget = IsVoiceFree(nSlotB) ? nSlotB : nOld;
        m_voices[static_cast<std::size_t>(nTarget)] = pOther;
        pOther->SetVoice(nTarget);
    }
    if (m_pMeasure && m_pMeasure->GetSystem())
        m_pMeasure->GetSystem()->UpdateLayout();
}

// The entry order[i] names the old slot whose chunk goes to slot i: with 2, 0, 1, 3 the chunk of
// slot 2 moves to slot 0, that of slot 0 to slot 1 and that of slot 1 to slot 2.
void CVerticalEventChunk::ReorderVoices(const int order[kVoiceSlots])
{
    bool seen[kVoiceSlots] = {};
    for (int i = 0; i < kVoiceSlots; ++i) {
        // Anything but a permutation of the four slots is refused before a change is made, since a
        // repeated entry would put one chunk into two slots and lose another.
        if (order[i] < 0 || order[i] >= kVoiceSlots || seen[order[i]])
            return;
        seen[order[i]] = true;
    }
    const auto old = m_voices;
    // The long elements of one voice that cover the event take the chunks
    // of their slots again.
    std::vector<CLongChunkData*> longs;
    for (CDurationChunk* pVoice : old) {
        if (!pVoice)
            continue;
        for (CLongChunkData* pData : vertevent::VoicedLongElements(*pVoice)) {
            // Voice -1 means that the element is not bound to one voice, so the reorder does not
            // change which chunks it covers.
            if (pData->GetVoice() != -1 && std::find(longs.begin(), longs.end(), pData) == longs.end())
                longs.push_back(pData);
        }
    }
    for (int i = 0; i < kVoiceSlots; ++i) {
        m_voices[static_cast<std::size_t>(i)] = old[static_cast<std::size_t>(order[i])];
        if (m_voices[static_cast<std::size_t>(i)])
            m_voices[static_cast<std::size_t>(i)]->SetVoice(i);
    }
    // Runs after the last slot is set, so that no element collects its chunks from a half-changed
    // order.
    for (CLongChunkData* pData : longs)
        pData->Relayout();
    if (m_pMeasure && m_pMeasure->GetSystem())
        m_pMeasure->GetSystem()->UpdateLayout();
}

// Fixes the chunk in nSlot to that voice. Other chunks lose a permanent voice that differs from
// the slot they stand in; -1 means that none is set.
void CVerticalEventChunk::RevoiceForChange(int nSlot, EditTransaction* pTransaction)
{
    for (int i = 0; i < kVoiceSlots; ++i) {
        CDurationChunk* pVoice = m_voices[static_cast<std::size_t>(i)];
        if (!pVoice)
            continue;
        if (i == nSlot)
            pVoice->ChangePermanentVoice(pTransaction, nSlot);
        else if (pVoice->GetPermanentVoice() != -1 && pVoice->GetPermanentVoice() != i)
            pVoice->ClearPermanentVoice(pTransaction);
    }
}

// Creates a rest, stem or tablature stem and attaches it. An unknown tag gives false. On success
// nSlot holds the voice that the chunk really got, which may differ from the one asked for.
bool CVerticalEventChunk::AddNewDurationChunk(int& nSlot, std::uint32_t tag, int nKind, std::uint32_t nId)
{
    CDurationChunk* pChunk = nullptr;
    if (tag == EnfTag("rest"))
        pChunk = new CRestChunk(nId, nKind, 0);
    else if (tag == EnfTag("stem"))
        pChunk = new CStemChunk(nId, nKind, 0);
    else if (tag == EnfTag("tstm"))
        pChunk = new CTabulatureStemChunk(nId, nKind, 0);
    if (!pChunk)
        return false;
    pChunk->SetVoice(nSlot);
    // Until the event accepts the chunk, this method owns it and has to delete it on refusal.
    if (!pChunk->SetVerticalEvent(this)) {
        delete pChunk;
        return false;
    }
    nSlot = pChunk->GetVoice();
    return true;
}

// Looks behind this event in its measure and then, unless bInMeasure is set, through the following
// measures until one holds a match. Measures without a match are passed over. GetPrevious does the
// same to the left.
CMeasureChunk* CVerticalEventChunk::GetNext(bool bInMeasure, bool bAnyKind) const
{
    if (!m_pMeasure)
        return nullptr;
    const std::uint32_t tag = bAnyKind ? 0 : vertevent::kTagVert;
    if (CMeasureChunk* pFound = m_pMeasure->FindChunkAfter(this, tag))
        return pFound;
    if (bInMeasure)
        return nullptr;
    for (CMeasure* pMeasure = m_pMeasure->GetNextMeasure(); pMeasure; pMeasure = pMeasure->GetNextMeasure()) {
        // The null start asks for the first match in the measure, because this event is not in
        // that list.
        if (CMeasureChunk* pFound = pMeasure->FindChunkAfter(nullptr, tag))
            return pFound;
    }
    return nullptr;
}

CMeasureChunk* CVerticalEventChunk::GetPrevious(bool bInMeasure, bool bAnyKind) const
{
    if (!m_pMeasure)
        return nullptr;
    const std::uint32_t tag = bAnyKind ? 0 : vertevent::kTagVert;
    if (CMeasureChunk* pFound = m_pMeasure->FindChunkBefore(this, tag))
        return pFound;
    if (bInMeasure)
        return nullptr;
    for (CMeasure* pMeasure = m_pMeasure->GetPreviousMeasure(); pMeasure; pMeasure = pMeasure->GetPreviousMeasure()) {
        if (CMeasureChunk* pFound = pMeasure->FindChunkBefore(nullptr, tag))
            return pFound;
    }
    return nullptr;
}

// Leaves the old dynamic before joining the new one; the early return keeps the event from being
// entered twice.
void CVerticalEventChunk::SetDynamic(CDynaSymbolChunk* pDynamic)
{
    if (pDynamic == m_pDynamic)
        return;
    if (m_pDynamic)
        m_pDynamic->RemoveVerticalEvent(this);
    m_pDynamic = pDynamic;
    if (m_pDynamic)
        m_pDynamic->AddVerticalEvent(this);
}

// Does not look for a repeat, so a line can be listed more than once. The destructor filters
// repeats for that reason, and RemoveTempoData takes out all entries of the line.
void CVerticalEventChunk::AddTempoData(CTempoChunkData* pData)
{
    if (!pData)
        return;
    m_tempoData.push_back(pData);
    pData->AddMemberEvent(this);
}

void CVerticalEventChunk::RemoveTempoData(CTempoChunkData* pData)
{
    if (!pData)
        return;
    m_tempoData.erase(std::remove(m_tempoData.begin(), m_tempoData.end(), pData), m_tempoData.end());
    pData->RemoveMemberEvent(this);
}

// A slot outside 0 to 3 counts as not free, so the -1 of FindFreeVoice can be passed in without a
// test.
bool CVerticalEventChunk::IsVoiceFree(int nSlot) const
{
    return nSlot >= 0 && nSlot < kVoiceSlots && !m_voices[static_cast<std::size_t>(nSlot)];
}

int CVerticalEventChunk::FindFreeVoice() const
{
    for (int i = 0; i < kVoiceSlots; ++i) {
        if (!m_voices[static_cast<std::size_t>(i)])
            return i;
    }
    return -1;
}

int CVerticalEventChunk::CountVoices(bool bStemsOnly) const
{
    int n = 0;
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice && (!bStemsOnly || pVoice->IsStem()))
            ++n;
    }
    return n;
}

bool CVerticalEventChunk::HasAnyVoice() const
{
    return CountVoices(false) > 0;
}

// Steps through the filled slots: null gives the first chunk, and each result passed back in gives
// the following one. A chunk that is not in this event ends the walk with null.
CDurationChunk* CVerticalEventChunk::NextVoiceChunk(const CDurationChunk* pAfter) const
{
    int nStart = 0;
    if (pAfter) {
        const auto it = std::find(m_voices.begin(), m_voices.end(), pAfter);
        if (it == m_voices.end())
            return nullptr;
        nStart = static_cast<int>(it - m_voices.begin()) + 1;
    }
    for (int i = nStart; i < kVoiceSlots; ++i) {
        if (m_voices[static_cast<std::size_t>(i)])
            return m_voices[static_cast<std::size_t>(i)];
    }
    return nullptr;
}

std::int32_t CVerticalEventChunk::GetVoiceDuration(int nSlot) const
{
    const CDurationChunk* pVoice = GetVoiceChunk(nSlot);
    return pVoice ? pVoice->GetDuration(false) : 0;
}

std::int32_t CVerticalEventChunk::GetLongestDuration() const
{
    std::int32_t n = 0;
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice)
            n = std::max(n, pVoice->GetDuration(false));
    }
    return n;
}

// Zero durations are left out, and 0 doubles as the mark for nothing found yet: voices of 240, 0
// and 120 give 120. The result is 0 only when no voice has a duration.
std::int32_t CVerticalEventChunk::GetShortestDuration() const
{
    std::int32_t n = 0;
    for (CDurationChunk* pVoice : m_voices) {
        if (!pVoice)
            continue;
        const std::int32_t d = pVoice->GetDuration(false);
        if (d != 0 && (n == 0 || d < n))
            n = d;
    }
    return n;
}

// Without voices the result is INT_MAX, so a caller must check for an empty event before adding to
// it. GetMinTop and GetLowestPosition behave in the same way.
std::int32_t CVerticalEventChunk::GetLeftExtent() const
{
    std::int32_t n = INT_MAX;
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice)
            n = std::min(n, pVoice->GetLeft());
    }
    return n;
}

// The search starts at 0, so an empty event gives 0 and so does one whose right edges are all
// negative. The other maxima here start at 0 too.
std::int32_t CVerticalEventChunk::GetRightExtent() const
{
    std::int32_t n = 0;
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice)
            n = std::max(n, pVoice->GetRight());
    }
    return n;
}

std::int32_t CVerticalEventChunk::GetMaxLeftSpace() const
{
    std::int32_t n = 0;
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice)
            n = std::max(n, pVoice->GetLeftSpace());
    }
    return n;
}

std::int32_t CVerticalEventChunk::GetMaxRightSpace() const
{
    std::int32_t n = 0;
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice)
            n = std::max(n, pVoice->GetRightSpace());
    }
    return n;
}

std::int32_t CVerticalEventChunk::GetMinTop() const
{
    std::int32_t n = INT_MAX;
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice)
            n = std::min(n, pVoice->GetTop());
    }
    return n;
}

std::int32_t CVerticalEventChunk::GetMaxBottom() const
{
    std::int32_t n = 0;
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice)
            n = std::max(n, pVoice->GetBottom());
    }
    return n;
}

std::int32_t CVerticalEventChunk::GetHighestPosition() const
{
    std::int32_t n = 0;
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice)
            n = std::max(n, pVoice->GetTopExtent(false));
    }
    return n;
}

std::int32_t CVerticalEventChunk::GetLowestPosition() const
{
    std::int32_t n = INT_MAX;
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice)
            n = std::min(n, pVoice->GetBottomExtent(false));
    }
    return n;
}

void CVerticalEventChunk::SelectVoices(std::vector<CChunk*>& selection) const
{
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice)
            selection.push_back(pVoice);
    }
}

void CVerticalEventChunk::DeleteEmptyVoices(EditTransaction* pTransaction)
{
    // A deletion empties its slot; the walk runs over a copy.
    const auto voices = m_voices;
    for (CDurationChunk* pVoice : voices) {
        if (pVoice && !pVoice->HasContent())
            pVoice->Delete(pTransaction);
    }
}

// The spread is rebuilt before the measure's pending MIDI updates are flushed, so that the flush
// comes after the change it has to include.
void CVerticalEventChunk::RefreshArpeggio()
{
    if (!m_pArpeggio)
        return;
    m_pArpeggio->RebuildMidiSpread();
    if (m_pMeasure && m_pMeasure->GetMidiMeasure())
        m_pMeasure->GetMidiMeasure()->FlushPendingUpdates(false);
}

void CVerticalEventChunk::RelayoutVoices()
{
    VoiceColumnSolver::Run(*this);
}

void CVerticalEventChunk::ClearTimeShift()
{
    m_nGraceLeadIn = 0;
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice)
            pVoice->SetTimeShift(0);
    }
}

// Marks the voices in the listed slots, and the event itself when at least one of those slots is
// filled. With the slots 0 and 2 listed, voices in 0 and 1 and bClearOthers set, voice 0 is
// marked, voice 1 is cleared and the event is marked. A null list or a negative count lists
// nothing.
void CVerticalEventChunk::MarkVoices(const int* pSlots, int nCount, bool bClearOthers)
{
    // The base version leaves the voices' own marks alone; without bClearOthers, unlisted voices
    // have to keep theirs.
    CVeBaseChunk::SetChanged(false);
    for (int i = 0; i < kVoiceSlots; ++i) {
        CDurationChunk* pVoice = m_voices[static_cast<std::size_t>(i)];
        if (!pVoice)
            continue;
        const bool bListed = pSlots && std::find(pSlots, pSlots + std::max(nCount, 0), i) != pSlots + std::max(nCount, 0);
        if (bListed) {
            pVoice->SetChanged(true);
            CVeBaseChunk::SetChanged(true);
        } else if (bClearOthers) {
            pVoice->SetChanged(false);
        }
    }
}

// Numbers the voices from left to right, starting at 10: left edges of 30, 10 and 20 give 12, 10
// and 11. The stable sort keeps the slot order for equal edges.
void CVerticalEventChunk::NumberVoicesByPosition()
{
    std::vector<CDurationChunk*> voices;
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice)
            voices.push_back(pVoice);
    }
    std::stable_sort(voices.begin(), voices.end(),
                     [](const CDurationChunk* a, const CDurationChunk* b) { return a->GetLeft() < b->GetLeft(); });
    for (std::size_t i = 0; i < voices.size(); ++i)
        voices[i]->StoreDisplayVoice(10 + static_cast<int>(i));
}

// Works on the first two selected voices in slot order and does nothing with fewer. Different
// display voices are exchanged. Equal ones are told apart by adding 4 to the voice with the
// smaller horizontal shift, or to the first if the shifts are equal: 1 and 1 become 5 and 1.
void CVerticalEventChunk::SwapDisplayVoices(EditTransaction* pTransaction)
{
    CDurationChunk* pA = nullptr;
    CDurationChunk* pB = nullptr;
    for (CDurationChunk* pVoice : m_voices) {
        if (!pVoice || !pVoice->IsSelected())
            continue;
        if (!pA)
            pA = pVoice;
        else if (!pB)
            pB = pVoice;
    }
    if (!pA || !pB)
        return;
    // Both numbers are read before the first change, which would otherwise overwrite one of them.
    const int a = pA->GetDisplayVoice();
    const int b = pB->GetDisplayVoice();
    if (a != b) {
        pA->ChangeDisplayVoice(pTransaction, b);
        pB->ChangeDisplayVoice(pTransaction, a);
    } else if (pA->GetHorizontalShift() <= pB->GetHorizontalShift()) {
        pA->ChangeDisplayVoice(pTransaction, a + 4);
    } else {
        pB->ChangeDisplayVoice(pTransaction, b + 4);
    }
    RelayoutVoices();
}

// Gives the selected voices events of their own, spread around the present position in the order
// of their display voices.
void CVerticalEventChunk::SpreadVoices(EditTransaction* pTransaction)
{
    if (!m_pMeasure)
        return;
    const CMeasureChunk* pPrevious = m_pMeasure->FindChunkBefore(this, vertevent::kTagVert);
    const CMeasureChunk* pNext = m_pMeasure->FindChunkAfter(this, vertevent::kTagVert);
    const std::int64_t nLower = pPrevious ? pPrevious->GetPosition() : 0;
    const std::int64_t nUpper = pNext ? pNext->GetPosition() : kMeasureFullPosition;
    // The range ends a third of the way towards each neighbour. With neighbours at 1000 and 4000
    // and the event at 2500 it runs from 2000 to 3000; two voices get 2000 and 2500, four get
    // 2000, 2250, 2500 and 2750.
    const std::int64_t d = (nLower + 2 * static_cast<std::int64_t>(m_nPosition)) / 3;
    const std::int64_t e = (nUpper + 2 * static_cast<std::int64_t>(m_nPosition)) / 3;
    std::vector<CDurationChunk*> voices;
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice)
            voices.push_back(pVoice);
    }
    std::stable_sort(voices.begin(), voices.end(), [](const CDurationChunk* a, const CDurationChunk* b) {
        return a->GetDisplayVoice() < b->GetDisplayVoice();
    });
    const std::int64_t k = static_cast<std::int64_t>(voices.size());
    for (std::int64_t i = 0; i < k; ++i) {
        CDurationChunk* pVoice = voices[static_cast<std::size_t>(i)];
        // Unselected voices are skipped but still count in i, so the spot of a voice does not
        // depend on how many others are selected.
        if (!pVoice->IsSelected())
            continue;
        const auto nAt = static_cast<std::int32_t>(d + (e - d) * i / k);
        CVerticalEventChunk* pNew = InsertVerticalEvent(pTransaction, m_pMeasure, nAt);
        if (!pNew)
            continue;
        pVoice->ChangeVerticalEvent(pTransaction, pNew);
        // The positions stay as they are; the calls bring the anchors of the long elements back
        // around both events after the voice has changed hands.
        SetPosition(pTransaction, m_nPosition);
        pNew->SetPosition(pTransaction, pNew->GetPosition());
        SetPosition(pTransaction, m_nPosition);
    }
}

// Returns the first slot that is still filled. A result of -1 means that no voice was left and the
// event itself was deleted as well, so the caller must not go on working with it.
int CVerticalEventChunk::DeleteSelected(EditTransaction* pTransaction)
{
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice && pVoice->IsSelected())
            pVoice->Delete(pTransaction);
    }
    if (m_pArpeggio && m_pArpeggio->IsSelected())
        m_pArpeggio->Delete(pTransaction);
    const int nFirst = [this] {
        for (int i = 0; i < kVoiceSlots; ++i) {
            if (m_voices[static_cast<std::size_t>(i)])
                return i;
        }
        return -1;
    }();
    if (nFirst == -1)
        Delete(pTransaction);
    return nFirst;
}

void CVerticalEventChunk::DeleteAllVoices(EditTransaction* pTransaction)
{
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice)
            pVoice->Delete(pTransaction);
    }
}

// Puts the voices into the order chosen by the arranger and lets long elements and beams follow.
// It returns false when the arranger gives no order or the present one already fits.
bool CVerticalEventChunk::NormalizeVoiceOrder(EditTransaction* pTransaction, bool bRevoiceLongs)
{
    int order[kVoiceSlots] = {0, 1, 2, 3};
    VoiceArranger arranger;
    if (!arranger.ChooseVoiceOrder(this, order))
        return false;
    bool bIdentity = true;
    for (int i = 0; i < kVoiceSlots; ++i)
        bIdentity = bIdentity && order[i] == i;
    if (bIdentity)
        return false;
    // The long elements that start at a voice, taken before the reorder
    // makes them collect the chunks of their slots again.
    std::vector<std::pair<CLongChunkData*, CDurationChunk*>> starting;
    for (CDurationChunk* pVoice : m_voices) {
        if (!pVoice || !bRevoiceLongs)
            continue;
        for (CLongChunkData* pData : vertevent::VoicedLongElements(*pVoice)) {
            // Only an element that begins at this voice takes its new number. One that began at an
            // earlier event keeps its voice, since its first member is not touched here.
            if (pData->GetFirstMember() == pVoice)
                starting.emplace_back(pData, pVoice);
        }
    }
    if (vertevent::IsRecording(pTransaction))
        pTransaction->Perform(new COpVeReorderVoices(this, order));
    else
        ReorderVoices(order);
    // GetVoice now gives the new slot: a slur of voice 0 whose first chord moved to slot 1 is
    // changed to voice 1.
    for (const auto& [pData, pVoice] : starting) {
        if (pData->GetVoice() != -1 && pData->GetVoice() != pVoice->GetVoice())
            pData->ChangeVoice(pTransaction, pVoice->GetVoice());
    }
    // A beam stays in one voice: its members follow the stem of this event.
    for (int i = 0; i < kVoiceSlots; ++i) {
        CDurationChunk* pVoice = m_voices[static_cast<std::size_t>(i)];
        auto* pBeam = pVoice ? dynamic_cast<CBeamChunkData*>(pVoice->GetBeam()) : nullptr;
        if (!pBeam || pBeam->GetVoice() == pVoice->GetVoice())
            continue;
        const int nVoice = pVoice->GetVoice();
        // Walks a copy of the member list, because moving a stem to another voice could change the
        // beam's own list.
        for (CChunk* pMember : std::vector<CChunk*>(pBeam->GetMembers())) {
            auto* pStem = ChunkCast<CDurationChunk>(pMember);
            if (!pStem || pStem->GetVoice() == nVoice || !pStem->GetVerticalEvent())
                continue;
            if (vertevent::IsRecording(pTransaction))
                pTransaction->Perform(new COpDurationChunkVoice(pStem, nVoice));
            else
                pStem->GetVerticalEvent()->MoveVoice(pStem, nVoice, pStem->GetVoice());
        }
    }
    return true;
}

// The voices must fit into four slots, so 2 + 2 is accepted and 3 + 2 is not. Two chunks of one
// beam must not meet in the same event, as a beam joins chunks that follow each other.
bool CVerticalEventChunk::CanMergeWith(const CVerticalEventChunk& other) const
{
    if (CountVoices(false) + other.CountVoices(false) > kVoiceSlots)
        return false;
    for (CDurationChunk* pVoice : m_voices) {
        if (!pVoice || !pVoice->GetBeam())
            continue;
        for (CDurationChunk* pOther : other.m_voices) {
            if (pOther && pOther->GetBeam() == pVoice->GetBeam())
                return false;
        }
    }
    return true;
}

void CVerticalEventChunk::MergeVoicesInto(EditTransaction* pTransaction, CVerticalEventChunk* pOther)
{
    if (!pOther || pOther == this)
        return;
    for (std::size_t nSlot = 0; nSlot < m_voices.size(); ++nSlot) {
        CDurationChunk* pVoice = m_voices[nSlot];
        // Asked again for each slot, because each voice moved over takes one of the other event's
        // slots. What no longer fits stays in this event.
        if (pOther->CountVoices(false) >= kVoiceSlots)
            break;
        if (!pVoice)
            continue;
        bool bShared = false;
        for (CDurationChunk* pTheirs : pOther->m_voices) {
            if (pTheirs && pVoice->GetBeam() && pTheirs->GetBeam() == pVoice->GetBeam())
                bShared = true;
        }
        // A tablature stem meeting one in the same slot gives it its notes
        // (tablature has voices 0 and 1 only); a stem left empty goes.
        auto* pMine = dynamic_cast<CTabulatureStemChunk*>(pVoice);
        auto* pSame = dynamic_cast<CTabulatureStemChunk*>(pOther->m_voices[nSlot]);
        if (!bShared && pMine && pSame) {
            pSame->MergeNotesFrom(pTransaction, pMine);
            if (pMine->GetNotes().empty())
                pMine->Delete(pTransaction);
            continue;
        }
        for (CDurationChunk* pTheirs : pOther->m_voices) {
            if (!pTheirs || pTheirs->GetDisplayVoice() != pVoice->GetDisplayVoice())
                continue;
            // Two voices with the same display voice need different columns, so one has 4 added: 1
            // becomes 5. The other event's chunk gives way only when its stem is up and the
            // arriving one's is down; otherwise the arriving voice does.
            if (pTheirs->IsStemDown() || !pVoice->IsStemDown())
                pVoice->ChangeDisplayVoice(pTransaction, pVoice->GetDisplayVoice() + 4);
            else
                pTheirs->ChangeDisplayVoice(pTransaction, pTheirs->GetDisplayVoice() + 4);
            break;
        }
        if (!bShared)
            pVoice->ChangeVerticalEvent(pTransaction, pOther);
    }
}

void CVerticalEventChunk::MoveSelectedVoicesInto(EditTransaction* pTransaction, CVerticalEventChunk* pOther)
{
    if (!pOther || pOther == this)
        return;
    for (CDurationChunk* pVoice : m_voices) {
        // The limit is checked before each voice: if the other event already holds three, at most
        // one more moves over.
        if (pOther->CountVoices(false) >= kVoiceSlots)
            break;
        if (!pVoice || !pVoice->IsSelected())
            continue;
        const bool bShared = pVoice->GetBeam() && std::any_of(pOther->m_voices.begin(), pOther->m_voices.end(),
                                                              [pVoice](const CDurationChunk* pTheirs) {
                                                                  return pTheirs && pTheirs->GetBeam() == pVoice->GetBeam();
                                                              });
        pVoice->Deselect();
        pVoice->ChangeDisplayVoice(pTransaction, pVoice->GetDisplayVoice() + 4);
        if (!bShared)
            pVoice->ChangeVerticalEvent(pTransaction, pOther);
    }
}

// Copies the event into another measure and then, if a similar event stands close to the new spot,
// merges the copy into it. Nothing is pasted between tablature and normal staves.
void CVerticalEventChunk::PasteInto(CMeasure* pTarget, EditTransaction* pTransaction,
                                    CPasteAssociationsMap& associations, const PasteOptions*, std::int32_t nOffset)
{
    if (!pTarget)
        return;
    const bool bSourceTab = m_pMeasure && m_pMeasure->IsTablatureStaff();
    if (bSourceTab != pTarget->IsTablatureStaff())
        return;
    std::int64_t n = static_cast<std::int64_t>(nOffset) + m_nPosition;
    // Carries a position past the measure's end into the following measures: kMeasureFullPosition
    // + 300 becomes 300 in the next one, while exactly kMeasureFullPosition stays. If the measures
    // run out, the event is dropped.
    while (n > kMeasureFullPosition) {
        pTarget = pTarget->GetNextMeasure();
        if (!pTarget)
            return;
        n -= kMeasureFullPosition;
    }
    // Searched before the copy is inserted; afterwards the search could find the copy itself.
    auto* pNear = ChunkCast<CVerticalEventChunk>(pTarget->FindVerticalEventNear(static_cast<std::int32_t>(n), 0));
    CVerticalEventChunk* pCopy = InsertVerticalEvent(pTransaction, pTarget, static_cast<std::int32_t>(n));
    if (!pCopy)
        return;
    // Registered before the voices and the arpeggio are pasted, so that they can already find the
    // copy under the old id.
    associations.Register(GetId(), pCopy);
    pCopy->ChangeGrace(pTransaction, m_nGraceKind);
    PasteLyricsInto(pCopy, pTransaction);
    for (int i = 0; i < kVoiceSlots; ++i) {
        if (CDurationChunk* pVoice = m_voices[static_cast<std::size_t>(i)])
            pVoice->PasteIntoEvent(pCopy, i, pTransaction, associations);
    }
    if (m_pArpeggio)
        m_pArpeggio->PasteChain(pCopy, pTransaction, associations);
    // Merging needs a neighbour of the same sort: both grace events or both normal ones.
    if (!pNear || (pNear->GetGraceKind() != 0) != (m_nGraceKind != 0))
        return;
    // A beamed or tied voice keeps a column of its own.
    for (CDurationChunk* pVoice : m_voices) {
        if (pVoice && pVoice->GetBeam())
            return;
        if (const auto* pStem = ChunkCast<const CStemChunk>(pVoice)) {
            for (const CNoteChunk* pNote : pStem->GetNotes()) {
                if (pNote->GetTie(kTieIncoming) || pNote->GetTie(kTieOutgoing))
                    return;
            }
        }
    }
    const std::int64_t nDistance = std::llabs(static_cast<std::int64_t>(pNear->GetPosition()) - n);
    if (nDistance >= GetElementMargin(pTarget))
        return;
    pCopy->MergeVoicesInto(pTransaction, pNear);
    if (!pCopy->HasAnyVoice()) {
        // The copy is now empty and about to be deleted. Its entry goes first, so that later steps
        // of the paste do not find a deleted event under the old id.
        associations.GetMap().erase(GetId());
        pCopy->Delete(pTransaction);
    }
}

void CVerticalEventChunk::ChangeGrace(EditTransaction* pTransaction, int nKind)
{
    if (vertevent::IsRecording(pTransaction))
        pTransaction->Perform(new COpVeGrace(this, nKind));
    else
        SetGraceKind(nKind);
}

// The id is drawn before the event exists, so the recorded and the direct route create it under
// the same known id and the last line can find it in either case. The result is null without a
// measure or when no event was created.
CVerticalEventChunk* InsertVerticalEvent(EditTransaction* pTransaction, CMeasure* pMeasure, std::int32_t nPosition)
{
    if (!pMeasure)
        return nullptr;
    const std::uint32_t nId = NewChunkId(pTransaction, pMeasure);
    if (vertevent::IsRecording(pTransaction))
        pTransaction->Perform(new COpMeasureChunkIns(pMeasure, vertevent::kTagVert, nPosition, nId, 0));
    else
        CreateMeasureChunk(vertevent::kTagVert, nId, pMeasure, nPosition, 0);
    return ChunkCast<CVerticalEventChunk>(pMeasure->FindChunkById(nId));
}

} // namespace bv
