/*
 * Keeps a tuplet's record and draws its bracket. The record holds ratio, text, voice and two
 * heights; its two anchors bound a stretch of the staff, and CollectMembers links the duration
 * chunks between them to the tuplet. The Change methods perform an undoable operation when the
 * transaction records and set the field directly otherwise. AlignToBeams moves the anchors to fit
 * whole beams and collects the members again as it goes, since its later tests read the new list.
 * The pieces read the record for drawing, handles and hit testing, and write dragged heights back
 * to it.
 */
#include "Score/Chunks/TupletChunk.h"

#include "IO/RhythmCodes.h"
#include "Score/Chunks/LongChunkOperations.h"
#include "Score/Chunks/TupletOperations.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Properties.h"
#include "Score/Model/Score.h"
#include "Score/Model/Staff.h"
#include "Score/Model/StaffRowLayout.h"
#include "UI/Drawing/ScoreDrawContext.h"

#include <algorithm>
#include <limits>

namespace bv {

namespace tupletchunk {

const std::uint32_t kTagData = EnfTag("tup-");
const std::uint32_t kTagPiece = EnfTag("tup~");
const std::uint32_t kTagBegin = EnfTag("tup[");
const std::uint32_t kTagEnd = EnfTag("tup]");
const std::uint32_t kTagVert = EnfTag("vert");
const std::uint32_t kTagRest = EnfTag("rest");

// Format versions of the record's later fields.
constexpr int kVersionHeights = 514;
// The voice is read only above this version, so 524 is the first to have it; the heights are read
// from 514 itself.
constexpr int kVersionVoice = 523;

// The caller shows the tuplet on a tablature staff (drawing flag).
constexpr int kShowOnTablature = 8;
constexpr int kDrawOnTablature = 0x10;
constexpr std::uint32_t kToolModeChangeVoice = 0x400;

// A null transaction counts as not recording, so passing null to a Change method sets the field
// directly.
bool IsRecording(const EditTransaction* pTransaction)
{
    return pTransaction && pTransaction->IsRecording();
}

// Callers form sums and products in 64 bits and bring them back here, so a result out of range
// stops at the 32-bit limit instead of wrapping.
std::int32_t ClampToInt(std::int64_t n)
{
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(n, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

const CDurationChunk* AsDuration(const CChunk* pChunk)
{
    return ChunkCast<const CDurationChunk>(pChunk);
}

// The position of the member's vertical event in its measure.
std::int32_t EventPosition(const CChunk* pChunk)
{
    const CDurationChunk* pDuration = AsDuration(pChunk);
    const CVerticalEventChunk* pEvent = pDuration ? pDuration->GetVerticalEvent() : nullptr;
    return pEvent ? pEvent->GetPosition() : 0;
}

// Where a member stands in its beam, read through the beam's member chain.
struct BeamPlace
{
    const CLongChunkData* beam = nullptr;
    std::vector<CChunk*> members;
    // Stays -1 when the chunk has no beam or is not in its chain; every place test below then
    // answers false.
    int index = -1;

    // The chain is copied here, so a BeamPlace describes one moment. AlignToBeams builds new ones
    // in each step because the first or last member may have changed.
    explicit BeamPlace(const CChunk* pChunk)
    {
        beam = pChunk ? pChunk->GetBeam() : nullptr;
        if (!beam)
            return;
        CollectLongChunkMembers(beam, members);
        const auto it = std::find(members.begin(), members.end(), pChunk);
        if (it != members.end())
            index = static_cast<int>(it - members.begin());
    }
    int Count() const { return static_cast<int>(members.size()); }
    bool IsFirst() const { return index >= 0 && index == 0; }
    bool IsSecond() const { return index >= 0 && index == 1; }
    bool IsLast() const { return index >= 0 && index == Count() - 1; }
    // The places overlap in a short beam: of two stems, the first is also last but one and the
    // second is also last. AlignToBeams uses this overlap to tell a two-stem beam from a longer
    // one.
    bool IsLastButOne() const { return index >= 0 && index == Count() - 2; }
    const CChunk* First() const { return members.empty() ? nullptr : members.front(); }
    const CChunk* Last() const { return members.empty() ? nullptr : members.back(); }
};

// Standard counts: (count, actual, normal).
struct StandardRatio
{
    int count;
    int actual;
    int normal;
};
// SetStandardRatio looks a count up here: 5 gives five in the time of four, 8 gives eight in the
// time of twelve.
constexpr StandardRatio kStandardRatios[] = {{2, 2, 3},  {3, 3, 2},  {4, 4, 3},  {5, 5, 4},  {6, 6, 4},
                                             {7, 7, 4},  {8, 8, 12}, {9, 9, 12}, {10, 10, 12}};

// (actual, normal) shown as the plain count.
struct PlainText
{
    int actual;
    int normal;
};
// Both counts must match: 6 in 4 is shown as "6", while 6 in 5 becomes "6:5".
constexpr PlainText kPlainTexts[] = {{2, 3}, {3, 2}, {4, 3}, {5, 4}, {6, 4}, {7, 4}};

struct KindTool
{
    int actual;
    int normal;
    int tool;
};
constexpr KindTool kKindTools[] = {{2, 3, kToolDuplet},     {3, 2, kToolTriplet},    {4, 3, kToolQuadruplet},
                                   {5, 4, kToolQuintuplet}, {6, 4, kToolSextuplet}, {7, 4, kToolSeptuplet}};

} // namespace tupletchunk

// --- tables ----------------------------------------------------------------------------

CString FormatTupletText(int nActual, int nNormal)
{
    CString strText;
    for (const auto& plain : tupletchunk::kPlainTexts) {
        if (plain.actual == nActual && plain.normal == nNormal) {
            strText.Format("%i", nActual);
            return strText;
        }
    }
    strText.Format("%i:%i", nActual, nNormal);
    return strText;
}

// These pairs are (normal, actual), the reverse of the tables above: {2, 3} is three in the time
// of two.
const std::vector<TupletRatioPair>& GetStandardRatios()
{
    static const std::vector<TupletRatioPair> ratios = {{2, 3}, {3, 4}, {4, 5}, {4, 6}, {4, 7}};
    return ratios;
}

std::int32_t ScaleByRatio(const TupletRatioPair& ratio, std::int32_t nValue)
{
    // A first count of 0 would divide by zero, so the value comes back unchanged. Otherwise {2, 3}
    // turns 480 into 720; the division drops the fraction, so {4, 5} turns 3 into 3.
    if (ratio.first == 0)
        return nValue;
    return tupletchunk::ClampToInt(std::int64_t(nValue) * ratio.second / ratio.first);
}

int TupletKindTool(int nActual, int nNormal)
{
    for (const auto& kind : tupletchunk::kKindTools) {
        if (kind.actual == nActual && kind.normal == nNormal)
            return kind.tool;
    }
    return kToolCustomRhythmicGroup;
}

// --- CTupletChunkData ------------------------------------------------------------------

CTupletChunkData::CTupletChunkData(std::uint32_t id) : CLongChunkData(tupletchunk::kTagData, id), m_strText("3") {}

CTupletChunkData::~CTupletChunkData()
{
    // The members were given a link to this record by AddTuplet and must drop it while the record
    // still exists.
    ClearMembers();
}

void CTupletChunkData::Read(EnfStreamReader& reader)
{
    CLongChunkData::Read(reader);
    const int nVersion = reader.GetVersion();
    // A field is taken only when it was read whole; missing ones keep their
    // defaults.
    if (nVersion > tupletchunk::kVersionVoice) {
        const int nVoice = reader.ReadI8();
        if (reader.HasError())
            return;
        m_nVoice = nVoice;
    }
    // The normal count comes before the actual one, as in WriteBody; with the two reads exchanged,
    // three in two would load as two in three.
    const int nNormal = reader.ReadU16();
    const int nActual = reader.ReadU16();
    if (reader.HasError())
        return;
    // A count of 0 from a damaged file is kept; the members' duration
    // arithmetic leaves such a tuplet out.
    m_nNormal = nNormal;
    m_nActual = nActual;
    // Read into a local first, so a failed read leaves the text that the constructor set.
    CString strText;
    reader.ReadString(strText);
    if (reader.HasError())
        return;
    m_strText = strText;
    if (nVersion >= tupletchunk::kVersionHeights) {
        const std::int32_t nLeft = reader.ReadI32();
        const std::int32_t nRight = reader.ReadI32();
        if (reader.HasError())
            return;
        m_nLeftHeight = nLeft;
        m_nRightHeight = nRight;
    }
}

void CTupletChunkData::WriteBody(EnfStreamWriter& writer, bool bSelectionOnly)
{
    CLongChunkData::WriteBody(writer, bSelectionOnly);
    // The order of the writes is the order in which Read takes the fields. Clamping keeps each
    // value within its width: a count of 70000 is written as 65535, where a bare cast would give
    // 4464. Voice -1 stands for all voices and is kept.
    writer.WriteI8(static_cast<std::int8_t>(std::clamp(m_nVoice, -1, 3)));
    writer.WriteU16(static_cast<std::uint16_t>(std::clamp(m_nNormal, 0, 0xFFFF)));
    writer.WriteU16(static_cast<std::uint16_t>(std::clamp(m_nActual, 0, 0xFFFF)));
    writer.WriteString(m_strText, kEnfEncodingUtf8);
    writer.WriteI32(m_nLeftHeight);
    writer.WriteI32(m_nRightHeight);
}

void CTupletChunkData::RebuildPieces()
{
    RebuildPieceList();
}

CLongChunk* CTupletChunkData::CreatePiece(std::uint32_t nId)
{
    return new CTupletChunk(this, nId);
}

void CTupletChunkData::Layout()
{
    LayoutPieceSums();
}

// The answer is true even while an anchor is missing, so CollectMembers has to test the begin
// anchor itself.
bool CTupletChunkData::IsComplete() const
{
    return true;
}

// The anchor's tag alone decides which end it becomes; an anchor with another tag is ignored.
void CTupletChunkData::AttachEnd(CLongChunkEnd* pAnchor)
{
    if (!pAnchor)
        return;
    if (pAnchor->GetTag() == tupletchunk::kTagBegin)
        SetBeginAnchor(pAnchor);
    else if (pAnchor->GetTag() == tupletchunk::kTagEnd)
        SetEndAnchor(pAnchor);
}

bool CTupletChunkData::Delete(EditTransaction* pTransaction, int)
{
    // Without recording no atoms are made: the anchors leave their measures first, then the record
    // is destroyed.
    if (!tupletchunk::IsRecording(pTransaction)) {
        for (CLongChunkEnd* pAnchor : {m_pBegin, m_pEnd}) {
            if (pAnchor && pAnchor->GetMeasure())
                pAnchor->DetachMeasure(pAnchor->GetMeasure(), true, nullptr);
        }
        return DestroyLongChunkData(this);
    }
    pTransaction->Begin(kUndoDeleteTuplet);
    // Each atom's inverse gives the present value back after the data was
    // re-created with its defaults.
    ChangeVoice(pTransaction, -1);
    // The ratio and the two heights are set to the values they already have. The step changes
    // nothing now, but its inverse carries them to the re-created record.
    ChangeRatio(pTransaction, m_nActual, m_nNormal, m_strText);
    ChangeParam(pTransaction, 0, m_nLeftHeight);
    ChangeParam(pTransaction, 1, m_nRightHeight);
    ChangeVisibility(pTransaction, false);
    // The anchors go while the record they belong to still exists. One that is missing or already
    // out of its measure is passed over.
    for (CLongChunkEnd* pAnchor : {m_pBegin, m_pEnd}) {
        if (pAnchor && pAnchor->GetMeasure())
            pTransaction->Perform(new COpLongChunkEndDel(pAnchor));
    }
    // The data is gone after this atom.
    const bool bDone = pTransaction->Perform(new COpLongChunkDel(this));
    // Only the transaction and the local result are used from here on; no member may be touched.
    pTransaction->End();
    return bDone;
}

void CTupletChunkData::CollectPieces(std::vector<CMeasureChunk*>& segments)
{
    segments.insert(segments.end(), m_pieces.begin(), m_pieces.end());
}

std::int32_t CTupletChunkData::GetEndHandleOffset(std::int32_t nLineSpacing) const
{
    const bool bTablature = m_pStaff && m_pStaff->IsTablature();
    // A quarter is added to the base width: a line spacing of 64 gives 72 + 18 = 90 on a normal
    // staff and 36 + 9 = 45 on a tablature.
    const std::int64_t b = bTablature ? std::int64_t(nLineSpacing) * 9 / 16 : std::int64_t(nLineSpacing) * 9 / 8;
    return tupletchunk::ClampToInt(b + b / 4);
}

void CTupletChunkData::PasteInto(CStaff* pStaff, EditTransaction* pTransaction, CPasteAssociationsMap& associations,
                                 std::int32_t nShift)
{
    PasteAnchored(pStaff, pTransaction, associations, nShift);
}

// Takes over ratio, text and voice but not the heights, which belong to the place where the other
// tuplet stands. A record of another kind, or null, changes nothing.
void CTupletChunkData::CopyFrom(EditTransaction* pTransaction, const CLongChunkData* pOther)
{
    const auto* pTuplet = dynamic_cast<const CTupletChunkData*>(pOther);
    if (!pTuplet)
        return;
    ChangeRatio(pTransaction, pTuplet->m_nActual, pTuplet->m_nNormal, pTuplet->m_strText);
    ChangeVoice(pTransaction, pTuplet->m_nVoice);
}

void CTupletChunkData::ClearMembers()
{
    std::vector<CChunk*> members;
    // The list is emptied before the first call, so whatever RemoveTuplet sets off finds no
    // members here and cannot disturb the loop.
    members.swap(m_members);
    for (CChunk* pMember : members) {
        if (auto* pDuration = ChunkCast<CDurationChunk>(pMember))
            pDuration->RemoveTuplet(this);
    }
}

// Links the tuplet to the duration chunks of its voice between the anchors, in staff order. It has
// to run again after an anchor or the voice changes, as the list does not follow by itself.
void CTupletChunkData::CollectMembers()
{
    // The old links go before the early returns, so a tuplet without a begin anchor in a staff
    // ends up with no members.
    ClearMembers();
    if (!m_pBegin || !m_pBegin->GetMeasure())
        return;
    CStaff* pStaff = m_pBegin->GetMeasure()->GetStaff();
    if (!pStaff)
        return;
    // The walk starts after the begin anchor and stops at the end anchor. If the end anchor is
    // missing or is not met on the way, it runs until the staff has no further chunk.
    for (CMeasureChunk* pChunk = pStaff->FindNextChunk(m_pBegin, 0); pChunk && pChunk != m_pEnd;
         pChunk = pStaff->FindNextChunk(pChunk, 0)) {
        if (pChunk->GetTag() != tupletchunk::kTagVert)
            continue;
        auto* pEvent = ChunkCast<CVerticalEventChunk>(pChunk);
        if (!pEvent)
            continue;
        for (int nSlot = 0; nSlot < kVoiceSlots; ++nSlot) {
            // Voice -1 takes the chunks of every slot; any other value takes that slot only.
            if (m_nVoice != -1 && m_nVoice != nSlot)
                continue;
            CDurationChunk* pDuration = pEvent->GetVoiceChunk(nSlot);
            // A chunk already in the list is skipped, so it gets one link even if it is met twice.
            if (!pDuration || std::find(m_members.begin(), m_members.end(), pDuration) != m_members.end())
                continue;
            pDuration->AddTuplet(this);
            m_members.push_back(pDuration);
        }
    }
}

void CTupletChunkData::Refresh()
{
    Relayout();
}

void CTupletChunkData::SetRatio(int nActual, int nNormal, const CString& strText)
{
    m_nActual = nActual;
    m_nNormal = nNormal;
    m_strText = strText;
    // The members' durations changed.
    for (CChunk* pMember : m_members) {
        // The new counts are already stored at this point, so an update that reads them sees the
        // new ratio.
        if (const CDurationChunk* pDuration = tupletchunk::AsDuration(pMember))
            pDuration->QueueMidiUpdate();
    }
}

void CTupletChunkData::ChangeRatio(EditTransaction* pTransaction, int nActual, int nNormal, const CString& strText)
{
    // Counts and text travel in one operation, so undo cannot bring back one without the other.
    if (tupletchunk::IsRecording(pTransaction))
        pTransaction->Perform(new COpTupletSetData(this, nActual, nNormal, strText));
    else
        SetRatio(nActual, nNormal, strText);
}

void CTupletChunkData::ChangeRatioFromPair(EditTransaction* pTransaction, const TupletRatioPair& ratio)
{
    // The pair is turned round here: {2, 3} becomes actual 3, normal 2 and the text "3".
    ChangeRatio(pTransaction, ratio.second, ratio.first, FormatTupletText(ratio.second, ratio.first));
}

// The text is the plain count even where FormatTupletText would show both numbers: 8 gives "8",
// not "8:12". A count outside the table, such as 11, changes nothing. SetRatio is called directly,
// so no undo step is made.
void CTupletChunkData::SetStandardRatio(int nCount)
{
    for (const auto& standard : tupletchunk::kStandardRatios) {
        if (standard.count == nCount) {
            CString strText;
            strText.Format("%d", nCount);
            SetRatio(standard.actual, standard.normal, strText);
            return;
        }
    }
}

// Index 0 is the left height and 1 the right one. Another index reads as 0 here and is ignored by
// SetParam.
int CTupletChunkData::GetParam(int nIndex) const
{
    switch (nIndex) {
    case 0:
        return m_nLeftHeight;
    case 1:
        return m_nRightHeight;
    default:
        return 0;
    }
}

void CTupletChunkData::SetParam(int nIndex, int nValue)
{
    if (nIndex == 0)
        m_nLeftHeight = nValue;
    else if (nIndex == 1)
        m_nRightHeight = nValue;
}

void CTupletChunkData::ChangeParam(EditTransaction* pTransaction, int nIndex, int nValue)
{
    if (tupletchunk::IsRecording(pTransaction))
        pTransaction->Perform(new COpTupletParam(this, nIndex, nValue));
    else
        SetParam(nIndex, nValue);
}

bool CTupletChunkData::IsBelow() const
{
    // The sum is compared instead of the mean, so one low end can outweigh the other. It is formed
    // in 64 bits because two large heights could overflow an int.
    return std::int64_t(m_nLeftHeight) + m_nRightHeight < kTupletBelowSum;
}

// Puts both ends at one height, clear of all members, on the side where the bracket already is.
// Heights grow upwards: below, the lowest bottom extent counts; above, the highest top extent.
void CTupletChunkData::PlaceNumber(EditTransaction* pTransaction)
{
    if (m_members.empty())
        return;
    std::int64_t nHeight = 0;
    bool bAnswered = false;
    if (IsBelow()) {
        for (const CChunk* pMember : m_members) {
            if (const CDurationChunk* pDuration = tupletchunk::AsDuration(pMember)) {
                const std::int64_t n = pDuration->GetBottomExtent(false);
                // The first extent is taken as it is; comparing it with the initial 0 would give a
                // wrong result when all extents lie above 0.
                nHeight = bAnswered ? std::min(nHeight, n) : n;
                bAnswered = true;
            }
        }
        if (!bAnswered)
            return;
        // The clearance is taken off first, then the limit holds the bracket down even when the
        // members sit high.
        nHeight = std::min<std::int64_t>(nHeight - kTupletClearance, kTupletHighestBelow);
    } else {
        for (const CChunk* pMember : m_members) {
            if (const CDurationChunk* pDuration = tupletchunk::AsDuration(pMember)) {
                const std::int64_t n = pDuration->GetTopExtent(false);
                nHeight = bAnswered ? std::max(nHeight, n) : n;
                bAnswered = true;
            }
        }
        nHeight = std::max<std::int64_t>(nHeight + kTupletClearance, kTupletLowestAbove);
        // With no duration among the members, or a result of exactly 0, the present heights stay.
        if (!bAnswered || nHeight == 0)
            return;
    }
    const std::int32_t nValue = tupletchunk::ClampToInt(nHeight);
    // The side was settled before either height changes; IsBelow must not be asked between these
    // two calls, as it would see one new and one old height.
    ChangeParam(pTransaction, 0, nValue);
    ChangeParam(pTransaction, 1, nValue);
}

void CTupletChunkData::MoveAnchor(CLongChunkEnd* pAnchor, std::int32_t nPosition)
{
    if (!pAnchor || !pAnchor->GetMeasure())
        return;
    // The anchor stays in its own measure.
    pAnchor->SetPosition(nullptr, std::clamp<std::int32_t>(nPosition, 0, kMeasureFullPosition));
}

// Settles the tuplet on one voice, then moves its anchors so that it does not cut through a beam,
// and last places the bracket. The steps depend on their order, each one testing the members the
// one before it left. The voice is assigned directly and the heights are set without a
// transaction, so no undo step is made here.
void CTupletChunkData::AlignToBeams()
{
    using tupletchunk::BeamPlace;
    using tupletchunk::EventPosition;
    if (m_members.empty())
        return;

    // The voice of the member nearest the bracket.
    const bool bBelow = IsBelow();
    const CDurationChunk* pChosen = nullptr;
    std::int32_t nBest = 0;
    for (const CChunk* pMember : m_members) {
        const CDurationChunk* pDuration = tupletchunk::AsDuration(pMember);
        if (!pDuration)
            continue;
        const std::int32_t n = bBelow ? pDuration->GetBottomExtent(false) : pDuration->GetTopExtent(false);
        // Nearest means the lowest extent for a bracket below and the highest for one above. The
        // comparison is strict, so the earlier member wins a tie.
        if (!pChosen || (bBelow ? n < nBest : n > nBest)) {
            pChosen = pDuration;
            nBest = n;
        }
    }
    if (pChosen)
        m_nVoice = pChosen->GetVoice();
    // If the tuplet took all voices until now, the members of the others leave here and the beam
    // tests see the chosen voice only.
    CollectMembers();

    // Asked anew each time, because CollectMembers replaces the list between the steps.
    auto first = [this]() { return GetFirstMember(); };
    auto last = [this]() { return GetLastMember(); };
    auto count = [this]() { return m_members.size(); };

    // A group the tuplet covers all but the outer stems of.
    if (!(count() == 3 && m_strText == "3") && first() && last()) {
        const BeamPlace f(first());
        const BeamPlace l(last());
        // In a beam of five, a tuplet from the second to the fourth stem passes this test and is
        // widened to all five. With the outer events at 100 and 400 the anchors go to 99 and 401.
        if (f.beam && f.beam == l.beam && (l.IsLast() || l.IsLastButOne()) && (f.IsFirst() || f.IsSecond())) {
            MoveAnchor(m_pBegin, EventPosition(f.First()) - 1);
            MoveAnchor(m_pEnd, EventPosition(f.Last()) + 1);
            CollectMembers();
        }
    }
    // The last member starts a two-stem beam: the tuplet takes both.
    if (first() && last()) {
        const BeamPlace f(first());
        const BeamPlace l(last());
        // For example an unbeamed note followed by the first of two beamed ones: the tuplet grows
        // from two members to three. With three or more members it is not extended.
        if (l.beam && l.beam != f.beam && count() < 3 && l.IsFirst() && l.Count() == 2) {
            MoveAnchor(m_pEnd, EventPosition(l.Last()) + 1);
            CollectMembers();
        }
    }
    // The last member starts a longer beam: the tuplet ends before it.
    if (first() && last()) {
        const BeamPlace f(first());
        const BeamPlace l(last());
        // First but not last but one rules out the two-stem beam of the step above.
        if (l.beam && l.beam != f.beam && l.IsFirst() && !l.IsLastButOne()) {
            // The anchor first goes before the beam, which drops the beam's stem from the members,
            // then closes up to the last member that remains. If none remains it stays where it
            // is.
            MoveAnchor(m_pEnd, EventPosition(l.First()) - 1);
            CollectMembers();
            if (const CChunk* pLast = last())
                MoveAnchor(m_pEnd, EventPosition(pLast) + 1);
        }
    }
    // The first member ends a two-stem beam: the tuplet takes both.
    if (first() && last()) {
        const BeamPlace f(first());
        const BeamPlace l(last());
        // Last and second together mean a beam of exactly two stems. This mirrors the step for the
        // end: the second of two beamed notes followed by an unbeamed one takes in the first.
        if (f.beam && f.beam != l.beam && count() < 3 && f.IsLast() && f.IsSecond()) {
            MoveAnchor(m_pBegin, EventPosition(f.First()) - 1);
            CollectMembers();
        }
    }
    // The first member ends a longer beam: the tuplet starts after it.
    if (first() && last()) {
        const BeamPlace f(first());
        const BeamPlace l(last());
        if (f.beam && f.beam != l.beam && f.IsLast() && !f.IsSecond()) {
            // The begin anchor skips the beam's last stem, then moves up to one position before
            // the first member that is left.
            MoveAnchor(m_pBegin, EventPosition(f.Last()) + 1);
            CollectMembers();
            if (const CChunk* pFirst = first())
                MoveAnchor(m_pBegin, EventPosition(pFirst) - 1);
        }
    }
    CollectMembers();
    // The heights come last because they depend on the final members.
    PlaceNumber(nullptr);
}

// Appends to the string without clearing it, so the caller decides what stands before the codes.
// Rests are told from notes by their tag.
void CTupletChunkData::GetRhythmCode(CString& strCode) const
{
    for (const CChunk* pMember : m_members) {
        const CDurationChunk* pDuration = tupletchunk::AsDuration(pMember);
        if (!pDuration)
            continue;
        AppendRhythmCodeFor(strCode, pDuration->GetTag() == tupletchunk::kTagRest, pDuration->GetDurationKind(),
                            pDuration->GetDots());
    }
}

int CTupletChunkData::GetBracketStyle(IPropertiesOwner* pOptions)
{
    // Without document options the bracket is flat.
    return pOptions ? pOptions->GetOptionInt(kOptionTripletAngle) : kTupletStyleFlat;
}

bool CTupletChunkData::GetInsideBracket(IPropertiesOwner* pOptions)
{
    return pOptions ? pOptions->GetOptionBool(kOptionTripletInsideBracket) != FALSE : false;
}

// --- CTupletChunk ----------------------------------------------------------------------

CTupletChunk::CTupletChunk(CTupletChunkData* pData, std::uint32_t nPieceId)
    : CLongChunk(tupletchunk::kTagPiece, pData, nPieceId)
{
    SelectWithElement();
}

CTupletChunkData* CTupletChunk::GetTupletData() const
{
    return dynamic_cast<CTupletChunkData*>(GetData());
}

int CTupletChunk::GetBracketStyle() const
{
    CScore* pScore = GetScore();
    return CTupletChunkData::GetBracketStyle(pScore ? pScore->GetDocumentProperties() : nullptr);
}

// A piece without a record answers -1, the value that stands for all voices.
int CTupletChunk::GetVoice() const
{
    const CLongChunkData* pData = GetData();
    return pData ? pData->GetVoice() : -1;
}

void CTupletChunk::ChangeHeights(int nCode, int y, EditTransaction* pTransaction)
{
    CTupletChunkData* pData = GetTupletData();
    if (!pData)
        return;
    // In a style with one shared height, dragging either handle moves both ends; otherwise only
    // the end named by the handle code changes.
    const bool bShared = CTupletChunkData::SharesHeight(GetBracketStyle());
    if ((nCode & kHandleBegin) || bShared)
        pData->ChangeParam(pTransaction, 0, y);
    if ((nCode & kHandleEnd) || bShared)
        pData->ChangeParam(pTransaction, 1, y);
}

void CTupletChunk::DragTo(ChunkDragState& drag, int x, int y, EditTransaction* pTransaction)
{
    ChangeHeights(drag.mode, y, pTransaction);
    // The anchor's move may rebuild the pieces: nothing of this piece is
    // used after it.
    CLongChunk::DragTo(drag, x, y, pTransaction);
}

void CTupletChunk::MoveByHandle(DisplayItem& item, int position, int finePosition, EditTransaction* pTransaction)
{
    // The heights go first for the same reason as in DragTo: the base call may move an anchor.
    ChangeHeights(item.code, finePosition, pTransaction);
    CLongChunk::MoveByHandle(item, position, finePosition, pTransaction);
}

void CTupletChunk::BuildDisplayItems(DisplayItemPool& pool, PoolIndexList& list, const ChunkHitRect& rect)
{
    const CTupletChunkData* pData = GetTupletData();
    if (!pData)
        return;
    const std::int32_t nSpacing = rect.row ? rect.row->GetSpacing() : 0;
    const std::int32_t nLeft = rect.value;
    // The piece keeps its width and is shifted to the hit rectangle's left edge: with the edge at
    // 500 and a piece from 120 to 320, the right end is at 700.
    const std::int32_t nRight = tupletchunk::ClampToInt(std::int64_t(nLeft) + m_nEndX - m_nStartX);
    auto handle = [&](int x, int y, int nCode, std::int32_t nOffset) {
        const int nIndex = pool.Allocate();
        DisplayItem& item = pool[nIndex];
        item.ownerIndex = rect.index;
        item.Assign(x, y, kHandleKind, this, nCode);
        item.extent = nOffset;
        item.flags |= kDisplayItemMovesDirectly;
        list.push_back(nIndex);
    };
    // A tuplet split into several pieces has its begin handle on the first and its end handle on
    // the last; a piece in the middle gets none.
    if (IsFirstPiece())
        handle(nLeft, pData->GetLeftHeight(), kHandleBegin, StartHandleOffset(nSpacing));
    if (IsLastPiece())
        handle(nRight, pData->GetEffectiveRightHeight(GetBracketStyle()), kHandleEnd, EndHandleOffset(nSpacing));
}

void CTupletChunk::Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int)
{
    const CTupletChunkData* pData = GetTupletData();
    if (!pData)
        return;
    const CStaff* pStaff = pData->GetStaff();
    const bool bTablature = pStaff && pStaff->IsTablature();
    if (bTablature) {
        // On a tablature the bracket is not printed, and on screen it appears only when the caller
        // asks for it by flag.
        if (context.IsPrinting() || !(nState & tupletchunk::kShowOnTablature))
            return;
        nState |= tupletchunk::kDrawOnTablature;
    }
    if (pData->IsSelected())
        nState |= kDrawSelected;
    // Matched by PopColors at the end. The early returns all come before this push; a return added
    // after it would have to pop as well.
    context.PushObjectColors(nState, pData->GetVoice(), 0);
    CScore* pScore = GetScore();
    IPropertiesOwner* pOptions = pScore ? pScore->GetDocumentProperties() : nullptr;
    const int nStyle = CTupletChunkData::GetBracketStyle(pOptions);
    const std::int32_t nSpacing = rect.row ? rect.row->GetSpacing() : 0;
    const std::int32_t nLeft = rect.value;
    const std::int32_t nRight = tupletchunk::ClampToInt(std::int64_t(nLeft) + m_nEndX - m_nStartX);
    // The outer ends reach beyond the piece by the spans on either side; the bracket is given both
    // the outer and the inner positions.
    const std::int32_t nStart = tupletchunk::ClampToInt(std::int64_t(nLeft) - SpanBefore(nSpacing));
    const std::int32_t nEnd = tupletchunk::ClampToInt(std::int64_t(nRight) + SpanAfter(nSpacing));
    context.DrawTupletBracket(nStart, pData->GetLeftHeight(), nLeft, nRight, nEnd,
                              pData->GetEffectiveRightHeight(nStyle), pData->GetTupletText(), nStyle, bTablature,
                              CTupletChunkData::GetInsideBracket(pOptions));
    context.PopColors(1);
}

bool CTupletChunk::CanApplyTool(const ChunkHitRect*, std::uint32_t nEditFlags, int nToolId, bool bForce)
{
    if (bForce)
        return true;
    // Tool 0 or the tool of any tuplet kind may delete, whether or not it is the kind of this
    // tuplet. The septuplet has a test of its own and does not depend on the range.
    if ((nEditFlags & kToolModeDelete)
        && (nToolId == 0 || (nToolId >= kToolDuplet && nToolId <= kToolCustomRhythmicGroup)
            || nToolId == kToolSeptuplet))
        return true;
    if (nEditFlags & (kToolModeSelect | tupletchunk::kToolModeChangeVoice | kToolModeProperties))
        return true;
    // With the insert mode both flags must be set and no tool chosen.
    return (nEditFlags & kToolModeInsert) && (nEditFlags & kToolModeHiddenShown) && nToolId == 0;
}

int CTupletChunk::GetKindTool(const ChunkHitRect*)
{
    const CTupletChunkData* pData = GetTupletData();
    return pData ? TupletKindTool(pData->GetActualCount(), pData->GetNormalCount()) : kToolCustomRhythmicGroup;
}

void CTupletChunk::BuildHitRect(HitRectPool& pool, int x, int nSpacing, PoolIndexList& list, int)
{
    const CTupletChunkData* pData = GetTupletData();
    if (!pData)
        return;
    const std::int32_t nLeft = tupletchunk::ClampToInt(std::int64_t(x) + m_nStartX);
    // The right edge is widened by the end handle's offset, so the handle lies within the
    // rectangle.
    const std::int32_t nRight = tupletchunk::ClampToInt(std::int64_t(x) + m_nEndX + EndHandleOffset(nSpacing));
    const std::int32_t nLeftHeight = pData->GetLeftHeight();
    const std::int32_t nRightHeight = pData->GetEffectiveRightHeight(GetBracketStyle());
    // A margin of 512 on either side gives a level bracket an area to hit: heights of 1000 and
    // 1400 give 488 to 1912. Taking the smaller and the larger height keeps the edges in order
    // whichever way the bracket slopes.
    const std::int32_t nTop = tupletchunk::ClampToInt(std::int64_t(std::min(nLeftHeight, nRightHeight)) - 512);
    const std::int32_t nBottom = tupletchunk::ClampToInt(std::int64_t(std::max(nLeftHeight, nRightHeight)) + 512);
    const int nIndex = pool.Allocate();
    pool[nIndex].Set(this, nLeft, nTop, nRight, nBottom, nLeft);
    list.push_back(nIndex);
}

// --- creation --------------------------------------------------------------------------

CTupletChunkData* CreateLongChunk(EditTransaction* pTransaction, CMeasure* pBeginMeasure, std::int32_t nBeginPosition,
                                  CMeasure* pEndMeasure, std::int32_t nEndPosition)
{
    CStaff* pStaff = pBeginMeasure ? pBeginMeasure->GetStaff() : nullptr;
    if (!pStaff || !pEndMeasure)
        return nullptr;
    UINT* pCounter = pStaff->GetIdCounter();
    // The counter is raised before it is read, so 41 gives the id 42. Without a counter the answer
    // is 0, which the test below takes as failure.
    auto counterId = [pCounter]() -> std::uint32_t { return pCounter ? ++*pCounter : 0; };
    const std::uint32_t nId = pTransaction ? pTransaction->NewObjectId() : counterId();
    if (nId == 0)
        return nullptr;
    RecordLongChunkCreate(pTransaction, pStaff, tupletchunk::kTagData, nId, 0);
    // The record is looked up by its id to make sure it was really made; the anchors need it, so
    // they can only follow after this.
    auto* pData = dynamic_cast<CTupletChunkData*>(pStaff->FindLongChunkData(nId));
    if (!pData)
        return nullptr;
    // The anchors draw their ids where the data drew its own (a score
    // without an id counter of its own, as the clipboard's, has only the
    // transaction's).
    const std::uint32_t nBeginId = pTransaction ? pTransaction->NewObjectId() : counterId();
    RecordLongChunkEndCreate(pTransaction, pData, pBeginMeasure, tupletchunk::kTagBegin, nBeginId, nBeginPosition);
    const std::uint32_t nEndId = pTransaction ? pTransaction->NewObjectId() : counterId();
    RecordLongChunkEndCreate(pTransaction, pData, pEndMeasure, tupletchunk::kTagEnd, nEndId, nEndPosition);
    return pData;
}

} // namespace bv
