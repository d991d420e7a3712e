// Glissandi: a straight line from one note head to a later one. The data
// record ("gli-") is bound to its two notes instead of anchors: the start
// note lists it as its outgoing glissando, the end note as its incoming one.
// The pieces ("gli~") draw the element's share of every measure it crosses.
// Its MIDI performance group plays the notes between the two pitches; the
// MIDI side makes it through SetMidiGlissandoFactory.
#pragma once

#include "Score/Chunks/ChunkUndoIds.h"
#include "Score/Chunks/LongChunk.h"
#include "Score/Chunks/NoteChunk.h"

#include <functional>

namespace bv {

class CGlissChunk;
class CGlissChunkData;
class CMidiNoteGroup;

constexpr int kUndoDeleteGlissando = 44080;

// Makes the MIDI performance group of a glissando (registered by the MIDI
// performance groups; without a factory no group is made). Answers the
// factory it replaces; an empty one removes it.
using MidiGlissandoFactory = std::function<CMidiNoteGroup*(CGlissChunkData* pData)>;
MidiGlissandoFactory SetMidiGlissandoFactory(MidiGlissandoFactory factory);

class CGlissChunkData : public CLongChunkData, public INoteSpan
{
public:
    // Offset factors, in drawn head widths, for a head on either side.
    static constexpr double kNearFactor = 0.3;
    static constexpr double kFarFactor = 1.3;

    explicit CGlissChunkData(std::uint32_t id);
    // Leaves both notes, then the MIDI group goes.
    ~CGlissChunkData() override;

    // Only when both notes exist and both changed.
    bool IsChanged() const override;
    // A selected note is marked changed and marks the glissando.
    bool UpdateChanged() override;
    void Read(EnfStreamReader& reader) override;
    // Besides the staff: the notes named by the stored ids.
    void Link(CScoreObject* pObject) override;
    // A glissando that lost a note after reading leaves.
    bool DiscardIfIncomplete(EnfObjectList* list) override;

    void RebuildPieces() override;
    // The sums from stem to stem, then the offset factors.
    void Layout() override;
    bool IsComplete() const override;
    void AttachEnd(CLongChunkEnd*) override {}
    // Undo group "Delete glissando": both notes leave, then the record.
    bool Delete(EditTransaction* pTransaction, int nFlag) override;
    void CollectPieces(std::vector<CMeasureChunk*>& segments) override;
    void SizeLinkLists() override;
    // A missing note is written as 0.
    void WriteBody(EnfStreamWriter& writer, bool bSelectionOnly) override;
    // A copy bound to the pasted copies of the notes that were pasted.
    void PasteInto(CStaff* pStaff, EditTransaction* pTransaction, CPasteAssociationsMap& associations,
                   std::int32_t nShift) override;
    void UpdatePerformance() override;
    // Deleted when the notes' stems stand on different staves, else moved
    // to the staff they share.
    void FollowStaff(EditTransaction* pTransaction) override;
    // The associate and deassociate operations: AttachNote / DetachNote.
    bool AttachChunk(CChunk* pChunk) override;
    bool DetachChunk(CChunk* pChunk) override;
    CLongChunk* CreatePiece(std::uint32_t nId) override;
    bool GetExtentMeasures(CMeasure*& pFirst, CMeasure*& pLast) const override;
    bool GetStartX(std::int32_t& x) const override;
    bool GetEndX(std::int32_t& x) const override;

    // The first note becomes the start note, a later one the end note; the
    // note's MIDI note joins the group.
    bool AttachNote(CNoteChunk* pNote);
    // --- INoteSpan ---
    CNoteChunk* GetFirstNote() const override { return m_pStart; }
    CNoteChunk* GetSecondNote() const override { return m_pEnd; }
    // The note leaves its slot and forgets the glissando; its MIDI note
    // leaves the group. The pieces stay until the next rebuild (the note
    // may be going with its measure).
    void DetachNote(CNoteChunk* pNote) override;

    CNoteChunk* GetStartNote() const { return m_pStart; }
    CNoteChunk* GetEndNote() const { return m_pEnd; }
    double GetStartFactor() const { return m_dStartFactor; }
    double GetEndFactor() const { return m_dEndFactor; }
    CMidiNoteGroup* GetMidiGlissando() const { return m_pMidiGlissando; }

private:
    CNoteChunk* m_pStart = nullptr;
    CNoteChunk* m_pEnd = nullptr;
    double m_dStartFactor = kFarFactor;
    double m_dEndFactor = kNearFactor;
    CMidiNoteGroup* m_pMidiGlissando = nullptr;
};

// Another name of the glissando data.
using CGlissandoChunkData = CGlissChunkData;

class CGlissChunk : public CLongChunk
{
public:
    CGlissChunk(CGlissChunkData* pData, std::uint32_t nPieceId);

    // A glissando has no handles.
    void BuildDisplayItems(DisplayItemPool& pool, PoolIndexList& list, const ChunkHitRect& rect) override;
    // One straight line from head to head, clipped to the piece.
    void Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int nMode) override;
    bool CanApplyTool(const ChunkHitRect* pRect, std::uint32_t nEditFlags, int nToolId, bool bForce) override;
    int GetKindTool(const ChunkHitRect* pRect) override;
    // The piece's span at the vertical value 0x801000, with no height.
    void BuildHitRect(HitRectPool& pool, int x, int nSpacing, PoolIndexList& list, int nFlags) override;
    int GetBasePitch() const override;
};

// The drawn width of a note head of the note's measure (9/8 of the staff
// space); 0 without a measure.
std::int32_t GlissandoHeadWidth(const CNoteChunk* pNote);

} // namespace bv
