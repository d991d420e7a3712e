// Ties: an arc that joins two notes of the same pitch into one sounding
// note. The data record ("tie-") holds its two notes, its direction and the
// arc points computed from the notes; one piece ("tie~") stands in every
// measure from the first note's to the second note's. The first note names
// the tie as its outgoing tie, the second as its incoming one, and the
// second note's MIDI note continues the first's (through the MIDI seam).
#pragma once

#include "Score/Chunks/ArcChunk.h"
#include "Score/Chunks/NoteChunk.h"

namespace bv {

class CTieChunk;

constexpr int kUndoDeleteTie = 44052;
constexpr int kUndoInsertTie = 44050;
// Property 1 of a tie: the below flag.
constexpr int kTiePropertyBelow = 1;
// How far a tie's ends stand off the heads' middles (x 256).
constexpr std::int32_t kTieEndOffset = 288;

// The MIDI side of ties: the second note's MIDI note continues the first
// note's (link) or stands alone again (unlink). The MIDI conversion
// installs it; without it ties leave the MIDI notes as they are.
class ITiedMidiNotes
{
public:
    virtual ~ITiedMidiNotes() = default;
    virtual void LinkTiedMidiNotes(CNoteChunk* pFirst, CNoteChunk* pSecond) = 0;
    virtual void UnlinkTiedMidiNote(CNoteChunk* pNote) = 0;
};
// Answers the one it replaces; null removes it.
ITiedMidiNotes* SetTiedMidiNotes(ITiedMidiNotes* pTied);

class CTieChunkData : public CArcChunkData, public INoteSpan
{
public:
    explicit CTieChunkData(std::uint32_t id);
    // Each note forgets the tie.
    ~CTieChunkData() override;

    // Both notes exist and both report a change.
    bool IsChanged() const override;
    bool UpdateChanged() override;
    // The arc, then the two note ids and the below flag.
    void Read(EnfStreamReader& reader) override;
    // The staff, then the notes named by the stored ids.
    void Link(CScoreObject* pObject) override;
    // A tie without both notes, with one note at both ends, whose notes do
    // not name it, or that would close a loop with the ties kept before it
    // leaves after reading.
    bool DiscardIfIncomplete(EnfObjectList* list) override;
    // Hidden with either note (or without one), or by its own flag.
    bool IsHidden() const override;

    void RebuildPieces() override;
    // The layout sums from stem to stem, the insets and the arc points.
    void Layout() override;
    bool IsComplete() const override;
    void AttachEnd(CLongChunkEnd*) override {}
    // Undo group "Delete tie".
    bool Delete(EditTransaction* pTransaction, int nFlag) override;
    void CollectPieces(std::vector<CMeasureChunk*>& segments) override;
    void SizeLinkLists() override;
    void WriteBody(EnfStreamWriter& writer, bool bSelectionOnly) override;
    int GetProperty(int nIndex) const override;
    void SetProperty(int nIndex, int nValue) override;
    int GetVoice() const override;
    // A copy between the pasted notes, bending downward; nothing on a
    // tablature staff.
    void PasteInto(CStaff* pStaff, EditTransaction* pTransaction, CPasteAssociationsMap& associations,
                   std::int32_t nShift) override;
    // To the staff of the notes' stems; deleted when they stand on two.
    void FollowStaff(EditTransaction* pTransaction) override;
    // COpLongChunkAssociate / COpLongChunkDeassociate: AddNote / RemoveNote.
    bool AttachChunk(CChunk* pChunk) override;
    bool DetachChunk(CChunk* pChunk) override;
    CLongChunk* CreatePiece(std::uint32_t nId) override;
    bool GetExtentMeasures(CMeasure*& pFirst, CMeasure*& pLast) const override;
    bool GetStartX(std::int32_t& x) const override;
    bool GetEndX(std::int32_t& x) const override;

    // --- INoteSpan ---
    CNoteChunk* GetFirstNote() const override { return m_pFirst; }
    CNoteChunk* GetSecondNote() const override { return m_pSecond; }
    void DetachNote(CNoteChunk* pNote) override;

    // The second note when the first is set, else the first.
    void AddNote(CNoteChunk* pNote);
    void RemoveNote(CNoteChunk* pNote);
    // 0 the first note, 1 the second; the note's link follows, and the
    // note that held the place before loses its.
    void SetNote(int nIndex, CNoteChunk* pNote);
    // Whether the note is one of this tie's, or (direction 0 or -1) of the
    // ties before it, or (0 or 1) of the ties after it. The walk ends at a
    // tie met before.
    bool IsInTieChain(const CNoteChunk* pNote, int nDirection) const;
    // The importer of old files: a note id (first or second).
    void SetLinkNoteId(bool bFirst, std::uint32_t nId);
    // Height of the arc for its length: larger for longer ties, negative
    // when it bends downward.
    std::int32_t TieHeight(std::int32_t nLineSpacing, std::int32_t nLength) const;

    bool IsBelow() const { return m_bBelow != 0; }
    double GetFirstInset() const { return m_dFirstInset; }
    double GetSecondInset() const { return m_dSecondInset; }

protected:
    CTieChunkData* TieSelf() override { return this; }

private:
    // The note's stem, when it is a chord stem.
    static CStemChunk* StemOf(const CNoteChunk* pNote);
    // The ties already kept lead from the second note back to the first.
    bool ClosesLoop() const;
    void LinkMidi();

    CNoteChunk* m_pFirst = nullptr;
    CNoteChunk* m_pSecond = nullptr;
    std::uint8_t m_bBelow = 1;
    double m_dFirstInset = 0.2;
    double m_dSecondInset = 0.2;
    // Read and not yet checked after reading.
    bool m_bUnchecked = false;
};

class CTieChunk : public CArcChunk
{
public:
    CTieChunk(CTieChunkData* pData, std::uint32_t nPieceId);

    int GetVoice() const override;
    // One arc for all pieces of the tie in the row.
    void Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int nMode) override;
    void BuildHitRect(HitRectPool& pool, int x, int nSpacing, PoolIndexList& list, int nFlags) override;
    // A tie has no handles.
    void BuildDisplayItems(DisplayItemPool&, PoolIndexList&, const ChunkHitRect&) override {}
    void DragTo(ChunkDragState&, int, int, EditTransaction*) override {}
    int GetBasePitch() const override;

    // The arc drawn in the row of the rectangle (the cached row sums are
    // computed when the rectangle holds none).
    void ComputeRowArc(POINT points[kArcPointCount], ChunkHitRect& rect) const;

private:
    CTieChunkData* GetTieData() const;
};

} // namespace bv
