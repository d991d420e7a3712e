/*
 * Implements a glissando between two notes: a data object that binds the notes, and pieces that
 * draw it. Data and notes point at each other, the notes through their outgoing and incoming ties,
 * so both sides must be set and cleared together. Notes are bound by Link, from ids that Read
 * stored, or by AttachNote during editing, where the first note becomes the start. An optional
 * MIDI group, made by a replaceable factory, mirrors the bound notes. Layout chooses the head
 * factors that Draw later uses to place the ends of the line.
 */
#include "Score/Chunks/GlissandoChunk.h"

#include "MIDI/MidiNote.h"
#include "MIDI/MidiNoteGroup.h"
#include "Score/Chunks/LongChunkOperations.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/PasteAssociations.h"
#include "Score/Model/Staff.h"
#include "UI/Drawing/ScoreDrawContext.h"

#include <algorithm>
#include <cmath>

namespace bv {

namespace glisschunk {

const std::uint32_t kTagData = EnfTag("gli-");
const std::uint32_t kTagPiece = EnfTag("gli~");
const std::uint32_t kTagNote = EnfTag("note");
// The vertical value of the pieces' hit rectangles.
constexpr std::int32_t kHitValue = 0x801000;

MidiGlissandoFactory& Factory()
{
    // Built on the first call and empty until a factory is set; without one, new glissandos have
    // no MIDI group.
    static MidiGlissandoFactory factory;
    return factory;
}

bool IsRecording(const EditTransaction* pTransaction)
{
    return pTransaction && pTransaction->IsRecording();
}

std::int32_t ClampToInt(std::int64_t n)
{
    // Values outside the 32-bit range stick to its limits instead of wrapping: 3000000000 becomes
    // 2147483647.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(n, INT32_MIN, INT32_MAX));
}

CMeasure* StemMeasure(const CNoteChunk* pNote)
{
    // Null comes back for a missing note, a note without a stem and a stem without a measure, so
    // callers use one test for all three.
    const CStemChunk* pStem = pNote ? pNote->GetChordStem() : nullptr;
    return pStem ? pStem->GetMeasure() : nullptr;
}

CStaff* StemStaff(const CNoteChunk* pNote)
{
    CMeasure* pMeasure = StemMeasure(pNote);
    return pMeasure ? pMeasure->GetStaff() : nullptr;
}

// The vertical value of a note position: p x 256 - 256.
std::int32_t NoteHeight(const CNoteChunk* pNote)
{
    // The product is formed in 64 bits so that it cannot overflow before clamping. Position 1
    // gives 0 and position 3 gives 512. The note must not be null.
    return ClampToInt(std::int64_t(pNote->GetPosition()) * 256 - 256);
}

} // namespace glisschunk

MidiGlissandoFactory SetMidiGlissandoFactory(MidiGlissandoFactory factory)
{
    // The old factory is moved out before it is overwritten, so the caller can put it back later.
    // Only data constructed afterwards uses the new one.
    MidiGlissandoFactory previous = std::move(glisschunk::Factory());
    glisschunk::Factory() = std::move(factory);
    return previous;
}

std::int32_t GlissandoHeadWidth(const CNoteChunk* pNote)
{
    const CMeasure* pMeasure = glisschunk::StemMeasure(pNote);
    if (!pMeasure)
        return 0;
    // Nine eighths of the staff space, cut to a whole number: a staff space of 100 gives 900 / 8 =
    // 112.
    return glisschunk::ClampToInt(std::int64_t(pMeasure->GetParam(MEASUREPARAM_STAFF_SPACE)) * 9 / 8);
}

// --- CGlissChunkData ---------------------------------------------------------------

CGlissChunkData::CGlissChunkData(std::uint32_t id) : CLongChunkData(glisschunk::kTagData, id)
{
    if (glisschunk::Factory()) {
        // The factory may return null. A group it does return belongs to this object and is
        // deleted in the destructor, so it must come from new.
        m_pMidiGlissando = glisschunk::Factory()(this);
        if (m_pMidiGlissando)
            SetMidiPartner(m_pMidiGlissando);
    }
}

CGlissChunkData::~CGlissChunkData()
{
    // The notes are detached while the MIDI group still exists, so DetachNote can take their MIDI
    // notes out of it. The list holds copies of the pointers, so clearing the members does not
    // disturb the loop.
    for (CNoteChunk* pNote : {m_pEnd, m_pStart}) {
        if (pNote)
            DetachNote(pNote);
    }
    if (CMidiNoteGroup* pGroup = m_pMidiGlissando) {
        // The member is cleared first, so a check of it during the teardown finds no group.
        m_pMidiGlissando = nullptr;
        pGroup->RemoveAllNotes();
        pGroup->Detach();
        delete pGroup;
    }
}

bool CGlissChunkData::IsChanged() const
{
    // Both ends must be present and changed; one changed end is not enough.
    return m_pStart && m_pEnd && m_pStart->IsChanged() && m_pEnd->IsChanged();
}

bool CGlissChunkData::UpdateChanged()
{
    // The flag and the result differ. With only the start selected, the start is marked and
    // m_bChanged becomes 1, but the result is false unless the end was already marked.
    m_bChanged = 0;
    for (CNoteChunk* pNote : {m_pStart, m_pEnd}) {
        if (pNote && pNote->IsSelected()) {
            pNote->SetChanged(true);
            m_bChanged = 1;
        }
    }
    return IsChanged();
}

void CGlissChunkData::SizeLinkLists()
{
    CLongChunkData::SizeLinkLists();
    // Slot 0 holds the start note's id and slot 1 the end note's. Read indexes them directly, so
    // they must exist by then.
    m_linkedIds[2].resize(2);
}

void CGlissChunkData::Read(EnfStreamReader& reader)
{
    CLongChunkData::Read(reader);
    // The order must match WriteBody: base data, start id, end id. Only ids are stored here; Link
    // turns them into pointers.
    m_linkedIds[2][0] = reader.ReadU32();
    m_linkedIds[2][1] = reader.ReadU32();
}

void CGlissChunkData::WriteBody(EnfStreamWriter& writer, bool bSelectionOnly)
{
    CLongChunkData::WriteBody(writer, bSelectionOnly);
    // The ids come from the notes bound now, not from the stored rows, and 0 stands for a missing
    // end.
    writer.WriteU32(m_pStart ? m_pStart->GetId() : 0);
    writer.WriteU32(m_pEnd ? m_pEnd->GetId() : 0);
}

void CGlissChunkData::Link(CScoreObject* pObject)
{
    CLongChunkData::Link(pObject);
    if (!pObject || pObject->GetTag() != glisschunk::kTagNote)
        return;
    const auto& rows = GetLinkedIdRows();
    if (rows.size() < 3 || rows[2].size() < 2)
        return;
    auto* pNote = dynamic_cast<CNoteChunk*>(pObject);
    if (!pNote)
        return;
    // The notes may arrive in either order, as each is matched against its own slot. If both slots
    // hold id 12, note 12 becomes the start and is refused as the end, so the glissando stays
    // incomplete and DiscardIfIncomplete drops it.
    const std::uint32_t nId = pObject->GetId();
    // One note cannot be both ends: a damaged record keeps it as the start.
    // The glissando binds both sides at once, and a note's side takes one
    // glissando: one listed by two would hold the note alone.
    if (nId == rows[2][0] && !m_pStart && pNote != m_pEnd && !pNote->GetTie(kGlissandoOutgoing)) {
        m_pStart = pNote;
        pNote->SetTie(kGlissandoOutgoing, this);
    } else if (nId == rows[2][1] && !m_pEnd && pNote != m_pStart && !pNote->GetTie(kGlissandoIncoming)) {
        m_pEnd = pNote;
        pNote->SetTie(kGlissandoIncoming, this);
    }
}

bool CGlissChunkData::DiscardIfIncomplete(EnfObjectList*)
{
    if (IsComplete())
        return false;
    Unlink(nullptr);
    return true;
}

void CGlissChunkData::RebuildPieces()
{
    RebuildPieceList();
}

CLongChunk* CGlissChunkData::CreatePiece(std::uint32_t nId)
{
    return new CGlissChunk(this, nId);
}

bool CGlissChunkData::GetExtentMeasures(CMeasure*& pFirst, CMeasure*& pLast) const
{
    pFirst = glisschunk::StemMeasure(m_pStart);
    // Both outputs are written even when the result is false, and either may then be null.
    pLast = glisschunk::StemMeasure(m_pEnd);
    // Notes on two staves give no extent (the staff follow deletes it).
    return pFirst && pLast && pFirst->GetStaff() == pLast->GetStaff();
}

bool CGlissChunkData::GetStartX(std::int32_t& x) const
{
    // A measure found through the stem proves that note and stem exist, so the line after this
    // check needs no tests of its own.
    if (!glisschunk::StemMeasure(m_pStart))
        return false;
    x = m_pStart->GetChordStem()->GetX(-1);
    return true;
}

bool CGlissChunkData::GetEndX(std::int32_t& x) const
{
    if (!glisschunk::StemMeasure(m_pEnd))
        return false;
    x = m_pEnd->GetChordStem()->GetX(-1);
    return true;
}

void CGlissChunkData::Layout()
{
    LayoutPieceSums();
    // The side of the stem on which the head lies decides the factor, and the two ends mirror each
    // other: a head left of its stem gets the near factor at the start and the far one at the end.
    m_dStartFactor = m_pStart && m_pStart->IsLeftOfStem() ? kNearFactor : kFarFactor;
    m_dEndFactor = m_pEnd && m_pEnd->IsLeftOfStem() ? kFarFactor : kNearFactor;
}

bool CGlissChunkData::IsComplete() const
{
    return m_pStart && m_pEnd;
}

bool CGlissChunkData::Delete(EditTransaction* pTransaction, int)
{
    if (!glisschunk::IsRecording(pTransaction)) {
        for (CNoteChunk* pNote : {m_pEnd, m_pStart}) {
            if (pNote)
                DetachNote(pNote);
        }
        return DestroyLongChunkData(this);
    }
    pTransaction->Begin(kUndoDeleteGlissando);
    // The end goes first. AttachNote makes the first note it receives the start, so reattaching in
    // the reverse of this order gives each note its old side.
    for (CNoteChunk* pNote : {m_pEnd, m_pStart}) {
        if (pNote)
            pTransaction->Perform(new COpLongChunkDeassociate(this, pNote));
    }
    // The data is gone after this atom.
    const bool bDone = pTransaction->Perform(new COpLongChunkDel(this));
    pTransaction->End();
    return bDone;
}

void CGlissChunkData::CollectPieces(std::vector<CMeasureChunk*>& segments)
{
    segments.insert(segments.end(), m_pieces.begin(), m_pieces.end());
}

void CGlissChunkData::PasteInto(CStaff* pStaff, EditTransaction* pTransaction, CPasteAssociationsMap& associations,
                                std::int32_t)
{
    if (!pStaff)
        return;
    std::uint32_t nId = 0;
    if (pTransaction) {
        nId = pTransaction->NewObjectId();
    } else if (UINT* pCounter = pStaff->GetIdCounter()) {
        // The counter is raised before use: at 41 it becomes 42, and 42 is the new id. An id of 0
        // means none was available, and nothing is pasted.
        nId = ++*pCounter;
    }
    if (nId == 0)
        return;
    RecordLongChunkCreate(pTransaction, pStaff, glisschunk::kTagData, nId, 0);
    CLongChunkData* pNew = pStaff->FindLongChunkData(nId);
    if (!pNew)
        return;
    associations.Register(GetId(), pNew);
    // The start is added before the end because the order decides the sides. A note without a
    // registered copy is skipped.
    for (CNoteChunk* pNote : {m_pStart, m_pEnd}) {
        if (!pNote)
            continue;
        if (auto* pCopy = dynamic_cast<CNoteChunk*>(associations.Find(pNote->GetId())))
            pNew->AddMember(pTransaction, pCopy);
    }
}

void CGlissChunkData::UpdatePerformance()
{
    if (!m_pMidiGlissando)
        return;
    // The group is emptied and refilled, so it matches the current ends whatever it held before.
    m_pMidiGlissando->RemoveAllNotes();
    for (CNoteChunk* pNote : {m_pStart, m_pEnd}) {
        if (CMidiNote* pMidiNote = pNote ? pNote->GetMidiNote() : nullptr)
            m_pMidiGlissando->AddNote(pMidiNote);
    }
    m_pMidiGlissando->QueueMeasures();
}

void CGlissChunkData::FollowStaff(EditTransaction* pTransaction)
{
    if (!m_pStart || !m_pEnd)
        return;
    CStaff* pStartStaff = glisschunk::StemStaff(m_pStart);
    CStaff* pEndStaff = glisschunk::StemStaff(m_pEnd);
    // Ends on different staves cannot share a glissando, so it is deleted, and the method returns
    // at once because this object may be gone.
    if (pStartStaff != pEndStaff) {
        Delete(pTransaction, 0);
        return;
    }
    if (!pStartStaff || pStartStaff == m_pStaff)
        return;
    if (glisschunk::IsRecording(pTransaction))
        pTransaction->Perform(new COpLongChunkChangeStaff(this, pStartStaff));
    else
        SetStaff(pStartStaff);
}

bool CGlissChunkData::AttachChunk(CChunk* pChunk)
{
    return AttachNote(dynamic_cast<CNoteChunk*>(pChunk));
}

bool CGlissChunkData::DetachChunk(CChunk* pChunk)
{
    auto* pNote = dynamic_cast<CNoteChunk*>(pChunk);
    if (!pNote || (pNote != m_pStart && pNote != m_pEnd))
        return false;
    DetachNote(pNote);
    return true;
}

bool CGlissChunkData::AttachNote(CNoteChunk* pNote)
{
    if (!pNote || pNote == m_pStart || pNote == m_pEnd)
        return false;
    // Notes A, B and C attached in turn leave A as the start and C as the end, with B detached. If
    // the start is empty, the next note fills it even when an end is present.
    if (!m_pStart) {
        m_pStart = pNote;
        pNote->SetTie(kGlissandoOutgoing, this);
    } else {
        // A later note replaces the end note.
        if (m_pEnd)
            DetachNote(m_pEnd);
        m_pEnd = pNote;
        pNote->SetTie(kGlissandoIncoming, this);
    }
    if (m_pMidiGlissando) {
        if (CMidiNote* pMidiNote = pNote->GetMidiNote())
            m_pMidiGlissando->AddNote(pMidiNote);
    }
    Relayout();
    return true;
}

void CGlissChunkData::DetachNote(CNoteChunk* pNote)
{
    if (!pNote)
        return;
    if (m_pMidiGlissando) {
        if (CMidiNote* pMidiNote = pNote->GetMidiNote())
            m_pMidiGlissando->RemoveNote(pMidiNote);
    }
    if (pNote == m_pStart) {
        m_pStart = nullptr;
        // The tie is cleared only if it still points here, so a glissando that has since taken
        // that side of the note keeps it.
        if (pNote->GetTie(kGlissandoOutgoing) == this)
            pNote->SetTie(kGlissandoOutgoing, nullptr);
    }
    if (pNote == m_pEnd) {
        m_pEnd = nullptr;
        if (pNote->GetTie(kGlissandoIncoming) == this)
            pNote->SetTie(kGlissandoIncoming, nullptr);
    }
}

// --- CGlissChunk --------------------------------------------------------------------

CGlissChunk::CGlissChunk(CGlissChunkData* pData, std::uint32_t nPieceId)
    : CLongChunk(glisschunk::kTagPiece, pData, nPieceId)
{
    SelectWithElement();
}

void CGlissChunk::BuildDisplayItems(DisplayItemPool&, PoolIndexList&, const ChunkHitRect&) {}

void CGlissChunk::Draw(ScoreDrawContext& context, ChunkHitRect& rect, int, int)
{
    const auto* pData = dynamic_cast<const CGlissChunkData*>(GetData());
    if (!pData || !pData->GetStartNote() || !pData->GetEndNote())
        return;
    const CNoteChunk* pStart = pData->GetStartNote();
    const CNoteChunk* pEnd = pData->GetEndNote();
    const std::int64_t nLeft = rect.value;
    const std::int64_t nRight = nLeft + std::int64_t(m_nEndX) - m_nStartX;
    // The line's ends are computed for the whole glissando, beyond this piece if it has several.
    // With the piece from 1000 to 1400, 300 before it, none after, and head offsets of 50 and 10,
    // the line runs from 750 to 1390, while 1000 and 1400 are passed as the piece's own edges.
    const double dStart = double(nLeft) + GlissandoHeadWidth(pStart) * pData->GetStartFactor() - m_nSpanBefore;
    const double dEnd = double(nRight) + m_nSpanAfter - GlissandoHeadWidth(pEnd) * pData->GetEndFactor();
    // Clamping comes before rounding because llround has no defined result for a value its return
    // type cannot hold.
    auto toInt = [](double d) { return glisschunk::ClampToInt(static_cast<std::int64_t>(std::llround(
                                    std::clamp(d, double(INT32_MIN), double(INT32_MAX))))); };
    context.DrawGlissando(toInt(dStart), glisschunk::NoteHeight(pStart), toInt(dEnd), glisschunk::NoteHeight(pEnd),
                          glisschunk::ClampToInt(nLeft), glisschunk::ClampToInt(nRight));
}

bool CGlissChunk::CanApplyTool(const ChunkHitRect*, std::uint32_t, int, bool)
{
    return false;
}

int CGlissChunk::GetKindTool(const ChunkHitRect*)
{
    return 0;
}

void CGlissChunk::BuildHitRect(HitRectPool& pool, int x, int, PoolIndexList& list, int)
{
    // The piece's offsets are relative to x: with x 500, start 20 and end 300 the rectangle runs
    // from 520 to 800. Both vertical arguments are the same constant, so the note heights play no
    // part here.
    const std::int32_t nLeft = glisschunk::ClampToInt(std::int64_t(x) + m_nStartX);
    const std::int32_t nRight = glisschunk::ClampToInt(std::int64_t(x) + m_nEndX);
    const int nIndex = pool.Allocate();
    pool[nIndex].Set(this, nLeft, glisschunk::kHitValue, nRight, glisschunk::kHitValue, nLeft);
    list.push_back(nIndex);
}

int CGlissChunk::GetBasePitch() const
{
    return 0;
}

} // namespace bv
