/*
 * Implements the MIDI meta events: raw bytes, big-endian numbers, the SMPTE offset and the end of
 * track, plus the functions that insert them into a measure. WriteSmf and ReadData are the two
 * ends of each class's byte form, and the base class builds its generic data access on them. A
 * value edit goes from ApplyParam to the undoable setter, which takes one of two routes: with a
 * linked chunk it stores the value and passes the bytes to the chunk, otherwise it performs a
 * change operation. Insertion splits in the same way, between a score-linked measure and a plain
 * one.
 */
#include "MIDI/MidiMetaEvents.h"

#include "MIDI/MidiEventHelpers.h"
#include "MIDI/MidiEventInsertion.h"
#include "MIDI/MidiEventLinks.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiOperations.h"
#include "MIDI/MidiParams.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTrack.h"

#include "Score/Model/EditTransaction.h"

#include <algorithm>

namespace bv {

CString MidiMetaTypeName(int nMetaType)
{
    // Types 0x00 to 0x09 have consecutive string ids, so the id is computed: a lyric, 0x05, loads
    // 20498 and a device name, 0x09, loads 20502. The switch carries on at 20503 for the types
    // that are not contiguous. Renumbering either the enum range or the strings breaks this
    // mapping.
    if (nMetaType >= MIDI_META_SEQUENCE_NUMBER && nMetaType <= MIDI_META_DEVICE_NAME)
        return MidiLoadText(static_cast<UINT>(20493 + nMetaType));
    switch (nMetaType) {
    case MIDI_META_CHANNEL_PREFIX: return MidiLoadText(20503);
    case MIDI_META_PORT_PREFIX: return MidiLoadText(20504);
    case MIDI_META_END_OF_TRACK: return CString("# End of Track");
    case MIDI_META_TEMPO: return MidiLoadText(20505);
    case MIDI_META_SMPTE: return MidiLoadText(20506);
    case MIDI_META_TIME_SIGNATURE: return MidiLoadText(20507);
    case MIDI_META_KEY_SIGNATURE: return MidiLoadText(20508);
    case MIDI_META_SEQUENCER: return MidiLoadText(20509);
    default: return MidiLoadText(20521);
    }
}

// --- CMidiMetaEvent ----------------------------------------------------------

CMidiMetaEvent::~CMidiMetaEvent() = default;

CString CMidiMetaEvent::GetParamLabel(int nIndex) const
{
    // One label serves each data parameter from P1 up; a class with several distinct fields, such
    // as the SMPTE offset, overrides this.
    if (nIndex >= MIDIPARAM_P1)
        return MidiLoadText(20714);
    return CMidiTrackEvent::GetParamLabel(nIndex);
}

CString CMidiMetaEvent::GetParamText(int nIndex, int nMode) const
{
    if (nIndex == MIDIPARAM_STATUS)
        return MidiMetaTypeName(m_nMetaType);
    return CMidiTrackEvent::GetParamText(nIndex, nMode);
}

// Gets the data by serializing the whole event and stripping the header, so a subclass needs only
// WriteSmf. Sequence number 5 is written as FF 00 02 00 05; reading starts at position 2, takes
// the length 2 and returns 00 05. A failed write or an unreadable length gives an empty vector,
// the same result as an event with no data.
MidiByteVector CMidiMetaEvent::GetDataBytes() const
{
    MidiByteBuffer buffer;
    if (!WriteSmf(buffer, MIDI_MODE_PLAYED))
        return {};
    // Skips the status and type bytes, one byte each, to stand on the variable-length size.
    buffer.SetPosition(2);
    DWORD nLength = 0;
    if (!buffer.ReadVarLen(nLength))
        return {};
    // Limits the count to what the buffer still holds, so a length larger than the written data
    // cannot ask for bytes past the end.
    const int nTake = static_cast<int>(std::min<DWORD>(nLength, static_cast<DWORD>(buffer.GetRemaining())));
    MidiByteVector bytes(static_cast<size_t>(nTake));
    if (nTake > 0)
        buffer.ReadBytes(nTake, bytes.data());
    return bytes;
}

void CMidiMetaEvent::SetDataBytes(const MidiByteVector& bytes)
{
    // ReadData's result is not passed on. Numbers and the SMPTE offset keep their old values when
    // the bytes are too few.
    MidiByteBuffer reader(bytes);
    ReadData(reader.GetSize(), reader);
}

IMidiEventChunk* CMidiMetaEvent::GetMetaChunk() const
{
    return GetLinkedChunk();
}

void CMidiMetaEvent::UpdateMetaChunk(EditTransaction* pTransaction)
{
    // Call this after the new value is stored, since GetDataBytes serializes the event's current
    // state. Without a linked chunk it does nothing.
    if (IMidiEventChunk* pChunk = GetMetaChunk())
        pChunk->ChangeEventData(pTransaction, GetDataBytes());
}

bool CMidiMetaEvent::WriteMeta(MidiByteBuffer& buffer, int nLength, const BYTE* pData) const
{
    // The chain stops at the first failed write, so a false result can leave part of the event in
    // the buffer.
    return buffer.WriteU8(MIDI_STATUS_META) && buffer.WriteU8(static_cast<BYTE>(m_nMetaType))
        && buffer.WriteVarLen(nLength) && buffer.WriteBytes(nLength, pData);
}

// --- CMidiMetaData -----------------------------------------------------------

CMidiMetaData::CMidiMetaData(int nId, int nMetaType) : CMidiMetaEvent(nId, nMetaType) {}

CMidiTrackEvent* CMidiMetaData::Clone() const
{
    // The copy carries the same id and type as this event. Its data is assigned directly, outside
    // any transaction.
    auto* pClone = WithOffsets(new CMidiMetaData(m_nId, m_nMetaType));
    pClone->AssignData(m_data);
    return pClone;
}

bool CMidiMetaData::WriteSmf(MidiByteBuffer& buffer, int) const
{
    return WriteMeta(buffer, static_cast<int>(m_data.size()), m_data.data());
}

bool CMidiMetaData::ReadData(int nLength, MidiByteBuffer& reader)
{
    return MidiReadData(nLength, reader, m_data);
}

CMidiParam* CMidiMetaData::CreateParam(int nIndex)
{
    if (nIndex == MIDIPARAM_P1)
        return MidiNewDataParam(m_data, this);
    return CMidiMetaEvent::CreateParam(nIndex);
}

bool CMidiMetaData::ApplyParam(EditTransaction* pTransaction, CMidiParam* pParam)
{
    // A null parameter also takes this branch, so the base class has to handle it.
    if (!pParam || pParam->GetIndex() != MIDIPARAM_P1)
        return CMidiMetaEvent::ApplyParam(pTransaction, pParam);
    auto* pHex = dynamic_cast<CMidiHexDataParam*>(pParam);
    // A P1 parameter of another class yields false before any change group is started.
    return pHex && MidiChangeInGroup(pTransaction, MIDIUNDO_CHANGE_MIDI_EVENT,
                                     [&] { SetData(pTransaction, pHex->GetBytes()); });
}

CString CMidiMetaData::GetParamText(int nIndex, int nMode) const
{
    if (nIndex == MIDIPARAM_P1)
        return MidiDataText(m_data, this);
    return CMidiMetaEvent::GetParamText(nIndex, nMode);
}

void CMidiMetaData::Delete(EditTransaction* pTransaction)
{
    // The operation carries the data the event already has, so the value does not change; it is
    // there to record the bytes before the event is deleted.
    DeleteMeta(pTransaction, [this, pTransaction] { MidiPerform(pTransaction, new COpMidiMetaDataChg(this, m_data)); });
}

CMidiTrackEvent* CMidiMetaData::InsertCopy(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime)
{
    return MidiInsertMetaData(pTransaction, pMeasure, nTime, m_nMetaType, m_data);
}

void CMidiMetaData::SetData(EditTransaction* pTransaction, const MidiByteVector& bytes)
{
    // Equal bytes return early, so an edit that changes nothing leaves no operation behind.
    if (!pTransaction || bytes == m_data)
        return;
    if (GetMetaChunk()) {
        // The member must be set before the chunk is updated, because UpdateMetaChunk reads the
        // bytes back from it. The transaction receives the chunk's change, not a separate
        // operation for this event.
        m_data = bytes;
        UpdateMetaChunk(pTransaction);
        return;
    }
    MidiPerform(pTransaction, new COpMidiMetaDataChg(this, bytes));
}

// --- CMidiMetaNumber ---------------------------------------------------------

int CMidiMetaNumber::DefaultWidth(int nMetaType)
{
    switch (nMetaType) {
    case MIDI_META_SEQUENCE_NUMBER: return 2;
    case MIDI_META_CHANNEL_PREFIX:
    case MIDI_META_PORT_PREFIX: return 1;
    default: return 4;
    }
}

// The width is kept between 1 and 4. The upper limit matches both the DWORD value and the
// four-byte arrays in WriteSmf and ReadData, which are indexed up to m_nWidth.
CMidiMetaNumber::CMidiMetaNumber(int nId, int nMetaType, int nWidth)
    : CMidiMetaEvent(nId, nMetaType), m_nWidth(nWidth <= 0 ? DefaultWidth(nMetaType) : std::min(nWidth, 4))
{
}

CMidiTrackEvent* CMidiMetaNumber::Clone() const
{
    auto* pClone = WithOffsets(new CMidiMetaNumber(m_nId, m_nMetaType, m_nWidth));
    pClone->m_nValue = m_nValue;
    return pClone;
}

// Writes the value with its most significant byte first. With width 2, 0x0123 is shifted by 8 to
// give 01, then by 0 to give 23. Bits above the width are dropped: with width 1, 300 (0x12C) is
// written as 2C, which is 44.
bool CMidiMetaNumber::WriteSmf(MidiByteBuffer& buffer, int) const
{
    BYTE bytes[4];
    for (int i = 0; i < m_nWidth; ++i)
        bytes[i] = static_cast<BYTE>(m_nValue >> (8 * (m_nWidth - 1 - i)));
    return WriteMeta(buffer, m_nWidth, bytes);
}

bool CMidiMetaNumber::ReadData(int nLength, MidiByteBuffer& reader)
{
    // Data shorter than the width is refused. Longer data is accepted, but just the first m_nWidth
    // bytes are consumed, so the reader is then not at the end of the data.
    if (nLength < m_nWidth || reader.GetRemaining() < m_nWidth)
        return false;
    BYTE bytes[4] = {};
    if (!reader.ReadBytes(m_nWidth, bytes))
        return false;
    DWORD nValue = 0;
    // Rebuilds the number from the high byte down: 01 23 gives 0x01, then 0x0123. The member is
    // assigned after the read has succeeded, so a failure leaves the old value.
    for (int i = 0; i < m_nWidth; ++i)
        nValue = (nValue << 8) | bytes[i];
    m_nValue = nValue;
    return true;
}

CMidiParam* CMidiMetaNumber::CreateParam(int nIndex)
{
    if (nIndex == MIDIPARAM_P1)
        return new CMidiNumericParam(static_cast<int>(m_nValue), this, MIDIPARAM_P1, CString());
    return CMidiMetaEvent::CreateParam(nIndex);
}

bool CMidiMetaNumber::ApplyParam(EditTransaction* pTransaction, CMidiParam* pParam)
{
    if (!pParam || pParam->GetIndex() != MIDIPARAM_P1)
        return CMidiMetaEvent::ApplyParam(pTransaction, pParam);
    auto* pNumeric = dynamic_cast<CMidiNumericParam*>(pParam);
    // The change runs as a lambda inside the group, so SetValue does its own work under the
    // group's undo label.
    return pNumeric && MidiChangeInGroup(pTransaction, MIDIUNDO_CHANGE_MIDI_EVENT, [&] {
        SetValue(pTransaction, static_cast<DWORD>(pNumeric->GetValue()));
    });
}

CString CMidiMetaNumber::GetParamText(int nIndex, int nMode) const
{
    if (nIndex == MIDIPARAM_P1)
        return MidiDecimal(static_cast<int>(m_nValue));
    return CMidiMetaEvent::GetParamText(nIndex, nMode);
}

void CMidiMetaNumber::Delete(EditTransaction* pTransaction)
{
    // Records the current number ahead of the deletion, as the raw data class does with its bytes.
    DeleteMeta(pTransaction,
               [this, pTransaction] { MidiPerform(pTransaction, new COpMidiMetaNumberChg(this, m_nValue)); });
}

CMidiTrackEvent* CMidiMetaNumber::InsertCopy(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime)
{
    return MidiInsertMetaNumber(pTransaction, pMeasure, nTime, m_nMetaType, m_nValue);
}

void CMidiMetaNumber::SetValue(EditTransaction* pTransaction, DWORD nValue)
{
    if (!pTransaction || nValue == m_nValue)
        return;
    // Same two routes as CMidiMetaData::SetData: store first and then update the chunk, or leave
    // the store to the operation.
    if (GetMetaChunk()) {
        m_nValue = nValue;
        UpdateMetaChunk(pTransaction);
        return;
    }
    MidiPerform(pTransaction, new COpMidiMetaNumberChg(this, nValue));
}

// --- CMidiMetaSMPTE ----------------------------------------------------------

namespace {

// Label and highest editable value of one offset field; the lowest is 0 for each field.
struct SmpteField
{
    const char* label;
    int maximum;
};

// The order is hours, minutes, seconds, frames, fractional frames. It must match P1 to P5 and the
// values arrays below, which are indexed by the same number. The maximums bound the edit
// parameters made in CreateParam; ReadData and SetOffset do not check against them.
constexpr SmpteField kSmpteFields[5] = {
    {"Hr.", 127}, {"Min.", 59}, {"Sec.", 59}, {"Fr.", 29}, {"Ff.", 99},
};

} // namespace

CMidiMetaSMPTE::CMidiMetaSMPTE(int nId) : CMidiMetaEvent(nId, MIDI_META_SMPTE) {}

// Packs four fields into one word, hours lowest: 1 h, 2 min, 3 s, 4 frames gives 0x04030201. Each
// field is cut to 8 bits so that it cannot spill into its neighbour, and widened to DWORD before
// shifting so that a frame value of 128 or more does not reach the sign bit of an int.
DWORD CMidiMetaSMPTE::MakeOffsetWord(int nHours, int nMinutes, int nSeconds, int nFrames)
{
    return DWORD(nHours & 0xFF) | (DWORD(nMinutes & 0xFF) << 8) | (DWORD(nSeconds & 0xFF) << 16)
        | (DWORD(nFrames & 0xFF) << 24);
}

CMidiTrackEvent* CMidiMetaSMPTE::Clone() const
{
    auto* pClone = WithOffsets(new CMidiMetaSMPTE(m_nId));
    pClone->SetOffset(m_nTime, m_nFractionalFrames);
    return pClone;
}

// Stores the fields with no transaction and no chunk update, for reading data and for temporary
// events.
void CMidiMetaSMPTE::StoreOffset(int nHours, int nMinutes, int nSeconds, int nFrames, int nFractionalFrames)
{
    m_nTime = MakeOffsetWord(nHours, nMinutes, nSeconds, nFrames);
    m_nFractionalFrames = static_cast<BYTE>(nFractionalFrames);
}

void CMidiMetaSMPTE::SetOffset(DWORD nOffsetWord, BYTE nFractionalFrames)
{
    m_nTime = nOffsetWord;
    m_nFractionalFrames = nFractionalFrames;
}

bool CMidiMetaSMPTE::WriteSmf(MidiByteBuffer& buffer, int) const
{
    // The bytes go out in field order through the getters, so the file layout does not depend on
    // the byte order of the packed word.
    const BYTE bytes[5] = {static_cast<BYTE>(GetHours()), static_cast<BYTE>(GetMinutes()),
                           static_cast<BYTE>(GetSeconds()), static_cast<BYTE>(GetFrames()), m_nFractionalFrames};
    return WriteMeta(buffer, 5, bytes);
}

bool CMidiMetaSMPTE::ReadData(int nLength, MidiByteBuffer& reader)
{
    BYTE bytes[5] = {};
    // Fewer than five bytes fail and leave the stored offset as it was; bytes beyond the fifth
    // stay unread.
    if (nLength < 5 || !reader.ReadBytes(5, bytes))
        return false;
    StoreOffset(bytes[0], bytes[1], bytes[2], bytes[3], bytes[4]);
    return true;
}

CMidiParam* CMidiMetaSMPTE::CreateParam(int nIndex)
{
    if (nIndex >= MIDIPARAM_P1 && nIndex <= MIDIPARAM_P5) {
        // Turns the parameter index into 0 to 4, which relies on P1 to P5 being consecutive.
        const int nField = nIndex - MIDIPARAM_P1;
        const int values[5] = {GetHours(), GetMinutes(), GetSeconds(), GetFrames(), GetFractionalFrames()};
        return new CMidiNumericBoundParam(values[nField], 0, kSmpteFields[nField].maximum, this, nIndex, CString());
    }
    return CMidiMetaEvent::CreateParam(nIndex);
}

bool CMidiMetaSMPTE::ApplyParam(EditTransaction* pTransaction, CMidiParam* pParam)
{
    if (!pParam || pParam->GetIndex() < MIDIPARAM_P1 || pParam->GetIndex() > MIDIPARAM_P5)
        return CMidiMetaEvent::ApplyParam(pTransaction, pParam);
    auto* pNumeric = dynamic_cast<CMidiNumericParam*>(pParam);
    if (!pNumeric)
        return false;
    // The setter takes the complete offset, so the current fields are loaded first and just the
    // edited one is replaced. An edit of P3 overwrites values[2], the seconds, and the other four
    // go back unchanged.
    int values[5] = {GetHours(), GetMinutes(), GetSeconds(), GetFrames(), GetFractionalFrames()};
    values[pParam->GetIndex() - MIDIPARAM_P1] = pNumeric->GetValue();
    return MidiChangeInGroup(pTransaction, MIDIUNDO_CHANGE_SMPTE_OFFSET, [&] {
        SetOffset(pTransaction, values[0], values[1], values[2], values[3], values[4]);
    });
}

CString CMidiMetaSMPTE::GetParamLabel(int nIndex) const
{
    if (nIndex >= MIDIPARAM_P1 && nIndex <= MIDIPARAM_P5)
        return CString(kSmpteFields[nIndex - MIDIPARAM_P1].label);
    return CMidiMetaEvent::GetParamLabel(nIndex);
}

CString CMidiMetaSMPTE::GetParamText(int nIndex, int nMode) const
{
    if (nIndex >= MIDIPARAM_P1 && nIndex <= MIDIPARAM_P5) {
        const int values[5] = {GetHours(), GetMinutes(), GetSeconds(), GetFrames(), GetFractionalFrames()};
        return MidiDecimal(values[nIndex - MIDIPARAM_P1]);
    }
    return CMidiMetaEvent::GetParamText(nIndex, nMode);
}

void CMidiMetaSMPTE::Delete(EditTransaction* pTransaction)
{
    DeleteMeta(pTransaction, [this, pTransaction] {
        MidiPerform(pTransaction, new COpMidiSMPTEChg(this, m_nTime, m_nFractionalFrames));
    });
}

CMidiTrackEvent* CMidiMetaSMPTE::InsertCopy(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime)
{
    return MidiInsertSmpteOffset(pTransaction, pMeasure, nTime, GetHours(), GetMinutes(), GetSeconds(), GetFrames(),
                                 GetFractionalFrames());
}

void CMidiMetaSMPTE::SetOffset(EditTransaction* pTransaction, int nHours, int nMinutes, int nSeconds, int nFrames,
                               int nFractionalFrames)
{
    // The comparison uses the packed form, so inputs that differ only above their low 8 bits count
    // as equal: 256 hours packs to 0 and is no change for an offset whose hours are 0.
    const DWORD nWord = MakeOffsetWord(nHours, nMinutes, nSeconds, nFrames);
    const BYTE nFraction = static_cast<BYTE>(nFractionalFrames);
    if (!pTransaction || (nWord == m_nTime && nFraction == m_nFractionalFrames))
        return;
    if (GetMetaChunk()) {
        // Resolves to the two-argument overload, the plain store, so this is not a recursive call.
        SetOffset(nWord, nFraction);
        UpdateMetaChunk(pTransaction);
        return;
    }
    MidiPerform(pTransaction, new COpMidiSMPTEChg(this, nWord, nFraction));
}

// --- CMidiMetaEOT ------------------------------------------------------------

CMidiMetaEOT::CMidiMetaEOT(int nId) : CMidiMetaEvent(nId, MIDI_META_END_OF_TRACK) {}

// Removes the track's reference to this event before the object goes away. The identity test keeps
// a different end of track registered if the track has already moved on to one.
CMidiMetaEOT::~CMidiMetaEOT()
{
    if (CMidiTrack* pTrack = GetTrack()) {
        if (pTrack->GetEndOfTrack() == this)
            pTrack->ForgetEndOfTrack();
    }
}

CMidiTrackEvent* CMidiMetaEOT::Clone() const
{
    return WithOffsets(new CMidiMetaEOT(m_nId));
}

bool CMidiMetaEOT::WriteSmf(MidiByteBuffer& buffer, int) const
{
    // There is no data, so the length is 0 and the pointer may be null; the event is the three
    // bytes FF 2F 00.
    return WriteMeta(buffer, 0, nullptr);
}

bool CMidiMetaEOT::DetachFromMeasure(CMidiMeasure* pMeasure, bool bDelete)
{
    // The track drops its end of track only when the event is being deleted from the measure it
    // belongs to. A detach without bDelete leaves the registration in place.
    if (bDelete && pMeasure && pMeasure == m_pMeasure) {
        CMidiTrack* pTrack = pMeasure->GetTrack();
        if (pTrack && pTrack->GetEndOfTrack() == this)
            pTrack->ForgetEndOfTrack();
    }
    return CMidiMetaEvent::DetachFromMeasure(pMeasure, bDelete);
}

// Returns 1 on each path, including a null transaction or an unchanged time, so the result does
// not tell whether the event moved.
int CMidiMetaEOT::MoveToTime(EditTransaction* pTransaction, int nTime)
{
    if (!pTransaction || nTime == GetPlayTime())
        return 1;
    PerformMove(pTransaction, nTime, 1);
    return 1;
}

void CMidiMetaEOT::Delete(EditTransaction* pTransaction)
{
    // Skips DeleteMeta and its chunk route: the event has no value to record, so the delete
    // operation alone is enough.
    MidiPerform(pTransaction, new COpMidiEventDel(this));
}

// An end of track is not duplicated, in keeping with at most one per track. Code that copies
// events must accept the null result.
CMidiTrackEvent* CMidiMetaEOT::InsertCopy(EditTransaction*, CMidiMeasure*, int)
{
    return nullptr;
}

// --- insertion ---------------------------------------------------------------

CMidiTrackEvent* InsertMetaChunkForScore(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime,
                                         int nMetaType, const MidiByteVector& bytes)
{
    // Both pointers are used here without a test; the inserters below check them before calling.
    // The new object's id is drawn from the transaction, and the time is converted to score time
    // before the score service gets it.
    const int nId = static_cast<int>(pTransaction->NewObjectId());
    const int nScoreTime = MidiScoreTimeIn(pMeasure, nTime);
    return MidiInsertForScore(pTransaction, [&](IMidiScoreEventService& service) {
        return service.InsertMetaChunk(pTransaction, pMeasure->GetScoreMeasure(), nMetaType, nId, nScoreTime, bytes);
    });
}

CMidiMetaData* MidiInsertMetaData(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime, int nMetaType,
                                  const MidiByteVector& data)
{
    if (!pTransaction || !pMeasure)
        return nullptr;
    // In a score-linked measure the score service does the insertion and the bytes travel with the
    // request, so no SetData follows. The cast gives null if the event that comes back is of
    // another class.
    if (MidiMeasureIsScoreLinked(pMeasure))
        return dynamic_cast<CMidiMetaData*>(InsertMetaChunkForScore(pTransaction, pMeasure, nTime, nMetaType, data));
    // In a plain measure the event is created first and filled afterwards, with the value set
    // between BeginInsertion and EndInsertion. EndInsertion runs even when no event of the
    // expected class came back, so the pair stays balanced.
    auto* pEvent = dynamic_cast<CMidiMetaData*>(BeginInsertion(pTransaction, pMeasure, nTime, MIDI_STATUS_META, nMetaType));
    if (pEvent)
        pEvent->SetData(pTransaction, data);
    EndInsertion(pTransaction);
    return pEvent;
}

CMidiMetaNumber* MidiInsertMetaNumber(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime,
                                      int nMetaType, DWORD nValue)
{
    if (!pTransaction || !pMeasure)
        return nullptr;
    if (MidiMeasureIsScoreLinked(pMeasure)) {
        // A throwaway event with id 0 encodes the number, which keeps the width and byte order in
        // one place. Channel prefix 3 becomes the single byte 03, sequence number 3 the bytes 00
        // 03.
        CMidiMetaNumber temp(0, nMetaType);
        temp.StoreValue(nValue);
        return dynamic_cast<CMidiMetaNumber*>(
            InsertMetaChunkForScore(pTransaction, pMeasure, nTime, nMetaType, temp.GetDataBytes()));
    }
    auto* pEvent =
        dynamic_cast<CMidiMetaNumber*>(BeginInsertion(pTransaction, pMeasure, nTime, MIDI_STATUS_META, nMetaType));
    if (pEvent)
        pEvent->SetValue(pTransaction, nValue);
    EndInsertion(pTransaction);
    return pEvent;
}

CMidiMetaSMPTE* MidiInsertSmpteOffset(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime, int nHours,
                                      int nMinutes, int nSeconds, int nFrames, int nFractionalFrames)
{
    if (!pTransaction || !pMeasure)
        return nullptr;
    if (MidiMeasureIsScoreLinked(pMeasure)) {
        // As with numbers, a temporary event produces the five data bytes that the score service
        // expects; StoreOffset needs no transaction.
        CMidiMetaSMPTE temp(0);
        temp.StoreOffset(nHours, nMinutes, nSeconds, nFrames, nFractionalFrames);
        return dynamic_cast<CMidiMetaSMPTE*>(
            InsertMetaChunkForScore(pTransaction, pMeasure, nTime, MIDI_META_SMPTE, temp.GetDataBytes()));
    }
    auto* pEvent =
        dynamic_cast<CMidiMetaSMPTE*>(BeginInsertion(pTransaction, pMeasure, nTime, MIDI_STATUS_META, MIDI_META_SMPTE));
    // A new offset starts at zero in each field, so inserting an all-zero offset makes this call
    // return without recording a change.
    if (pEvent)
        pEvent->SetOffset(pTransaction, nHours, nMinutes, nSeconds, nFrames, nFractionalFrames);
    EndInsertion(pTransaction);
    return pEvent;
}

// Has no score-linked branch: the event is inserted directly in either kind of measure, and there
// is no value to set before EndInsertion. The result is null for a null argument or when the
// created event is not an end of track.
CMidiMetaEOT* MidiInsertEndOfTrack(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime)
{
    if (!pTransaction || !pMeasure)
        return nullptr;
    auto* pEvent = dynamic_cast<CMidiMetaEOT*>(
        BeginInsertion(pTransaction, pMeasure, nTime, MIDI_STATUS_META, MIDI_META_END_OF_TRACK, false, false));
    EndInsertion(pTransaction);
    return pEvent;
}

} // namespace bv
