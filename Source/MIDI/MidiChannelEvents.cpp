/*
 * Holds the channel events of a MIDI track (controller, channel and key pressure, pitch bend,
 * program change) as plain values and turns them into short messages, file bytes, editable
 * parameters and edits inside a transaction. ReadData parses data bytes into the fields, and
 * GetShortMessage and WriteSmf pack them again, seven bits to a byte. An edit passes from
 * ApplyParam to a Change method, which sends it to the linked score object if there is one and
 * otherwise performs an operation. The MidiInsert functions choose by measure: one with a score
 * measure gets its event through the score service, unless a program change is forced, and one
 * without gets it between BeginInsertion and EndInsertion.
 */
#include "MIDI/MidiChannelEvents.h"

#include "MIDI/Midi.h"
#include "MIDI/MidiByteBuffer.h"
#include "MIDI/MidiEventHelpers.h"
#include "MIDI/MidiEventInsertion.h"
#include "MIDI/MidiEventLinks.h"
#include "MIDI/MidiInstrument.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiOperations.h"
#include "MIDI/MidiParams.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTrack.h"

#include "Score/Model/EditTransaction.h"

#include <algorithm>

namespace bv {

namespace {

// Short message of a channel event: status word and two data bytes.
DWORD ShortMessage(DWORD dwStatusWord, int nData1, int nData2)
{
    // The status sits in the low byte and the data bytes follow above it: status 0xB0 with data 7
    // and 100 gives 0x6407B0. The masks keep an oversized value from spilling into the
    // neighbouring byte.
    return dwStatusWord | (DWORD(nData1 & 0x7F) << 8) | (DWORD(nData2 & 0x7F) << 16);
}

// Stops at the first byte that cannot be written; the bytes before it stay in the buffer, so a
// caller that gets false has a partly written event there.
bool WriteBytes(MidiByteBuffer& buffer, std::initializer_list<int> bytes)
{
    for (int b : bytes) {
        if (!buffer.WriteU8(static_cast<BYTE>(b)))
            return false;
    }
    return true;
}

// Null for a null parameter as well as for one of another type, so callers need a single test.
CMidiNumericParam* AsNumeric(CMidiParam* pParam)
{
    return dynamic_cast<CMidiNumericParam*>(pParam);
}

// The score side of a channel-event insertion into a linked measure.
CMidiTrackEvent* InsertIntoScore(EditTransaction* pTransaction, CMidiMeasure* pMeasure,
                                 CMidiInstrument* pInstrument, int nTime, int nKind, int nValue1, int nValue2)
{
    int nSlot = -1;
    // The slot goes back to -1 when GetStaff fails, whatever it may have left there, so the score
    // service sees -1 for both a missing instrument and one without a staff.
    if (!pInstrument || !pInstrument->GetStaff(&nSlot))
        nSlot = -1;
    const int nId = static_cast<int>(pTransaction->NewObjectId());
    const int nScoreTime = MidiScoreTimeIn(pMeasure, nTime);
    return MidiInsertForScore(pTransaction, [&](IMidiScoreEventService& service) {
        return service.InsertChannelEvent(pTransaction, pMeasure->GetScoreMeasure(), nKind, nId, nScoreTime, nSlot,
                                          nValue1, nValue2);
    });
}

// The MIDI side of a channel-event insertion: the new event takes the
// instrument, then setValues sets its values; null when the new event is not
// a TEvent.
template <class TEvent, class FSetValues>
TEvent* InsertIntoMidi(EditTransaction* pTransaction, CMidiMeasure* pMeasure, CMidiInstrument* pInstrument, int nTime,
                       int nStatus, FSetValues setValues)
{
    // The cast may fail, but EndInsertion below still runs, so that each BeginInsertion is paired.
    // The instrument is set before the values because setValues may depend on it.
    auto* pEvent = dynamic_cast<TEvent*>(BeginInsertion(pTransaction, pMeasure, nTime, nStatus, 0));
    if (pEvent) {
        pEvent->ChangeInstrument(pTransaction, pInstrument);
        setValues(*pEvent);
    }
    EndInsertion(pTransaction);
    return pEvent;
}

} // namespace

CString MidiControllerName(int nController)
{
    // Out-of-range numbers take the name of the nearest end, which keeps the string id within
    // 20580 to 20707; controller 7, for instance, loads 20587.
    nController = std::clamp(nController, 0, 127);
    // The string table's 20603 is not a controller name.
    if (nController == 23)
        return CString("@ Undefined");
    return MidiLoadText(static_cast<UINT>(20580 + nController));
}

// --- CMidiControlEvent -------------------------------------------------------

CMidiControlEvent::CMidiControlEvent(int nId) : CMidiEvent(nId, MIDI_STATUS_CONTROL) {}

CMidiControlEvent::~CMidiControlEvent()
{
    // The link is cleared before the source is told, so anything UnregisterControlEvent reaches
    // through this event finds it already unlinked.
    m_nSourceIndex = -1;
    if (IControlChange* pSource = m_pSource) {
        m_pSource = nullptr;
        pSource->UnregisterControlEvent(this);
    }
}

CMidiTrackEvent* CMidiControlEvent::Clone() const
{
    // The controller is copied before SetControlValue, which masks to 7 or 14 bits depending on
    // IsCoarseController. The link to the score source is not copied here, so the clone does not
    // register itself with it.
    auto* pClone = WithOffsets(new CMidiControlEvent(m_nId));
    pClone->m_nController = m_nController;
    pClone->SetControlValue(m_nValue);
    pClone->SetInstrument(m_pInstrument);
    return pClone;
}

int CMidiControlEvent::SetControlValue(int nValue)
{
    // A coarse controller keeps 14 bits, any other 7, and higher bits are dropped rather than
    // clamped: 200 on a 7-bit controller is stored as 72. The return value is what was really
    // stored. Every method here that changes the controller or the value must end with
    // OrderKeyChanged.
    m_nValue = IsCoarseController() ? (nValue & 0x3FFF) : (nValue & 0x7F);
    OrderKeyChanged();
    return m_nValue;
}

void CMidiControlEvent::SetDataByte(int nByte)
{
    // For a coarse controller this replaces the low seven bits and keeps the high ones, although
    // GetDataByte returns the high ones. A 14-bit value is thus built with SetCoarseByte first and
    // SetDataByte second.
    m_nValue = IsCoarseController() ? ((m_nValue & 0x3F80) | (nByte & 0x7F)) : (nByte & 0x7F);
    OrderKeyChanged();
}

void CMidiControlEvent::SetCoarseByte(int nByte)
{
    // Clears the low seven bits along with setting the high ones, so calling it after SetDataByte
    // would lose the low part. Bytes 64 and then 5 give 64 * 128 + 5 = 8197.
    m_nValue = IsCoarseController() ? ((nByte & 0x7F) << 7) : 0;
    OrderKeyChanged();
}

int CMidiControlEvent::GetDataByte() const
{
    // The first data byte of a coarse value is its high group: 8197 gives 64, and the remaining 5
    // is what parameter P2 shows.
    return IsCoarseController() ? ((m_nValue >> 7) & 0x7F) : m_nValue;
}

void CMidiControlEvent::SetValue(int nValue)
{
    // Takes the controller number, not the controller's value; that one goes through
    // SetControlValue.
    m_nController = nValue;
    OrderKeyChanged();
}

DWORD CMidiControlEvent::GetShortMessage(int nIndex) const
{
    if (nIndex < 0)
        return 0;
    // A coarse value needs two messages. Index 0 or 1 carries the high group under the
    // controller's own number, and index 2 and up the low group under the number plus 32, as MIDI
    // pairs them. For 8197 that is 64 and then 5; ShortMessage masks the full value down to its
    // low group.
    if (IsCoarseController() && nIndex >= 2)
        return ShortMessage(GetStatusWord(nIndex), m_nController + 32, m_nValue);
    return ShortMessage(GetStatusWord(nIndex), m_nController, GetDataByte());
}

bool CMidiControlEvent::WriteSmf(MidiByteBuffer& buffer, int) const
{
    int nData = GetDataByte();
    // Controller 7 is channel volume, so a muted instrument is written to the file with volume 0.
    // Only the local copy changes; m_nValue keeps the real volume.
    if (m_nController == 7 && m_pInstrument && m_pInstrument->IsMuted())
        nData = 0;
    return WriteBytes(buffer, {static_cast<int>(GetStatusWord(1) & 0xFF), m_nController & 0x7F, nData & 0x7F});
}

bool CMidiControlEvent::ReadData(MidiByteBuffer& reader)
{
    BYTE nController = 0, nData = 0;
    // Both bytes are read into locals first, so an event cut off after the controller byte leaves
    // the fields as they were, even though the reader has moved past that byte.
    if (!reader.ReadU8(nController) || !reader.ReadU8(nData))
        return false;
    m_nController = nController & 0x7F;
    // m_nController is already set here, so the test applies to the controller just read. One data
    // byte fills the high group and the low group starts at 0: byte 64 becomes 8192.
    m_nValue = IsCoarseController() ? ((nData & 0x7F) << 7) : (nData & 0x7F);
    OrderKeyChanged();
    return true;
}

int CMidiControlEvent::GetParamCount() const
{
    // The seventh parameter is P2, the low seven bits, which exists for coarse controllers alone.
    return IsCoarseController() ? 7 : 6;
}

CMidiParam* CMidiControlEvent::CreateParam(int nIndex)
{
    // P1 and P2 each edit one seven-bit group, hence the range 0 to 127 for both; ApplyParam joins
    // the edited group with the other one.
    if (nIndex == MIDIPARAM_P1)
        return new CMidiNumericBoundParam(GetDataByte(), 0, 127, this, MIDIPARAM_P1, CString());
    if (nIndex == MIDIPARAM_P2 && IsCoarseController())
        return new CMidiNumericBoundParam(m_nValue & 0x7F, 0, 127, this, MIDIPARAM_P2, CString());
    return CMidiEvent::CreateParam(nIndex);
}

bool CMidiControlEvent::ApplyParam(EditTransaction* pTransaction, CMidiParam* pParam)
{
    if (!pParam || !pTransaction)
        return false;
    const int nIndex = pParam->GetIndex();
    // The channel is handled apart because ApplyChannelParam has to know whether the event is
    // linked to a score source.
    if (nIndex == MIDIPARAM_CHANNEL)
        return ApplyChannelParam(pTransaction, pParam, m_pSource != nullptr);
    const bool bValueIndex = nIndex == MIDIPARAM_P1 || (nIndex == MIDIPARAM_P2 && IsCoarseController());
    if (!bValueIndex)
        return CMidiEvent::ApplyParam(pTransaction, pParam);
    CMidiNumericParam* pNumeric = AsNumeric(pParam);
    if (!pNumeric)
        return false;
    const int v = pNumeric->GetValue();
    int nNew = v;
    // The group being edited is replaced and the other kept. With 8197 stored (64 and 5), P1 = 65
    // gives 8325 and P2 = 10 gives 8202.
    if (IsCoarseController())
        nNew = nIndex == MIDIPARAM_P1 ? (((v << 7) & 0x3FFF) | (m_nValue & 0x7F)) : ((v & 0x7F) | (m_nValue & 0x3F80));
    pTransaction->Begin(MIDIUNDO_CHANGE_CONTROLLER_VALUE);
    // An unchanged value still opens and closes the group and returns true; it merely performs no
    // change inside it.
    if (nNew != m_nValue)
        ChangeControl(pTransaction, m_nController, nNew);
    pTransaction->End();
    return true;
}

CString CMidiControlEvent::GetParamLabel(int nIndex) const
{
    if (nIndex == MIDIPARAM_P1)
        return IsCoarseController() ? CString("MSB") : MidiLoadText(20714);
    if (nIndex == MIDIPARAM_P2 && IsCoarseController())
        return CString("LSB");
    return CMidiEvent::GetParamLabel(nIndex);
}

CString CMidiControlEvent::GetParamText(int nIndex, int nMode) const
{
    if (nIndex == MIDIPARAM_STATUS)
        return MidiControllerName(m_nController);
    if (nIndex == MIDIPARAM_P1)
        return MidiDecimal(GetDataByte());
    if (nIndex == MIDIPARAM_P2 && IsCoarseController())
        return MidiDecimal(m_nValue & 0x7F);
    return CMidiEvent::GetParamText(nIndex, nMode);
}

int CMidiControlEvent::MoveToTime(EditTransaction* pTransaction, int nTime)
{
    // Without a source or a measure the base class moves the event. A linked event is moved by its
    // source instead, so that the score entry and the event do not drift apart.
    if (!m_pSource || !m_pMeasure)
        return CMidiEvent::MoveToTime(pTransaction, nTime);
    if (!pTransaction || nTime == GetPlayTime())
        return 1;
    CMidiPart* pPart = GetPart();
    // Returns 0 when no system of the part contains the target time, and nothing is moved then.
    CMidiSystem* pSystem = MidiSystemContaining(pPart, nTime);
    if (!pSystem)
        return 0;
    // The source expects score time within the target system, so the system's start is subtracted
    // before converting: tick 2400 in a system starting at 1920 is converted as 480.
    m_pSource->MoveEntry(pTransaction, m_nSourceIndex, pSystem,
                         pSystem->TicksToScoreTime(nTime - pSystem->GetStartTime()));
    return 1;
}

void CMidiControlEvent::Delete(EditTransaction* pTransaction)
{
    if (!pTransaction)
        return;
    // When the source is itself an event chunk, deleting the chunk replaces every step below,
    // including the undo group. The cast gives null for an unlinked event, which then goes on.
    if (auto* pChunk = dynamic_cast<IMidiEventChunk*>(m_pSource)) {
        pChunk->DeleteChunk(pTransaction);
        return;
    }
    pTransaction->Begin(MIDIUNDO_DELETE_MIDI_EVENT);
    // Controller -1 and value 0 are applied while the event is still in place, before the base
    // class removes it. A source that is not a chunk skips this, since ChangeControl would pass
    // the 0 on to its entry.
    if (!m_pSource)
        ChangeControl(pTransaction, -1, 0);
    CMidiEvent::Delete(pTransaction);
    pTransaction->End();
}

CMidiTrackEvent* CMidiControlEvent::InsertCopy(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime)
{
    return MidiInsertControlEvent(pTransaction, pMeasure, m_pInstrument, nTime, m_nController, m_nValue);
}

int CMidiControlEvent::GetChannel() const
{
    // A linked event plays on the channel of its score entry, not on the one the base class would
    // work out.
    if (m_pSource)
        return m_pSource->GetEntryChannel(m_nSourceIndex);
    return CMidiEvent::GetChannel();
}

void CMidiControlEvent::ChangeVoice(EditTransaction* pTransaction, int nVoice)
{
    // Does nothing for an unlinked event or a source that is not an event chunk, as the cast is
    // null in both cases.
    if (auto* pChunk = dynamic_cast<IMidiEventChunk*>(m_pSource))
        pChunk->ChangeEventVoice(pTransaction, nVoice);
}

void CMidiControlEvent::LinkControlChunk(IControlChange* pSource, int nIndex)
{
    // The index is stored before the early return, so linking again to the same source updates the
    // position without registering twice.
    m_nSourceIndex = nIndex;
    if (pSource == m_pSource)
        return;
    // The old source is left completely before the new one is entered, and m_pSource is already
    // set when RegisterControlEvent runs. Passing null only unlinks.
    if (IControlChange* pOld = m_pSource) {
        m_pSource = nullptr;
        pOld->UnregisterControlEvent(this);
    }
    m_pSource = pSource;
    if (pSource)
        pSource->RegisterControlEvent(this);
}

void CMidiControlEvent::ChangeControl(EditTransaction* pTransaction, int nController, int nValue)
{
    if (!pTransaction || (nController == m_nController && nValue == m_nValue))
        return;
    // A linked source receives just the new value for its entry; nController then counts in the
    // comparison above and nowhere else. Neither branch writes the fields directly, so the change
    // stays within the transaction.
    if (m_pSource) {
        m_pSource->ChangeEntryValue(pTransaction, m_nSourceIndex, nValue);
        return;
    }
    MidiPerform(pTransaction, new COpMidiControlChg(this, nController, nValue));
}

// --- CMidiChannelPressure ------------------------------------------------------

CMidiChannelPressure::CMidiChannelPressure(int nId) : CMidiEvent(nId, MIDI_STATUS_CHANNEL_PRESSURE) {}

// Lets CMidiKeyPressure, which derives from this class, pass its own status byte.
CMidiChannelPressure::CMidiChannelPressure(int nId, int nStatus) : CMidiEvent(nId, nStatus) {}

CMidiChannelPressure::~CMidiChannelPressure() = default;

CMidiTrackEvent* CMidiChannelPressure::Clone() const
{
    auto* pClone = WithOffsets(new CMidiChannelPressure(m_nId));
    pClone->m_nPressure = m_nPressure;
    pClone->SetInstrument(m_pInstrument);
    return pClone;
}

DWORD CMidiChannelPressure::GetShortMessage(int nIndex) const
{
    return ShortMessage(GetStatusWord(nIndex), m_nPressure, 0);
}

bool CMidiChannelPressure::WriteSmf(MidiByteBuffer& buffer, int) const
{
    return WriteBytes(buffer, {static_cast<int>(GetStatusWord(1) & 0xFF), m_nPressure & 0x7F});
}

bool CMidiChannelPressure::ReadData(MidiByteBuffer& reader)
{
    BYTE nPressure = 0;
    if (!reader.ReadU8(nPressure))
        return false;
    m_nPressure = nPressure & 0x7F;
    return true;
}

CMidiParam* CMidiChannelPressure::CreateParam(int nIndex)
{
    if (nIndex == MIDIPARAM_P1)
        return new CMidiNumericBoundParam(m_nPressure, 0, 127, this, MIDIPARAM_P1, CString());
    return CMidiEvent::CreateParam(nIndex);
}

bool CMidiChannelPressure::ApplyParam(EditTransaction* pTransaction, CMidiParam* pParam)
{
    if (!pParam || pParam->GetIndex() != MIDIPARAM_P1)
        return CMidiEvent::ApplyParam(pTransaction, pParam);
    CMidiNumericParam* pNumeric = AsNumeric(pParam);
    // A parameter of another type fails here without opening a group. Otherwise ChangePressure
    // runs inside the group that MidiChangeInGroup provides, and its result is returned.
    return pNumeric && MidiChangeInGroup(pTransaction, MIDIUNDO_CHANGE_CHANNEL_PRESSURE, [&] {
        ChangePressure(pTransaction, pNumeric->GetValue());
    });
}

CString CMidiChannelPressure::GetParamLabel(int nIndex) const
{
    if (nIndex == MIDIPARAM_P1)
        return CString("Pressure");
    return CMidiEvent::GetParamLabel(nIndex);
}

CString CMidiChannelPressure::GetParamText(int nIndex, int nMode) const
{
    if (nIndex == MIDIPARAM_P1)
        return MidiDecimal(m_nPressure);
    return CMidiEvent::GetParamText(nIndex, nMode);
}

void CMidiChannelPressure::Delete(EditTransaction* pTransaction)
{
    // The steps are handed to DeleteLinked as a function. In them the pressure goes to 0 before
    // the base class removes the event; if it is 0 already, ChangePressure performs nothing.
    DeleteLinked(pTransaction, [&] {
        ChangePressure(pTransaction, 0);
        CMidiEvent::Delete(pTransaction);
    });
}

CMidiTrackEvent* CMidiChannelPressure::InsertCopy(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime)
{
    return MidiInsertChannelPressure(pTransaction, pMeasure, m_pInstrument, nTime, m_nPressure);
}

void CMidiChannelPressure::ChangePressure(EditTransaction* pTransaction, int nPressure)
{
    // The equality test keeps a change to the same value from adding an operation to the
    // transaction. CMidiKeyPressure relies on this method for its pressure too.
    if (!pTransaction || nPressure == m_nPressure)
        return;
    if (IMidiEventChunk* pChunk = GetLinkedChunk())
        pChunk->ChangeEventValue(pTransaction, nPressure);
    else
        MidiPerform(pTransaction, new COpMidiChannelPressureChg(this, nPressure));
}

// --- CMidiKeyPressure ------------------------------------------------------------

CMidiKeyPressure::CMidiKeyPressure(int nId) : CMidiChannelPressure(nId, MIDI_STATUS_KEY_PRESSURE) {}

CMidiTrackEvent* CMidiKeyPressure::Clone() const
{
    // The derived type has to be created here; the inherited Clone would produce a channel
    // pressure and lose the key.
    auto* pClone = WithOffsets(new CMidiKeyPressure(m_nId));
    pClone->m_nPressure = m_nPressure;
    pClone->SetKey(m_nKey);
    pClone->SetInstrument(m_pInstrument);
    return pClone;
}

void CMidiKeyPressure::SetKey(int nKey)
{
    m_nKey = ClampMidiDataByte(nKey);
}

DWORD CMidiKeyPressure::GetShortMessage(int nIndex) const
{
    return ShortMessage(GetStatusWord(nIndex), m_nKey, m_nPressure);
}

bool CMidiKeyPressure::WriteSmf(MidiByteBuffer& buffer, int) const
{
    // The file gets the key as MidiTransposedKey returns it for the instrument, while m_nKey stays
    // untransposed.
    return WriteBytes(buffer, {static_cast<int>(GetStatusWord(1) & 0xFF), MidiTransposedKey(m_nKey, m_pInstrument),
                               m_nPressure & 0x7F});
}

bool CMidiKeyPressure::ReadData(MidiByteBuffer& reader)
{
    BYTE nKey = 0, nPressure = 0;
    // Key first, then pressure. Nothing is stored unless both bytes are present.
    if (!reader.ReadU8(nKey) || !reader.ReadU8(nPressure))
        return false;
    SetKey(nKey);
    m_nPressure = nPressure & 0x7F;
    return true;
}

CMidiParam* CMidiKeyPressure::CreateParam(int nIndex)
{
    if (nIndex == MIDIPARAM_PITCH)
        return new CMidiPitchParam(m_nKey, this, MIDIPARAM_PITCH, CString());
    return CMidiChannelPressure::CreateParam(nIndex);
}

bool CMidiKeyPressure::ApplyParam(EditTransaction* pTransaction, CMidiParam* pParam)
{
    // Only the pitch is handled here; every other index, and a null parameter, goes to
    // CMidiChannelPressure, which edits the pressure.
    if (!pParam || pParam->GetIndex() != MIDIPARAM_PITCH)
        return CMidiChannelPressure::ApplyParam(pTransaction, pParam);
    CMidiNumericParam* pNumeric = AsNumeric(pParam);
    return pNumeric && MidiChangeInGroup(pTransaction, MIDIUNDO_CHANGE_KEY_PRESSURE, [&] {
        ChangeKey(pTransaction, pNumeric->GetValue());
    });
}

CString CMidiKeyPressure::GetParamLabel(int nIndex) const
{
    if (nIndex == MIDIPARAM_PITCH)
        return MidiLoadText(20711);
    return CMidiChannelPressure::GetParamLabel(nIndex);
}

CString CMidiKeyPressure::GetParamText(int nIndex, int nMode) const
{
    if (nIndex == MIDIPARAM_PITCH)
        return MidiKeyName(m_nKey);
    return CMidiChannelPressure::GetParamText(nIndex, nMode);
}

void CMidiKeyPressure::Delete(EditTransaction* pTransaction)
{
    // Calls CMidiEvent::Delete directly, because the inherited CMidiChannelPressure::Delete would
    // go through DeleteLinked a second time.
    DeleteLinked(pTransaction, [&] {
        ChangeKey(pTransaction, 0);
        ChangePressure(pTransaction, 0);
        CMidiEvent::Delete(pTransaction);
    });
}

CMidiTrackEvent* CMidiKeyPressure::InsertCopy(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime)
{
    return MidiInsertKeyPressure(pTransaction, pMeasure, m_pInstrument, nTime, m_nKey, m_nPressure);
}

void CMidiKeyPressure::ChangeKey(EditTransaction* pTransaction, int nKey)
{
    if (!pTransaction || nKey == m_nKey)
        return;
    if (IMidiEventChunk* pChunk = GetLinkedChunk())
        pChunk->ChangeEventKey(pTransaction, nKey);
    else
        MidiPerform(pTransaction, new COpMidiKeyPressureChg(this, m_nPressure, nKey));
}

// --- CMidiPitchBend ----------------------------------------------------------------

CMidiPitchBend::CMidiPitchBend(int nId) : CMidiEvent(nId, MIDI_STATUS_PITCH_BEND) {}

CMidiPitchBend::~CMidiPitchBend() = default;

CMidiTrackEvent* CMidiPitchBend::Clone() const
{
    auto* pClone = WithOffsets(new CMidiPitchBend(m_nId));
    pClone->m_nBend = m_nBend;
    pClone->SetInstrument(m_pInstrument);
    return pClone;
}

DWORD CMidiPitchBend::GetShortMessage(int nIndex) const
{
    // m_nBend is signed with 0 as the centre, while MIDI sends 0 to 16383, low seven bits first. A
    // bend of 0 becomes 8192, sent as 0 and 64; -8192 becomes 0 and 0.
    const int nRaw = m_nBend + 8192;
    return ShortMessage(GetStatusWord(nIndex), nRaw & 0x7F, (nRaw >> 7) & 0x7F);
}

bool CMidiPitchBend::ReadData(MidiByteBuffer& reader)
{
    BYTE nLsb = 0, nMsb = 0;
    if (!reader.ReadU8(nLsb) || !reader.ReadU8(nMsb))
        return false;
    // Reverses the packing in GetShortMessage: bytes 0 and 64 give 64 * 128 + 0 - 8192 = 0. With
    // both bytes masked, the result stays within -8192 to 8191, the range CreateParam offers.
    m_nBend = (nMsb & 0x7F) * 128 + (nLsb & 0x7F) - 8192;
    return true;
}

CMidiParam* CMidiPitchBend::CreateParam(int nIndex)
{
    if (nIndex == MIDIPARAM_P1)
        return new CMidiNumericBoundParam(m_nBend, -8192, 8191, this, MIDIPARAM_P1, CString());
    return CMidiEvent::CreateParam(nIndex);
}

bool CMidiPitchBend::ApplyParam(EditTransaction* pTransaction, CMidiParam* pParam)
{
    if (!pParam || pParam->GetIndex() != MIDIPARAM_P1)
        return CMidiEvent::ApplyParam(pTransaction, pParam);
    CMidiNumericParam* pNumeric = AsNumeric(pParam);
    return pNumeric && MidiChangeInGroup(pTransaction, MIDIUNDO_CHANGE_PITCH_BEND, [&] {
        ChangeBend(pTransaction, pNumeric->GetValue());
    });
}

CString CMidiPitchBend::GetParamLabel(int nIndex) const
{
    if (nIndex == MIDIPARAM_P1)
        return CString("Pitch bend");
    return CMidiEvent::GetParamLabel(nIndex);
}

CString CMidiPitchBend::GetParamText(int nIndex, int nMode) const
{
    if (nIndex == MIDIPARAM_P1)
        return MidiDecimal(m_nBend);
    return CMidiEvent::GetParamText(nIndex, nMode);
}

void CMidiPitchBend::Delete(EditTransaction* pTransaction)
{
    // The bend returns to the centre, 0, before the event is removed.
    DeleteLinked(pTransaction, [&] {
        ChangeBend(pTransaction, 0);
        CMidiEvent::Delete(pTransaction);
    });
}

CMidiTrackEvent* CMidiPitchBend::InsertCopy(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime)
{
    return MidiInsertPitchBend(pTransaction, pMeasure, m_pInstrument, nTime, m_nBend);
}

void CMidiPitchBend::ChangeBend(EditTransaction* pTransaction, int nBend)
{
    if (!pTransaction || nBend == m_nBend)
        return;
    if (IMidiEventChunk* pChunk = GetLinkedChunk())
        pChunk->ChangeEventValue(pTransaction, nBend);
    else
        MidiPerform(pTransaction, new COpMidiPitchBendChg(this, nBend));
}

// --- CMidiProgramChange --------------------------------------------------------------

CMidiProgramChange::CMidiProgramChange(int nId) : CMidiEvent(nId, MIDI_STATUS_PROGRAM) {}

CMidiProgramChange::~CMidiProgramChange() = default;

CMidiTrackEvent* CMidiProgramChange::Clone() const
{
    auto* pClone = WithOffsets(new CMidiProgramChange(m_nId));
    // Copies the number in effect, not the stored one, because m_nProgram may be out of step while
    // the event follows its instrument.
    pClone->m_nProgram = static_cast<BYTE>(GetProgram());
    pClone->SetInstrument(m_pInstrument);
    return pClone;
}

int CMidiProgramChange::GetProgram() const
{
    // An event that follows its instrument has no number of its own: the instrument's program
    // counts, or 0 without an instrument, and m_nProgram is ignored.
    if (FollowsInstrument())
        return m_pInstrument ? m_pInstrument->GetProgram() : 0;
    return m_nProgram;
}

void CMidiProgramChange::SetProgram(int nProgram)
{
    m_nProgram = static_cast<BYTE>(nProgram);
    // A following event also writes the number to the instrument, since GetProgram reads it from
    // there. This is a direct write outside any transaction; ApplyParam is the path for edits.
    if (FollowsInstrument() && m_pInstrument)
        m_pInstrument->SetProgram(nProgram);
}

DWORD CMidiProgramChange::GetShortMessage(int nIndex) const
{
    return ShortMessage(GetStatusWord(nIndex), GetProgram(), 0);
}

bool CMidiProgramChange::WriteSmf(MidiByteBuffer& buffer, int) const
{
    return WriteBytes(buffer, {static_cast<int>(GetStatusWord(1) & 0xFF), GetProgram() & 0x7F});
}

bool CMidiProgramChange::ReadData(MidiByteBuffer& reader)
{
    BYTE nProgram = 0;
    if (!reader.ReadU8(nProgram))
        return false;
    // Sets the event's own number alone; unlike SetProgram, reading leaves the instrument
    // untouched.
    m_nProgram = nProgram & 0x7F;
    return true;
}

CString CMidiProgramChange::GetProgramName() const
{
    // The name is empty without an instrument or its list, and for percussion, where the program
    // is not looked up in the name table.
    if (!m_pInstrument || m_pInstrument->IsPercussion() || !m_pInstrument->GetList())
        return CString();
    return GetMidiProgramName(m_pInstrument->GetList()->GetNameKind(), GetProgram());
}

CString CMidiProgramChange::GetText() const
{
    return GetProgramName();
}

CMidiParam* CMidiProgramChange::CreateParam(int nIndex)
{
    // While the event follows its instrument and the MIDI data belongs to a document, channel and
    // time get no parameter object, so callers must expect null for these two.
    if ((nIndex == MIDIPARAM_CHANNEL || nIndex == MIDIPARAM_TIME) && FollowsInstrument()) {
        CMidi* pMidi = GetMidi();
        if (pMidi && pMidi->GetDocument())
            return nullptr;
    }
    if (nIndex == MIDIPARAM_P1)
        return new CMidiInstrumentParam(GetProgram(), this, MIDIPARAM_P1, CString());
    return CMidiEvent::CreateParam(nIndex);
}

bool CMidiProgramChange::ApplyParam(EditTransaction* pTransaction, CMidiParam* pParam)
{
    if (!pParam || pParam->GetIndex() != MIDIPARAM_P1)
        return CMidiEvent::ApplyParam(pTransaction, pParam);
    CMidiNumericParam* pNumeric = AsNumeric(pParam);
    if (!pNumeric || !pTransaction)
        return false;
    const int nProgram = pNumeric->GetValue();
    // Compares with the number in effect and reports success without opening an undo group when
    // nothing would change.
    if (nProgram == GetProgram())
        return true;
    pTransaction->Begin(MIDIUNDO_CHANGE_INSTRUMENT);
    // The order matters: a following event changes its instrument even if it is also linked to a
    // chunk. The chunk comes next, and the operation serves events that have neither.
    if (FollowsInstrument() && m_pInstrument)
        m_pInstrument->ChangeProgram(pTransaction, nProgram);
    else if (IMidiEventChunk* pChunk = GetLinkedChunk())
        pChunk->ChangeEventValue(pTransaction, nProgram);
    else
        MidiPerform(pTransaction, new COpMidiPChChg(this, nProgram, FollowsInstrument()));
    pTransaction->End();
    return true;
}

CString CMidiProgramChange::GetParamLabel(int nIndex) const
{
    if (nIndex == MIDIPARAM_P1)
        return CString("Instrument");
    return CMidiEvent::GetParamLabel(nIndex);
}

CString CMidiProgramChange::GetParamText(int nIndex, int nMode) const
{
    if (nIndex == MIDIPARAM_P1)
        return GetProgramName();
    return CMidiEvent::GetParamText(nIndex, nMode);
}

int CMidiProgramChange::GetChannel() const
{
    // The channel comes from the instrument: the staff slot if it has a staff, otherwise its own
    // channel, and -1 without an instrument.
    if (!m_pInstrument)
        return -1;
    int nSlot = -1;
    if (m_pInstrument->GetStaff(&nSlot))
        return nSlot;
    return m_pInstrument->GetChannel();
}

void CMidiProgramChange::OnMoved(EditTransaction* pTransaction)
{
    // A move can alter which program applies from where, so the part's ChangeChannel runs again;
    // an event outside any part is left alone.
    if (CMidiPart* pPart = GetPart())
        pPart->ChangeChannel(pTransaction);
}

void CMidiProgramChange::RelinkInstrument(EditTransaction* pTransaction)
{
    if (CMidiPart* pPart = GetPart())
        pPart->ChangeChannel(pTransaction);
}

void CMidiProgramChange::Delete(EditTransaction* pTransaction)
{
    if (!pTransaction)
        return;
    IMidiEventChunk* pChunk = GetLinkedChunk();
    // An unlinked event that follows its instrument stays in place when its track has a staff. The
    // method returns before opening a group, so the refusal leaves nothing in the transaction.
    if (!pChunk && FollowsInstrument()) {
        CMidiTrack* pTrack = GetTrack();
        if (pTrack && pTrack->GetStaff())
            return;
    }
    pTransaction->Begin(MIDIUNDO_DELETE_MIDI_EVENT);
    if (pChunk) {
        pChunk->DeleteChunk(pTransaction);
    } else {
        MidiPerform(pTransaction, new COpMidiPChChg(this, GetProgram(), FollowsInstrument()));
        CMidiEvent::Delete(pTransaction);
    }
    pTransaction->End();
}

CMidiTrackEvent* CMidiProgramChange::InsertCopy(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime)
{
    // Forcing is requested just for a measure without a score measure; elsewhere the copy is
    // created through the score.
    const bool bForce = pMeasure && !pMeasure->GetScoreMeasure();
    return MidiInsertProgramChange(pTransaction, pMeasure, m_pInstrument, nTime, bForce, 0);
}

// --- insertion -------------------------------------------------------------------

CMidiControlEvent* MidiInsertControlEvent(EditTransaction* pTransaction, CMidiMeasure* pMeasure,
                                          CMidiInstrument* pInstrument, int nTime, int nController, int nValue)
{
    if (!pTransaction || !pMeasure)
        return nullptr;
    // The score service's result is cast to the expected type, so the caller gets null if it is
    // anything else. The other insert functions below handle a linked measure in the same way.
    if (pMeasure->GetScoreMeasure())
        return dynamic_cast<CMidiControlEvent*>(
            InsertIntoScore(pTransaction, pMeasure, pInstrument, nTime, MIDISCORE_CONTROL, nController, nValue));
    return InsertIntoMidi<CMidiControlEvent>(pTransaction, pMeasure, pInstrument, nTime, MIDI_STATUS_CONTROL,
                                             [&](CMidiControlEvent& event) {
                                                 event.ChangeControl(pTransaction, nController, nValue);
                                             });
}

CMidiChannelPressure* MidiInsertChannelPressure(EditTransaction* pTransaction, CMidiMeasure* pMeasure,
                                                CMidiInstrument* pInstrument, int nTime, int nPressure)
{
    if (!pTransaction || !pMeasure)
        return nullptr;
    if (pMeasure->GetScoreMeasure())
        return dynamic_cast<CMidiChannelPressure*>(InsertIntoScore(pTransaction, pMeasure, pInstrument, nTime,
                                                                   MIDISCORE_CHANNEL_PRESSURE, nPressure, 0));
    CMidiTrackEvent* pNew = BeginInsertion(pTransaction, pMeasure, nTime, MIDI_STATUS_CHANNEL_PRESSURE, 0);
    auto* pEvent = dynamic_cast<CMidiChannelPressure*>(pNew);
    // CMidiKeyPressure derives from CMidiChannelPressure, so the cast above succeeds for it as
    // well. This extra test, which InsertIntoMidi does not have, keeps a key pressure from
    // receiving the values.
    if (pEvent && !dynamic_cast<CMidiKeyPressure*>(pNew)) {
        pEvent->ChangeInstrument(pTransaction, pInstrument);
        pEvent->ChangePressure(pTransaction, nPressure);
    }
    EndInsertion(pTransaction);
    return pEvent;
}

CMidiKeyPressure* MidiInsertKeyPressure(EditTransaction* pTransaction, CMidiMeasure* pMeasure,
                                        CMidiInstrument* pInstrument, int nTime, int nKey, int nPressure)
{
    if (!pTransaction || !pMeasure)
        return nullptr;
    if (pMeasure->GetScoreMeasure())
        return dynamic_cast<CMidiKeyPressure*>(InsertIntoScore(pTransaction, pMeasure, pInstrument, nTime,
                                                               MIDISCORE_KEY_PRESSURE, nKey, nPressure));
    return InsertIntoMidi<CMidiKeyPressure>(pTransaction, pMeasure, pInstrument, nTime, MIDI_STATUS_KEY_PRESSURE,
                                            [&](CMidiKeyPressure& event) {
                                                // Both values go through the Change methods, so
                                                // setting up the new event is part of the same
                                                // transaction as its insertion.
                                                event.ChangeKey(pTransaction, nKey);
                                                event.ChangePressure(pTransaction, nPressure);
                                            });
}

CMidiPitchBend* MidiInsertPitchBend(EditTransaction* pTransaction, CMidiMeasure* pMeasure,
                                    CMidiInstrument* pInstrument, int nTime, int nBend)
{
    if (!pTransaction || !pMeasure)
        return nullptr;
    if (pMeasure->GetScoreMeasure())
        return dynamic_cast<CMidiPitchBend*>(
            InsertIntoScore(pTransaction, pMeasure, pInstrument, nTime, MIDISCORE_PITCH_BEND, nBend, 0));
    return InsertIntoMidi<CMidiPitchBend>(pTransaction, pMeasure, pInstrument, nTime, MIDI_STATUS_PITCH_BEND,
                                          [&](CMidiPitchBend& event) { event.ChangeBend(pTransaction, nBend); });
}

CMidiProgramChange* MidiInsertProgramChange(EditTransaction* pTransaction, CMidiMeasure* pMeasure,
                                            CMidiInstrument* pInstrument, int nTime, bool bForce, int nProgram)
{
    if (!pTransaction || !pMeasure)
        return nullptr;
    // bForce sends the event down the MIDI path even when the measure has a score measure.
    if (pMeasure->GetScoreMeasure() && !bForce)
        return dynamic_cast<CMidiProgramChange*>(
            InsertIntoScore(pTransaction, pMeasure, pInstrument, nTime, MIDISCORE_PROGRAM_CHANGE, nProgram, 0));
    return InsertIntoMidi<CMidiProgramChange>(
        pTransaction, pMeasure, pInstrument, nTime, MIDI_STATUS_PROGRAM, [&](CMidiProgramChange& event) {
            // The instrument's program takes precedence over nProgram: with an instrument on
            // program 40 and nProgram 0, the event gets 40. nProgram counts only without an
            // instrument. bForce takes the place that FollowsInstrument() has in the other uses of
            // this operation.
            const int nValue = pInstrument ? pInstrument->GetProgram() : nProgram;
            MidiPerform(pTransaction, new COpMidiPChChg(&event, nValue, bForce));
        });
}

} // namespace bv
