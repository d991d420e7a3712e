/*
 * Holds a note head's position, accidental, shape and velocity, and works out its pitch, hit
 * rectangles and drawing from them. A head has no voice, duration or time itself: it asks its
 * stem, and through the stem the vertical event, which supplies clef and accidental state. Four
 * link slots hold the ties and glissandi on both sides, and pitch is found by following incoming
 * ties back to the first note. The position and accidental setters store the value, then refresh
 * the stem's layout, then the MIDI partner. Loading reads only ids for stem and spans; AfterLoad
 * and DiscardIfIncomplete then drop whatever does not agree.
 */
#include "Score/Chunks/NoteChunk.h"

#include "Score/Chunks/DynaSymbolChunk.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/LongChunk.h"
#include "Score/Chunks/NoteOperations.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Properties.h"
#include "Score/Model/Staff.h"
#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiNote.h"
#include "UI/Drawing/ScoreDrawContext.h"

#include <algorithm>
#include <vector>

namespace bv {

namespace notechunk {

// The MIDI note follows the written pitch (also when an undo writes it).
void RefreshMidiNote(CNoteChunk* pNote)
{
    CMidiNote* pMidiNote = pNote->GetMidiNote();
    // A note without a MIDI partner, or whose partner is in no measure, is left alone.
    if (CMidiMeasure* pMidiMeasure = pMidiNote ? pMidiNote->GetMeasure() : nullptr)
        GetScoreToMidiConversion().CreateMidiPartner(pNote, pMidiMeasure, pMidiNote);
}

constexpr std::uint32_t kTagNote = EnfTag("note");
// Format version from which the record carries the MIDI key.
constexpr int kMidiPitchVersion = 579;
// Valid head shapes therefore run from 0 to 5.
constexpr int kHeadShapeCount = 6;
// Semitones above the octave's first step for each of the seven steps; step 4, for example, lies 7
// semitones up.
constexpr int kMajorScale[7] = {0, 2, 4, 5, 7, 9, 11};

// A treble clef for notes outside any event; never freed.
CClefChunk* DefaultClef()
{
    static CClefChunk* s_pClef = new CClefChunk(0);
    return s_pClef;
}

// Puts the head width in the upper 32 bits and x in the lower 32. The casts through an unsigned
// 32-bit type keep a negative x from spreading its sign into the width: x = -1 with width 8 gives
// 0x00000008FFFFFFFF.
std::uint64_t PackAnchor(int x, int nHeadWidth)
{
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(nHeadWidth)) << 32) | static_cast<std::uint32_t>(x);
}

int AnchorOf(const ChunkHitRect& rect)
{
    // Going back through a signed 32-bit type restores a negative x.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(rect.extra & 0xFFFFFFFFu));
}

int HeadWidthOf(const ChunkHitRect& rect)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(rect.extra >> 32));
}

bool Contains(const std::vector<const CNoteChunk*>& notes, const CNoteChunk* pNote)
{
    return std::find(notes.begin(), notes.end(), pNote) != notes.end();
}

} // namespace notechunk

int LedgerLineLength(int nHeadWidth, int nType)
{
    // The product is taken in 64 bits so that a large width cannot overflow, and the division
    // rounds towards zero. A width of 8 gives 6 for type 1, 14 for type 2 and 12 for the rest.
    const std::int64_t w = nHeadWidth;
    switch (nType) {
    case 1:
        return static_cast<int>(w * 3 / 4);
    case 2:
        return static_cast<int>(w * 7 / 4);
    default:
        return static_cast<int>(w * 6 / 4);
    }
}

// --- CNoteBaseChunk -------------------------------------------------------------------------

CNoteBaseChunk::CNoteBaseChunk(std::uint32_t tag, std::uint32_t id) : CChunk(tag, id) {}

bool CNoteBaseChunk::IsMarked() const
{
    // A note counts as marked by its own mark or by that of its stem, so marking the stem covers
    // its heads.
    if (CChunk::IsMarked())
        return true;
    const CDurationChunk* pStem = GetStem();
    return pStem && pStem->IsMarked();
}

bool CNoteBaseChunk::IsHidden() const
{
    const CDurationChunk* pStem = GetStem();
    return pStem && pStem->IsHidden();
}

int CNoteBaseChunk::GetVoice() const
{
    const CDurationChunk* pStem = GetStem();
    // -1 stands for no voice, as a note without a stem belongs to none.
    return pStem ? pStem->GetVoice() : -1;
}

// Takes the note out of its stem, then parts it from its MIDI note, and finally destroys it, so
// the caller must not use the pointer afterwards. The MIDI note is held in a local because it is
// still needed after Detach. One that sits in a measure is handed to DetachFromMeasure; one
// without a measure is deleted here.
void CNoteBaseChunk::DeleteNow()
{
    if (CDurationChunk* pStem = GetStem())
        pStem->RemoveNote(this);
    if (CMidiNote* pMidiNote = GetMidiNote()) {
        Detach();
        if (CMidiMeasure* pMidiMeasure = pMidiNote->GetMeasure())
            pMidiNote->DetachFromMeasure(pMidiMeasure, true);
        else
            delete pMidiNote;
    }
    delete this;
}

int CNoteBaseChunk::GetParam(int nIndex) const
{
    return nIndex == kNoteParamVelocity ? GetVelocity() : 0;
}

void CNoteBaseChunk::SetParam(int nIndex, int nValue)
{
    if (nIndex != kNoteParamVelocity)
        return;
    // The member keeps the velocity before scaling, while the MIDI note gets the scaled value from
    // GetVelocity, so the store has to come first. Groups on the MIDI note are applied again
    // because their starting velocity has just changed.
    m_nVelocity = nValue;
    if (CMidiNote* pMidiNote = GetMidiNote()) {
        const int nPlayed = GetVelocity();
        pMidiNote->SetOnVelocity(nPlayed);
        pMidiNote->SetOffVelocity(nPlayed);
        if (pMidiNote->HasGroups())
            pMidiNote->ReapplyGroups();
    }
}

int CNoteBaseChunk::GetVelocity() const
{
    // Scales the stored velocity by the dynamic's volume and then, for a grace note, by 5/4,
    // truncating at each step. Stored 80 under volume 100 gives 80 * 100 / 85 = 94, and as a grace
    // note 94 * 5 / 4 = 117. Without a stem the stored value is returned as it is.
    std::int64_t v = m_nVelocity;
    const CDurationChunk* pStem = GetStem();
    if (!pStem)
        return static_cast<int>(v);
    if (const CDynaSymbolChunk* pDynamic = pStem->GetDynamic())
        v = v * pDynamic->GetVolume() / kDefaultNoteVelocity;
    if (pStem->GetGraceKind() != 0)
        v = v * 5 / 4;
    return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

CMidiNote* CNoteBaseChunk::GetMidiNote() const
{
    // The cast gives null both when there is no partner and when the partner is not a MIDI note;
    // callers test for that.
    return dynamic_cast<CMidiNote*>(GetMidiPartner());
}

int CNoteBaseChunk::RefreshMidiPitch()
{
    const CMidiNote* pMidiNote = GetMidiNote();
    // The key of an existing MIDI note wins; otherwise the pitch is worked out from the notation,
    // following ties.
    m_nMidiPitch = pMidiNote ? pMidiNote->GetKey() : GetPitch(false);
    return m_nMidiPitch;
}

bool CNoteBaseChunk::MoveToStem(CDurationChunk* pStem)
{
    if (GetStem() == pStem)
        return false;
    // The pointer is set before AddNote, so the new stem receives a note that already refers to
    // it. The former stem is not told here, and a null stem just clears the pointer.
    SetStem(pStem);
    if (pStem)
        pStem->AddNote(this);
    return true;
}

void CNoteBaseChunk::ChangeStem(EditTransaction* pTransaction, CDurationChunk* pStem)
{
    // Returning early for the same stem keeps an empty step out of the undo record.
    if (!pStem || GetStem() == pStem)
        return;
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Perform(new COpNoteHeadChgStem(this, pStem));
    else
        MoveToOtherStem(pStem);
}

// Takes the velocity before scaling; for a velocity as heard use SetPlayedVelocity. Whichever way
// the value is stored, the MIDI note's pending updates are flushed afterwards and the stem then
// updates its velocity modifier.
void CNoteBaseChunk::SetVelocity(EditTransaction* pTransaction, int nVelocity)
{
    if (pTransaction && pTransaction->IsRecording())
        pTransaction->Perform(new COpNoteParam(this, kNoteParamVelocity, nVelocity));
    else
        SetParam(kNoteParamVelocity, nVelocity);
    if (CMidiNote* pMidiNote = GetMidiNote())
        pMidiNote->FlushPendingUpdates();
    if (CDurationChunk* pStem = GetStem())
        pStem->UpdateVelocityModifier();
}

void CNoteBaseChunk::SetPlayedVelocity(EditTransaction* pTransaction, int nPlayed)
{
    // GetVelocity multiplies by volume / 85 and, for a grace note, by 5/4;
    // the stored value is the rounded inverse of both.
    std::int64_t nNumerator = nPlayed;
    std::int64_t nDenominator = 1;
    const CDurationChunk* pStem = GetStem();
    if (const CDynaSymbolChunk* pDynamic = pStem ? pStem->GetDynamic() : nullptr) {
        nNumerator *= kDefaultNoteVelocity;
        // A volume of 0 counts as 1 here, which avoids a division by zero below.
        nDenominator *= std::max(1, pDynamic->GetVolume());
    }
    if (pStem && pStem->GetGraceKind() != 0) {
        nNumerator *= 4;
        nDenominator *= 5;
    }
    // Doubling both terms and adding the denominator rounds to the nearest whole number. Played
    // 117 for a grace note under volume 100 gives 39780 / 500 = 79.56, stored as 80, and
    // GetVelocity turns 80 back into 117.
    const std::int64_t nStored = (2 * nNumerator + nDenominator) / (2 * nDenominator);
    SetVelocity(pTransaction, static_cast<int>(std::clamp<std::int64_t>(nStored, 0, 127)));
}

int CNoteBaseChunk::GetDurationKind() const
{
    const CDurationChunk* pStem = GetStem();
    return pStem ? pStem->GetDurationKind() : 0;
}

int CNoteBaseChunk::GetDots() const
{
    const CDurationChunk* pStem = GetStem();
    return pStem ? pStem->GetDots() : 0;
}

std::int32_t CNoteBaseChunk::GetEventTime() const
{
    const CDurationChunk* pStem = GetStem();
    const CVerticalEventChunk* pEvent = pStem ? pStem->GetVerticalEvent() : nullptr;
    // A note without a stem or event reports time 0.
    return pEvent ? pEvent->GetTimeOffset() : 0;
}

// --- CNoteChunk -------------------------------------------------------------------------------

CNoteChunk::CNoteChunk(std::uint32_t id, std::uint32_t nPosition, int nAccidental)
    : CNoteBaseChunk(notechunk::kTagNote, id), m_nPosition(nPosition),
      m_nAccidental(static_cast<std::uint8_t>(nAccidental))
{
}

CNoteChunk::~CNoteChunk()
{
    // Glissandi first, then ties; a span that holds both sides is told once.
    for (int nSide : {kGlissandoIncoming, kGlissandoOutgoing, kTieIncoming, kTieOutgoing}) {
        CLongChunkData* pData = m_links[nSide];
        if (!pData)
            continue;
        // All slots holding this span are emptied before DetachNote is called, so during that call
        // the note no longer refers to the span.
        for (CLongChunkData*& pLink : m_links) {
            if (pLink == pData)
                pLink = nullptr;
        }
        if (auto* pSpan = dynamic_cast<INoteSpan*>(pData))
            pSpan->DetachNote(this);
    }
    // A stem that still lists the note drops it without a layout.
    if (CStemChunk* pStem = m_pStem) {
        // The member is cleared first and the local copy used for the call, so the dying note has
        // no stem by the time DropNote runs.
        m_pStem = nullptr;
        pStem->DropNote(this);
    }
}

void CNoteChunk::SizeLinkLists()
{
    CNoteBaseChunk::SizeLinkLists();
    // Row 0 holds the stem's id and row 1 the four span ids, in the order of m_links; 0 means
    // none.
    m_linkedIds[0].assign(1, 0);
    m_linkedIds[1].assign(4, 0);
}

// The fields must be read in exactly the order WriteBody writes them. Stem and spans arrive only
// as ids here, and no pointer is set.
void CNoteChunk::Read(EnfStreamReader& reader)
{
    CNoteBaseChunk::Read(reader);
    LinkedIdRow(0).assign(1, reader.ReadU32());
    m_nPosition = reader.ReadU32();
    m_nAccidental = reader.ReadU8();
    m_nStep = reader.ReadI8();
    m_nAlteration = reader.ReadI8();
    // Older records lack this byte, and reading it anyway would shift every field that follows.
    if (reader.GetVersion() >= notechunk::kMidiPitchVersion)
        m_nMidiPitch = reader.ReadI8();
    IdRow& links = LinkedIdRow(1);
    reader.ReadIdList(links);
    // The stored list may have another length. A list of two ids gets two zeros added and a longer
    // one is cut, so the four slots can be indexed without a check.
    links.resize(4, 0);
    m_nVelocity = reader.ReadU8();
    m_nHeadShape = reader.ReadU8();
    // A shape the font does not have draws as the ordinary head.
    if (m_nHeadShape >= static_cast<std::uint32_t>(notechunk::kHeadShapeCount))
        m_nHeadShape = 0;
    m_recog.Read(reader);
}

void CNoteChunk::WriteBody(EnfStreamWriter& writer, bool bSelectionOnly)
{
    CNoteBaseChunk::WriteBody(writer, bSelectionOnly);
    // A selection's record gets step and alteration worked out afresh from the clef and accidental
    // state at the note's present place.
    if (bSelectionOnly)
        RefreshStepAndAlteration();
    // Brings the key up to date before it is written, on full and selection writes alike.
    RefreshMidiPitch();
    writer.WriteU32(m_pStem ? m_pStem->GetId() : 0);
    writer.WriteU32(m_nPosition);
    writer.WriteU8(m_nAccidental);
    writer.WriteU8(static_cast<std::uint8_t>(m_nStep));
    writer.WriteU8(static_cast<std::uint8_t>(m_nAlteration));
    writer.WriteU8(static_cast<std::uint8_t>(m_nMidiPitch));
    // The count goes before the ids because Read takes them back as an id list; empty slots are
    // written as 0 so that each id keeps its place.
    writer.WriteU16(4);
    for (const CLongChunkData* pLink : m_links)
        writer.WriteU32(pLink ? pLink->GetId() : 0);
    writer.WriteU8(static_cast<std::uint8_t>(m_nVelocity));
    writer.WriteU8(static_cast<std::uint8_t>(m_nHeadShape));
    m_recog.Write(writer);
}

void CNoteChunk::Link(CScoreObject*)
{
    // A note links nothing itself. The stem that lists the note takes it
    // (CStemChunk::Link): a record that names a stem which does not list it
    // is left without one and goes as incomplete, since that stem could be
    // deleted with nothing to tell the note. Ties and glissandi bind their
    // notes themselves, so that both sides agree.
}

void CNoteChunk::AfterLoad()
{
    CNoteBaseChunk::AfterLoad();
    // A tie is kept only if its span names this note at the matching end: as second note for the
    // incoming side, as first for the outgoing. A link that is not a note span fails the test too.
    // Glissandi are not checked here.
    for (int nSide : {kTieIncoming, kTieOutgoing}) {
        const auto* pSpan = dynamic_cast<const INoteSpan*>(m_links[nSide]);
        const CNoteChunk* pNamed =
            pSpan ? (nSide == kTieIncoming ? pSpan->GetSecondNote() : pSpan->GetFirstNote()) : nullptr;
        if (pNamed != this)
            m_links[nSide] = nullptr;
    }
}

bool CNoteChunk::DiscardIfIncomplete(EnfObjectList*)
{
    // Having a stem pointer is not enough; the stem must also list the note.
    if (m_pStem && m_pStem->IndexOfNote(this) >= 0)
        return false;
    // Clearing the pointer first makes the destructor skip its DropNote call. After a result of
    // true the object no longer exists.
    m_pStem = nullptr;
    delete this;
    return true;
}

CDurationChunk* CNoteChunk::GetStem() const
{
    return m_pStem;
}

void CNoteChunk::SetStem(CDurationChunk* pStem)
{
    m_pStem = ChunkCast<CStemChunk>(pStem);
}

CVerticalEventChunk* CNoteChunk::GetVerticalEvent() const
{
    return m_pStem ? m_pStem->GetVerticalEvent() : nullptr;
}

std::int32_t CNoteChunk::GetStaffCode() const
{
    // m_nPosition packs a staff code together with the position proper. The code selects the staff
    // whose clef and accidental state apply, which may differ from the staff that owns the stem.
    return static_cast<std::int32_t>(m_nPosition) & kStaffCodeMask;
}

std::int32_t CNoteChunk::GetBarePosition() const
{
    return static_cast<std::int32_t>(m_nPosition & kPositionWithoutStaffMask);
}

CClefChunk* CNoteChunk::GetClef() const
{
    CVerticalEventChunk* pEvent = GetVerticalEvent();
    // Without an event there is no clef to ask for, so the shared default is returned; callers
    // never get null from that branch and must not delete it.
    return pEvent ? pEvent->GetClefForStaff(GetStaffCode()) : notechunk::DefaultClef();
}

int CNoteChunk::GetParam(int nIndex) const
{
    switch (nIndex) {
    case kNoteParamAccidental:
        return m_nAccidental;
    // Both position parameters read the same value. They differ only when set, where one runs
    // along the tie chain.
    case kNoteParamPositionWithTies:
    case kNoteParamPosition:
        return static_cast<int>(m_nPosition);
    case kNoteParamHeadShape:
        return static_cast<int>(m_nHeadShape);
    default:
        return CNoteBaseChunk::GetParam(nIndex);
    }
}

void CNoteChunk::SetParam(int nIndex, int nValue)
{
    switch (nIndex) {
    case kNoteParamAccidental:
        SetAccidental(nValue);
        break;
    case kNoteParamPositionWithTies:
        SetPositionWithTies(static_cast<std::uint32_t>(nValue));
        break;
    case kNoteParamPosition:
        SetPosition(static_cast<std::uint32_t>(nValue));
        // Groups are reapplied here for the single note; SetPositionWithTies does so itself for
        // each note it changes.
        if (CMidiNote* pMidiNote = GetMidiNote(); pMidiNote && pMidiNote->HasGroups())
            pMidiNote->ReapplyGroups();
        break;
    case kNoteParamHeadShape:
        // Values outside the range go to the nearest end, so 9 becomes 5, whereas Read turns an
        // unknown shape into 0.
        m_nHeadShape = static_cast<std::uint32_t>(std::clamp(nValue, 0, notechunk::kHeadShapeCount - 1));
        break;
    default:
        CNoteBaseChunk::SetParam(nIndex, nValue);
        break;
    }
}

void CNoteChunk::SetPosition(std::uint32_t nPosition)
{
    // Stored first, because the staff code, the layout and the MIDI refresh below all work from
    // the new position.
    m_nPosition = nPosition;
    // A head written on another staff needs that staff's visiting event.
    if (CVerticalEventChunk* pEvent = GetVerticalEvent())
        pEvent->GetVisitingEvent(GetStaffCode());
    if (m_pStem)
        m_pStem->RefreshNoteLayout();
    notechunk::RefreshMidiNote(this);
}

void CNoteChunk::SetAccidental(int nCode)
{
    m_nAccidental = static_cast<std::uint8_t>(nCode);
    // The layout is redone because a new sign can need a different amount of room in front of the
    // heads.
    if (m_pStem)
        m_pStem->RefreshNoteLayout();
    notechunk::RefreshMidiNote(this);
}



void CNoteChunk::SetPositionWithTies(std::uint32_t nPosition)
{
    // The change runs along the tie chain both ways; a looping chain of a
    // damaged file stops at a note already changed.
    std::vector<const CNoteChunk*> visited;
    // A stack of notes still to change, starting with this one. In a chain A-B-C changed at B, B
    // is set first, then C and then A.
    std::vector<CNoteChunk*> pending{this};
    while (!pending.empty()) {
        CNoteChunk* pNote = pending.back();
        pending.pop_back();
        // A note can be queued twice before its turn, for instance when both ties of a note lead
        // to the same partner.
        if (notechunk::Contains(visited, pNote))
            continue;
        visited.push_back(pNote);
        pNote->SetPosition(nPosition);
        for (int nSide : {kTieIncoming, kTieOutgoing}) {
            CNoteChunk* pPartner = pNote->TiePartner(nSide);
            // A partner already at the new position is not queued, so the walk also ends there and
            // does not go on to the notes beyond it.
            if (pPartner && pPartner->m_nPosition != nPosition && !notechunk::Contains(visited, pPartner))
                pending.push_back(pPartner);
        }
        // Comes after SetPosition, which has refreshed the MIDI note from the new pitch.
        if (CMidiNote* pMidiNote = pNote->GetMidiNote(); pMidiNote && pMidiNote->HasGroups())
            pMidiNote->ReapplyGroups();
    }
}

void CNoteChunk::SetTie(int nSide, CLongChunkData* pData)
{
    // Sides outside the four slots are ignored. Only this note's slot changes; the span is not
    // told.
    if (nSide >= kTieIncoming && nSide <= kGlissandoOutgoing)
        m_links[nSide] = pData;
}

void CNoteChunk::SetTieLinkId(bool bIncoming, std::uint32_t nId)
{
    IdRow& ids = LinkedIdRow(1);
    if (ids.size() < 4)
        ids.resize(4, 0);
    // Only the id row is written and m_links stays as it is. Entry 0 takes the incoming tie, entry
    // 1 the outgoing one.
    ids[bIncoming ? 0 : 1] = nId;
    if (LinkedIdRow(0).empty())
        LinkedIdRow(0).assign(1, 0);
}

CNoteChunk* CNoteChunk::TiePartner(int nSide) const
{
    // Any side other than kTieIncoming is treated as outgoing.
    const auto* pSpan = dynamic_cast<const INoteSpan*>(m_links[nSide == kTieIncoming ? kTieIncoming : kTieOutgoing]);
    if (!pSpan)
        return nullptr;
    // This note is the second note of its incoming tie, so the partner is the first, and the other
    // way round for the outgoing tie. A tie from the note to itself yields null, which lets chain
    // walks end.
    CNoteChunk* pPartner = nSide == kTieIncoming ? pSpan->GetFirstNote() : pSpan->GetSecondNote();
    return pPartner == this ? nullptr : pPartner;
}

CNoteBaseChunk* CNoteChunk::GetTiedNext() const
{
    return TiePartner(kTieOutgoing);
}

CNoteBaseChunk* CNoteChunk::GetTiedPrevious() const
{
    return TiePartner(kTieIncoming);
}

CLongChunkData* CNoteChunk::GetTie(int nSide) const
{
    return nSide >= kTieIncoming && nSide <= kGlissandoOutgoing ? m_links[nSide] : nullptr;
}

bool CNoteChunk::IsGrace() const
{
    return m_pStem && m_pStem->GetGraceKind() != 0;
}

int CNoteChunk::GetPitch(bool bIgnoreTie) const
{
    const CNoteChunk* pNote = this;
    if (!bIgnoreTie) {
        // The first note of the tie chain decides; the walk stops at a note
        // already seen (a looping or self tie in a damaged file).
        std::vector<const CNoteChunk*> visited{this};
        while (const CNoteChunk* pPrevious = pNote->TiePartner(kTieIncoming)) {
            if (notechunk::Contains(visited, pPrevious))
                break;
            visited.push_back(pPrevious);
            pNote = pPrevious;
        }
    }
    // A sign in parentheses does not alter the pitch itself: it is passed on as no accidental, so
    // the event's accidental state decides. Otherwise the two lowest bits are dropped before the
    // code is compared, so 33 would count as 32.
    const int nCode = pNote->m_nAccidental;
    const int nAccidental = (nCode & kAccidentalParentheses) ? 0 : (nCode & 0xFC);
    // Called on the first note of the chain, so that note's clef, event, accidental state and
    // ottava all decide the pitch.
    return pNote->PositionToPitch(pNote->m_nPosition, nAccidental);
}

int CNoteChunk::PositionToPitch(std::uint32_t nPosition, int nAccidental) const
{
    const std::int32_t nCode = static_cast<std::int32_t>(nPosition) & kStaffCodeMask;
    CVerticalEventChunk* pEvent = GetVerticalEvent();
    const CClefChunk* pClef = pEvent ? pEvent->GetClefForStaff(nCode) : notechunk::DefaultClef();
    // On a percussion clef the pitch comes from the drum set, looked up by the measure's visible
    // line count and the position, and accidentals play no part. The static table serves a measure
    // without a staff.
    if (pClef->GetKind() == kClefPercussion) {
        const CMeasure* pMeasure = pEvent ? pEvent->GetMeasure() : nullptr;
        const CStaff* pStaff = pMeasure ? pMeasure->GetStaff() : nullptr;
        if (!pMeasure)
            return 0;
        static const DrumSetTable s_defaultSets;
        const DrumSetTable& sets = pStaff ? pStaff->GetDrumSets() : s_defaultSets;
        return sets.GetNote(pMeasure->GetVisibleLineCount(), static_cast<int>(m_nPosition));
    }
    if (pClef->GetKind() == kClefTablature)
        return 0;
    const int nStep = pClef->PositionToStep(static_cast<std::int32_t>(nPosition & kPositionWithoutStaffMask));
    // A step below 0 has no pitch; stopping here also keeps the table index below from going
    // negative.
    if (nStep < 0)
        return 0;
    std::int32_t d = 0;
    // Only a note without a written sign takes the alteration in force at its event. A written
    // sign replaces it, and a natural reaches the default branch, leaving 0.
    switch (nAccidental) {
    case kAccidentalNone:
        d = pEvent ? pEvent->GetAccidentalState(nCode).Get(nStep) : 0;
        break;
    case kAccidentalFlat:
        d = -1;
        break;
    case kAccidentalDoubleFlat:
        d = -2;
        break;
    case kAccidentalSharp:
        d = 1;
        break;
    case kAccidentalDoubleSharp:
        d = 2;
        break;
    default:
        break;
    }
    const std::int64_t nOttava = m_pStem ? m_pStem->GetOttavaShift() : 0;
    // Step 30 with a sharp gives 1 + 4 (30 % 7 = 2) + 48 (30 / 7 = 4) = 53, and an ottava shift of
    // 1 raises that to 65.
    const std::int64_t nPitch = d + notechunk::kMajorScale[nStep % 7] + 12LL * (nStep / 7) + 12 * nOttava;
    return static_cast<int>(std::clamp<std::int64_t>(nPitch, INT32_MIN, INT32_MAX));
}

int CNoteChunk::UpdateStep()
{
    m_nStep = GetClef()->PositionToStep(GetBarePosition());
    return m_nStep;
}

std::int32_t CNoteChunk::StateAlteration(int nStep) const
{
    CVerticalEventChunk* pEvent = GetVerticalEvent();
    // Without an event no accidental state applies, which reads as unaltered.
    return pEvent ? pEvent->GetAccidentalState(GetStaffCode()).Get(nStep) : 0;
}

void CNoteChunk::RefreshStepAndAlteration()
{
    m_nStep = GetClef()->PositionToStep(GetBarePosition());
    // An entry of 0 without a written natural comes from the note before in
    // the tie chain; the walk stops at a note already seen.
    std::vector<const CNoteChunk*> visited{this};
    const CNoteChunk* pNote = this;
    std::int32_t nAlteration = StateAlteration(m_nStep);
    // A flat note tied into the next bar may find no alteration there; the walk then takes -1 from
    // the note before. A written natural on the note reached ends the walk, since its 0 is meant.
    while (nAlteration == 0 && !(pNote->m_nAccidental & kAccidentalNatural)) {
        const CNoteChunk* pPrevious = pNote->TiePartner(kTieIncoming);
        if (!pPrevious || notechunk::Contains(visited, pPrevious))
            break;
        visited.push_back(pPrevious);
        pNote = pPrevious;
        // The step is worked out anew for each earlier note, as its clef or staff may differ from
        // this note's.
        nAlteration = pNote->StateAlteration(pNote->GetClef()->PositionToStep(pNote->GetBarePosition()));
    }
    m_nAlteration = nAlteration;
}

void CNoteChunk::AccidentalMetrics(int nCode, int& nAbove, int& nBelow, int& nWidth)
{
    struct Row
    {
        int code, above, below, width;
    };
    static constexpr Row kRows[] = {
        {8, 3, 3, 3},   {12, 3, 3, 6},  {32, 4, 2, 3},   {36, 4, 3, 6},   {48, 4, 2, 6},
        {52, 4, 3, 8},  {128, 3, 3, 4}, {132, 3, 3, 6},  {192, 1, 1, 4},  {196, 1, 1, 6},
    };
    // Set before the search, so a code missing from the table, 0 included, answers zeros. Codes
    // must match exactly.
    nAbove = nBelow = nWidth = 0;
    for (const Row& row : kRows) {
        if (row.code == nCode) {
            nAbove = row.above;
            nBelow = row.below;
            nWidth = row.width;
            return;
        }
    }
}

void CNoteChunk::GetAccidentalMetrics(int& nAbove, int& nBelow, int& nWidth) const
{
    AccidentalMetrics(m_nAccidental, nAbove, nBelow, nWidth);
}

std::int32_t CNoteChunk::GetHeadShift() const
{
    if (!m_pStem)
        return 0;
    const std::int32_t nShift = m_pStem->GetHorizontalShift();
    // When the stem also has a head on its left, heads on the other side move 4 further: a shift
    // of 2 becomes 6. Left heads keep the plain shift.
    return !IsLeftOfStem() && m_pStem->HasHeadLeftOfStem() ? nShift + 4 : nShift;
}

// Compares the stems' duration kinds and dots only, not the positions of the notes, so a caller
// has to check those itself.
bool CNoteChunk::SameAs(const CNoteChunk& other) const
{
    const CStemChunk* pMine = m_pStem;
    const CStemChunk* pTheirs = other.m_pStem;
    if (!pMine || !pTheirs)
        return false;
    const CVerticalEventChunk* pEvent = pMine->GetVerticalEvent();
    IPropertiesOwner* pOptions = pEvent ? pEvent->GetDocumentProperties() : nullptr;
    // With the option off nothing matches; without document properties the option counts as on.
    if (pOptions && !pOptions->GetOptionBool(kOptionOverlapNotes))
        return false;
    const int a = pMine->GetDurationKind();
    const int b = pTheirs->GetDurationKind();
    if (a <= 2 || b <= 2 || pMine->GetDots() != pTheirs->GetDots())
        return false;
    // Kinds 4 and above match one another and 3 matches only 3, so 4 and 5 agree but 3 and 4 do
    // not.
    return (a >= 4 && b >= 4) || (a == 3 && b == 3);
}

std::int32_t CNoteChunk::GetAccidentalX(int nHeadWidth) const
{
    const CVerticalEventChunk* pEvent = GetVerticalEvent();
    const ChunkHitRect* pFirst = GetFirstHitRect();
    // The first hit rectangle carries the anchor used below, so the head's rectangle has to be
    // built before this gives a useful x.
    if (!pEvent || !m_pStem || !pFirst)
        return 0;
    const std::int64_t h = IsGrace() ? static_cast<std::int64_t>(nHeadWidth) * 9 / 16
                                     : static_cast<std::int64_t>(nHeadWidth) * 9 / 8;
    // The row's x: the stem line's x in the row less its x in the bar.
    const std::int64_t nRowX = static_cast<std::int64_t>(notechunk::AnchorOf(*pFirst)) - m_pStem->GetX(nHeadWidth);
    // The offset counts quarters of the head's drawn width. With a head width of 16 that width is
    // 18, or 9 for a grace note, and an offset of 2 moves the sign by 18 * 2 / 4 = 9.
    return static_cast<std::int32_t>(pEvent->GetAbsoluteX() + h * m_nAccidentalOffset / 4 + nRowX);
}

void CNoteChunk::BuildHitRect(HitRectPool& pool, int nHeadWidth, int x, PoolIndexList& list)
{
    const std::int64_t h = IsGrace() ? static_cast<std::int64_t>(nHeadWidth) * 9 / 16
                                     : static_cast<std::int64_t>(nHeadWidth) * 9 / 8;
    const std::int64_t y = static_cast<std::int64_t>(m_nPosition) * 256;
    const auto clampInt = [](std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX)); };
    const int nHead = pool.Allocate();
    // x is the stem side of the head. With x = 100 and head width 16, a head left of the stem
    // covers 82 to 100 and one on the right 100 to 118.
    if (IsLeftOfStem())
        pool[nHead].Set(this, clampInt(x - h), clampInt(y - 256), x, clampInt(y + 256), 0);
    else
        pool[nHead].Set(this, x, clampInt(y - 256), clampInt(x + h), clampInt(y + 256), 0);
    // Draw and GetAccidentalX read x and width back from here, as the rectangle's edges do not
    // tell which side the anchor is on.
    pool[nHead].extra = notechunk::PackAnchor(x, nHeadWidth);
    list.push_back(nHead);
    if (m_nAccidental == 0)
        return;
    // Must follow the head's rectangle, from which the anchor is taken.
    const int a = GetAccidentalX(nHeadWidth);
    const int nSign = pool.Allocate();
    pool[nSign].Set(this, clampInt(a - h), clampInt(y - 768), a, clampInt(y + 768), kHitAccidental);
    pool[nSign].extra = notechunk::PackAnchor(a, nHeadWidth);
    list.push_back(nSign);
}

void CNoteChunk::BuildDisplayItems(DisplayItemPool& pool, PoolIndexList& list, const ChunkHitRect& rect)
{
    // The accidental's rectangle adds no item, so a note is listed once, by its head.
    if (rect.value & kHitAccidental)
        return;
    const int nIndex = pool.Allocate();
    DisplayItem& item = pool[nIndex];
    item.ownerIndex = rect.index;
    const std::int64_t x = (static_cast<std::int64_t>(rect.left) + rect.right) / 2;
    item.Assign(static_cast<int>(x), static_cast<int>(m_nPosition * 256u), 1, this, 6 | 2);
    list.push_back(nIndex);
}

void CNoteChunk::Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int)
{
    const ChunkHitRect* pFirst = GetFirstHitRect();
    // The head's rectangle draws head and accidental together; drawing for the accidental's
    // rectangle as well would paint the note twice.
    if ((rect.value & kHitAccidental) || !pFirst)
        return;
    if (IsSelected())
        nState |= kHitDrawSelected;
    if (IsHidden())
        nState |= kHitDrawHidden;
    // Paired with PopColors at the end, so no return may be placed between the two.
    context.PushObjectColors(nState, GetVoice(), 0);
    const int x = notechunk::AnchorOf(*pFirst);
    const int nHeadWidth = notechunk::HeadWidthOf(*pFirst);
    const int nPosition = static_cast<int>(m_nPosition);
    const int nSide = IsLeftOfStem() ? 1 : 0;
    const int a = m_nAccidental != 0 ? GetAccidentalX(nHeadWidth) : 0;
    if (IsGrace()) {
        context.DrawSmallNoteHead(x, nPosition, nSide);
        if (m_nAccidental != 0)
            context.DrawSmallAccidental(a, nPosition, m_nAccidental);
    } else {
        context.DrawNoteHead(x, GetDurationKind(), nPosition, nSide, static_cast<int>(m_nHeadShape));
        if (m_nAccidental != 0)
            context.DrawAccidental(a, nPosition, m_nAccidental);
    }
    context.PopColors(1);
}

bool CNoteChunk::HitTest(const RecognisedCurve& curve, int nSide, std::int64_t& nDistance) const
{
    // Page -1 means the note has no recognised place on a page to compare with.
    if (m_recog.page == -1)
        return false;
    // Coordinates are widened to 64 bits because their squares are summed below.
    const std::int64_t L = m_recog.rect.left;
    const std::int64_t T = m_recog.rect.top;
    const std::int64_t R = m_recog.rect.right;
    const std::int64_t B = m_recog.rect.bottom;
    const std::int64_t W = R - L;
    const std::int64_t H = B - T;
    // Side 0 tests the curve's second point, any other side its first.
    const CPoint& point = nSide == 0 ? curve.second : curve.first;
    const std::int64_t px = point.x;
    const std::int64_t py = point.y;
    // For a head from x = 100 to 110, side 0 accepts points up to 140 and the other side points
    // from 70 on.
    if (nSide == 0 ? px > R + 3 * W : px < L - 3 * W)
        return false;
    // The vertical window reaches further on one side, depending on the bend. For a head from y =
    // 100 to 110, bend 1 accepts 95 to 122 and any other bend 88 to 115.
    if (curve.bend == 1) {
        if (py < T - H / 2 || py > B + 6 * H / 5)
            return false;
    } else if (py < T - 6 * H / 5 || py > B + H / 2) {
        return false;
    }
    const std::int64_t dx = px - (L + R) / 2;
    std::int64_t dy = py - (T + B) / 2;
    // Distance towards the wider side of the window counts double, so a note there loses against
    // one equally far on the other side.
    if ((curve.bend == 1 && dy > 0) || (curve.bend != 1 && dy < 0))
        dy *= 2;
    const std::int64_t d = dx * dx + dy * dy;
    // The limit is five times the head's diagonal, compared as squares: a 10 by 10 head gives
    // 5000, about 70 units. nDistance is a squared value too and is written only when the result
    // is true.
    if (d >= 25 * (H * H + W * W))
        return false;
    nDistance = d;
    return true;
}

CStaff* CNoteChunk::GetStaffOfNote() const
{
    // This is the staff that owns the stem's measure. The staff code in the position is not
    // considered, so a head written on another staff still answers its stem's staff.
    const CMeasure* pMeasure = m_pStem ? m_pStem->GetMeasure() : nullptr;
    return pMeasure ? pMeasure->GetStaff() : nullptr;
}

} // namespace bv
