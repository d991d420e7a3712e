// What the score view has selected: the drawn items a band collected, the
// chunks commands act on and the measures of a block, with the band they
// came from. The lists hold pointers they do not own.
#pragma once

#include "AfxGeometry.h"
#include "AfxTypes.h"
#include "Score/Model/LayoutSeams.h"

#include <list>

namespace bv {

class CChunk;
class CMeasure;
class CSelectionRect;
class CSystemManager;
class PaletteToolManager;
class ScoreEditingContext;
struct ChunkHitRect;

class SelectionList : public ISelectionRect
{
public:
    // How the list was finished.
    enum Origin
    {
        kByCommand = 0,
        kByLeftBand = 1,
        kByRightBand = 2
    };

    SelectionList() = default;
    SelectionList(const SelectionList& other);
    SelectionList& operator=(const SelectionList&) = delete;
    ~SelectionList() override = default;

    void Add(CChunk* pChunk) { m_chunks.push_back(pChunk); }
    void AddHit(ChunkHitRect* pHit) { m_hits.push_back(pHit); }
    void AddMeasureEntry(CMeasure* pMeasure) { m_measures.push_back(pMeasure); }
    void ClearObjects() { m_hits.clear(); }
    void ClearChunks() { m_chunks.clear(); }
    bool IsEmpty() const { return m_hits.empty() && m_chunks.empty() && m_measures.empty(); }

    // The band the list is made from; its corners (view pixels) are copied.
    void SetSelectionRect(CSelectionRect* pBand);
    CSelectionRect* GetSelectionRect() const { return m_pRect; }
    // The copied corners: first x, first y, second x, second y.
    void SetRectCorners(const CRect& rect);
    CRect GetRectCorners() const;

    // chunks := the chunks of the hits that take the palette's mode and
    // current tool.
    void CollectAcceptedChunks(const PaletteToolManager* pTools);
    // -2 nothing, -1 mixed voices, else the voice every chunk has.
    int CommonVoice() const;
    // Every hit and every measure gets (bOn) or loses the highlight.
    void SetHighlight(ScoreEditingContext& context, bool bOn);
    // Every chunk and every measure gets the selection mark.
    void SelectAll();
    // measures := the full block between the extreme staves and bars of the
    // measures listed, each highlighted.
    void ExpandToMeasureBlock(CSystemManager* pManager);
    // The hits and measures of this list the other does not hold.
    SelectionList* Difference(const SelectionList& other) const;

    int GetOrigin() const { return m_nOrigin; }
    void SetOrigin(int nOrigin) { m_nOrigin = nOrigin; }
    const std::list<ChunkHitRect*>& GetHits() const { return m_hits; }
    const std::list<CChunk*>& GetChunks() const { return m_chunks; }
    const std::list<CMeasure*>& GetMeasures() const { return m_measures; }

    // What the rows ask while they collect: x in score units and y in view
    // pixels of the two corners.
    bool HasRect() const override { return m_pRect != nullptr; }
    CPoint GetFirstCorner() const override;
    CPoint GetSecondCorner() const override;
    void AddMeasure(CMeasure* pMeasure) override { AddMeasureEntry(pMeasure); }
    void AddChunk(CChunk* pChunk, const ChunkHitRect& rect) override;

private:
    int m_nOrigin = kByCommand;
    std::list<ChunkHitRect*> m_hits;
    std::list<CChunk*> m_chunks;
    std::list<CMeasure*> m_measures;
    CSelectionRect* m_pRect = nullptr;
    int m_rectCorners[4] = {0, 0, 0, 0};
};

} // namespace bv
