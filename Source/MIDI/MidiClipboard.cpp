/*
 * Copies marked MIDI events into a private one-part sequence and cuts, deletes or pastes them
 * through undo transactions. A copy builds a new sequence and instrument list aside, and
 * FinishCopy swaps them in only on success. The track map is keyed by content track and leads to
 * source tracks during a copy and to target tracks during a paste; the instrument map likewise
 * serves both directions. A paste opens the transactions, maps tracks, extends the part, clears or
 * shifts the range, maps instruments and then inserts. Notes use their own transaction pointer,
 * because score-linked parts record them differently.
 */
#include "MIDI/MidiClipboard.h"

#include "MIDI/Midi.h"
#include "MIDI/MidiChannelEvents.h"
#include "MIDI/MidiEventOrder.h"
#include "MIDI/MidiInstrument.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiMetaEvents.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiSeams.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTextEvents.h"
#include "MIDI/MidiTrack.h"

#include "Score/Model/EditTransaction.h"

#include <algorithm>
#include <climits>

namespace bv {

namespace {

// A note may be a chain of pieces. This is true for each piece but the first, so that callers can
// handle the whole chain once, through its head.
bool IsClipContinuation(const CMidiTrackEvent* pEvent)
{
    auto* pNote = dynamic_cast<const CMidiNote*>(pEvent);
    return pNote && pNote->GetPreviousPiece();
}

bool IsClipNoteOff(const CMidiTrackEvent* pEvent)
{
    return dynamic_cast<const CMidiDurationEndEvent*>(pEvent) || pEvent->GetStatus() == MIDI_STATUS_NOTE_OFF;
}

// The status is tested first because the subtype has another meaning elsewhere: for a control
// event it is the controller number, which could equal a meta type by chance.
bool IsClipMeta(const CMidiTrackEvent* pEvent, int nType)
{
    return pEvent->GetStatus() == MIDI_STATUS_META && pEvent->GetSubType() == nType;
}

// Program changes that follow their instrument and end-of-track events are
// never removed by the clipboard.
bool ClipKeepsInPlace(const CMidiTrackEvent* pEvent)
{
    if (IsClipMeta(pEvent, MIDI_META_END_OF_TRACK))
        return true;
    auto* pProgram = dynamic_cast<const CMidiProgramChange*>(pEvent);
    return pProgram != nullptr;
}

// Notated start and end of an event; a note spans its whole chain.
void ClipNotatedSpan(CMidiTrackEvent* pEvent, int& nStart, int& nEnd)
{
    // Any piece gives the same result, since the span is always taken from the head of the chain.
    // A note starting at 240 with a total of 960 spans 240 to 1200. Other events have no length,
    // so start and end are equal.
    if (auto* pNote = dynamic_cast<CMidiNote*>(pEvent)) {
        CMidiNote* pFirst = pNote->GetFirstPiece();
        nStart = pFirst->GetNotatedTime();
        nEnd = nStart + pFirst->GetTotalDuration(MIDI_MODE_NOTATED);
        return;
    }
    nStart = nEnd = pEvent->GetNotatedTime();
}

// Takes no transaction, so nothing is recorded here. An event in a measure has to leave through
// that measure; only one without a measure is deleted directly.
void DestroyClipEvent(CMidiTrackEvent* pEvent)
{
    if (CMidiMeasure* pMeasure = pEvent->GetMeasure())
        pMeasure->RemoveEvent(pEvent, true);
    else
        delete pEvent;
}

// The events of the measures without note-offs, each note once through its
// first piece, taken before anything changes.
std::vector<CMidiTrackEvent*> GatherClipEvents(const std::vector<CMidiMeasure*>& measures)
{
    std::vector<CMidiTrackEvent*> events;
    for (CMidiMeasure* pMeasure : measures) {
        for (CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
            if (IsClipNoteOff(pEvent))
                continue;
            // The first piece may lie in a measure before the given ones. That is how a note
            // reaching into the range from the left gets found.
            if (auto* pNote = dynamic_cast<CMidiNote*>(pEvent))
                pEvent = pNote->GetFirstPiece();
            // Several pieces of one note lead to the same head, so duplicates are dropped here.
            // The order of first appearance is kept, and MakeRoom depends on it.
            if (std::find(events.begin(), events.end(), pEvent) == events.end())
                events.push_back(pEvent);
        }
    }
    return events;
}

// Each gathered event whose notated span reaches from a to g, except those
// that stay in place: events of performance groups go at once, the others
// are handed on with the note they are (or null) and their span.
template <class Fn>
void ForEachEventInRange(const std::vector<CMidiMeasure*>& measures, int a, int g, Fn&& fn)
{
    // The loop runs over a list gathered beforehand, so fn may insert, move or delete events in
    // the measures without disturbing the iteration.
    for (CMidiTrackEvent* pEvent : GatherClipEvents(measures)) {
        if (ClipKeepsInPlace(pEvent) || !pEvent->GetMeasure())
            continue;
        int e = 0, f = 0;
        ClipNotatedSpan(pEvent, e, f);
        // Touching counts as reaching: with a = 480 and g = 960, a note from 240 to 480 and one
        // starting at 960 are both handed on. The callback has to tell these border cases apart.
        if (f < a || e > g)
            continue;
        // This comes after the range test, so group events outside the range stay. Those inside
        // never reach fn and are removed without a transaction.
        if (pEvent->GetGeneratingGroup()) {
            DestroyClipEvent(pEvent);
            continue;
        }
        fn(pEvent, dynamic_cast<CMidiNote*>(pEvent), e, f);
    }
}

} // namespace

// The content being built by a copy: it replaces the clipboard's only when
// the copy succeeds.
struct CMidiClipboard::Copy
{
    CMidi* pMidi = nullptr;
    MidiInstrumentList* pList = nullptr;
    CMidiPart* pSourcePart = nullptr;
    CMidiPart* pPart = nullptr;
    CMidiSystem* pFirst = nullptr;
    CMidiSystem* pLast = nullptr;
    int nCopied = 0;
};

// The instrument list exists from the start, while the content stays null until a copy succeeds.
CMidiClipboard::CMidiClipboard() : m_pInstruments(new MidiInstrumentList(nullptr)) {}

CMidiClipboard::~CMidiClipboard()
{
    delete m_pContent;
    delete m_pInstruments;
}

// The other methods use part 0 of the content without testing for it, so Paste relies on this
// check before anything else.
bool CMidiClipboard::IsEmpty() const
{
    return !m_pContent || m_pContent->GetPartCount() == 0 || !m_pContent->GetPart(0)->GetFirstSystem();
}

// --- copy ------------------------------------------------------------------------------------

namespace {

// Steps 1 and 2 of a copy: the instrument copies and the content sequence
// with one part and its conductor track.
void StartClipCopy(CMidiPart& source, MidiInstrumentList*& pList, CMidi*& pMidi, CMidiPart*& pPart,
               std::map<CMidiInstrument*, CMidiInstrument*>& instruments)
{
    pList = new MidiInstrumentList(nullptr);
    instruments.clear();
    if (MidiInstrumentList* pSourceList = source.GetMidi() ? source.GetMidi()->GetInstrumentList() : nullptr) {
        for (CMidiInstrument* pInstrument : pSourceList->GetInstruments()) {
            // Instruments without users are not copied and get no entry in the map.
            if (pInstrument->GetUseCount() <= 0)
                continue;
            CMidiInstrument* pCopy = pInstrument->Clone();
            pList->Add(pCopy);
            instruments[pInstrument] = pCopy;
        }
    }
    pMidi = new CMidi();
    // Clears whatever parts a new sequence has, so that the copied part is the one at index 0,
    // where the rest of the class looks for it.
    pMidi->RemoveAllParts();
    pMidi->SetOwnInstrumentList(pList);
    pList->SetMidi(pMidi);
    // Times are copied as plain tick numbers, so the content needs the source's division for them
    // to keep their length.
    if (source.GetMidi())
        pMidi->SetDivision(source.GetMidi()->GetDivision());
    pPart = new CMidiPart(source.GetId(), pMidi);
    pMidi->InsertPart(0, pPart);
    CMidiTrack* pSourceFirst = source.GetFirstTrack();
    // The conductor track comes first, also when nothing on it is marked. Paste counts on this: it
    // maps track 0 separately and starts its loop over the others at 1.
    pPart->AppendTrack(new CMidiTrack(pSourceFirst ? pSourceFirst->GetId() : 0, pPart, true));
}

} // namespace

bool CMidiClipboard::FinishCopy(Copy& copy, bool bNeedsEvent)
{
    // No system with a marked event was found. The half-built copy is freed and the previous
    // clipboard content stays in place.
    if (!copy.pFirst) {
        delete copy.pMidi;
        delete copy.pList;
        return false;
    }
    // Content systems for the copied source systems, a measure per track.
    int nIndex = 0;
    // Each content track gets a measure in each copied system, even where the source has none (its
    // id is then 0). The second pass needs this to walk source systems and content measures in
    // step.
    for (CMidiSystem* pSource = copy.pFirst; pSource; pSource = pSource->GetNext()) {
        CMidiSystem* pSystem = copy.pPart->InsertNewSystem(pSource->GetId(), nIndex++, false);
        pSystem->SetTimeSignatureFrom(pSource->GetTimeSignatureRecord());
        for (int t = 0; t < copy.pPart->GetTrackCount(); ++t) {
            CMidiTrack* pTrack = copy.pPart->GetTrack(t);
            // Looks the track up with count first, so that asking for an unmapped track does not
            // add a null entry to the map.
            CMidiTrack* pSourceTrack = m_trackMap.count(pTrack) ? m_trackMap[pTrack] : nullptr;
            CMidiMeasure* pSourceMeasure = pSourceTrack ? pSource->GetMeasureForTrack(pSourceTrack) : nullptr;
            pTrack->AppendMeasure(new CMidiMeasure(pSourceMeasure ? pSourceMeasure->GetId() : 0), pSystem);
        }
        if (pSource == copy.pLast)
            break;
    }
    // The marked events, system by system.
    for (int t = 0; t < copy.pPart->GetTrackCount(); ++t) {
        CMidiTrack* pTrack = copy.pPart->GetTrack(t);
        CMidiTrack* pSourceTrack = m_trackMap.count(pTrack) ? m_trackMap[pTrack] : nullptr;
        if (!pSourceTrack)
            continue;
        CMidiMeasure* pTarget = pTrack->GetFirstMeasure();
        for (CMidiSystem* pSource = copy.pFirst; pSource && pTarget; pSource = pSource->GetNext()) {
            if (CMidiMeasure* pSourceMeasure = pSource->GetMeasureForTrack(pSourceTrack))
                CopyMeasureEvents(*pSourceMeasure, *pTarget, copy.nCopied);
            if (pSource == copy.pLast)
                break;
            // Advances also when the source system had no measure for this track; otherwise later
            // events would land one measure too early.
            pTarget = pTarget->GetNext();
        }
    }
    // Marks can sit on events that CopyMeasureEvents leaves out, such as those of a generating
    // group. A caller that needs at least one event gets false then, and the old content survives.
    if (bNeedsEvent && copy.nCopied == 0) {
        delete copy.pMidi;
        delete copy.pList;
        return false;
    }
    // From here on the copy can no longer fail, so the old content may go. The extent is computed
    // last because it reads the new m_pContent.
    delete m_pContent;
    delete m_pInstruments;
    m_pContent = copy.pMidi;
    m_pInstruments = copy.pList;
    ComputeExtent();
    return true;
}

void CMidiClipboard::CopyMeasureEvents(CMidiMeasure& source, CMidiMeasure& target, int& nCopied)
{
    const std::vector<CMidiTrackEvent*> events(source.GetEvents().begin(), source.GetEvents().end());
    for (CMidiTrackEvent* pEvent : events) {
        // Continuations and note-offs are left out because the head of the note is copied with the
        // full duration of its chain. The mark is therefore read from the first piece.
        if (!pEvent->IsMarked() || pEvent->GetGeneratingGroup() || IsClipContinuation(pEvent) || IsClipNoteOff(pEvent) ||
            IsClipMeta(pEvent, MIDI_META_END_OF_TRACK))
            continue;
        CMidiTrackEvent* pClone = pEvent->Clone();
        if (!pClone)
            continue;
        // The notated offset is passed for both times, so differences between notated and played
        // position are not carried into the clipboard.
        pClone->SetTimes(pEvent->GetNotatedOffset(), pEvent->GetNotatedOffset());
        if (auto* pChannel = dynamic_cast<CMidiEvent*>(pClone)) {
            // The clone must not keep pointing at an instrument of the source sequence. It gets
            // the clipboard's copy, or null if that instrument was not copied.
            if (CMidiInstrument* pInstrument = pChannel->GetInstrument())
                pChannel->SetInstrument(m_instrumentMap.count(pInstrument) ? m_instrumentMap[pInstrument] : nullptr);
        }
        if (auto* pName = dynamic_cast<CMidiInstrumentNameText*>(pClone)) {
            if (CMidiInstrument* pInstrument = pName->GetInstrument())
                pName->SetInstrument(m_instrumentMap.count(pInstrument) ? m_instrumentMap[pInstrument] : nullptr);
        }
        // The note is added to its measure first and then given its place and full length through
        // the track. MoveNote takes a time in the part, not in the measure: a measure starting at
        // 1920 and an offset of 240 give 2160.
        if (auto* pNote = dynamic_cast<CMidiNote*>(pClone)) {
            auto* pSourceNote = static_cast<CMidiNote*>(pEvent);
            const int nDuration = pSourceNote->GetTotalDuration(MIDI_MODE_NOTATED);
            target.AddEvent(pNote);
            if (CMidiTrack* pTrack = target.GetTrack())
                pTrack->MoveNote(pNote, target.GetStartTime() + pEvent->GetNotatedOffset(), nDuration);
        } else {
            target.AddEvent(pClone);
        }
        ++nCopied;
    }
}

bool CMidiClipboard::CopyPartSelection(CMidiPart& part)
{
    Copy copy;
    copy.pSourcePart = &part;
    std::map<CMidiInstrument*, CMidiInstrument*> instruments;
    StartClipCopy(part, copy.pList, copy.pMidi, copy.pPart, instruments);
    m_instrumentMap = instruments;

    // Looks forward for the first system with a marked event in any track; the next loop looks
    // backward for the last one. Unmarked systems between the two are copied as well, which keeps
    // the distances in time.
    for (CMidiSystem* pSystem = part.GetFirstSystem(); pSystem && !copy.pFirst; pSystem = pSystem->GetNext()) {
        for (int t = 0; t < pSystem->GetSlotCount(); ++t) {
            CMidiMeasure* pMeasure = pSystem->GetMeasureAt(t);
            if (pMeasure && pMeasure->HasMarkedEvent()) {
                copy.pFirst = pSystem;
                break;
            }
        }
    }
    for (CMidiSystem* pSystem = part.GetLastSystem(); copy.pFirst && pSystem && !copy.pLast;
         pSystem = pSystem->GetPrevious()) {
        for (int t = 0; t < pSystem->GetSlotCount(); ++t) {
            CMidiMeasure* pMeasure = pSystem->GetMeasureAt(t);
            if (pMeasure && pMeasure->HasMarkedEvent()) {
                copy.pLast = pSystem;
                break;
            }
        }
        if (pSystem == copy.pFirst)
            break;
    }
    // Nothing is marked. FinishCopy is still called, because it frees what StartClipCopy has
    // built.
    if (!copy.pFirst)
        return FinishCopy(copy, false);

    // Starts with an empty range, lowest above highest, which the first marked system replaces. If
    // no system reports a range, both fall back to 0.
    int nLowest = part.GetTrackCount();
    int nHighest = -1;
    for (CMidiSystem* pSystem = copy.pFirst; pSystem; pSystem = pSystem->GetNext()) {
        int nFirst = -1, nLast = -1;
        if (pSystem->GetMarkedTrackRange(&nFirst, &nLast)) {
            nLowest = std::min(nLowest, nFirst);
            nHighest = std::max(nHighest, nLast);
        }
        if (pSystem == copy.pLast)
            break;
    }
    if (nHighest < 0)
        nLowest = nHighest = 0;
    m_nFirstTrackIndex = nLowest;

    m_trackMap.clear();
    m_trackMap[copy.pPart->GetFirstTrack()] = part.GetFirstTrack();
    // Tracks inside the range are taken even without marked events, so the spacing survives a
    // paste. Marks on tracks 2 and 4 give content tracks 1, 2 and 3 for source tracks 2, 3 and 4.
    for (int t = std::max(0, nLowest); t <= nHighest && t < part.GetTrackCount(); ++t) {
        CMidiTrack* pSource = part.GetTrack(t);
        // The conductor already has its content track from StartClipCopy and was mapped above; a
        // second one would copy its events twice.
        if (pSource->IsConductor())
            continue;
        auto* pTrack = new CMidiTrack(pSource->GetId(), copy.pPart, false);
        copy.pPart->AppendTrack(pTrack);
        m_trackMap[pTrack] = pSource;
    }
    return FinishCopy(copy, false);
}

bool CMidiClipboard::CopyTrackSelection(CMidiTrack& track)
{
    CMidiPart* pSourcePart = track.GetPart();
    if (!pSourcePart)
        return false;
    Copy copy;
    copy.pSourcePart = pSourcePart;
    std::map<CMidiInstrument*, CMidiInstrument*> instruments;
    StartClipCopy(*pSourcePart, copy.pList, copy.pMidi, copy.pPart, instruments);
    m_instrumentMap = instruments;

    // A selection on the conductor goes into the content's own conductor track. Any other track
    // gets a second content track of its own.
    CMidiTrack* pReceiving = copy.pPart->GetFirstTrack();
    if (!track.IsConductor()) {
        pReceiving = new CMidiTrack(track.GetId(), copy.pPart, false);
        copy.pPart->AppendTrack(pReceiving);
    }
    CMidiMeasure* pFirst = track.GetFirstMeasure();
    while (pFirst && !pFirst->HasMarkedEvent())
        pFirst = pFirst->GetNext();
    CMidiMeasure* pLast = pFirst ? track.GetLastMeasure() : nullptr;
    // Stops at pFirst at the latest, which is known to hold a marked event, so one marked measure
    // gives the same first and last system.
    while (pLast && pLast != pFirst && !pLast->HasMarkedEvent())
        pLast = pLast->GetPrevious();
    copy.pFirst = pFirst ? pFirst->GetSystem() : nullptr;
    copy.pLast = pLast ? pLast->GetSystem() : nullptr;

    m_trackMap.clear();
    // The conductor is mapped even when another track is copied, so its marked events within the
    // copied systems come along. When the conductor is the selection, the next line writes the
    // same entry again.
    m_trackMap[copy.pPart->GetFirstTrack()] = pSourcePart->GetFirstTrack();
    m_trackMap[pReceiving] = &track;
    m_nFirstTrackIndex = track.GetIndex();
    return FinishCopy(copy, true);
}

// Measures from the first event start to the last one. Durations do not count: starts at 100, 480
// and 900 give a start of 100 and a length of 800, whatever the length of the last note.
void CMidiClipboard::ComputeExtent()
{
    m_nContentStart = m_nContentLength = 0;
    CMidiPart* pPart = m_pContent && m_pContent->GetPartCount() > 0 ? m_pContent->GetPart(0) : nullptr;
    if (!pPart)
        return;
    int nFirst = INT_MAX, nLast = INT_MIN;
    for (int t = 0; t < pPart->GetTrackCount(); ++t) {
        CMidiTrack* pTrack = pPart->GetTrack(t);
        for (CMidiMeasure* m = pTrack->GetFirstMeasure(); m; m = m->GetNext()) {
            for (CMidiTrackEvent* pEvent : m->GetEvents()) {
                if (IsClipNoteOff(pEvent) || IsClipContinuation(pEvent))
                    continue;
                nFirst = std::min(nFirst, pEvent->GetPlayTime());
                nLast = std::max(nLast, pEvent->GetPlayTime());
            }
        }
    }
    // No event was seen, so start and length stay 0; subtracting the two limit values would
    // overflow.
    if (nFirst == INT_MAX)
        return;
    m_nContentStart = nFirst;
    m_nContentLength = nLast - nFirst;
}

// --- transactions ----------------------------------------------------------------------------

void CMidiClipboard::BeginTransactions(CMidi* pMidi, bool bLinked, int nNameId)
{
    // Without a sequence or a document transaction, both pointers are null and the edits are
    // called with a null transaction.
    m_pDocTransaction = pMidi ? pMidi->GetDocumentTransaction() : nullptr;
    if (m_pDocTransaction)
        m_pDocTransaction->Begin(nNameId);
    m_pLocalTransaction.reset();
    m_pNoteTransaction = m_pDocTransaction;
    // In a linked part, notes go to the local transaction and all other events to the document's.
    // In other parts both pointers name the same transaction, so callers can choose by event type
    // without asking about the link.
    if (bLinked && m_pDocTransaction) {
        // Notes of score-linked parts change unrecorded; the score records.
        m_pLocalTransaction = std::make_unique<EditTransaction>(m_pDocTransaction->GetDocument(), nullptr,
                                                                pMidi->GetObjectIdCounter());
        m_pLocalTransaction->Begin(0);
        m_pNoteTransaction = m_pLocalTransaction.get();
    }
}

// Both transactions finish the same way, the local one first. The pointers are cleared afterwards,
// so no edit may use them until the next BeginTransactions.
void CMidiClipboard::EndTransactions(bool bCommit)
{
    if (m_pLocalTransaction) {
        if (bCommit)
            m_pLocalTransaction->End();
        else
            m_pLocalTransaction->Cancel();
    }
    if (m_pDocTransaction) {
        if (bCommit)
            m_pDocTransaction->End();
        else
            m_pDocTransaction->Cancel();
    }
    m_pLocalTransaction.reset();
    m_pDocTransaction = nullptr;
    m_pNoteTransaction = nullptr;
}

// --- cut and delete --------------------------------------------------------------------------

void CMidiClipboard::DeleteTrackEvents(CMidiTrack& track)
{
    for (CMidiMeasure* pMeasure = track.GetFirstMeasure(); pMeasure; pMeasure = pMeasure->GetNext()) {
        // Deleting changes the measure's own list, so the candidates are collected first.
        // Continuations and note-offs are left out, since a note is deleted through its first
        // piece.
        std::vector<CMidiTrackEvent*> events;
        for (CMidiTrackEvent* pEvent : pMeasure->GetEvents()) {
            if (!IsClipNoteOff(pEvent) && !IsClipContinuation(pEvent))
                events.push_back(pEvent);
        }
        bool bTouched = false;
        for (CMidiTrackEvent* pEvent : events) {
            if (!pEvent->IsMarked() || ClipKeepsInPlace(pEvent))
                continue;
            bTouched = true;
            // The order of the tests matters: an event of a generating group is removed directly
            // even when it is a note. Of the rest, notes go through the note transaction and the
            // others through the document's.
            if (pEvent->GetGeneratingGroup())
                DestroyClipEvent(pEvent);
            else if (dynamic_cast<CMidiNote*>(pEvent))
                pEvent->Delete(m_pNoteTransaction);
            else
                pEvent->Delete(m_pDocTransaction);
        }
        // A measure is listed once, however many of its events went, and only if something in it
        // was affected.
        if (bTouched)
            m_touched.push_back(pMeasure);
    }
}

bool CMidiClipboard::DeleteSelection(CMidiPart& part, CMidiTrack* pOnly, bool bCopy)
{
    // The copy has to come before the deletion, since it reads the marked events.
    if (bCopy) {
        if (pOnly)
            CopyTrackSelection(*pOnly);
        else
            CopyPartSelection(part);
    }
    // For a single track its staff decides whether notes are linked to the score; for the whole
    // part the score part does.
    const bool bLinked = pOnly ? pOnly->GetStaff() != nullptr : part.GetScorePart() != nullptr;
    BeginTransactions(part.GetMidi(), bLinked, MIDIUNDO_CUT);
    m_touched.clear();
    if (pOnly) {
        DeleteTrackEvents(*pOnly);
    } else {
        for (int t = 0; t < part.GetTrackCount(); ++t)
            DeleteTrackEvents(*part.GetTrack(t));
    }
    // The measures were collected track by track. The stable sort regroups them by system and
    // keeps the track order where the comparison finds them equal.
    std::stable_sort(m_touched.begin(), m_touched.end(), CompareMeasuresBySystem);
    EndTransactions(true);
    return true;
}

bool CMidiClipboard::CutPartSelection(CMidiPart& part)
{
    return DeleteSelection(part, nullptr, true);
}

bool CMidiClipboard::DeletePartSelection(CMidiPart& part)
{
    return DeleteSelection(part, nullptr, false);
}

bool CMidiClipboard::CutTrackSelection(CMidiTrack& track)
{
    return track.GetPart() && DeleteSelection(*track.GetPart(), &track, true);
}

bool CMidiClipboard::DeleteTrackSelection(CMidiTrack& track)
{
    return track.GetPart() && DeleteSelection(*track.GetPart(), &track, false);
}

// --- paste -----------------------------------------------------------------------------------

void CMidiClipboard::MapInstruments(CMidiPart& part)
{
    m_instrumentMap.clear();
    CMidi* pMidi = part.GetMidi();
    MidiInstrumentList* pTargetList = pMidi ? pMidi->GetInstrumentList() : nullptr;
    const bool bScore = pMidi && pMidi->GetScore() != nullptr;
    CMidiPart* pContentPart = m_pContent->GetPart(0);
    for (CMidiInstrument* pInstrument : m_pInstruments->GetInstruments()) {
        if (pInstrument->GetUseCount() <= 0)
            continue;
        CMidiInstrument* pImage = nullptr;
        // With a score, the instrument comes from the staff of the target track, by voice slot.
        // The first content track that uses the instrument decides, and the image stays null if
        // that track has no target or its target no staff.
        if (bScore) {
            for (int t = 0; t < pContentPart->GetTrackCount(); ++t) {
                CMidiTrack* pTrack = pContentPart->GetTrack(t);
                if (pTrack->GetInstrumentUseCount(pInstrument) <= 0)
                    continue;
                CMidiTrack* pTarget = m_trackMap.count(pTrack) ? m_trackMap[pTrack] : nullptr;
                if (IMidiScoreStaff* pStaff = pTarget ? pTarget->GetStaff() : nullptr)
                    pImage = pStaff->GetInstrument(pInstrument->GetVoiceSlot());
                break;
            }
        } else if (pTargetList) {
            // Without a score an instrument on the same channel is reused, whatever its program.
            // Only if there is none is a new one inserted with the clipboard instrument's
            // settings.
            pImage = pTargetList->FindByChannel(pInstrument->GetChannel());
            if (!pImage)
                pImage = CMidi::InsertInstrument(m_pDocTransaction, pMidi, pInstrument->GetProgram(),
                                                 pInstrument->GetPort(), pInstrument->GetChannel(),
                                                 pInstrument->IsPercussion(), pInstrument->IsFixedChannel());
        }
        m_instrumentMap[pInstrument] = pImage;
    }
}

CMidiTrackEvent* CMidiClipboard::InsertImage(CMidiTrackEvent* pEvent, CMidiMeasure* pMeasure, int nOffset)
{
    // The event lends its instrument reference to the image for the insert.
    auto* pChannel = dynamic_cast<CMidiEvent*>(pEvent);
    auto* pName = dynamic_cast<CMidiInstrumentNameText*>(pEvent);
    CMidiInstrument* pOwn = pChannel ? pChannel->GetInstrument() : pName ? pName->GetInstrument() : nullptr;
    // An instrument missing from the map is kept as it is. One mapped to null really becomes null
    // for the insertion.
    CMidiInstrument* pImage = pOwn && m_instrumentMap.count(pOwn) ? m_instrumentMap[pOwn] : pOwn;
    if (pChannel && pImage != pOwn)
        pChannel->SetInstrument(pImage);
    if (pName)
        pName->SetInstrument(pImage);
    CMidiTrackEvent* pInserted = nullptr;
    // A note is inserted with the total duration of its chain, because the content may hold it in
    // several pieces while only the first is passed here. The choice of transaction follows
    // BeginTransactions.
    if (auto* pNote = dynamic_cast<CMidiNote*>(pEvent))
        pInserted = pNote->InsertCopy(m_pNoteTransaction, pMeasure, nOffset, pNote->GetTotalDuration(MIDI_MODE_PLAYED));
    else
        pInserted = pEvent->InsertCopy(m_pDocTransaction, pMeasure, nOffset);
    // Gives the content event its own instrument back. Without this the clipboard would refer to
    // the target's instruments, and the next repetition or paste would find no entry for them in
    // the map.
    if (pChannel && pImage != pOwn)
        pChannel->SetInstrument(pOwn);
    if (pName)
        pName->SetInstrument(pOwn);
    return pInserted;
}

// Places one repetition with its earliest event at nTime. Paste calls it once per repetition, with
// the maps already filled.
void CMidiClipboard::PasteAt(int nTime)
{
    CMidiPart* pContentPart = m_pContent->GetPart(0);
    for (int t = 0; t < pContentPart->GetTrackCount(); ++t) {
        CMidiTrack* pSource = pContentPart->GetTrack(t);
        // Content tracks without a target, and targets that cannot be edited, are skipped as a
        // whole.
        CMidiTrack* pTarget = m_trackMap.count(pSource) ? m_trackMap[pSource] : nullptr;
        if (!pTarget || !pTarget->IsEditable())
            continue;
        CMidiMeasure* pMeasure = pTarget->FindMeasureAt(nTime, 0);
        if (!pMeasure)
            continue;
        // Run for each target measure the paste enters, before an event goes into it. Measures
        // tied to a score measure have their repeat flag cleared, as they are about to get content
        // of their own.
        auto enter = [this](CMidiMeasure* p) {
            if (p->GetScoreMeasure())
                p->SetRepeatLast(m_pDocTransaction, false);
        };
        enter(pMeasure);
        bool bDropped = false;
        for (CMidiMeasure* m = pSource->GetFirstMeasure(); m && !bDropped; m = m->GetNext()) {
            const std::vector<CMidiTrackEvent*> events(m->GetEvents().begin(), m->GetEvents().end());
            for (CMidiTrackEvent* pEvent : events) {
                // Shifts the event by the distance between content start and paste time: played at
                // 580 in content starting at 100 and pasted at 1920, it lands at 580 - 100 + 1920
                // = 2400.
                const int nTarget = nTime + pEvent->GetPlayTime() - m_nContentStart;
                if (nTarget < 0)
                    continue;
                // A system's end time belongs to the next one, hence the >=. The target measure
                // only moves forward and is kept from one content measure to the next, so content
                // events are expected in rising time order.
                while (pMeasure && pMeasure->GetSystem() && nTarget >= pMeasure->GetSystem()->GetEndTime()) {
                    pMeasure = pMeasure->GetNext();
                    if (pMeasure)
                        enter(pMeasure);
                }
                // The target track has run out of measures. The remaining events of this content
                // track are dropped, and the next track starts afresh.
                if (!pMeasure) {
                    bDropped = true;
                    break;
                }
                // These events are not pasted: parts of notes that come with the first piece,
                // end-of-track marks and time signatures. Program changes are left out only where
                // the target measure belongs to a score measure.
                if (IsClipContinuation(pEvent) || IsClipNoteOff(pEvent) || IsClipMeta(pEvent, MIDI_META_END_OF_TRACK) ||
                    IsClipMeta(pEvent, MIDI_META_TIME_SIGNATURE) ||
                    (dynamic_cast<CMidiProgramChange*>(pEvent) && pMeasure->GetScoreMeasure()))
                    continue;
                InsertImage(pEvent, pMeasure, nTarget - pMeasure->GetStartTime());
            }
        }
    }
}

// Clears the time from a to a + nLength on one track, but keeps those parts of notes that stick
// out on either side.
void CMidiClipboard::ReplaceRange(CMidiTrack& track, int a, int nLength)
{
    const int g = a + nLength;
    std::vector<CMidiMeasure*> measures;
    CMidiMeasure* pMeasure = track.FindMeasureAt(a, 0);
    if (!pMeasure)
        return;
    measures.push_back(pMeasure);
    // Counts how much of the range lies beyond the first measure. With a measure from 0 to 1920
    // and a range from 1000 to 3000, 1080 remain, so one more measure of 1920 is taken and the
    // loop ends.
    int nRemainder = g - (pMeasure->GetStartTime() + pMeasure->GetLength());
    for (CMidiMeasure* p = pMeasure->GetNext(); p && nRemainder > 0; p = p->GetNext()) {
        measures.push_back(p);
        nRemainder -= p->GetLength();
    }
    ForEachEventInRange(measures, a, g, [&](CMidiTrackEvent* pEvent, CMidiNote* pNote, int e, int f) {
        if (!pNote) {
            pEvent->Delete(m_pDocTransaction);
            return;
        }
        CMidiNote* pFirst = pNote->GetFirstPiece();
        if (e < a) {
            // The note covers the whole range and is split. With a range of 480 to 960, a note
            // from 240 to 1200 leaves a copy at 960 of length 240, and the original is then
            // shortened to 240.
            if (f > g) {
                if (CMidiMeasure* pAt = track.FindMeasureAt(g, 0))
                    pFirst->InsertCopy(m_pNoteTransaction, pAt, g - pAt->GetStartTime(), f - g);
            }
            // Only a note that really enters the range is shortened. One ending exactly at a was
            // handed on as touching and stays unchanged.
            if (f > a)
                pFirst->ChangeDuration(m_pNoteTransaction, a - e);
        } else if (f > g) {
            // The note starts in the range and ends behind it, so only its tail stays: for a range
            // ending at 960, a note from 600 to 1200 becomes one at 960 of length 240.
            pFirst->ChangeTimeAndDuration(m_pNoteTransaction, g, f - g);
        } else {
            pFirst->Delete(m_pNoteTransaction);
        }
    });
}

// Shifts what starts at or after a by b ticks and splits notes that sound across a. The part must
// already be long enough to take the shifted events; Paste extends it beforehand.
void CMidiClipboard::MakeRoom(CMidiTrack& track, int a, int b)
{
    // Everything from the range on moves, the track's last measure first, so
    // that no event passes one that stays.
    std::vector<CMidiMeasure*> measures;
    for (CMidiMeasure* p = track.GetLastMeasure(); p; p = p->GetPrevious()) {
        if (p->GetSystem() && p->GetSystem()->GetEndTime() <= a)
            break;
        measures.push_back(p);
    }
    // INT_MAX as the upper end means the range has no right border, so the span test only rejects
    // events that end before a.
    ForEachEventInRange(measures, a, INT_MAX, [&](CMidiTrackEvent* pEvent, CMidiNote* pNote, int e, int f) {
        if (!pNote) {
            pEvent->MoveToTime(m_pDocTransaction, e + b);
            return;
        }
        CMidiNote* pFirst = pNote->GetFirstPiece();
        if (e >= a) {
            pFirst->ChangeTimeAndDuration(m_pNoteTransaction, e + b, f - e);
        } else if (f > a) {
            if (CMidiMeasure* pAt = track.FindMeasureAt(a + b, 0))
                pFirst->InsertCopy(m_pNoteTransaction, pAt, a + b - pAt->GetStartTime(), f - a);
            pFirst->ChangeDuration(m_pNoteTransaction, a - e);
        }
    });
}

bool CMidiClipboard::Paste(CMidiPart& part, int nRepetitions, int nTime, int nStartTrack, int nMode,
                           bool bAllToOneTrack, bool bCreateTracks)
{
    if (IsEmpty())
        return false;
    CMidi* pMidi = part.GetMidi();
    BeginTransactions(pMidi, part.GetScorePart() != nullptr, MIDIUNDO_PASTE);

    // Content tracks to target tracks.
    m_trackMap.clear();
    CMidiPart* pContentPart = m_pContent->GetPart(0);
    const int n = part.GetTrackCount();
    // New tracks are appended behind the existing ones; otherwise the content goes to the tracks
    // from nStartTrack on, and content tracks that find no target are left out.
    int i = bCreateTracks ? n : nStartTrack;
    for (int j = 1; j < pContentPart->GetTrackCount(); ++j) {
        if (i >= n) {
            if (!bCreateTracks)
                break;
            // The second test keeps a single target from being created twice. In a part of 4
            // tracks, two content tracks create tracks 4 and 5; with bAllToOneTrack, i stays at 4
            // and the second one finds the track already there.
            if (i >= part.GetTrackCount() && !part.InsertTrackUndoable(m_pDocTransaction, i, CString())) {
                EndTransactions(false);
                return false;
            }
        }
        if (i >= 0 && i < part.GetTrackCount())
            m_trackMap[pContentPart->GetTrack(j)] = part.GetTrack(i);
        if (!bAllToOneTrack)
            ++i;
    }
    // Conductor goes to conductor, whatever the start track and the create option.
    m_trackMap[pContentPart->GetFirstTrack()] = part.GetFirstTrack();

    const int nRepeats = std::max(0, nRepetitions);
    const int nLength = nRepeats * m_nContentLength;
    // When room is made, the events at the end of the part move too, so the part has to grow by
    // the whole pasted length. In the other modes it only needs to reach the end of the pasted
    // range.
    const int nEnd = nMode == MIDIPASTE_MAKE_ROOM ? part.GetEndTime() + nLength : nTime + nLength;
    // Both calls can change the part, so a failure cancels the transactions, including tracks
    // inserted above. Nothing has been cleared or moved at this point.
    if (!part.GetOrAppendSystemUndoable(m_pDocTransaction, nEnd, 1) ||
        !part.PrepareRangeUndoable(m_pDocTransaction, nTime, nLength)) {
        EndTransactions(false);
        return false;
    }

    m_touched.clear();
    // The systems are looked up only now, after the part has been extended, so that the range can
    // include systems that were just added.
    CMidiSystem* pFrom = part.FindSystemAt(nTime, 0);
    CMidiSystem* pTo = part.FindSystemAt(nTime + nLength, 0);
    for (CMidiSystem* pSystem = pFrom; pSystem; pSystem = pSystem->GetNext()) {
        for (int j = 0; j < pContentPart->GetTrackCount(); ++j) {
            CMidiTrack* pTarget = m_trackMap.count(pContentPart->GetTrack(j)) ? m_trackMap[pContentPart->GetTrack(j)] : nullptr;
            CMidiMeasure* pMeasure = pTarget ? pSystem->GetMeasureForTrack(pTarget) : nullptr;
            // Several content tracks may share one target, so a measure can come up more than once
            // in a system; it is listed once.
            if (pMeasure && std::find(m_touched.begin(), m_touched.end(), pMeasure) == m_touched.end())
                m_touched.push_back(pMeasure);
        }
        if (pSystem == pTo)
            break;
    }
    if (nMode == MIDIPASTE_REPLACE) {
        for (int j = 0; j < pContentPart->GetTrackCount(); ++j) {
            if (CMidiTrack* pTarget = m_trackMap.count(pContentPart->GetTrack(j)) ? m_trackMap[pContentPart->GetTrack(j)] : nullptr)
                ReplaceRange(*pTarget, nTime, nLength);
        }
    } else if (nMode == MIDIPASTE_MAKE_ROOM) {
        // Room is made on all tracks of the part, not just the targets, so that the tracks stay
        // aligned with each other.
        for (int t = 0; t < part.GetTrackCount(); ++t)
            MakeRoom(*part.GetTrack(t), nTime, nLength);
    }

    MapInstruments(part);
    // Repetitions follow each other at the content length: with a length of 800 and a paste time
    // of 1920 they begin at 1920, 2720 and 3520. With no repetitions the range length is 0 and
    // nothing is inserted.
    for (int r = 0; r < nRepeats; ++r)
        PasteAt(nTime + r * m_nContentLength);
    EndTransactions(true);
    return true;
}

} // namespace bv
