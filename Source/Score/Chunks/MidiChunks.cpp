/*
 * Implements the MIDI events that stand in a measure as elements: pressure, controller, bend,
 * program change, meta and system-exclusive events. They share one set of fields, which
 * MidiChunkData carries as a record. An edit copies the record, alters a field and hands it to
 * ChangeData, which performs an undoable operation when recording and otherwise calls SetData,
 * which stores the record and renews the MIDI partner. The insert functions first create the
 * element under the caller's id and then fill it through the same path. In files each element
 * writes a common head followed by its own fields, and reads them back in the same order.
 */
#include "Score/Chunks/MidiChunks.h"

#include "MIDI/MidiChannelEvents.h"
#include "MIDI/MidiSystem.h"
#include "Score/Chunks/ChunkOperations.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/ModelServices.h"
#include "Score/Model/PasteAssociations.h"
#include "Score/Model/Staff.h"
#include "Score/Model/System.h"
#include "UI/Drawing/ScoreDrawContext.h"

#include <algorithm>
#include <cmath>

namespace bv {

namespace midichunks {

// Measure length that SetTime assumes for an element outside a measure.
constexpr std::int32_t kWholeNote = 0x2A000;
constexpr std::int32_t kFullPosition = 0x8000;

bool IsRecording(EditTransaction* pTransaction)
{
    return pTransaction && pTransaction->IsRecording();
}

// The element of a tag under the id (recorded with a recording transaction,
// else made at once).
CMidiChunk* AddMidiElement(EditTransaction* pTransaction, CMeasure* pMeasure, std::uint32_t tag,
                           std::int32_t nPosition, std::uint32_t nId, int nSubtype)
{
    if (!pMeasure)
        return nullptr;
    if (IsRecording(pTransaction))
        pTransaction->Perform(new COpMeasureChunkIns(pMeasure, tag, nPosition, nId, nSubtype));
    else
        CreateMeasureChunk(tag, nId, pMeasure, nPosition, nSubtype);
    // The lookup by id decides the outcome on both paths: null means that no element arose, or one
    // that is not a CMidiChunk.
    return dynamic_cast<CMidiChunk*>(pMeasure->FindChunkById(nId));
}

// Creates the element, then fills it in a second step; a recording transaction therefore receives
// two operations. The tag has to be one whose element is of class Chunk, as the cast otherwise
// gives null.
template <class Chunk>
Chunk* InsertWith(EditTransaction* pTransaction, CMeasure* pMeasure, const char* tag, std::int32_t nPosition,
                  std::uint32_t nId, int nSubtype, const MidiChunkData& values)
{
    auto* pChunk = dynamic_cast<Chunk*>(AddMidiElement(pTransaction, pMeasure, EnfTag(tag), nPosition, nId, nSubtype));
    if (!pChunk)
        return nullptr;
    // The callers leave the tag unset, so it is taken from the created element.
    MidiChunkData data = values;
    data.m_nTag = pChunk->GetTag();
    pChunk->ChangeData(pTransaction, data);
    return pChunk;
}

std::vector<std::uint8_t> TextBytes(const CString& strText)
{
    // The bytes are copied as they stand, without a terminator or a change of encoding; an empty
    // string gives no bytes.
    const auto* pBytes = reinterpret_cast<const std::uint8_t*>(strText.GetString());
    return std::vector<std::uint8_t>(pBytes, pBytes + strText.GetLength());
}

// Hands the chunks to users of the service interface as plain score objects. A null chunk gives
// null or default values, and FromScoreObject gives null for an object of another class.
class MidiChunkServices : public IMidiChunkServices
{
public:
    CScoreObject* AsScoreObject(CMidiChunk* pChunk) override { return pChunk; }
    CMidiChunk* FromScoreObject(CScoreObject* pObject) override { return dynamic_cast<CMidiChunk*>(pObject); }
    CScoreObject* GetMeasure(CMidiChunk* pChunk) override { return pChunk ? pChunk->GetMeasure() : nullptr; }
    MidiChunkParams GetMidiParams(CMidiChunk* pChunk) override
    {
        return pChunk ? pChunk->GetData() : MidiChunkParams();
    }
    void SetMidiParams(CMidiChunk* pChunk, const MidiChunkParams& params) override
    {
        // Stored at once, with no undo record.
        if (pChunk)
            pChunk->SetData(params);
    }
};

// The record of an inserted event: time, voice and its two values.
MidiChunkData EventData(std::int32_t nTime, int nVoice, int nValue1 = 0, int nValue2 = 0)
{
    // The event decides what the two values mean: key pressure keeps the key in the first and the
    // pressure in the second, a controller its number and then its value. Bend and program use the
    // first alone, channel pressure the second.
    MidiChunkData data;
    data.m_nTime = nTime;
    data.m_nVoice = nVoice;
    data.m_nValue1 = nValue1;
    data.m_nValue2 = nValue2;
    return data;
}

// The record of an inserted meta or system-exclusive event.
MidiChunkData BytesData(std::int32_t nTime, int nSubtype, const std::vector<std::uint8_t>& bytes)
{
    // Voice -1 stands for no voice; PasteInto sets the same for these two kinds.
    MidiChunkData data = EventData(nTime, -1);
    data.m_nSubtype = nSubtype;
    data.m_data = bytes;
    return data;
}

} // namespace midichunks


// --- CMidiChunk --------------------------------------------------------------------

CMidiChunk::CMidiChunk(std::uint32_t id, std::uint32_t tag) : CMeasureChunk(id, tag) {}

CMidiChunk::~CMidiChunk() = default;

int CMidiChunk::GetSubKind() const
{
    return m_nSubtype;
}

// The order must match WriteBody exactly. The fields are set directly, so reading does not create
// or renew a MIDI partner.
void CMidiChunk::Read(EnfStreamReader& reader)
{
    CMeasureChunk::Read(reader);
    m_nSubtype = reader.ReadI32();
    m_nTime = reader.ReadI32();
    m_nVoice = reader.ReadI8();
    ReadOwnFields(reader);
}

void CMidiChunk::WriteBody(EnfStreamWriter& writer, bool bSelectionOnly)
{
    CMeasureChunk::WriteBody(writer, bSelectionOnly);
    writer.WriteI32(m_nSubtype);
    writer.WriteI32(m_nTime);
    // A signed byte, so that the -1 of meta and system-exclusive events survives.
    writer.WriteI8(static_cast<std::int8_t>(m_nVoice));
    WriteOwnFields(writer);
}

void CMidiChunk::ReadOwnFields(EnfStreamReader&) {}

void CMidiChunk::WriteOwnFields(EnfStreamWriter&) const {}

bool CMidiChunk::Delete(EditTransaction* pTransaction)
{
    // Records the values the element already has, so they are in the transaction before the
    // element goes.
    if (m_pMeasure && midichunks::IsRecording(pTransaction))
        pTransaction->Perform(new COpMidiChunkChg(this, GetData()));
    return CMeasureChunk::Delete(pTransaction);
}

void CMidiChunk::ChangeVoice(EditTransaction* pTransaction, int nVoice)
{
    // An unchanged voice leaves no undo step; the other Change methods for single fields make the
    // same test.
    if (nVoice == m_nVoice)
        return;
    MidiChunkData data = GetData();
    data.m_nVoice = nVoice;
    ChangeData(pTransaction, data);
}

void CMidiChunk::ChangeEventVoice(EditTransaction* pTransaction, int nVoice)
{
    ChangeVoice(pTransaction, nVoice);
}

void CMidiChunk::MoveToSystem(EditTransaction* pTransaction, CMidiSystem* pSystem, int nScoreTime)
{
    MoveToTime(pTransaction, pSystem, nScoreTime);
}

void CMidiChunk::DeleteChunk(EditTransaction* pTransaction)
{
    Delete(pTransaction);
}

// Sends the new value to the field where the kind of event keeps it. Meta and system-exclusive
// events have no such value and ignore the call.
void CMidiChunk::ChangeEventValue(EditTransaction* pTransaction, int nValue)
{
    const std::uint32_t tag = GetTag();
    if (auto* pProgram = dynamic_cast<CProgramChangeChunk*>(this))
        pProgram->ChangeProgram(pTransaction, nValue);
    else if (tag == EnfTag("bend"))
        ChangeValue1(pTransaction, nValue);
    else if (tag == EnfTag("chpr") || tag == EnfTag("kepr") || tag == EnfTag("ctrl"))
        ChangeValue2(pTransaction, nValue);
}

// Key pressure alone has a key, kept in the first value; other kinds ignore the call.
void CMidiChunk::ChangeEventKey(EditTransaction* pTransaction, int nKey)
{
    if (GetTag() == EnfTag("kepr"))
        ChangeValue1(pTransaction, nKey);
}

void CMidiChunk::ChangeEventData(EditTransaction* pTransaction, const std::vector<BYTE>& data)
{
    if (GetTag() == EnfTag("meta") || GetTag() == EnfTag("sysx"))
        ChangeBytes(pTransaction, data);
}

void CMidiChunk::GetData(MidiChunkData& data) const
{
    data.m_nTag = GetTag();
    data.m_nTime = m_nTime;
    data.m_nVoice = m_nVoice;
    data.m_nSubtype = m_nSubtype;
    data.m_nValue1 = m_nValue1;
    data.m_nValue2 = m_nValue2;
    data.m_data = m_data;
}

MidiChunkData CMidiChunk::GetData() const
{
    MidiChunkData data;
    GetData(data);
    return data;
}

// The record's tag is not read, since an element cannot change its kind. The stored position is
// not adapted to a new time either; SetTime does that. The MIDI side is renewed last, when all
// fields hold their new values.
void CMidiChunk::SetData(const MidiChunkData& data)
{
    m_nTime = data.m_nTime;
    m_nVoice = data.m_nVoice;
    m_nSubtype = data.m_nSubtype;
    m_nValue1 = data.m_nValue1;
    m_nValue2 = data.m_nValue2;
    m_data = data.m_data;
    RefreshMidiEvent();
}

void CMidiChunk::RefreshMidiEvent()
{
    CMidiMeasure* pMidiMeasure = m_pMeasure ? m_pMeasure->GetMidiMeasure() : nullptr;
    // The present partner is passed along, and may be null. Without a MIDI measure the values are
    // just stored.
    if (pMidiMeasure)
        GetScoreToMidiConversion().CreateMidiPartner(this, pMidiMeasure, GetMidiPartner());
}

void CMidiChunk::ChangeData(EditTransaction* pTransaction, const MidiChunkData& data)
{
    if (midichunks::IsRecording(pTransaction))
        pTransaction->Perform(new COpMidiChunkChg(this, data));
    else
        SetData(data);
}

// Moves the event to the bar of another MIDI system if one is given, staying in the same staff,
// and then to a time within that bar. These are separate changes, so a recording transaction can
// receive two operations.
void CMidiChunk::MoveToTime(EditTransaction* pTransaction, CMidiSystem* pSystem, std::int32_t nTime)
{
    CMeasure* pMeasure = m_pMeasure;
    if (!pMeasure)
        return;
    const CSystem* pOwnBar = pMeasure->GetSystem();
    if (pSystem && pOwnBar && pOwnBar->GetMidiSystem() && pOwnBar->GetMidiSystem() != pSystem) {
        const auto* pBar = dynamic_cast<const CSystem*>(pSystem->GetScorePartner());
        CMeasure* pTarget = pBar ? pBar->GetMeasure(pMeasure->GetStaffIndex()) : nullptr;
        // Without a matching measure the whole move is dropped, the time included.
        if (!pTarget)
            return;
        ChangeMeasure(pTransaction, pTarget);
    }
    if (nTime == m_nTime)
        return;
    MidiChunkData data = GetData();
    data.m_nTime = nTime;
    ChangeData(pTransaction, data);
}

// Direct change without undo, which also derives the position from the time.
void CMidiChunk::SetTime(std::int32_t nTime)
{
    m_nTime = nTime;
    const std::int64_t nLength = m_pMeasure ? m_pMeasure->GetLengthTicks() : midichunks::kWholeNote;
    std::int32_t nPosition = 0;
    if (nLength > 0) {
        // A time of 43008 in a measure of 172032 ticks gives 43008 x 32768 / 172032 = 8192, a
        // quarter of the bar. The product is made in 64 bits and the length is tested first, as it
        // divides.
        const std::int64_t n = std::int64_t(nTime) * midichunks::kFullPosition / nLength;
        nPosition = static_cast<std::int32_t>(std::clamp<std::int64_t>(n, INT32_MIN, INT32_MAX));
    }
    StorePosition(nPosition);
    // The sort has to follow the new position, because the element's place in the measure may have
    // changed.
    if (m_pMeasure)
        m_pMeasure->SortChunks();
    RefreshMidiEvent();
}

void CMidiChunk::ChangeValue1(EditTransaction* pTransaction, std::int32_t nValue)
{
    if (nValue == m_nValue1)
        return;
    MidiChunkData data = GetData();
    data.m_nValue1 = nValue;
    ChangeData(pTransaction, data);
}

void CMidiChunk::ChangeValue2(EditTransaction* pTransaction, std::int32_t nValue)
{
    if (nValue == m_nValue2)
        return;
    MidiChunkData data = GetData();
    data.m_nValue2 = nValue;
    ChangeData(pTransaction, data);
}

void CMidiChunk::ChangeBytes(EditTransaction* pTransaction, const std::vector<std::uint8_t>& bytes)
{
    if (bytes == m_data)
        return;
    MidiChunkData data = GetData();
    data.m_data = bytes;
    ChangeData(pTransaction, data);
}

// Pastes a copy at the same relative place, shifted by the offset and carried into later measures
// where needed. A track name is not copied, and nothing is pasted when the place falls beyond the
// last measure.
void CMidiChunk::PasteInto(CMeasure* pTarget, EditTransaction* pTransaction, CPasteAssociationsMap& associations,
                           const PasteOptions*, std::int32_t nOffset)
{
    const bool bProgram = GetTag() == EnfTag("pchg");
    const bool bSystem = GetTag() == EnfTag("meta") || GetTag() == EnfTag("sysx");
    if (!pTarget || (GetTag() == EnfTag("meta") && m_nSubtype == kMetaTrackName))
        return;
    // A copy keeps its place in the bar: elements other than the program
    // change stand at position 0 and carry their place in their time.
    std::int64_t n = std::int64_t(nOffset) + m_nPosition;
    if (!bProgram && m_pMeasure)
        n = std::int64_t(nOffset) + m_pMeasure->TimeToPosition(m_nTime);
    // Position 40000 becomes 7232 in the next measure. Exactly 32768 does not move on, but stays
    // at the end of its bar.
    while (n > midichunks::kFullPosition) {
        pTarget = pTarget->GetNextMeasure();
        if (!pTarget)
            return;
        n -= midichunks::kFullPosition;
    }
    // The ticks are worked out anew in the target, so the copy keeps its share of the bar even if
    // the two measures differ in length.
    const std::int32_t nTime = pTarget->PositionToTicks(static_cast<std::int32_t>(n));
    const std::int32_t nPosition = bProgram ? pTarget->TimeToPosition(nTime) : 0;
    const std::uint32_t nId = NewChunkId(pTransaction, pTarget);
    // The subtype is given at creation for meta and system-exclusive events; for the rest it
    // arrives with the record below.
    CMidiChunk* pCopy = midichunks::AddMidiElement(pTransaction, pTarget, GetTag(), nPosition, nId, bSystem ? m_nSubtype : 0);
    if (!pCopy)
        return;
    // The copy takes over every value of the source but the time, and for meta and
    // system-exclusive events the voice.
    MidiChunkData data = GetData();
    data.m_nTime = nTime;
    if (bSystem)
        data.m_nVoice = -1;
    pCopy->ChangeData(pTransaction, data);
    associations.Register(GetId(), pCopy);
}

// --- pressure, controller, bend -----------------------------------------------------

CChanPressureChunk::CChanPressureChunk(std::uint32_t id) : CMidiChunk(id, EnfTag("chpr")) {}

// Lets CKeyPressureChunk build on this class under its own tag.
CChanPressureChunk::CChanPressureChunk(std::uint32_t id, std::uint32_t tag) : CMidiChunk(id, tag) {}

void CChanPressureChunk::ReadOwnFields(EnfStreamReader& reader)
{
    // The pressure is in the second value; the first is not stored for this kind.
    m_nValue2 = reader.ReadI32();
}

void CChanPressureChunk::WriteOwnFields(EnfStreamWriter& writer) const
{
    writer.WriteI32(m_nValue2);
}

CKeyPressureChunk::CKeyPressureChunk(std::uint32_t id) : CChanPressureChunk(id, EnfTag("kepr")) {}

void CKeyPressureChunk::ReadOwnFields(EnfStreamReader& reader)
{
    // The pressure comes first and the key after it, so the record begins like that of channel
    // pressure.
    m_nValue2 = reader.ReadI32();
    m_nValue1 = reader.ReadI32();
}

void CKeyPressureChunk::WriteOwnFields(EnfStreamWriter& writer) const
{
    writer.WriteI32(m_nValue2);
    writer.WriteI32(m_nValue1);
}

CControlEvChunk::CControlEvChunk(std::uint32_t id) : CMidiChunk(id, EnfTag("ctrl")) {}

// Does the work of the base version, but takes the MIDI event to renew from the list of linked
// events instead of from GetMidiPartner.
void CControlEvChunk::SetData(const MidiChunkData& data)
{
    m_nTime = data.m_nTime;
    m_nVoice = data.m_nVoice;
    m_nSubtype = data.m_nSubtype;
    m_nValue1 = data.m_nValue1;
    m_nValue2 = data.m_nValue2;
    m_data = data.m_data;
    CMidiMeasure* pMidiMeasure = m_pMeasure ? m_pMeasure->GetMidiMeasure() : nullptr;
    if (pMidiMeasure) {
        // An empty list means that there is no event to renew yet, and null is passed.
        CMidiSyncObject* pFirst = GetLinkedEvents().empty() ? nullptr : GetLinkedEvents().front();
        GetScoreToMidiConversion().CreateMidiPartner(this, pMidiMeasure, pFirst);
    }
}

// This element stands for a single event, so the event index taken by the methods below is
// ignored.
int CControlEvChunk::GetEventCount() const
{
    return 1;
}

int CControlEvChunk::GetEventVoice(int) const
{
    return m_nVoice;
}

int CControlEvChunk::GetController(int) const
{
    return m_nValue1;
}

int CControlEvChunk::GetValue(int) const
{
    return m_nValue2;
}

void CControlEvChunk::ChangeValue(EditTransaction* pTransaction, int, int nValue)
{
    ChangeValue2(pTransaction, nValue);
}

std::int32_t CControlEvChunk::GetEventTime(int) const
{
    return m_nTime;
}

void CControlEvChunk::MoveToTime(EditTransaction* pTransaction, CMidiSystem* pSystem, int, std::int32_t nTime)
{
    // The qualified name picks the base version, which takes no event index.
    CMidiChunk::MoveToTime(pTransaction, pSystem, nTime);
}

void CControlEvChunk::ReadOwnFields(EnfStreamReader& reader)
{
    // Controller number first, then its value, the reverse of the key pressure order.
    m_nValue1 = reader.ReadI32();
    m_nValue2 = reader.ReadI32();
}

void CControlEvChunk::WriteOwnFields(EnfStreamWriter& writer) const
{
    writer.WriteI32(m_nValue1);
    writer.WriteI32(m_nValue2);
}

CPitchBendChunk::CPitchBendChunk(std::uint32_t id) : CMidiChunk(id, EnfTag("bend")) {}

void CPitchBendChunk::ReadOwnFields(EnfStreamReader& reader)
{
    m_nValue1 = reader.ReadI32();
}

void CPitchBendChunk::WriteOwnFields(EnfStreamWriter& writer) const
{
    writer.WriteI32(m_nValue1);
}

// --- CProgramChangeChunk ------------------------------------------------------------

CProgramChangeChunk::CProgramChangeChunk(std::uint32_t id) : CMidiChunk(id, EnfTag("pchg")) {}

std::int32_t CProgramChangeChunk::GetPitch() const
{
    // The height does not depend on the time or the program: there is one fixed pitch for each
    // side of the staff.
    return IsBelowStaff() ? kPitchBelow : kPitchAbove;
}

void CProgramChangeChunk::BuildHitRect(HitRectPool& pool, int x0, int nSpacing, PoolIndexList& list, int)
{
    std::int32_t nInset = 0;
    std::int32_t nUsable = 0;
    if (m_pMeasure) {
        nInset = m_pMeasure->GetSystemLeftPadding();
        nUsable = m_pMeasure->GetSystemUsableWidth();
    }
    // Scaling by 2^-15 turns the position into a share of the usable width: 16384 in a width of
    // 400 adds 200.
    const double dx = static_cast<double>(x0) + nInset + nUsable * std::ldexp(static_cast<double>(m_nPosition), -15);
    // Half the integer range leaves room for adding and subtracting half the spacing below.
    const int x = static_cast<int>(std::clamp(std::trunc(dx), double(INT32_MIN / 2), double(INT32_MAX / 2)));
    const std::int32_t nPitch = IsBelowStaff() ? 0x87FFD00 : 0x8800D00;
    const int nIndex = pool.Allocate();
    // One spacing wide around x and 512 pitch units high, with nPitch as the upper edge.
    pool[nIndex].Set(this, x - nSpacing / 2, nPitch - 512, x + nSpacing / 2, nPitch, x);
    list.push_back(nIndex);
}

void CProgramChangeChunk::Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int)
{
    // The symbol is shown on screen but left out of print.
    if (context.IsPrinting())
        return;
    // The colours pushed here must be popped again after drawing, or they would carry over to what
    // is drawn next.
    context.PushObjectColors(nState, m_nVoice, 0);
    context.DrawProgramChange(rect.value, GetPitch());
    context.PopColors(1);
}

bool CProgramChangeChunk::CanApplyTool(const ChunkHitRect*, std::uint32_t nEditFlags, int nToolId, bool)
{
    // In delete mode the tool must be unspecified or the program change tool. With another tool id
    // the answer still depends on the select and properties flags below.
    if ((nEditFlags & kToolModeDelete) && (nToolId == 0 || nToolId == kToolProgramChange))
        return true;
    return (nEditFlags & (kToolModeSelect | kToolModeProperties)) != 0;
}

void CProgramChangeChunk::ChangeProgram(EditTransaction* pTransaction, int nProgram)
{
    // Programs are compared and kept by their low 8 bits, which is also what the file stores: 261
    // equals 5 and changes nothing.
    if ((nProgram & 0xFF) == (m_nValue1 & 0xFF))
        return;
    MidiChunkData data = GetData();
    data.m_nValue1 = nProgram & 0xFF;
    ChangeData(pTransaction, data);
}

void CProgramChangeChunk::ReadOwnFields(EnfStreamReader& reader)
{
    m_nValue1 = reader.ReadU8();
}

void CProgramChangeChunk::WriteOwnFields(EnfStreamWriter& writer) const
{
    writer.WriteU8(static_cast<std::uint8_t>(m_nValue1 & 0xFF));
}

// --- CMetaEvChunk --------------------------------------------------------------------

CMetaEvChunk::CMetaEvChunk(std::uint32_t id, int nMetaType) : CMidiChunk(id, EnfTag("meta"))
{
    // The meta type shares the subtype field, so the common head of the record saves it.
    m_nSubtype = nMetaType;
}

CString CMetaEvChunk::GetText() const
{
    // The data pointer of an empty vector may be null, so the text is not built from it.
    if (m_data.empty())
        return CString();
    return CString(reinterpret_cast<const char*>(m_data.data()), static_cast<int>(m_data.size()));
}

void CMetaEvChunk::SetText(const CString& strText)
{
    // Replaces the bytes directly, with neither undo nor a renewed MIDI partner; ChangeText goes
    // through ChangeBytes and gives both.
    m_data = midichunks::TextBytes(strText);
}

void CMetaEvChunk::SetPosition(std::int32_t nPosition)
{
    StorePosition(nPosition);
    // Sorting after the store keeps the measure's elements in order.
    if (m_pMeasure)
        m_pMeasure->SortChunks();
}

void CMetaEvChunk::ChangeText(EditTransaction* pTransaction, const CString& strText)
{
    ChangeBytes(pTransaction, midichunks::TextBytes(strText));
}

void CMetaEvChunk::ReadOwnFields(EnfStreamReader& reader)
{
    reader.ReadByteVector(m_data);
}

void CMetaEvChunk::WriteOwnFields(EnfStreamWriter& writer) const
{
    writer.WriteByteVector(m_data);
}

// --- CSysExEvChunk ------------------------------------------------------------------

CSysExEvChunk::CSysExEvChunk(std::uint32_t id, int nStatus) : CMidiChunk(id, EnfTag("sysx"))
{
    // The status is kept in the subtype field and saved with the common head.
    m_nSubtype = nStatus;
}

void CSysExEvChunk::ReadOwnFields(EnfStreamReader& reader)
{
    reader.ReadByteVector(m_data);
}

void CSysExEvChunk::WriteOwnFields(EnfStreamWriter& writer) const
{
    writer.WriteByteVector(m_data);
}

// --- insertions ---------------------------------------------------------------------

CChanPressureChunk* InsertChannelPressure(EditTransaction* pTransaction, CMeasure* pMeasure, std::uint32_t nId,
                                          std::int32_t nTime, int nVoice, int nPressure)
{
    // Position 0 is right for this and the other kinds except the program change: their place in
    // the bar is carried by the time.
    return midichunks::InsertWith<CChanPressureChunk>(pTransaction, pMeasure, "chpr", 0, nId, 0,
                                                      midichunks::EventData(nTime, nVoice, 0, nPressure));
}

CKeyPressureChunk* InsertKeyPressure(EditTransaction* pTransaction, CMeasure* pMeasure, std::uint32_t nId,
                                     std::int32_t nTime, int nVoice, int nPressure, int nKey)
{
    // The order turns round here: the pressure parameter comes before the key, but the key goes
    // into the first value.
    return midichunks::InsertWith<CKeyPressureChunk>(pTransaction, pMeasure, "kepr", 0, nId, 0,
                                                     midichunks::EventData(nTime, nVoice, nKey, nPressure));
}

CControlEvChunk* InsertControlEvent(EditTransaction* pTransaction, CMeasure* pMeasure, std::uint32_t nId,
                                    std::int32_t nTime, int nVoice, int nController, int nValue)
{
    return midichunks::InsertWith<CControlEvChunk>(pTransaction, pMeasure, "ctrl", 0, nId, 0,
                                                   midichunks::EventData(nTime, nVoice, nController, nValue));
}

CPitchBendChunk* InsertPitchBend(EditTransaction* pTransaction, CMeasure* pMeasure, std::uint32_t nId,
                                 std::int32_t nTime, int nVoice, int nBend)
{
    return midichunks::InsertWith<CPitchBendChunk>(pTransaction, pMeasure, "bend", 0, nId, 0,
                                                   midichunks::EventData(nTime, nVoice, nBend));
}

CProgramChangeChunk* InsertProgramChange(EditTransaction* pTransaction, CMeasure* pMeasure, std::uint32_t nId,
                                         std::int32_t nTime, int nVoice, int nProgram)
{
    // Needed here because the measure is asked for the position; the other insertions leave the
    // null test to AddMidiElement.
    if (!pMeasure)
        return nullptr;
    return midichunks::InsertWith<CProgramChangeChunk>(pTransaction, pMeasure, "pchg", pMeasure->TimeToPosition(nTime),
                                                       nId, 0, midichunks::EventData(nTime, nVoice, nProgram));
}

CMetaEvChunk* InsertMetaEventBytes(EditTransaction* pTransaction, CMeasure* pMeasure, std::uint32_t nId,
                                   int nMetaType, std::int32_t nTime, const std::vector<std::uint8_t>& bytes)
{
    // The type is given both at creation and in the record, because ChangeData overwrites the
    // subtype with that of the record.
    return midichunks::InsertWith<CMetaEvChunk>(pTransaction, pMeasure, "meta", 0, nId, nMetaType,
                                                midichunks::BytesData(nTime, nMetaType, bytes));
}

CMetaEvChunk* InsertMetaEvent(EditTransaction* pTransaction, CMeasure* pMeasure, std::uint32_t nId, int nMetaType,
                              std::int32_t nTime, const CString& strText)
{
    return InsertMetaEventBytes(pTransaction, pMeasure, nId, nMetaType, nTime, midichunks::TextBytes(strText));
}

CSysExEvChunk* InsertSysExEvent(EditTransaction* pTransaction, CMeasure* pMeasure, std::uint32_t nId, int nStatus,
                                std::int32_t nTime, const std::vector<std::uint8_t>& bytes)
{
    return midichunks::InsertWith<CSysExEvChunk>(pTransaction, pMeasure, "sysx", 0, nId, nStatus,
                                                 midichunks::BytesData(nTime, nStatus, bytes));
}

// Sets the pan of a staff by putting one controller event for each of the voices 0 to 3 at the
// start of its first measure. Without a staff or a first measure it does nothing.
void InsertStaffPan(EditTransaction* pTransaction, CStaff* pStaff, int nPan)
{
    CMeasure* pFirst = pStaff ? pStaff->GetMeasure(0) : nullptr;
    if (!pFirst)
        return;
    // The pan is cut to 7 bits and scaled by 128: 64 becomes 8192 and 127 becomes 16256.
    const int nValue = (nPan & 0x7F) * 128;
    const bool bRecording = midichunks::IsRecording(pTransaction);
    // The outer group encloses the four inner ones, and each Begin needs its End under the same
    // condition.
    if (bRecording)
        pTransaction->Begin(kUndoChangeControllerValue);
    for (int nVoice = 0; nVoice < 4; ++nVoice) {
        if (bRecording)
            pTransaction->Begin(kUndoChangeControllerValue);
        // Controller 10 is pan in the MIDI standard. Each event gets a fresh id, by which the
        // insertion finds it again.
        InsertControlEvent(pTransaction, pFirst, NewChunkId(pTransaction, pFirst), 0, nVoice, 10, nValue);
        if (bRecording)
            pTransaction->End();
    }
    if (bRecording)
        pTransaction->End();
}

void RegisterMidiChunkServices()
{
    // A static object outlives this call, so the registered pointer stays valid; calling again
    // registers the same object.
    static midichunks::MidiChunkServices services;
    SetMidiChunkServices(&services);
}

} // namespace bv
