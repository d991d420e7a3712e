// Lines between two anchors that act on the stems of one voice (or of all)
// in between: ottava and trill lines. The data keeps its height and voice,
// collects the covered stems, lays its pieces out by the shared sums and
// deletes itself with its anchors; the pieces forward selection and voice to
// the data and are hit along their span at the line's height.
#pragma once

#include "Score/Chunks/ChunkUndoIds.h"
#include "Score/Chunks/LongChunk.h"

namespace bv {

class CStemChunk;

class CVoiceLineChunkData : public CLongChunkData
{
public:
    // Reach of the end handle beyond the last piece, in line spacings x 9/8.
    static constexpr int kHandleReachNumerator = 9;
    static constexpr int kHandleReachDenominator = 8;
    // The line's height that a deletion goes back to.
    static constexpr int kResetBasePitch = 0x8801000;

    CVoiceLineChunkData(std::uint32_t tag, std::uint32_t id, int nVoice, int nBasePitch);

    void RebuildPieces() override;
    // The layout sums, the length at least 1.
    void Layout() override;
    bool IsComplete() const override;
    // The begin and end tags of the kind.
    void AttachEnd(CLongChunkEnd* pAnchor) override;
    void CollectPieces(std::vector<CMeasureChunk*>& segments) override;
    bool SpansMeasures() const override;
    int GetBasePitch() const override { return m_nBasePitch; }
    void SetBasePitch(int nPitch) override { m_nBasePitch = nPitch; }
    int GetVoice() const override { return m_nVoice; }
    void SetVoice(int nVoice) override;
    std::int32_t GetEndHandleOffset(std::int32_t nLineSpacing) const override;
    void PasteInto(CStaff* pStaff, EditTransaction* pTransaction, CPasteAssociationsMap& associations,
                   std::int32_t nShift) override;
    // Every member forgets the line; then the stems of the voice (of every
    // voice for -1) between the anchors join.
    void CollectMembers() override;
    void MarkMembers(bool bMark) override;
    // After a voice change the members are collected again.
    void Refresh() override;

    CStemChunk* GetMemberStem(int nIndex) const;
    int GetMemberCount() const { return static_cast<int>(m_members.size()); }

protected:
    // The stem covering lists of the kind (CStemChunk::AddOttava ...).
    virtual void AddStem(CStemChunk* pStem) = 0;
    virtual void RemoveStem(CStemChunk* pStem) = 0;
    // Every member forgets the line; the kinds call it from their
    // destructors, while their stem lists are still theirs.
    void ReleaseMembers();
    // Recorded before the removal so that undo brings the values back:
    // voice, visibility and height go back to their defaults.
    virtual void RecordResets(EditTransaction* pTransaction);
    // Recorded after the anchors' removal, before the data's.
    virtual void RecordBeforeRemoval(EditTransaction* pTransaction);
    // Delete of the lines: an undo group with the name, the resets, the
    // anchors, then the data; at once without recording.
    bool DeleteLine(EditTransaction* pTransaction, int nGroupName);

    std::int8_t m_nVoice;
    std::int32_t m_nBasePitch;
};

class CVoiceLineChunk : public CLongChunk
{
public:
    CVoiceLineChunk(std::uint32_t tag, CVoiceLineChunkData* pData, std::uint32_t nPieceId);

    int GetVoice() const override;
    // The span (with the end handle's reach on the last piece) at the
    // line's height, 256 above and below.
    void BuildHitRect(HitRectPool& pool, int x, int nSpacing, PoolIndexList& list, int nFlags) override;

protected:
    // Where the element starts and ends as seen from the piece drawn at
    // rect.value: start before the earlier pieces, end after the later
    // ones (with the end handle's reach when this is not the last piece).
    struct LineExtent
    {
        std::int32_t start;
        std::int32_t left;
        std::int32_t right;
        std::int32_t end;
    };
    LineExtent GetLineExtent(const ChunkHitRect& rect) const;
    // The caller's state with the element's selection.
    int DrawState(int nState) const;
};

// A new line of the data tag and kind on the begin measure's staff with its
// two anchors (the tag's begin and end tags), ids in the order data, begin,
// end; recorded with a recording transaction. Null when it could not be
// made.
CLongChunkData* InsertAnchoredLine(EditTransaction* pTransaction, std::uint32_t dataTag, int nKind,
                                   CMeasure* pBeginMeasure, std::int32_t nBeginPosition, CMeasure* pEndMeasure,
                                   std::int32_t nEndPosition);

} // namespace bv
