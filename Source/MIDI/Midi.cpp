/*
 * Holds a MIDI sequence as an ordered list of owned parts and ties it to its document, score
 * partner and play engine. Structural changes call StopForEdit before touching the list, then
 * renumber the parts and send hints to the document's views. Questions about measures and beats
 * are answered by the first part, whose layout stands for the whole sequence. Playback goes
 * through an engine made on first use, and the start, stop and state methods mostly act on it only
 * while it is the current one. Without a document there are no view hints, no object ids and no
 * transaction.
 */
#include "MIDI/Midi.h"

#include "MIDI/MidiHints.h"
#include "MIDI/MidiInstrument.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiOperations.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiSeams.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTempoEvents.h"
#include "MIDI/MidiTrack.h"

#include "Score/Model/EditTransaction.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace bv {

namespace midiseq {

constexpr int kNameInsertInstrument = 44179;
constexpr int kDefaultMicrosecondsPerQuarter = 600000; // quarter = 100

// One snap command as arguments for GetNoteValueTicks: the note value code and the tuplet ratio
// multiplier/divisor.
struct SnapEntry
{
    int command;
    int code;
    int multiplier;
    int divisor;
};

// With a division of 480 the eighth triplet gives (1920 >> 3) * 2 / 3 = 160 ticks.
constexpr SnapEntry kSnapTable[] = {
    {MIDISNAP_WHOLE, 2, 1, 1},           {MIDISNAP_HALF, 3, 1, 1},
    {MIDISNAP_EIGHTH, 5, 1, 1},          {MIDISNAP_EIGHTH_TRIPLET, 5, 2, 3},
    {MIDISNAP_QUARTER, 4, 1, 1},         {MIDISNAP_SIXTEENTH, 6, 1, 1},
    {MIDISNAP_SIXTEENTH_TRIPLET, 6, 2, 3}, {MIDISNAP_32ND, 7, 1, 1},
    {MIDISNAP_32ND_TRIPLET, 7, 2, 3},
};

} // namespace midiseq

CMidi::CMidi()
{
    EnsureMidiOpPathLookup();
    // The ports keep the unset mark until AttachToScore copies the score's volumes or a setter is
    // called.
    std::fill(std::begin(m_portLeftVolumes), std::end(m_portLeftVolumes), kMidiUnsetPortVolume);
    std::fill(std::begin(m_portRightVolumes), std::end(m_portRightVolumes), kMidiUnsetPortVolume);
}

CMidi::~CMidi()
{
    NotifyMidiSequenceGone(this);
    // With the engine detached first, the StopForEdit call inside each RemovePart below has
    // nothing left to do.
    DetachPlayEngine();
    // A tempo event in a measure goes with its part; a detached one here.
    while (!m_parts.empty())
        RemovePart(m_parts.front(), true);
    delete m_pTempo;
    m_pTempo = nullptr;
    CMidiSyncObject::Detach();
}

void CMidi::ForEachChild(const std::function<void(CMidiRangeSelectionObject*)>& fn)
{
    // The copy lets fn insert or remove parts without upsetting the loop. A part still to come
    // must not be deleted by fn, since the copy would still lead to it.
    const std::vector<CMidiPart*> parts = m_parts;
    for (CMidiPart* pPart : parts) {
        if (pPart)
            fn(pPart);
    }
}

void CMidi::SelectRange(int nStart, int nEnd, std::uint32_t nChannelMask)
{
    // The parts are given the stored range, as SetRangeForEnd has set it against the end time, not
    // the raw arguments.
    SetRangeForEnd(nStart, nEnd, GetEndTime());
    for (CMidiPart* pPart : m_parts) {
        if (pPart)
            pPart->SelectRange(m_nRangeStart, m_nRangeEnd, nChannelMask);
    }
}

void CMidi::NotifyViews(int nHint, CObject* pHint)
{
    if (m_pDocument)
        m_pDocument->UpdateMidiViews(nHint, pHint);
}

// --- binding -------------------------------------------------------------------

void CMidi::ResetForDocument(IMidiDocument* pDoc)
{
    StopForEdit();
    m_pDocument = pDoc;
    // Runs after the document is set, so a tempo event made by RebuildTempo takes its id from the
    // new document's counter.
    RemoveAllParts();
    m_nDivision = kMidiDefaultDivision;
}

void CMidi::AttachToScore(CScoreSyncObject* pScoreObject)
{
    StopForEdit();
    // Attaching the same partner again keeps the existing parts. Null, or a partner that is not an
    // IMidiScore, is stored, and the parts stay as they are.
    if (pScoreObject && GetScorePartner() == pScoreObject)
        return;
    // Has to precede RemoveAllParts: RebuildTempo asks GetScore for the default tempo, and that
    // reads the partner set here.
    SetScorePartner(pScoreObject);
    IMidiScore* pScore = dynamic_cast<IMidiScore*>(pScoreObject);
    if (!pScore)
        return;
    IMidiDocument* pDoc = pScore->GetMidiDocument();
    StopForEdit();
    m_pDocument = pDoc;
    RemoveAllParts();
    m_nDivision = kMidiDefaultDivision;
    pScore->LinkMidi(this);
    for (int nPort = 0; nPort < kMidiPortCount; ++nPort) {
        m_portLeftVolumes[nPort] = pScore->GetPortLeftVolume(nPort);
        m_portRightVolumes[nPort] = pScore->GetPortRightVolume(nPort);
    }
    if (IScoreMidiSynchroniser* pSync = GetScoreMidiSynchroniser()) {
        // A failed build may leave some parts behind, so they are all dropped.
        if (!pSync->BuildParts(this, pScore))
            RemoveAllParts();
    }
    // Comes last because it reaches the instruments through the tracks that BuildParts has just
    // made.
    SetFixedChannels(GetMidiPortManager()->IsVstDeviceOpen());
}

// --- ids and editing context ---------------------------------------------------------

int CMidi::NextObjectId()
{
    // The counter belongs to the document and is raised before use, so a counter at 7 gives id 8.
    // Without a document each id is 0, and such ids do not tell objects apart.
    UINT* pCounter = GetObjectIdCounter();
    return pCounter ? static_cast<int>(++*pCounter) : 0;
}

UINT* CMidi::GetObjectIdCounter() const
{
    return m_pDocument ? m_pDocument->GetObjectIdCounter() : nullptr;
}

EditTransaction* CMidi::GetDocumentTransaction() const
{
    return m_pDocument ? m_pDocument->GetTransaction() : nullptr;
}

// --- parts -------------------------------------------------------------------------------

int CMidi::GetPartIndex(const CMidiPart* pPart) const
{
    if (!pPart)
        return -1;
    // The index stored in the part is believed only if that slot really holds the part. It can be
    // stale between a change of the list and RenumberParts, and then the list is searched.
    const int nIndex = pPart->GetIndex();
    if (nIndex >= 0 && nIndex < GetPartCount() && m_parts[static_cast<size_t>(nIndex)] == pPart)
        return nIndex;
    const auto it = std::find(m_parts.begin(), m_parts.end(), pPart);
    return it == m_parts.end() ? -1 : static_cast<int>(it - m_parts.begin());
}

CMidiPart* CMidi::FindPartById(int nId) const
{
    for (CMidiPart* pPart : m_parts) {
        if (pPart->GetId() == nId)
            return pPart;
    }
    return nullptr;
}

// Null asks for the first part, so a walk can start with it. The last part, or one that is not in
// the list, gives null.
CMidiPart* CMidi::GetNextPart(const CMidiPart* pPart) const
{
    if (!pPart)
        return m_parts.empty() ? nullptr : m_parts.front();
    const int nIndex = GetPartIndex(pPart);
    return nIndex < 0 || nIndex + 1 >= GetPartCount() ? nullptr : m_parts[static_cast<size_t>(nIndex + 1)];
}

// The mirror of GetNextPart: null gives the last part, and the first or an unknown part gives
// null.
CMidiPart* CMidi::GetPreviousPart(const CMidiPart* pPart) const
{
    if (!pPart)
        return m_parts.empty() ? nullptr : m_parts.back();
    const int nIndex = GetPartIndex(pPart);
    return nIndex <= 0 ? nullptr : m_parts[static_cast<size_t>(nIndex - 1)];
}

// Call it after each change of the list, with the first changed position. Track numbers run on
// across parts: if the part before starts at 3 and has 2 tracks, the part at nFrom starts at 5.
// When the last part was removed, nFrom equals the count and nothing is left to renumber.
void CMidi::RenumberParts(int nFrom)
{
    for (size_t i = static_cast<size_t>(std::max(0, nFrom)); i < m_parts.size(); ++i)
        m_parts[i]->SetIndex(static_cast<int>(i));
    if (nFrom < GetPartCount()) {
        CMidiPart* pFirst = m_parts[static_cast<size_t>(std::max(0, nFrom))];
        CMidiPart* pBefore = GetPreviousPart(pFirst);
        pFirst->SetFirstTrackNumber(pBefore ? pBefore->GetFirstTrackNumber() + pBefore->GetTrackCount() : 0);
        pFirst->RenumberFirstTrackNumbers();
    }
}

CMidiPart* CMidi::InsertNewPart(int nIndex)
{
    auto* pPart = new CMidiPart(NextObjectId(), this);
    InsertPart(nIndex, pPart);
    // Reset runs once the part is in the list, so views get the insert hint before it.
    pPart->Reset();
    return pPart;
}

// The sequence takes ownership of the part. An index out of range is clamped, so -1 inserts at the
// front and a large one appends.
bool CMidi::InsertPart(int nIndex, CMidiPart* pPart)
{
    if (!pPart)
        return false;
    StopForEdit();
    nIndex = std::clamp(nIndex, 0, GetPartCount());
    m_parts.insert(m_parts.begin() + nIndex, pPart);
    RenumberParts(nIndex);
    if (m_pDocument) {
        CMidiPartInsertHint hint(pPart);
        NotifyViews(MIDIHINT_PART_INSERTED, &hint);
    }
    return true;
}

// Views hear of the removal twice: first with the part still in the list, then with it gone from
// the list but not yet deleted, so the pointer in both hints is valid. With bDelete false the part
// passes to the caller.
void CMidi::RemovePart(CMidiPart* pPart, bool bDelete)
{
    const int nIndex = GetPartIndex(pPart);
    if (nIndex < 0)
        return;
    StopForEdit();
    const int nId = pPart->GetId();
    {
        CMidiPartRemoveHint hint(pPart, nId);
        NotifyViews(MIDIHINT_PART_REMOVING, &hint);
    }
    m_parts.erase(m_parts.begin() + nIndex);
    RenumberParts(nIndex);
    {
        CMidiPartRemoveHint hint(pPart, nId);
        NotifyViews(MIDIHINT_PART_REMOVED, &hint);
    }
    if (bDelete)
        delete pPart;
}

void CMidi::RemoveAllParts()
{
    // A tempo event in a measure goes with it (and is forgotten); a new one
    // is made below.
    while (!m_parts.empty())
        RemovePart(m_parts.front(), true);
    RebuildTempo();
}

// Drum tracks are removed from the other parts first, so the given part ends up as the one that
// has one. Null removes them from every part.
void CMidi::SetDrumTrackPart(CMidiPart* pPart)
{
    const std::vector<CMidiPart*> parts = m_parts;
    for (CMidiPart* pOther : parts) {
        if (pOther != pPart)
            pOther->RemoveDrumTrack();
    }
    if (pPart)
        pPart->GetOrCreateDrumTrack();
}

// --- tracks across parts -------------------------------------------------------------------

CMidiTrack* CMidi::GetFirstTrack() const
{
    CMidiPart* pPart = m_parts.empty() ? nullptr : m_parts.front();
    return pPart ? pPart->GetFirstTrack() : nullptr;
}

// Goes on to the next part after a part's last track. Null, or a track whose part is not in this
// sequence, starts again at the first track.
CMidiTrack* CMidi::GetNextTrack(const CMidiTrack* pTrack) const
{
    CMidiPart* pPart = pTrack ? pTrack->GetPart() : nullptr;
    if (!pPart || GetPartIndex(pPart) < 0)
        return GetFirstTrack();
    const int nIndex = pPart->GetTrackIndex(pTrack);
    if (nIndex >= 0 && nIndex + 1 < pPart->GetTrackCount())
        return pPart->GetTrack(nIndex + 1);
    CMidiPart* pNext = GetNextPart(pPart);
    return pNext ? pNext->GetFirstTrack() : nullptr;
}

// The mirror of GetNextTrack: null or a foreign track starts at the last track of the last part.
CMidiTrack* CMidi::GetPreviousTrack(const CMidiTrack* pTrack) const
{
    CMidiPart* pPart = pTrack ? pTrack->GetPart() : nullptr;
    if (!pPart || GetPartIndex(pPart) < 0) {
        CMidiPart* pLast = m_parts.empty() ? nullptr : m_parts.back();
        return pLast && pLast->GetTrackCount() > 0 ? pLast->GetTrack(pLast->GetTrackCount() - 1) : nullptr;
    }
    const int nIndex = pPart->GetTrackIndex(pTrack);
    if (nIndex > 0)
        return pPart->GetTrack(nIndex - 1);
    CMidiPart* pPrevious = GetPreviousPart(pPart);
    return pPrevious && pPrevious->GetTrackCount() > 0 ? pPrevious->GetTrack(pPrevious->GetTrackCount() - 1)
                                                        : nullptr;
}

// --- time and tempo ---------------------------------------------------------------------------

int CMidi::GetEndTime() const
{
    // The longest part decides; a sequence without parts ends at 0.
    int nEnd = 0;
    for (CMidiPart* pPart : m_parts)
        nEnd = std::max(nEnd, pPart->GetEndTime());
    return nEnd;
}

int CMidi::GetMeasureCount() const
{
    if (m_parts.empty())
        return 0;
    int nMeasure = 0;
    int nBeat = 0;
    int nTick = 0;
    m_parts.front()->TimeToPosition(GetEndTime(), nMeasure, nBeat, nTick);
    // Measures count from 0, so an end exactly on the start of measure 4 means 4 measures, while
    // an end at beat 2 of measure 4 means 5.
    return nMeasure + (nBeat != 0 || nTick != 0 ? 1 : 0);
}

void CMidi::TimeToMeasureBeat(int nTime, int& nMeasure, int& nBeat, int& nTick) const
{
    // The results stay zero when there is no part to ask.
    nMeasure = nBeat = nTick = 0;
    if (!m_parts.empty())
        m_parts.front()->TimeToPosition(nTime, nMeasure, nBeat, nTick);
}

int CMidi::MeasureBeatToTime(int nMeasure, int nBeat, int nTick) const
{
    return m_parts.empty() ? 0 : m_parts.front()->PositionToTime(nMeasure, nBeat, nTick);
}

CString CMidi::FormatTime(int nTime) const
{
    return m_parts.empty() ? CString() : m_parts.front()->FormatTime(nTime);
}

int CMidi::ParseTime(const CString& strText) const
{
    return m_parts.empty() ? 0 : m_parts.front()->ParseTime(strText);
}

// Code 1 is twice a whole note, code 2 a whole note, and each further code halves it. With a
// division of 480, code 1 gives 3840, code 2 gives 1920, code 4 gives 480 and code 7 gives 60.
// Codes outside 1 to 32 give 0, which also keeps the shift below the width of an int.
int CMidi::NoteValueTicks(int nCode) const
{
    if (nCode == 1)
        return m_nDivision * 8;
    if (nCode < 2 || nCode - 2 >= 31)
        return 0;
    return (m_nDivision * 4) >> (nCode - 2);
}

int CMidi::GetNoteValueTicks(int nMultiplier, int nDivisor, int nCode, int nDots) const
{
    const int nBase = NoteValueTicks(nCode);
    int nSum = nBase;
    int nAdd = nBase;
    // Each dot adds half of what was added before: a quarter of 480 becomes 720 with one dot and
    // 840 with two.
    for (int i = 0; i < nDots; ++i) {
        nAdd /= 2;
        nSum += nAdd;
    }
    // Multiplying before dividing keeps the precision of the tuplet ratio; a divisor of 0 means no
    // ratio.
    return nDivisor != 0 ? nSum * nMultiplier / nDivisor : nSum;
}

int MidiTicksToMilliseconds(int nDivision, int nTicks, int nMicrosecondsPerQuarter)
{
    if (nDivision == 0)
        return 0;
    // 960 ticks at division 480 and 500000 microseconds per quarter give 1000 ms. The product
    // needs 64 bits: at that tempo it leaves the range of an int from 4295 ticks on. Fractions of
    // a millisecond are cut off.
    const std::int64_t nValue = static_cast<std::int64_t>(nTicks) * nMicrosecondsPerQuarter / nDivision / 1000;
    return static_cast<int>(nValue);
}

int CMidi::TicksToMilliseconds(int nTicks) const
{
    // One tempo is used for the whole span, without regard to later tempo events. The fallback of
    // 500000 is MIDI's default of 120 quarters a minute.
    const int nTempo = m_pTempo ? m_pTempo->GetMicrosecondsPerQuarter() : 500000;
    return MidiTicksToMilliseconds(m_nDivision, nTicks, nTempo);
}

CMidiTempo* CMidi::FindTempoAt(int nTime) const
{
    CMidiTrack* pTrack = GetFirstTrack();
    if (!pTrack)
        return nullptr;
    // Meta type 0x51 is the Set Tempo event of Standard MIDI Files; only the first track is
    // searched.
    return dynamic_cast<CMidiTempo*>(pTrack->FindEventBefore(nTime, MIDI_STATUS_META, 0x51));
}

// Makes the tempo event if there is none and, when there is a score, puts it at time 0 in the
// first measure of the first track. An existing event keeps its value. Without a score or a first
// measure the method returns early and the event is not moved.
void CMidi::RebuildTempo()
{
    IMidiScore* pScore = GetScore();
    if (!m_pTempo) {
        m_pTempo = new CMidiTempo(NextObjectId());
        int nMicroseconds = midiseq::kDefaultMicrosecondsPerQuarter;
        if (pScore) {
            const double dQuarters = pScore->GetDefaultTempoInQuarters();
            // A default of 120 quarters a minute gives 500000 microseconds; zero or less keeps the
            // built-in default.
            if (dQuarters > 0)
                nMicroseconds = static_cast<int>(std::lround(60000000.0 / dQuarters));
        }
        m_pTempo->SetValue(nMicroseconds);
    }
    if (!pScore)
        return;
    CMidiTrack* pTrack = GetFirstTrack();
    CMidiMeasure* pFirst = pTrack ? pTrack->GetFirstMeasure() : nullptr;
    if (!pFirst)
        return;
    CMidiMeasure* pCurrent = m_pTempo->GetMeasure();
    // Taken out without being deleted, because the same event is put into the first measure below.
    if (pCurrent && pCurrent != pFirst)
        pCurrent->RemoveEvent(m_pTempo, false);
    m_pTempo->SetTimes(0, 0);
    // An event already in the first measure is only sorted in again at its new time; otherwise it
    // is added.
    if (m_pTempo->GetMeasure() == pFirst)
        pFirst->InsertEventSorted(m_pTempo, nullptr);
    else
        pFirst->AddEvent(m_pTempo);
}

void CMidi::ChangeDivision(EditTransaction* pTransaction, int nTicks)
{
    if (nTicks == m_nDivision || nTicks <= 0 || !pTransaction)
        return;
    if (!GetScore()) {
        const std::vector<CMidiPart*> parts = m_parts;
        for (CMidiPart* pPart : parts) {
            // Without a score, each part gets enough systems to cover its old end time at the new
            // division. With an end of 7680 and two systems that now measure 1920 each, 3840 ticks
            // are left over and two systems are appended.
            int nRest = pPart->GetEndTime();
            for (CMidiSystem* pSystem = pPart->GetFirstSystem(); pSystem; pSystem = pSystem->GetNext())
                nRest -= pSystem->GetLengthFromTimeSignature(nTicks);
            CMidiSystem* pLast = pPart->GetLastSystem();
            const int nLength = pLast ? pLast->GetLengthFromTimeSignature(nTicks) : 0;
            // The test on nLength prevents an endless loop, since a length of 0 would never use up
            // the rest.
            while (nLength > 0 && nRest > 0) {
                pPart->GetOrAppendSystem(pPart->GetEndTime() + 1, 0);
                nRest -= nLength;
            }
        }
    }
    pTransaction->Begin(0);
    pTransaction->Perform(new COpMidiDivisionChg(this, nTicks));
    pTransaction->End();
}

void CMidi::ApplyDivision(int nTicks)
{
    if (nTicks <= 0)
        return;
    const int nOld = m_nDivision;
    // Set before the parts convert, so they find the new division in the sequence and receive the
    // old one as the argument.
    m_nDivision = nTicks;
    const std::vector<CMidiPart*> parts = m_parts;
    for (CMidiPart* pPart : parts)
        pPart->ChangeDivision(nOld);
}

// --- snap, position and range ---------------------------------------------------------------

void CMidi::SetSnapCommand(int nCommand)
{
    m_nSnapCommand = nCommand;
    if (nCommand == MIDISNAP_NONE) {
        // A grid of one tick leaves each time as it is.
        m_nSnapGrid = 1;
        return;
    }
    for (const midiseq::SnapEntry& entry : midiseq::kSnapTable) {
        if (entry.command == nCommand) {
            // The grid is worked out in ticks from the division at the time of the call.
            m_nSnapGrid = GetNoteValueTicks(entry.multiplier, entry.divisor, entry.code, 0);
            return;
        }
    }
    // A command that is not in the table gets code 9, which is 15 ticks at a division of 480.
    m_nSnapGrid = GetNoteValueTicks(1, 1, 9, 0);
}

int CMidi::GetPlayRangeStart() const
{
    if (m_bWholePiece || m_parts.empty())
        return 0;
    const int nCount = GetMeasureCount();
    if (nCount == 0)
        return -1;
    // The two range ends may be in either order, and both are clamped to existing measures. With
    // 10 measures and a range from 5 to 2, play starts at measure 2 and GetPlayRangeEnd gives the
    // start of measure 6.
    const int nMeasure = std::clamp(std::min(m_nRangeFirstMeasure, m_nRangeLastMeasure), 0, nCount - 1);
    return MeasureBeatToTime(nMeasure, 0, 0);
}

int CMidi::GetPlayRangeEnd() const
{
    // The end lies one tick past the last, and in the other case at the start of the measure after
    // the range. Without measures the result is -1.
    if (m_bWholePiece)
        return GetEndTime() + 1;
    const int nCount = GetMeasureCount();
    if (nCount == 0)
        return -1;
    const int nMeasure = std::clamp(std::max(m_nRangeFirstMeasure, m_nRangeLastMeasure), 0, nCount - 1);
    return MeasureBeatToTime(nMeasure + 1, 0, 0);
}

// --- playback ---------------------------------------------------------------------------------

IMidiPlayEngine* CMidi::GetPlayEngine(bool bWithRecorder)
{
    // The result stays null when no factory is set, so callers have to check it. The feeder is
    // ensured on each call, the recorder only when it is asked for.
    if (!m_pPlayEngine) {
        if (MidiPlayEngineFactory factory = GetMidiPlayEngineFactory())
            m_pPlayEngine = factory(this);
    }
    if (m_pPlayEngine) {
        m_pPlayEngine->EnsureFeeder();
        if (bWithRecorder)
            m_pPlayEngine->EnsureRecorder();
    }
    return m_pPlayEngine;
}

void CMidi::StartPlayback()
{
    IMidiPlayEngine* pEngine = GetPlayEngine(false);
    if (!pEngine)
        return;
    // StopPlayback and IsPlaying look only at the current engine, so it has to be made current
    // before it starts.
    if (!pEngine->IsCurrent())
        pEngine->MakeCurrent();
    pEngine->Start(false);
}

void CMidi::ResumePlayback()
{
    IMidiPlayEngine* pEngine = GetPlayEngine(false);
    if (!pEngine)
        return;
    if (!pEngine->IsCurrent())
        pEngine->MakeCurrent();
    // Differs from StartPlayback only in this flag, which asks for a resumed start.
    pEngine->Start(true);
}

// Gets the engine and its recorder ready and current, but does not start it.
void CMidi::PrepareRecording()
{
    IMidiPlayEngine* pEngine = GetPlayEngine(true);
    if (pEngine && !pEngine->IsCurrent())
        pEngine->MakeCurrent();
}

void CMidi::StopPlayback()
{
    // Uses the member rather than GetPlayEngine, so stopping does not create an engine.
    if (m_pPlayEngine && m_pPlayEngine->IsPlaying() && m_pPlayEngine->IsCurrent())
        m_pPlayEngine->Stop();
}

// Call this before parts or the document change. An engine that is playing is stopped if it is
// current, and its play range is recomputed either way.
void CMidi::StopForEdit()
{
    if (!m_pPlayEngine || !m_pPlayEngine->IsPlaying())
        return;
    if (m_pPlayEngine->IsCurrent())
        m_pPlayEngine->Stop();
    m_pPlayEngine->RecomputePlayRange();
}

void CMidi::ResetPlayback()
{
    if (m_pPlayEngine) {
        if (m_pPlayEngine->IsPlaying() && m_pPlayEngine->IsCurrent())
            m_pPlayEngine->Stop();
        // Unlike StopForEdit, this recomputes the range even when nothing is playing.
        m_pPlayEngine->RecomputePlayRange();
    }
    // Releases the sustain pedal, without which held notes could ring on after the stop.
    if (MidiInstrumentList* pList = GetInstrumentList())
        pList->SendSustainOff();
}

bool CMidi::IsPlaying() const
{
    return m_pPlayEngine && m_pPlayEngine->IsCurrent() && m_pPlayEngine->IsPlaying();
}

bool CMidi::IsPlaybackRunning() const
{
    return m_pPlayEngine && m_pPlayEngine->IsCurrent() && m_pPlayEngine->IsPlaying();
}

bool CMidi::IsPaused() const
{
    // Stopped away from the reset position counts as paused, whether or not the engine is current.
    return m_pPlayEngine && !m_pPlayEngine->IsPlaying() && !m_pPlayEngine->IsAtResetPosition();
}

bool CMidi::IsPlayingResumed() const
{
    return IsPlaying() && m_pPlayEngine->IsStartResumed();
}

void CMidi::DetachPlayEngine()
{
    IMidiPlayEngine* pEngine = m_pPlayEngine;
    // Cleared before the engine is told, so a call back into the sequence finds no engine to act
    // on.
    m_pPlayEngine = nullptr;
    if (pEngine)
        pEngine->DetachSequence();
}

// --- instruments ---------------------------------------------------------------------------------

MidiInstrumentList* CMidi::GetInstrumentList() const
{
    // The document's list takes precedence; m_pOwnInstruments serves only a sequence without a
    // document.
    return m_pDocument ? m_pDocument->GetInstrumentList() : m_pOwnInstruments;
}

CMidiInstrument* CMidi::CreateInstrument()
{
    // New instruments come from the document's list alone, so without a document the result is
    // null even if the sequence has a list of its own.
    MidiInstrumentList* pList = m_pDocument ? m_pDocument->GetInstrumentList() : nullptr;
    return pList ? pList->CreateInstrument() : nullptr;
}

CMidiInstrument* CMidi::CreateChannelInstrument(int nChannel)
{
    CMidiInstrument* pInstrument = CreateInstrument();
    if (!pInstrument)
        return nullptr;
    IMidiPortManager* pPorts = GetMidiPortManager();
    const int nPort = pPorts->GetFirstPort();
    pInstrument->SetProgram(0);
    pInstrument->SetTransposition(0);
    pInstrument->SetPort(nPort);
    pInstrument->SetChannel(nChannel);
    // Whether a channel is percussion depends on the port as well, so the first port is looked up
    // beforehand.
    pInstrument->SetPercussion(pPorts->IsPercussionChannel(nPort, nChannel));
    pInstrument->SetFixedChannel(true);
    return pInstrument;
}

bool CMidi::AssignChannelsIfNeeded()
{
    MidiInstrumentList* pList = GetInstrumentList();
    return pList ? pList->AssignChannelsIfNeeded() : false;
}

void CMidi::SetFixedChannels(bool bFixed)
{
    m_bFixedChannels = bFixed ? 1 : 0;
    // Only instruments used by some track are reached; one that several tracks share is simply set
    // more than once.
    for (CMidiPart* pPart : m_parts) {
        for (int i = 0; i < pPart->GetTrackCount(); ++i) {
            for (const auto& use : pPart->GetTrack(i)->GetInstrumentUses())
                use.first->SetFixedChannel(bFixed);
        }
    }
}

CMidiInstrument* CMidi::InsertInstrument(EditTransaction* pTransaction, CMidi* pMidi, int nProgram, int nPort,
                                         int nChannel, bool bPercussion, bool bFixedChannel)
{
    if (!pTransaction || !pMidi)
        return nullptr;
    pTransaction->Begin(midiseq::kNameInsertInstrument);
    // The id is reserved before the operation is performed, so the new instrument can be looked up
    // by it afterwards. The result is null if that lookup finds nothing.
    const UINT nId = pTransaction->NewObjectId();
    pTransaction->Perform(new COpMidiInstrumentIns(nId, nProgram, nPort, nChannel, bPercussion, bFixedChannel));
    pTransaction->End();
    MidiInstrumentList* pList = pMidi->GetInstrumentList();
    return pList ? pList->FindById(static_cast<int>(nId)) : nullptr;
}

// --- mixer values -----------------------------------------------------------------------------------

int CMidi::GetPortLeftVolume(int nPort) const
{
    // A port out of range reads as 0, and the setters ignore it.
    return nPort >= 0 && nPort < kMidiPortCount ? m_portLeftVolumes[nPort] : 0;
}

void CMidi::SetPortLeftVolume(int nPort, int nValue)
{
    if (nPort >= 0 && nPort < kMidiPortCount)
        m_portLeftVolumes[nPort] = nValue;
}

int CMidi::GetPortRightVolume(int nPort) const
{
    return nPort >= 0 && nPort < kMidiPortCount ? m_portRightVolumes[nPort] : 0;
}

void CMidi::SetPortRightVolume(int nPort, int nValue)
{
    if (nPort >= 0 && nPort < kMidiPortCount)
        m_portRightVolumes[nPort] = nValue;
}

void CMidi::SetTransposition(int nSemitones)
{
    // Limited to two octaves either way: 30 becomes 24.
    m_nTransposition = std::clamp(nSemitones, -24, 24);
}

// --- styles and groups ----------------------------------------------------------------------------

void CMidi::AddStyle(CMidiStyle* pStyle)
{
    if (!pStyle)
        return;
    // The style goes into the sequence's own list first and then to each part; RemoveStyle undoes
    // this in the opposite order.
    m_styles.AddStyle(pStyle);
    const std::vector<CMidiPart*> parts = m_parts;
    for (CMidiPart* pPart : parts)
        pPart->AddStyle(pStyle);
}

void CMidi::RemoveStyle(int nKind)
{
    const std::vector<CMidiPart*> parts = m_parts;
    for (CMidiPart* pPart : parts)
        pPart->RemoveStyle(nKind);
    m_styles.RemoveStyle(nKind);
}

void CMidi::ReapplyGroups()
{
    // Works on a copy of the list, so a part that changes the list while regrouping does not upset
    // the loop.
    const std::vector<CMidiPart*> parts = m_parts;
    for (CMidiPart* pPart : parts)
        pPart->ReapplyGroups();
}

void CMidi::FlushPendingUpdates(bool bReapply)
{
    const std::vector<CMidiPart*> parts = m_parts;
    for (CMidiPart* pPart : parts)
        pPart->FlushPendingUpdates(bReapply);
}

void CMidi::SetEventOrder(int nMode)
{
    for (CMidiPart* pPart : m_parts)
        pPart->SortEventsBy(nMode);
}

// --- score side ---------------------------------------------------------------------------------------

IMidiScore* CMidi::GetScore() const
{
    // Null without a partner, and also when the partner is not an IMidiScore, so callers have to
    // check the result.
    return dynamic_cast<IMidiScore*>(GetScorePartner());
}

void CMidi::RepaginateScore()
{
    if (IMidiScore* pScore = GetScore())
        pScore->Repaginate(nullptr);
}

bool CMidi::HasTrackView() const
{
    return m_pDocument && m_pDocument->HasTrackView();
}

} // namespace bv
