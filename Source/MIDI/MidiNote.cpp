/*
 * Keeps a note, its note-off and its neighbouring notes consistent while notes are moved, split,
 * linked, edited and deleted. The direct setters for played time store the value, then call the
 * virtual RelinkEndEvent, which decides whether and where an end event exists, and PlaceEndEvent,
 * which gives it its offsets; attaching and detaching lead into the same relink. Pieces form one
 * sounding note with one end event, while linked notes keep their own. The undoable Change methods
 * do not write the fields themselves: they hand an operation to the transaction or pass the edit
 * to the linked score note head. For output the end event asks its owner, with the index negated.
 */
#include "MIDI/MidiNote.h"

#include "MIDI/Midi.h"
#include "MIDI/MidiByteBuffer.h"
#include "MIDI/MidiEventHelpers.h"
#include "MIDI/MidiEventInsertion.h"
#include "MIDI/MidiEventLinks.h"
#include "MIDI/MidiInstrument.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiNoteGroup.h"
#include "MIDI/MidiOperations.h"
#include "MIDI/MidiParams.h"
#include "MIDI/MidiPart.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTrack.h"

#include "Score/Model/EditTransaction.h"

#include <algorithm>
#include <type_traits>
#include <typeinfo>

namespace bv {

namespace {

// Longest chain walked; a longer one means the links form a loop.
constexpr int kMaxChainSteps = 1 << 20;

// A piece link wins over a linked note, so a walk first runs through the pieces and crosses to a
// linked note only from the outermost piece.
CMidiNote* PreviousInChain(const CMidiNote* p)
{
    return p->GetPreviousPiece() ? p->GetPreviousPiece() : p->GetPreviousLinkedNote();
}

CMidiNote* NextInChain(const CMidiNote* p)
{
    return p->GetNextPiece() ? p->GetNextPiece() : p->GetNextLinkedNote();
}

// Note names: letter index 0-6 and sharp per pitch class.
constexpr char kLetters[] = "CDEFGAB";
// A black key takes the letter below it: class 10 gives step 5 and the black flag, which reads as
// "A#". Flats are not produced.
constexpr int kStepOfClass[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
constexpr bool kBlackOfClass[12] = {false, true, false, true, false, false, true, false, true, false, true, false};

} // namespace

int ClampMidiDataByte(int nValue)
{
    return std::clamp(nValue, 0, 127);
}

// The clamp comes first because a negative key would give a negative remainder and index outside
// the tables. Key 61 gives octave 5, step 0 and black; key 127 gives octave 10, step 4 and white.
void SplitMidiKey(int nKey, int& nOctave, int& nStep, bool& bBlack)
{
    nKey = ClampMidiDataByte(nKey);
    nOctave = nKey / 12;
    nStep = kStepOfClass[nKey % 12];
    bBlack = kBlackOfClass[nKey % 12];
}

// Key 66 has pitch class 6, step 3 and the black flag, so the result is "F#".
CString MidiKeyClassName(int nKey)
{
    int nOctave = 0, nStep = 0;
    bool bBlack = false;
    SplitMidiKey(nKey, nOctave, nStep, bBlack);
    CString str;
    str.Format("%c%s", kLetters[nStep], bBlack ? "#" : "");
    return str;
}

// The hyphen is a separator and not a minus sign: key 61 gives "C#-5" and key 0 gives "C-0".
CString MidiKeyName(int nKey)
{
    int nOctave = 0, nStep = 0;
    bool bBlack = false;
    SplitMidiKey(nKey, nOctave, nStep, bBlack);
    CString str;
    str.Format("%c%s-%d", kLetters[nStep], bBlack ? "#" : "", nOctave);
    return str;
}

// --- CMidiDurationEvent ------------------------------------------------------

CMidiDurationEvent::~CMidiDurationEvent()
{
    DestroyEndEvent();
}

// Does nothing when there is no end event, so it may be called repeatedly.
void CMidiDurationEvent::DestroyEndEvent()
{
    CMidiDurationEndEvent* pEnd = m_pEndEvent;
    if (!pEnd)
        return;
    // Both pointers are cut before the end event goes, so its destructor finds no owner to write
    // back to.
    m_pEndEvent = nullptr;
    pEnd->SetOwner(nullptr);
    // An attached end event has to leave its measure's list as it is destroyed, so the measure
    // path deletes it; a plain delete is left for one that no measure holds.
    if (CMidiMeasure* pMeasure = pEnd->GetMeasure())
        pEnd->DetachFromMeasure(pMeasure, true);
    else
        delete pEnd;
}

// A start at 480 with duration 240 puts the end at 720. The end event is sorted again only when it
// is in this event's own measure; otherwise just its offsets change.
void CMidiDurationEvent::PlaceEndEvent()
{
    if (!m_pEndEvent)
        return;
    m_pEndEvent->SetPlayedOffset(m_nPlayedOffset + m_nPlayedDuration);
    m_pEndEvent->SetNotatedOffset(m_nNotatedOffset + m_nNotatedDuration);
    if (m_pMeasure && m_pEndEvent->GetMeasure() == m_pMeasure)
        m_pMeasure->InsertEventSorted(m_pEndEvent, this);
}

// The relink may create or drop the end event, but it leaves the offset of one already in the
// right measure alone. PlaceEndEvent must therefore follow it, or the note-off would stay at the
// old time.
bool CMidiDurationEvent::SetPlayedOffset(int nOffset)
{
    if (nOffset == m_nPlayedOffset)
        return true;
    m_nPlayedOffset = nOffset;
    OrderKeyChanged();
    RelinkEndEvent();
    PlaceEndEvent();
    return true;
}

// The start does not move, so the event's own order key is not reported as changed; only the end
// event has to follow.
bool CMidiDurationEvent::SetPlayedDuration(int nDuration)
{
    if (nDuration == m_nPlayedDuration)
        return true;
    m_nPlayedDuration = nDuration;
    RelinkEndEvent();
    PlaceEndEvent();
    return true;
}

// Stores both values before anything is relinked, so the end event is placed once from the final
// pair and never from a new start with an old duration.
bool CMidiDurationEvent::SetPlayedOffsetAndDuration(int nOffset, int nDuration)
{
    if (nOffset == m_nPlayedOffset && nDuration == m_nPlayedDuration)
        return true;
    m_nPlayedOffset = nOffset;
    m_nPlayedDuration = nDuration;
    OrderKeyChanged();
    RelinkEndEvent();
    PlaceEndEvent();
    return true;
}

// The notated offset takes no part in the sorting here: the end event gets its new notated offset
// but is not inserted again.
bool CMidiDurationEvent::SetNotatedOffset(int nOffset)
{
    m_nNotatedOffset = nOffset;
    if (m_pEndEvent)
        m_pEndEvent->SetNotatedOffset(m_nNotatedOffset + m_nNotatedDuration);
    return true;
}

bool CMidiDurationEvent::SetNotatedDuration(int nDuration)
{
    m_nNotatedDuration = nDuration;
    if (m_pEndEvent)
        m_pEndEvent->SetNotatedOffset(m_nNotatedOffset + m_nNotatedDuration);
    return true;
}

// The constructor gives the end event its owner and offsets, but the owner does not point back
// until LinkEndEvent is called. Until then the caller holds the only pointer to it. Without a
// sequence the id is 0.
CMidiDurationEndEvent* CMidiDurationEvent::CreateEndEvent()
{
    CMidi* pMidi = GetMidi();
    return new CMidiDurationEndEvent(pMidi ? pMidi->NextObjectId() : 0, this, m_nEndStatus);
}

// The event's former end event is overwritten and not destroyed, so callers pass one only where
// the slot is empty or already holds that same end event.
void CMidiDurationEvent::LinkEndEvent(CMidiDurationEvent* pEvent, CMidiDurationEndEvent* pEnd)
{
    if (!pEvent)
        return;
    pEvent->m_pEndEvent = pEnd;
    if (!pEnd)
        return;
    // Owner and offsets are set before the end event enters a measure, so the insertion already
    // sees its final position.
    pEnd->SetOwner(pEvent);
    pEnd->SetPlayedOffset(pEvent->m_nPlayedOffset + pEvent->m_nPlayedDuration);
    pEnd->SetNotatedOffset(pEvent->m_nNotatedOffset + pEvent->m_nNotatedDuration);
    CMidiMeasure* pMeasure = pEvent->m_pMeasure;
    // An end event may be in one measure at a time; it leaves the old one undeleted, because it is
    // about to be used again.
    if (pEnd->GetMeasure() && pEnd->GetMeasure() != pMeasure)
        pEnd->DetachFromMeasure(pEnd->GetMeasure(), false);
    if (!pMeasure)
        return;
    if (!pEnd->GetMeasure()) {
        // The steps below add the end event without calling AttachToMeasure. If the class ever
        // overrode that method, the member pointer's type would change and the build would stop
        // here instead of the override being skipped silently.
        static_assert(std::is_same_v<decltype(&CMidiDurationEndEvent::AttachToMeasure),
                                     bool (CMidiTrackEvent::*)(CMidiMeasure*)>,
                      "an end event attaches as every track event does");
        // Two shortcuts are tried before the general sorted insertion: appending behind the last
        // event, then placing an end event already added at the end. InsertEventSorted handles
        // what neither takes, and an end event that was in this measure from the start.
        if (pMeasure->AppendEndBehindLast(pEnd, pEvent))
            return;
        pMeasure->AddPlainEvent(pEnd, true);
        if (pMeasure->PlaceAddedAtEnd(pEnd, pEvent))
            return;
    }
    pMeasure->InsertEventSorted(pEnd, pEvent);
}

// The relink reads m_pMeasure, so it has to run after the base class has attached the event. It
// creates the end event or brings an existing one into the new measure.
bool CMidiDurationEvent::AttachToMeasure(CMidiMeasure* pMeasure)
{
    if (!CMidiEvent::AttachToMeasure(pMeasure))
        return false;
    RelinkEndEvent();
    return true;
}

// With bDelete the object may no longer exist when the base call returns, so nothing is touched
// after it. Without bDelete the relink finds no measure and destroys the end event.
bool CMidiDurationEvent::DetachFromMeasure(CMidiMeasure* pMeasure, bool bDelete)
{
    if (bDelete)
        return CMidiEvent::DetachFromMeasure(pMeasure, true);
    if (!CMidiEvent::DetachFromMeasure(pMeasure, false))
        return false;
    RelinkEndEvent();
    return true;
}

// No measure or a negative duration means no end event; a duration of 0 still has one. An end
// event already in the right measure is left as it is, offsets included.
void CMidiDurationEvent::RelinkEndEvent()
{
    if (!m_pMeasure) {
        DestroyEndEvent();
        return;
    }
    if (m_nPlayedDuration < 0) {
        DestroyEndEvent();
        return;
    }
    if (!m_pEndEvent)
        LinkEndEvent(this, CreateEndEvent());
    else if (m_pEndEvent->GetMeasure() != m_pMeasure)
        LinkEndEvent(this, m_pEndEvent);
}

// The duration shown is the played one whatever nMode says. Without a system the three parts stay
// 0 and the text is "0:0:0000".
CString CMidiDurationEvent::GetParamText(int nIndex, int nMode) const
{
    if (nIndex == MIDIPARAM_DURATION) {
        int nMeasures = 0, nBeats = 0, nTicks = 0;
        if (CMidiSystem* pSystem = GetSystem())
            pSystem->DurationToPosition(m_nPlayedDuration, nMeasures, nBeats, nTicks);
        CString str;
        str.Format("%d:%d:%04d", nMeasures, nBeats, nTicks);
        return str;
    }
    return CMidiEvent::GetParamText(nIndex, nMode);
}

// --- CMidiDurationEndEvent ---------------------------------------------------

CMidiDurationEndEvent::CMidiDurationEndEvent(int nId, CMidiDurationEvent* pOwner, int nStatus)
    : CMidiTrackEvent(nId, nStatus), m_pOwner(pOwner)
{
    // The end is start plus duration in both times. The owner's pointer is not set here;
    // LinkEndEvent does that.
    if (pOwner) {
        m_nPlayedOffset = pOwner->GetPlayedOffset() + pOwner->GetPlayedDuration();
        m_nNotatedOffset = pOwner->GetNotatedOffset() + pOwner->GetNotatedDuration();
    }
}

// The owner's pointer is cleared only if it still names this end event, so destroying a replaced
// one does not wipe out its successor.
CMidiDurationEndEvent::~CMidiDurationEndEvent()
{
    if (m_pOwner && m_pOwner->m_pEndEvent == this)
        m_pOwner->m_pEndEvent = nullptr;
}

// An end event without an owner sends no messages.
int CMidiDurationEndEvent::GetMessageCount() const
{
    return m_pOwner ? m_pOwner->GetMessageCount() : 0;
}

// The negated index tells the owner that its end is meant: index 1 becomes -1, for which a note
// answers with its note-off status.
DWORD CMidiDurationEndEvent::GetStatusWord(int nIndex) const
{
    return m_pOwner ? m_pOwner->GetStatusWord(-nIndex) : static_cast<DWORD>(m_nStatus);
}

DWORD CMidiDurationEndEvent::GetShortMessage(int nIndex) const
{
    return m_pOwner ? m_pOwner->GetShortMessage(-nIndex) : 0;
}

// The alternate note keeps the end event included even when the owning piece is left out of the
// mode, so that the note-off is not lost with that piece.
bool CMidiDurationEndEvent::IsIncluded(int nMode) const
{
    return m_pOwner && (m_pAlternateNote || m_pOwner->IsIncluded(nMode));
}

// Without an owner nothing is written and the call still succeeds. When the owner is left out of
// the mode, the alternate note supplies the note-off bytes instead.
bool CMidiDurationEndEvent::WriteSmf(MidiByteBuffer& buffer, int nMode) const
{
    if (!m_pOwner)
        return true;
    if (m_pAlternateNote && !m_pOwner->IsIncluded(nMode))
        return m_pAlternateNote->WriteSmfEnd(buffer, nMode);
    return m_pOwner->WriteSmfEnd(buffer, nMode);
}

// Only the end of a note can be edited, and the edit goes to the first piece, which stands for the
// whole chain. Moving the end in time becomes a change of duration: with a start at 960, an end at
// 1440 gives 480, and an end at 900 gives 0, not a negative length.
bool CMidiDurationEndEvent::ApplyParam(EditTransaction* pTransaction, CMidiParam* pParam)
{
    auto* pNote = dynamic_cast<CMidiNote*>(m_pOwner);
    if (!pNote || !pParam)
        return false;
    CMidiNote* pFirst = pNote->GetFirstPiece();
    auto* pTime = dynamic_cast<CMidiTimeParam*>(pParam);
    if (pParam->GetIndex() == MIDIPARAM_TIME && pTime) {
        const int nStart = pTime->GetTimeMode() == MIDI_MODE_NOTATED ? pFirst->GetNotatedTime() : pFirst->GetPlayTime();
        CMidiDurationParam duration(pFirst, MIDIPARAM_DURATION, CString());
        duration.SetTimeMode(pTime->GetTimeMode());
        duration.SetValue(std::max(0, pTime->GetValue() - nStart));
        return pFirst->ApplyParam(pTransaction, &duration);
    }
    return pFirst->ApplyParam(pTransaction, pParam);
}

// --- CMidiNote ---------------------------------------------------------------

CMidiNote::CMidiNote(int nId, int nKey, int nVelocity, int nTime, int nDuration)
    : CMidiDurationEvent(nId, MIDI_STATUS_NOTE_ON, MIDI_STATUS_NOTE_OFF)
{
    m_nKey = ClampMidiDataByte(nKey);
    const int v = ClampMidiDataByte(nVelocity);
    m_nOnVelocity = m_nNotatedOnVelocity = m_nOffVelocity = m_nNotatedOffVelocity = v;
    m_nPlayedOffset = m_nNotatedOffset = nTime;
    m_nPlayedDuration = m_nNotatedDuration = nDuration;
}

// The fields are copied directly and not through the setters, so nothing is relinked. The new note
// is in no measure yet and gets its end event when it is attached.
CMidiNote::CMidiNote(int nId, const CMidiNote& other)
    : CMidiDurationEvent(nId, other.m_nStatus, other.m_nEndStatus)
{
    m_nKey = other.m_nKey;
    m_nOnVelocity = other.m_nOnVelocity;
    m_nNotatedOnVelocity = other.m_nNotatedOnVelocity;
    m_nOffVelocity = other.m_nOffVelocity;
    m_nNotatedOffVelocity = other.m_nNotatedOffVelocity;
    m_nPlayedOffset = other.m_nPlayedOffset;
    m_nNotatedOffset = other.m_nNotatedOffset;
    m_nPlayedDuration = other.m_nPlayedDuration;
    m_nVoice = other.m_nVoice;
}

CMidiNote::Extras& CMidiNote::MakeExtras()
{
    if (!m_pExtras)
        m_pExtras = std::make_unique<Extras>();
    return *m_pExtras;
}

CMidiNote::~CMidiNote()
{
    // The list is emptied before the groups are told, so a group that calls RemoveGroup back finds
    // nothing to remove and the loop's own list stays intact.
    std::vector<CMidiNoteGroup*> groups;
    if (m_pExtras)
        groups.swap(m_pExtras->groups);
    for (CMidiNoteGroup* pGroup : groups)
        pGroup->RemoveNote(this);
    // The link is cut from both sides before the relink, so the previous piece sees itself as the
    // last one and gets an end event of its own. The pieces before and after this one are not
    // joined.
    if (CMidiNote* pPrevious = m_pPreviousPiece) {
        m_pPreviousPiece = nullptr;
        pPrevious->m_pNextPiece = nullptr;
        pPrevious->RelinkEndEvent();
    }
    if (CMidiNote* pNext = m_pNextPiece) {
        m_pNextPiece = nullptr;
        pNext->m_pPreviousPiece = nullptr;
        // A track that goes takes every piece along: relinking the rest of
        // a long chain piece by piece would cost its length squared.
        CMidiTrack* pTrack = pNext->GetTrack();
        if (!pTrack || !pTrack->IsBeingDestroyed())
            pNext->RelinkEndEvent();
    }
    // A neighbour is cleared only if it points back here. The gap is not closed: removing the
    // middle one of three linked notes leaves the outer two unlinked.
    CMidiNote* pPreviousLinked = GetPreviousLinkedNote();
    CMidiNote* pNextLinked = GetNextLinkedNote();
    if (pPreviousLinked && pPreviousLinked->GetNextLinkedNote() == this)
        pPreviousLinked->PutNextLinked(nullptr);
    if (pNextLinked && pNextLinked->GetPreviousLinkedNote() == this)
        pNextLinked->PutPreviousLinked(nullptr);
    PutPreviousLinked(nullptr);
    PutNextLinked(nullptr);
    // The instrument is given up through the same switch and channel check that SetInstrument
    // uses. The sequence is fetched before the switch and passed on to the check.
    if (m_pInstrument) {
        CMidi* pMidi = GetMidi();
        SwitchInstrument(nullptr, true);
        CheckChannels(pMidi);
    }
}

// Starts at the first piece whichever piece is asked, and never crosses to linked notes. The next
// pointer is read after fn has run, so fn must neither delete the piece nor change its links.
template <typename Fn>
void CMidiNote::ForChain(bool bChain, Fn&& fn)
{
    if (!bChain) {
        fn(this);
        return;
    }
    int nSteps = 0;
    for (CMidiNote* p = GetFirstPiece(); p && nSteps < kMaxChainSteps; p = p->m_pNextPiece, ++nSteps)
        fn(p);
}

// This note comes first, then the notes before it going backwards, then those after it. With
// pieces A1 and A2, and A2 linked on to B, a call on A2 gives A2, A1, B. The test against this
// note ends a walk that comes back to its start.
std::vector<CMidiNote*> CMidiNote::CollectChainAndLinked()
{
    std::vector<CMidiNote*> notes{this};
    int nSteps = 0;
    for (CMidiNote* p = PreviousInChain(this); p && p != this && nSteps < kMaxChainSteps; p = PreviousInChain(p), ++nSteps)
        notes.push_back(p);
    nSteps = 0;
    for (CMidiNote* p = NextInChain(this); p && p != this && nSteps < kMaxChainSteps; p = NextInChain(p), ++nSteps)
        notes.push_back(p);
    return notes;
}

// A chain counts as selected as soon as one of its notes is, so the pieces of a split note and its
// linked notes answer alike.
bool CMidiNote::IsSelected() const
{
    if (IsLone())
        return CMidiObject::IsSelected();
    for (CMidiNote* p : const_cast<CMidiNote*>(this)->CollectChainAndLinked()) {
        // The qualified call skips the virtual override; calling IsSelected on the note plainly
        // would walk the chain again from each note without end.
        if (p->CMidiObject::IsSelected())
            return true;
    }
    return false;
}

// Works as IsSelected does: one note in range puts the whole chain in range.
bool CMidiNote::IsInRange() const
{
    if (IsLone())
        return CMidiObject::IsInRange();
    for (CMidiNote* p : const_cast<CMidiNote*>(this)->CollectChainAndLinked()) {
        if (p->CMidiObject::IsInRange())
            return true;
    }
    return false;
}

// The clone keeps the id but starts as a note-on whatever status the source has. Its notated
// duration stays 0, and it has no links, groups or end event. As it is in no measure, setting the
// instrument does no channel check.
CMidiTrackEvent* CMidiNote::Clone() const
{
    auto* pClone = new CMidiNote(m_nId, MIDI_STATUS_NOTE_ON);
    pClone->m_nKey = ClampMidiDataByte(m_nKey);
    pClone->m_nOnVelocity = ClampMidiDataByte(m_nOnVelocity);
    pClone->m_nNotatedOnVelocity = ClampMidiDataByte(m_nNotatedOnVelocity);
    pClone->m_nOffVelocity = ClampMidiDataByte(m_nOffVelocity);
    pClone->m_nNotatedOffVelocity = ClampMidiDataByte(m_nNotatedOffVelocity);
    pClone->m_nPlayedOffset = m_nPlayedOffset;
    pClone->m_nNotatedOffset = m_nNotatedOffset;
    pClone->m_nPlayedDuration = m_nPlayedDuration;
    pClone->m_nVoice = m_nVoice;
    pClone->SetInstrument(m_pInstrument);
    return pClone;
}

// A note that a group generated is traced back over pieces and linked notes to the earliest one in
// the chain; any other note is its own origin.
CMidiTrackEvent* CMidiNote::GetOriginEvent()
{
    if (!m_pGeneratingGroup)
        return this;
    CMidiNote* pFirst = this;
    int nSteps = 0;
    for (CMidiNote* p = PreviousInChain(this); p && p != this && nSteps < kMaxChainSteps; p = PreviousInChain(p), ++nSteps)
        pFirst = p;
    return pFirst;
}

bool CMidiNote::AttachToMeasure(CMidiMeasure* pMeasure)
{
    if (!CMidiDurationEvent::AttachToMeasure(pMeasure))
        return false;
    if (!m_pExtras)
        return true;
    // The loop runs over a copy, so a group may change this note's list while it registers its
    // measures.
    const std::vector<CMidiNoteGroup*> groups = m_pExtras->groups;
    for (CMidiNoteGroup* pGroup : groups)
        pGroup->RegisterMeasures();
    return true;
}

bool CMidiNote::DetachFromMeasure(CMidiMeasure* pMeasure, bool bDelete)
{
    // Groups are left only when the note really goes for good from the measure it is in; a plain
    // detach keeps the memberships. As in the destructor, the list is emptied before the groups
    // are told.
    if (bDelete && pMeasure && pMeasure == m_pMeasure) {
        std::vector<CMidiNoteGroup*> groups;
        if (m_pExtras)
            groups.swap(m_pExtras->groups);
        for (CMidiNoteGroup* pGroup : groups)
            pGroup->RemoveNote(this);
    }
    return CMidiDurationEvent::DetachFromMeasure(pMeasure, bDelete);
}

// A positive index asks for the note's start and keeps the status as it is. Otherwise the bit that
// tells note-on from note-off is cleared and the channel kept: 0x93 becomes 0x83.
DWORD CMidiNote::GetStatusWord(int nIndex) const
{
    const DWORD dw = CMidiEvent::GetStatusWord(nIndex);
    if (nIndex > 0)
        return dw;
    return (dw & ~DWORD(0x10)) | 0x80;
}

// Status goes in the low byte, key in the second and velocity in the third: status 0x90, key 60
// and velocity 100 give 0x643C90. The key here is the stored one, without the instrument's
// transposition that the file output applies.
DWORD CMidiNote::GetShortMessage(int nIndex) const
{
    const int v = nIndex < 0 ? m_nOffVelocity : m_nOnVelocity;
    return GetStatusWord(nIndex) | (DWORD(m_nKey & 0x7F) << 8) | (DWORD(v & 0x7F) << 16);
}

CString CMidiNote::GetText() const
{
    return MidiKeyName(m_nKey);
}

// The chained writes stop at the first failure, so a false result can leave part of the event in
// the buffer.
bool CMidiNote::WriteSmf(MidiByteBuffer& buffer, int nMode) const
{
    return buffer.WriteU8(static_cast<BYTE>(GetStatusWord(1)))
        && buffer.WriteU8(static_cast<BYTE>(MidiTransposedKey(m_nKey, m_pInstrument)))
        && buffer.WriteU8(static_cast<BYTE>(GetVelocity(nMode) & 0x7F));
}

// Takes the key and instrument of the piece it is called on. These must match the piece that wrote
// the note-on, or the written note-off names another key.
bool CMidiNote::WriteSmfEnd(MidiByteBuffer& buffer, int nMode) const
{
    return buffer.WriteU8(static_cast<BYTE>(GetStatusWord(-1)))
        && buffer.WriteU8(static_cast<BYTE>(MidiTransposedKey(m_nKey, m_pInstrument)))
        && buffer.WriteU8(static_cast<BYTE>(GetVelocity(nMode) & 0x7F));
}

// A note of duration 0 exactly at its measure's end counts as empty: in a measure of length 1920,
// that is offset 1920. Outside the played mode, notes generated by a group and grace notes are
// left out as well.
bool CMidiNote::IsIncluded(int nMode) const
{
    const bool bContent = m_nPlayedDuration != 0 || !m_pMeasure || m_nPlayedOffset != m_pMeasure->GetLength();
    if (nMode == MIDI_MODE_PLAYED)
        return bContent;
    if (!bContent || m_pGeneratingGroup)
        return false;
    IMidiNoteChunk* pChunk = GetNoteChunk();
    return !(pChunk && pChunk->IsGraceNote());
}

CMidiParam* CMidiNote::CreateParam(int nIndex)
{
    switch (nIndex) {
    case MIDIPARAM_DURATION: return new CMidiDurationParam(this, MIDIPARAM_DURATION, CString());
    case MIDIPARAM_PITCH: return new CMidiPitchParam(m_nKey, this, MIDIPARAM_PITCH, CString());
    case MIDIPARAM_P1:
        return new CMidiNumericBoundParam(m_nNotatedOnVelocity, 0, 127, this, MIDIPARAM_P1, CString(), 10,
                                          kMidiSettingVelocityDisplay);
    default: return CMidiEvent::CreateParam(nIndex);
    }
}

// Duration, pitch and velocity are handled here, each in its own undo group; other parameters go
// to the base class. A null transaction or a parameter that is not numeric is refused with false.
bool CMidiNote::ApplyParam(EditTransaction* pTransaction, CMidiParam* pParam)
{
    if (!pParam || !pTransaction)
        return false;
    const int nIndex = pParam->GetIndex();
    if (nIndex != MIDIPARAM_DURATION && nIndex != MIDIPARAM_PITCH && nIndex != MIDIPARAM_P1)
        return CMidiEvent::ApplyParam(pTransaction, pParam);
    auto* pNumeric = dynamic_cast<CMidiNumericParam*>(pParam);
    if (!pNumeric)
        return false;
    const int nValue = pNumeric->GetValue();
    if (nIndex == MIDIPARAM_DURATION) {
        // A note in no measure keeps its duration, and the call still reports the parameter as
        // handled.
        if (!m_pMeasure)
            return true;
        pTransaction->Begin(MIDIUNDO_CHANGE_NOTE_DURATION);
        ChangeDuration(pTransaction, nValue);
        // OnMoved is called before the group is closed, so whatever it records is undone together
        // with the new duration.
        if (!GetNoteChunk())
            OnMoved(pTransaction);
        pTransaction->End();
    } else if (nIndex == MIDIPARAM_PITCH) {
        pTransaction->Begin(MIDIUNDO_EDIT_NOTE_PITCH);
        // The played velocity is passed unchanged, so only the key can differ and only the pitch
        // is edited.
        ChangeKeyVelocity(pTransaction, nValue, m_nOnVelocity);
        pTransaction->End();
    } else {
        pTransaction->Begin(MIDIUNDO_CHANGE_NOTE_VELOCITY);
        ChangeKeyVelocity(pTransaction, m_nKey, nValue);
        pTransaction->End();
    }
    return true;
}

CString CMidiNote::GetParamLabel(int nIndex) const
{
    if (nIndex == MIDIPARAM_P1)
        return MidiLoadText(20712);
    return CMidiEvent::GetParamLabel(nIndex);
}

CString CMidiNote::GetParamText(int nIndex, int nMode) const
{
    switch (nIndex) {
    case MIDIPARAM_DURATION: {
        // The text comes from a temporary parameter object, the same kind CreateParam gives out,
        // so display and editing format alike. It takes a non-const note, hence the cast.
        CMidiDurationParam param(const_cast<CMidiNote*>(this), MIDIPARAM_DURATION, CString());
        param.SetTimeMode(nMode);
        param.Reload();
        return param.GetText();
    }
    case MIDIPARAM_PITCH: return MidiKeyName(m_nKey);
    case MIDIPARAM_P1: {
        CMidiNumericBoundParam param(GetVelocity(nMode), 0, 127, const_cast<CMidiNote*>(this), MIDIPARAM_P1,
                                     CString(), 10, kMidiSettingVelocityDisplay);
        return param.GetText();
    }
    default: return CMidiEvent::GetParamText(nIndex, nMode);
    }
}

void CMidiNote::Delete(EditTransaction* pTransaction)
{
    if (!pTransaction)
        return;
    pTransaction->Begin(MIDIUNDO_DELETE_MIDI_EVENT);
    // While recording, duration, key and velocity are first brought to 0 by undoable edits inside
    // the same group as the deletion. ChangeDuration works on the whole chain, not just this
    // piece.
    if (pTransaction->IsRecording()) {
        ChangeDuration(pTransaction, 0);
        ChangeKeyVelocity(pTransaction, 0, 0);
    }
    CMidiEvent::Delete(pTransaction);
    pTransaction->End();
}

// The copy takes this piece's own played duration, not the total of its chain.
CMidiTrackEvent* CMidiNote::InsertCopy(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime)
{
    return InsertCopy(pTransaction, pMeasure, nTime, m_nPlayedDuration);
}

// The insertion goes through the transaction, while the voice is set directly on the new note. The
// result is null when nothing was inserted.
CMidiNote* CMidiNote::InsertCopy(EditTransaction* pTransaction, CMidiMeasure* pMeasure, int nTime, int nDuration)
{
    CMidiNote* pNote =
        MidiInsertNote(pTransaction, pMeasure, m_pInstrument, nTime, nDuration, m_nKey, m_nOnVelocity);
    if (pNote)
        pNote->SetVoice(GetVoice());
    return pNote;
}

void CMidiNote::SetFirstInstrument(CMidiInstrument* pInstrument)
{
    // The shortcut holds only if nothing else could be affected: there is an instrument to set and
    // none before, no measure, no neighbours. The exact type test keeps out derived classes, whose
    // own SetInstrument might do more.
    if (!pInstrument || m_pInstrument || m_pMeasure || !IsLone() || typeid(*this) != typeid(CMidiNote)) {
        SetInstrument(pInstrument);
        return;
    }
    // What the switch does with no instrument before and no track to tell.
    m_pInstrument = pInstrument;
    pInstrument->AddUse(1);
}

void CMidiNote::SetInstrument(CMidiInstrument* pInstrument)
{
    // A lone note (no pieces, no linked notes) is its whole chain.
    if (IsLone()) {
        SwitchInstrument(pInstrument, true);
    } else {
        // The whole chain changes together because each piece transposes with its own instrument:
        // a note-off written by the last piece must name the same key as the note-on. Channels are
        // checked once afterwards, not per note.
        for (CMidiNote* p : CollectChainAndLinked())
            p->SwitchInstrument(pInstrument, true);
    }
    // Without a measure there is no sequence to check (a new event).
    if (m_pMeasure)
        CheckChannels(GetMidi());
}

// Expects the reader just behind the status byte. If either byte is missing, the note is left
// unchanged and false is returned. Values above 127 become 127.
bool CMidiNote::ReadData(MidiByteBuffer& reader)
{
    BYTE nKey = 0, nVelocity = 0;
    if (!reader.ReadU8(nKey) || !reader.ReadU8(nVelocity))
        return false;
    m_nKey = std::min<int>(nKey, 127);
    const int v = std::min<int>(nVelocity, 127);
    // The bytes 60 and 0 make a note-off of key 60 with velocity 64. The status changes with it,
    // so the order key is reported as changed.
    if (v == 0) {
        m_nStatus = MIDI_STATUS_NOTE_OFF;
        OrderKeyChanged();
        m_nOnVelocity = m_nNotatedOnVelocity = kZeroVelocityOff;
    } else {
        m_nOnVelocity = m_nNotatedOnVelocity = v;
    }
    return true;
}

// The voice is changed through the score note head. Without one nothing happens, not even to the
// note's own voice; SetVoice is the direct way.
void CMidiNote::ChangeVoice(EditTransaction* pTransaction, int nVoice)
{
    IMidiNoteChunk* pChunk = GetNoteChunk();
    if (!pChunk || pChunk->GetVoice() == nVoice)
        return;
    pChunk->ChangeNoteVoice(pTransaction, nVoice);
}

// Keeps the rule that one end event exists per chain, on its last piece, and may be called on any
// piece. It hands a misplaced end event on, moves one that is in the wrong measure, or creates a
// missing one. Code that changes piece links or measures has to call it afterwards.
void CMidiNote::RelinkEndEvent()
{
    if (!m_pMeasure) {
        DestroyEndEvent();
        return;
    }
    CMidiNote* pLast = GetLastPiece();
    // The total duration matters only for a note with a score note head, which loses its end event
    // at 0. A note without one keeps its end event even then.
    bool bHasLength = true;
    if (GetNoteChunk())
        bHasLength = GetTotalDuration(MIDI_MODE_PLAYED) > 0;
    const bool bOwns = !m_pNextPiece && bHasLength;
    if (m_pEndEvent && !bOwns) {
        CMidiDurationEndEvent* pEnd = m_pEndEvent;
        // There is nobody to hand the end event to if this is the last piece, if the last piece
        // has one already, or if the note has no length; then it is destroyed.
        if (pLast == this || pLast->m_pEndEvent || !bHasLength) {
            DestroyEndEvent();
        } else {
            // Cleared first so that two pieces never claim the same end event; LinkEndEvent then
            // makes the last piece its owner and takes it to that piece's measure.
            m_pEndEvent = nullptr;
            LinkEndEvent(pLast, pEnd);
        }
        m_pEndEvent = nullptr;
    } else if (bOwns && m_pEndEvent) {
        if (m_pEndEvent->GetMeasure() != m_pMeasure)
            LinkEndEvent(this, m_pEndEvent);
    } else if (bHasLength && !pLast->m_pEndEvent && pLast->m_pMeasure) {
        // The end event is made for the last piece, which need not be this one: relinking the
        // first of three pieces can give the third its note-off.
        CMidiDurationEndEvent* pEnd = CreateEndEvent();
        LinkEndEvent(pLast, pEnd);
    }
}

// With bChain false only this piece changes. The note-off takes its key from the piece that owns
// the end event, so changing one piece of a split note alone makes start and end differ.
void CMidiNote::SetKey(int nKey, bool bChain)
{
    const int k = ClampMidiDataByte(nKey);
    ForChain(bChain, [k](CMidiNote* p) { p->m_nKey = k; });
}

void CMidiNote::SetVelocities(int nPlayed, int nNotated, bool bChain)
{
    const int p1 = ClampMidiDataByte(nPlayed), p2 = ClampMidiDataByte(nNotated);
    ForChain(bChain, [p1, p2](CMidiNote* p) {
        p->m_nOnVelocity = p1;
        p->m_nNotatedOnVelocity = p2;
    });
}

void CMidiNote::SetOnVelocity(int nVelocity, bool bChain)
{
    const int v = ClampMidiDataByte(nVelocity);
    ForChain(bChain, [v](CMidiNote* p) { p->m_nOnVelocity = v; });
}

void CMidiNote::SetNotatedOnVelocity(int nVelocity, bool bChain)
{
    const int v = ClampMidiDataByte(nVelocity);
    ForChain(bChain, [v](CMidiNote* p) { p->m_nNotatedOnVelocity = v; });
}

void CMidiNote::SetOffVelocities(int nPlayed, int nNotated, bool bChain)
{
    const int p1 = ClampMidiDataByte(nPlayed), p2 = ClampMidiDataByte(nNotated);
    ForChain(bChain, [p1, p2](CMidiNote* p) {
        p->m_nOffVelocity = p1;
        p->m_nNotatedOffVelocity = p2;
    });
}

void CMidiNote::SetOffVelocity(int nVelocity, bool bChain)
{
    const int v = ClampMidiDataByte(nVelocity);
    ForChain(bChain, [v](CMidiNote* p) { p->m_nOffVelocity = v; });
}

// Goes through the setters, so the end event follows each change, unlike StoreDurations.
void CMidiNote::SetDurations(int nPlayed, int nNotated)
{
    SetPlayedDuration(nPlayed);
    SetNotatedDuration(nNotated);
}

int CMidiNote::GetVoice() const
{
    if (IMidiNoteChunk* pChunk = GetNoteChunk())
        return pChunk->GetVoice();
    return m_nVoice;
}

CMidiNote* CMidiNote::GetFirstPiece()
{
    return const_cast<CMidiNote*>(static_cast<const CMidiNote*>(this)->GetFirstPiece());
}

CMidiNote* CMidiNote::GetLastPiece()
{
    return const_cast<CMidiNote*>(static_cast<const CMidiNote*>(this)->GetLastPiece());
}

// In a ring of pieces the walk stops at the piece that follows this note, and the step limit ends
// one that never meets this note again.
const CMidiNote* CMidiNote::GetFirstPiece() const
{
    const CMidiNote* p = this;
    for (int n = 0; p->m_pPreviousPiece && p->m_pPreviousPiece != this && n < kMaxChainSteps; ++n)
        p = p->m_pPreviousPiece;
    return p;
}

// Mirrors GetFirstPiece, with the same two guards against a ring.
const CMidiNote* CMidiNote::GetLastPiece() const
{
    const CMidiNote* p = this;
    for (int n = 0; p->m_pNextPiece && p->m_pNextPiece != this && n < kMaxChainSteps; ++n)
        p = p->m_pNextPiece;
    return p;
}

CMidiDurationEndEvent* CMidiNote::GetEndEvent() const
{
    return GetLastPiece()->m_pEndEvent;
}

// Any piece gives the same answer: pieces of 480, 1920 and 240 total 2640.
int CMidiNote::GetTotalDuration(int nMode) const
{
    int nTotal = 0;
    int nSteps = 0;
    for (const CMidiNote* p = GetFirstPiece(); p && nSteps < kMaxChainSteps; p = p->m_pNextPiece, ++nSteps)
        nTotal += p->GetDuration(nMode);
    return nTotal;
}

// Null cuts the chain behind this piece, and each part then gets its own end event. The new
// pointer is stored before the neighbour is told, so SetPreviousPiece finds this side done and
// does not call back.
void CMidiNote::SetNextPiece(CMidiNote* pNote)
{
    if (pNote == m_pNextPiece || pNote == this)
        return;
    CMidiNote* pOld = m_pNextPiece;
    m_pNextPiece = pNote;
    if (pOld && pOld->m_pPreviousPiece == this) {
        pOld->m_pPreviousPiece = nullptr;
        pOld->RelinkEndEvent();
    }
    if (pNote && pNote->m_pPreviousPiece != this)
        pNote->SetPreviousPiece(this);
    RelinkEndEvent();
}

// With A followed by B, setting A as the previous piece of C gives A followed by C and leaves B to
// start a chain of its own. Every stale pointer is cleared before its piece is relinked, because
// the relink follows these links to find the last piece.
void CMidiNote::SetPreviousPiece(CMidiNote* pNote)
{
    if (pNote == m_pPreviousPiece || pNote == this)
        return;
    CMidiNote* pOld = m_pPreviousPiece;
    m_pPreviousPiece = pNote;
    if (pOld && pOld->m_pNextPiece == this) {
        pOld->m_pNextPiece = nullptr;
        pOld->RelinkEndEvent();
    }
    if (pNote) {
        CMidiNote* pFormerNext = pNote->m_pNextPiece;
        if (pFormerNext != this) {
            pNote->m_pNextPiece = this;
            if (pFormerNext && pFormerNext->m_pPreviousPiece == pNote) {
                pFormerNext->m_pPreviousPiece = nullptr;
                pFormerNext->RelinkEndEvent();
            }
        }
        // The previous piece is no longer the last one, so this call lets it pass its end event on
        // to the end of the joined chain.
        pNote->RelinkEndEvent();
    }
    RelinkEndEvent();
}

// The two linked-note setters call each other to fix the far side. Storing the pointer first ends
// this, as the call back finds the link already set. No end event is relinked, since linked notes
// each keep their own.
void CMidiNote::SetNextLinkedNote(CMidiNote* pNote)
{
    if (pNote == GetNextLinkedNote() || pNote == this)
        return;
    CMidiNote* pOld = GetNextLinkedNote();
    PutNextLinked(pNote);
    if (pOld && pOld->GetPreviousLinkedNote() == this)
        pOld->PutPreviousLinked(nullptr);
    if (pNote && pNote->GetPreviousLinkedNote() != this)
        pNote->SetPreviousLinkedNote(this);
}

void CMidiNote::SetPreviousLinkedNote(CMidiNote* pNote)
{
    if (pNote == GetPreviousLinkedNote() || pNote == this)
        return;
    CMidiNote* pOld = GetPreviousLinkedNote();
    PutPreviousLinked(pNote);
    if (pOld && pOld->GetNextLinkedNote() == this)
        pOld->PutNextLinked(nullptr);
    if (pNote && pNote->GetNextLinkedNote() != this)
        pNote->SetNextLinkedNote(this);
}

// The note keeps its id, status, pieces, groups and notated duration. The offsets and the played
// duration go through the setters, so an attached note's end event moves along.
void CMidiNote::CopyFrom(const CMidiNote& other)
{
    m_nKey = ClampMidiDataByte(other.m_nKey);
    m_nOnVelocity = ClampMidiDataByte(other.m_nOnVelocity);
    m_nNotatedOnVelocity = ClampMidiDataByte(other.m_nNotatedOnVelocity);
    m_nOffVelocity = ClampMidiDataByte(other.m_nOffVelocity);
    m_nNotatedOffVelocity = ClampMidiDataByte(other.m_nNotatedOffVelocity);
    SetNotatedOffset(other.m_nNotatedOffset);
    SetPlayedOffsetAndDuration(other.m_nPlayedOffset, other.m_nPlayedDuration);
    m_nVoice = other.m_nVoice;
    // The links go before the instrument is set, because SetInstrument reaches every note still
    // linked and would change the former neighbours too.
    SetNextLinkedNote(nullptr);
    SetPreviousLinkedNote(nullptr);
    SetInstrument(other.m_pInstrument);
}

bool CMidiNote::AddGroup(CMidiNoteGroup* pGroup)
{
    if (!pGroup || HasGroup(pGroup))
        return false;
    // The group is entered in the list before it is told, so a call back into AddGroup finds it
    // there and ends.
    MakeExtras().groups.push_back(pGroup);
    pGroup->AddNote(this);
    return true;
}

bool CMidiNote::RemoveGroup(CMidiNoteGroup* pGroup)
{
    if (!m_pExtras)
        return false;
    std::vector<CMidiNoteGroup*>& groups = m_pExtras->groups;
    auto it = std::find(groups.begin(), groups.end(), pGroup);
    if (it == groups.end())
        return false;
    // Erased before the group is told, for the same reason as in AddGroup: a call back finds no
    // entry and returns.
    groups.erase(it);
    pGroup->RemoveNote(this);
    return true;
}

bool CMidiNote::HasGroup(const CMidiNoteGroup* pGroup) const
{
    return m_pExtras && std::find(m_pExtras->groups.begin(), m_pExtras->groups.end(), pGroup) != m_pExtras->groups.end();
}

// Outside the glissando to styles range plain membership decides. Inside it the groups are read in
// the order they joined, and one of class 4 or 5 met before pGroup shuts it out. With a class 4
// ornament first, a later ornament gives false, while a later glissando gives true; class 5 shuts
// out both.
bool CMidiNote::IsInGroup(CMidiNoteGroup* pGroup) const
{
    if (!pGroup)
        return false;
    const int nKind = pGroup->GetKind();
    if (nKind < MIDIGROUP_GLISSANDO || nKind > MIDIGROUP_STYLES)
        return HasGroup(pGroup);
    if (!m_pExtras)
        return false;
    for (const CMidiNoteGroup* pOther : m_pExtras->groups) {
        if (pOther == pGroup)
            return true;
        const int nClass = CMidiNoteGroup::PrecedenceClass(pOther->GetKind());
        if (nClass == 5 || (nClass == 4 && nKind != MIDIGROUP_GLISSANDO))
            return false;
    }
    return false;
}

void CMidiNote::ReapplyGroups()
{
    if (!m_pExtras)
        return;
    // A copy again, because rendering may change which groups this note is in.
    const std::vector<CMidiNoteGroup*> groups = m_pExtras->groups;
    for (CMidiNoteGroup* pGroup : groups)
        pGroup->Render(m_pMeasure);
}

// The voice is copied into the note, so GetVoice still returns it after the note head is unlinked.
// A partner of another kind leaves the voice as it was.
void CMidiNote::LinkNoteChunk(CScoreSyncObject* pChunk)
{
    SetScorePartner(pChunk);
    if (IMidiNoteChunk* pNoteChunk = GetNoteChunk())
        m_nVoice = pNoteChunk->GetVoice();
}

// Null also when there is a partner that is not a note head, so a null result does not mean the
// note has no score partner.
IMidiNoteChunk* CMidiNote::GetNoteChunk() const
{
    return dynamic_cast<IMidiNoteChunk*>(GetScorePartner());
}

void CMidiNote::FlushPendingUpdates()
{
    if (m_pMeasure)
        m_pMeasure->FlushPendingUpdates(false);
}

void CMidiNote::RemoveEndEvent()
{
    DestroyEndEvent();
}

// nDuration is the total of the whole chain, whichever piece is called, and an unchanged total
// records nothing. A measure at the new end is made first so the track reaches far enough: a start
// at 1900 with duration 480 asks for one at 2380.
void CMidiNote::ChangeDuration(EditTransaction* pTransaction, int nDuration)
{
    CMidiNote* pFirst = GetFirstPiece();
    if (!pTransaction || nDuration == pFirst->GetTotalDuration(MIDI_MODE_PLAYED))
        return;
    if (CMidiTrack* pTrack = pFirst->GetTrack())
        pTrack->GetOrCreateMeasureAt(pTransaction, pFirst->GetPlayTime() + std::max(0, nDuration), 1);
    MidiPerform(pTransaction, new COpMidiEventDurationChg(pFirst, nDuration));
}

// The measure is requested from the later of the two starts: moving a note from 960 to 480 with
// duration 960 asks for 1920, not 1440.
void CMidiNote::ChangeTimeAndDuration(EditTransaction* pTransaction, int nTime, int nDuration)
{
    CMidiNote* pFirst = GetFirstPiece();
    const int nCurrentTime = pFirst->GetPlayTime();
    if (!pTransaction || (nTime == nCurrentTime && nDuration == pFirst->GetTotalDuration(MIDI_MODE_PLAYED)))
        return;
    if (CMidiTrack* pTrack = pFirst->GetTrack())
        pTrack->GetOrCreateMeasureAt(pTransaction, std::max(nCurrentTime, nTime) + std::max(0, nDuration), 1);
    MidiPerform(pTransaction, new COpMidiEventTimeDurationChg(pFirst, nTime, nDuration));
}

// With a score note head the edit goes through it, and only for the value that differs, so an
// unchanged key or velocity is not recorded. Otherwise one operation changes both.
void CMidiNote::ChangeKeyVelocity(EditTransaction* pTransaction, int nKey, int nVelocity)
{
    if (!pTransaction || (nKey == m_nKey && nVelocity == m_nOnVelocity))
        return;
    if (IMidiNoteChunk* pChunk = GetNoteChunk()) {
        if (nKey != m_nKey)
            pChunk->ChangeMidiKey(pTransaction, nKey);
        if (nVelocity != m_nOnVelocity)
            pChunk->ChangeTiedVelocity(pTransaction, nVelocity);
        return;
    }
    MidiPerform(pTransaction, new COpMidiNoteChg(this, nKey, nVelocity));
}

void CMidiNote::ChangeKey(EditTransaction* pTransaction, int nKey)
{
    ChangeKeyVelocity(pTransaction, nKey, m_nOnVelocity);
}

void CMidiNote::ChangeVelocity(EditTransaction* pTransaction, int nVelocity)
{
    ChangeKeyVelocity(pTransaction, m_nKey, nVelocity);
}

// --- insertion ---------------------------------------------------------------

CMidiNote* MidiInsertNote(EditTransaction* pTransaction, CMidiMeasure* pMeasure, CMidiInstrument* pInstrument,
                          int nTime, int nDuration, int nKey, int nVelocity)
{
    if (!pTransaction || !pMeasure)
        return nullptr;
    // The note is inserted bare and then given its instrument, duration, key and velocity by
    // undoable edits, all before EndInsertion. That call runs even when no note came back, so it
    // always matches BeginInsertion.
    auto* pNote = dynamic_cast<CMidiNote*>(BeginInsertion(pTransaction, pMeasure, nTime, MIDI_STATUS_NOTE_ON, 0));
    if (pNote) {
        pNote->ChangeInstrument(pTransaction, pInstrument);
        pNote->ChangeDuration(pTransaction, nDuration);
        pNote->ChangeKeyVelocity(pTransaction, nKey, nVelocity);
    }
    EndInsertion(pTransaction);
    return pNote;
}

} // namespace bv
