// Rests: duration elements without notes, with a staff position of their own.
#pragma once

#include "Score/Chunks/DurationChunk.h"

namespace bv {

constexpr int kUndoDeleteRest = 44047;
constexpr int kUndoDeleteArticulation = 44042;
constexpr int kToolNoteQuarter = 16403;
constexpr int kToolAugmentationDot = 16432;
constexpr int kToolDoubleAugmentationDot = 16433;
constexpr int kToolFermata = 16439;
constexpr int kToolTupletFirst = 16498;
constexpr int kToolTupletLast = 16503;
constexpr int kToolTupletOther = 16561;
// Hit flags of a rest's fermata rectangles.
constexpr int kHitFermataAbove = 512;
constexpr int kHitFermataBelow = 1024;
// Palette states that ask for the fermata above / below.
constexpr std::uint32_t kPaletteFermataAbove = 0x200;
constexpr std::uint32_t kPaletteFermataBelow = 0x400;

// What a rest hands to the drawing primitives for one of its rectangles.
struct RestDrawing
{
    // False: nothing is drawn (a fermata rectangle, or a tablature rest in
    // print or not asked for).
    bool drawn = false;
    bool tablature = false;
    int state = 0;
    int x = 0;
    // The dots, when the rest has any.
    int dotX = 0;
    int dotPosition = 0;
    // The fermata's x and the staff positions it is placed against.
    int fermataX = 0;
    int fermataTop = 0;
    int fermataBottom = 0;
};

class CRestChunk : public CDurationChunk
{
public:
    // Middle line of the own staff.
    static constexpr std::int32_t kDefaultPosition = 0x88004;

    CRestChunk(std::uint32_t id, int nKind, int nDots);

    void Read(EnfStreamReader& reader) override;
    void WriteBody(EnfStreamWriter& writer, bool bSelectionOnly) override;
    bool Delete(EditTransaction* pTransaction) override;
    // Delete as clicked: a fermata rectangle removes the fermata only.
    bool DeleteAt(EditTransaction* pTransaction, const ChunkHitRect* pRect);
    bool CanApplyTool(const ChunkHitRect* pRect, std::uint32_t nEditFlags, int nToolId, bool bForce) override;
    int GetKindTool(const ChunkHitRect* pRect) override;
    int GetBeamTool(const ChunkHitRect* pRect) override;
    // The kind tool as the palette asks for it: with the fermata states the
    // fermata tool when the rest has one on that side, else 0.
    int GetPaletteKindTool(std::uint32_t nPaletteState);
    void UnmarkAll() override { Unmark(); }
    bool IsStem() const override { return false; }
    std::int32_t GetLeftSpace() const override { return 0; }
    std::int32_t GetRightSpace() const override { return m_nHorizontalShift + GetGlyphWidth(); }
    std::int32_t GetTopExtent(bool bOwnLength) const override;
    std::int32_t GetBottomExtent(bool bOwnLength) const override;
    std::int32_t GetTopPosition() const override { return static_cast<std::int32_t>(m_nPosition); }
    std::int32_t GetBottomPosition() const override { return static_cast<std::int32_t>(m_nPosition); }
    // The rest's hit rectangles: nEventRect is the event's rectangle (it is
    // widened to hold the rest's), nSymbolSize the staff's symbol size.
    void BuildVoiceHitRects(HitRectPool& pool, int nEventRect, int nSymbolSize, int x, PoolIndexList& list) override;
    // Pastes a copy into the event's slot and registers it.
    void PasteIntoEvent(CVerticalEventChunk* pEvent, int nVoice, EditTransaction* pTransaction,
                        CPasteAssociationsMap& associations) override;
    void MoveVertically(EditTransaction* pTransaction, int nSteps);
    // The rest's glyph, dots and fermata; the tablature rest symbol on a
    // tablature staff.
    void Draw(ScoreDrawContext& context, ChunkHitRect& rect, int nState, int nMode) override;
    // What Draw draws for the rectangle at a line spacing (score units).
    RestDrawing GetDrawing(const ChunkHitRect& rect, int nState, int nLineSpacing, bool bPrinting) const;
    // A handle (code 6) at the rest's position, not on tablature staves.
    void BuildDisplayItems(DisplayItemPool& pool, PoolIndexList& list, const ChunkHitRect& rect) override;
    // Mode 6: the position becomes y / 256.
    void DragTo(ChunkDragState& drag, int x, int y, EditTransaction* pTransaction) override;
    // The handle drags the rest through DragTo.
    void MoveByHandle(DisplayItem& item, int position, int finePosition, EditTransaction* pTransaction) override;
    int IsOnStaffAbove() const;
    int IsOnStaffBelow() const;
    int IsOnOwnStaff() const;

    // Stores the position and lets the event re-arrange its voices.
    void SetPosition(std::int32_t nPosition);
    void ChangePosition(EditTransaction* pTransaction, std::int32_t nPosition);
    std::int32_t GetPosition() const { return static_cast<std::int32_t>(m_nPosition); }
    // In quarters of a note-head width.
    int GetGlyphWidth() const;

private:
    std::uint32_t m_nPosition = kDefaultPosition;
};

// A new rest in the event's slot under a new id; the event's child.
CRestChunk* InsertRest(EditTransaction* pTransaction, CVerticalEventChunk* pEvent, int nVoice, int nKind);

} // namespace bv
