// The synchroniser behind the seams of the MIDI model (whole-score build,
// event refresh), of the notation elements (partners, controller events,
// ties, new tracks and measures) and the score side of MIDI insertions into
// score-linked measures.
#include "MIDI/Conversion/ScoreMidiSync.h"

#include "MIDI/Conversion/DrumTrackBuilder.h"

#include "MIDI/Conversion/MidiTranscription.h"

#include "MIDI/Midi.h"
#include "MIDI/MidiChannelEvents.h"
#include "MIDI/MidiEventLinks.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiSeams.h"
#include "MIDI/MidiTrack.h"
#include "MIDI/MidiTrackEvent.h"
#include "Score/Chunks/ControlChangeSource.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/MidiChunks.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/SignatureOperations.h"
#include "Score/Chunks/TempoChunks.h"
#include "Score/Chunks/TieChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/ModelServices.h"
#include "Score/Model/Score.h"
#include "Score/Model/Staff.h"
#include "Score/Model/System.h"

#include <algorithm>

namespace bv {

namespace scoremidireg {

// Duration codes count a whole note as 512, so a quarter is 512 / 4 = 128. InsertLyric uses it for
// the rest it adds.
constexpr int kQuarterCode = 128;

// One object without data members serves three interfaces. Its methods cast the interface pointers
// down to the concrete score and MIDI classes and pass them on to the free functions. A pointer of
// another type turns into null in the cast, and those functions check for null before they use it.
class ScoreMidiConversion : public IScoreMidiSynchroniser, public IScoreToMidiConversion, public ITiedMidiNotes
{
public:
    // --- IScoreMidiSynchroniser ---
    bool BuildParts(CMidi* pMidi, IMidiScore* pScore) override
    {
        // The switch has to be on before the build: while it is off SyncMidiNoteFromChunk returns
        // early, and the build would give tracks and measures without notes. It stays on
        // afterwards, so later edits of the score reach the MIDI model too.
        EnableScoreSync();
        return BuildMidiFromScore(dynamic_cast<CScore*>(pScore), pMidi);
    }
    void UpdateEventFromScore(CMidiTrackEvent* pEvent) override { UpdateFromScore(pEvent); }

    // --- IScoreToMidiConversion ---
    void CreateMidiPartner(CScoreObject* pElement, CMidiMeasure* pMidiMeasure, CMidiSyncObject* pExisting) override
    {
        // An existing partner that is not a track event arrives as null, which the builders treat
        // as no event given.
        SyncMidiEvent(dynamic_cast<CChunk*>(pElement), pMidiMeasure, dynamic_cast<CMidiTrackEvent*>(pExisting));
    }
    void DetachControlEvents(CScoreObject* pElement, bool bDestroy) override
    {
        // The bv:: prefix is needed. Without it name lookup stops at this member of the same name
        // and the free function is not found.
        bv::DetachControlEvents(dynamic_cast<CMeasureChunk*>(pElement), bDestroy);
    }
    void SyncTrack(CScoreObject* pStaff, CMidiTrack* pTrack) override
    {
        SyncMidiTrack(dynamic_cast<CStaff*>(pStaff), pTrack);
    }
    void SyncMeasure(CScoreObject* pMeasure, CMidiMeasure* pMidiMeasure) override
    {
        SyncMidiMeasure(dynamic_cast<CMeasure*>(pMeasure), pMidiMeasure);
    }

    // --- ITiedMidiNotes ---
    void LinkTiedMidiNotes(CNoteChunk* pFirst, CNoteChunk* pSecond) override { bv::LinkTiedMidiNotes(pFirst, pSecond); }
    // As with the linking call, the prefix picks the free function over the member that hides it.
    void UnlinkTiedMidiNote(CNoteChunk* pNote) override { bv::UnlinkTiedMidiNote(pNote); }
};

// The score measure behind a MIDI measure's score partner.
CMeasure* AsMeasure(IMidiScoreMeasure* pMeasure)
{
    return dynamic_cast<CMeasure*>(pMeasure);
}

// Finds the MIDI event that belongs to a freshly inserted chunk. A null chunk gives null, so
// callers can pass the result of an insertion straight in.
CMidiTrackEvent* PartnerEvent(CScoreObject* pChunk)
{
    if (!pChunk)
        return nullptr;
    // A controller source can have several linked events, one per point, and keeps them in its own
    // list instead of a single partner. The first one stands for the whole chunk; an empty list
    // must be caught because front() on it is undefined.
    if (auto* pSource = dynamic_cast<CControlChangeSource*>(pChunk)) {
        const auto& events = pSource->GetLinkedEvents();
        return events.empty() ? nullptr : static_cast<CMidiTrackEvent*>(events.front());
    }
    return dynamic_cast<CMidiTrackEvent*>(pChunk->GetMidiPartner());
}

// Inserts on the score side and hands back the MIDI event found through the new chunk. No MIDI
// event is created here, so a null result can mean that the measure was not a CMeasure, that
// nothing was inserted, or that the chunk has no MIDI partner.
class ScoreEventService : public IMidiScoreEventService
{
public:
    CMidiTrackEvent* InsertChannelEvent(EditTransaction* pTransaction, IMidiScoreMeasure* pScoreMeasure, int nKind,
                                        int nId, int nScoreTime, int nSlot, int nValue1, int nValue2) override
    {
        CMeasure* pMeasure = AsMeasure(pScoreMeasure);
        if (!pMeasure)
            return nullptr;
        const auto id = static_cast<std::uint32_t>(nId);
        CScoreObject* pChunk = nullptr;
        // An unknown kind leaves pChunk null, and PartnerEvent turns that into a null result
        // without touching the score.
        switch (nKind) {
        case MIDISCORE_CONTROL:
            pChunk = InsertControlEvent(pTransaction, pMeasure, id, nScoreTime, nSlot, nValue1, nValue2);
            break;
        case MIDISCORE_CHANNEL_PRESSURE:
            pChunk = InsertChannelPressure(pTransaction, pMeasure, id, nScoreTime, nSlot, nValue1);
            break;
        case MIDISCORE_KEY_PRESSURE:
            // The two values go in as nValue2, nValue1, the reverse of the controller case. Keep
            // this order: SyncChannelEvent later reads the key from the chunk's first value and
            // the pressure from its second.
            pChunk = InsertKeyPressure(pTransaction, pMeasure, id, nScoreTime, nSlot, nValue2, nValue1);
            break;
        case MIDISCORE_PITCH_BEND:
            pChunk = InsertPitchBend(pTransaction, pMeasure, id, nScoreTime, nSlot, nValue1);
            break;
        case MIDISCORE_PROGRAM_CHANGE:
            pChunk = InsertProgramChange(pTransaction, pMeasure, id, nScoreTime, nSlot, nValue1);
            break;
        default:
            break;
        }
        return PartnerEvent(pChunk);
    }

    CMidiTrackEvent* InsertSysExEvent(EditTransaction* pTransaction, IMidiScoreMeasure* pScoreMeasure, int nId,
                                      int nStatus, int nScoreTime, const std::vector<BYTE>& data) override
    {
        CMeasure* pMeasure = AsMeasure(pScoreMeasure);
        if (!pMeasure)
            return nullptr;
        // The range constructor copies the bytes into the vector type the score side takes, so the
        // caller's data stays untouched.
        return PartnerEvent(bv::InsertSysExEvent(pTransaction, pMeasure, static_cast<std::uint32_t>(nId), nStatus,
                                                 nScoreTime, std::vector<std::uint8_t>(data.begin(), data.end())));
    }

    CMidiTrackEvent* InsertMetaChunk(EditTransaction* pTransaction, IMidiScoreMeasure* pScoreMeasure, int nMetaType,
                                     int nId, int nScoreTime, const std::vector<BYTE>& data) override
    {
        CMeasure* pMeasure = AsMeasure(pScoreMeasure);
        if (!pMeasure)
            return nullptr;
        return PartnerEvent(InsertMetaEventBytes(pTransaction, pMeasure, static_cast<std::uint32_t>(nId), nMetaType,
                                                 nScoreTime, std::vector<std::uint8_t>(data.begin(), data.end())));
    }

    CMidiTrackEvent* InsertTempoMark(EditTransaction* pTransaction, IMidiScoreMeasure* pScoreMeasure, int nId,
                                     int nScoreTime, int nBpm) override
    {
        CMeasure* pMeasure = AsMeasure(pScoreMeasure);
        if (!pMeasure)
            return nullptr;
        // Tempo marks are placed by position and not by time, hence the conversion through the
        // measure.
        CTempoMarkChunk* pMark = bv::InsertTempoMark(pTransaction, pMeasure, pMeasure->TimeToPosition(nScoreTime),
                                                     static_cast<std::uint32_t>(nId));
        if (!pMark)
            return nullptr;
        // Tempo and visibility are changed in the same transaction as the insertion, so one undo
        // takes back all three.
        pMark->ChangeTempo(pTransaction, nBpm);
        pMark->ChangeVisibility(pTransaction, true);
        return PartnerEvent(pMark);
    }

    // A lyric hangs on the main event that starts exactly at the given time. Where there is none,
    // a quarter rest is inserted to carry it and the search is repeated.
    CMidiTrackEvent* InsertLyric(EditTransaction* pTransaction, IMidiScoreMeasure* pScoreMeasure, int nScoreTime,
                                 const LyricEntry& syllable) override
    {
        CMeasure* pMeasure = AsMeasure(pScoreMeasure);
        if (!pMeasure)
            return nullptr;
        CVerticalEventChunk* pEvent = FindMainEventAt(pMeasure, nScoreTime);
        if (!pEvent) {
            // The lower bound of 1 keeps the division below defined for a measure of length 0.
            const std::int64_t nLength = std::max<std::int32_t>(1, pMeasure->GetLengthTicks());
            // Turns the time into a share of the measure: 43008 in a length of 172032 gives 0.25.
            // Times outside the measure are pinned to 0.0 or 1.0.
            const double dFraction = std::clamp(double(nScoreTime) / double(nLength), 0.0, 1.0);
            pMeasure->InsertRestAt(pTransaction, dFraction, kQuarterCode, 0);
            pEvent = FindMainEventAt(pMeasure, nScoreTime);
        }
        // The second search also wants the exact time, so a rest that came to stand elsewhere is
        // not matched and the caller gets null.
        if (!pEvent)
            return nullptr;
        pEvent->ChangeLyric(pTransaction, 0, syllable);
        return dynamic_cast<CMidiTrackEvent*>(pEvent->GetMidiPartner());
    }

    void DeleteTimeSignatureChunk(EditTransaction* pTransaction, IMidiScoreSystem* pScoreSystem) override
    {
        auto* pBar = dynamic_cast<CSystem*>(pScoreSystem);
        CTimeSignatureChunk* pSignature = pBar ? pBar->GetTimeSignature() : nullptr;
        // The signature is deleted only through the bar it counts as its first; a request from a
        // later bar leaves it in place.
        if (pSignature && pSignature->IsFirstSystem(pBar))
            pSignature->Delete(pTransaction);
    }

    void DeleteKeySignatureChunk(EditTransaction* pTransaction, IMidiScoreMeasure* pScoreMeasure) override
    {
        CMeasure* pMeasure = AsMeasure(pScoreMeasure);
        CKeySignatureChunk* pKey = pMeasure ? pMeasure->GetKeySignatureChunk() : nullptr;
        // One key signature chunk can cover several measures. It goes only when the request comes
        // from the first of them, and the empty check protects front().
        if (pKey && !pKey->GetMeasures().empty() && pKey->GetMeasures().front() == pMeasure)
            pKey->Delete(pTransaction);
    }

private:
    // Returns the first vertical event in chunk order that is not a grace event and starts at
    // exactly this time. Grace events are passed over so that a lyric does not land on one sharing
    // the time.
    static CVerticalEventChunk* FindMainEventAt(CMeasure* pMeasure, int nScoreTime)
    {
        for (CMeasureChunk* pChunk : pMeasure->GetChunks()) {
            auto* pEvent = dynamic_cast<CVerticalEventChunk*>(pChunk);
            if (pEvent && pEvent->GetGraceKind() == 0 && pEvent->GetTimeOffset() == nScoreTime)
                return pEvent;
        }
        return nullptr;
    }
};

// Both objects have static storage because the seams are given their plain addresses, which must
// stay valid as long as the seams may be called.
ScoreMidiConversion g_conversion;
ScoreEventService g_eventService;

} // namespace scoremidireg

// The same conversion object goes behind three seams. Registering does not switch the synchroniser
// on; BuildParts does that.
void RegisterScoreMidiConversion()
{
    SetScoreMidiSynchroniser(&scoremidireg::g_conversion);
    SetScoreToMidiConversion(&scoremidireg::g_conversion);
    SetTiedMidiNotes(&scoremidireg::g_conversion);
    SetMidiScoreEventService(&scoremidireg::g_eventService);
    RegisterMidiTranscription();
    RegisterDrumTrackBuilder();
}

} // namespace bv
