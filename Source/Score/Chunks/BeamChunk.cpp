/*
 * Joins stems under a beam: one data object lists the member stems in score order, and its pieces
 * each hold the stems standing in that piece's bar. Stems enter through Link when a score is read
 * or through AddStem when it is edited; then members are sorted, the piece list is rebuilt and the
 * stems are handed out, in that order. Layout reads the two end heights, sets the chord stems
 * along the slope between them and builds line tables, which Draw later turns into full lines and
 * stubs. Edits of an end height go through COpBeamPitchEx while a transaction records, and
 * straight into the data otherwise.
 */
#include "Score/Chunks/BeamChunk.h"

#include "Score/Chunks/DurationChunk.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Chunks/TabStemChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/ChunkHitRect.h"
#include "Score/Model/EditTransaction.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/Measure.h"
#include "Score/Model/PasteAssociations.h"
#include "Score/Model/Staff.h"
#include "UI/Drawing/ScoreDrawContext.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>
#include <vector>

namespace bv {

namespace beamchunk {

// Helpers of this file only: internal, so the compiler may inline them.
namespace {

const std::uint32_t kTagData = EnfTag("bea-");
const std::uint32_t kTagPiece = EnfTag("bea~");
const std::uint32_t kTagStem = EnfTag("stem");
const std::uint32_t kTagTabStem = EnfTag("tstm");
// The row of a stem's record (either kind) that names its beam.
constexpr int kStemBeamRow = 1;
// The hit band of a piece.
constexpr std::int32_t kHitTop = 0x800C00;
constexpr std::int32_t kHitBottom = 0x800E00;
// Notes stay this many positions clear of the beam.
constexpr std::int32_t kClearance = 5;

// A null transaction counts as not recording. Callers use this to choose between performing an
// operation and changing the beam directly.
bool IsRecording(const EditTransaction* pTransaction)
{
    return pTransaction && pTransaction->IsRecording();
}

// Sums are formed in 64 bits and pinned here, so a result one above INT32_MAX stays at INT32_MAX
// instead of wrapping to a negative coordinate.
std::int32_t ClampToInt(std::int64_t n)
{
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(n, INT32_MIN, INT32_MAX));
}

bool IsStemTag(std::uint32_t tag)
{
    return tag == kTagStem || tag == kTagTabStem;
}

// Null for a tablature stem as well as for no stem. Layout and the end calculation rely on that to
// pass over members without a chord.
CStemChunk* AsStem(CChunk* pChunk)
{
    return pChunk && pChunk->GetTag() == kTagStem ? ChunkCast<CStemChunk>(pChunk) : nullptr;
}

const CStemChunk* AsStem(const CChunk* pChunk)
{
    return pChunk && pChunk->GetTag() == kTagStem ? ChunkCast<const CStemChunk>(pChunk) : nullptr;
}

// The stem's x in its bar: the stem line of a chord, else its event's x.
std::int32_t StemX(const CDurationChunk* pStem)
{
    if (!pStem)
        return 0;
    if (const CStemChunk* pChord = AsStem(pStem))
        return pChord->GetX(-1);
    const CVerticalEventChunk* pEvent = pStem->GetVerticalEvent();
    return pEvent ? pEvent->GetAbsoluteX() : 0;
}

// Tablature stems and a missing stem give 0, so the caller needs no test of its own.
std::int32_t StemEnd(const CDurationChunk* pStem)
{
    const CStemChunk* pChord = AsStem(pStem);
    return pChord ? pChord->GetStemEnd() : 0;
}

// Beam lines of a stem: eighth 1, sixteenth 2, ...
std::int32_t LineCount(const CDurationChunk* pStem)
{
    // Kind 5 gives 1 line and kind 6 gives 2. Kinds of 4 or less would come out at zero or below
    // and are held at 0.
    return pStem ? std::max(0, pStem->GetDurationKind() - 4) : 0;
}

// (bar index, event position); (-1, -1) without an event. The index of the
// last measure asked for is kept: a beam's members stand in few measures.
struct SortKeys
{
    std::pair<int, std::int32_t> operator()(const CChunk* pChunk)
    {
        const auto* pStem = ChunkCast<const CDurationChunk>(pChunk);
        const CVerticalEventChunk* pEvent = pStem ? pStem->GetVerticalEvent() : nullptr;
        // Missing data gives index -1 rather than a failure, so such a member sorts ahead of those
        // standing in bars numbered from 0.
        if (!pEvent)
            return {-1, -1};
        const CMeasure* pMeasure = pEvent->GetMeasure();
        if (!pMeasure)
            return {-1, pEvent->GetPosition()};
        // The measure is compared by address, so one SortKeys object should serve a single pass,
        // during which the bars do not change.
        if (pMeasure != pLastMeasure) {
            pLastMeasure = pMeasure;
            nLastIndex = pMeasure->GetIndex();
        }
        return {nLastIndex, pEvent->GetPosition()};
    }

    const CMeasure* pLastMeasure = nullptr;
    int nLastIndex = -1;
};

// Bits of nValue outside kBeamValueBits are dropped first, so staff bits it already carried cannot
// mix with the new ones.
std::int32_t WithBits(std::int32_t nBits, std::int32_t nValue)
{
    return nBits | (nValue & kBeamValueBits);
}

} // namespace

} // namespace beamchunk

// --- CBeamChunkData ----------------------------------------------------------------

CBeamChunkData::CBeamChunkData(std::uint32_t id) : CLongChunkData(beamchunk::kTagData, id)
{
    // A length of -1 stands until a real one is known. Layout and Draw both replace a length below
    // 1 with 1.
    m_nLength = -1;
}

CBeamChunkData::~CBeamChunkData()
{
    // Each member lets go (it forgets this beam through ForgetStem).
    const std::vector<CChunk*> members = m_members;
    // The walk needs the copy, because detaching a stem erases it from m_members. Stems that name
    // another beam are skipped, so that their link survives.
    for (CChunk* pMember : members) {
        if (auto* pStem = ChunkCast<CDurationChunk>(pMember); pStem && pStem->GetBeam() == this)
            pStem->AttachToLongData(nullptr);
    }
    m_members.clear();
    // Chords may still point at these pieces. Clearing the stems takes those pointers back.
    for (CLongChunk* pPiece : m_pieces)
        static_cast<CBeamChunk*>(pPiece)->ClearStems();
}

// One changed member is not enough: the count must reach two. With three members of which one is
// changed the answer is false, with two changed it is true.
bool CBeamChunkData::IsChanged() const
{
    int nChanged = 0;
    for (const CChunk* pMember : m_members) {
        if (pMember->IsChanged() && ++nChanged >= 2)
            return true;
    }
    return false;
}

// Reads in the order WriteBody writes: base data, member ids, start, end. Only ids arrive here;
// the stems themselves are bound later, in Link.
void CBeamChunkData::Read(EnfStreamReader& reader)
{
    CLongChunkData::Read(reader);
    reader.ReadIdList(LinkedIdRow(2));
    m_nStart = reader.ReadI32();
    m_nEnd = reader.ReadI32();
}

void CBeamChunkData::WriteBody(EnfStreamWriter& writer, bool bSelectionOnly)
{
    CLongChunkData::WriteBody(writer, bSelectionOnly);
    // The count field has 16 bits. Capping the count before the loop keeps it equal to the number
    // of ids that follow: 70000 members would write 65535 and as many ids.
    const std::size_t nCount = std::min<std::size_t>(m_members.size(), 0xFFFF);
    writer.WriteU16(static_cast<std::uint16_t>(nCount));
    for (std::size_t i = 0; i < nCount; ++i)
        writer.WriteU32(m_members[i]->GetId());
    writer.WriteI32(m_nStart);
    writer.WriteI32(m_nEnd);
}

void CBeamChunkData::Link(CScoreObject* pObject)
{
    if (!pObject)
        return;
    if (beamchunk::IsStemTag(pObject->GetTag())) {
        // The beam binds its stems itself, both links at once: a stem joins
        // when both records name each other, and one beam only. A link held
        // on one side alone would outlive its partner when the reader drops
        // an object that no part owns. A repeated id still gives one member.
        auto* pStem = ChunkCast<CDurationChunk>(pObject->AsChunk());
        // HasLinkedId is asked on both sides, so a one-sided record is turned away. The GetBeam
        // test refuses a stem that is already bound, and the search refuses one that is already
        // listed.
        if (!pStem || !HasLinkedId(2, pStem->GetId()) || !pStem->HasLinkedId(beamchunk::kStemBeamRow, GetId())
            || pStem->GetBeam() || std::find(m_members.begin(), m_members.end(), pStem) != m_members.end())
            return;
        if (pStem->GetTag() == beamchunk::kTagStem) {
            if (auto* pNoteStem = dynamic_cast<CStemChunk*>(pStem))
                pNoteStem->SetBeamLink(this);
        } else if (auto* pTabStem = dynamic_cast<CTabulatureStemChunk*>(pStem)) {
            pTabStem->SetBeamLink(this);
        }
        // The list follows the stem's own link: if neither setter ran or the link did not take,
        // the stem is not listed.
        if (pStem->GetBeam() == this)
            m_members.push_back(pStem);
        return;
    }
    CLongChunkData::Link(pObject);
}

void CBeamChunkData::AfterLoad()
{
    // A stem that names another beam (or none) would leave a link behind
    // that nothing clears.
    m_members.erase(std::remove_if(m_members.begin(), m_members.end(),
                                   [this](const CChunk* pMember) { return pMember->GetBeam() != this; }),
                    m_members.end());
    // Link appends members in the order the objects are presented, so score order is established
    // here.
    if (m_members.size() > 1)
        SortMembers();
}

void CBeamChunkData::SortMembers()
{
    // Members already in order stay as they are.
    beamchunk::SortKeys sortKey;
    {
        std::pair<int, std::int32_t> previous{};
        bool bSorted = true;
        for (std::size_t i = 0; i < m_members.size() && bSorted; ++i) {
            const std::pair<int, std::int32_t> key = sortKey(m_members[i]);
            // previous starts as (0, 0), so without the i == 0 test a first key of (-1, -1) would
            // look out of order. Equal keys count as sorted.
            bSorted = i == 0 || !(key < previous);
            previous = key;
        }
        if (bSorted)
            return;
    }
    // Each member's key once.
    std::vector<std::pair<std::pair<int, std::int32_t>, CChunk*>> keyed;
    keyed.reserve(m_members.size());
    for (CChunk* pMember : m_members)
        keyed.emplace_back(sortKey(pMember), pMember);
    const auto byKey = [](const auto& a, const auto& b) { return a.first < b.first; };
    // The stable sort keeps members with the same bar and position in their present order, so
    // repeated rebuilds do not swap them.
    std::stable_sort(keyed.begin(), keyed.end(), byKey);
    for (std::size_t i = 0; i < keyed.size(); ++i)
        m_members[i] = keyed[i].second;
}

// The first member decides for the whole beam, and a beam without members counts as hidden.
bool CBeamChunkData::IsHidden() const
{
    const CChunk* pFirst = GetFirstMember();
    return pFirst ? pFirst->IsHidden() : true;
}

// Members are sorted first because the distribution walks members and pieces side by side. No
// layout follows here, so callers that need new heights must ask for one.
void CBeamChunkData::RebuildPieces()
{
    if (m_members.size() > 1)
        SortMembers();
    // The shared rebuild lays the element out; a beam does not.
    m_bRebuilding = true;
    RebuildPieceList();
    m_bRebuilding = false;
    RedistributeStems();
}

// Makes the same walk as RedistributeStems without changing anything, and compares. With stems a
// and b in bar 4 and c in bar 5, it expects a and b in places 0 and 1 of the first piece and c in
// place 0 of the second.
bool CBeamChunkData::StemsDistributed() const
{
    std::size_t nMember = 0;
    std::size_t nPiece = 0;
    std::size_t nInPiece = 0;
    while (nMember < m_members.size() && nPiece < m_pieces.size()) {
        auto* pStem = ChunkCast<CDurationChunk>(m_members[nMember]);
        const auto* pPiece = static_cast<const CBeamChunk*>(m_pieces[nPiece]);
        const std::vector<CDurationChunk*>& stems = pPiece->GetStems();
        if (pStem && pStem->GetMeasure() == pPiece->GetMeasure()) {
            if (pStem->GetBeam() == this) {
                // A piece holds each stem once (AddStem): a member listed
                // twice finds another stem in its second place.
                if (nInPiece >= stems.size() || stems[nInPiece] != pStem)
                    return false;
                // The list alone is not proof: the chord must also point back to this piece, or
                // the stems are handed out again.
                if (const CStemChunk* pChord = beamchunk::AsStem(pStem); pChord && pChord->GetBeamPiece() != pPiece)
                    return false;
                ++nInPiece;
            }
            ++nMember;
        } else {
            // The member belongs further on, so this piece is finished. A stem left over in it
            // beyond those counted means the distribution is stale.
            if (stems.size() != nInPiece)
                return false;
            ++nPiece;
            nInPiece = 0;
        }
    }
    // The piece the walk stopped in holds what it was handed, the rest none.
    for (; nPiece < m_pieces.size(); ++nPiece, nInPiece = 0) {
        if (static_cast<const CBeamChunk*>(m_pieces[nPiece])->GetStems().size() != nInPiece)
            return false;
    }
    return true;
}

// Stops early when the pieces already hold the right stems, which spares the chords having their
// piece pointers cleared and set again.
void CBeamChunkData::RedistributeStems()
{
    if (StemsDistributed())
        return;
    for (CLongChunk* pPiece : m_pieces)
        static_cast<CBeamChunk*>(pPiece)->ClearStems();
    std::size_t nMember = 0;
    std::size_t nPiece = 0;
    while (nMember < m_members.size() && nPiece < m_pieces.size()) {
        auto* pStem = ChunkCast<CDurationChunk>(m_members[nMember]);
        CBeamChunk* pPiece = static_cast<CBeamChunk*>(m_pieces[nPiece]);
        // Both lists must run in the same bar order. A piece is passed for good once a member does
        // not match it, so a member whose bar has no piece uses up the remaining pieces.
        if (pStem && pStem->GetMeasure() == pPiece->GetMeasure()) {
            // Only a stem that names this beam may point back to a piece.
            if (pStem->GetBeam() == this)
                pPiece->AddStem(pStem);
            ++nMember;
        } else {
            ++nPiece;
        }
    }
}

// Sets chord stem ends on the straight line from start to end. While layout is held it just notes
// that one is due, and during a rebuild or without pieces it does nothing.
void CBeamChunkData::Layout()
{
    if (m_bLayoutHeld) {
        m_bLayoutDue = true;
        return;
    }
    if (m_bRebuilding || m_pieces.empty())
        return;
    LayoutPieceSums();
    CDurationChunk* pFirst = GetMember(0);
    CDurationChunk* pLast = GetMember(m_members.size() - 1);
    // Both values are read before the loop below changes the stem ends, so they describe the
    // heights the stems had before this pass.
    m_nFirstStemEnd = beamchunk::StemEnd(pFirst);
    m_nEndRise = beamchunk::ClampToInt(std::int64_t(beamchunk::StemEnd(pLast)) - m_nFirstStemEnd);
    const double dRange = double(m_nEnd) - double(m_nStart);
    // A length of zero or less becomes 1, which keeps the division below defined.
    const double dLength = m_nLength > 0 ? double(m_nLength) : 1.0;
    for (CLongChunk* pPieceBase : m_pieces) {
        auto* pPiece = static_cast<CBeamChunk*>(pPieceBase);
        if (pPiece->GetStems().empty())
            continue;
        // Distances count from the first stem of the beam. A piece with a span before it already
        // has that offset included, so nothing is subtracted there.
        const std::int64_t d = pPiece->GetRawSpanBefore() != 0 ? 0 : beamchunk::StemX(pPiece->GetFirstStem());
        // The loop runs over a copy of the list, so it stays valid even if setting a height
        // changes the piece's stems.
        for (CDurationChunk* pStem : std::vector<CDurationChunk*>(pPiece->GetStems())) {
            CStemChunk* pChord = beamchunk::AsStem(pStem);
            if (!pChord)
                continue;
            // Take start 1000, end 1600, length 300. In the first piece, with its first stem at x
            // 50, a chord at 150 lies 100 along, rises 200 and ends at 1200. In a later piece with
            // a span of 200 before it, a chord at x 40 lies 240 along, rises 480 and ends at 1480.
            const double dAlong = double(std::int64_t(pPiece->GetRawSpanBefore()) + pChord->GetX(-1) - d);
            const double dRise = std::trunc(dAlong * dRange / dLength);
            // The rise is clamped while still a double, because converting a double that does not
            // fit the integer type is undefined.
            pChord->SetStemEnd(beamchunk::ClampToInt(std::int64_t(m_nStart) +
                                                     static_cast<std::int64_t>(
                                                         std::clamp(dRise, double(INT32_MIN), double(INT32_MAX)))));
        }
    }
    if (!m_bTablesHeld)
        BuildTables();
}

// Gives each piece a table with one entry per stem and one more at either end. The outer entries
// stand for the nearest stems in earlier and later pieces, so lines can run on across a bar line
// or a piece without stems.
void CBeamChunkData::BuildTables()
{
    for (std::size_t p = 0; p < m_pieces.size(); ++p) {
        auto* pPiece = static_cast<CBeamChunk*>(m_pieces[p]);
        CDurationChunk* pLeft = nullptr;
        // The decrement sits in the condition because the index is unsigned: the walk ends after
        // index 0, and for the first piece it does not start.
        for (std::size_t q = p; q-- > 0;) {
            if ((pLeft = static_cast<CBeamChunk*>(m_pieces[q])->GetLastStem()) != nullptr)
                break;
        }
        CDurationChunk* pRight = nullptr;
        for (std::size_t q = p + 1; q < m_pieces.size(); ++q) {
            if ((pRight = static_cast<CBeamChunk*>(m_pieces[q])->GetFirstStem()) != nullptr)
                break;
        }
        const std::vector<CDurationChunk*>& stems = pPiece->GetStems();
        std::vector<BeamTableEntry> table(stems.size() + 2);
        if (pLeft) {
            table.front().right = beamchunk::LineCount(pLeft);
            table.front().count = table.front().right;
        }
        if (pRight) {
            table.back().left = beamchunk::LineCount(pRight);
            table.back().count = table.back().left;
            // The right-hand neighbour is placed at the full width of this piece, since its own x
            // belongs to another bar.
            table.back().x = beamchunk::ClampToInt(std::int64_t(pPiece->GetEndX()) - pPiece->GetStartX());
        }
        for (std::size_t i = 0; i < stems.size(); ++i) {
            BeamTableEntry& entry = table[i + 1];
            entry.x = beamchunk::StemX(stems[i]);
            entry.count = beamchunk::LineCount(stems[i]);
            // Parameter value 0 asks for the stub on the left, any other value for the right. It
            // matters further down, where no neighbour settles the side.
            entry.leftStub = stems[i]->GetParam(kParamHalfBeamSide) == 0 ? 1 : 0;
        }
        for (std::size_t i = 1; i + 1 < table.size(); ++i) {
            BeamTableEntry& entry = table[i];
            // Two neighbours share as many lines as the smaller count. An eighth, a sixteenth and
            // an eighth have counts 1, 2, 1, so the middle stem gets 1 on both sides.
            entry.left = std::min(table[i - 1].count, entry.count);
            entry.right = std::min(table[i + 1].count, entry.count);
        }
        // Partial beams: the surplus lines go to one side as a stub.
        for (std::size_t i = 1; i + 1 < table.size(); ++i) {
            BeamTableEntry& entry = table[i];
            // When one side already carries the full count, no line is left over. In the 1, 2, 1
            // case both sides carry 1, so one line still needs a side.
            if (entry.count <= entry.left || entry.count <= entry.right)
                continue;
            const bool bLastOfPiece = i + 2 == table.size();
            const bool bFirstOfPiece = i == 1;
            // At the outer end of the beam the stub must point inwards, which overrules the stem's
            // own setting. A piece's lone stem with no neighbours meets this test first and gets
            // its stub on the left.
            if (bLastOfPiece && table.back().left == 0)
                entry.left = entry.count;
            else if (bFirstOfPiece && table.front().right == 0)
                entry.right = entry.count;
            else if (!entry.leftStub)
                entry.right = entry.count;
            else
                entry.left = entry.count;
        }
        pPiece->SetTable(std::move(table));
    }
}

// Pieces alone are enough here, unlike in IsValid, which asks for two members.
bool CBeamChunkData::IsComplete() const
{
    return !m_members.empty() || !m_pieces.empty();
}

void CBeamChunkData::AttachEnd(CLongChunkEnd*) {}

bool CBeamChunkData::Delete(EditTransaction* pTransaction, int)
{
    const bool bRecording = beamchunk::IsRecording(pTransaction);
    if (bRecording) {
        // Old and new height are the same in these two operations. They put the present heights on
        // record, so that their inverses set those heights again.
        pTransaction->Perform(new COpBeamPitchEx(this, true, m_nStart));
        pTransaction->Perform(new COpBeamPitchEx(this, false, m_nEnd));
    }
    // Bounded: a member that does not leave ends the walk.
    std::size_t nLeft = m_members.size();
    // Members leave from the back. If the recorded detachment leaves the same member in last
    // place, RemoveMember takes it out directly.
    while (!m_members.empty() && nLeft-- > 0) {
        CChunk* pMember = m_members.back();
        DetachMember(pTransaction, pMember);
        if (!m_members.empty() && m_members.back() == pMember)
            RemoveMember(pMember);
    }
    if (bRecording)
        return pTransaction->Perform(new COpLongChunkDel(this));
    return DestroyLongChunkData(this);
}

void CBeamChunkData::CollectPieces(std::vector<CMeasureChunk*>& segments)
{
    segments.insert(segments.end(), m_pieces.begin(), m_pieces.end());
}

int CBeamChunkData::GetVoice() const
{
    const CChunk* pFirst = GetFirstMember();
    return pFirst ? pFirst->GetVoice() : -1;
}

bool CBeamChunkData::IsValid() const
{
    return m_members.size() > 1;
}

// The result tells whether the stem now names this beam, not merely that the call was accepted.
// Chunks other than the two stem kinds are refused.
bool CBeamChunkData::AttachChunk(CChunk* pChunk)
{
    auto* pStem = ChunkCast<CDurationChunk>(pChunk);
    if (!pStem || !beamchunk::IsStemTag(pStem->GetTag()))
        return false;
    AddStem(pStem);
    return pStem->GetBeam() == this;
}

bool CBeamChunkData::DetachChunk(CChunk* pChunk)
{
    if (!pChunk || std::find(m_members.begin(), m_members.end(), pChunk) == m_members.end())
        return false;
    RemoveMember(pChunk);
    return true;
}

CLongChunk* CBeamChunkData::CreatePiece(std::uint32_t nId)
{
    return new CBeamChunk(this, nId);
}

CMeasure* CBeamChunkData::GetMemberMeasure(const CChunk* pMember) const
{
    const auto* pStem = ChunkCast<const CDurationChunk>(pMember);
    return pStem ? pStem->GetMeasure() : nullptr;
}

std::int32_t CBeamChunkData::GetMemberX(const CChunk* pMember) const
{
    return beamchunk::StemX(ChunkCast<const CDurationChunk>(pMember));
}

bool CBeamChunkData::IsFirstPiece(const CLongChunk* pPiece) const
{
    return pPiece && !m_pieces.empty() && m_pieces.front() == pPiece;
}

bool CBeamChunkData::IsLastPiece(const CLongChunk* pPiece) const
{
    return pPiece && !m_pieces.empty() && m_pieces.back() == pPiece;
}

// The id comes from the transaction, or without one from the staff's counter, raised before use.
// An id of 0 means none was available and gives null. The new beam is looked up by id afterwards
// because creation reports just success or failure.
CBeamChunkData* CBeamChunkData::Create(EditTransaction* pTransaction, CStaff* pStaff)
{
    if (!pStaff)
        return nullptr;
    std::uint32_t nId = 0;
    if (pTransaction) {
        nId = pTransaction->NewObjectId();
    } else if (UINT* pCounter = pStaff->GetIdCounter()) {
        nId = ++*pCounter;
    }
    if (nId == 0 || !RecordLongChunkCreate(pTransaction, pStaff, beamchunk::kTagData, nId, 0))
        return nullptr;
    return dynamic_cast<CBeamChunkData*>(pStaff->FindLongChunkData(nId));
}

// Runs twice for a new stem: the outer call stores the link, which leads back here, and the inner
// call finds the link in place and does the listing and rebuilding below.
void CBeamChunkData::AddStem(CDurationChunk* pStem)
{
    if (!pStem)
        return;
    // A stem that named another beam stores this one and comes back here.
    if (pStem->AttachToLongData(this))
        return;
    // A stem that did not take the link is not listed, which keeps m_members in step with what the
    // stems say.
    if (pStem->GetBeam() != this)
        return;
    if (std::find(m_members.begin(), m_members.end(), pStem) == m_members.end())
        m_members.push_back(pStem);
    RebuildPieces();
}

// Cutting the stem's link may already have led to ForgetStem. Calling it again does no harm, and
// it also clears a listed member that names another beam.
void CBeamChunkData::RemoveMember(CChunk* pChunk)
{
    if (!pChunk)
        return;
    if (auto* pStem = ChunkCast<CDurationChunk>(pChunk); pStem && pStem->GetBeam() == this)
        pStem->AttachToLongData(nullptr);
    ForgetStem(pChunk, true);
}

// Removes the stem from the list and the pieces but leaves its link to the beam alone. Callers
// that take out several stems can pass false and rebuild once at the end.
void CBeamChunkData::ForgetStem(const CChunk* pStem, bool bRebuild)
{
    m_members.erase(std::remove(m_members.begin(), m_members.end(), pStem), m_members.end());
    for (CLongChunk* pPiece : m_pieces)
        static_cast<CBeamChunk*>(pPiece)->RemoveStem(pStem);
    if (bRebuild)
        RebuildPieces();
}

// The recorded path leaves both the change and the layout to the operation's Execute. The direct
// path must do the two steps itself, in this order.
void CBeamChunkData::SetStart(EditTransaction* pTransaction, std::int32_t nPosition)
{
    if (beamchunk::IsRecording(pTransaction)) {
        pTransaction->Perform(new COpBeamPitchEx(this, true, nPosition));
        return;
    }
    SetStartPosition(nPosition);
    Layout();
}

void CBeamChunkData::SetEnd(EditTransaction* pTransaction, std::int32_t nPosition)
{
    if (beamchunk::IsRecording(pTransaction)) {
        pTransaction->Perform(new COpBeamPitchEx(this, false, nPosition));
        return;
    }
    SetEndPosition(nPosition);
    Layout();
}

// Keeps both ends on the same staff bits: when the new start brings different ones, the end takes
// them over and keeps its own value bits. The return value is the staff bits the end had before.
// No layout is done here.
std::int32_t CBeamChunkData::SetStartPosition(std::int32_t nPosition)
{
    const std::int32_t nPrevious = m_nEnd & kBeamStaffBits;
    m_nStart = nPosition;
    if ((nPosition & kBeamStaffBits) != nPrevious)
        m_nEnd = beamchunk::WithBits(nPosition & kBeamStaffBits, m_nEnd);
    return nPrevious;
}

// Mirror of SetStartPosition: here the start follows the staff bits of the new end.
std::int32_t CBeamChunkData::SetEndPosition(std::int32_t nPosition)
{
    const std::int32_t nPrevious = m_nStart & kBeamStaffBits;
    m_nEnd = nPosition;
    if ((nPosition & kBeamStaffBits) != nPrevious)
        m_nStart = beamchunk::WithBits(nPosition & kBeamStaffBits, m_nStart);
    return nPrevious;
}

void CBeamChunkData::SetStartOrEndPosition(bool bStart, std::int32_t nPosition)
{
    if (bStart)
        SetStartPosition(nPosition);
    else
        SetEndPosition(nPosition);
}

// Works out fresh end heights from the first and last chords, then pushes them clear of the notes
// of the chords between. The first chord's direction governs the beam.
void CBeamChunkData::UpdateBeamEnds(EditTransaction* pTransaction)
{
    if (m_members.empty())
        return;
    CStemChunk* pFirst = beamchunk::AsStem(m_members.front());
    CStemChunk* pLast = beamchunk::AsStem(m_members.back());
    // Tablature stems (and anything else) keep the beam as it is.
    if (!pFirst || !pLast)
        return;
    const bool bFirstDown = pFirst->GetStemLength() < 0;
    // A last stem that points the other way is turned by negating its length: with a first length
    // of -1800, a last length of 1500 becomes -1500.
    if ((pLast->GetStemLength() < 0) != bFirstDown)
        pLast->ChangeHeight(pTransaction, -pLast->GetStemLength());
    // The last stem has been turned by now. The heights wait for ReleaseLayout, which calls this
    // method again.
    if (m_bLayoutHeld) {
        m_bEndsDue = true;
        return;
    }
    std::int64_t nStart = bFirstDown ? pFirst->GetBottomExtent(true) : pFirst->GetTopExtent(true);
    std::int64_t nEnd = pLast->GetStemLength() < 0 ? pLast->GetBottomExtent(true) : pLast->GetTopExtent(true);

    const bool bBelow = pFirst->GetStemLength() <= 0;
    std::int32_t nBits = 0;
    for (CChunk* pMember : m_members) {
        const CStemChunk* pStem = beamchunk::AsStem(pMember);
        if (!pStem)
            continue;
        // The staff bits of the chords are merged with OR, so a beam whose chords disagree ends up
        // with more than one bit set.
        nBits |= (bBelow ? pStem->GetBottomExtent(false) : pStem->GetTopExtent(false)) & kBeamStaffBits;
    }
    // One of these two values survives if it is the sole bit found. A mix such as 0x1000000 with
    // 0x8000000 gives 0x9000000 and falls back to 0x8000000, as does no bit at all.
    if (nBits != 0x1000000 && nBits != 0x20000000)
        nBits = 0x8000000;
    nStart = beamchunk::WithBits(nBits, beamchunk::ClampToInt(nStart));
    nEnd = beamchunk::WithBits(nBits, beamchunk::ClampToInt(nEnd));

    for (CChunk* pMember : m_members) {
        const CStemChunk* pStem = beamchunk::AsStem(pMember);
        if (!pStem)
            continue;
        // Positions are scaled by 256 to compare with beam heights. Staff bits aside, a chord
        // below with bottom position 100 gives (100 - 5) * 256 = 24320: an end at 25000 is pulled
        // down to it, while one at 24000 is already clear.
        const std::int64_t g =
            bBelow ? (std::int64_t(pStem->GetBottomPosition()) - beamchunk::kClearance) * 256
                   : (std::int64_t(pStem->GetTopPosition()) + beamchunk::kClearance) * 256;
        const std::int64_t nGBits = g & kBeamStaffBits;
        for (std::int64_t* pValue : {&nStart, &nEnd}) {
            // Heights on different staff bits are not comparable, so such a chord does not move
            // this end.
            if ((*pValue & kBeamStaffBits) != nGBits)
                continue;
            if (bBelow ? *pValue >= g : *pValue <= g)
                *pValue = g;
        }
    }
    // Each end lays the beam out again; the last layout builds the tables.
    m_bTablesHeld = true;
    // Setting the start may rewrite the staff bits of the old end. SetEnd then replaces that end
    // whole, with the same bits, so the start stays as set.
    SetStart(pTransaction, beamchunk::ClampToInt(nStart));
    SetEnd(pTransaction, beamchunk::ClampToInt(nEnd));
    m_bTablesHeld = false;
    Layout();
}

// The hold is a flag, not a count: after several calls a single ReleaseLayout ends it.
void CBeamChunkData::HoldLayout()
{
    m_bLayoutHeld = true;
}

void CBeamChunkData::ReleaseLayout(EditTransaction* pTransaction)
{
    if (!m_bLayoutHeld)
        return;
    // The flag must drop first, because UpdateBeamEnds and Layout would otherwise just mark
    // themselves due again.
    m_bLayoutHeld = false;
    const bool bLayout = std::exchange(m_bLayoutDue, false);
    // Due ends take precedence over a due layout, since UpdateBeamEnds lays the beam out itself
    // after setting them.
    if (std::exchange(m_bEndsDue, false))
        UpdateBeamEnds(pTransaction);
    else if (bLayout)
        Layout();
}

// Mirrors each end height about the middle of its own stem's notes. With top 110, bottom 100 and
// height 30000 the result is 210 * 256 - 30000 = 23760, as far below the middle of 26880 as it was
// above.
void CBeamChunkData::FlipBeam(EditTransaction* pTransaction)
{
    CDurationChunk* pFirst = GetMember(0);
    CDurationChunk* pLast = GetMember(m_members.size() - 1);
    if (!pFirst || !pLast)
        return;
    auto mirrored = [](const CDurationChunk* pStem, std::int32_t nValue) {
        return beamchunk::ClampToInt(
            (std::int64_t(pStem->GetTopPosition()) + pStem->GetBottomPosition()) * 256 - nValue);
    };
    // The directions before the flip: laying the new heights out turns
    // the stems.
    const bool bFirstDown = pFirst->IsStemDown();
    const bool bLastDown = pLast->IsStemDown();
    SetStart(pTransaction, mirrored(pFirst, m_nStart));
    SetEnd(pTransaction, mirrored(pLast, m_nEnd));
    // With the outer stems pointing in opposite directions, mirroring the two heights is the whole
    // flip.
    if (bFirstDown != bLastDown)
        return;
    if (!bFirstDown) {
        for (CChunk* pMember : std::vector<CChunk*>(m_members)) {
            CStemChunk* pStem = beamchunk::AsStem(pMember);
            // Stems that the layout has already turned have a length of zero or less and are left
            // alone, so none is turned back.
            if (pStem && pStem->GetStemLength() > 0)
                pStem->ChangeHeight(pTransaction, -pStem->GetStemLength());
        }
    }
    Layout();
}

// Detaches before attaching, since a stem names one beam at a time. The result says whether the
// stem left this beam, not whether the target took it; callers stop their loops on false.
bool CBeamChunkData::MoveMemberTo(EditTransaction* pTransaction, CDurationChunk* pStem, CBeamChunkData* pTarget)
{
    if (!pStem || !pTarget)
        return false;
    if (beamchunk::IsRecording(pTransaction)) {
        pTransaction->Perform(new COpLongChunkDeassociate(this, pStem));
        pTransaction->Perform(new COpLongChunkAssociate(pTarget, pStem));
    } else {
        DetachChunk(pStem);
        pTarget->AttachChunk(pStem);
    }
    return std::find(m_members.begin(), m_members.end(), pStem) == m_members.end();
}

// The given stem stays here as the last member. Splitting a, b, c, d, e after c moves e and then
// d, and leaves a, b, c.
void CBeamChunkData::SplitAfter(EditTransaction* pTransaction, CDurationChunk* pStem)
{
    SplitAt(pTransaction, pStem, true);
}

// The given stem stays here as the first member. Splitting a, b, c, d, e before c moves a and then
// b, and leaves c, d, e.
void CBeamChunkData::SplitBefore(EditTransaction* pTransaction, CDurationChunk* pStem)
{
    SplitAt(pTransaction, pStem, false);
}

void CBeamChunkData::SplitAt(EditTransaction* pTransaction, CDurationChunk* pStem, bool bAfter)
{
    auto edge = [this, bAfter]() { return bAfter ? m_members.back() : m_members.front(); };
    // The edge is read last, after the search has shown that the list is not empty. A stem already
    // at that edge has nothing beyond it, so no new beam is made.
    if (!pStem || std::find(m_members.begin(), m_members.end(), pStem) == m_members.end() || edge() == pStem)
        return;
    CMeasure* pMeasure = pStem->GetMeasure();
    CBeamChunkData* pNew = Create(pTransaction, pMeasure ? pMeasure->GetStaff() : nullptr);
    if (!pNew)
        return;
    // The members beyond the stem move to the new beam, the outermost first.
    std::size_t nLeft = m_members.size();
    // The edge is looked up again on each round because the previous move changed the list. The
    // counter bounds the walk.
    while (!m_members.empty() && edge() != pStem && nLeft-- > 0) {
        if (!MoveMemberTo(pTransaction, ChunkCast<CDurationChunk>(edge()), pNew))
            break;
    }
    pNew->UpdateBeamEnds(pTransaction);
    UpdateBeamEnds(pTransaction);
}

// Takes members from the front of the other beam until it is empty or one will not leave, then
// deletes it, so callers should not use pOther afterwards. The end heights are not worked out
// again here. Absorbing itself is refused, as it would end in deleting this beam.
void CBeamChunkData::Absorb(EditTransaction* pTransaction, CBeamChunkData* pOther)
{
    if (!pOther || pOther == this)
        return;
    std::size_t nLeft = pOther->m_members.size();
    while (pOther->GetMember(0) && nLeft-- > 0) {
        if (!pOther->MoveMemberTo(pTransaction, pOther->GetMember(0), this))
            break;
    }
    pOther->Delete(pTransaction, 0);
}

void CBeamChunkData::PasteInto(CStaff* pStaff, EditTransaction* pTransaction, CPasteAssociationsMap& associations,
                               std::int32_t)
{
    if (!pStaff)
        return;
    CBeamChunkData* pNew = Create(pTransaction, pStaff);
    if (!pNew)
        return;
    for (CChunk* pMember : std::vector<CChunk*>(m_members)) {
        // The map is searched by the id of the original stem. Members without a copy that is a
        // duration chunk are left out of the new beam.
        auto* pCopy = dynamic_cast<CDurationChunk*>(associations.Find(pMember->GetId()));
        if (pCopy)
            pNew->AddMember(pTransaction, pCopy);
    }
    const CStemChunk* pOldFirst = beamchunk::AsStem(GetFirstMember());
    const CStemChunk* pNewFirst = beamchunk::AsStem(pNew->GetFirstMember());
    const CChunk* pOldFirstMember = GetFirstMember();
    if (pOldFirst && pNewFirst) {
        const CNoteChunk* pOldNote = pOldFirst->GetFirstNote();
        const CNoteChunk* pNewNote = pNewFirst->GetFirstNote();
        if (pOldNote && pNewNote) {
            // The slope is kept and shifted by how far the first note moved. The mask drops the
            // 0x2F0000 bits from both positions first. From position 100 to 104 the shift is 4 *
            // 256 = 1024, so a start of 26880 becomes 27904.
            const std::int64_t nShift =
                (std::int64_t(pNewNote->GetPosition() & 0xFFD0FFFFu) - std::int64_t(pOldNote->GetPosition() & 0xFFD0FFFFu))
                * 256;
            pNew->SetStart(pTransaction, beamchunk::ClampToInt(m_nStart + nShift));
            pNew->SetEnd(pTransaction, beamchunk::ClampToInt(m_nEnd + nShift));
        }
    } else if (pOldFirstMember && pOldFirstMember->GetTag() == beamchunk::kTagTabStem && pNewFirst) {
        // Going from tablature to chords there is no old note to measure a shift from, so the copy
        // works out its ends from its own chords.
        pNew->UpdateBeamEnds(pTransaction);
    }
}

void CBeamChunkData::FollowStaff(EditTransaction* pTransaction)
{
    FollowMemberStaff(pTransaction);
}

// Runs over a copy, so a stem that leaves the beam during its voice change does not upset the
// loop.
void CBeamChunkData::ChangeMembersVoice(EditTransaction* pTransaction, int nVoice)
{
    for (CChunk* pMember : std::vector<CChunk*>(m_members))
        pMember->ChangeVoice(pTransaction, nVoice);
}

void CBeamChunkData::ChangeMembersPermanentVoice(EditTransaction* pTransaction, int nVoice)
{
    for (CChunk* pMember : std::vector<CChunk*>(m_members)) {
        if (auto* pStem = ChunkCast<CDurationChunk>(pMember))
            pStem->ChangePermanentVoice(pTransaction, nVoice);
    }
}

// Any index past the end gives null. Layout and FlipBeam rely on this: for an empty beam size() -
// 1 wraps to the largest index and still gives null.
CDurationChunk* CBeamChunkData::GetMember(std::size_t nIndex) const
{
    return nIndex < m_members.size() ? ChunkCast<CDurationChunk>(m_members[nIndex]) : nullptr;
}

CDurationChunk* CBeamChunkData::GetNextMember(const CDurationChunk* pStem) const
{
    return ChunkCast<CDurationChunk>(CLongChunkData::GetNextMember(pStem));
}

// Null both for the first member and for a stem that is not in this beam.
CDurationChunk* CBeamChunkData::GetPreviousMember(const CDurationChunk* pStem) const
{
    const auto it = std::find(m_members.begin(), m_members.end(), pStem);
    if (it == m_members.end() || it == m_members.begin())
        return nullptr;
    return ChunkCast<CDurationChunk>(*(it - 1));
}

// The first member speaks for the beam, and an empty beam is not a grace beam.
bool CBeamChunkData::IsGraceBeam() const
{
    const CDurationChunk* pFirst = GetMember(0);
    return pFirst && pFirst->GetGraceKind() != 0;
}

bool CBeamChunkData::IsFirstStemDown() const
{
    const CDurationChunk* pFirst = GetMember(0);
    return pFirst && pFirst->IsStemDown();
}

bool CBeamChunkData::IsOnTablature() const
{
    return m_pStaff && m_pStaff->IsTablature();
}

// --- CBeamChunk ---------------------------------------------------------------------

CBeamChunk::CBeamChunk(CBeamChunkData* pData, std::uint32_t nPieceId) : CLongChunk(beamchunk::kTagPiece, pData, nPieceId)
{
}

// Chords keep a bare pointer to their piece, so it has to be withdrawn before the piece goes.
CBeamChunk::~CBeamChunk()
{
    ClearStems();
}

CBeamChunkData* CBeamChunk::GetBeamData() const
{
    return static_cast<CBeamChunkData*>(GetData());
}

// Holds a stem once, however often it is handed in. Chord stems also get a pointer back to the
// piece, which tablature stems do not.
void CBeamChunk::AddStem(CDurationChunk* pStem)
{
    if (!pStem || std::find(m_stems.begin(), m_stems.end(), pStem) != m_stems.end())
        return;
    m_stems.push_back(pStem);
    if (CStemChunk* pChord = beamchunk::AsStem(pStem))
        pChord->SetBeamPiece(this);
}

void CBeamChunk::RemoveStem(const CChunk* pStem)
{
    const auto it = std::find(m_stems.begin(), m_stems.end(), pStem);
    if (it == m_stems.end())
        return;
    // The pointer is cleared only while it still names this piece; another piece may have taken
    // the chord over in the meantime.
    if (CStemChunk* pChord = beamchunk::AsStem(*it); pChord && pChord->GetBeamPiece() == this)
        pChord->SetBeamPiece(nullptr);
    m_stems.erase(it);
}

void CBeamChunk::ClearStems()
{
    std::vector<CDurationChunk*> stems;
    // The list is emptied before the chords are told, so the piece already shows no stems while
    // their pointers change.
    stems.swap(m_stems);
    for (CDurationChunk* pStem : stems) {
        if (CStemChunk* pChord = beamchunk::AsStem(pStem); pChord && pChord->GetBeamPiece() == this)
            pChord->SetBeamPiece(nullptr);
    }
}

CDurationChunk* CBeamChunk::GetFirstStem() const
{
    return m_stems.empty() ? nullptr : m_stems.front();
}

CDurationChunk* CBeamChunk::GetLastStem() const
{
    return m_stems.empty() ? nullptr : m_stems.back();
}

bool CBeamChunk::IsFirstPiece() const
{
    const CBeamChunkData* pData = GetBeamData();
    return pData && pData->IsFirstPiece(this);
}

bool CBeamChunk::IsLastPiece() const
{
    const CBeamChunkData* pData = GetBeamData();
    return pData && pData->IsLastPiece(this);
}

int CBeamChunk::GetBasePitch() const
{
    return 0;
}

// A piece reports no voice of its own; Draw asks the beam data, which answers with the voice of
// the first member.
int CBeamChunk::GetVoice() const
{
    return -1;
}

int CBeamChunk::GetKindTool(const ChunkHitRect*)
{
    return 0;
}

// DragTo and MoveByHandle both end here. The vertical value is used as the new end height without
// scaling, and other codes do nothing.
void CBeamChunk::MoveEnd(int nCode, int y, EditTransaction* pTransaction)
{
    CBeamChunkData* pData = GetBeamData();
    if (!pData)
        return;
    if (nCode == kBeamHandleStart)
        pData->SetStart(pTransaction, y);
    else if (nCode == kBeamHandleEnd)
        pData->SetEnd(pTransaction, y);
}

void CBeamChunk::DragTo(ChunkDragState& drag, int, int y, EditTransaction* pTransaction)
{
    MoveEnd(drag.mode, y, pTransaction);
}

void CBeamChunk::MoveByHandle(DisplayItem& item, int, int finePosition, EditTransaction* pTransaction)
{
    MoveEnd(item.code, finePosition, pTransaction);
}

// The start handle goes to the first piece and the end handle to the last, so a beam in one piece
// gets both and a middle piece none. On tablature there are none, because Draw ignores the stored
// heights there.
void CBeamChunk::BuildDisplayItems(DisplayItemPool& pool, PoolIndexList& list, const ChunkHitRect& rect)
{
    const CBeamChunkData* pData = GetBeamData();
    if (!pData || pData->IsOnTablature())
        return;
    auto handle = [&](int x, int y, int nCode) {
        const int nIndex = pool.Allocate();
        DisplayItem& item = pool[nIndex];
        item.ownerIndex = rect.index;
        item.Assign(x, y, 1, this, nCode);
        item.flags |= 1 | kDisplayItemMovesDirectly;
        list.push_back(nIndex);
    };
    if (IsFirstPiece())
        handle(rect.left, pData->GetStartPosition(), kBeamHandleStart);
    if (IsLastPiece())
        handle(rect.right, pData->GetEndPosition(), kBeamHandleEnd);
}

// The band has the same top and bottom whatever the beam's height or slope; just the left and
// right edges follow the piece.
void CBeamChunk::BuildHitRect(HitRectPool& pool, int x, int, PoolIndexList& list, int)
{
    const std::int32_t nLeft = beamchunk::ClampToInt(std::int64_t(x) + m_nStartX);
    const std::int32_t nRight = beamchunk::ClampToInt(std::int64_t(x) + m_nEndX);
    const int nIndex = pool.Allocate();
    pool[nIndex].Set(this, nLeft, beamchunk::kHitTop, nRight, beamchunk::kHitBottom, nLeft);
    list.push_back(nIndex);
}

void CBeamChunk::Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int)
{
    CBeamChunkData* pData = GetBeamData();
    // A table from BuildTables has at least two entries, so a shorter one means that none has been
    // built yet.
    if (!pData || !m_pMeasure || m_table.size() < 2)
        return;
    const bool bTablature = pData->IsOnTablature();
    if (bTablature) {
        // Only on the screen, and only when asked for.
        if (context.IsPrinting() || !(nState & kBeamDrawTablature))
            return;
        nState |= kBeamDrawFlat;
    }
    if (pData->IsSelected() || IsSelected())
        nState |= kHitDrawSelected;
    // The colours pushed here must be popped on both ways out below, the early return for a piece
    // without stems included.
    context.PushObjectColors(nState, pData->GetVoice(), 0);

    const bool bDown = pData->IsFirstStemDown();
    std::int32_t y0 = pData->GetStartPosition();
    std::int32_t nRise = beamchunk::ClampToInt(std::int64_t(pData->GetEndPosition()) - pData->GetStartPosition());
    if (bTablature) {
        const std::int64_t nLines = m_pMeasure->GetParam(MEASUREPARAM_LINE_COUNT);
        // Tablature beams lie flat at a height taken from the number of lines. With 6 lines nBase
        // is 32767, so stems down give 32762 * 256 and stems up give (12 + 32767 + 3) * 256 =
        // 32782 * 256.
        const std::int64_t nBase = 32773 - nLines;
        y0 = beamchunk::ClampToInt(bDown ? (nBase - 5) * 256 : (2 * nLines + nBase + 3) * 256);
        nRise = 0;
    }
    const std::int32_t nLength = std::max<std::int32_t>(pData->GetLength(), 1);
    const bool bSmall = bTablature || pData->IsGraceBeam();
    const std::int64_t nSpacing = m_pMeasure->GetParam(MEASUREPARAM_STAFF_SPACE);
    // A staff space of 16 gives stubs of 18, or 9 for grace and tablature beams.
    const std::int32_t nStub = beamchunk::ClampToInt(bSmall ? nSpacing * 9 / 16 : nSpacing * 9 / 8);

    const std::int64_t nLeft = rect.value;
    const std::int64_t nRight = nLeft + m_nEndX - m_nStartX;
    // x0 is where the whole beam begins, and nOrigin is where x 0 of the bar falls. With a left
    // edge of 500, a start of 40 and a span of 300 before the piece, x0 is 200, nOrigin is 460 and
    // a stem at x 100 stands at 560.
    const std::int32_t x0 = beamchunk::ClampToInt(nLeft - m_nSpanBefore);
    const std::int64_t nOrigin = nLeft - m_nStartX;
    // All lines share the same x0, length and rise, which lets separate pieces and stubs lie on
    // one slope. A count of zero draws nothing, so the calls below need no test.
    auto lines = [&](int nCount, std::int64_t xa, std::int64_t xb) {
        if (nCount > 0)
            context.DrawBeamLines(nCount, nLength, nRise, x0, beamchunk::ClampToInt(xa), beamchunk::ClampToInt(xb),
                                  y0, bDown, bSmall);
    };
    const std::size_t nStems = m_table.size() - 2;
    const BeamTableEntry& before = m_table.front();
    const BeamTableEntry& after = m_table.back();
    // No stem stands in this piece, so it carries just the lines shared by the stems before and
    // after it, across its whole width.
    if (nStems == 0) {
        lines(std::min(before.right, after.left), nLeft, nRight);
        context.PopColors(1);
        return;
    }
    auto stemX = [&](std::size_t i) { return nOrigin + m_table[i].x; };
    for (std::size_t i = 1; i < nStems; ++i) {
        const BeamTableEntry& a = m_table[i];
        const BeamTableEntry& b = m_table[i + 1];
        // Shared lines run from stem to stem, and what one side has beyond them becomes a stub.
        // With 2 to the right of one stem and 1 to the left of the next, one line spans the gap
        // and a stub with count 2 starts at the first stem.
        lines(std::min(a.right, b.left), stemX(i), stemX(i + 1));
        if (a.right > b.left)
            lines(a.right, stemX(i), stemX(i) + nStub);
        if (b.left > a.right)
            lines(b.left, stemX(i + 1) - nStub, stemX(i + 1));
    }
    const BeamTableEntry& first = m_table[1];
    const BeamTableEntry& last = m_table[nStems];
    // At a left edge of 0 the line coming in from the previous piece starts after the system's
    // left padding instead of at the edge itself.
    const std::int64_t nEdge = nLeft != 0 ? nLeft : nOrigin + m_pMeasure->GetSystemLeftPadding();
    lines(std::min(before.right, first.left), nEdge, stemX(1));
    lines(std::min(last.right, after.left), stemX(nStems), nRight);
    // Surplus lines at the outer stems have no partner inside this piece, so their stubs point out
    // towards the neighbouring piece.
    if (last.right > after.left)
        lines(last.right, stemX(nStems), stemX(nStems) + nStub);
    if (first.left > before.right)
        lines(first.left, stemX(1) - nStub, stemX(1));
    context.PopColors(1);
}

// --- COpBeamPitchEx -----------------------------------------------------------------

COpBeamPitchEx::COpBeamPitchEx(CBeamChunkData* pData, bool bStart, std::int32_t nPosition)
    : CLongChunkDataOperation(OPMERGE_POINT), m_bStart(bStart), m_nNew(nPosition),
      m_nOld(pData ? (bStart ? pData->GetStartPosition() : pData->GetEndPosition()) : 0)
{
    // The old height was read from the beam in the initialisers, so the operation has to be
    // created while the beam still has the height that undo should bring back.
    SetDataTarget(pData);
}

// Swaps old and new height and copies the path to the beam rather than a pointer, so the beam is
// resolved when the inverse runs.
COperation* COpBeamPitchEx::CreateInverse()
{
    auto* pInverse = new COpBeamPitchEx();
    CopyPathTo(pInverse);
    pInverse->m_bStart = m_bStart;
    pInverse->m_nNew = m_nOld;
    pInverse->m_nOld = m_nNew;
    return pInverse;
}

bool COpBeamPitchEx::Execute()
{
    auto* pData = dynamic_cast<CBeamChunkData*>(ResolvedData());
    // Cleared before the null test, so the path is left unresolved for the next run whether or not
    // the beam was found.
    m_path.m_bResolved = false;
    if (!pData)
        return false;
    pData->SetStartOrEndPosition(m_bStart, m_nNew);
    // SetStartOrEndPosition stores the height without moving a stem, so the layout has to follow
    // it.
    pData->Layout();
    return true;
}

// Merges steps on the same end of the same beam when the later one begins where this one stops:
// 100 to 120 and 120 to 150 join, while 100 to 120 and 130 to 150 do not.
bool COpBeamPitchEx::CanMerge(COperation* pLater)
{
    auto* pOther = dynamic_cast<COpBeamPitchEx*>(pLater);
    return pOther && pOther->m_bStart == m_bStart && SameTarget(pOther) && pOther->m_nOld == m_nNew;
}

bool COpBeamPitchEx::Merge(COperation* pLater)
{
    auto* pOther = dynamic_cast<COpBeamPitchEx*>(pLater);
    if (!pOther)
        return false;
    // m_nOld stays as it is, so one undo goes back to the height before the first step. On success
    // the later operation is deleted here and must not be used again; on false it is left
    // untouched.
    m_nNew = pOther->m_nNew;
    delete pOther;
    return true;
}

} // namespace bv
