/*
 * Carries the shared life of notation elements: being read and linked, joining and leaving a
 * measure, being hidden, deleted and written. Reading stores only the id of the owning measure;
 * Link turns it into a pointer once that measure is offered. From then on SetMeasure and
 * DetachMeasure keep the chunk's pointer, the measure's list and the MIDI side in step. The
 * derived Read and WriteBody methods call their base first, so both must keep the same field
 * order.
 */
#include "Score/Chunks/Chunk.h"

#include "MIDI/MidiMeasure.h"
#include "MIDI/MidiTrackEvent.h"
#include "Score/Chunks/ChunkOperations.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/System.h"

#include <algorithm>

namespace bv {

// --- CChunk ------------------------------------------------------------------

CChunk::CChunk(std::uint32_t tag, std::uint32_t id) : CScoreObject(tag, id) {}

CChunk::~CChunk()
{
    // No row may keep a rectangle or a display item of a deleted element.
    ReleaseHitRects();
    ReleaseDisplayItems();
}

void CChunk::Read(EnfStreamReader&)
{
    SizeLinkLists();
}

bool CChunk::IsHidden() const
{
    return m_bHidden != 0;
}

void CChunk::SetHidden(bool bHidden)
{
    m_bHidden = bHidden ? 1 : 0;
}

bool CChunk::Delete(EditTransaction*)
{
    return false;
}

bool CChunk::HasContent() const
{
    return true;
}

int CChunk::GetVoice() const
{
    return -1;
}

CChunk* CChunk::FindChildById(std::uint32_t)
{
    return nullptr;
}

bool CChunk::IsSimpleMeasureChunk() const
{
    return false;
}

bool CChunk::IsMeasureChunk() const
{
    return false;
}

void CChunk::WriteChunk(EnfStreamWriter& writer, bool bSelectionOnly)
{
    writer.BeginObject(GetTag(), GetId());
    WriteBody(writer, bSelectionOnly);
    writer.EndObject();
    // Dependents come after EndObject, so their records follow this one instead of lying inside
    // it.
    WriteDependents(writer, bSelectionOnly);
}

void CChunk::WriteDependents(EnfStreamWriter&, bool) {}

void CChunk::SizeLinkLists()
{
    m_linkedIds.resize(3);
}

bool CChunk::IsAnySelected() const
{
    return IsSelected();
}

bool CChunk::IsLongEnd() const
{
    return false;
}

void CChunk::WriteBody(EnfStreamWriter&, bool) {}

CString CChunk::GetTagText() const
{
    const std::uint32_t tag = GetTag();
    CString text;
    // The shifts take the bytes from the top down: 0x62727468 gives "brth".
    text.Format("%c%c%c%c", static_cast<char>(tag >> 24), static_cast<char>(tag >> 16), static_cast<char>(tag >> 8),
                static_cast<char>(tag));
    return text;
}

void CChunk::SetLinkedOwnerId(std::uint32_t nId)
{
    // A chunk that was never read may have no rows yet. Even after sizing, row 0 can be empty,
    // because the base creates three empty rows, hence the push_back below.
    if (m_linkedIds.size() != 3)
        SizeLinkLists();
    IdRow& row = LinkedIdRow(0);
    if (row.empty())
        row.push_back(nId);
    else
        row[0] = nId;
}

// --- CMeasureChunk -------------------------------------------------------------

CMeasureChunk::CMeasureChunk(std::uint32_t id, std::uint32_t tag) : CChunk(tag, id) {}

CMeasureChunk::~CMeasureChunk() = default;

void CMeasureChunk::SizeLinkLists()
{
    CChunk::SizeLinkLists();
    // Row 0 always gets one slot, for the measure's id, which lets Read assign to it without a
    // check.
    m_linkedIds[0].resize(1);
}

void CMeasureChunk::Read(EnfStreamReader& reader)
{
    // This must come first: CChunk::Read calls the virtual SizeLinkLists, which creates the slot
    // written on the next line.
    CChunk::Read(reader);
    LinkedIdRow(0)[0] = reader.ReadU32();
    m_nPosition = reader.ReadI32();
}

void CMeasureChunk::WriteBody(EnfStreamWriter& writer, bool bSelectionOnly)
{
    CChunk::WriteBody(writer, bSelectionOnly);
    // A chunk without a measure is written with id 0, the same value GetFirstLinkedId answers for
    // an empty row.
    writer.WriteU32(m_pMeasure ? m_pMeasure->GetId() : 0);
    writer.WriteI32(m_nPosition);
}

void CMeasureChunk::Link(CScoreObject* pObject)
{
    // The tag test makes the cast below valid, since an id alone does not tell the kind of object.
    // Only the pointer is set here; the measure's list and the MIDI side are not touched.
    if (pObject && pObject->GetTag() == EnfTag("meas") && pObject->GetId() == GetFirstLinkedId())
        m_pMeasure = static_cast<CMeasure*>(pObject);
}

// Answers false for a chunk that is in no measure. Without recording the chunk is deleted on the
// spot, so a caller must not use it after a true answer. With recording, clearing the hidden flag
// is an operation of its own, performed ahead of the delete operation.
bool CMeasureChunk::Delete(EditTransaction* pTransaction)
{
    if (!m_pMeasure)
        return false;
    if (!pTransaction || !pTransaction->IsRecording())
        return DetachMeasure(m_pMeasure, true, nullptr);
    pTransaction->Begin(kUndoChangeChunkVisibility);
    pTransaction->Perform(new COpHideChunk(this, false));
    pTransaction->End();
    pTransaction->Perform(new COpMeasureChunkDel(this));
    return true;
}

bool CMeasureChunk::IsMeasureChunk() const
{
    return true;
}

bool CMeasureChunk::IsLongPiece() const
{
    return false;
}

bool CMeasureChunk::IsLongStart() const
{
    static const std::uint32_t starts[] = {EnfTag("acc~"), EnfTag("cre~"), EnfTag("dyn~"),
                                           EnfTag("gli~"), EnfTag("oss~"), EnfTag("ped~"),
                                           EnfTag("slu~"), EnfTag("tre~"), EnfTag("tri~")};
    // Only the tag counts: a piece such as "bea~", which is not in the list, answers false.
    return std::find(std::begin(starts), std::end(starts), GetTag()) != std::end(starts);
}

void CMeasureChunk::UnmarkAll()
{
    Unmark();
}

void CMeasureChunk::SetUncommonName(const CString&) {}

CString CMeasureChunk::GetUncommonName() const
{
    return CString();
}

bool CMeasureChunk::SetMeasure(CMeasure* pMeasure)
{
    // This test also ends the recursion with CMeasure::AddChunk: the pointer is stored before
    // AddChunk is called, so a call back with the same measure stops here. A previous measure is
    // not told; taking the chunk out of its list is the work of DetachMeasure.
    if (pMeasure == m_pMeasure)
        return false;
    m_pMeasure = pMeasure;
    if (!pMeasure)
        return true;
    pMeasure->AddChunk(this);
    // The MIDI counterpart follows the chunk into the measure's MIDI measure;
    // a chunk without one gets one from the score-to-MIDI conversion.
    if (CMidiMeasure* pMidiMeasure = pMeasure->GetMidiMeasure()) {
        if (auto* pEvent = dynamic_cast<CMidiTrackEvent*>(GetMidiPartner()))
            pEvent->AttachToMeasure(pMidiMeasure);
        else if (!GetMidiPartner())
            GetScoreToMidiConversion().CreateMidiPartner(this, pMidiMeasure, nullptr);
    }
    return true;
}

bool CMeasureChunk::DetachMeasure(CMeasure* pMeasure, bool bDelete, ReleasedList* pReleased)
{
    // Only the measure that currently holds the chunk can let it go; null or another measure
    // changes nothing.
    if (!pMeasure || pMeasure != m_pMeasure)
        return false;
    if (CMidiMeasure* pMidiMeasure = pMeasure->GetMidiMeasure()) {
        if (auto* pEvent = dynamic_cast<CMidiTrackEvent*>(GetMidiPartner()))
            pEvent->DetachFromMeasure(pMidiMeasure, bDelete);
        else
            GetScoreToMidiConversion().DetachControlEvents(this, bDelete);
    }
    // Cleared before RemoveChunk, so that a call back into DetachMeasure fails the first test and
    // the chunk is not removed or deleted twice.
    m_pMeasure = nullptr;
    // The measure takes the chunk out of its list and, with bDelete, deletes
    // it: nothing of this object is touched after this call.
    pMeasure->RemoveChunk(this, bDelete, pReleased);
    return true;
}

bool CMeasureChunk::CanMoveTo(std::int32_t, std::int32_t*) const
{
    return true;
}

std::int32_t CMeasureChunk::GetPitch() const
{
    return 0;
}

void CMeasureChunk::StorePosition(std::int32_t nPosition)
{
    m_nPosition = nPosition;
}

bool CMeasureChunk::IsValid() const
{
    return true;
}

void CMeasureChunk::PasteInto(CMeasure*, EditTransaction*, CPasteAssociationsMap&, const PasteOptions*, std::int32_t) {}

CStaff* CMeasureChunk::GetStaff() const
{
    return m_pMeasure ? m_pMeasure->GetStaff() : nullptr;
}

// Keys of chunks with positions of zero or more compare by bar first and then by position: bar 2
// at 0x4000 gives 0x200004000. A chunk without a measure or system counts as bar 0.
std::int64_t CMeasureChunk::GetOrderKey() const
{
    const std::int64_t nBar = m_pMeasure && m_pMeasure->GetSystem() ? m_pMeasure->GetSystem()->GetIndex() : 0;
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(nBar) << 32) | static_cast<std::int64_t>(m_nPosition);
}

std::uint32_t CMeasureChunk::GetFirstLinkedId() const
{
    const auto& rows = GetLinkedIdRows();
    return !rows.empty() && !rows[0].empty() ? rows[0][0] : 0;
}

void CMeasureChunk::ChangeVisibility(EditTransaction* pTransaction, bool bHidden)
{
    // Without a transaction there is no undo group, and the flag is stored directly. With one,
    // Begin and End enclose both branches and must stay paired.
    if (!pTransaction) {
        SetHidden(bHidden);
        return;
    }
    pTransaction->Begin(kUndoChangeChunkVisibility);
    if (pTransaction->IsRecording())
        pTransaction->Perform(new COpHideChunk(this, bHidden));
    else
        SetHidden(bHidden);
    pTransaction->End();
}

// --- CMeasureSimplePosChunk ------------------------------------------------------

CMeasureSimplePosChunk::CMeasureSimplePosChunk(std::uint32_t id, std::uint32_t tag, std::int32_t nPitch)
    : CMeasureChunk(id, tag), m_nPitch(nPitch)
{
}

void CMeasureSimplePosChunk::Read(EnfStreamReader& reader)
{
    CMeasureChunk::Read(reader);
    m_nPitch = reader.ReadI32();
    // A pitch without staff bits is placed on the own staff: 0x800C00 becomes 0x8800C00. A pitch
    // that has any staff bit is kept as read.
    if ((m_nPitch & kStaffBits) == 0)
        m_nPitch |= kOwnStaff;
    // Records up to version 581 have no visibility byte. Reading one there would consume the start
    // of the next field, such as the kind, and shift all that follows; the flag keeps its present
    // value instead.
    if (reader.GetVersion() > 581)
        m_bHidden = reader.ReadU8() != 0 ? 1 : 0;
}

void CMeasureSimplePosChunk::WriteBody(EnfStreamWriter& writer, bool bSelectionOnly)
{
    CMeasureChunk::WriteBody(writer, bSelectionOnly);
    writer.WriteI32(m_nPitch);
    writer.WriteU8(m_bHidden ? 1 : 0);
}

std::int32_t CMeasureSimplePosChunk::GetPitch() const
{
    return m_nPitch;
}

// --- CSimpleMeasureChunk ------------------------------------------------------------

CSimpleMeasureChunk::CSimpleMeasureChunk(std::uint32_t id, std::uint32_t tag, std::int32_t nPitch, int nKind)
    : CMeasureSimplePosChunk(id, tag, nPitch), m_nKind(static_cast<std::uint16_t>(nKind))
{
}

void CSimpleMeasureChunk::Read(EnfStreamReader& reader)
{
    CMeasureSimplePosChunk::Read(reader);
    m_nKind = reader.ReadU16();
}

void CSimpleMeasureChunk::AfterLoad()
{
    // The width is not part of the record, so it is worked out here, after Read has supplied the
    // kind.
    UpdateWidth();
}

bool CSimpleMeasureChunk::IsSimpleMeasureChunk() const
{
    return true;
}

void CSimpleMeasureChunk::WriteBody(EnfStreamWriter& writer, bool bSelectionOnly)
{
    // The kind goes last, behind the pitch and the visibility byte, where Read expects it.
    CMeasureSimplePosChunk::WriteBody(writer, bSelectionOnly);
    writer.WriteU16(m_nKind);
}

} // namespace bv
