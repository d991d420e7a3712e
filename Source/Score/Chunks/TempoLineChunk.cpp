/*
 * Holds a gradual tempo change (accel., decel. or rit.) as one data object with a begin anchor, an
 * end anchor, drawn pieces and the events between the anchors as members. CollectMembers walks the
 * staff and offers the line to those events, while AddMemberEvent and RemoveMemberEvent keep the
 * member list and the notes of the optional MIDI partner in step. The order of the member list
 * matters, because the start time is read from its first event and the end time from its last.
 * Edits run as undoable operations under a recording transaction and act directly otherwise.
 */
#include "Score/Chunks/TempoLineChunk.h"

#include "MIDI/MidiNote.h"
#include "MIDI/MidiNoteGroup.h"
#include "MIDI/MidiSystem.h"
#include "Score/Chunks/LongChunkOperations.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/TempoLineOperations.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Properties.h"
#include "Score/Model/Staff.h"
#include "Score/Model/StaffRowLayout.h"
#include "Score/Model/System.h"
#include "UI/Drawing/ScoreDrawContext.h"

#include <algorithm>

namespace bv {

namespace tempoline {

// One element is spread over several chunk types, and these tags tell them apart: the data, its
// drawn pieces and the two anchors. AttachEnd relies on the begin and end tags to put an anchor on
// the right side.
const std::uint32_t kTagData = EnfTag("acc-");
const std::uint32_t kTagPiece = EnfTag("acc~");
const std::uint32_t kTagBegin = EnfTag("acc[");
const std::uint32_t kTagEnd = EnfTag("acc]");
const std::uint32_t kTagEvent = EnfTag("vert");
// The uncommon name is stored from this format on.
constexpr int kNameVersion = 577;

// One row per kind, so that the word, the start values, the tool and the undo group of a kind stay
// together. The two defaults apply only where the matching setting gives no value.
struct KindEntry
{
    int kind;
    const char* word;
    UINT beginSetting;
    int beginDefault;
    UINT endSetting;
    int endDefault;
    int tool;
    int deleteGroup;
};

// All three kinds begin at 100 and differ in where they end by default: 150 for the accelerando,
// 35 for the decelerando and 50 for the ritardando.
const KindEntry kKinds[] = {
    {kTempoLineKindAccelerando, "accel.", kSettingAccelerandoBegin, 100, kSettingAccelerandoEnd, 150,
     kToolAccelerando, kUndoDeleteAccelerando},
    {kTempoLineKindDecelerando, "decel.", kSettingDecelerandoBegin, 100, kSettingDecelerandoEnd, 35,
     kToolDecelerando, kUndoDeleteDecelerando},
    {kTempoLineKindRitardando, "rit.", kSettingRitardandoBegin, 100, kSettingRitardandoEnd, 50, kToolRitenuto,
     kUndoDeleteRitardando},
};

// Gives null for a kind outside the table. That can happen with a line read from a file, since
// Read keeps the stored number, so callers have to test the result.
const KindEntry* FindKind(int nKind)
{
    for (const KindEntry& entry : kKinds) {
        if (entry.kind == nKind)
            return &entry;
    }
    return nullptr;
}

// A negative number stands for "not set", and a missing application is treated the same way. With
// a default of 150, a stored 0 gives 0, while -1 gives 150.
int Setting(UINT nId, int nDefault)
{
    IPropertiesOwner* pApp = GetGlobalApp();
    const int nValue = pApp ? pApp->GetSettingInt(nId) : -1;
    return nValue >= 0 ? nValue : nDefault;
}

// The function-local static is built on first use, so the factory can be set or asked for even
// during static initialisation. The reference lets SetMidiAccelerandoFactory replace it in place.
MidiAccelerandoFactory& Factory()
{
    static MidiAccelerandoFactory factory;
    return factory;
}

bool IsRecording(const EditTransaction* pTransaction)
{
    return pTransaction && pTransaction->IsRecording();
}

// Callers add and multiply in 64 bits and narrow only here, so a large sum saturates instead of
// wrapping: 2147483000 + 1000 becomes 2147483647.
std::int32_t ClampToInt(std::int64_t n)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(n, INT32_MIN, INT32_MAX));
}

// The MIDI notes of every voice of the event.
std::vector<CMidiNote*> EventMidiNotes(const CVerticalEventChunk* pEvent)
{
    // Slots that hold no stem chunk are skipped, and so are notes that have no MIDI note yet. The
    // result may therefore be empty for a valid event.
    std::vector<CMidiNote*> notes;
    for (int nSlot = 0; nSlot < kVoiceSlots; ++nSlot) {
        const auto* pStem = dynamic_cast<const CStemChunk*>(pEvent->GetVoiceChunk(nSlot));
        if (!pStem)
            continue;
        for (const CNoteChunk* pNote : pStem->GetNotes()) {
            if (CMidiNote* pMidiNote = pNote ? pNote->GetMidiNote() : nullptr)
                notes.push_back(pMidiNote);
        }
    }
    return notes;
}

// Follows event, measure and bar to the MIDI system and gives null as soon as one link is absent.
// A null event is accepted, which lets the time getters pass the result of an empty member list
// straight in.
CMidiSystem* EventMidiSystem(const CVerticalEventChunk* pEvent)
{
    const CMeasure* pMeasure = pEvent ? pEvent->GetMeasure() : nullptr;
    const CSystem* pBar = pMeasure ? pMeasure->GetSystem() : nullptr;
    return pBar ? pBar->GetMidiSystem() : nullptr;
}

// Both pointers must be set; callers check the system first, which also proves the event. The
// offset is raised to at least 0 before the cast, because a negative number would turn into a huge
// unsigned one.
std::int64_t EventTicks(const CMidiSystem* pSystem, const CVerticalEventChunk* pEvent)
{
    const auto nOffset = static_cast<std::uint32_t>(std::max(0, pEvent->GetTimeOffset()));
    return std::int64_t(pSystem->GetStartTime()) + pSystem->ScoreTimeToTicks(nOffset);
}

} // namespace tempoline

// Hands back the factory that was in force, so a caller can put it back later. Only lines
// constructed after the call use the new one; existing lines keep the partner they have.
MidiAccelerandoFactory SetMidiAccelerandoFactory(MidiAccelerandoFactory factory)
{
    // The move leaves the stored function in an unspecified state, so the assignment on the next
    // line has to follow before anyone reads it.
    MidiAccelerandoFactory previous = std::move(tempoline::Factory());
    tempoline::Factory() = std::move(factory);
    return previous;
}

// --- CTempoChunkData ----------------------------------------------------------------

CTempoChunkData::CTempoChunkData(std::uint32_t tag, std::uint32_t id) : CLongChunkData(tag, id)
{
    // The partner is optional: without a factory, or when it returns null, the pointer stays null
    // and the later uses test for that. The factory receives the line while only its base part is
    // built, so the kind and the values of the derived class are not there yet.
    if (tempoline::Factory()) {
        m_pMidiAccelerando = tempoline::Factory()(this);
        if (m_pMidiAccelerando)
            SetMidiPartner(m_pMidiAccelerando);
    }
}

CTempoChunkData::~CTempoChunkData()
{
    // Each member drops the line (and the line the member).
    for (CVerticalEventChunk* pEvent : std::vector<CVerticalEventChunk*>(m_events))
        pEvent->RemoveTempoData(this);
    m_events.clear();
    // The line owns its partner. The member is cleared before the notes are taken out, so that a
    // call coming back into the line during the teardown finds no partner to work on.
    if (CMidiNoteGroup* pGroup = m_pMidiAccelerando) {
        m_pMidiAccelerando = nullptr;
        pGroup->RemoveAllNotes();
        pGroup->Detach();
        delete pGroup;
    }
}

// The base pitch follows the common long-chunk data, and the derived class reads its own fields
// after it. WriteBody has to keep the same order.
void CTempoChunkData::Read(EnfStreamReader& reader)
{
    CLongChunkData::Read(reader);
    m_nBasePitch = reader.ReadI32();
}

void CTempoChunkData::WriteBody(EnfStreamWriter& writer, bool bSelectionOnly)
{
    CLongChunkData::WriteBody(writer, bSelectionOnly);
    writer.WriteI32(m_nBasePitch);
}

bool CTempoChunkData::SpansMeasures() const
{
    return true;
}

int CTempoChunkData::GetBasePitch() const
{
    return m_nBasePitch;
}

void CTempoChunkData::SetBasePitch(int nPitch)
{
    m_nBasePitch = nPitch;
}

int CTempoChunkData::GetBeginValue() const
{
    return m_nBeginValue;
}

int CTempoChunkData::GetEndValue() const
{
    return m_nEndValue;
}

void CTempoChunkData::SetBeginValue(int nValue)
{
    m_nBeginValue = nValue;
    RefreshPerformance();
}

void CTempoChunkData::SetEndValue(int nValue)
{
    m_nEndValue = nValue;
    RefreshPerformance();
}

// Used after a change that leaves the members alone, such as a new begin or end value. The partner
// keeps its notes and only has its measures queued again; the staff track is refreshed even
// without a partner.
void CTempoChunkData::RefreshPerformance()
{
    if (m_pMidiAccelerando)
        m_pMidiAccelerando->QueueMeasures();
    RefreshStaffTrack();
}

// Rebuilds the partner's notes from the members, for when the notes inside the events have changed
// but the member list has not. The measures are queued last, once the new set of notes is
// complete.
void CTempoChunkData::UpdatePerformance()
{
    if (!m_pMidiAccelerando)
        return;
    m_pMidiAccelerando->RemoveAllNotes();
    for (const CVerticalEventChunk* pEvent : m_events) {
        for (CMidiNote* pMidiNote : tempoline::EventMidiNotes(pEvent))
            m_pMidiAccelerando->AddNote(pMidiNote);
    }
    m_pMidiAccelerando->QueueMeasures();
}

void CTempoChunkData::MarkMembers(bool bMark)
{
    for (CVerticalEventChunk* pEvent : m_events) {
        if (bMark)
            pEvent->Mark();
        else
            pEvent->Unmark();
    }
}

// Appends without looking for a duplicate or sorting, so events have to arrive in staff order for
// GetStartTime and GetEndTime to find the right ends. An event without a measure still becomes a
// member, but queues nothing.
void CTempoChunkData::AddMemberEvent(CVerticalEventChunk* pEvent)
{
    if (!pEvent)
        return;
    m_events.push_back(pEvent);
    if (!m_pMidiAccelerando)
        return;
    for (CMidiNote* pMidiNote : tempoline::EventMidiNotes(pEvent))
        m_pMidiAccelerando->AddNote(pMidiNote);
    CMeasure* pMeasure = pEvent->GetMeasure();
    if (CMidiMeasure* pMidiMeasure = pMeasure ? pMeasure->GetMidiMeasure() : nullptr)
        m_pMidiAccelerando->QueueAffectedMeasures(pMidiMeasure);
}

// An event that is not a member is ignored, which makes a repeated call harmless.
void CTempoChunkData::RemoveMemberEvent(CVerticalEventChunk* pEvent)
{
    if (!pEvent || std::find(m_events.begin(), m_events.end(), pEvent) == m_events.end())
        return;
    m_events.erase(std::remove(m_events.begin(), m_events.end(), pEvent), m_events.end());
    if (!m_pMidiAccelerando)
        return;
    // The notes are looked up through the event at this moment, so it must still hold them; notes
    // already taken from it would not be found here and would stay with the partner.
    for (CMidiNote* pMidiNote : tempoline::EventMidiNotes(pEvent))
        m_pMidiAccelerando->RemoveNote(pMidiNote);
    CMeasure* pMeasure = pEvent->GetMeasure();
    if (CMidiMeasure* pMidiMeasure = pMeasure ? pMeasure->GetMidiMeasure() : nullptr)
        m_pMidiAccelerando->QueueAffectedMeasures(pMidiMeasure);
}

// Starts from an empty list each time, so it can be called again after the anchors or the staff
// content have changed. When an anchor, the staff or the begin anchor's measure is absent, the
// line is left without members.
void CTempoChunkData::CollectMembers()
{
    // Walks over a copy, because dropping the line from an event also takes the event out of
    // m_events, which would invalidate the iterators of a direct loop.
    for (CVerticalEventChunk* pEvent : std::vector<CVerticalEventChunk*>(m_events))
        pEvent->RemoveTempoData(this);
    m_events.clear();
    if (!m_pBegin || !m_pEnd || !m_pStaff || !m_pBegin->GetMeasure())
        return;
    // Bounded by the chunks the staff holds, so a damaged order cannot loop.
    std::size_t nLeft = 0;
    for (int i = 0; i < m_pStaff->GetMeasureCount(); ++i) {
        if (const CMeasure* pMeasure = m_pStaff->GetMeasure(i))
            nLeft += pMeasure->GetChunks().size();
    }
    // Both anchors stay outside the range, and every chunk visited uses up one step whether or not
    // it is an event. A staff of three measures with 10 chunks each allows at most 30 steps.
    for (CMeasureChunk* pChunk = m_pStaff->FindNextChunk(m_pBegin, 0); pChunk && pChunk != m_pEnd && nLeft > 0;
         pChunk = m_pStaff->FindNextChunk(pChunk, 0), --nLeft) {
        if (pChunk->GetTag() != tempoline::kTagEvent)
            continue;
        // The event is given the line rather than being pushed into m_events here, so that both
        // sides know of each other. The list itself grows in AddMemberEvent.
        if (auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk))
            pEvent->AddTempoData(this);
    }
}

// The time of the first member in ticks, counted from the start of its MIDI system plus the
// event's own offset. Gives 0 when there are no members or no MIDI system is reachable.
std::int32_t CTempoChunkData::GetStartTime() const
{
    const CVerticalEventChunk* pFirst = m_events.empty() ? nullptr : m_events.front();
    const CMidiSystem* pSystem = tempoline::EventMidiSystem(pFirst);
    if (!pSystem)
        return 0;
    return tempoline::ClampToInt(tempoline::EventTicks(pSystem, pFirst));
}

// The line lasts until the longest note of the last member has ended, not just until that event
// begins. With a system start of 960 ticks, an offset of 480 and a longest duration of 240, the
// result is 1680.
std::int32_t CTempoChunkData::GetEndTime() const
{
    const CVerticalEventChunk* pLast = m_events.empty() ? nullptr : m_events.back();
    const CMidiSystem* pSystem = tempoline::EventMidiSystem(pLast);
    if (!pSystem)
        return 0;
    const auto nLongest = static_cast<std::uint32_t>(std::max(0, pLast->GetLongestDuration()));
    return tempoline::ClampToInt(tempoline::EventTicks(pSystem, pLast) + pSystem->ScoreTimeToTicks(nLongest));
}

// --- CAccelerandoChunkData ----------------------------------------------------------

CAccelerandoChunkData::CAccelerandoChunkData(std::uint32_t id, int nKind)
    : CTempoChunkData(tempoline::kTagData, id), m_nKind(nKind)
{
    // The values are stored directly rather than through the setters, so constructing a line
    // queues no measures. A kind outside the table becomes an accelerando from 100 to 150, without
    // consulting the settings.
    if (const tempoline::KindEntry* pEntry = tempoline::FindKind(nKind)) {
        m_nBeginValue = tempoline::Setting(pEntry->beginSetting, pEntry->beginDefault);
        m_nEndValue = tempoline::Setting(pEntry->endSetting, pEntry->endDefault);
    } else {
        m_nKind = kTempoLineKindAccelerando;
        m_nBeginValue = 100;
        m_nEndValue = 150;
    }
}

void CAccelerandoChunkData::Read(EnfStreamReader& reader)
{
    CTempoChunkData::Read(reader);
    // A kind read from a file is kept as stored.
    m_nKind = reader.ReadU16();
    m_nBeginValue = reader.ReadU16();
    m_nEndValue = reader.ReadU16();
    // Files from before the name was stored hold nothing at this place, so reading a string there
    // would eat into the data that follows. The name is cleared instead.
    if (reader.GetVersion() >= tempoline::kNameVersion)
        reader.ReadString(m_strName);
    else
        m_strName = CString();
}

// Mirrors the order of Read. Kind and values are written as unsigned 16-bit numbers, so only 0 to
// 65535 come back unchanged.
void CAccelerandoChunkData::WriteBody(EnfStreamWriter& writer, bool bSelectionOnly)
{
    CTempoChunkData::WriteBody(writer, bSelectionOnly);
    writer.WriteU16(static_cast<std::uint16_t>(m_nKind));
    writer.WriteU16(static_cast<std::uint16_t>(m_nBeginValue));
    writer.WriteU16(static_cast<std::uint16_t>(m_nEndValue));
    writer.WriteString(m_strName, kEnfEncodingUtf8);
}

void CAccelerandoChunkData::RebuildPieces()
{
    RebuildPieceList();
}

CLongChunk* CAccelerandoChunkData::CreatePiece(std::uint32_t nId)
{
    return new CAccelerandoChunk(this, nId);
}

void CAccelerandoChunkData::Layout()
{
    LayoutPieceSums(false);
}

bool CAccelerandoChunkData::IsComplete() const
{
    return true;
}

// The anchor's tag decides which side it takes; null and anchors with another tag are ignored.
void CAccelerandoChunkData::AttachEnd(CLongChunkEnd* pAnchor)
{
    if (!pAnchor)
        return;
    if (pAnchor->GetTag() == tempoline::kTagBegin)
        SetBeginAnchor(pAnchor);
    else if (pAnchor->GetTag() == tempoline::kTagEnd)
        SetEndAnchor(pAnchor);
}

// Without a recording transaction the anchors leave their measures first and then the object
// itself is destroyed. Either way the line must not be used after this call.
bool CAccelerandoChunkData::Delete(EditTransaction* pTransaction, int)
{
    if (!tempoline::IsRecording(pTransaction)) {
        for (CLongChunkEnd* pAnchor : {m_pBegin, m_pEnd}) {
            if (pAnchor && pAnchor->GetMeasure())
                pAnchor->DetachMeasure(pAnchor->GetMeasure(), true, nullptr);
        }
        return DestroyLongChunkData(this);
    }
    // Every kind outside the table is named as a deceleration.
    pTransaction->Begin(m_nKind == kTempoLineKindAccelerando   ? kUndoDeleteAccelerando
                        : m_nKind == kTempoLineKindRitardando ? kUndoDeleteRitardando
                                                              : kUndoDeleteDecelerando);
    // The values come back with the undo of the deletion.
    pTransaction->Perform(new COpAccelBeginEndValues(this, m_nBeginValue, m_nEndValue));
    // Setting the pitch to the value it already has changes nothing now, but puts it on record for
    // the undo. These steps must come before the deletion, while the line still exists.
    ChangeBasePitch(pTransaction, m_nBasePitch);
    ChangeVisibility(pTransaction, false);
    ChangeUncommonName(pTransaction, CString());
    // An anchor that is in no measure is skipped, so a line with only one placed end can be
    // deleted too.
    for (CLongChunkEnd* pAnchor : {m_pBegin, m_pEnd}) {
        if (pAnchor && pAnchor->GetMeasure())
            pTransaction->Perform(new COpLongChunkEndDel(pAnchor));
    }
    // The data is gone after this atom.
    const bool bDone = pTransaction->Perform(new COpLongChunkDel(this));
    // The group is closed whatever the last operation returned, so Begin and End stay paired. The
    // result reports that last operation only.
    pTransaction->End();
    return bDone;
}

void CAccelerandoChunkData::CollectPieces(std::vector<CMeasureChunk*>& segments)
{
    segments.insert(segments.end(), m_pieces.begin(), m_pieces.end());
}

// Nine eighths of the line spacing, with the fraction dropped: 800 gives 900 and 100 gives 112.
std::int32_t CAccelerandoChunkData::GetEndHandleOffset(std::int32_t nLineSpacing) const
{
    return tempoline::ClampToInt(std::int64_t(nLineSpacing) * 9 / 8);
}

void CAccelerandoChunkData::PasteInto(CStaff* pStaff, EditTransaction* pTransaction,
                                      CPasteAssociationsMap& associations, std::int32_t nShift)
{
    PasteAnchored(pStaff, pTransaction, associations, nShift);
}

// Takes over pitch, name and both values, but not the kind: a ritardando that copies from an
// accelerando stays a ritardando. Another type of line, null or the line itself changes nothing.
void CAccelerandoChunkData::CopyFrom(EditTransaction* pTransaction, const CLongChunkData* pOther)
{
    const auto* pLine = dynamic_cast<const CAccelerandoChunkData*>(pOther);
    if (!pLine || pLine == this)
        return;
    ChangeBasePitch(pTransaction, pLine->GetBasePitch());
    ChangeUncommonName(pTransaction, pLine->GetUncommonName());
    ChangeBeginEndValues(pTransaction, pLine->GetBeginValue(), pLine->GetEndValue());
}

// Under recording, both values travel in one operation, so a single undo restores the pair.
// Otherwise the setters store them and refresh the performance.
void CAccelerandoChunkData::ChangeBeginEndValues(EditTransaction* pTransaction, int nBegin, int nEnd)
{
    if (!tempoline::IsRecording(pTransaction)) {
        SetBeginValue(nBegin);
        SetEndValue(nEnd);
        return;
    }
    pTransaction->Begin(kUndoAccelerandoProperties);
    pTransaction->Perform(new COpAccelBeginEndValues(this, nBegin, nEnd));
    pTransaction->End();
}

// A kind outside the table answers with the accelerando tool, whereas GetWord gives an empty
// string for it.
int CAccelerandoChunkData::GetKindTool() const
{
    const tempoline::KindEntry* pEntry = tempoline::FindKind(m_nKind);
    return pEntry ? pEntry->tool : kToolAccelerando;
}

CString CAccelerandoChunkData::GetWord() const
{
    const tempoline::KindEntry* pEntry = tempoline::FindKind(m_nKind);
    return pEntry ? CString(pEntry->word) : CString();
}

// --- CAccelerandoChunk --------------------------------------------------------------

CAccelerandoChunk::CAccelerandoChunk(CAccelerandoChunkData* pData, std::uint32_t nPieceId)
    : CLongChunk(tempoline::kTagPiece, pData, nPieceId)
{
    SelectWithElement();
}

void CAccelerandoChunk::Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int)
{
    const auto* pData = dynamic_cast<const CAccelerandoChunkData*>(GetData());
    if (!pData)
        return;
    const int nFlags = pData->IsSelected() ? kDrawSelected : 0;
    context.PushObjectColors(nFlags, -1, 0);
    // The rectangle's value is taken as the x of the piece's start. With 1000 there, a piece from
    // 200 to 700 ends at 1500; spans of 50 before and 30 after widen the range to 950 to 1530.
    const std::int64_t nLeft = rect.value;
    const std::int64_t nRight = nLeft + std::int64_t(m_nEndX) - m_nStartX;
    const std::int32_t nStart = tempoline::ClampToInt(nLeft - m_nSpanBefore);
    const std::int32_t nEnd = tempoline::ClampToInt(nRight + m_nSpanAfter);
    // Either state flag is enough to switch this on, and the same result goes to both drawing
    // routines.
    const bool bLine = (nState & (kDrawShapeHandles | kDrawHiddenShown)) != 0;
    const int nPitch = pData->GetBasePitch();
    const CString strName = pData->GetUncommonName();
    // The word itself is drawn only where the element starts (the first
    // piece); the routines draw the line on every piece.
    if (!strName.IsEmpty())
        context.DrawTempoChangeWord(nStart, nPitch, strName, nFlags, bLine, nStart, tempoline::ClampToInt(nLeft),
                                    tempoline::ClampToInt(nRight), nEnd);
    else
        context.DrawTempoChangeText(nStart, nPitch, pData->GetKind(), nFlags, bLine, nStart,
                                    tempoline::ClampToInt(nLeft), tempoline::ClampToInt(nRight), nEnd);
    // Balances the one PushObjectColors above. The early return comes before the push, so it needs
    // no pop.
    context.PopColors(1);
}

// In delete mode any of the three tempo line tools matches, whatever the kind of this line, so the
// ritenuto tool also applies to an accelerando. Insert mode counts only with hidden elements shown
// and no tool chosen.
bool CAccelerandoChunk::CanApplyTool(const ChunkHitRect*, std::uint32_t nEditFlags, int nToolId, bool bForce)
{
    if (bForce)
        return true;
    if ((nEditFlags & kToolModeDelete) && (nToolId == 0 || nToolId == kToolRitenuto ||
                                           nToolId == kToolAccelerando || nToolId == kToolDecelerando))
        return true;
    if (nEditFlags & (kToolModeSelect | kToolModeProperties))
        return true;
    return (nEditFlags & kToolModeInsert) && (nEditFlags & kToolModeHiddenShown) && nToolId == 0;
}

int CAccelerandoChunk::GetKindTool(const ChunkHitRect*)
{
    const auto* pData = dynamic_cast<const CAccelerandoChunkData*>(GetData());
    return pData ? pData->GetKindTool() : kToolAccelerando;
}

// The box reaches from 256 below the base pitch value to 512 above it, so a pitch of 10000 gives
// 9744 to 10512. The right edge is widened by the end handle's offset, so that the handle can be
// hit as well.
void CAccelerandoChunk::BuildHitRect(HitRectPool& pool, int x, int nSpacing, PoolIndexList& list, int)
{
    const CLongChunkData* pData = GetData();
    const std::int64_t nPitch = pData ? pData->GetBasePitch() : CTempoChunkData::kDefaultBasePitch;
    const std::int32_t nLeft = tempoline::ClampToInt(std::int64_t(x) + m_nStartX);
    const std::int32_t nRight = tempoline::ClampToInt(std::int64_t(x) + m_nEndX + EndHandleOffset(nSpacing));
    const int nIndex = pool.Allocate();
    pool[nIndex].Set(this, nLeft, tempoline::ClampToInt(nPitch - 256), nRight, tempoline::ClampToInt(nPitch + 512),
                     nLeft);
    list.push_back(nIndex);
}

// --- insertion ----------------------------------------------------------------------

CAccelerandoChunkData* InsertTempoLine(EditTransaction* pTransaction, int nKind, CMeasure* pBeginMeasure,
                                       std::int32_t nBeginPosition, CMeasure* pEndMeasure,
                                       std::int32_t nEndPosition)
{
    CStaff* pStaff = pBeginMeasure ? pBeginMeasure->GetStaff() : nullptr;
    if (!pStaff || !pEndMeasure)
        return nullptr;
    // Ids come from the transaction when there is one, else from the counter reached through the
    // begin measure. A counter at 40 yields 41, 42 and 43; without a counter every id is 0 and the
    // insertion is given up.
    auto newId = [pTransaction, pBeginMeasure]() -> std::uint32_t {
        if (pTransaction)
            return pTransaction->NewObjectId();
        UINT* pCounter = pBeginMeasure->GetIdCounter();
        return pCounter ? ++*pCounter : 0;
    };
    const std::uint32_t nId = newId();
    const std::uint32_t nBeginId = newId();
    const std::uint32_t nEndId = newId();
    if (nId == 0)
        return nullptr;
    RecordLongChunkCreate(pTransaction, pStaff, tempoline::kTagData, nId, nKind);
    // The line is fetched back from the staff by its id, since both anchors need it. Null here
    // means that it was not created, and no anchor is placed.
    auto* pData = dynamic_cast<CAccelerandoChunkData*>(pStaff->FindLongChunkData(nId));
    if (!pData)
        return nullptr;
    RecordLongChunkEndCreate(pTransaction, pData, pBeginMeasure, tempoline::kTagBegin, nBeginId, nBeginPosition);
    RecordLongChunkEndCreate(pTransaction, pData, pEndMeasure, tempoline::kTagEnd, nEndId, nEndPosition);
    return pData;
}

} // namespace bv
