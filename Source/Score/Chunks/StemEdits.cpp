// Chord-stem edits: length and direction, palette answers, deleting and
// pasting a chord, moving it, splitting it into two voices, head shapes.
#include "Score/Chunks/StemEdits.h"

#include "Score/Chunks/BeamChunk.h"
#include "Score/Chunks/DurationOperations.h"
#include "Score/Chunks/LongChunk.h"
#include "Score/Chunks/LongChunkOperations.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/NoteEdits.h"
#include "Score/Chunks/RestChunk.h"
#include "Score/Chunks/StemMarks.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/Measure.h"
#include "Score/Model/PasteAssociations.h"
#include "Score/Model/Staff.h"

#include <algorithm>

namespace bv {

namespace stemchunk {
// StemChunk.cpp: the duration chunks of the voice before and after the event.
void FindNeighboursInVoice(const CStemChunk& stem, CDurationChunk*& pPrevious, CDurationChunk*& pNext);
} // namespace stemchunk

namespace stemedits {

// A null transaction counts as not recording, so callers can pass null and get the direct change
// without an operation to undo.
bool IsRecording(const EditTransaction* pTransaction)
{
    return pTransaction && pTransaction->IsRecording();
}

// The line between the third and fourth half-space of the own staff: a
// position above it is at or above the middle line.
constexpr std::int32_t kMiddleBoundary = 0x88003;

// The comparison is strict: 0x88003 itself counts as below and 0x88004 is the first position that
// counts as at or above. The staff bits of the position take part in it too.
bool AtOrAboveMiddle(std::int32_t nPosition)
{
    return nPosition > kMiddleBoundary;
}

bool InArea(const ChunkHitRect* pRect, int nFlag)
{
    return pRect && (pRect->value & nFlag) != 0;
}

// Reads a mark by index as an int. The sign matters to the callers: for the marks in the table
// below, a negative value puts the mark above the chord, a positive one below, and zero means
// there is none.
int Byte(const StemMarks& marks, int nIndex)
{
    return marks.bytes[static_cast<std::size_t>(nIndex)];
}

// -1 staff above, 0 own, 1 below.
int StaffOffset(std::int32_t nPosition)
{
    const std::int32_t nCode = nPosition & kStaffCodeMask;
    if (nCode == kStaffCodeAbove)
        return -1;
    if (nCode == kStaffCodeBelow)
        return 1;
    return 0;
}

// The inverse of StaffOffset, but it also accepts offsets beyond one staff: -2 gives the same code
// as -1, and 2 the same as 1. A move past the neighbouring staff therefore ends on that staff.
std::int32_t StaffBits(int nOffset)
{
    if (nOffset < 0)
        return kStaffCodeAbove;
    if (nOffset > 0)
        return kStaffCodeBelow;
    return kStaffCodeOwn;
}

// Whether a note earlier in the tie chain is selected (the note then moves
// with it).
bool TiedFromSelected(const CNoteChunk* pNote)
{
    // The notes already passed are remembered, so a tie chain that runs back into itself ends the
    // walk instead of looping for ever. The note's own selection is not looked at, just that of
    // its predecessors.
    std::vector<const CNoteBaseChunk*> visited{pNote};
    const CNoteBaseChunk* p = pNote->GetTiedPrevious();
    while (p && std::find(visited.begin(), visited.end(), p) == visited.end()) {
        if (p->IsSelected())
            return true;
        visited.push_back(p);
        p = p->GetTiedPrevious();
    }
    return false;
}

// The marks tools in the order the kind tool tests them, with their bytes.
struct MarkTool
{
    // Index into the bytes of StemMarks. Bytes 8 and 9 have no row here because each of them tells
    // two symbols apart by its value, so they are tested on their own.
    int nByte;
    int nTool;
};
// The order decides the answer when several marks share a side, since GetKindTool returns the
// first match: with bytes 0 and 4 both negative, the area above answers staccato, not tenuto.
constexpr MarkTool kMarkTools[] = {
    {0, kToolStaccato}, {4, kToolTenuto},         {1, kToolAccent}, {2, kToolSoftAccent},
    {5, kToolMordent},  {6, kToolInvertedMordent}, {3, kToolTurn},
};

// The beam of a neighbour in the voice when it is a beamed stem of the
// same grace state, else null.
CBeamChunkData* NeighbourBeam(const CStemChunk& stem, const CDurationChunk* pNeighbour)
{
    // Grace kinds are compared as zero or non-zero, so kinds 1 and 2 may share a beam with each
    // other, but neither may share one with an ordinary stem.
    if (!pNeighbour || !pNeighbour->IsStem() || (pNeighbour->GetGraceKind() != 0) != (stem.GetGraceKind() != 0))
        return nullptr;
    return dynamic_cast<CBeamChunkData*>(pNeighbour->GetBeam());
}

} // namespace stemedits

// Returns the stem in the given slot, creating it if needed. A stem already there comes back as it
// is, with its own kind and nKind ignored; another chunk in the slot is deleted first. A slot out
// of range becomes -1, which names no particular slot, and nothing is deleted then. Null means
// there was no event or the insertion failed.
CStemChunk* EnsureStem(EditTransaction* pTransaction, CVerticalEventChunk* pEvent, int nSlot, int nKind)
{
    if (!pEvent)
        return nullptr;
    const bool bSlot = nSlot >= 0 && nSlot < kVoiceSlots;
    if (bSlot) {
        if (CDurationChunk* pOld = pEvent->GetVoiceChunk(nSlot)) {
            if (pOld->GetTag() == EnfTag("stem"))
                return dynamic_cast<CStemChunk*>(pOld);
            pOld->Delete(pTransaction);
        }
    }
    // The id is drawn before the insertion because neither branch below hands back the new chunk:
    // both give this id to the event, and the last line finds the stem by it.
    const std::uint32_t nId = NewChunkId(pTransaction, pEvent->GetMeasure());
    int nAt = bSlot ? nSlot : -1;
    if (stemedits::IsRecording(pTransaction)) {
        if (!pTransaction->Perform(new COpStemIns(pEvent, nAt, EnfTag("stem"), nKind, nId)))
            return nullptr;
    } else if (!pEvent->AddNewDurationChunk(nAt, EnfTag("stem"), nKind, nId)) {
        return nullptr;
    }
    return dynamic_cast<CStemChunk*>(pEvent->FindChildById(nId));
}

// --- length and direction -------------------------------------------------------------------------

void CStemChunk::ChangeHeight(EditTransaction* pTransaction, std::int32_t nLength)
{
    // Recording wraps the new length in an operation that can be undone; otherwise it is applied
    // at once. Other edits here go through this method instead of calling ApplyHeight, so that
    // they work in both modes.
    if (stemedits::IsRecording(pTransaction))
        pTransaction->Perform(new COpStemHeight(this, nLength));
    else
        ApplyHeight(nLength);
}

// The direction is the sign of the stem length, so turning the stem is a negation that keeps its
// size. With bForce a beamed stem turns alone, without its beam.
void CStemChunk::FlipStem(EditTransaction* pTransaction, bool bForce)
{
    if (bForce || !m_pBeam) {
        ChangeHeight(pTransaction, -GetStemLength());
        return;
    }
    // A beamed stem turns with its beam: the first member flips the beam
    // as a whole, the others leave it alone.
    auto* pBeam = dynamic_cast<CBeamChunkData*>(m_pBeam);
    // When an edit calls this for each chord of a beam, just the call on member 0 acts. Without
    // the test, a beam of two chords would be flipped twice and end up as it began.
    if (pBeam && pBeam->GetMember(0) == this)
        pBeam->FlipBeam(pTransaction);
}

// --- neighbours -----------------------------------------------------------------------------------

CDurationChunk* CStemChunk::FindPreviousInVoice() const
{
    CDurationChunk* pPrevious = nullptr;
    CDurationChunk* pNext = nullptr;
    stemchunk::FindNeighboursInVoice(*this, pPrevious, pNext);
    return pPrevious;
}

CDurationChunk* CStemChunk::FindNextInVoice() const
{
    CDurationChunk* pPrevious = nullptr;
    CDurationChunk* pNext = nullptr;
    stemchunk::FindNeighboursInVoice(*this, pPrevious, pNext);
    return pNext;
}

// The next chord that can form a two-note tremolo with this one, or null. Both must be plain stems
// of equal kind and equal dots, neither a grace chord nor already in a tremolo.
CStemChunk* CStemChunk::FindTremoloCandidate() const
{
    auto* pNext = dynamic_cast<CStemChunk*>(FindNextInVoice());
    // The tag is checked as well as the type, so a chunk class derived from the stem but carrying
    // another tag is refused.
    if (!pNext || pNext->GetTag() != EnfTag("stem"))
        return nullptr;
    if (GetGraceKind() != 0 || pNext->GetGraceKind() != 0 || IsTremolo() || pNext->IsTremolo())
        return nullptr;
    if (m_nKind != pNext->m_nKind || m_nDots != pNext->m_nDots)
        return nullptr;
    // From kind 5 upwards neither chord may be beamed. Two beamed chords of kind 4 pass this test,
    // two of kind 5 do not.
    if (m_nKind >= 5 && (IsBeamed() || pNext->IsBeamed()))
        return nullptr;
    return pNext;
}

// --- palette answers ------------------------------------------------------------------------------

bool CStemChunk::CanApplyTool(const ChunkHitRect*, std::uint32_t nEditFlags, int nToolId, bool bForce)
{
    // The tests run from force through insert and delete to select. A tool recognised in one mode
    // returns its answer at once, even false, so later modes are not asked: a dot tool in insert
    // mode on a chord with kMaxDots dots is refused even if the select flag is set too.
    if (bForce)
        return true;
    if ((nEditFlags & kToolModeInsert) && (nEditFlags & kToolModeHiddenShown) && nToolId == 0)
        return true;
    const int t = nToolId;
    if (nEditFlags & kToolModeInsert) {
        // These tools are accepted in insert mode whatever the chord holds. The ones tested after
        // them depend on its state: ties, dots and the following chord.
        if ((t >= kStemToolDurationFirst && t <= kStemToolCluster) || (t >= kToolStaccato && t <= kToolTremoloLast)
            || (t >= kToolTupletFirst && t <= kToolTupletFirst + 9) || t == kToolSforzato || t == kToolSforzando
            || (t >= 16546 && t <= kToolUpBow) || t == kToolTupletOther)
            return true;
        if (t == kStemToolMultipleTie)
            return std::any_of(m_notes.begin(), m_notes.end(), [](const CNoteChunk* p) { return p->CanTieToNext(); });
        if (t == kToolAugmentationDot || t == kToolDoubleAugmentationDot)
            return m_nDots < kMaxDots;
        // A chord already in a tremolo is accepted too, although FindTremoloCandidate returns null
        // for it, so the tool stays available on an existing tremolo.
        if (t >= kStemToolTwoNoteTremoloFirst && t <= kStemToolTwoNoteTremoloLast)
            return FindTremoloCandidate() != nullptr || IsTremolo();
    }
    if (nEditFlags & kToolModeDelete) {
        // Deleting with no tool or with a duration tool is possible on any chord; the other delete
        // tools need the thing they remove to be present.
        if (t == 0 || (t >= kStemToolDurationFirst && t <= kStemToolDurationLast))
            return true;
        if (t == kStemToolMultipleTie)
            return HasOutgoingTie();
        if (t == kToolAugmentationDot || t == kToolDoubleAugmentationDot)
            return m_nDots > 0;
        for (const stemedits::MarkTool& tool : stemedits::kMarkTools) {
            if (t == tool.nTool)
                return stemedits::Byte(m_marks, tool.nByte) != 0;
        }
        if (t == kToolFermata)
            return m_nFermata != 0;
        if (t >= kToolTremoloFirst && t <= kToolTremoloLast)
            return m_marks.GetTremoloStrokes() != 0;
        if (t == kToolSforzato || t == kToolSforzando)
            return stemedits::Byte(m_marks, 9) != 0;
        if (t == kToolDownBow || t == kToolUpBow)
            return stemedits::Byte(m_marks, 8) != 0;
        if (t >= kStemToolTwoNoteTremoloFirst && t <= kStemToolTwoNoteTremoloLast)
            return IsTremolo();
    }
    // Reached when no earlier test claimed the tool. Selecting and changing the voice are allowed
    // whatever the tool; in insert or delete mode alone the answer is no.
    return (nEditFlags & (kToolModeSelect | kToolModeChangeVoice)) != 0;
}

// The tool matching what lies under the pointer: in a mark area the first mark found on that side,
// or 0 if there is none, elsewhere the duration. Above wins if the rectangle carries both area
// flags.
int CStemChunk::GetKindTool(const ChunkHitRect* pRect)
{
    const bool bAbove = stemedits::InArea(pRect, kHitMarksAbove);
    const bool bBelow = !bAbove && stemedits::InArea(pRect, kHitMarksBelow);
    if (bAbove || bBelow) {
        for (const stemedits::MarkTool& tool : stemedits::kMarkTools) {
            const int v = stemedits::Byte(m_marks, tool.nByte);
            if (bAbove ? v < 0 : v > 0)
                return tool.nTool;
        }
        if (bBelow)
            return m_nFermata > 0 ? kToolFermata : 0;
        // Read as unsigned, a stored -1 is 255 and a stored -2 is 254, which are the down-bow and
        // the up-bow. Bowing and sforzando are answered for the area above alone, because the area
        // below has already returned.
        const int nBowing = static_cast<std::uint8_t>(m_marks.bytes[8]);
        if (nBowing == 255)
            return kToolDownBow;
        if (nBowing == 254)
            return kToolUpBow;
        if (m_nFermata < 0)
            return kToolFermata;
        const int nSforzando = stemedits::Byte(m_marks, 9);
        if (nSforzando == 1)
            return kToolSforzato;
        if (nSforzando == 2)
            return kToolSforzando;
        return 0;
    }
    // Kinds 1 to 9 map in order onto the duration tools, so kind 3 gives kStemToolDurationFirst +
    // 2. A kind outside that range falls back to the quarter note.
    if (m_nKind >= 1 && m_nKind <= 9)
        return kStemToolDurationFirst + m_nKind - 1;
    return kToolNoteQuarter;
}

int CStemChunk::GetBeamTool(const ChunkHitRect* pRect)
{
    if (stemedits::InArea(pRect, kHitMarksAbove) || !m_pBeam)
        return 0;
    // The first member is tested before the last, so a beam with a single member answers with the
    // right-beam tool.
    if (m_pBeam->GetFirstMember() == this)
        return kStemToolRightBeam;
    if (m_pBeam->GetLastMember() == this)
        return kStemToolLeftBeam;
    return kStemToolMiddleBeam;
}

int CStemChunk::GetGraceTool(const ChunkHitRect* pRect)
{
    if (stemedits::InArea(pRect, kHitMarksAbove))
        return 0;
    switch (GetGraceKind()) {
    case 1:
        return kStemToolAcciaccatura;
    case 2:
        return kStemToolAppoggiatura;
    default:
        return 0;
    }
}

int CStemChunk::GetDotTool(const ChunkHitRect* pRect)
{
    // No dot tool is reported while either mordent byte is set, even if the chord has dots.
    if (stemedits::InArea(pRect, kHitMarksAbove) || stemedits::Byte(m_marks, 5) != 0
        || stemedits::Byte(m_marks, 6) != 0 || m_nDots == 0)
        return 0;
    return m_nDots == 2 ? kToolDoubleAugmentationDot : kToolAugmentationDot;
}

int CStemChunk::GetHeadTool(const ChunkHitRect* pRect)
{
    // The head tool comes from a note, so it is given just for a chord of one note. With several
    // notes, or none, there is no single answer and 0 is returned.
    return m_notes.size() == 1 ? m_notes.front()->GetHeadTool(pRect) : 0;
}

// --- deleting and pasting -------------------------------------------------------------------------

bool CStemChunk::Delete(EditTransaction* pTransaction)
{
    return DeleteAt(pTransaction, nullptr);
}

// A hit in a mark area removes the marks and the fermata on that side and leaves the chord in
// place. A null rectangle or a hit elsewhere deletes the whole chord, which is why Delete passes
// null.
bool CStemChunk::DeleteAt(EditTransaction* pTransaction, const ChunkHitRect* pRect)
{
    const bool bAbove = stemedits::InArea(pRect, kHitMarksAbove);
    if (bAbove || stemedits::InArea(pRect, kHitMarksBelow)) {
        ScopedEditGroup group(pTransaction, kUndoDeleteArticulation);
        // The sign of the fermata value gives its side, negative above and positive below. A
        // fermata on the other side is kept.
        if (bAbove ? m_nFermata < 0 : m_nFermata > 0)
            ChangeFlagParameter(pTransaction, 0);
        // The change is made on a copy and handed to ChangeArticulations as a whole, so that with
        // a transaction it is the difference between old and new marks that gets recorded, not a
        // direct write to m_marks.
        StemMarks marks = m_marks;
        if (bAbove)
            ClearMarksAbove(marks);
        else
            ClearMarksBelow(marks);
        ChangeArticulations(pTransaction, marks);
        return true;
    }
    ScopedEditGroup group(pTransaction, kUndoDeleteNote);
    const bool bRecording = stemedits::IsRecording(pTransaction);
    if (bRecording) {
        // Back to the values of a new stem first, so that undoing the
        // deletion gives them back to the re-created one.
        ChangeArticulations(pTransaction, InitStemArticulations());
        ChangeHeight(pTransaction, GetStemLength());
        SetDots(pTransaction, 0, false);
        ChangeDisplayVoice(pTransaction, 0);
        ChangeFlagParameter(pTransaction, 0);
        ChangeParameter(pTransaction, kParamFermataTempo, 50);
        ChangeDurationVisibility(pTransaction, false);
    }
    // Each pass takes the front note until the chord is empty. If a note's Delete fails and the
    // note is still in front, DeleteNow removes it; otherwise the loop would meet the same note
    // again without end.
    while (!m_notes.empty()) {
        CNoteChunk* pNote = m_notes.front();
        if (!pNote->Delete(pTransaction) && !m_notes.empty() && m_notes.front() == pNote)
            pNote->DeleteNow();
    }
    if (m_pBeam && bRecording)
        pTransaction->Perform(new COpLongChunkDeassociate(m_pBeam, this));
    if (m_pTremolo)
        m_pTremolo->Delete(pTransaction, 0);
    // The stem goes last, after its notes and its ties to beam and tremolo, so undo, which runs
    // backwards, re-creates the stem before anything that has to attach to it.
    if (bRecording)
        return pTransaction->Perform(new COpStemDel(this));
    Detach(true);
    return true;
}

// Copies this chord into a voice of the target event. Nothing happens without an event or measure,
// or on a tablature staff. If the voice already holds a stem, that stem takes over this one's
// values and receives the notes in addition to its own.
void CStemChunk::PasteIntoStandardEvent(CVerticalEventChunk* pEvent, int nVoice, EditTransaction* pTransaction,
                                        CPasteAssociationsMap& associations)
{
    CMeasure* pTarget = pEvent ? pEvent->GetMeasure() : nullptr;
    if (!pTarget || pTarget->IsTablatureStaff())
        return;
    CStemChunk* pCopy = EnsureStem(pTransaction, pEvent, nVoice, m_nKind);
    if (!pCopy)
        return;
    // Links the old id to the copy before the notes are pasted, so the map already knows the new
    // stem while PasteInto works with it.
    associations.Register(GetId(), pCopy);
    pCopy->ChangeHeight(pTransaction, GetStemLength());
    pCopy->ChangeDisplayVoice(pTransaction, m_nDisplayVoice);
    pCopy->ChangeFlagParameter(pTransaction, m_nFermata);
    pCopy->ChangeParameter(pTransaction, kParamFermataTempo, m_nFermataTempo);
    pCopy->SetDots(pTransaction, m_nDots, false);
    pCopy->ChangeArticulations(pTransaction, m_marks);
    // The list is copied because EnsureStem may return this very stem when pasting into its own
    // voice; the notes added would then disturb a walk over m_notes itself.
    for (CNoteChunk* pNote : std::vector<CNoteChunk*>(m_notes))
        pNote->PasteInto(pCopy, pTransaction, associations, false);
}

// --- ties -----------------------------------------------------------------------------------------

void CStemChunk::InsertMultipleTie(EditTransaction* pTransaction, bool bFlip)
{
    ScopedEditGroup group(pTransaction, kUndoInsertMultipleTie);
    // Notes that cannot be tied are skipped, so one chord may end up partly tied. With bFlip each
    // new tie has its below property switched from what TieToNext gave it: 0 becomes 1 and 1
    // becomes 0.
    for (CNoteChunk* pNote : std::vector<CNoteChunk*>(m_notes)) {
        if (!pNote->CanTieToNext())
            continue;
        CLongChunkData* pTie = pNote->TieToNext(pTransaction, false);
        if (pTie && bFlip)
            pTie->ChangePropertyAt(pTransaction, kTiePropertyBelow, pTie->GetProperty(kTiePropertyBelow) ? 0 : 1);
    }
}

void CStemChunk::DeleteMultipleTie(EditTransaction* pTransaction)
{
    ScopedEditGroup group(pTransaction, kUndoDeleteMultipleTie);
    for (CNoteChunk* pNote : std::vector<CNoteChunk*>(m_notes))
        pNote->DeleteTie(pTransaction);
}

// Mends ties that have lost one end. Open incoming ties are completed or deleted first, then open
// outgoing ones. Last, this chord and each chord found as a source tie their remaining notes
// onwards, if they still have an outgoing tie.
void CStemChunk::ReconnectTies(EditTransaction* pTransaction)
{
    std::vector<CStemChunk*> stems{this};
    for (CNoteChunk* pNote : std::vector<CNoteChunk*>(m_notes)) {
        auto* pTie = dynamic_cast<CTieChunkData*>(pNote->GetTie(kTieIncoming));
        if (!pTie || pTie->IsComplete())
            continue;
        if (CNoteChunk* pSource = pNote->FindTieSource()) {
            // The empty first place; recorded, so that undo lets go again.
            pTie->AddMember(pTransaction, pSource);
            CStemChunk* pStem = pSource->GetChordStem();
            // Several notes may find their source in the same chord; it is listed once, so it is
            // not tied onwards twice.
            if (std::find(stems.begin(), stems.end(), pStem) == stems.end())
                stems.push_back(pStem);
        } else {
            pTie->Delete(pTransaction, 0);
        }
    }
    for (CNoteChunk* pNote : std::vector<CNoteChunk*>(m_notes)) {
        auto* pTie = dynamic_cast<CTieChunkData*>(pNote->GetTie(kTieOutgoing));
        if (!pTie || pTie->IsComplete())
            continue;
        if (CNoteChunk* pTarget = pNote->FindTieTarget()) {
            // The target note may still hold another incoming tie. That one is deleted before the
            // open tie takes its place, so the two do not compete for the same end.
            if (CLongChunkData* pOld = pTarget->GetTie(kTieIncoming))
                pOld->Delete(pTransaction, 0);
            pTie->AddMember(pTransaction, pTarget);
        } else {
            pTie->Delete(pTransaction, 0);
        }
    }
    for (CStemChunk* pStem : stems) {
        if (pStem && pStem->HasOutgoingTie())
            pStem->InsertMultipleTie(pTransaction, false);
    }
}

// --- beam tools -----------------------------------------------------------------------------------

namespace stemedits {

// The stem joins the beam; leaving another beam first is recorded too, so
// that undo gives the stem back to it.
bool JoinBeam(EditTransaction* pTransaction, CStemChunk& stem, CBeamChunkData& beam)
{
    // Already being a member counts as success, so BeamOneSide can go on to split the beam the
    // stem is in.
    if (stem.GetBeam() == &beam)
        return true;
    if (CLongChunkData* pOld = stem.GetBeam())
        pOld->DetachMember(pTransaction, &stem);
    return beam.AddMember(pTransaction, &stem);
}

CBeamChunkData* NewBeam(EditTransaction* pTransaction, const CStemChunk& stem)
{
    CMeasure* pMeasure = stem.GetMeasure();
    return CBeamChunkData::Create(pTransaction, pMeasure ? pMeasure->GetStaff() : nullptr);
}

// Right Beam (bRight) or Left Beam: the beam of the neighbour on that side,
// or a new one, takes the stem; its members on the other side of the stem
// go to a new beam.
void BeamOneSide(EditTransaction* pTransaction, CStemChunk& stem, bool bRight)
{
    // When stem and neighbour already share a beam, joining changes nothing and the split does the
    // work. Right Beam on the third of four beamed chords leaves the third and fourth together and
    // sends the first two to a new beam.
    CBeamChunkData* pBeam = NeighbourBeam(stem, bRight ? stem.FindNextInVoice() : stem.FindPreviousInVoice());
    if (!pBeam)
        pBeam = NewBeam(pTransaction, stem);
    if (!pBeam || !JoinBeam(pTransaction, stem, *pBeam))
        return;
    if (bRight)
        pBeam->SplitBefore(pTransaction, &stem);
    else
        pBeam->SplitAfter(pTransaction, &stem);
    pBeam->UpdateBeamEnds(pTransaction);
}

} // namespace stemedits

void CStemChunk::BeamRight(EditTransaction* pTransaction)
{
    stemedits::BeamOneSide(pTransaction, *this, true);
}

void CStemChunk::BeamLeft(EditTransaction* pTransaction)
{
    stemedits::BeamOneSide(pTransaction, *this, false);
}

// Joins the stem with both sides. If both neighbours are beamed, the previous one's beam absorbs
// the next one's; if one is, its beam is used; if neither is, a new beam is made. The stem joins
// afterwards, so it enters a beam that already holds both sides.
void CStemChunk::BeamBoth(EditTransaction* pTransaction)
{
    CBeamChunkData* pNext = stemedits::NeighbourBeam(*this, FindNextInVoice());
    CBeamChunkData* pBeam = stemedits::NeighbourBeam(*this, FindPreviousInVoice());
    if (pBeam && pNext)
        pBeam->Absorb(pTransaction, pNext);
    else if (!pBeam)
        pBeam = pNext;
    if (!pBeam)
        pBeam = stemedits::NewBeam(pTransaction, *this);
    if (!pBeam || !stemedits::JoinBeam(pTransaction, *this, *pBeam))
        return;
    pBeam->UpdateBeamEnds(pTransaction);
}

// --- long-element anchors -------------------------------------------------------------------------

void CStemChunk::MoveLongEnds(EditTransaction* pTransaction, std::int32_t nPosition, bool bAnyMeasure,
                              bool bExtendOnly)
{
    // The base class moves the anchors it knows before the lists of the stem follow. The last
    // argument is true for slurs, dynamics and ottavas and false for trills, hence the separate
    // call for those.
    CDurationChunk::MoveLongEnds(pTransaction, nPosition, bAnyMeasure, bExtendOnly);
    // Most stems start and end none: an empty list is not walked.
    for (const std::vector<CLongChunkData*>* pList : {&m_slurs, &m_dynamics, &m_ottavas}) {
        if (!pList->empty())
            MoveLongAnchors(pTransaction, *pList, nPosition, bAnyMeasure, bExtendOnly, false, true);
    }
    if (!m_trills.empty())
        MoveLongAnchors(pTransaction, m_trills, nPosition, bAnyMeasure, bExtendOnly, false, false);
}

void CStemChunk::MoveLongStarts(EditTransaction* pTransaction, std::int32_t nPosition, bool bAnyMeasure,
                                bool bExtendOnly)
{
    // The same walk as in MoveLongEnds; the last but one argument, true here and false there,
    // selects the starts instead of the ends.
    CDurationChunk::MoveLongStarts(pTransaction, nPosition, bAnyMeasure, bExtendOnly);
    // Most stems start and end none: an empty list is not walked.
    for (const std::vector<CLongChunkData*>* pList : {&m_slurs, &m_dynamics, &m_ottavas}) {
        if (!pList->empty())
            MoveLongAnchors(pTransaction, *pList, nPosition, bAnyMeasure, bExtendOnly, true, true);
    }
    if (!m_trills.empty())
        MoveLongAnchors(pTransaction, m_trills, nPosition, bAnyMeasure, bExtendOnly, true, false);
}

// --- moving, splitting, head shapes ---------------------------------------------------------------

void CStemChunk::MoveVertically(EditTransaction* pTransaction, int nSteps, int nStaffDelta)
{
    if (m_notes.empty())
        return;
    // Kept from before the loop, because moving the notes changes m_nTopPosition and the test
    // after the loop needs both values.
    const std::int32_t nOldTop = m_nTopPosition;
    for (CNoteChunk* pNote : std::vector<CNoteChunk*>(m_notes)) {
        // Such a note moves along with its selected predecessor in the tie chain; moving it here
        // as well would shift it twice.
        if (stemedits::TiedFromSelected(pNote))
            continue;
        const std::int32_t nPosition = static_cast<std::int32_t>(pNote->GetPosition());
        // The shift is counted from the staff each note is on, so a chord spread over staves keeps
        // its spread where it can. With a delta of -1 a note on the staff below comes to the own
        // staff, and one on the own staff goes to the staff above.
        const int nStaff = nStaffDelta + stemedits::StaffOffset(nPosition);
        // Worked out in 64 bits and clamped to 0 to 0xFFFF, so a large step neither overflows nor
        // spills into the staff bits added beside it: a bare position of 3 moved by -5 gives 0.
        const std::int64_t nBare = static_cast<std::int64_t>(pNote->GetBarePosition()) + nSteps;
        const std::uint32_t nNew = static_cast<std::uint32_t>(std::clamp<std::int64_t>(nBare, 0, 0xFFFF))
                                   | static_cast<std::uint32_t>(stemedits::StaffBits(nStaff));
        pNote->ChangePosition(pTransaction, nNew, false);
    }
    if (stemedits::AtOrAboveMiddle(nOldTop) != stemedits::AtOrAboveMiddle(m_nTopPosition)) {
        FlipStem(pTransaction, false);
        // The display voice is the voice plus 1 at or above the middle and plus 5 below it, so
        // voice 0 shows as 1 or 5. It changes together with the stem direction.
        ChangeDisplayVoice(pTransaction, m_nVoice + 1 + (stemedits::AtOrAboveMiddle(m_nTopPosition) ? 0 : 4));
    }
    UpdateSlurDirections(pTransaction);
}

// The counterpart of the end of MoveVertically for a caller that already knows both positions. A
// move that stays on one side of the middle boundary changes neither stem nor display voice.
void CStemChunk::UpdateVoiceForPosition(EditTransaction* pTransaction, std::uint32_t nOld, std::uint32_t nNew)
{
    const bool bNewAbove = stemedits::AtOrAboveMiddle(static_cast<std::int32_t>(nNew));
    if (stemedits::AtOrAboveMiddle(static_cast<std::int32_t>(nOld)) == bNewAbove)
        return;
    FlipStem(pTransaction, false);
    ChangeDisplayVoice(pTransaction, m_nVoice + 1 + (bNewAbove ? 0 : 4));
}

// Divides the chord evenly between this stem and a new one in a free voice. An empty chord, an odd
// number of notes or an event without a free voice leaves everything as it was.
void CStemChunk::SplitChord(EditTransaction* pTransaction)
{
    const std::size_t nCount = m_notes.size();
    if (nCount == 0 || nCount % 2 != 0 || !m_pEvent || m_pEvent->FindFreeVoice() < 0)
        return;
    ScopedEditGroup group(pTransaction, kUndoSplitVoices);
    if (IsStemDown())
        FlipStem(pTransaction, false);
    // Slot -1 leaves the choice of voice to the event, which is why a free one was checked for at
    // the start. The new stem takes over kind and dots, and is then turned from the direction it
    // was created with.
    CStemChunk* pOther = EnsureStem(pTransaction, m_pEvent, -1, m_nKind);
    if (!pOther)
        return;
    pOther->SetDots(pTransaction, m_nDots, false);
    pOther->FlipStem(pTransaction, false);
    // nCount is the size before the split, so the limit stays fixed while m_notes shrinks. Each
    // ChangeStem takes the front note away, so the next one moves up: of six notes, the first
    // three go to the other stem.
    for (std::size_t i = 0; i < nCount / 2 && !m_notes.empty(); ++i)
        m_notes.front()->ChangeStem(pTransaction, pOther);
}

// With a null note every head of the chord takes the shape. Otherwise pNote is a pattern: a note
// here must match it in position, accidental and pitch, and the two chords must agree in kind,
// dots and being beamed. A pattern note without a chord stem matches nothing.
void CStemChunk::ChangeHeadShape(EditTransaction* pTransaction, const CNoteChunk* pNote, int nShape)
{
    const CStemChunk* pTheirs = pNote ? pNote->GetChordStem() : nullptr;
    for (CNoteChunk* pOwn : std::vector<CNoteChunk*>(m_notes)) {
        if (pNote) {
            if (!pTheirs || pOwn->GetPosition() != pNote->GetPosition()
                || pOwn->GetAccidental() != pNote->GetAccidental() || pOwn->GetPitch(false) != pNote->GetPitch(false)
                || pTheirs->GetDurationKind() != m_nKind || pTheirs->GetDots() != m_nDots
                || pTheirs->IsBeamed() != IsBeamed())
                continue;
        }
        pOwn->ChangeNoteParameter(pTransaction, nShape);
    }
}

} // namespace bv
