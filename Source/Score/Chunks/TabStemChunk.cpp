/*
 * Keeps a tablature stem: a duration chunk that sits in one voice of an event, owns its notes and
 * may belong to a beam. While loading, Read fills rows of linked ids and Link later turns the note
 * ids into pointers; the beam makes its own link. Afterwards the notes and the beam pointer are
 * the shared state from which writing, hit rectangles, drawing and deleting work. The free
 * functions at the end create stems and notes for editing and pasting: with a recording
 * transaction they perform undoable operations, otherwise they change the model directly. The last
 * part lets the fingering code read an event's tablature notes and store new strings and frets.
 */
#include "Score/Chunks/TabStemChunk.h"

#include "Score/Chunks/BeamChunk.h"

#include "MIDI/MidiMeasure.h"
#include "Score/Chunks/ChunkOperations.h"
#include "Score/Chunks/DurationOperations.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/LongChunk.h"
#include "Score/Chunks/NoteOperations.h"
#include "Score/Chunks/RestChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/TabNoteChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfObjectFactory.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/MeasureStemSeam.h"
#include "Score/Model/ModelServices.h"
#include "Score/Model/PasteAssociations.h"
#include "UI/Drawing/ScoreDrawContext.h"

#include <algorithm>

namespace bv {

namespace tabstem {

constexpr std::uint32_t kTagTabStem = EnfTag("tstm");
constexpr std::uint32_t kTagTabNote = EnfTag("tnot");
constexpr std::uint32_t kTagBeam = EnfTag("bea-");
constexpr std::uint32_t kTagRest = EnfTag("rest");
// Linked-id rows of the record.
constexpr int kBeamIdRow = 1;
constexpr int kNoteIdRow = 2;
// Format version above which the record carries the beam part.
constexpr int kBeamVersion = 578;
// The same flag at two scales: fine positions are staff positions times 256, and 0x80000 * 256 is
// 0x8000000.
constexpr std::int32_t kOwnStaffFine = 0x8000000;
constexpr std::int32_t kOwnStaff = 0x80000;
constexpr int kToolNoteFirst = 16400;
constexpr int kToolNoteLast = 16408;
constexpr int kToolQuarter = 16403;

// A null transaction counts as not recording, so callers may pass null to edit the model directly.
bool IsRecording(const EditTransaction* pTransaction)
{
    return pTransaction && pTransaction->IsRecording();
}

// Positions are computed in 64 bits and narrowed here, so an extreme value stops at the int limits
// instead of wrapping round.
int ClampInt(std::int64_t v)
{
    return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// Carries out queued MIDI updates at once; without a measure, or without its MIDI measure, nothing
// happens.
void FlushMidiMeasure(const CDurationChunk& chunk)
{
    if (CMeasure* pMeasure = chunk.GetMeasure()) {
        if (CMidiMeasure* pMidiMeasure = pMeasure->GetMidiMeasure())
            pMidiMeasure->FlushPendingUpdates(false);
    }
}

} // namespace tabstem

CTabulatureStemChunk::CTabulatureStemChunk(std::uint32_t id, int nKind, int nDots)
    : CDurationChunk(tabstem::kTagTabStem, id, nKind, nDots)
{
}

// Switches the stem to another beam, or to none with null. The result tells whether anything
// changed.
bool CTabulatureStemChunk::AttachToLongData(CLongChunkData* pBeam)
{
    if (pBeam == m_pBeam)
        return false;
    CLongChunkData* pOld = m_pBeam;
    // The new pointer is stored before either beam is told, so a call back into this method with
    // the same beam ends at the test above. The second argument of ForgetStem tells the old beam
    // whether the stem goes on to another one.
    m_pBeam = pBeam;
    if (auto* pOldBeam = dynamic_cast<CBeamChunkData*>(pOld))
        pOldBeam->ForgetStem(this, pBeam != nullptr);
    else if (pOld)
        pOld->RemoveMember(this);
    if (auto* pNewBeam = dynamic_cast<CBeamChunkData*>(pBeam))
        pNewBeam->AddStem(this);
    return true;
}

CTabulatureStemChunk::~CTabulatureStemChunk()
{
    if (CLongChunkData* pBeam = m_pBeam) {
        // Cleared before the beam is told, so that nothing reached from that call finds the beam
        // through this stem.
        m_pBeam = nullptr;
        // The beam drops the stem; nothing is rebuilt while the stem goes.
        if (auto* pRealBeam = dynamic_cast<CBeamChunkData*>(pBeam))
            pRealBeam->ForgetStem(this, false);
        else
            pBeam->RemoveMember(this);
    }
    // The list is emptied first and each note loses its stem before it is deleted. A note's
    // destructor makes a stem that still lists it drop it, which would otherwise change the list
    // during this loop.
    std::vector<CTabulatureNoteChunk*> notes;
    notes.swap(m_notes);
    for (CTabulatureNoteChunk* pNote : notes) {
        pNote->SetStem(nullptr);
        delete pNote;
    }
}

void CTabulatureStemChunk::Select()
{
    CDurationChunk::Select();
    for (CTabulatureNoteChunk* pNote : m_notes)
        pNote->Select();
}

void CTabulatureStemChunk::Deselect()
{
    CDurationChunk::Deselect();
    for (CTabulatureNoteChunk* pNote : m_notes)
        pNote->Deselect();
}

void CTabulatureStemChunk::SetChanged(bool value)
{
    CDurationChunk::SetChanged(value);
    for (CTabulatureNoteChunk* pNote : m_notes)
        pNote->SetChanged(value);
}

void CTabulatureStemChunk::UnmarkAll()
{
    Unmark();
    for (CTabulatureNoteChunk* pNote : m_notes)
        pNote->Unmark();
}

// --- record ------------------------------------------------------------------------------

void CTabulatureStemChunk::SizeLinkLists()
{
    CDurationChunk::SizeLinkLists();
    m_linkedIds[tabstem::kBeamIdRow].clear();
    m_linkedIds[tabstem::kNoteIdRow].clear();
}

// The note ids come before the beam ids, although their rows are numbered the other way round;
// WriteBody must keep the same order. A record of version 578 ends after the notes, one of version
// 579 goes on with the beam list.
void CTabulatureStemChunk::Read(EnfStreamReader& reader)
{
    CDurationChunk::Read(reader);
    reader.ReadIdList(LinkedIdRow(tabstem::kNoteIdRow));
    if (reader.GetVersion() > tabstem::kBeamVersion)
        reader.ReadIdList(LinkedIdRow(tabstem::kBeamIdRow));
}

// The ids come from the live notes and beam, not from the rows filled by Read, so edits since
// loading are included. The beam list is written even when it is empty, because a reader of the
// current format expects both lists.
void CTabulatureStemChunk::WriteBody(EnfStreamWriter& writer, bool bSelectionOnly)
{
    CDurationChunk::WriteBody(writer, bSelectionOnly);
    std::vector<std::uint32_t> ids;
    ids.reserve(m_notes.size());
    for (const CTabulatureNoteChunk* pNote : m_notes)
        ids.push_back(pNote->GetId());
    writer.WriteIdList(ids);
    ids.clear();
    if (m_pBeam)
        ids.push_back(m_pBeam->GetId());
    writer.WriteIdList(ids);
}

void CTabulatureStemChunk::WriteDependents(EnfStreamWriter& writer, bool bSelectionOnly)
{
    for (CTabulatureNoteChunk* pNote : m_notes)
        pNote->WriteChunk(writer, bSelectionOnly);
}

// Takes a note only when both records agree: this stem's row must list the note, and the note's
// own first link must name this stem. If stems 10 and 11 both list note 50 and the note names 10,
// only stem 10 takes it. Notes are stored in the order in which they are linked.
void CTabulatureStemChunk::Link(CScoreObject* pObject)
{
    if (!pObject)
        return;
    const std::uint32_t tag = pObject->GetTag();
    if (tag == tabstem::kTagTabNote) {
        auto* pNote = dynamic_cast<CTabulatureNoteChunk*>(pObject);
        if (!pNote || !HasLinkedId(tabstem::kNoteIdRow, pNote->GetId()))
            return;
        // One owner per note: the one its own record names, and one entry.
        const auto& rows = pNote->GetLinkedIdRows();
        if (rows.empty() || rows[0].empty() || rows[0][0] != GetId())
            return;
        if (std::find(m_notes.begin(), m_notes.end(), pNote) != m_notes.end())
            return;
        // The destructor deletes the notes it lists, so a note held by two stems would be deleted
        // twice.
        if (pNote->GetTabStem() && pNote->GetTabStem() != this)
            return;
        pNote->SetStem(this);
        m_notes.push_back(pNote);
        return;
    }
    // The beam binds its stems itself, so that both sides agree.
    if (tag == tabstem::kTagBeam)
        return;
    CDurationChunk::Link(pObject);
}

// The notes enter the list before the stem that holds them.
void CTabulatureStemChunk::Gather(EnfObjectList& list)
{
    for (CTabulatureNoteChunk* pNote : m_notes)
        pNote->Gather(list);
    CDurationChunk::Gather(list);
}

CChunk* CTabulatureStemChunk::FindChildById(std::uint32_t nId)
{
    for (CTabulatureNoteChunk* pNote : m_notes) {
        if (pNote->GetId() == nId)
            return pNote;
    }
    return nullptr;
}

// --- notes -------------------------------------------------------------------------------

void CTabulatureStemChunk::AfterNoteChange()
{
    // This only queues the MIDI work. RemoveNote flushes it straight afterwards, while AddNote
    // leaves it waiting for a later flush.
    UpdatePerformers();
    QueueMidiUpdate();
}

// Accepts tablature notes only. The result says whether the note is now on the stem, so a note
// that was already there also gives true.
bool CTabulatureStemChunk::AddNote(CNoteBaseChunk* pNoteBase)
{
    auto* pNote = dynamic_cast<CTabulatureNoteChunk*>(pNoteBase);
    if (!pNote || pNote->GetTag() != tabstem::kTagTabNote)
        return false;
    // False is not treated as a failure: the note is then appended here, unless the list already
    // has it, so that it never gets a second entry.
    if (pNote->MoveToStem(this))
        return true;
    if (std::find(m_notes.begin(), m_notes.end(), pNote) != m_notes.end())
        return true;
    m_notes.push_back(pNote);
    AfterNoteChange();
    return true;
}

// Takes the note off the list but neither deletes it nor clears its stem pointer; both are left to
// the caller.
void CTabulatureStemChunk::RemoveNote(CNoteBaseChunk* pNoteBase)
{
    auto* pNote = dynamic_cast<CTabulatureNoteChunk*>(pNoteBase);
    if (!pNote || pNote->GetTag() != tabstem::kTagTabNote)
        return;
    DropNote(pNote);
    AfterNoteChange();
    tabstem::FlushMidiMeasure(*this);
}

// Changes the list and nothing else: no layout, no MIDI update and no deletion. A note that is not
// listed leaves it unchanged.
void CTabulatureStemChunk::DropNote(const CTabulatureNoteChunk* pNote)
{
    m_notes.erase(std::remove(m_notes.begin(), m_notes.end(), pNote), m_notes.end());
}

// Creates a note that the stem then owns. It joins the stem before its MIDI partner is made; when
// the measure has no MIDI measure, the note is returned without a partner.
CTabulatureNoteChunk* CTabulatureStemChunk::CreateNote(std::uint32_t nId)
{
    auto* pNote = new CTabulatureNoteChunk(nId);
    pNote->MoveToStem(this);
    CMeasure* pMeasure = GetMeasure();
    if (CMidiMeasure* pMidiMeasure = pMeasure ? pMeasure->GetMidiMeasure() : nullptr) {
        GetScoreToMidiConversion().CreateMidiPartner(pNote, pMidiMeasure, nullptr);
        UpdatePerformers();
        QueueMidiUpdate();
        pMidiMeasure->FlushPendingUpdates(false);
    }
    return pNote;
}

CTabulatureNoteChunk* CTabulatureStemChunk::GetFirstNote() const
{
    return m_notes.empty() ? nullptr : m_notes.front();
}

CTabulatureNoteChunk* CTabulatureStemChunk::GetLastNote() const
{
    return m_notes.empty() ? nullptr : m_notes.back();
}

// Null starts the walk at the first note, and null comes back after the last one or for a note
// that is not listed. The order is that of the list, not of the strings.
CTabulatureNoteChunk* CTabulatureStemChunk::GetNextNote(const CTabulatureNoteChunk* pNote) const
{
    if (!pNote)
        return GetFirstNote();
    const auto it = std::find(m_notes.begin(), m_notes.end(), pNote);
    if (it == m_notes.end() || it + 1 == m_notes.end())
        return nullptr;
    return *(it + 1);
}

bool CTabulatureStemChunk::HasNoteOnString(int nString) const
{
    return FindNoteOnString(nString) != nullptr;
}

CTabulatureNoteChunk* CTabulatureStemChunk::FindNoteOnString(int nString) const
{
    for (CTabulatureNoteChunk* pNote : m_notes) {
        if (pNote->GetString() == nString)
            return pNote;
    }
    return nullptr;
}

// Open strings are left out, since fret 0 says nothing about where the hand lies: frets 0, 3 and 5
// give 3. A stem without fretted notes gives INT_MAX, which callers must expect.
int CTabulatureStemChunk::GetLowestFret() const
{
    int nLowest = INT_MAX;
    for (const CTabulatureNoteChunk* pNote : m_notes) {
        if (pNote->GetFret() != 0)
            nLowest = std::min(nLowest, pNote->GetFret());
    }
    return nLowest;
}

void CTabulatureStemChunk::AppendNotes(std::vector<CTabulatureNoteChunk*>& list) const
{
    list.insert(list.end(), m_notes.begin(), m_notes.end());
}

// Moves over the notes whose string is still free here. With strings 0 and 2 taken, a note on
// string 3 moves and one on string 2 stays with the other stem.
void CTabulatureStemChunk::MergeNotesFrom(EditTransaction* pTransaction, CTabulatureStemChunk* pOther)
{
    if (!pOther || pOther == this)
        return;
    // A copy, because moving a note can change the other stem's own list during the loop.
    const std::vector<CTabulatureNoteChunk*> notes = pOther->GetNotes();
    for (CTabulatureNoteChunk* pNote : notes) {
        if (!HasNoteOnString(pNote->GetString()))
            pNote->ChangeStem(pTransaction, this);
    }
    // The stem takes the higher of the two duration kinds; a lower kind on the other stem changes
    // nothing.
    if (pOther->GetDurationKind() > m_nKind)
        ChangeDurationKind(pTransaction, pOther->GetDurationKind());
    CLongChunkData* pBeam = pOther->GetBeam();
    // A beam this stem already has is kept. The pointer is stored by hand only for a direct edit
    // in which AddMember succeeded without setting it; while recording, that is left to the
    // recorded operations.
    if (!m_pBeam && pBeam && pBeam->AddMember(pTransaction, this) && !tabstem::IsRecording(pTransaction)
        && !m_pBeam)
        m_pBeam = pBeam;
}

void CTabulatureStemChunk::CollectNotePitches(std::vector<int>& pitches) const
{
    for (const CTabulatureNoteChunk* pNote : m_notes)
        pitches.push_back(pNote->GetCachedMidiPitch());
}

void CTabulatureStemChunk::RefreshPitches()
{
    for (CTabulatureNoteChunk* pNote : m_notes)
        pNote->RefreshMidiPitch();
}

// --- geometry ----------------------------------------------------------------------------

std::int32_t CTabulatureStemChunk::GetBottomLine() const
{
    // Without a measure the bottom line falls back to the bias, and the line count below falls
    // back to 6, so the geometry still gives usable numbers.
    const CMeasure* pMeasure = GetMeasure();
    return pMeasure ? pMeasure->GetParam(MEASUREPARAM_FIRST_LINE) : kStaffPositionBias;
}

int CTabulatureStemChunk::GetLineCount() const
{
    const CMeasure* pMeasure = GetMeasure();
    return pMeasure ? pMeasure->GetParam(MEASUREPARAM_LINE_COUNT) : 6;
}

std::int32_t CTabulatureStemChunk::GetTopPosition() const
{
    const std::int64_t nTop = static_cast<std::int64_t>(GetBottomLine()) + 2LL * (GetLineCount() - 1);
    return tabstem::ClampInt(nTop) | tabstem::kOwnStaff;
}

std::int32_t CTabulatureStemChunk::GetBottomPosition() const
{
    return GetBottomLine() | tabstem::kOwnStaff;
}

std::int32_t CTabulatureStemChunk::GetTopExtent(bool) const
{
    // The same top line in fine positions. The flag is added after scaling, because multiplying a
    // flagged position by 256 would scale the flag along with it.
    const std::int64_t nTop = static_cast<std::int64_t>(GetBottomLine()) + 2LL * (GetLineCount() - 1);
    return tabstem::ClampInt(nTop * 256) | tabstem::kOwnStaffFine;
}

std::int32_t CTabulatureStemChunk::GetBottomExtent(bool) const
{
    return tabstem::ClampInt(static_cast<std::int64_t>(GetBottomLine()) * 256) | tabstem::kOwnStaffFine;
}

// A negative head width stands for the measure's staff space. A stem that is not down moves right
// by half a head: with the event at 1000 and a width of 60, it stands at 1030, and a down stem at
// 1000.
std::int32_t CTabulatureStemChunk::GetX(int nHeadWidth) const
{
    if (nHeadWidth < 0) {
        const CMeasure* pMeasure = GetMeasure();
        nHeadWidth = pMeasure ? pMeasure->GetParam(MEASUREPARAM_STAFF_SPACE) : 0;
    }
    std::int64_t x = m_pEvent ? m_pEvent->GetAbsoluteX() : 0;
    if (!IsStemDown())
        x += nHeadWidth / 2;
    return tabstem::ClampInt(x);
}

void CTabulatureStemChunk::Relayout()
{
    // The layout is the event's work; a stem that is not in an event has nothing to refresh.
    if (m_pEvent)
        m_pEvent->RefreshCrossStaff();
}

void CTabulatureStemChunk::BuildVoiceHitRects(HitRectPool& pool, int nEventRect, int nSymbolSize, int x,
                                              PoolIndexList& list)
{
    const std::int64_t e = static_cast<std::int64_t>(x) + GetX(nSymbolSize);
    // This is half the rectangle's width: a symbol size of 160 gives 90 on either side of the
    // stem's x, so 180 in all.
    const std::int64_t w = static_cast<std::int64_t>(nSymbolSize) * 9 / 16;
    std::int64_t nFrom = 0;
    std::int64_t nTo = 0;
    if (m_nVoice == 0) {
        // The flag is masked off before the arithmetic and put back when the rectangle is set.
        // Voice 0 gets the band from one to five positions above the top line, other voices the
        // matching band below the bottom line. Positions grow upwards, so the rectangle's top
        // field holds the smaller number.
        const std::int64_t nTop = (GetTopExtent(false) & ~tabstem::kOwnStaffFine);
        nFrom = nTop + 256;
        nTo = nTop + 5 * 256;
    } else {
        const std::int64_t nBottom = (GetBottomExtent(false) & ~tabstem::kOwnStaffFine);
        nFrom = nBottom - 5 * 256;
        nTo = nBottom - 256;
    }
    const int nStem = pool.Allocate();
    pool[nStem].Set(this, tabstem::ClampInt(e - w), tabstem::ClampInt(nFrom) | tabstem::kOwnStaffFine,
                    tabstem::ClampInt(e + w), tabstem::ClampInt(nTo) | tabstem::kOwnStaffFine, 0);
    list.push_back(nStem);
    const int nAnchor = tabstem::ClampInt(e);
    for (CTabulatureNoteChunk* pNote : m_notes)
        pNote->BuildHitRect(pool, nSymbolSize, nAnchor, list);
    if (nEventRect >= 0) {
        // References into the pool are taken only now, after the notes have added their
        // rectangles, because a growing pool could move its elements; until here the code keeps
        // indices. Only the stem's own rectangle widens the event's here.
        ChunkHitRect& event = pool[nEventRect];
        const ChunkHitRect& stem = pool[nStem];
        event.left = std::min(event.left, stem.left);
        event.top = std::min(event.top, stem.top);
        event.right = std::max(event.right, stem.right);
        event.bottom = std::max(event.bottom, stem.bottom);
    }
}

// --- drawing -----------------------------------------------------------------------------

TabStemDrawing CTabulatureStemChunk::GetDrawing(int nState, bool bPrinting) const
{
    TabStemDrawing drawing;
    const ChunkHitRect* pFirst = GetFirstHitRect();
    if (IsSelected())
        nState |= kHitDrawSelected;
    if (IsHidden())
        nState |= kHitDrawHidden;
    drawing.state = nState;
    // The rhythm sign is an editing aid: it is left out when printing, outside the current row and
    // for a stem without a hit rectangle. The state returned is still filled in.
    if (!pFirst || bPrinting || !(nState & kDrawCurrentRow))
        return drawing;
    drawing.rhythm = true;
    // The sign takes the hidden look even on a visible stem. Draw works out the notes' state
    // separately, so they do not inherit it.
    drawing.state = nState | kHitDrawHidden;
    drawing.x = static_cast<int>((static_cast<std::int64_t>(pFirst->left) + pFirst->right) / 2);
    // Within a beam of two or more members the sign is drawn as kind 4, whatever the stem's kind;
    // a beam with one member leaves the stem's own kind.
    drawing.kind = m_pBeam && m_pBeam->GetMembers().size() > 1 ? 4 : m_nKind;
    drawing.dots = m_nDots;
    drawing.up = m_nVoice == 0;
    return drawing;
}

void CTabulatureStemChunk::Draw(ScoreDrawContext& context, ChunkHitRect&, int nState, int nMode)
{
    const TabStemDrawing drawing = GetDrawing(nState, context.IsPrinting());
    // Mode 0 skips the notes and draws at most the rhythm sign. Each push of colours needs its own
    // pop, so the two parts are bracketed separately.
    if (nMode != 0) {
        const int nNoteState = nState | (IsSelected() ? kHitDrawSelected : 0) | (IsHidden() ? kHitDrawHidden : 0);
        context.PushObjectColors(nNoteState, GetVoice(), 0);
        for (CTabulatureNoteChunk* pNote : m_notes) {
            ChunkHitRect none;
            pNote->Draw(context, none, nNoteState, nMode);
        }
        context.PopColors(1);
    }
    if (!drawing.rhythm)
        return;
    context.PushObjectColors(drawing.state, GetVoice(), 0);
    context.DrawTabRhythm(drawing.x, drawing.kind, drawing.dots, drawing.up);
    context.PopColors(1);
}

// --- deleting ----------------------------------------------------------------------------

bool CTabulatureStemChunk::Delete(EditTransaction* pTransaction)
{
    return DeleteAt(pTransaction, nullptr);
}

// A click on the stem's own rectangle deletes the whole event when this is its only voice. Delete
// passes null and therefore always stays with the stem.
bool CTabulatureStemChunk::DeleteAt(EditTransaction* pTransaction, const ChunkHitRect* pClicked)
{
    CVerticalEventChunk* pEvent = m_pEvent;
    if (pClicked && pClicked->chunk == this && pEvent && pEvent->CountVoices(false) == 1)
        return pEvent->Delete(pTransaction);
    if (pTransaction)
        pTransaction->Begin(kUndoDeleteNote);
    // The beam lets go first, while the stem still has its notes, dots and voice.
    if (m_pBeam)
        m_pBeam->DetachMember(pTransaction, this);
    if (tabstem::IsRecording(pTransaction)) {
        // Back to a new stem's values first, so that undoing restores them.
        SetDots(pTransaction, 0, false);
        ChangeDisplayVoice(pTransaction, 0);
        ChangeDurationVisibility(pTransaction, false);
    }
    // Last first, so that undoing adds them again in their order.
    const std::vector<CTabulatureNoteChunk*> notes(m_notes.rbegin(), m_notes.rend());
    // The loop runs over a copy, because deleting a note takes it off the stem's list.
    for (CTabulatureNoteChunk* pNote : notes)
        pNote->Delete(pTransaction);
    bool bResult = true;
    // From here on only the local result and the transaction are used, not the stem's members,
    // since the stem has left its event by then.
    if (tabstem::IsRecording(pTransaction))
        bResult = pTransaction->Perform(new COpStemDel(this));
    else
        Detach(true);
    if (pTransaction)
        pTransaction->End();
    return bResult;
}

// --- palette -----------------------------------------------------------------------------

bool CTabulatureStemChunk::CanApplyTool(const ChunkHitRect*, std::uint32_t nEditFlags, int nToolId, bool bForce)
{
    // Force wins over everything else. The mode flags are then tested in turn, and a tool that
    // fails under insert or delete can still be accepted by the select flag at the end.
    if (bForce)
        return true;
    const bool bNoteTool = nToolId >= tabstem::kToolNoteFirst && nToolId <= tabstem::kToolNoteLast;
    const bool bDotTool = nToolId == kToolTabDot || nToolId == kToolTabDoubleDot;
    if (nEditFlags & kToolModeInsert) {
        const bool bListed = bNoteTool || bDotTool || nToolId == kToolTabCluster || nToolId == kToolTabLegato
            || (nToolId >= kToolTabGroupFirst && nToolId <= kToolTabGroupLast) || nToolId == kToolTabSeptuplet;
        if (bListed && m_nDots < kMaxDots)
            return true;
    }
    if (nEditFlags & kToolModeDelete) {
        if (nToolId == 0 || bNoteTool)
            return true;
        if (bDotTool && m_nDots > 0)
            return true;
    }
    return (nEditFlags & kToolModeSelect) != 0;
}

// Kinds 1 to 9 map to tools 16400 to 16408, so kind 4 gives 16403, the quarter tool that also
// serves for kinds outside the range.
int CTabulatureStemChunk::GetKindTool(const ChunkHitRect*)
{
    if (m_nKind >= 1 && m_nKind <= 9)
        return tabstem::kToolNoteFirst + m_nKind - 1;
    return tabstem::kToolQuarter;
}

int CTabulatureStemChunk::GetBeamTool(const ChunkHitRect*)
{
    if (!m_pBeam)
        return 0;
    // The first member is tested before the last, so the only member of a beam gets the right-beam
    // tool.
    if (m_pBeam->GetFirstMember() == this)
        return kToolTabRightBeam;
    const auto& members = m_pBeam->GetMembers();
    if (!members.empty() && members.back() == this)
        return kToolTabLeftBeam;
    return kToolTabMiddleBeam;
}

int CTabulatureStemChunk::GetGraceTool(const ChunkHitRect*)
{
    if (m_nDots == 0)
        return 0;
    return m_nDots == 2 ? kToolTabDoubleDot : kToolTabDot;
}

// --- paste -------------------------------------------------------------------------------

void CTabulatureStemChunk::PasteIntoEvent(CVerticalEventChunk* pEvent, int nVoice, EditTransaction* pTransaction,
                                          CPasteAssociationsMap& associations)
{
    // The target staff decides the form of the copy: ordinary notes on an ordinary stem, or
    // tablature notes that keep their string and fret. An event without a measure receives
    // nothing.
    const CMeasure* pMeasure = pEvent ? pEvent->GetMeasure() : nullptr;
    if (!pMeasure)
        return;
    if (!pMeasure->IsTablatureStaff()) {
        IMeasureStemServices* pServices = GetMeasureStemServices();
        CDurationChunk* pTarget =
            pServices ? pServices->EnsureStem(pTransaction, pEvent, nVoice, m_nKind, false) : nullptr;
        // The voice may already hold a chunk of another type, which is returned as it is; the cast
        // then ends the paste before anything is registered.
        auto* pStem = dynamic_cast<CStemChunk*>(pTarget);
        if (!pStem)
            return;
        associations.Register(GetId(), pStem);
        pStem->ChangeDisplayVoice(pTransaction, m_nDisplayVoice);
        pStem->SetDots(pTransaction, m_nDots, false);
        for (const CTabulatureNoteChunk* pNote : m_notes)
            pNote->PasteTies(pStem, pTransaction, associations);
        return;
    }
    auto* pCopy = dynamic_cast<CTabulatureStemChunk*>(EnsureTabStem(pTransaction, pEvent, nVoice, m_nKind));
    if (!pCopy)
        return;
    associations.Register(GetId(), pCopy);
    pCopy->ChangeDisplayVoice(pTransaction, m_nDisplayVoice);
    pCopy->SetDots(pTransaction, m_nDots, false);
    for (const CTabulatureNoteChunk* pNote : m_notes)
        pNote->PasteInto(pCopy, pTransaction, associations);
}

// --- creation ----------------------------------------------------------------------------

CDurationChunk* EnsureTabStem(EditTransaction* pTransaction, CVerticalEventChunk* pEvent, int nVoice, int nKind)
{
    if (!pEvent || nVoice < 0 || nVoice >= kVoiceSlots)
        return nullptr;
    // Anything but a rest is returned unchanged, whatever its type, and nKind is then ignored;
    // callers cast the result to the type they need. A rest is deleted to make room, and the slot
    // is tested again in case it is still taken.
    if (CDurationChunk* pOld = pEvent->GetVoiceChunk(nVoice)) {
        if (pOld->GetTag() != tabstem::kTagRest)
            return pOld;
        pOld->Delete(pTransaction);
        if (!pEvent->IsVoiceFree(nVoice))
            return nullptr;
    }
    const std::uint32_t nId = NewChunkId(pTransaction, pEvent->GetMeasure());
    if (nId == 0)
        return nullptr;
    if (tabstem::IsRecording(pTransaction)) {
        if (!pTransaction->Perform(new COpStemIns(pEvent, nVoice, tabstem::kTagTabStem, nKind, nId)))
            return nullptr;
    } else {
        int nSlot = nVoice;
        if (!pEvent->AddNewDurationChunk(nSlot, tabstem::kTagTabStem, nKind, nId))
            return nullptr;
    }
    // Both ways above create the chunk under the id chosen beforehand, so it can be found by that
    // id without either of them handing back a pointer.
    return dynamic_cast<CDurationChunk*>(pEvent->FindChildById(nId));
}

CTabulatureNoteChunk* InsertTabNote(EditTransaction* pTransaction, CTabulatureStemChunk* pStem, int nString)
{
    // A string outside the staff's lines has no open pitch: refused.
    if (!pStem || nString < 0 || nString >= pStem->GetLineCount())
        return nullptr;
    const std::uint32_t nId = NewChunkId(pTransaction, pStem->GetMeasure());
    if (nId == 0)
        return nullptr;
    CTabulatureNoteChunk* pNote = nullptr;
    // Creating the note and setting its string are two recorded operations, so undo takes back
    // both. The note keeps fret 0 until the caller changes it.
    if (tabstem::IsRecording(pTransaction)) {
        if (!pTransaction->Perform(new COpNoteIns(pStem, nId)))
            return nullptr;
        pNote = dynamic_cast<CTabulatureNoteChunk*>(pStem->FindChildById(nId));
        if (pNote)
            pTransaction->Perform(new COpNoteParam(pNote, kNoteParamString, nString));
    } else {
        pNote = pStem->CreateNote(nId);
        if (pNote)
            pNote->SetParam(kNoteParamString, nString);
    }
    return pNote;
}

CTabulatureNoteChunk* InsertTabNoteAtPosition(EditTransaction* pTransaction, CTabulatureStemChunk* pStem,
                                              std::int32_t nPosition)
{
    if (!pStem)
        return nullptr;
    // The staff bits are removed, then two positions make one string: with the bottom line at 100,
    // positions 104 and 105 both give string 2. A position above the top line gives a string
    // number that InsertTabNote refuses.
    const std::int64_t nOffset =
        static_cast<std::int64_t>(nPosition & ~kStaffCodeMask) - pStem->GetBottomLine();
    // Below the bottom line there is no string (integer division would
    // round -1 to string 0).
    if (nOffset < 0 || nOffset / 2 > INT32_MAX)
        return nullptr;
    return InsertTabNote(pTransaction, pStem, static_cast<int>(nOffset / 2));
}

CTabulatureStemChunk* PasteChordIntoTab(const CStemChunk& stem, CVerticalEventChunk* pEvent, int nVoice,
                                        EditTransaction* pTransaction, CPasteAssociationsMap& associations)
{
    // Tablature notes move between voices 0 and 1 only.
    if (nVoice < 0 || nVoice > 1)
        return nullptr;
    // An existing tablature stem in the voice is used as it is, so the chord's notes join those
    // already there; a chunk of another type ends the paste.
    auto* pCopy = dynamic_cast<CTabulatureStemChunk*>(
        EnsureTabStem(pTransaction, pEvent, nVoice, stem.GetDurationKind()));
    if (!pCopy)
        return nullptr;
    associations.Register(stem.GetId(), pCopy);
    pCopy->SetDots(pTransaction, stem.GetDots(), false);
    for (const CNoteChunk* pNote : stem.GetNotes())
        PasteNoteIntoTab(*pNote, pCopy, pTransaction, associations);
    return pCopy;
}

CTabulatureNoteChunk* PasteNoteIntoTab(const CNoteChunk& note, CTabulatureStemChunk* pStem,
                                       EditTransaction* pTransaction, CPasteAssociationsMap& associations)
{
    // String 0 is only a starting point, as ChangePitch looks for a string that can play the note.
    // With open pitches 40, 45 and 50, pitch 70 would need frets 30, 25 and 20, so string 2 is the
    // first within 24 frets. The event's notes are then assigned again.
    CTabulatureNoteChunk* pCopy = InsertTabNote(pTransaction, pStem, 0);
    if (!pCopy)
        return nullptr;
    associations.Register(note.GetId(), pCopy);
    pCopy->SetVelocity(pTransaction, note.GetStoredVelocity());
    pCopy->ChangePitch(note.GetCachedMidiPitch(), pTransaction);
    return pCopy;
}

// --- the fingering's view ----------------------------------------------------------------

void TabFingeringNotes::CollectNotes(CVerticalEventChunk& event, std::vector<Note>& notes)
{
    // The list is emptied first, so it describes this event alone. Voices that hold no tablature
    // stem are skipped.
    notes.clear();
    for (int v = 0; v < kVoiceSlots; ++v) {
        auto* pStem = dynamic_cast<CTabulatureStemChunk*>(event.GetVoiceChunk(v));
        if (!pStem)
            continue;
        for (CTabulatureNoteChunk* pNote : pStem->GetNotes())
            notes.push_back({pNote, pNote->GetPitch(false), 0, pNote->GetFret()});
    }
}

void TabFingeringNotes::StoreFingering(EditTransaction* pTransaction, CNoteBaseChunk* pNote, int nFret, int nString)
{
    // Both values are checked before either is stored, so a refused fingering never leaves a new
    // string with the old fret.
    auto* pTab = dynamic_cast<CTabulatureNoteChunk*>(pNote);
    // A fret the record cannot hold leaves the note as it is.
    if (!pTab || nFret < 0 || nFret > kMaxFret || nString < 0 || nString >= pTab->GetLineCount())
        return;
    // The string is stored before the fret, each as its own operation. A value that is already
    // right is skipped, so an unchanged fingering adds nothing to the undo record.
    for (const auto& [nIndex, nValue] : {std::pair{kNoteParamString, nString}, std::pair{kNoteParamFret, nFret}}) {
        if (pTab->GetParam(nIndex) == nValue)
            continue;
        if (tabstem::IsRecording(pTransaction))
            pTransaction->Perform(new COpNoteParam(pTab, nIndex, nValue));
        else
            pTab->SetParam(nIndex, nValue);
    }
}

void RegisterTabFingeringNotes()
{
    // Static, because the pointer handed over must stay valid after this function returns; calling
    // it again registers the same object.
    static TabFingeringNotes notes;
    SetTabFingeringNotes(&notes);
}

} // namespace bv
