/*
 * Keeps a slur as one data object with two anchors, four curve points and a voice, and draws it as
 * one or more pieces that take their geometry from it. The stems between the anchors become
 * members through CollectMembers, and their notes are passed to an optional MIDI slur, so
 * membership and performance have to change together. Edits go through the transaction when it
 * records and are applied directly otherwise. Control points 1 and 2 are stored relative to ends 0
 * and 3, which is why dragging, placing and hit testing add or subtract the end heights. Anchors
 * must exist before members are collected, and the side must be set before the heights are
 * normalized.
 */
#include "Score/Chunks/SlurChunk.h"

#include "MIDI/MidiNoteGroup.h"
#include "Score/Chunks/LongChunkOperations.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/PasteAssociations.h"
#include "Score/Model/Staff.h"
#include "Score/Model/StaffRowLayout.h"
#include "SettingsServices.h"
#include "UI/Drawing/ScoreDrawContext.h"

#include <algorithm>
#include <cstdlib>

namespace bv {

namespace slurchunk {

const std::uint32_t kTagData = EnfTag("slu-");
const std::uint32_t kTagPiece = EnfTag("slu~");
const std::uint32_t kTagBegin = EnfTag("slu[");
const std::uint32_t kTagEnd = EnfTag("slu]");
const std::uint32_t kTagVert = EnfTag("vert");
const std::uint32_t kTagStem = EnfTag("stem");
// Mask tested on an end height to see whether it already carries staff bits; kOwnStaffBits is the
// bit, inside this mask, that Read adds when none is set.
constexpr std::int32_t kStaffBits = 0x2F000000;
constexpr std::int32_t kOwnStaffBits = 0x8000000;
constexpr int kVoiceSlots = 4;

// A function-local static is built on first use, so a factory can be installed even during the
// start-up of other static objects.
MidiSlurFactory& Factory()
{
    static MidiSlurFactory factory;
    return factory;
}

bool IsRecording(const EditTransaction* pTransaction)
{
    return pTransaction && pTransaction->IsRecording();
}

std::int32_t ClampToInt(std::int64_t n)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(n, INT32_MIN, INT32_MAX));
}

// A negative setting selects the built-in default, and a value above 255 is held at 255 because
// the extension is stored in one byte.
std::uint8_t DefaultExtension()
{
    const int nValue = GetAppSettingInt(kSettingSlurExtension);
    return static_cast<std::uint8_t>(nValue >= 0 ? std::min(nValue, 255) : kDefaultSlurExtension);
}

// A control height of a dragged point keeps at least the minimum.
std::int32_t LimitControlHeight(std::int64_t h)
{
    // Zero counts as negative here and becomes the negative minimum, so a dragged control point
    // cannot flatten the arc completely. Heights exactly at either minimum pass unchanged.
    if (h > -kArcMinControlHeight && h < kArcMinControlHeight)
        return h <= 0 ? -kArcMinControlHeight : kArcMinControlHeight;
    return ClampToInt(h);
}

// The transaction's numbering takes precedence over the counter. With neither available the result
// is 0, which PasteInto treats as no id.
std::uint32_t NewId(EditTransaction* pTransaction, UINT* pCounter)
{
    if (pTransaction)
        return pTransaction->NewObjectId();
    return pCounter ? ++*pCounter : 0;
}

} // namespace slurchunk

// Affects slurs constructed from now on, since the factory is consulted only in the constructor.
// The returned factory lets the caller put the earlier one back.
MidiSlurFactory SetMidiSlurFactory(MidiSlurFactory factory)
{
    MidiSlurFactory previous = std::move(slurchunk::Factory());
    slurchunk::Factory() = std::move(factory);
    return previous;
}

// --- CSlurChunkData -----------------------------------------------------------------

CSlurChunkData::CSlurChunkData(std::uint32_t id)
    : CArcChunkData(slurchunk::kTagData, id), m_nExtension(slurchunk::DefaultExtension())
{
    m_points[0].y = kSlurDefaultHeight;
    m_points[3].y = kSlurDefaultHeight;
    // Both control points can have the same values because each x is a distance inward from its
    // own end and each y a height above that end. Equal values therefore give a symmetrical arc.
    m_points[1] = CPoint(kSlurDefaultControlX, kSlurDefaultControlHeight);
    m_points[2] = CPoint(kSlurDefaultControlX, kSlurDefaultControlHeight);
    // The factory may be unset or return null. The slur then works without performance data, and
    // for that reason the methods below test m_pMidiSlur first.
    if (slurchunk::Factory()) {
        m_pMidiSlur = slurchunk::Factory()(this);
        if (m_pMidiSlur)
            SetMidiPartner(m_pMidiSlur);
    }
}

CSlurChunkData::~CSlurChunkData()
{
    // Members go first, while the MIDI slur still exists, because RemoveMemberStem takes the notes
    // out of it.
    ClearMembers();
    if (CMidiNoteGroup* pSlur = m_pMidiSlur) {
        // The member is cleared before Detach and the delete, so that code reached from them finds
        // no MIDI slur here. This object owns it and deletes it.
        m_pMidiSlur = nullptr;
        pSlur->Detach();
        delete pSlur;
    }
}

// The three bytes after the base data must be read in the order WriteBody writes them: voice,
// extension, flag.
void CSlurChunkData::Read(EnfStreamReader& reader)
{
    CArcChunkData::Read(reader);
    m_nVoice = reader.ReadI8();
    m_nExtension = reader.ReadU8();
    m_nFlag = reader.ReadU8() != 0 ? 1 : 0;
    for (int i : {0, 3}) {
        // An end height without staff bits is given the own-staff bit: 512 (0x200) becomes
        // 0x08000200. A small negative height such as -512 already has the masked bits set through
        // its sign extension and stays as it is.
        if ((m_points[i].y & slurchunk::kStaffBits) == 0)
            m_points[i].y = slurchunk::ClampToInt(std::int64_t(m_points[i].y) + slurchunk::kOwnStaffBits);
    }
}

void CSlurChunkData::WriteBody(EnfStreamWriter& writer, bool bSelectionOnly)
{
    CArcChunkData::WriteBody(writer, bSelectionOnly);
    // The voice takes one signed byte in the stream, so it is limited to -128..127 first; -1,
    // meaning any voice, survives the round trip.
    writer.WriteU8(static_cast<std::uint8_t>(static_cast<std::int8_t>(std::clamp(m_nVoice, -128, 127))));
    writer.WriteU8(m_nExtension);
    writer.WriteU8(m_nFlag);
}

void CSlurChunkData::RebuildPieces()
{
    RebuildPieceList();
}

CLongChunk* CSlurChunkData::CreatePiece(std::uint32_t nId)
{
    return new CSlurChunk(this, nId);
}

void CSlurChunkData::Layout()
{
    LayoutPieceSums();
    m_points[3].x = m_nLength;
}

bool CSlurChunkData::IsComplete() const
{
    return m_pBegin && m_pEnd;
}

// The anchor's tag alone decides which end it becomes; an anchor with another tag is ignored.
void CSlurChunkData::AttachEnd(CLongChunkEnd* pAnchor)
{
    if (!pAnchor)
        return;
    if (pAnchor->GetTag() == slurchunk::kTagBegin)
        SetBeginAnchor(pAnchor);
    else if (pAnchor->GetTag() == slurchunk::kTagEnd)
        SetEndAnchor(pAnchor);
}

// Takes down the anchors first and the slur data last, since the steps before still use this
// object. When recording, Begin and End wrap the steps into one group.
bool CSlurChunkData::Delete(EditTransaction* pTransaction, int nFlag)
{
    const bool bRecording = slurchunk::IsRecording(pTransaction);
    if (bRecording) {
        pTransaction->Begin(kUndoDeleteLegato);
        ChangeVoice(pTransaction, -1);
        ChangeVisibility(pTransaction, false);
    }
    CArcChunkData::Delete(pTransaction, nFlag);
    for (CLongChunkEnd* pAnchor : {m_pBegin, m_pEnd}) {
        // An anchor that is not in a measure has nothing to be removed from, so it is passed over.
        if (!pAnchor || !pAnchor->GetMeasure())
            continue;
        if (bRecording)
            pTransaction->Perform(new COpLongChunkEndDel(pAnchor));
        else
            pAnchor->DetachMeasure(pAnchor->GetMeasure(), true, nullptr);
    }
    bool bDone = true;
    if (bRecording) {
        // Recorded with the present extension, so that undo restores it.
        pTransaction->Perform(new COpSlurExtendDurationValue(this, GetExtendValue(), GetExtendFlag() == 0));
        bDone = pTransaction->Perform(new COpLongChunkDel(this));
        pTransaction->End();
    } else {
        // The data may be gone after this call, so only the local result is used from here on.
        bDone = DestroyLongChunkData(this);
    }
    return bDone;
}

void CSlurChunkData::CollectPieces(std::vector<CMeasureChunk*>& segments)
{
    segments.insert(segments.end(), m_pieces.begin(), m_pieces.end());
}

// Integer division truncates: a line spacing of 256 gives -(2304 / 16) = -144, and 10 gives -(90 /
// 16) = -5.
std::int32_t CSlurChunkData::GetStartHandleOffset(std::int32_t nLineSpacing) const
{
    return -(nLineSpacing * 9 / 16);
}

std::int32_t CSlurChunkData::GetEndHandleOffset(std::int32_t nLineSpacing) const
{
    // Evaluated from left to right with truncation at each division: 256 gives 288 and then 216,
    // while 10 gives 11 and then 8. Regrouping the factors would change the results for small
    // spacings.
    return nLineSpacing * 9 / 8 * 3 / 4;
}

void CSlurChunkData::SetExtend(int nValue, bool bOn)
{
    // Switching off sets the top bit and keeps the lower seven, so the value is still there when
    // it is switched on again: 50 is stored as 0x32 when on and as 0xB2 when off.
    m_nExtension = static_cast<std::uint8_t>(bOn ? (nValue & 0xFF) : ((nValue | 0x80) & 0xFF));
    // The extension is part of the performance, so the measures of the MIDI slur are queued again.
    if (m_pMidiSlur)
        m_pMidiSlur->QueueMeasures();
    RefreshStaffTrack();
}

void CSlurChunkData::ChangeExtension(EditTransaction* pTransaction, int nValue, bool bOn)
{
    if (!slurchunk::IsRecording(pTransaction)) {
        SetExtend(nValue, bOn);
        return;
    }
    pTransaction->Begin(kUndoSlurProperties);
    pTransaction->Perform(new COpSlurExtendDurationValue(this, nValue, bOn));
    pTransaction->End();
}

// Copies the curve points, the extension and the flag. Anchors and members stay those of this
// slur, so a caller such as PasteInto creates the anchors itself. Data of another kind is ignored.
void CSlurChunkData::CopyFrom(EditTransaction* pTransaction, const CLongChunkData* pOther)
{
    const auto* pSlur = dynamic_cast<const CSlurChunkData*>(pOther);
    if (!pSlur)
        return;
    for (int i = 0; i < kArcPointCount; ++i)
        ChangeControlPoint(pTransaction, i, pSlur->GetControlPoint(i));
    if (slurchunk::IsRecording(pTransaction))
        pTransaction->Perform(
            new COpSlurExtendDurationValue(this, pSlur->GetExtendValue(), pSlur->GetExtendFlag() == 0));
    else
        SetExtend(pSlur->GetExtendValue(), pSlur->GetExtendFlag() == 0);
    m_nFlag = pSlur->m_nFlag;
}

// Adds the stem's notes that have a MIDI note and queues the measures affected. A stem outside a
// measure still contributes its notes but queues nothing.
void CSlurChunkData::AddMidiNotes(CStemChunk* pStem)
{
    if (!m_pMidiSlur || !pStem)
        return;
    for (CNoteChunk* pNote : pStem->GetNotes()) {
        if (CMidiNote* pMidiNote = pNote->GetMidiNote())
            m_pMidiSlur->AddNote(pMidiNote);
    }
    CMeasure* pMeasure = pStem->GetMeasure();
    if (CMidiMeasure* pMidiMeasure = pMeasure ? pMeasure->GetMidiMeasure() : nullptr)
        m_pMidiSlur->QueueAffectedMeasures(pMidiMeasure);
}

void CSlurChunkData::RemoveMidiNotes(CStemChunk* pStem)
{
    if (!m_pMidiSlur || !pStem)
        return;
    for (CNoteChunk* pNote : pStem->GetNotes()) {
        if (CMidiNote* pMidiNote = pNote->GetMidiNote())
            m_pMidiSlur->RemoveNote(pMidiNote);
    }
    CMeasure* pMeasure = pStem->GetMeasure();
    if (CMidiMeasure* pMidiMeasure = pMeasure ? pMeasure->GetMidiMeasure() : nullptr)
        m_pMidiSlur->QueueAffectedMeasures(pMidiMeasure);
}

void CSlurChunkData::AddMemberStem(CStemChunk* pStem)
{
    // A stem that is already a member is skipped, so its notes do not enter the MIDI slur twice.
    if (!pStem || std::find(m_members.begin(), m_members.end(), pStem) != m_members.end())
        return;
    // The link is made from the stem's side; m_members is not written directly here.
    pStem->AddSlur(this);
    AddMidiNotes(pStem);
}

void CSlurChunkData::RemoveMemberStem(CStemChunk* pStem)
{
    if (!pStem || std::find(m_members.begin(), m_members.end(), pStem) == m_members.end())
        return;
    // The notes leave the MIDI slur while the stem is still linked, the reverse of the order in
    // AddMemberStem.
    RemoveMidiNotes(pStem);
    pStem->RemoveSlur(this);
}

void CSlurChunkData::ClearMembers()
{
    // Works on a copy because removing a member changes m_members during the loop.
    const std::vector<CChunk*> members = m_members;
    for (CChunk* pMember : members) {
        if (auto* pStem = ChunkCast<CStemChunk>(pMember))
            RemoveMemberStem(pStem);
        else
            RemoveMember(pMember);
    }
}

CStemChunk* CSlurChunkData::GetFirstStem() const
{
    return ChunkCast<CStemChunk>(GetFirstMember());
}

CStemChunk* CSlurChunkData::GetLastStem() const
{
    return ChunkCast<CStemChunk>(GetLastMember());
}

// Rebuilds the membership from scratch by walking the staff from the begin anchor. Without a begin
// anchor or a staff the slur is left with no members. Call it after the anchors or the voice have
// changed.
void CSlurChunkData::CollectMembers()
{
    ClearMembers();
    if (!m_pBegin || !m_pStaff)
        return;
    // The walk ends at the end anchor or at the staff's end.
    for (CMeasureChunk* pChunk = m_pStaff->FindNextChunk(m_pBegin, 0); pChunk && pChunk != m_pEnd;
         pChunk = m_pStaff->FindNextChunk(pChunk, 0)) {
        if (pChunk->GetTag() != slurchunk::kTagVert)
            continue;
        auto* pEvent = ChunkCast<CVerticalEventChunk>(pChunk);
        if (!pEvent)
            continue;
        for (int nSlot = 0; nSlot < slurchunk::kVoiceSlots; ++nSlot) {
            // A voice of -1 accepts all four slots; a voice of 2, for instance, accepts slot 2
            // only.
            if (m_nVoice != -1 && nSlot != m_nVoice)
                continue;
            CDurationChunk* pVoice = pEvent->GetVoiceChunk(nSlot);
            if (pVoice && pVoice->GetTag() == slurchunk::kTagStem)
                AddMemberStem(ChunkCast<CStemChunk>(pVoice));
        }
    }
    CStemChunk* pLast = GetLastStem();
    CVerticalEventChunk* pEvent = pLast ? pLast->GetVerticalEvent() : nullptr;
    // A stored position only means something in the anchor's own measure.
    if (pEvent && m_pEnd && pEvent->GetMeasure() == m_pEnd->GetMeasure())
        m_pEnd->StorePosition(slurchunk::ClampToInt(std::int64_t(pEvent->GetPosition()) + 1));
}

void CSlurChunkData::Refresh()
{
    RebuildPieces();
}

// Refills the MIDI slur from the present members without changing the membership. The measures are
// queued once at the end instead of once per stem.
void CSlurChunkData::UpdatePerformance()
{
    if (!m_pMidiSlur)
        return;
    m_pMidiSlur->RemoveAllNotes();
    for (CChunk* pMember : m_members) {
        auto* pStem = ChunkCast<CStemChunk>(pMember);
        if (!pStem)
            continue;
        for (CNoteChunk* pNote : pStem->GetNotes()) {
            if (CMidiNote* pMidiNote = pNote->GetMidiNote())
                m_pMidiSlur->AddNote(pMidiNote);
        }
    }
    m_pMidiSlur->QueueMeasures();
}

void CSlurChunkData::MarkMembers(bool bMark)
{
    for (CChunk* pMember : m_members) {
        if (bMark)
            pMember->Mark();
        else
            pMember->Unmark();
    }
}

void CSlurChunkData::SetArcDirection(EditTransaction* pTransaction, bool bAbove)
{
    for (int i : {1, 2}) {
        // INT32_MIN has no positive counterpart, so it is replaced by INT32_MAX before the sign is
        // applied. Heights of 700 and -300 become 700 and 300 above, or -700 and -300 below.
        const std::int32_t h = m_points[i].y == INT32_MIN ? INT32_MAX : std::abs(m_points[i].y);
        ChangeControlPoint(pTransaction, i, CPoint(m_points[i].x, bAbove ? h : -h));
    }
}

// Shapes the arc to the slope between its ends while keeping its side, which it reads from the
// sign of the control heights. SetArcDirection and the end points must therefore be applied first.
void CSlurChunkData::NormalizeHeights(EditTransaction* pTransaction)
{
    const std::int64_t a = m_points[0].y;
    const std::int64_t b = m_points[3].y;
    auto set = [this, pTransaction](int i, std::int64_t h) {
        ChangeControlPoint(pTransaction, i, CPoint(m_points[i].x, slurchunk::ClampToInt(h)));
    };
    // Ends less than 512 apart count as level, and both control points get 512 on the side they
    // already have.
    if (std::llabs(a - b) < 512) {
        set(1, m_points[1].y < 0 ? -512 : 512);
        set(2, m_points[2].y < 0 ? -512 : 512);
    } else if (b < a) {
        // Example for a falling slur with ends 2000 and 1000. Above, the second control gets 1000
        // * 3 / 4 = 750 and the first 375; below, the first gets -750 and the second -375. The
        // sloped share is at least 384, because the difference is at least 512 here, so it stays
        // larger than the fixed 375.
        if (m_points[1].y < 0) {
            set(1, (b - a) * 3 / 4);
            set(2, -375);
        } else {
            set(2, (a - b) * 3 / 4);
            set(1, 375);
        }
    } else if (a < b) {
        // The mirrored case: with ends 1000 and 2000, an arc above gets 750 at the first control
        // and 375 at the second, while one below gets -375 and -750.
        if (m_points[1].y >= 0) {
            set(1, (b - a) * 3 / 4);
            set(2, 375);
        } else {
            set(2, (a - b) * 3 / 4);
            set(1, -375);
        }
    }
}

void CSlurChunkData::PlaceAboveOrBelow(EditTransaction* pTransaction, bool bBelow)
{
    // The refresh comes before the stems are looked up, so that the members and event heights read
    // below are current.
    if (m_pStaff)
        m_pStaff->Refresh();
    CStemChunk* pFirst = GetFirstStem();
    CStemChunk* pLast = GetLastStem();
    CVerticalEventChunk* pFirstEvent = pFirst ? pFirst->GetVerticalEvent() : nullptr;
    CVerticalEventChunk* pLastEvent = pLast ? pLast->GetVerticalEvent() : nullptr;
    if (!pFirstEvent || !pLastEvent)
        return;
    // The side is set first, then the ends, and NormalizeHeights last, since it derives the curve
    // from both. The ends stand 512 beyond the lowest or highest position of the first and last
    // events.
    SetArcDirection(pTransaction, !bBelow);
    if (bBelow) {
        ChangeEndPoint(pTransaction, true, slurchunk::ClampToInt(std::int64_t(pFirstEvent->GetLowestPosition()) - 512));
        ChangeEndPoint(pTransaction, false, slurchunk::ClampToInt(std::int64_t(pLastEvent->GetLowestPosition()) - 512));
    } else {
        ChangeEndPoint(pTransaction, true,
                       slurchunk::ClampToInt(std::int64_t(pFirstEvent->GetHighestPosition()) + 512));
        ChangeEndPoint(pTransaction, false,
                       slurchunk::ClampToInt(std::int64_t(pLastEvent->GetHighestPosition()) + 512));
    }
    NormalizeHeights(pTransaction);
}

void CSlurChunkData::ChangeEndPoint(EditTransaction* pTransaction, bool bStart, std::int32_t nHeight)
{
    const int i = bStart ? 0 : 3;
    ChangeControlPoint(pTransaction, i, CPoint(m_points[i].x, nHeight));
}

// Judged by the first member stem, not by the begin anchor, so a slur without stems starts in no
// measure.
bool CSlurChunkData::StartsInMeasure(const CMeasure* pMeasure) const
{
    const CStemChunk* pFirst = GetFirstStem();
    return pFirst && pMeasure && pFirst->GetMeasure() == pMeasure;
}

bool CSlurChunkData::EndsInMeasure(const CMeasure* pMeasure) const
{
    const CStemChunk* pLast = GetLastStem();
    return pLast && pMeasure && pLast->GetMeasure() == pMeasure;
}

// Creates a copy of this slur in the target staff between the measures associated with its own,
// moved by nShift. Nothing is created when an anchor has no measure, a measure has no association
// or the target is a tablature staff.
void CSlurChunkData::PasteInto(CStaff* pStaff, EditTransaction* pTransaction, CPasteAssociationsMap& associations,
                               std::int32_t nShift)
{
    if (!pStaff || pStaff->IsTablature())
        return;
    if (!m_pBegin || !m_pEnd || !m_pBegin->GetMeasure() || !m_pEnd->GetMeasure())
        return;
    CMeasure* pBeginMeasure = associations.FindMeasure(m_pBegin->GetMeasure()->GetId(), 0);
    CMeasure* pEndMeasure = associations.FindMeasure(m_pEnd->GetMeasure()->GetId(), 0);
    if (!pBeginMeasure || !pEndMeasure)
        return;
    auto place = [nShift](CMeasure*& pMeasure, std::int32_t nPosition) {
        std::int64_t n = std::int64_t(nPosition) + nShift;
        // Carries a position past the end of a measure into the following ones: the full position
        // plus 10 becomes 10 in the next measure, while exactly the full position stays. In the
        // last measure the excess is kept, as there is nowhere to carry it.
        while (n > kMeasureFullPosition) {
            CMeasure* pNext = pMeasure->GetNextMeasure();
            if (!pNext)
                break;
            pMeasure = pNext;
            n -= kMeasureFullPosition;
        }
        return slurchunk::ClampToInt(n);
    };
    const std::int32_t nBegin = place(pBeginMeasure, m_pBegin->GetPosition());
    std::int32_t nEnd = place(pEndMeasure, m_pEnd->GetPosition());
    if (pStaff->IndexOfMeasure(pEndMeasure) < pStaff->IndexOfMeasure(pBeginMeasure))
        return;
    // Within one measure, an end that falls before the beginning is moved to the end of the
    // measure.
    if (pBeginMeasure == pEndMeasure && nEnd < nBegin)
        nEnd = kMeasureFullPosition;

    UINT* pCounter = pStaff->GetIdCounter();
    const std::uint32_t nId = slurchunk::NewId(pTransaction, pCounter);
    if (nId == 0)
        return;
    RecordLongChunkCreate(pTransaction, pStaff, slurchunk::kTagData, nId, 0);
    // The new slur is fetched by its id, which also shows whether the creation succeeded.
    auto* pNew = dynamic_cast<CSlurChunkData*>(pStaff->FindLongChunkData(nId));
    if (!pNew)
        return;
    // Registered under the source slur's id, which ties the copy to its original in the
    // association map.
    associations.Register(GetId(), pNew);
    const std::uint32_t nBeginId = pCounter ? ++*pCounter : slurchunk::NewId(pTransaction, nullptr);
    RecordLongChunkEndCreate(pTransaction, pNew, pBeginMeasure, slurchunk::kTagBegin, nBeginId, nBegin);
    const std::uint32_t nEndId = pCounter ? ++*pCounter : slurchunk::NewId(pTransaction, nullptr);
    RecordLongChunkEndCreate(pTransaction, pNew, pEndMeasure, slurchunk::kTagEnd, nEndId, nEnd);
    // The anchors are in place by now, which CollectMembers needs, and the members are needed for
    // the first-note comparison below.
    pNew->CopyFrom(pTransaction, this);
    pNew->CollectMembers();

    // The ends move with the notes: the pasted first note may stand higher
    // or lower than the copied one.
    const CStemChunk* pOldFirst = GetFirstStem();
    const CStemChunk* pNewFirst = pNew->GetFirstStem();
    const CNoteChunk* pOldNote = pOldFirst ? pOldFirst->GetFirstNote() : nullptr;
    const CNoteChunk* pNewNote = pNewFirst ? pNewFirst->GetFirstNote() : nullptr;
    if (pOldNote && pNewNote) {
        // The mask clears 0x2F0000, which multiplied by 256 is kStaffBits, so the staff part of
        // the positions does not count as a height difference. Notes at 4 and 6 give (6 - 4) * 256
        // = 512.
        const std::int64_t nShiftHeight = (std::int64_t(pNewNote->GetPosition() & 0xFFD0FFFFu) -
                                           std::int64_t(pOldNote->GetPosition() & 0xFFD0FFFFu)) *
                                          256;
        // Both ends move by the first note's shift, so the slope of the original is preserved.
        pNew->ChangeEndPoint(pTransaction, true, slurchunk::ClampToInt(m_points[0].y + nShiftHeight));
        pNew->ChangeEndPoint(pTransaction, false, slurchunk::ClampToInt(m_points[3].y + nShiftHeight));
    }
}

// --- CSlurChunk ---------------------------------------------------------------------

CSlurChunk::CSlurChunk(CSlurChunkData* pData, std::uint32_t nPieceId) : CArcChunk(slurchunk::kTagPiece, pData, nPieceId)
{
    SelectWithElement();
}

CSlurChunkData* CSlurChunk::GetSlurData() const
{
    return dynamic_cast<CSlurChunkData*>(GetData());
}

int CSlurChunk::GetVoice() const
{
    const CLongChunkData* pData = GetData();
    return pData ? pData->GetVoice() : -1;
}

int CSlurChunk::GetBasePitch() const
{
    return 0;
}

// Shared by DragTo and MoveByHandle. An end handle sets the height of its point and moves the
// anchor along the staff, while a control handle changes only the curve. Codes other than the four
// handles do nothing.
void CSlurChunk::DragArcHandle(int nCode, std::int32_t nOffset, std::int32_t nItemX, StaffRowLayout* pRow, int x, int y,
                               EditTransaction* pTransaction)
{
    CSlurChunkData* pData = GetSlurData();
    if (!pData)
        return;
    const CPoint p0 = pData->GetControlPoint(0);
    const CPoint p1 = pData->GetControlPoint(1);
    const CPoint p2 = pData->GetControlPoint(2);
    const CPoint p3 = pData->GetControlPoint(3);
    switch (nCode) {
    case kArcHandleStart:
        pData->ChangeControlPoint(pTransaction, 0, CPoint(p0.x, y));
        // The horizontal place belongs to the anchor, so the point's own x is kept. The handle
        // offset is added here and subtracted at the other end.
        if (CLongChunkEnd* pBegin = pData->GetBeginAnchor())
            pBegin->MoveTo(slurchunk::ClampToInt(std::int64_t(x) + nOffset), pRow, pTransaction);
        break;
    case kArcHandleFirstControl: {
        // The first control's x grows to the right from the start: a stored 100 with the item at
        // 120 and the pointer at 130 gives 110. It stops at 0, so the control cannot pass outside
        // its end.
        const std::int64_t nX = std::max<std::int64_t>(0, std::int64_t(p1.x) + x - nItemX);
        const std::int32_t h = slurchunk::LimitControlHeight(std::int64_t(y) - p0.y);
        pData->ChangeControlPoint(pTransaction, 1, CPoint(slurchunk::ClampToInt(nX), h));
        break;
    }
    case kArcHandleSecondControl: {
        // The second control's x is measured leftwards from the end, so the same drag from 120 to
        // 130 turns 100 into 90.
        const std::int64_t nX = std::max<std::int64_t>(0, std::int64_t(p2.x) + nItemX - x);
        const std::int32_t h = slurchunk::LimitControlHeight(std::int64_t(y) - p3.y);
        pData->ChangeControlPoint(pTransaction, 2, CPoint(slurchunk::ClampToInt(nX), h));
        break;
    }
    case kArcHandleEnd:
        pData->ChangeControlPoint(pTransaction, 3, CPoint(p3.x, y));
        if (CLongChunkEnd* pEnd = pData->GetEndAnchor())
            pEnd->MoveTo(slurchunk::ClampToInt(std::int64_t(x) - nOffset), pRow, pTransaction);
        break;
    default:
        break;
    }
}

void CSlurChunk::DragTo(ChunkDragState& drag, int x, int y, EditTransaction* pTransaction)
{
    const std::int32_t nSpacing = drag.row ? drag.row->GetSpacing() : 0;
    // Relies on the order of the handle codes: the start and first control handles come before
    // those of the end.
    const std::int32_t nOffset = drag.mode <= kArcHandleFirstControl ? StartHandleOffset(nSpacing)
                                                                     : EndHandleOffset(nSpacing);
    DragArcHandle(drag.mode, nOffset, drag.itemX, drag.row, x, y, pTransaction);
}

void CSlurChunk::MoveByHandle(DisplayItem& item, int position, int finePosition, EditTransaction* pTransaction)
{
    // The item's code and extent are the handle code and offset that BuildDisplayItems stored in
    // it.
    DragArcHandle(item.code, item.extent, item.anchorX, item.owner, position, finePosition, pTransaction);
}

void CSlurChunk::BuildDisplayItems(DisplayItemPool& pool, PoolIndexList& list, const ChunkHitRect& rect)
{
    if (!GetSlurData())
        return;
    POINT points[kArcPointCount];
    ComputeArc(points, rect, false);
    const std::int32_t nSpacing = rect.row ? rect.row->GetSpacing() : 0;
    // The code also serves as the index into points, so the handle codes have to match the order
    // of the arc points.
    auto handle = [&](int nCode, std::int32_t nOffset) {
        const int nIndex = pool.Allocate();
        DisplayItem& item = pool[nIndex];
        item.ownerIndex = rect.index;
        item.Assign(points[nCode].x, points[nCode].y, CLongChunk::kHandleKind, this, nCode);
        item.extent = nOffset;
        item.flags |= kDisplayItemMovesDirectly;
        list.push_back(nIndex);
        return nIndex;
    };
    // A slur in a single piece is both first and last and gets four handles; a piece in the middle
    // gets none. Each control handle is linked with its end handle.
    if (IsFirstPiece()) {
        const std::int32_t nOffset = StartHandleOffset(nSpacing);
        const int nStart = handle(kArcHandleStart, nOffset);
        const int nControl = handle(kArcHandleFirstControl, nOffset);
        pool[nControl].Link(nStart);
    }
    if (IsLastPiece()) {
        const std::int32_t nOffset = EndHandleOffset(nSpacing);
        const int nControl = handle(kArcHandleSecondControl, nOffset);
        const int nEnd = handle(kArcHandleEnd, nOffset);
        pool[nEnd].Link(nControl);
    }
}

void CSlurChunk::Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int)
{
    const CSlurChunkData* pData = GetSlurData();
    if (!pData)
        return;
    POINT points[kArcPointCount];
    ComputeArc(points, rect, true);
    int nFlags = nState | kDrawSlurColour;
    if (pData->IsSelected())
        nFlags |= kDrawSelected;
    if (pData->IsHidden())
        nFlags |= kDrawHidden;
    context.PushObjectColors(nFlags, pData->GetVoice(), 0);
    context.DrawArc(points, rect.left, rect.right);
    // Balances the single PushObjectColors above.
    context.PopColors(1);
}

// Without force, deleting requires no tool or the legato tool, selecting and properties accept any
// tool, and inserting counts only in combination with the hidden/shown mode and no tool.
bool CSlurChunk::CanApplyTool(const ChunkHitRect*, std::uint32_t nEditFlags, int nToolId, bool bForce)
{
    if (bForce)
        return true;
    if ((nEditFlags & kToolModeDelete) && (nToolId == 0 || nToolId == kToolLegato))
        return true;
    if (nEditFlags & (kToolModeSelect | 0x400u | kToolModeProperties))
        return true;
    return (nEditFlags & kToolModeInsert) && (nEditFlags & kToolModeHiddenShown) && nToolId == 0;
}

int CSlurChunk::GetKindTool(const ChunkHitRect*)
{
    return kToolLegato;
}

void CSlurChunk::BuildHitRect(HitRectPool& pool, int x, int nSpacing, PoolIndexList& list, int)
{
    const CSlurChunkData* pData = GetSlurData();
    if (!pData)
        return;
    const std::int64_t nStart = std::int64_t(x) + m_nStartX;
    std::int64_t nLeft = nStart - StartHandleOffset(nSpacing);
    std::int64_t nRight = std::int64_t(x) + m_nEndX + EndHandleOffset(nSpacing);
    // The handle offsets can turn a very short piece inside out; it then shrinks to zero width at
    // its start.
    if (nRight < nLeft) {
        nLeft = nStart;
        nRight = nStart;
    }
    const std::int64_t a = pData->GetControlPoint(0).y;
    const std::int64_t b = pData->GetControlPoint(3).y;
    // Control heights are relative to their ends and become absolute for the box: ends 1000 and
    // 1200 with controls of 512 give 1512 and 1712, so the box runs from 1000 to 1712.
    const std::int64_t c = a + pData->GetControlPoint(1).y;
    const std::int64_t d = b + pData->GetControlPoint(2).y;
    const std::int64_t nLow = std::min({a, b, c, d});
    const std::int64_t nHigh = std::max({a, b, c, d});
    const int nIndex = pool.Allocate();
    pool[nIndex].Set(this, slurchunk::ClampToInt(nLeft), slurchunk::ClampToInt(nLow), slurchunk::ClampToInt(nRight),
                     slurchunk::ClampToInt(nHigh), slurchunk::ClampToInt(nStart));
    list.push_back(nIndex);
}

// --- the stem's side ----------------------------------------------------------------

void CStemChunk::UpdateSlurDirections(EditTransaction* pTransaction)
{
    // The slur goes on the side away from the stem, so a stem pointing up puts it below.
    const bool bBelow = !IsStemDown();
    // Placing a slur re-collects the stems, which changes the list.
    for (CLongChunkData* pData : std::vector<CLongChunkData*>(m_slurs)) {
        if (auto* pSlur = dynamic_cast<CSlurChunkData*>(pData))
            pSlur->PlaceAboveOrBelow(pTransaction, bBelow);
    }
}

// --- creation -----------------------------------------------------------------------

CSlurChunkData* CreateSlur(EditTransaction* pTransaction, CMeasure* pBeginMeasure, std::int32_t nBeginPosition,
                           CMeasure* pEndMeasure, std::int32_t nEndPosition)
{
    // The transaction is required here even when it does not record, because it supplies the ids
    // for the slur and both anchors.
    CStaff* pStaff = pBeginMeasure ? pBeginMeasure->GetStaff() : nullptr;
    if (!pStaff || !pEndMeasure || !pTransaction)
        return nullptr;
    const std::uint32_t nId = pTransaction->NewObjectId();
    if (!RecordLongChunkCreate(pTransaction, pStaff, slurchunk::kTagData, nId, 0))
        return nullptr;
    auto* pData = dynamic_cast<CSlurChunkData*>(pStaff->FindLongChunkData(nId));
    if (!pData)
        return nullptr;
    // The anchors are created after the data they attach to. This function neither opens a Begin
    // and End group nor calls CollectMembers itself.
    RecordLongChunkEndCreate(pTransaction, pData, pBeginMeasure, slurchunk::kTagBegin, pTransaction->NewObjectId(),
                             nBeginPosition);
    RecordLongChunkEndCreate(pTransaction, pData, pEndMeasure, slurchunk::kTagEnd, pTransaction->NewObjectId(),
                             nEndPosition);
    return pData;
}

} // namespace bv
