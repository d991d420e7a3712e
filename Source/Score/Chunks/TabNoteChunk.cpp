/*
 * Implements a note of a tablature staff: a string and a fret on a tablature stem, with the pitch
 * derived from the measure's tuning. After reading, the stem that lists the note claims it, and a
 * note no stem lists deletes itself. Edits of string and fret go through SetNoteParam, which
 * records them or applies them at once; SetParam checks the range, and AfterPitchChange brings the
 * MIDI note and the stem's layout up to date. Dragging and pitch changes set string and fret
 * together to reach the wanted pitch. For display, the hit rectangle is built first, and the drag
 * item and the drawing take their place from it.
 */
#include "Score/Chunks/TabNoteChunk.h"

#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiNote.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Chunks/NoteOperations.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/TabStemChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/PasteAssociations.h"
#include "UI/Drawing/ScoreDrawContext.h"

#include <algorithm>
#include <climits>

namespace bv {

namespace tabnote {

constexpr std::uint32_t kTagTabNote = EnfTag("tnot");
constexpr std::uint32_t kTagTabStem = EnfTag("tstm");
// Format version from which the record carries velocity and MIDI key.
constexpr int kVelocityVersion = 579;
// Line count assumed while the note has no stem or the stem no measure.
constexpr int kDefaultLines = 6;
constexpr std::int32_t kOwnStaff = 0x80000;
constexpr std::int32_t kOwnBottomLine = 0x88000;
// Palette tools the note answers.
constexpr int kToolNoteFirst = 16400;
// The range covers the duration tools (16400-16408) and the cluster tool (16409).
constexpr int kToolNoteLast = 16409;
constexpr std::uint32_t kModeChangeVoice = 0x400;

bool IsRecording(const EditTransaction* pTransaction)
{
    return pTransaction && pTransaction->IsRecording();
}

// Sums are made in 64 bits and limited here, so extreme coordinates stick at the int limits and do
// not wrap around.
int ClampInt(std::int64_t v)
{
    return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

// Without a recording transaction the value is set at once and cannot be undone.
void SetNoteParam(EditTransaction* pTransaction, CNoteBaseChunk* pNote, int nIndex, int nValue)
{
    if (IsRecording(pTransaction))
        pTransaction->Perform(new COpNoteParam(pNote, nIndex, nValue));
    else
        pNote->SetParam(nIndex, nValue);
}

} // namespace tabnote

CTabulatureNoteChunk::CTabulatureNoteChunk(std::uint32_t id) : CNoteBaseChunk(tabnote::kTagTabNote, id) {}

CTabulatureNoteChunk::~CTabulatureNoteChunk()
{
    if (CTabulatureStemChunk* pStem = m_pStem) {
        // The link is cut before the stem is told, so nothing the stem calls on the dying note can
        // lead back to it.
        m_pStem = nullptr;
        pStem->DropNote(this);
    }
}

void CTabulatureNoteChunk::SizeLinkLists()
{
    CNoteBaseChunk::SizeLinkLists();
    // Row 0 has exactly one entry, the id of the stem.
    m_linkedIds[0].assign(1, 0);
}

// The field order must match WriteBody: stem id, string, fret, velocity, key. Records before
// kVelocityVersion end after the fret, and velocity and key then keep the values they had.
void CTabulatureNoteChunk::Read(EnfStreamReader& reader)
{
    CNoteBaseChunk::Read(reader);
    LinkedIdRow(0).assign(1, reader.ReadU32());
    m_nString = reader.ReadU8();
    m_nFret = reader.ReadU8();
    if (reader.GetVersion() >= tabnote::kVelocityVersion) {
        m_nVelocity = reader.ReadU8();
        m_nMidiPitch = reader.ReadI8();
    }
}

void CTabulatureNoteChunk::WriteBody(EnfStreamWriter& writer, bool bSelectionOnly)
{
    CNoteBaseChunk::WriteBody(writer, bSelectionOnly);
    RefreshMidiPitch();
    // An id of 0 stands for a note without a stem.
    writer.WriteU32(m_pStem ? m_pStem->GetId() : 0);
    writer.WriteU8(static_cast<std::uint8_t>(m_nString));
    writer.WriteU8(static_cast<std::uint8_t>(m_nFret));
    writer.WriteU8(static_cast<std::uint8_t>(m_nVelocity));
    writer.WriteI8(static_cast<std::int8_t>(m_nMidiPitch));
}

void CTabulatureNoteChunk::Link(CScoreObject*)
{
    // The stem that lists the note takes it (CTabulatureStemChunk::Link): a
    // record that names a stem which does not list it is left without one
    // and goes as incomplete, since that stem could be deleted with nothing
    // to tell the note.
}

// The note stays only if both sides agree: it has a stem and that stem lists it. When this returns
// true the note has been deleted and the caller must drop its pointer.
bool CTabulatureNoteChunk::DiscardIfIncomplete(EnfObjectList*)
{
    if (m_pStem) {
        const auto& notes = m_pStem->GetNotes();
        if (std::find(notes.begin(), notes.end(), this) != notes.end())
            return false;
    }
    // Cleared so that the destructor does not call DropNote on a stem that does not list the note.
    m_pStem = nullptr;
    delete this;
    return true;
}

CDurationChunk* CTabulatureNoteChunk::GetStem() const
{
    return m_pStem;
}

void CTabulatureNoteChunk::SetStem(CDurationChunk* pStem)
{
    // A stem of any other class leaves the note without one.
    m_pStem = dynamic_cast<CTabulatureStemChunk*>(pStem);
}

// --- strings, frets and pitch ------------------------------------------------------------

int CTabulatureNoteChunk::GetLineCount() const
{
    const CMeasure* pMeasure = m_pStem ? m_pStem->GetMeasure() : nullptr;
    return pMeasure ? pMeasure->GetParam(MEASUREPARAM_LINE_COUNT) : tabnote::kDefaultLines;
}

int CTabulatureNoteChunk::GetOpenPitch(int nString) const
{
    const CMeasure* pMeasure = m_pStem ? m_pStem->GetMeasure() : nullptr;
    return pMeasure ? pMeasure->GetStringPitch(nString, 0) : 0;
}

// String 0 lies on the bottom line and neighbouring strings are two position units apart, so
// string 3 is 6 units above it. The kOwnStaff bit is put into the bottom line before the offset is
// added.
std::int32_t CTabulatureNoteChunk::GetStringPosition(int nString) const
{
    const std::int64_t nBottom = m_pStem ? m_pStem->GetBottomLine() : kStaffPositionBias;
    return tabnote::ClampInt((nBottom | tabnote::kOwnStaff) + 2LL * nString);
}

// Strings count from 0, so six lines allow 0 to 5.
bool CTabulatureNoteChunk::IsValidString(int nString) const
{
    return nString >= 0 && nString < GetLineCount();
}

// Open pitch plus fret: a string tuned to 40 gives 43 at fret 3. With no measure there is no
// tuning, and the stored key is returned.
int CTabulatureNoteChunk::GetPitch(bool) const
{
    const CMeasure* pMeasure = m_pStem ? m_pStem->GetMeasure() : nullptr;
    if (!pMeasure)
        return m_nMidiPitch;
    return tabnote::ClampInt(static_cast<std::int64_t>(pMeasure->GetStringPitch(m_nString, 0)) + m_nFret);
}

int CTabulatureNoteChunk::GetParam(int nIndex) const
{
    switch (nIndex) {
    case kNoteParamFret:
        return m_nFret;
    case kNoteParamString:
        return m_nString;
    default:
        return CNoteBaseChunk::GetParam(nIndex);
    }
}

void CTabulatureNoteChunk::SetParam(int nIndex, int nValue)
{
    switch (nIndex) {
    case kNoteParamFret:
        // A fret out of range is ignored, not limited, so the old fret stays.
        if (nValue < 0 || nValue > kMaxFret)
            return;
        m_nFret = nValue;
        AfterPitchChange();
        break;
    case kNoteParamString:
        // A string the staff does not have has no open pitch.
        if (!IsValidString(nValue))
            return;
        // The fret is kept, so the pitch changes with the string. Callers that want to hold the
        // pitch, such as DragTo, set the fret as well.
        m_nString = nValue;
        AfterPitchChange();
        break;
    default:
        CNoteBaseChunk::SetParam(nIndex, nValue);
        break;
    }
}

void CTabulatureNoteChunk::AfterPitchChange()
{
    // Without a stem there is no tuning to derive a key from and nothing to lay out, so the stored
    // key stays as it is.
    if (!m_pStem)
        return;
    m_nMidiPitch = GetPitch(false);
    if (CMidiNote* pMidiNote = GetMidiNote()) {
        pMidiNote->SetKey(m_nMidiPitch, true);
        // The groups were applied to the note with its old key, so they are applied again after
        // the change.
        if (pMidiNote->HasGroups())
            pMidiNote->ReapplyGroups();
    }
    m_pStem->Relayout();
    m_pStem->QueueMidiUpdate();
}

void CTabulatureNoteChunk::ChangePitch(int nPitch, EditTransaction* pTransaction)
{
    // The current string first, then the strings from the lowest.
    std::vector<int> candidates{m_nString};
    // The current string is already first in the list and is skipped here, so a note changes
    // string only when its own cannot give the pitch.
    for (int s = 0; s < GetLineCount(); ++s) {
        if (s != m_nString)
            candidates.push_back(s);
    }
    for (int s : candidates) {
        if (!IsValidString(s))
            continue;
        // For pitch 43, a string tuned to 45 gives -2 and is passed over, while one tuned to 40
        // gives fret 3 and is taken.
        const std::int64_t nFret = static_cast<std::int64_t>(nPitch) - GetOpenPitch(s);
        if (nFret < 0 || nFret > kMaxPlacedFret)
            continue;
        tabnote::SetNoteParam(pTransaction, this, kNoteParamString, s);
        tabnote::SetNoteParam(pTransaction, this, kNoteParamFret, static_cast<int>(nFret));
        break;
    }
    // Runs even if no string could take the pitch and the note stayed as it was.
    if (CVerticalEventChunk* pEvent = m_pStem ? m_pStem->GetVerticalEvent() : nullptr)
        pEvent->RebuildAfterTabChange(pTransaction);
}

void CTabulatureNoteChunk::TypeFretDigit(EditTransaction* pTransaction, int nDigit)
{
    // The first digit of an entry replaces the fret; later ones are appended and the last two
    // digits kept. From fret 1, typing 2 gives 12, and typing 5 then gives 125 % 100 = 25.
    const int nFret = m_nFretEntry == kFretEntryStarted ? nDigit : (nDigit + m_nFret * 10) % 100;
    if (pTransaction)
        pTransaction->Begin(0);
    tabnote::SetNoteParam(pTransaction, this, kNoteParamFret, nFret);
    if (pTransaction)
        pTransaction->End();
}

void CTabulatureNoteChunk::EraseFretDigit(EditTransaction* pTransaction)
{
    if (pTransaction)
        pTransaction->Begin(0);
    // Integer division drops the last digit: 12 becomes 1, and 1 becomes 0.
    tabnote::SetNoteParam(pTransaction, this, kNoteParamFret, m_nFret / 10);
    if (pTransaction)
        pTransaction->End();
}

// --- dragging ----------------------------------------------------------------------------

void CTabulatureNoteChunk::DragTo(ChunkDragState& drag, int, int y, EditTransaction* pTransaction)
{
    // Answers only the drag mode that BuildDisplayItems gives its item.
    if (drag.mode != kDragTabNote || !m_pStem)
        return;
    const std::int64_t nLine = GetStringPosition(m_nString) & ~kStaffCodeMask;
    // Drag coordinates have 256 steps per position unit; the shift brings y to the scale of
    // GetStringPosition, and the staff code bits are masked off both sides before comparing.
    const std::int64_t nDrop = (static_cast<std::int64_t>(y) >> 8) & ~static_cast<std::int64_t>(kStaffCodeMask);
    int nTarget = m_nString;
    // Two units are one string. A call moves the note by one string at most, however far the
    // pointer is; the next call goes on from the new string.
    if (nDrop - nLine >= 2 && m_nString + 1 < GetLineCount())
        nTarget = m_nString + 1;
    else if (nLine - nDrop >= 2 && m_nString > 0)
        nTarget = m_nString - 1;
    if (nTarget == m_nString)
        return;
    const int nPitch = GetPitch(false);
    // The pitch is held: 47, played at fret 7 on a string tuned to 40, moves to fret 2 on one
    // tuned to 45. If the fret falls outside 0 to kMaxFret the note does not move.
    const std::int64_t nFret = static_cast<std::int64_t>(nPitch) - GetOpenPitch(nTarget);
    if (nFret < 0 || nFret > kMaxFret)
        return;
    CTabulatureNoteChunk* pOther = m_pStem->FindNoteOnString(nTarget);
    std::int64_t nOtherFret = 0;
    // A note already on the target string changes places with this one and keeps its own pitch
    // too. Its fret is checked before anything is set, so a refused drag leaves both notes as they
    // were.
    if (pOther && pOther != this) {
        nOtherFret = static_cast<std::int64_t>(pOther->GetPitch(false)) - GetOpenPitch(m_nString);
        if (nOtherFret < 0 || nOtherFret > kMaxFret)
            return;
    }
    const int nOld = m_nString;
    if (pOther && pOther != this) {
        tabnote::SetNoteParam(pTransaction, pOther, kNoteParamString, nOld);
        tabnote::SetNoteParam(pTransaction, pOther, kNoteParamFret, static_cast<int>(nOtherFret));
    }
    tabnote::SetNoteParam(pTransaction, this, kNoteParamString, nTarget);
    tabnote::SetNoteParam(pTransaction, this, kNoteParamFret, static_cast<int>(nFret));
}

// --- voices ------------------------------------------------------------------------------

void CTabulatureNoteChunk::ChangeVoice(EditTransaction* pTransaction, int nVoice)
{
    // Kept in a local because ChangeStem below gives the note another stem, while the old one
    // still has to be checked for being empty.
    CTabulatureStemChunk* pStem = m_pStem;
    CVerticalEventChunk* pEvent = pStem ? pStem->GetVerticalEvent() : nullptr;
    if (!pEvent || nVoice < 0)
        return;
    // Only voices 0 and 1 are used here, so 2 folds to 0 and 3 to 1.
    const int nTarget = nVoice % 2;
    if (nTarget == pStem->GetVoice())
        return;
    CDurationChunk* pThere = pEvent->GetVoiceChunk(nTarget);
    // A voice taken by anything but a tablature stem blocks the change, before an undo group is
    // opened.
    if (pThere && pThere->GetTag() != tabnote::kTagTabStem)
        return;
    if (pTransaction)
        pTransaction->Begin(kUndoChangeVoice);
    // A lone note moving to an empty voice takes its whole stem along. Otherwise the note joins a
    // stem in the target voice, which gets this stem's dots, and the old stem is deleted once it
    // has no notes.
    if (!pThere && pStem->GetNoteCount() == 1) {
        pStem->ChangeVoice(pTransaction, nTarget);
    } else {
        CDurationChunk* pNew = EnsureTabStem(pTransaction, pEvent, nTarget, pStem->GetDurationKind());
        auto* pTarget = dynamic_cast<CTabulatureStemChunk*>(pNew);
        if (pTarget) {
            pTarget->SetDots(pTransaction, pStem->GetDots(), false);
            ChangeStem(pTransaction, pTarget);
            if (pStem->GetNoteCount() == 0)
                pStem->Delete(pTransaction);
        }
    }
    if (pTransaction)
        pTransaction->End();
}

// --- deleting ----------------------------------------------------------------------------

bool CTabulatureNoteChunk::Delete(EditTransaction* pTransaction)
{
    // Without a clicked rectangle only the note itself is deleted, even if it is the last one on
    // its stem.
    return DeleteAt(pTransaction, nullptr);
}

bool CTabulatureNoteChunk::DeleteAt(EditTransaction* pTransaction, const ChunkHitRect* pClicked)
{
    CTabulatureStemChunk* pStem = m_pStem;
    if (pTransaction)
        pTransaction->Begin(kUndoDeleteNotehead);
    bool bResult = true;
    // Clicking the only note of a stem removes the stem, or the whole event when just one voice is
    // counted in it.
    if (pClicked && pClicked->chunk == this && pStem && pStem->GetNoteCount() == 1) {
        CVerticalEventChunk* pEvent = pStem->GetVerticalEvent();
        if (pEvent && pEvent->CountVoices(false) == 1)
            bResult = pEvent->Delete(pTransaction);
        else
            bResult = pStem->Delete(pTransaction);
    } else if (tabnote::IsRecording(pTransaction)) {
        // Back to a new note's values first, so that undoing restores them.
        pTransaction->Perform(new COpNoteParam(this, kNoteParamString, 0));
        pTransaction->Perform(new COpNoteParam(this, kNoteParamFret, 0));
        bResult = pTransaction->Perform(new COpNoteDel(this));
    } else {
        DeleteNow();
    }
    // The note may be destroyed by now, so from here on only locals and parameters are used.
    if (pTransaction)
        pTransaction->End();
    return bResult;
}

// --- palette -----------------------------------------------------------------------------

bool CTabulatureNoteChunk::CanApplyTool(const ChunkHitRect*, std::uint32_t nEditFlags, int nToolId, bool)
{
    // The order of the tests matters little, but each mode has its own rule: insert needs a note
    // tool, delete also accepts tool 0, and the voice mode accepts any tool.
    const bool bNoteTool = nToolId >= tabnote::kToolNoteFirst && nToolId <= tabnote::kToolNoteLast;
    if ((nEditFlags & kToolModeInsert) && bNoteTool)
        return true;
    if ((nEditFlags & kToolModeDelete) && (nToolId == 0 || bNoteTool))
        return true;
    if (nEditFlags & tabnote::kModeChangeVoice)
        return true;
    return (nEditFlags & kToolModeInsert) && (nEditFlags & kToolModeHiddenShown) && nToolId == 0;
}

// --- paste -------------------------------------------------------------------------------

CTabulatureNoteChunk* CTabulatureNoteChunk::PasteInto(CTabulatureStemChunk* pStem, EditTransaction* pTransaction,
                                                      CPasteAssociationsMap& associations) const
{
    CTabulatureNoteChunk* pCopy = InsertTabNote(pTransaction, pStem, m_nString);
    if (!pCopy)
        return nullptr;
    // Registered under the original's id, so that other pasted elements can find the copy that
    // replaces it.
    associations.Register(GetId(), pCopy);
    tabnote::SetNoteParam(pTransaction, pCopy, kNoteParamFret, m_nFret);
    return pCopy;
}

// Turns the tablature note into a note of an ordinary stem. It is inserted at a fixed position
// first and then moved to the sounding pitch by ChangePitch; if the result is not a CNoteChunk it
// is returned without that step.
CNoteBaseChunk* CTabulatureNoteChunk::PasteTies(CStemChunk* pStem, EditTransaction* pTransaction,
                                                CPasteAssociationsMap& associations) const
{
    const int nPitch = GetPitch(false);
    CNoteBaseChunk* pCopy = InsertNote(pTransaction, pStem, static_cast<std::uint32_t>(tabnote::kOwnBottomLine));
    auto* pNote = dynamic_cast<CNoteChunk*>(pCopy);
    if (!pNote)
        return pCopy;
    associations.Register(GetId(), pNote);
    pNote->ChangePitch(nPitch, pTransaction);
    return pNote;
}

// --- geometry and drawing ----------------------------------------------------------------

void CTabulatureNoteChunk::BuildHitRect(HitRectPool& pool, int nSymbolSize, int x, PoolIndexList& list)
{
    // Half the width, with each division rounding down: a symbol size of 16 gives 18, then 13, so
    // the rectangle reaches from x - 13 to x + 13. One unit up and down makes it as high as the
    // string spacing, so rectangles on neighbouring strings meet without overlapping.
    const std::int64_t w = static_cast<std::int64_t>(nSymbolSize) * 9 / 8 * 3 / 4;
    const std::int64_t y = static_cast<std::int64_t>(GetStringPosition(m_nString)) * 256;
    const int nIndex = pool.Allocate();
    pool[nIndex].Set(this, tabnote::ClampInt(x - w), tabnote::ClampInt(y - 256), tabnote::ClampInt(x + w),
                     tabnote::ClampInt(y + 256), 0);
    list.push_back(nIndex);
}

void CTabulatureNoteChunk::BuildDisplayItems(DisplayItemPool& pool, PoolIndexList& list, const ChunkHitRect& rect)
{
    const int nIndex = pool.Allocate();
    DisplayItem& item = pool[nIndex];
    item.ownerIndex = rect.index;
    // The middle of the hit rectangle, summed in 64 bits so that large coordinates do not
    // overflow.
    const std::int64_t x = (static_cast<std::int64_t>(rect.left) + rect.right) / 2;
    item.Assign(static_cast<int>(x), tabnote::ClampInt(static_cast<std::int64_t>(GetStringPosition(m_nString)) * 256),
                1, this, kDragTabNote);
    list.push_back(nIndex);
}

TabNoteDrawing CTabulatureNoteChunk::GetDrawing(int nState) const
{
    TabNoteDrawing drawing;
    const ChunkHitRect* pFirst = GetFirstHitRect();
    // With no hit rectangle the note has no place, and drawn stays at its default, which makes
    // Draw return.
    if (!pFirst)
        return drawing;
    if (IsSelected())
        nState |= kHitDrawSelected;
    if (IsHidden())
        nState |= kHitDrawHidden;
    drawing.drawn = true;
    drawing.state = nState;
    drawing.x = static_cast<int>((static_cast<std::int64_t>(pFirst->left) + pFirst->right) / 2);
    drawing.position = GetStringPosition(m_nString);
    drawing.fret = m_nFret;
    // The frame shows only while a fret is being typed. The rectangle's bottom is its larger y (y
    // + 256), so adding the margin there and subtracting it at the top widens the frame both ways.
    if (m_nFretEntry != kFretEntryIdle) {
        drawing.frame = true;
        drawing.frameLeft = pFirst->left;
        drawing.frameRight = pFirst->right;
        drawing.frameTop = tabnote::ClampInt(static_cast<std::int64_t>(pFirst->bottom) + kFretEntryFrame);
        drawing.frameBottom = tabnote::ClampInt(static_cast<std::int64_t>(pFirst->top) - kFretEntryFrame);
    }
    return drawing;
}

void CTabulatureNoteChunk::Draw(ScoreDrawContext& context, ChunkHitRect&, int nState, int)
{
    const TabNoteDrawing drawing = GetDrawing(nState);
    if (!drawing.drawn)
        return;
    // Paired with PopColors at the end; the early return lies before the push, so the color stack
    // stays balanced.
    context.PushObjectColors(drawing.state, GetVoice(), 0);
    if (drawing.frame)
        context.DrawTabNoteBox(drawing.frameLeft, drawing.frameTop, drawing.frameRight, drawing.frameBottom);
    context.DrawTabNote(drawing.x, drawing.position, drawing.fret);
    context.PopColors(1);
}

} // namespace bv
