// Beams: the lines that join the stems of consecutive short notes of one
// voice. The data record ("bea-") lists the member stems in bar and position
// order and stores the beam's height at its two ends; every member's stem
// end is set onto the straight line between them. One piece ("bea~") per
// measure crossed holds the members standing there and draws that share of
// the beam lines from its beam table.
#pragma once

#include "Score/Chunks/LongChunk.h"
#include "Score/Chunks/LongChunkOperations.h"

#include <cstdint>
#include <vector>

namespace bv {

class CBeamChunk;
class CDurationChunk;
class CStemChunk;

// Height of a new beam at either end: middle line, own staff.
constexpr std::int32_t kBeamDefaultPosition = 0x8801000;
// Staff bits of a shifted position, and the rest of it.
constexpr std::int32_t kBeamStaffBits = 0x2F000000;
constexpr std::int32_t kBeamValueBits = static_cast<std::int32_t>(0xD0FFFFFFu);
// Handle codes of the two ends.
constexpr int kBeamHandleStart = 0;
constexpr int kBeamHandleEnd = 1;
// Drawing state of a beam on a tablature staff: drawn only when the caller
// asks for it with this flag.
constexpr int kBeamDrawTablature = 8;
constexpr int kBeamDrawFlat = 0x10;

// One entry of a piece's beam table: the neighbour before the piece, each
// stem of the piece, the neighbour after it.
struct BeamTableEntry
{
    std::int32_t x = 0;
    // Lines shared with the left and the right neighbour.
    std::int32_t left = 0;
    std::int32_t right = 0;
    // The stem's own number of lines (duration kind - 4).
    std::int32_t count = 0;
    // Stem parameter 5 is 0: a partial beam goes to the left.
    std::uint8_t leftStub = 0;
};

// The heights of a beam's two ends (shifted positions), as the beam data
// implements them; a note that moves the end of its stem moves the beam end
// by the same amount.
class IBeamEndPositions
{
public:
    virtual ~IBeamEndPositions() = default;
    virtual std::int32_t GetStartPosition() const = 0;
    virtual std::int32_t GetEndPosition() const = 0;
    // Recorded when the transaction records, else set at once.
    virtual void SetStart(EditTransaction* pTransaction, std::int32_t nPosition) = 0;
    virtual void SetEnd(EditTransaction* pTransaction, std::int32_t nPosition) = 0;
};

class CBeamChunkData : public CLongChunkData, public IBeamEndPositions
{
public:
    explicit CBeamChunkData(std::uint32_t id);
    // Every member lets go of the beam; the pieces are discarded.
    ~CBeamChunkData() override;

    // True when at least two members report a change.
    bool IsChanged() const override;
    void Read(EnfStreamReader& reader) override;
    // A stem named in the member list joins, each stem once.
    void Link(CScoreObject* pObject) override;
    // Members that do not name this beam leave; the others are sorted.
    void AfterLoad() override;

    // The first member's visibility; hidden without members.
    bool IsHidden() const override;
    // Sorted members, the shared piece rebuild, then the stems handed to
    // the pieces; no layout.
    void RebuildPieces() override;
    // Stem ends on the line between the two heights, then the beam tables.
    void Layout() override;
    bool IsComplete() const override;
    // A beam has no anchors.
    void AttachEnd(CLongChunkEnd* pAnchor) override;
    // Records both heights (so that undo brings them back), lets every
    // member go, then the data.
    bool Delete(EditTransaction* pTransaction, int nFlag) override;
    void CollectPieces(std::vector<CMeasureChunk*>& segments) override;
    void WriteBody(EnfStreamWriter& writer, bool bSelectionOnly) override;
    // The first member's voice; -1 without members.
    int GetVoice() const override;
    void PasteInto(CStaff* pStaff, EditTransaction* pTransaction, CPasteAssociationsMap& associations,
                   std::int32_t nShift) override;
    void FollowStaff(EditTransaction* pTransaction) override;
    // More than one member.
    bool IsValid() const override;
    bool AttachChunk(CChunk* pChunk) override;
    bool DetachChunk(CChunk* pChunk) override;
    CLongChunk* CreatePiece(std::uint32_t nId) override;
    CMeasure* GetMemberMeasure(const CChunk* pMember) const override;
    std::int32_t GetMemberX(const CChunk* pMember) const override;

    bool IsFirstPiece(const CLongChunk* pPiece) const;
    bool IsLastPiece(const CLongChunk* pPiece) const;

    // A new beam on the staff with an id of the transaction (the staff's
    // counter without one); null when it could not be made.
    static CBeamChunkData* Create(EditTransaction* pTransaction, CStaff* pStaff);

    // The stem joins (it names this beam first), then the pieces are
    // rebuilt.
    void AddStem(CDurationChunk* pStem);
    // The stem lets go of the beam and leaves the members; the pieces are
    // rebuilt.
    void RemoveMember(CChunk* pChunk);
    // The stem leaves the members and the pieces' stem lists without
    // letting go of anything itself (it goes away or names another beam);
    // with bRebuild the pieces are rebuilt.
    void ForgetStem(const CChunk* pStem, bool bRebuild);

    // Recorded with COpBeamPitchEx, else set at once and laid out.
    void SetStart(EditTransaction* pTransaction, std::int32_t nPosition) override;
    void SetEnd(EditTransaction* pTransaction, std::int32_t nPosition) override;
    // The other end takes the new staff bits; answers its previous bits.
    std::int32_t SetStartPosition(std::int32_t nPosition);
    std::int32_t SetEndPosition(std::int32_t nPosition);
    // bStart: the start, else the end.
    void SetStartOrEndPosition(bool bStart, std::int32_t nPosition);
    std::int32_t GetStartPosition() const override { return m_nStart; }
    std::int32_t GetEndPosition() const override { return m_nEnd; }
    std::int32_t GetFirstStemEnd() const { return m_nFirstStemEnd; }
    std::int32_t GetEndRise() const { return m_nEndRise; }

    // The end heights from the members' extents, clear of their notes.
    void UpdateBeamEnds(EditTransaction* pTransaction);
    // Held while a reader adds the stems one by one: a layout only notes
    // that it is due, and the end heights wait (the last stem still turns
    // with the first at once). The release lays the beam out once.
    void HoldLayout();
    void ReleaseLayout(EditTransaction* pTransaction);
    // Both heights mirrored about the middle of the outer members' notes;
    // up stems turn down.
    void FlipBeam(EditTransaction* pTransaction);
    // The members after (before) the stem go to a new beam.
    void SplitAfter(EditTransaction* pTransaction, CDurationChunk* pStem);
    void SplitBefore(EditTransaction* pTransaction, CDurationChunk* pStem);
    // The other beam's members join this one and the other beam goes.
    void Absorb(EditTransaction* pTransaction, CBeamChunkData* pOther);
    // The pieces' stem lists again from the members.
    void RedistributeStems();
    // Stable, by bar and then the event's position.
    void SortMembers();
    void ChangeMembersVoice(EditTransaction* pTransaction, int nVoice);
    void ChangeMembersPermanentVoice(EditTransaction* pTransaction, int nVoice);

    CDurationChunk* GetMember(std::size_t nIndex) const;
    CDurationChunk* GetNextMember(const CDurationChunk* pStem) const;
    CDurationChunk* GetPreviousMember(const CDurationChunk* pStem) const;
    bool IsGraceBeam() const;
    bool IsFirstStemDown() const;
    bool IsOnTablature() const;

protected:
    CBeamChunkData* BeamSelf() override { return this; }

private:
    // SplitAfter (bAfter) or SplitBefore: the members beyond the stem go to a new beam.
    void SplitAt(EditTransaction* pTransaction, CDurationChunk* pStem, bool bAfter);
    bool MoveMemberTo(EditTransaction* pTransaction, CDurationChunk* pStem, CBeamChunkData* pTarget);
    void BuildTables();
    // The pieces hold the stems RedistributeStems would hand them, each
    // stem naming its piece.
    bool StemsDistributed() const;

    std::int32_t m_nEndRise = 0;
    std::int32_t m_nFirstStemEnd = 0;
    std::int32_t m_nStart = kBeamDefaultPosition;
    std::int32_t m_nEnd = kBeamDefaultPosition;
    bool m_bRebuilding = false;
    // Layouts that a later one in the same step follows build no tables
    // (only drawing reads them).
    bool m_bTablesHeld = false;
    // HoldLayout: held, and what fell due meanwhile.
    bool m_bLayoutHeld = false;
    bool m_bLayoutDue = false;
    bool m_bEndsDue = false;
};

class CBeamChunk : public CLongChunk
{
public:
    CBeamChunk(CBeamChunkData* pData, std::uint32_t nPieceId);
    // Its stems forget the piece.
    ~CBeamChunk() override;

    // Mode 0 moves the start, 1 the end.
    void DragTo(ChunkDragState& drag, int x, int y, EditTransaction* pTransaction) override;
    void MoveByHandle(DisplayItem& item, int position, int finePosition, EditTransaction* pTransaction) override;
    // A handle for the start on the first piece and for the end on the
    // last one; none on a tablature staff.
    void BuildDisplayItems(DisplayItemPool& pool, PoolIndexList& list, const ChunkHitRect& rect) override;
    void Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int nMode) override;
    // The piece's stretch in a thin band.
    void BuildHitRect(HitRectPool& pool, int x, int nSpacing, PoolIndexList& list, int nFlags) override;
    int GetVoice() const override;
    int GetKindTool(const ChunkHitRect* pRect) override;
    bool IsFirstPiece() const override;
    bool IsLastPiece() const override;
    int GetBasePitch() const override;

    CBeamChunkData* GetBeamData() const;
    void AddStem(CDurationChunk* pStem);
    void RemoveStem(const CChunk* pStem);
    void ClearStems();
    CDurationChunk* GetFirstStem() const;
    CDurationChunk* GetLastStem() const;
    const std::vector<CDurationChunk*>& GetStems() const { return m_stems; }
    const std::vector<BeamTableEntry>& GetTable() const { return m_table; }
    void SetTable(std::vector<BeamTableEntry> table) { m_table = std::move(table); }

private:
    void MoveEnd(int nCode, int y, EditTransaction* pTransaction);

    std::vector<CDurationChunk*> m_stems;
    std::vector<BeamTableEntry> m_table;
};

// Moves one end of a beam: 1 (true) the start, 0 the end. Consecutive
// moves of the same end of a beam merge.
class COpBeamPitchEx : public CLongChunkDataOperation
{
public:
    COpBeamPitchEx(CBeamChunkData* pData, bool bStart, std::int32_t nPosition);
    COperation* CreateInverse() override;
    bool Execute() override;
    bool CanMerge(COperation* pLater) override;
    bool Merge(COperation* pLater) override;

private:
    COpBeamPitchEx() : CLongChunkDataOperation(OPMERGE_POINT) {}
    bool m_bStart = true;
    std::int32_t m_nNew = 0;
    std::int32_t m_nOld = 0;
};

} // namespace bv
