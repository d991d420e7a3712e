/*
 * Mirrors the score into the MIDI model and keeps the two in step. A full build runs downwards
 * from score to part, track and measure, and SyncMidiEvent then picks a builder for each chunk by
 * its tag or type. UpdateFromScore goes the other way in: it starts from one MIDI event, finds the
 * score element behind it and calls the same builders. Systems must exist before tracks, and a
 * track's measures before its notes, because lengths and ties across barlines depend on them. The
 * shared switch g_bEnabled gates the note, tie and refresh functions, so it has to be on before a
 * build.
 */
#include "MIDI/Conversion/ScoreMidiSync.h"

#include "MIDI/Midi.h"
#include "MIDI/MidiChannelEvents.h"
#include "MIDI/MidiEventFactory.h"
#include "MIDI/MidiEventLinks.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiMetaEvents.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiSeams.h"
#include "MIDI/MidiSysExEvents.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTempoEvents.h"
#include "MIDI/MidiTextEvents.h"
#include "MIDI/MidiTrack.h"
#include "Score/Chunks/ControlChangeSource.h"
#include "Score/Chunks/DurationChunk.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/LyricData.h"
#include "Score/Chunks/MidiChunks.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/TabNoteChunk.h"
#include "Score/Chunks/TabStemChunk.h"
#include "Score/Chunks/TempoChunks.h"
#include "Score/Chunks/TieChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/ModelServices.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/Staff.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"

#include <algorithm>
#include <vector>

namespace bv {

namespace scoremidisync {

// Starts off. It is tested by SyncMidiNoteFromChunk, LinkTiedMidiNotes, UnlinkTiedMidiNote and
// UpdateFromScore; the other builders run regardless of it.
bool g_bEnabled = false;

// SyncMidiEvent chooses the builder by these tags and in places casts statically on the strength
// of them, so a tag must stay tied to its chunk class.
constexpr std::uint32_t kTagNote = EnfTag("note");
constexpr std::uint32_t kTagTabNote = EnfTag("tnot");
constexpr std::uint32_t kTagSyncVert = EnfTag("vert");
constexpr std::uint32_t kTagStem = EnfTag("stem");
constexpr std::uint32_t kTagRest = EnfTag("rest");
constexpr std::uint32_t kTagTabStem = EnfTag("tstm");
constexpr std::uint32_t kTagBend = EnfTag("bend");
constexpr std::uint32_t kTagChanPressure = EnfTag("chpr");
constexpr std::uint32_t kTagKeyPressure = EnfTag("kepr");
constexpr std::uint32_t kTagProgram = EnfTag("pchg");
constexpr std::uint32_t kTagMeta = EnfTag("meta");
constexpr std::uint32_t kTagSysEx = EnfTag("sysx");
constexpr std::uint32_t kTagTempoMark = EnfTag("temk");
constexpr std::uint32_t kTagTempoRubato = EnfTag("temr");
constexpr std::uint32_t kTagTempoWord = EnfTag("temp");
// Meta event types as the Standard MIDI File format numbers them.
constexpr int kMetaLyric = 5;
constexpr int kMetaTempo = 0x51;
// Score units in one quarter note. The number divides evenly by 3 and by 7, so triplet and
// septuplet parts of a quarter are whole units too (14336 and 6144).
constexpr std::int64_t kQuarterUnits = 43008;

// Score units to ticks at the sequence's division (whole-number arithmetic).
int Ticks(const CMidiMeasure* pMidiMeasure, std::int64_t nUnits)
{
    // Without a measure or a sequence the default division is used, so the conversion still gives
    // a usable number.
    const CMidi* pMidi = pMidiMeasure ? pMidiMeasure->GetMidi() : nullptr;
    const std::int64_t nDivision = pMidi ? pMidi->GetDivision() : kMidiDefaultDivision;
    // Multiplies before dividing, in 64 bits, to lose no precision: 21504 units at division 480
    // give 21504 * 480 / 43008 = 240 ticks. Fractions are cut off towards zero.
    const std::int64_t n = nUnits * nDivision / kQuarterUnits;
    // Limits the result to half the int range, so that the sum of two results still fits an int.
    return static_cast<int>(std::clamp<std::int64_t>(n, INT32_MIN / 2, INT32_MAX / 2));
}

// MIDI keys run from 0 to 127; a pitch of 130 becomes 127 and one of -3 becomes 0.
int ClampKey(int nKey)
{
    return std::clamp(nKey, 0, 127);
}

// Null when the measure has no track or the track's score partner is not a staff;
// ApplyVoiceInstrument then leaves the event alone.
CStaff* StaffOfMidiMeasure(const CMidiMeasure* pMidiMeasure)
{
    CMidiTrack* pTrack = pMidiMeasure ? pMidiMeasure->GetTrack() : nullptr;
    return pTrack ? dynamic_cast<CStaff*>(pTrack->GetScorePartner()) : nullptr;
}

// The staff's instrument of voice slot 0-3 (other slots keep the event's).
void ApplyVoiceInstrument(CMidiTrackEvent* pEvent, const CMidiMeasure* pMidiMeasure, int nSlot)
{
    if (nSlot < 0 || nSlot > 3)
        return;
    auto* pChannelEvent = dynamic_cast<CMidiEvent*>(pEvent);
    CStaff* pStaff = StaffOfMidiMeasure(pMidiMeasure);
    if (pChannelEvent && pStaff) {
        // A voice without an instrument of its own leaves the event's present instrument in place.
        if (CMidiInstrument* pInstrument = pStaff->GetVoiceInstrument(nSlot))
            pChannelEvent->SetInstrument(pInstrument);
    }
}

// Without a sequence there is no id counter to draw from, and the id is 0.
int NextId(const CMidiMeasure* pMidiMeasure)
{
    CMidi* pMidi = pMidiMeasure ? pMidiMeasure->GetMidi() : nullptr;
    return pMidi ? pMidi->NextObjectId() : 0;
}

// Places a new event or re-sorts an existing one at time t.
void PlaceEvent(CMidiTrackEvent* pEvent, CMidiMeasure* pMidiMeasure, int t, bool bNew)
{
    // The times are set before the event goes into the list, so that it is sorted in by its new
    // time and not by the old one. An event that sits in another measure, or in none, is attached
    // to this one instead.
    pEvent->SetTimes(t, t);
    if (bNew)
        pMidiMeasure->AddEvent(pEvent);
    else if (pEvent->GetMeasure() == pMidiMeasure)
        pMidiMeasure->InsertEventSorted(pEvent, nullptr);
    else
        pEvent->AttachToMeasure(pMidiMeasure);
}

// --- controller points --------------------------------------------------------------

void SetUpControlEvent(CMidiControlEvent* pEvent, CControlChangeSource* pSource, CMidiMeasure* pMidiMeasure, int i)
{
    const int t = Ticks(pMidiMeasure, pSource->GetEventTime(i));
    pEvent->SetTimes(t, t);
    // Links the event to point i of the source. SyncControlEvents later uses the stored index to
    // refresh this single event.
    pEvent->LinkControlChunk(pSource, i);
    ApplyVoiceInstrument(pEvent, pMidiMeasure, pSource->GetEventVoice(i));
    pEvent->SetValue(pSource->GetController(i));
    pEvent->SetControlValue(pSource->GetValue(i));
}

// Works in two ways. With a given event only that one is refreshed, from the point it is linked
// to. Without one the whole source is handled: if nothing is linked yet, each point gets a new
// event, otherwise the linked events are matched with the points by position. The result is the
// last event set up, or null if there was none.
CMidiTrackEvent* SyncControlEvents(CControlChangeSource* pSource, CMidiMeasure* pMidiMeasure,
                                   CMidiControlEvent* pGiven)
{
    if (pGiven) {
        const int i = pGiven->GetSourceIndex();
        // The point may be gone since the event was linked. The event is then returned as it is,
        // and no point outside the source's range is read.
        if (i < 0 || i >= pSource->GetEventCount())
            return pGiven;
        SetUpControlEvent(pGiven, pSource, pMidiMeasure, i);
        if (CMidiMeasure* pOwn = pGiven->GetMeasure())
            pOwn->InsertEventSorted(pGiven, nullptr);
        return pGiven;
    }
    const int nPoints = pSource->GetEventCount();
    // A copy, because unlinking and removing events in the loop can change the source's own list.
    const std::vector<CMidiControlEvent*> events = pSource->GetLinkedEvents();
    CMidiTrackEvent* pResult = nullptr;
    if (events.empty()) {
        for (int i = 0; i < nPoints; ++i) {
            auto* pEvent = new CMidiControlEvent(NextId(pMidiMeasure));
            SetUpControlEvent(pEvent, pSource, pMidiMeasure, i);
            pMidiMeasure->AddEvent(pEvent);
            pResult = pEvent;
        }
        return pResult;
    }
    for (std::size_t n = 0; n < events.size(); ++n) {
        CMidiControlEvent* pEvent = events[n];
        const int i = static_cast<int>(n);
        // With 5 linked events and 3 points, events 0 to 2 are set up again and events 3 and 4 are
        // removed.
        if (i >= nPoints) {
            // Points ran out: the remaining events go.
            pEvent->LinkControlChunk(nullptr, -1);
            // An event in a measure must leave through that measure, so that the list keeps no
            // pointer to it. One without a measure is deleted directly.
            if (CMidiMeasure* pOwn = pEvent->GetMeasure())
                pOwn->RemoveEvent(pEvent, true);
            else
                delete pEvent;
            continue;
        }
        SetUpControlEvent(pEvent, pSource, pMidiMeasure, i);
        // The event stays in the measure it already belongs to, even if that is not pMidiMeasure,
        // and is only sorted in again at its new time.
        if (CMidiMeasure* pOwn = pEvent->GetMeasure())
            pOwn->InsertEventSorted(pEvent, nullptr);
        else
            pMidiMeasure->AddEvent(pEvent);
        pResult = pEvent;
    }
    return pResult;
}

// --- single channel, meta and system-exclusive events ----------------------------------

CMidiTrackEvent* SyncChannelEvent(CMidiChunk* pChunk, CMidiMeasure* pMidiMeasure, CMidiTrackEvent* pEvent)
{
    const std::uint32_t tag = pChunk->GetTag();
    // Remembered before pEvent is filled in, since PlaceEvent has to tell a fresh event from one
    // already in a list.
    const bool bNew = pEvent == nullptr;
    if (bNew) {
        const int nId = NextId(pMidiMeasure);
        // The last branch takes whatever is not a bend or a pressure. SyncMidiEvent sends just the
        // bend, pressure and program tags here, so for its calls that means a program change.
        if (tag == kTagBend)
            pEvent = new CMidiPitchBend(nId);
        else if (tag == kTagKeyPressure)
            pEvent = new CMidiKeyPressure(nId);
        else if (tag == kTagChanPressure)
            pEvent = new CMidiChannelPressure(nId);
        else
            pEvent = new CMidiProgramChange(nId);
    }
    PlaceEvent(pEvent, pMidiMeasure, Ticks(pMidiMeasure, pChunk->GetTime()), bNew);
    if (tag == kTagChanPressure || tag == kTagKeyPressure) {
        // For both pressure kinds the amount is the chunk's second value. The first value is the
        // key and is used for key pressure alone.
        pEvent->SetValue(pChunk->GetValue2());
        if (auto* pKey = dynamic_cast<CMidiKeyPressure*>(pEvent))
            pKey->SetKey(ClampKey(pChunk->GetValue1()));
    } else if (tag == kTagBend) {
        pEvent->SetValue(pChunk->GetValue1());
    } else if (auto* pProgram = dynamic_cast<CMidiProgramChange*>(pEvent)) {
        pProgram->SetProgram(pChunk->GetValue1());
    }
    ApplyVoiceInstrument(pEvent, pMidiMeasure, pChunk->GetVoice());
    // The link back to the chunk is what UpdateFromScore follows when this event is refreshed
    // later.
    pEvent->SetScorePartner(pChunk);
    return pEvent;
}

CMidiTrackEvent* SyncSystemEvent(CMidiChunk* pChunk, CMidiMeasure* pMidiMeasure, CMidiTrackEvent* pEvent)
{
    const bool bNew = pEvent == nullptr;
    if (bNew) {
        if (pChunk->GetTag() == kTagMeta) {
            // The chunk's subtype is the meta type, and the factory picks the event class from it.
            pEvent = CreateMidiTrackEvent(NextId(pMidiMeasure), MIDI_STATUS_META, pChunk->GetSubtype());
        } else {
            // System-exclusive events have two statuses, 0xF0 and 0xF7. Any subtype other than
            // 0xF0 is written as 0xF7.
            const int nStatus = pChunk->GetSubtype() == 0xF0 ? 0xF0 : 0xF7;
            pEvent = CreateMidiTrackEvent(NextId(pMidiMeasure), nStatus, pChunk->GetSubtype());
        }
        // If the factory gives no event, the function leaves before anything is placed or linked.
        if (!pEvent)
            return nullptr;
    }
    PlaceEvent(pEvent, pMidiMeasure, Ticks(pMidiMeasure, pChunk->GetTime()), bNew);
    // The bytes are copied into the MIDI side's vector type, then stored through the setter of
    // whichever event class this is.
    const MidiByteVector bytes(pChunk->GetBytes().begin(), pChunk->GetBytes().end());
    if (auto* pMeta = dynamic_cast<CMidiMetaEvent*>(pEvent))
        pMeta->SetDataBytes(bytes);
    else if (auto* pSysEx = dynamic_cast<CMidiSysExEvent*>(pEvent))
        pSysEx->SetDataBytes(bytes);
    pEvent->SetScorePartner(pChunk);
    return pEvent;
}

// --- tempo ------------------------------------------------------------------------------

void SetUpTempo(CMidiTempo* pTempo, ITempoChange* pChange, CScoreSyncObject* pChunk, CMidiMeasure* pMidiMeasure)
{
    const int t = Ticks(pMidiMeasure, pChange->GetEventPosition());
    pTempo->SetTimes(t, t);
    pTempo->LinkTempoChunk(pChunk);
    const int nBpm = pChange->GetTempo();
    // A tempo of zero or less counts as none: -5 is stored as 0 bpm, and the raw value is set to 0
    // as well.
    pTempo->SetBpm(nBpm > 0 ? nBpm : 0);
    if (nBpm <= 0)
        pTempo->SetValue(0);
}

// Looks for an event to reuse in order: the given one, then the chunk's own partner, and creates a
// new one only if neither is a tempo event. This keeps a repeated sync from adding a second tempo
// event. A chunk that is not a tempo change gives null.
CMidiTrackEvent* SyncTempo(CChunk* pChunk, CMidiMeasure* pMidiMeasure, CMidiTrackEvent* pEvent)
{
    auto* pChange = dynamic_cast<ITempoChange*>(pChunk);
    if (!pChange)
        return nullptr;
    auto* pTempo = dynamic_cast<CMidiTempo*>(pEvent);
    if (!pTempo) {
        pTempo = dynamic_cast<CMidiTempo*>(pChunk->GetMidiPartner());
        if (!pTempo) {
            pTempo = new CMidiTempo(NextId(pMidiMeasure));
            // A provisional time, so that the event has a defined place when it enters the
            // measure; SetUpTempo gives it the real one.
            pTempo->SetTimes(0, 0);
            pMidiMeasure->AddEvent(pTempo);
        }
    }
    SetUpTempo(pTempo, pChange, pChunk, pMidiMeasure);
    return pTempo;
}

// --- stems and rests ---------------------------------------------------------------------

// Performers of a duration element (each made through the factory the
// performance groups register; none without).
void SyncDurationChunk(CDurationChunk* pChunk)
{
    if (auto* pStem = dynamic_cast<CStemChunk*>(pChunk))
        pStem->RebuildArticulationGroups();
    // The fermata is set again only while its performer is missing, so that a repeated sync does
    // not make another.
    if (pChunk->GetFermataValue() != 0 && !pChunk->GetMidiFermata())
        pChunk->SetFermata(pChunk->GetFermataValue());
    // Rests have no notes whose velocity could be changed.
    if (pChunk->GetTag() != kTagRest)
        pChunk->UpdateVelocityModifier();
}

// The note heads of a duration element in note order.
std::vector<CNoteBaseChunk*> NotesOf(CDurationChunk* pChunk)
{
    // Returns a list of its own, so a caller can sync the notes while the element's list changes.
    // A rest is neither kind of stem and gives an empty list.
    std::vector<CNoteBaseChunk*> notes;
    if (auto* pStem = dynamic_cast<CStemChunk*>(pChunk))
        notes.assign(pStem->GetNotes().begin(), pStem->GetNotes().end());
    else if (auto* pTab = dynamic_cast<CTabulatureStemChunk*>(pChunk))
        notes.assign(pTab->GetNotes().begin(), pTab->GetNotes().end());
    return notes;
}

// Deletes the group-generated pieces that follow the note.
void DropGeneratedPieces(CMidiNote* pNote)
{
    // Walks the chain until the first piece no group generated. Each piece is cut out and its
    // successor read before it is deleted, so no link points at a deleted note. From note, g1, g2,
    // tied the chain note, tied remains.
    CMidiNote* pNext = pNote->GetNextPiece();
    while (pNext && pNext->GetGeneratingGroup()) {
        CMidiNote* pAfter = pNext->GetNextPiece();
        pNote->SetNextPiece(pAfter);
        pNext->SetNextPiece(nullptr);
        pNext->SetPreviousPiece(nullptr);
        if (CMidiMeasure* pOwn = pNext->GetMeasure())
            pOwn->RemoveEvent(pNext, true);
        else
            delete pNext;
        pNext = pAfter;
    }
}

// Finds the MIDI note a tie leads to, or null if the chain must end here. Both notes need the same
// key and must touch in played time; a note is not chained to itself. bOtherFollows tells which of
// the two comes first, as the adjacency test depends on the order.
CMidiNote* ContinuationFrom(CMidiNote* pNote, CNoteBaseChunk* pOther, bool bOtherFollows)
{
    CMidiNote* pCandidate = pOther ? pOther->GetMidiNote() : nullptr;
    if (!pCandidate || pCandidate == pNote || pCandidate->GetKey() != pNote->GetKey())
        return nullptr;
    const bool bAdjacent = bOtherFollows ? AreNotesAdjacent(pNote, pCandidate) : AreNotesAdjacent(pCandidate, pNote);
    return bAdjacent ? pCandidate : nullptr;
}

} // namespace scoremidisync

using namespace scoremidisync;

bool ScoreMidiSyncEnabled()
{
    return g_bEnabled;
}

void EnableScoreSync()
{
    g_bEnabled = true;
}

// Switching off leaves the existing MIDI model as it is; score changes just stop reaching its
// notes until the switch is on again.
void SetScoreMidiSyncEnabled(bool bEnabled)
{
    g_bEnabled = bEnabled;
}

// --- whole model -------------------------------------------------------------------------

bool BuildMidiFromScore(CScore* pScore, CMidi* pMidi)
{
    // With a null argument the model is left untouched. Any later failure empties it again, so
    // that no half-built parts remain.
    if (!pScore || !pMidi)
        return false;
    pMidi->RemoveAllParts();
    if (CMidiTempo* pTempo = pMidi->GetTempo())
        pTempo->SetBpm(pScore->GetDefaultTempoInQuarters().bpm);
    for (int i = 0; i < pScore->GetPartCount(); ++i) {
        CPart* pPart = pScore->GetPart(i);
        auto* pMidiPart = new CMidiPart(static_cast<int>(pPart->GetId()), pMidi);
        if (!pMidi->InsertPart(i, pMidiPart)) {
            // The sequence did not take this part, so RemoveAllParts would not free it.
            delete pMidiPart;
            pMidi->RemoveAllParts();
            return false;
        }
        if (!SyncMidiPart(pPart, pMidiPart)) {
            pMidi->RemoveAllParts();
            return false;
        }
        // The partner of the score's current part becomes the drum track part.
        if (pPart == pScore->GetCurrentPart())
            pMidi->SetDrumTrackPart(pMidiPart);
    }
    pMidi->RebuildTempo();
    // Set once more because RebuildTempo has just worked on the tempo data; this way the score's
    // default tempo has the last word.
    if (CMidiTempo* pTempo = pMidi->GetTempo())
        pTempo->SetBpm(pScore->GetDefaultTempoInQuarters().bpm);
    return true;
}

// Builds the systems first and the tracks second, since SyncMidiTrack puts each measure into the
// MIDI system of its bar. On failure the part may be left partly filled; BuildMidiFromScore then
// clears all parts.
bool SyncMidiPart(CPart* pPart, CMidiPart* pMidiPart)
{
    if (!pPart || !pMidiPart)
        return false;
    pMidiPart->Reset();
    pPart->SetMidiPartner(pMidiPart);
    CSystemManager* pManager = pPart->GetManager();
    if (!pManager)
        return false;
    for (CSystem* pBar : pManager->GetSystems()) {
        // Bars with a negative index have no place in the sequence and are skipped.
        const int nIndex = pBar ? pBar->GetIndex() : -1;
        if (nIndex < 0)
            continue;
        CMidiSystem* pMidiSystem = pMidiPart->InsertNewSystem(static_cast<int>(pBar->GetId()), nIndex, false);
        if (!pMidiSystem)
            continue;
        // SyncMidiTrack later finds the MIDI system through this link, and skips measures whose
        // bar has none.
        pBar->SetMidiPartner(pMidiSystem);
        pBar->SyncMidiSystem();
    }
    for (CStaff* pStaff : pManager->GetStaves()) {
        // Ossia staves get no track of their own.
        if (!pStaff || pStaff->IsOssia())
            continue;
        auto* pTrack = new CMidiTrack(static_cast<int>(pStaff->GetId()), pMidiPart, false);
        if (!pMidiPart->AppendTrack(pTrack)) {
            delete pTrack;
            return false;
        }
        if (!SyncMidiTrack(pStaff, pTrack))
            return false;
    }
    return true;
}

// Runs in passes: it creates the missing measures, pads the track to the part's length, and only
// then fills in the events. With all measures in place, a note tied over a barline can be matched
// with the next measure. Measures that already have a MIDI partner are not created again, so the
// function can be repeated on a linked staff.
bool SyncMidiTrack(CStaff* pStaff, CMidiTrack* pTrack)
{
    if (!pStaff || !pTrack)
        return false;
    pStaff->SetMidiPartner(pTrack);
    CMidiPart* pMidiPart = pTrack->GetPart();
    for (int i = 0; i < pStaff->GetMeasureCount(); ++i) {
        CMeasure* pMeasure = pStaff->GetMeasure(i);
        CSystem* pBar = pMeasure ? pMeasure->GetSystem() : nullptr;
        CMidiSystem* pMidiSystem = pBar ? pBar->GetMidiSystem() : nullptr;
        // A bar not mirrored yet brings its measures when it is.
        if (!pMidiSystem || pMeasure->GetMidiMeasure())
            continue;
        auto* pMidiMeasure = new CMidiMeasure(static_cast<int>(pMeasure->GetId()));
        if (!pTrack->AppendMeasure(pMidiMeasure, pMidiSystem)) {
            delete pMidiMeasure;
            return false;
        }
        pMeasure->SetMidiPartner(pMidiMeasure);
    }
    // Every track has a measure in every system of its part.
    if (pMidiPart) {
        // The current count is also the index of the next system. With 10 systems and 8 measures,
        // measures are added for systems 8 and 9.
        while (pTrack->GetMeasureCount() < pMidiPart->GetSystemCount()) {
            CMidiSystem* pSystem = pMidiPart->GetSystem(pTrack->GetMeasureCount());
            CMidi* pMidi = pMidiPart->GetMidi();
            auto* pExtra = new CMidiMeasure(pMidi ? pMidi->NextObjectId() : 0);
            if (!pSystem || !pTrack->AppendMeasure(pExtra, pSystem)) {
                delete pExtra;
                // Without this break the loop would not end, since a failed append leaves the
                // count unchanged.
                break;
            }
        }
    }
    for (int i = 0; i < pStaff->GetMeasureCount(); ++i) {
        CMeasure* pMeasure = pStaff->GetMeasure(i);
        CMidiMeasure* pMidiMeasure = pMeasure ? pMeasure->GetMidiMeasure() : nullptr;
        if (pMidiMeasure && !SyncMidiMeasure(pMeasure, pMidiMeasure))
            return false;
    }
    // Long elements read before the mirror existed take their notes now.
    pStaff->SyncLongChunksToMidi();
    // Works off the updates queued while notes were synced, before the end of the track is set.
    if (CMidiPart* pOwnPart = pTrack->GetPart())
        pOwnPart->FlushPendingUpdates(true);
    if (CMidiMeasure* pLast = pTrack->GetMeasure(pTrack->GetMeasureCount() - 1)) {
        // The track ends where its last system ends: a start of 5760 and a length of 1920 give
        // 7680.
        if (CMidiSystem* pSystem = pLast->GetSystem())
            pTrack->SetEndOfTrack(pSystem->GetStartTime() + pSystem->GetLength());
    }
    return true;
}

bool SyncMidiMeasure(CMeasure* pMeasure, CMidiMeasure* pMidiMeasure)
{
    if (!pMeasure || !pMidiMeasure)
        return false;
    // The bar comes first, because the notes below are clipped to the measure's length.
    if (CSystem* pBar = pMeasure->GetSystem())
        pBar->SyncMidiSystem();
    if (CKeySignatureChunk* pKey = pMeasure->GetKeySignatureChunk())
        pMidiMeasure->SetKeySignature(pKey->GetMidiKey(), 0);
    pMidiMeasure->SetRepeatLastFlag(pMeasure->IsRepeatLast());
    // A copy of the list, so the loop stays valid if syncing an element changes the measure's
    // chunks.
    const std::vector<CMeasureChunk*> chunks = pMeasure->GetChunks();
    for (CMeasureChunk* pChunk : chunks) {
        if (pChunk->GetTag() == kTagSyncVert) {
            auto* pEvent = static_cast<CVerticalEventChunk*>(pChunk);
            for (int nSlot = 0; nSlot < kVoiceSlots; ++nSlot) {
                CDurationChunk* pVoice = pEvent->GetVoiceChunk(nSlot);
                if (!pVoice)
                    continue;
                // The existing MIDI note is passed along, so a second sync updates it and does not
                // add a duplicate. All notes of the voice are done before the voice itself, whose
                // articulations, fermata and velocities act on them.
                for (CNoteBaseChunk* pNote : NotesOf(pVoice))
                    SyncMidiNoteFromChunk(pNote, pMidiMeasure, pNote->GetMidiNote());
                SyncMidiEvent(pVoice, pMidiMeasure, nullptr);
            }
        }
        // For a vertical event this comes after its voices, so the arpeggio is refreshed with the
        // notes already there.
        SyncMidiEvent(pChunk, pMidiMeasure, dynamic_cast<CMidiTrackEvent*>(pChunk->GetMidiPartner()));
    }
    if (CMidiPart* pMidiPart = pMidiMeasure->GetPart())
        pMidiPart->FlushPendingUpdates(true);
    return true;
}

// --- element builders ----------------------------------------------------------------------

CMidiTrackEvent* SyncMidiEvent(CChunk* pChunk, CMidiMeasure* pMidiMeasure, CMidiTrackEvent* pEvent)
{
    // Picks the builder for one chunk. Null does not always mean failure: stems and rests have no
    // event of their own and give null after being handled, as do chunks without a MIDI side.
    if (!pChunk || !pMidiMeasure)
        return nullptr;
    const std::uint32_t tag = pChunk->GetTag();
    if (tag == kTagNote || tag == kTagTabNote) {
        auto* pNote = dynamic_cast<CNoteBaseChunk*>(pChunk);
        return pNote ? SyncMidiNoteFromChunk(pNote, pMidiMeasure, dynamic_cast<CMidiNote*>(pEvent)) : nullptr;
    }
    // Controller sources are recognised by their type and not by tag, so any chunk class that
    // implements the interface is covered.
    if (auto* pSource = dynamic_cast<CControlChangeSource*>(pChunk))
        return SyncControlEvents(pSource, pMidiMeasure, dynamic_cast<CMidiControlEvent*>(pEvent));
    if (tag == kTagBend || tag == kTagChanPressure || tag == kTagKeyPressure || tag == kTagProgram)
        return SyncChannelEvent(static_cast<CMidiChunk*>(pChunk), pMidiMeasure, pEvent);
    if (tag == kTagMeta || tag == kTagSysEx)
        return SyncSystemEvent(static_cast<CMidiChunk*>(pChunk), pMidiMeasure, pEvent);
    if (tag == kTagTempoMark || tag == kTagTempoRubato || tag == kTagTempoWord)
        return SyncTempo(pChunk, pMidiMeasure, pEvent);
    if (tag == kTagSyncVert) {
        auto* pVert = static_cast<CVerticalEventChunk*>(pChunk);
        pVert->RefreshArpeggio();
        return SyncMidiLyric(pVert, 0, pMidiMeasure, dynamic_cast<CMidiTrackEvent*>(pVert->GetMidiPartner()));
    }
    if (tag == kTagStem || tag == kTagRest || tag == kTagTabStem) {
        if (auto* pDuration = dynamic_cast<CDurationChunk*>(pChunk))
            SyncDurationChunk(pDuration);
        return nullptr;
    }
    return nullptr;
}

// Writes one note head into a MIDI note, new or existing, with two sets of times: the played
// offset and duration (b, c) and the notated ones (h, e). Both are clipped to the measure.
// Afterwards the note is linked to its head and its tie chain is set up again. While the switch is
// off the given note comes back unchanged.
CMidiNote* SyncMidiNoteFromChunk(CNoteBaseChunk* pChunk, CMidiMeasure* pMidiMeasure, CMidiNote* pNote)
{
    if (!g_bEnabled)
        return pNote;
    if (!pChunk || !pMidiMeasure)
        return nullptr;
    const int nKey = ClampKey(pChunk->GetPitch(false));
    CDurationChunk* pStem = pChunk->GetStem();
    CVerticalEventChunk* pEvent = pStem ? pStem->GetVerticalEvent() : nullptr;
    CMeasure* pMeasure = pStem ? pStem->GetMeasure() : nullptr;
    CStaff* pStaff = pMeasure ? pMeasure->GetStaff() : nullptr;
    const int L = pMidiMeasure->GetLength();
    int b = pEvent ? Ticks(pMidiMeasure, pEvent->GetTimeOffset()) : 0;
    int c = pStem ? Ticks(pMidiMeasure, pStem->GetDuration(false)) : 0;
    // Clips at the barline. With L = 1920, b = 1440 and c = 960, c becomes 480. If the start lies
    // beyond the end, as with b = 2000, the note is put at 1920 with length 0.
    if (b + c > L) {
        c = L - b;
        if (c <= 0) {
            b = L;
            c = 0;
        }
    }
    const int nLead = pEvent ? Ticks(pMidiMeasure, pEvent->GetGraceLeadIn()) : 0;
    const int nTail = pStem ? Ticks(pMidiMeasure, pStem->GetTimeShift()) : 0;
    // The notated start moves ahead by the grace lead-in and the duration grows by the same
    // amount, so that the end is kept. With b = 480, c = 480, a lead of 60 and no shift, h = 420
    // and e = 540, which still ends at 960. The stem's time shift moves the end.
    int h = b - nLead;
    int e = nLead + nTail + c;
    if (h + e > L) {
        e = L - h;
        if (e <= 0) {
            h = L;
            e = 0;
        }
    }
    const int v = std::clamp(pChunk->GetVelocity(), 0, 127);
    // The old values must be compared before the setters below overwrite them, or a move would go
    // unnoticed and the groups would keep playing the former shape.
    if (pNote) {
        // A note that performance groups play renders anew when its
        // written form moved.
        if (pNote->HasGroups() && (pNote->GetKey() != nKey || pNote->GetNotatedOffset() != h ||
                                   pNote->GetNotatedDuration() != e || pNote->GetMeasure() != pMidiMeasure))
            CMidiMeasure::QueueUpdate(pMidiMeasure, false);
        pNote->SetKey(nKey);
        pNote->SetVelocities(v, v);
        pNote->SetOffVelocities(v, v);
        pNote->SetPlayedOffsetAndDuration(b, c);
        pNote->SetTimes(b, h);
        pNote->SetDurations(c, e);
        if (pNote->GetMeasure() != pMidiMeasure)
            pNote->AttachToMeasure(pMidiMeasure);
    } else {
        pNote = new CMidiNote(NextId(pMidiMeasure), nKey, v, b, c);
        // The constructor takes the played times alone, so the notated ones follow before the note
        // enters the measure.
        pNote->SetNotatedOffset(h);
        pNote->SetNotatedDuration(e);
        pMidiMeasure->AddEvent(pNote);
    }
    // A staff is found only by way of the stem, so a non-null pStaff also guarantees that pStem
    // can be used here.
    if (pStaff) {
        if (CMidiInstrument* pInstrument = pStaff->GetVoiceInstrument(pStem->GetVoice()))
            pNote->SetInstrument(pInstrument);
    }
    pNote->LinkNoteChunk(pChunk);
    // Has to come before the tie links are renewed. Setting the next piece first would cut the
    // chain to the generated pieces, and they could no longer be found from this note.
    DropGeneratedPieces(pNote);
    // Both directions are tried because the tied head may not have a MIDI note yet. The link is
    // then null for now, and is made from the other side when that head is synced.
    pNote->SetNextPiece(ContinuationFrom(pNote, pChunk->GetTiedNext(), true));
    pNote->SetNextOrnamentNote(nullptr);
    pNote->SetPreviousPiece(ContinuationFrom(pNote, pChunk->GetTiedPrevious(), false));
    pNote->SetPreviousOrnamentNote(nullptr);
    return pNote;
}

// Decides whether pB starts exactly where pA stops sounding. Within a measure the ticks must be
// equal. Across a barline pB's measure must directly follow, pA must reach the end and pB must
// start at 0: offset 1440 plus duration 480 in a measure of 1920, then offset 0, is adjacent. A
// note without a measure is adjacent to nothing.
bool AreNotesAdjacent(const CMidiNote* pA, const CMidiNote* pB)
{
    if (!pA || !pB)
        return false;
    const CMidiMeasure* pMeasureA = pA->GetMeasure();
    const CMidiMeasure* pMeasureB = pB->GetMeasure();
    if (!pMeasureA || !pMeasureB)
        return false;
    const int nEnd = pA->GetPlayedOffset() + pA->GetPlayedDuration();
    if (pMeasureA == pMeasureB)
        return pB->GetPlayedOffset() == nEnd;
    return pMeasureA->GetNext() == pMeasureB && nEnd >= pMeasureA->GetLength() && pB->GetPlayedOffset() == 0;
}

void LinkTiedMidiNotes(CNoteBaseChunk* pFirst, CNoteBaseChunk* pSecond)
{
    if (!g_bEnabled || !pFirst || !pSecond)
        return;
    // Either head may still lack its MIDI note. It is made now if the head's measure is already
    // mirrored; otherwise the pair stays unlinked.
    for (CNoteBaseChunk* pHead : {pFirst, pSecond}) {
        if (pHead->GetMidiNote())
            continue;
        CMeasure* pMeasure = pHead->GetStem() ? pHead->GetStem()->GetMeasure() : nullptr;
        if (CMidiMeasure* pMidiMeasure = pMeasure ? pMeasure->GetMidiMeasure() : nullptr)
            SyncMidiNoteFromChunk(pHead, pMidiMeasure, nullptr);
    }
    CMidiNote* pA = pFirst->GetMidiNote();
    CMidiNote* pB = pSecond->GetMidiNote();
    // A tie joins equal pitches that touch. Two heads that fail this remain separate MIDI notes
    // even though they are tied on paper.
    if (pA && pB && pA->GetKey() == pB->GetKey() && AreNotesAdjacent(pA, pB))
        pA->SetNextPiece(pB);
}

// Cuts the chain in front of this note; its link to the piece after it is kept.
void UnlinkTiedMidiNote(CNoteBaseChunk* pNote)
{
    if (!g_bEnabled || !pNote)
        return;
    if (CMidiNote* pMidiNote = pNote->GetMidiNote())
        pMidiNote->SetPreviousPiece(nullptr);
}

// Keeps one lyric event in step with a line of the vertical event: it is created, updated or, when
// the text is gone, removed. The caller must not use pLyric after a null result for an empty
// entry, because it has been deleted.
CMidiTrackEvent* SyncMidiLyric(CVerticalEventChunk* pEvent, int nLine, CMidiMeasure* pMidiMeasure,
                               CMidiTrackEvent* pLyric)
{
    if (!pEvent || !pMidiMeasure)
        return nullptr;
    const LyricEntry entry = pEvent->GetLyric(nLine);
    if (entry.m_bEmpty) {
        if (pLyric) {
            // The link is cleared before the event is deleted, so the score partner is not left
            // tied to it.
            pLyric->SetScorePartner(nullptr);
            if (CMidiMeasure* pOwn = pLyric->GetMeasure())
                pOwn->RemoveEvent(pLyric, true);
            else
                delete pLyric;
        }
        return nullptr;
    }
    const CString strText = LyricMidiText(entry);
    const int t = Ticks(pMidiMeasure, pEvent->GetTimeOffset());
    // An event of another class cannot hold the lyric text, so a new one is made in its place.
    auto* pText = dynamic_cast<CMidiLyricText*>(pLyric);
    if (!pText) {
        pText = new CMidiLyricText(NextId(pMidiMeasure));
        pText->SetTimes(t, t);
        pMidiMeasure->AddEvent(pText);
    }
    pText->SetScorePartner(pEvent);
    // Passes false for a new event too, as it was added just above; here it is only sorted in at
    // its time.
    PlaceEvent(pText, pMidiMeasure, t, false);
    pText->SetText(strText);
    return pText;
}

// Refreshes one MIDI event from its score element. It gives null when the switch is off, the event
// is null or the status is not handled. An event with no measure or no fitting partner is returned
// unchanged.
CMidiTrackEvent* UpdateFromScore(CMidiTrackEvent* pEvent)
{
    if (!g_bEnabled)
        return nullptr;
    if (!pEvent)
        return nullptr;
    CMidiMeasure* pMidiMeasure = pEvent->GetMeasure();
    if (!pMidiMeasure)
        return pEvent;
    const int nStatus = pEvent->GetStatus();
    // Controllers come before the partner check because they are tied to their source by a link of
    // their own and not by the score partner.
    if (nStatus == MIDI_STATUS_CONTROL) {
        auto* pControl = dynamic_cast<CMidiControlEvent*>(pEvent);
        auto* pSource = pControl ? dynamic_cast<CControlChangeSource*>(pControl->GetSource()) : nullptr;
        return pSource ? SyncControlEvents(pSource, pMidiMeasure, pControl) : pEvent;
    }
    CScoreSyncObject* pPartner = pEvent->GetScorePartner();
    if (!pPartner)
        return pEvent;
    switch (nStatus) {
    case MIDI_STATUS_NOTE_ON: {
        auto* pChunk = dynamic_cast<CNoteBaseChunk*>(pPartner);
        auto* pNote = dynamic_cast<CMidiNote*>(pEvent);
        return pChunk && pNote ? SyncMidiNoteFromChunk(pChunk, pMidiMeasure, pNote) : pEvent;
    }
    case MIDI_STATUS_PROGRAM: {
        auto* pProgram = dynamic_cast<CMidiProgramChange*>(pEvent);
        // A program change that follows its instrument takes its value from there and must not be
        // overwritten from the chunk.
        if (pProgram && pProgram->FollowsInstrument())
            return pEvent;
        [[fallthrough]];
    }
    case MIDI_STATUS_KEY_PRESSURE:
    case MIDI_STATUS_CHANNEL_PRESSURE:
    case MIDI_STATUS_PITCH_BEND: {
        auto* pChunk = dynamic_cast<CMidiChunk*>(pPartner);
        return pChunk ? SyncChannelEvent(pChunk, pMidiMeasure, pEvent) : pEvent;
    }
    case 0xF0:
    case 0xF7: {
        auto* pChunk = dynamic_cast<CMidiChunk*>(pPartner);
        return pChunk ? SyncSystemEvent(pChunk, pMidiMeasure, pEvent) : pEvent;
    }
    case MIDI_STATUS_META: {
        // Meta events have three kinds of partner: a vertical event for lyrics, a tempo change for
        // tempo, and a plain MIDI chunk for the rest. The subtype decides which cast applies.
        if (pEvent->GetSubType() == kMetaLyric) {
            auto* pVert = dynamic_cast<CVerticalEventChunk*>(pPartner);
            return pVert ? SyncMidiLyric(pVert, 0, pMidiMeasure, pEvent) : pEvent;
        }
        if (pEvent->GetSubType() == kMetaTempo) {
            auto* pTempo = dynamic_cast<CMidiTempo*>(pEvent);
            auto* pChange = dynamic_cast<ITempoChange*>(pPartner);
            if (pTempo && pChange)
                SetUpTempo(pTempo, pChange, pPartner, pMidiMeasure);
            return pEvent;
        }
        auto* pChunk = dynamic_cast<CMidiChunk*>(pPartner);
        // The tag is checked as well, since channel and system-exclusive chunks share the class
        // CMidiChunk.
        return pChunk && pChunk->GetTag() == kTagMeta ? SyncSystemEvent(pChunk, pMidiMeasure, pEvent) : pEvent;
    }
    default:
        return nullptr;
    }
}

// Gives a duration element's start and length in ticks, clipped to the measure in the same way as
// the played times in SyncMidiNoteFromChunk. A null argument gives start 0 and length 0.
int GetMidiTimes(const CDurationChunk* pChunk, const CMidiMeasure* pMidiMeasure, int& nStart)
{
    nStart = 0;
    if (!pChunk || !pMidiMeasure)
        return 0;
    const CVerticalEventChunk* pEvent = pChunk->GetVerticalEvent();
    nStart = pEvent ? Ticks(pMidiMeasure, pEvent->GetTimeOffset()) : 0;
    int nLength = Ticks(pMidiMeasure, pChunk->GetDuration(false));
    const int L = pMidiMeasure->GetLength();
    if (nStart + nLength <= L)
        return nLength;
    // With a measure of 1920, start 1800 and length 240 give 120. Start 2000 gives -80, so the
    // start is moved to 1920 and the length returned is 0.
    nLength = L - nStart;
    if (nLength <= 0)
        nStart = L;
    return std::max(0, nLength);
}

void DetachControlEvents(CMeasureChunk* pChunk, bool bDelete)
{
    auto* pSource = dynamic_cast<CControlChangeSource*>(pChunk);
    if (!pSource)
        return;
    // A copy, because detaching events can change the source's list during the loop.
    const std::vector<CMidiControlEvent*> events = pSource->GetLinkedEvents();
    for (CMidiControlEvent* pEvent : events) {
        // Events that are in no measure have nothing to be detached from and are passed over,
        // whatever bDelete says.
        if (CMidiMeasure* pOwn = pEvent->GetMeasure())
            pEvent->DetachFromMeasure(pOwn, bDelete);
    }
}

} // namespace bv
