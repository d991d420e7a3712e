/*
 * Shared steps for the MIDI event classes: text and data conversion, lookups, and the handling of
 * undo groups. Insertion is split in two: BeginInsertion opens a group and returns the bare event,
 * the caller sets its values, and EndInsertion closes the group, so that all of it is undone
 * together. MidiInsertForScore instead opens and closes its own group around a call to the
 * registered score service. MidiPerform joins a group that is already open and makes one only when
 * there is none.
 */
#include "MIDI/MidiEventHelpers.h"

#include "MIDI/MidiByteBuffer.h"
#include "MIDI/MidiEventLinks.h"
#include "MIDI/MidiInstrument.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiOperations.h"
#include "MIDI/MidiParams.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiSeams.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTrack.h"
#include "MIDI/MidiTrackEvent.h"

#include "Score/Model/EditTransaction.h"

#include <algorithm>

namespace bv {

CString MidiLoadText(UINT nId)
{
    CString str;
    str.LoadString(nId);
    return str;
}

CString MidiDecimal(int nValue)
{
    CString str;
    str.Format("%d", nValue);
    return str;
}

bool MidiChangeInGroup(EditTransaction* pTransaction, int nUndoName, const std::function<void()>& change)
{
    if (!pTransaction)
        return false;
    pTransaction->Begin(nUndoName);
    change();
    pTransaction->End();
    return true;
}

CMidiParam* MidiNewDataParam(const std::vector<BYTE>& bytes, CMidiTrackEvent* pEvent)
{
    return new CMidiHexDataParam(static_cast<int>(bytes.size()), bytes.data(), pEvent, MIDIPARAM_P1, CString());
}

CString MidiDataText(const std::vector<BYTE>& bytes, const CMidiTrackEvent* pEvent)
{
    if (bytes.empty())
        return CString();
    CMidiHexDataParam param(static_cast<int>(bytes.size()), bytes.data(), const_cast<CMidiTrackEvent*>(pEvent),
                            MIDIPARAM_P1, CString());
    return param.GetText();
}

bool MidiReadData(int nLength, MidiByteBuffer& reader, std::vector<BYTE>& data)
{
    // The negative test also protects the cast below, where a negative length would turn into a
    // huge size.
    if (nLength < 0 || reader.GetRemaining() < nLength)
        return false;
    // Bytes go into a local vector first and are swapped in at the end, so a failed read leaves
    // the caller's data as it was.
    std::vector<BYTE> bytes(static_cast<size_t>(nLength));
    if (!reader.ReadBytes(nLength, bytes.data()))
        return false;
    data.swap(bytes);
    return true;
}

bool MidiPerform(EditTransaction* pTransaction, CAtomOperation* pAtom)
{
    if (!pTransaction) {
        // The atom belongs to this function from the call on, so it must be deleted when it cannot
        // be performed.
        delete pAtom;
        return false;
    }
    // Remembered before Begin changes the depth, so that End is called only for a group opened
    // here.
    const bool bOpen = pTransaction->GetDepth() == 0;
    if (bOpen)
        pTransaction->Begin(MIDIUNDO_CHANGE_MIDI_EVENT);
    const bool bDone = pTransaction->Perform(pAtom);
    if (bOpen)
        pTransaction->End();
    return bDone;
}

DWORD MidiChannelStatusWord(int nStatus, const CMidiInstrument* pInstrument)
{
    DWORD dw = static_cast<DWORD>(nStatus) & 0xFF;
    if (!pInstrument)
        return dw;
    // Example: status 0xB0 with channel 2 and port 1 gives 0x010000B2. Without an instrument only
    // the status byte is returned.
    dw |= static_cast<DWORD>(pInstrument->GetChannel() & 0x0F);
    const int nPort = pInstrument->GetPort();
    if (nPort >= 0 && nPort <= 0x7F)
        dw |= static_cast<DWORD>(nPort) << 24;
    return dw;
}

bool MidiMeasureIsScoreLinked(const CMidiMeasure* pMeasure)
{
    if (!pMeasure || !pMeasure->GetScoreMeasure())
        return false;
    CMidiSystem* pSystem = pMeasure->GetSystem();
    return pSystem && pSystem->GetScoreSystem();
}

CMidiSystem* MidiSystemContaining(const CMidiPart* pPart, int nTime)
{
    CMidiSystem* pSystem = pPart ? pPart->FindSystemAt(nTime, 0) : nullptr;
    // The found system is checked against the time again, because a lookup result alone does not
    // prove that the time lies inside it. The end is exclusive: a system from 1920 to 3840 does
    // not contain 3840.
    if (!pSystem || nTime < pSystem->GetStartTime() || nTime >= pSystem->GetEndTime())
        return nullptr;
    return pSystem;
}

int MidiTransposedKey(int nKey, const CMidiInstrument* pInstrument)
{
    const int nTransposed = nKey + (pInstrument ? pInstrument->GetTransposition() : 0);
    // Key 120 with a transposition of 12 gives 132 and is held at 127.
    return std::clamp(nTransposed, 0, 127);
}

// The group is still open on return, even when the result is null, so each call needs a matching
// EndInsertion. The transaction and the measure must not be null.
CMidiTrackEvent* BeginInsertion(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime, int nStatus,
                                int nSubType, bool bClearRepeat, bool bAdjustEnd)
{
    pTransaction->Begin(MIDIUNDO_INSERT_MIDI_EVENT);
    if (bClearRepeat)
        pMeasure->SetRepeatLast(pTransaction, false);
    // The id is drawn before the insertion because neither branch below hands back the event; the
    // search by this id finds it afterwards.
    const int nId = static_cast<int>(pTransaction->NewObjectId());
    if (pTransaction->IsRecording())
        pTransaction->Perform(new COpMidiEventIns(pMeasure, static_cast<UINT>(nId), nTime, nStatus, nSubType));
    else
        pMeasure->InsertNewEvent(nId, nTime, nStatus, nSubType);
    // Done inside the open group, so undoing the insertion also takes back the moved end of track.
    if (bAdjustEnd) {
        if (CMidiTrack* pTrack = pMeasure->GetTrack())
            pTrack->AdjustEndOfTrack(pTransaction);
    }
    if (CMidiTrackEvent* pEvent = pMeasure->FindEventById(nId))
        return pEvent;
    // Tempo and time-signature events sit in the first measure of their system.
    CMidiSystem* pSystem = pMeasure->GetSystem();
    CMidiMeasure* pFirst = pSystem ? pSystem->GetFirstMeasure() : nullptr;
    return pFirst ? pFirst->FindEventById(nId) : nullptr;
}

void EndInsertion(EditTransaction* pTransaction)
{
    pTransaction->End();
}

CMidiTrackEvent* MidiInsertForScore(EditTransaction* pTransaction,
                                    const std::function<CMidiTrackEvent*(IMidiScoreEventService&)>& insert)
{
    pTransaction->Begin(MIDIUNDO_INSERT_MIDI_EVENT);
    CMidiTrackEvent* pEvent = nullptr;
    // Without a registered service the group opens and closes empty and the result is null.
    if (IMidiScoreEventService* pService = GetMidiScoreEventService())
        pEvent = insert(*pService);
    pTransaction->End();
    return pEvent;
}

int MidiScoreTimeIn(const CMidiMeasure* pMeasure, int nTime)
{
    CMidiSystem* pSystem = pMeasure->GetSystem();
    return pSystem ? pSystem->TicksToScoreTime(nTime) : 0;
}

} // namespace bv
