/*
 * Holds the payload of System Exclusive and other system messages, writes and reads it in Standard
 * MIDI File form, and edits it with undo. CMidiSysExEvent keeps the payload whole in m_data, while
 * CMidiSysCommon splits the leading type byte off into m_nMessageType and joins the two again in
 * GetDataBytes. Parameter edits, deletion and the filling of an event inserted here go through
 * ChangeData, which relies on the virtual GetDataBytes and SetDataBytes. In a measure linked to
 * the score, the score's service inserts the event instead.
 */
#include "MIDI/MidiSysExEvents.h"

#include "MIDI/MidiEventHelpers.h"
#include "MIDI/MidiEventInsertion.h"
#include "MIDI/MidiEventLinks.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiOperations.h"
#include "MIDI/MidiParams.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTrack.h"

#include "Score/Model/EditTransaction.h"

namespace bv {

CString MidiSystemMessageName(int nMessageType)
{
    switch (nMessageType) {
    case 0xF0: return CString("System Exclusive");
    case 0xF1: return CString("Time Code");
    case 0xF2: return CString("Song Position");
    case 0xF3: return CString("Song Selection");
    case 0xF6: return CString("Tune Request");
    case 0xF7: return CString("End of System Exclusive");
    case 0xF8: return CString("Real Time Clock");
    case 0xFA: return CString("Real Time Start");
    case 0xFB: return CString("Real Time Continue");
    case 0xFC: return CString("Real Time Stop");
    case 0xFE: return CString("Real Time Sensing");
    case 0xFF: return CString("Real Time Reset");
    default: return CString("Simple");
    }
}

// --- CMidiSysExEvent ---------------------------------------------------------

CMidiSysExEvent::CMidiSysExEvent(int nId) : CMidiSysExEvent(nId, MIDI_STATUS_SYSEX, 0xF0) {}

CMidiSysExEvent::CMidiSysExEvent(int nId, int nStatus, int nMessageType)
    : CMidiTrackEvent(nId, nStatus), m_nMessageType(nMessageType)
{
}

CMidiSysExEvent::~CMidiSysExEvent() = default;

CMidiTrackEvent* CMidiSysExEvent::Clone() const
{
    auto* pClone = WithOffsets(new CMidiSysExEvent(m_nId));
    pClone->m_data = m_data;
    return pClone;
}

bool CMidiSysExEvent::WriteSmf(MidiByteBuffer& buffer, int) const
{
    // Data 7E 7F 09 01 F7 is written as F0 05 7E 7F 09 01 F7. The bytes go out as stored, so a
    // closing F7 has to be in m_data already.
    const int nLength = static_cast<int>(m_data.size());
    return buffer.WriteU8(MIDI_STATUS_SYSEX) && buffer.WriteVarLen(nLength)
        && buffer.WriteBytes(nLength, m_data.data());
}

bool CMidiSysExEvent::ReadData(int nLength, MidiByteBuffer& reader)
{
    return MidiReadData(nLength, reader, m_data);
}

MidiByteVector CMidiSysExEvent::GetDataBytes() const
{
    return m_data;
}

void CMidiSysExEvent::SetDataBytes(const MidiByteVector& bytes)
{
    m_data = bytes;
}

CMidiParam* CMidiSysExEvent::CreateParam(int nIndex)
{
    // GetDataBytes is virtual, so the parameter of a system-common event starts with its type
    // byte.
    if (nIndex == MIDIPARAM_P1)
        return MidiNewDataParam(GetDataBytes(), this);
    return CMidiTrackEvent::CreateParam(nIndex);
}

bool CMidiSysExEvent::ApplyParam(EditTransaction* pTransaction, CMidiParam* pParam)
{
    if (!pParam || pParam->GetIndex() != MIDIPARAM_P1)
        return CMidiTrackEvent::ApplyParam(pTransaction, pParam);
    // A P1 parameter of another class is refused with false and opens no undo group.
    auto* pHex = dynamic_cast<CMidiHexDataParam*>(pParam);
    return pHex && MidiChangeInGroup(pTransaction, MIDIUNDO_CHANGE_MIDI_EVENT,
                                     [&] { ChangeData(pTransaction, pHex->GetBytes()); });
}

CString CMidiSysExEvent::GetParamLabel(int nIndex) const
{
    if (nIndex == MIDIPARAM_P1)
        return CString("SysEx data");
    return CMidiTrackEvent::GetParamLabel(nIndex);
}

CString CMidiSysExEvent::GetParamText(int nIndex, int nMode) const
{
    if (nIndex == MIDIPARAM_STATUS)
        return MidiSystemMessageName(m_nMessageType);
    if (nIndex == MIDIPARAM_P1)
        return MidiDataText(GetDataBytes(), this);
    return CMidiTrackEvent::GetParamText(nIndex, nMode);
}

void CMidiSysExEvent::ChangeData(EditTransaction* pTransaction, const MidiByteVector& bytes)
{
    // Equal bytes return early, so an edit that changes nothing leaves no undo step.
    if (!pTransaction || bytes == GetDataBytes())
        return;
    if (IMidiEventChunk* pChunk = GetLinkedChunk()) {
        // The event takes the bytes first, because the chunk is then given GetDataBytes. Empty
        // bytes on a system-common event of type F3 keep the type, so the chunk gets F3 alone.
        SetDataBytes(bytes);
        pChunk->ChangeEventData(pTransaction, GetDataBytes());
        return;
    }
    MidiPerform(pTransaction, new COpMidiSysExChg(this, bytes));
}

void CMidiSysExEvent::Delete(EditTransaction* pTransaction)
{
    DeleteLinked(pTransaction, [&] {
        // The data is emptied through ChangeData, which needs the event in place, so this has to
        // come before DeleteEvent.
        ChangeData(pTransaction, MidiByteVector());
        DeleteEvent(pTransaction);
    });
}

CMidiTrackEvent* CMidiSysExEvent::InsertCopy(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime)
{
    // MidiInsertSysEx takes 0xF0 as exclusive and other values as the type byte, so a Song
    // Position event passes 0xF2 and not its file status. m_data goes along without the type,
    // which the insertion adds again where it is needed.
    const int nStatus = m_nStatus == MIDI_STATUS_SYSCOMMON ? m_nMessageType : MIDI_STATUS_SYSEX;
    return MidiInsertSysEx(pTransaction, pMeasure, nTime, nStatus, m_data);
}

// --- CMidiSysCommon ----------------------------------------------------------

CMidiSysCommon::CMidiSysCommon(int nId, int nMessageType) : CMidiSysExEvent(nId, MIDI_STATUS_SYSCOMMON, nMessageType)
{
}

CMidiTrackEvent* CMidiSysCommon::Clone() const
{
    auto* pClone = WithOffsets(new CMidiSysCommon(m_nId, m_nMessageType));
    pClone->m_data = m_data;
    return pClone;
}

bool CMidiSysCommon::WriteSmf(MidiByteBuffer& buffer, int) const
{
    // The written length counts the type byte: type F2 with data 00 10 becomes F7 03 F2 00 10.
    const int nLength = static_cast<int>(m_data.size());
    return buffer.WriteU8(MIDI_STATUS_SYSCOMMON) && buffer.WriteVarLen(nLength + 1)
        && buffer.WriteU8(static_cast<BYTE>(m_nMessageType)) && buffer.WriteBytes(nLength, m_data.data());
}

bool CMidiSysCommon::ReadData(int nLength, MidiByteBuffer& reader)
{
    if (!CMidiSysExEvent::ReadData(nLength, reader))
        return false;
    // The first byte read becomes the type, so F2 00 10 leaves 00 10 in m_data. With length 0 the
    // type stays as it was.
    if (!m_data.empty()) {
        m_nMessageType = m_data.front();
        m_data.erase(m_data.begin());
    }
    return true;
}

MidiByteVector CMidiSysCommon::GetDataBytes() const
{
    MidiByteVector bytes;
    bytes.reserve(m_data.size() + 1);
    bytes.push_back(static_cast<BYTE>(m_nMessageType));
    bytes.insert(bytes.end(), m_data.begin(), m_data.end());
    return bytes;
}

// Reverses GetDataBytes: the first byte is taken as the type. Empty input clears the data but
// keeps the old type.
void CMidiSysCommon::SetDataBytes(const MidiByteVector& bytes)
{
    m_data = bytes;
    if (!m_data.empty()) {
        m_nMessageType = m_data.front();
        m_data.erase(m_data.begin());
    }
}

// --- insertion -----------------------------------------------------------------

CMidiSysExEvent* MidiInsertSysEx(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime, int nStatus,
                                 const MidiByteVector& data)
{
    if (!pTransaction || !pMeasure)
        return nullptr;
    const bool bExclusive = nStatus == MIDI_STATUS_SYSEX;
    // The score service receives the type and the data as separate arguments, so no type byte is
    // put in front on this path.
    if (pMeasure->GetScoreMeasure()) {
        const int nId = static_cast<int>(pTransaction->NewObjectId());
        const int nScoreTime = MidiScoreTimeIn(pMeasure, nTime);
        return dynamic_cast<CMidiSysExEvent*>(MidiInsertForScore(pTransaction, [&](IMidiScoreEventService& service) {
            return service.InsertSysExEvent(pTransaction, pMeasure->GetScoreMeasure(), nId, nStatus, nScoreTime, data);
        }));
    }
    auto* pEvent = dynamic_cast<CMidiSysExEvent*>(BeginInsertion(pTransaction, pMeasure, nTime,
                                                                 bExclusive ? MIDI_STATUS_SYSEX : MIDI_STATUS_SYSCOMMON,
                                                                 bExclusive ? 0 : nStatus, false));
    if (pEvent) {
        // The data of a system-common copy follows its type byte.
        MidiByteVector bytes;
        if (!bExclusive)
            bytes.push_back(static_cast<BYTE>(nStatus));
        bytes.insert(bytes.end(), data.begin(), data.end());
        // For nStatus 0xF3 and data 05 the bytes are F3 05, the layout that SetDataBytes of a
        // system-common event splits again.
        pEvent->ChangeData(pTransaction, bytes);
    }
    // Runs even when no event came back, so that BeginInsertion is matched.
    EndInsertion(pTransaction);
    return pEvent;
}

} // namespace bv
