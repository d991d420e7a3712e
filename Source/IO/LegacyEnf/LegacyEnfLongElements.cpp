// The long elements of old ENF files: beams, ties, slurs, tuplets, trills,
// tempo, ottava, crescendo and hairpin lines and pedal lines. Each becomes a data object on the row's staff with the linked ids
// a current file's records give it; the score reader's linking pass binds
// them. A record whose partner (current event, stem or note, or the element
// its link id names) is missing is dropped.
#include "IO/LegacyEnf/LegacyEnfImporter.h"

#include "Score/Chunks/BeamChunk.h"
#include "Score/Chunks/DynamicLongChunk.h"
#include "Score/Chunks/LongChunk.h"
#include "Score/Chunks/LongPedalChunk.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/OttavaChunk.h"
#include "Score/Chunks/SlurChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/TempoLineChunk.h"
#include "Score/Chunks/TieChunk.h"
#include "Score/Chunks/TrillChunk.h"
#include "Score/Chunks/TupletChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Staff.h"

#include <algorithm>
#include <limits>

namespace bv {

namespace {

// Heights of long elements carry the own-staff bit.
constexpr std::int32_t kLongStaffBit = 0x8000000;
// Linked-id row of a stem that names its beam.
constexpr int kStemLongRow = 1;
// The linked-id row of a beam that is searched for a stem before that stem is added.
constexpr int kBeamMemberRow = 2;

// Turns a y of the old file into a long element's height. One line spacing makes 512 units and a
// larger y gives a smaller value: with y and nSpacing both 609 the result is 8390656 - 512 =
// 8390144, plus the staff bit. The product is formed in 64 bits so that a large y cannot overflow,
// and nSpacing must not be 0.
std::int32_t LongVertical(std::int32_t y, std::int32_t nSpacing)
{
    return static_cast<std::int32_t>(8390656 - (std::int64_t(y) * 512) / nSpacing) | kLongStaffBit;
}

// A position next to another, kept in range.
std::int32_t Beside(std::int32_t nPosition, int nStep)
{
    // The sum is taken in 64 bits, so a step from the largest or smallest position stays at that
    // limit instead of overflowing.
    const std::int64_t n = std::int64_t(nPosition) + nStep;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(n, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

} // namespace

// Sizes the link lists first, then records the ids in both directions, so that the staff names the
// element and the element names the staff. The caller still has to supply the anchors or members.
template <class T, class... Args>
T* LegacyEnfImporter::MakeLongData(const Row& row, const LegacyRecord& record, Args&&... args)
{
    // ConvertRow only converts rows whose staff exists.
    CStaff* pStaff = m_staves[static_cast<std::size_t>(row.staffIndex)];
    T* pData = Make<T>(std::forward<Args>(args)...);
    pData->SizeLinkLists();
    pData->SetLinkStaffId(pStaff->GetId());
    pStaff->AddLongChunkId(pData->GetId());
    // Records of versions below 285 have no flags byte and are read with flags 0, so their
    // elements are not hidden here.
    if (record.flags & 2)
        pData->SetHidden(true);
    return pData;
}

// Ties an anchor to its data and to a measure the caller has already chosen. The measure and the
// anchor name each other, and both sides must change together when an anchor moves, as
// MoveTupletEnd does.
CLongChunkEnd* LegacyEnfImporter::MakeAnchorIn(CMeasure* pMeasure, CLongChunkData* pData, std::int32_t nPosition,
                                               const char* tag)
{
    auto* pAnchor = Make<CLongChunkEnd>(EnfTag(tag));
    pAnchor->SizeLinkLists();
    pAnchor->LinkedIdRow(1)[0] = pData->GetId();
    pAnchor->SetLinkedOwnerId(pMeasure->GetId());
    pMeasure->AddLinkedChunkId(pAnchor->GetId());
    pAnchor->StorePosition(nPosition);
    return pAnchor;
}

// Finds the measure from x alone and returns null when the row has no measure for that bar;
// CreateLongAnchors then stores id 0 for that end.
CLongChunkEnd* LegacyEnfImporter::MakeAnchor(const Row& row, CLongChunkData* pData, std::int32_t x, const char* tag)
{
    const int nBar = BarOf(x);
    MeasureSlot* pSlot = MeasureFor(row, nBar);
    return pSlot ? MakeAnchorIn(pSlot->measure, pData, PositionIn(x, nBar, *pSlot), tag) : nullptr;
}

void LegacyEnfImporter::CreateLongAnchors(const Row& row, CLongChunkData* pData, std::int32_t xs, std::int32_t xe,
                                          const char* startTag, const char* endTag)
{
    // Each end looks up its own bar, so an element may begin in one measure and end in a later
    // one.
    CLongChunkEnd* pBegin = MakeAnchor(row, pData, xs, startTag);
    CLongChunkEnd* pEnd = MakeAnchor(row, pData, xe, endTag);
    // An element without both anchors is incomplete and goes after reading.
    pData->SetLinkAnchorIds(pBegin ? pBegin->GetId() : 0, pEnd ? pEnd->GetId() : 0);
}

// Adds the current stem to the beam its link id names. The stem's record must therefore have been
// converted before this one, and the beam's opening record before its continuations.
void LegacyEnfImporter::ConvertBeamMember(const LegacyRecord& record, std::int32_t nSpacing)
{
    const auto it = m_beams.find(record.linkId);
    if (it == m_beams.end() || !m_pStem)
        return;
    CBeamChunkData* pBeam = it->second;
    // A stem joins a beam once.
    if (pBeam->HasLinkedId(kBeamMemberRow, m_pStem->GetId()))
        return;
    pBeam->AddLinkMemberId(m_pStem->GetId());
    // The stem's direction decides which of its two stored ends gives the beam height: y1 for a
    // stem pointing down, y2 otherwise.
    const std::int32_t v = LongVertical(m_bStemDown ? m_nStemY1 : m_nStemY2, nSpacing);
    // The count already includes the stem just added. The first member sets the start height and
    // every later one overwrites the end height, so with three stems the end comes from the third.
    if (pBeam->CountLinkMembers() == 1)
        pBeam->SetStartPosition(v);
    else
        pBeam->SetEndPosition(v);
    m_pStem->LinkedIdRow(kStemLongRow).push_back(pBeam->GetId());
}

void LegacyEnfImporter::ConvertTuplet(const LegacyRecord& record, const Row& row, std::int32_t nSpacing)
{
    // The anchors go into the current event's measure, which must be one of
    // the tuplet's own staff.
    if (!m_pEvent || !m_pEventMeasure || m_nEventStaff != row.staffIndex)
        return;
    auto* pTuplet = MakeLongData<CTupletChunkData>(row, record);
    // Both ends get the height midway between the record's y1 and y2, which makes the bracket
    // level.
    const std::int32_t v = LongVertical((record.y1 + record.y2) / 2, nSpacing);
    pTuplet->SetParam(0, v);
    pTuplet->SetParam(1, v);
    pTuplet->SetRatio(record.a, record.b, CString(record.GetTupletText().c_str()));
    if (m_pStem)
        pTuplet->SetVoice(m_pStem->GetVoice());
    const std::int32_t nPosition = m_pEvent->GetPosition();
    // The anchors enclose the current event by one unit on either side: an event at 480 gets them
    // at 479 and 481. Later continuation records move only the end.
    CLongChunkEnd* pBegin = MakeAnchorIn(m_pEventMeasure, pTuplet, Beside(nPosition, -1), "tup[");
    CLongChunkEnd* pEnd = MakeAnchorIn(m_pEventMeasure, pTuplet, Beside(nPosition, 1), "tup]");
    pTuplet->SetLinkAnchorIds(pBegin->GetId(), pEnd->GetId());
    m_tupletEnds[record.linkId] = TupletEnd{pEnd, m_pEventMeasure, row.staffIndex};
}

// Each continuation record pulls the end anchor to just behind the event current at that time, so
// the last one read decides where the tuplet ends. An event on another staff leaves the anchor
// where it was.
void LegacyEnfImporter::MoveTupletEnd(const LegacyRecord& record)
{
    const auto it = m_tupletEnds.find(record.linkId);
    if (it == m_tupletEnds.end() || !m_pEvent || !m_pEventMeasure || m_nEventStaff != it->second.staffIndex)
        return;
    TupletEnd& end = it->second;
    // Exactly one measure lists the anchor: the one it moves to.
    if (end.measure != m_pEventMeasure) {
        end.measure->RemoveLinkedChunkId(end.anchor->GetId());
        m_pEventMeasure->AddLinkedChunkId(end.anchor->GetId());
        end.anchor->SetLinkedOwnerId(m_pEventMeasure->GetId());
        end.measure = m_pEventMeasure;
    }
    // This also runs when the measure is unchanged, because the new event lies elsewhere in the
    // same measure.
    end.anchor->StorePosition(Beside(m_pEvent->GetPosition(), 1));
}

// Links the step and its line in both directions, then hands the step over to be placed in the
// row's measure at x.
void LegacyEnfImporter::MakePedalStep(const Row& row, CLongPedalChunkData* pData, std::int32_t x,
                                      const LegacyRecord& record)
{
    auto* pStep = Make<CLongPedalStepChunk>();
    pStep->SizeLinkLists();
    pStep->LinkedIdRow(1)[0] = pData->GetId();
    pData->AddLinkMemberId(pStep->GetId());
    AttachMeasureChunk(pStep, row, x, record);
}

// Opening records create the data and store it under their link id; continuation records look it
// up there, so file order matters. True means the tag was recognised, even if the record was
// dropped for want of a partner.
bool LegacyEnfImporter::ConvertLongRecord(const LegacyRecord& record, const Row& row, std::int32_t nSpacing)
{
    if (record.Is("beam")) {
        m_beams[record.linkId] = MakeLongData<CBeamChunkData>(row, record);
        // The opening record also stands for the first member, so the current stem joins at once.
        ConvertBeamMember(record, nSpacing);
    } else if (record.Is("bea~")) {
        ConvertBeamMember(record, nSpacing);
    } else if (record.Is("tieb")) {
        if (!m_pNote)
            return true;
        auto* pTie = MakeLongData<CTieChunkData>(row, record);
        m_ties[record.linkId] = pTie;
        // The property is 1 when the first inner point has a larger y than the start point, for
        // example 120 against 100.
        pTie->SetProperty(kTiePropertyBelow, record.points[0].y < record.points[1].y ? 1 : 0);
        // The flags run opposite ways on the two objects: the first note fills the tie's true side
        // and its own false side, and the closing record does the reverse.
        pTie->SetLinkNoteId(true, m_pNote->GetId());
        m_pNote->SetTieLinkId(false, pTie->GetId());
    } else if (record.Is("tie-")) {
        const auto it = m_ties.find(record.linkId);
        if (!m_pNote || it == m_ties.end())
            return true;
        it->second->SetLinkNoteId(false, m_pNote->GetId());
        m_pNote->SetTieLinkId(true, it->second->GetId());
    } else if (record.Is("slur")) {
        auto* pSlur = MakeLongData<CSlurChunkData>(row, record);
        pSlur->SetVoice(record.GetVoice());
        // The start anchor is set one line spacing to the left of the record's x1.
        CreateLongAnchors(row, pSlur, record.x1 - nSpacing, record.x2, "slu[", "slu]");
        const auto& p = record.points;
        std::int32_t v[4] = {};
        for (int i = 0; i < 4; ++i)
            v[i] = LongVertical(p[static_cast<std::size_t>(i)].y, nSpacing);
        // The end points keep their x and take only a height. The inner points are stored as
        // distances from the nearer end, where the staff bit cancels out. The second one's x is
        // counted from the inner point to the end: 1700 and 2000 give 300, not -300.
        CPoint first = pSlur->GetControlPoint(0);
        first.y = v[0];
        CPoint last = pSlur->GetControlPoint(3);
        last.y = v[3];
        pSlur->SetControlPoint(0, first);
        pSlur->SetControlPoint(1, CPoint(p[1].x - p[0].x, v[1] - v[0]));
        pSlur->SetControlPoint(2, CPoint(p[3].x - p[2].x, v[2] - v[3]));
        pSlur->SetControlPoint(3, last);
    } else if (record.Is("tupl")) {
        ConvertTuplet(record, row, nSpacing);
    } else if (record.Is("tup~")) {
        MoveTupletEnd(record);
    } else if (record.Is("tril")) {
        auto* pTrill = MakeLongData<CTrillChunkData>(row, record);
        pTrill->SetAccidental(record.GetTrillAccidental());
        pTrill->SetVoice(record.GetVoice());
        pTrill->SetBasePitch(LongVertical(record.y2, nSpacing));
        CreateLongAnchors(row, pTrill, record.x1, record.x2, "tri[", "tri]");
    } else if (record.Is("acct") || record.Is("ritt")) {
        // Both tags share one class and the same anchor tags; only this kind number tells them
        // apart afterwards.
        const int nKind = record.Is("ritt") ? 9 : (record.kind == 4 ? 3 : 4);
        auto* pTempo = MakeLongData<CAccelerandoChunkData>(row, record, nKind);
        pTempo->SetBasePitch(LongVertical(record.y2, nSpacing));
        CreateLongAnchors(row, pTempo, record.x1, record.x2, "acc[", "acc]");
    } else if (record.Is("all8")) {
        auto* pOttava = MakeLongData<CAll8ChunkData>(row, record, record.kind == 4096 ? 5 : 6);
        pOttava->SetVoice(record.GetVoice());
        pOttava->SetBasePitch(LongVertical(record.y2, nSpacing));
        CreateLongAnchors(row, pOttava, record.x1, record.x2, "al8[", "al8]");
    } else if (record.Is("cres")) {
        auto* pWords = MakeLongData<CCrescendoChunkData>(row, record, record.kind == 1 ? 1 : 2);
        pWords->SetVoice(record.GetVoice());
        pWords->SetBasePitch(LongVertical(record.y2, nSpacing));
        CreateLongAnchors(row, pWords, record.x1, record.x2, "cre[", "cre]");
    } else if (record.Is("dyna")) {
        auto* pHairpin = MakeLongData<CHairpinChunkData>(row, record, record.kind == 1 ? 1 : 2);
        pHairpin->SetVoice(record.GetVoice());
        // A hairpin takes the middle of its rectangle as its height, while the other lines here
        // use y2.
        pHairpin->SetBasePitch(LongVertical((record.y1 + record.y2) / 2, nSpacing));
        CreateLongAnchors(row, pHairpin, record.x1, record.x2, "dyn[", "dyn]");
    } else if (record.Is("pedd")) {
        auto* pPedal = MakeLongData<CLongPedalChunkData>(row, record, record.kind == 16 ? 8 : 7);
        // The step count and the left x are kept because the continuation records give only an
        // index and a distance from that x.
        m_pedals[record.linkId] = PedalLine{pPedal, record.second, record.x1};
        MakePedalStep(row, pPedal, record.x1, record);
        MakePedalStep(row, pPedal, record.x2, record);
        pPedal->SetBasePitch(LongVertical(record.y2, nSpacing));
        pPedal->SetProperty0(Vertical(record.y1, nSpacing) - Vertical(record.y2, nSpacing));
    } else if (record.Is("ped^")) {
        const auto it = m_pedals.find(record.linkId);
        // The steps at x1 and x2 already exist, so only kind 16 adds more, and an index from steps
        // - 1 upward is ignored. With 4 steps, indices 0 to 2 pass; a line at 1000 and a distance
        // of 300 place the step at 1300.
        if (it != m_pedals.end() && record.kind == 16 && record.stepIndex < it->second.steps - 1)
            MakePedalStep(row, it->second.data, it->second.x1 + record.stepDx, record);
    } else {
        return false;
    }
    return true;
}

} // namespace bv
