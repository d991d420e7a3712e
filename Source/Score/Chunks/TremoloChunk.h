// Two-note tremolos: a measured alternation between two stems, drawn as
// strokes like beams between them. The data record ("tre-") holds the two
// stems and the stroke count; one piece ("tre~") in every measure from the
// first stem's to the second stem's draws the strokes there. The data owns
// the MIDI group that plays the alternation.
#pragma once

#include "Score/Chunks/LongChunk.h"

#include <functional>

namespace bv {

class CLongTremoloChunkData;
class CMidiNoteGroup;
class CStemChunk;

// Makes the MIDI group of a new tremolo (id -1): it receives the MIDI notes
// that alternate. The MIDI performance groups register it; without it a
// tremolo has no group.
using MidiAltTremoloFactory = std::function<CMidiNoteGroup*(CLongTremoloChunkData* pData)>;
// Answers the factory it replaces; an empty factory removes it.
MidiAltTremoloFactory SetMidiAltTremoloFactory(MidiAltTremoloFactory factory);

// Property index of the stroke count.
constexpr int kTremoloPropertyStrokes = 2;

class CLongTremoloChunkData : public CLongChunkData
{
public:
    // Stroke distance along the line, in page units.
    static constexpr int kStrokeDistance = 375;

    explicit CLongTremoloChunkData(std::uint32_t id);
    // Lets go of the second and then the first stem, the pieces and the
    // MIDI group.
    ~CLongTremoloChunkData() override;

    // Changed when both stems are.
    bool IsChanged() const override;
    void Read(EnfStreamReader& reader) override;
    // A stem named by one of the stored ids fills the first free slot it
    // names; a stem already held, or held by another tremolo, is passed over.
    void Link(CScoreObject* pObject) override;
    // A tremolo that lacks a stem after reading is dropped.
    bool DiscardIfIncomplete(EnfObjectList* list) override;

    // Hidden without both stems or when the first stem is, else as the
    // second stem.
    bool IsHidden() const override;
    void RebuildPieces() override;
    // The piece sums from stem to stem and the stroke heights at both.
    void Layout() override;
    bool IsComplete() const override;
    void AttachEnd(CLongChunkEnd* pAnchor) override;
    // The stroke count back to 1, both stems detached, then the data.
    bool Delete(EditTransaction* pTransaction, int nFlag) override;
    void CollectPieces(std::vector<CMeasureChunk*>& segments) override;
    void SizeLinkLists() override;
    // A missing stem is written as id 0.
    void WriteBody(EnfStreamWriter& writer, bool bSelectionOnly) override;
    int GetProperty(int nIndex) const override;
    // Index 2: the stroke count; the MIDI group renders again.
    void SetProperty(int nIndex, int nValue) override;
    // The first stem's voice, else the second's, else -1.
    int GetVoice() const override;
    void PasteInto(CStaff* pStaff, EditTransaction* pTransaction, CPasteAssociationsMap& associations,
                   std::int32_t nShift) override;
    // The last note of each stem goes to the MIDI group.
    void UpdatePerformance() override;
    // Nothing without both stems; deleted when they stand on two staves.
    void FollowStaff(EditTransaction* pTransaction) override;
    bool AttachChunk(CChunk* pChunk) override;
    bool DetachChunk(CChunk* pChunk) override;

    CLongChunk* CreatePiece(std::uint32_t nId) override;
    bool GetExtentMeasures(CMeasure*& pFirst, CMeasure*& pLast) const override;
    bool GetStartX(std::int32_t& x) const override;
    bool GetEndX(std::int32_t& x) const override;
    CMeasure* GetMemberMeasure(const CChunk* pMember) const override;
    std::int32_t GetMemberX(const CChunk* pMember) const override;

    // The stem fills the first slot when it is free, else the second; it
    // points to the tremolo and its last note joins the MIDI group. False
    // when both slots are taken or the stem belongs to another tremolo.
    bool AttachStem(CStemChunk* pStem);
    // Frees the stem's slot; its notes leave the MIDI group.
    bool DetachStem(CStemChunk* pStem);
    CStemChunk* GetFirstStem() const;
    CStemChunk* GetSecondStem() const;
    // The second stem for the first, else the first.
    CStemChunk* GetOtherStem(const CStemChunk* pStem) const;
    bool IsFirstStemDown() const;

    int GetStrokes() const { return m_nStrokes; }
    std::int32_t GetFirstEnd() const { return m_nFirstEnd; }
    std::int32_t GetSecondEnd() const { return m_nSecondEnd; }
    CMidiNoteGroup* GetMidiAltTremolo() const { return m_pMidiTremolo; }

private:
    // The stems in slot order; the first slot is the member marked below
    // (compared only, never followed: a stem that goes leaves the members).
    const CChunk* m_pFirstSlot = nullptr;
    std::uint8_t m_nStrokes = 1;
    std::int32_t m_nFirstEnd = 0;
    std::int32_t m_nSecondEnd = 0;
    CMidiNoteGroup* m_pMidiTremolo = nullptr;
};

class CLongTremoloChunk : public CLongChunk
{
public:
    CLongTremoloChunk(CLongTremoloChunkData* pData, std::uint32_t nPieceId);

    // The strokes of the element, clipped to the piece.
    void Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int nMode) override;
    bool Delete(EditTransaction* pTransaction) override;
    void BuildHitRect(HitRectPool& pool, int x, int nSpacing, PoolIndexList& list, int nFlags) override;
    // No handles and no drag.
    void BuildDisplayItems(DisplayItemPool& pool, PoolIndexList& list, const ChunkHitRect& rect) override;
    void DragTo(ChunkDragState& drag, int x, int y, EditTransaction* pTransaction) override;
    int GetVoice() const override;
    int GetKindTool(const ChunkHitRect* pRect) override;
    int GetBasePitch() const override;
};

// The names the editing code uses.
using CTremoloChunkData = CLongTremoloChunkData;
using CTremoloChunk = CLongTremoloChunk;

// A new tremolo between the stems on the first stem's staff: recorded with
// a recording transaction, made at once otherwise, alike in both cases.
// Null when it could not be made.
CLongTremoloChunkData* CreateTremolo(EditTransaction* pTransaction, CStemChunk* pFirst, CStemChunk* pSecond);

} // namespace bv
