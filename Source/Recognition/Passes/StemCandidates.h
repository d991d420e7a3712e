// Stem candidates of a stave: thin vertical strokes found measure by
// measure in the three zones of the measure (above the stave, on it, below
// it), cut at clef and guitar items and at dynamic or pedal marks, kept
// sorted by descending left edge. The recognizer owns a narrow finder (its
// strokes become the stave's stems) and a wide one (the stave's thick
// strokes).
#pragma once

#include "Recognition/PageRecognizer/ColumnRuns.h"
#include "Recognition/PageStructure/RleImage.h"
#include "Recognition/PageStructure/StaveList.h"

#include <cstdint>

namespace bv {

class CLocMgr;
class CPageRecognizer;

// A stroke with inclusive edges.
struct StrokeRect
{
    std::int16_t left = 0;
    std::int16_t top = 0;
    std::int16_t right = 0;
    std::int16_t bottom = 0;
};

class CStemCandidateFinder
{
public:
    static constexpr int kMaxStrokes = 1000;

    CStemCandidateFinder(CRleImage* pRunPage, StaveList*** ppStaveLink, CPageRecognizer* pRecognizer);

    // A new stave empties the strokes; the same one keeps them.
    void SetStave(int nIndex);
    // The guitar and clef items strokes are cut at (either may be null).
    void SetItemLists(const CLocMgr* pGuitar, const CLocMgr* pClefs);
    // Scans the zones of one measure; nMaxWidth -1 takes the stave's
    // default. The profile buffers hold a column count per page column.
    int Run(const StaveRecord* pAbove, const StaveRecord& stave, const StaveRecord* pBelow, std::int16_t* pProfile,
            std::int16_t* pProfile2, const ZoneRecord& zones, int nMaxWidth);
    // Drops strokes lying inside a neighbour in the sorted list.
    void RemoveContained();
    void Reset();

    int StrokeCount() const { return m_nStrokes; }
    const StrokeRect& Stroke(int i) const { return m_strokes[i]; }
    int StaveIndex() const { return m_nStave; }
    int MaxWidth() const { return m_nMaxWidth; }

private:
    void ScanZone(const ShortRect& zone);
    // The stroke of column x through row y: false with the white gap's
    // exclusive end in nTop when (x, y) is in a gap longer than the gap
    // limit.
    bool StrokeAt(int x, int y, int nGap, int& nTop, int& nBottom) const;
    bool ExtendAcross(StrokeRect& s, int nGap) const;
    // 1 when the width fits, 0 when too narrow, -1 when too wide.
    int FitWidth(StrokeRect& s) const;
    bool BelongsToStave(const StrokeRect& s) const;
    bool TrimByItems(StrokeRect& s, const CLocMgr* pItems) const;
    // The whole chain for the stroke found at (x, y); the row to go on
    // from.
    int TakeStrokeAt(int x, int y, int nGap);
    void AddStroke(const StrokeRect& s);
    bool MergeStroke(int i, const StrokeRect& n);
    void InsertAt(int i, const StrokeRect& s);
    void RemoveAt(int i);

    CRleImage* m_pRunPage;
    StaveList*** m_ppStaveLink;
    CPageRecognizer* m_pRecognizer;
    const CLocMgr* m_pGuitar = nullptr;
    const CLocMgr* m_pClefs = nullptr;
    std::int16_t m_nStave = 0;
    std::int16_t m_nStep = 1;
    std::int16_t m_nRise = 0;
    std::int16_t m_nGap = 0;
    std::int16_t m_nExtraColumns = 2;
    std::int16_t m_nMaxWidth = 0;
    std::int16_t* m_pProfile = nullptr;
    std::int16_t* m_pProfile2 = nullptr;
    const StaveRecord* m_pAbove = nullptr;
    const StaveRecord* m_pCurrent = nullptr;
    const StaveRecord* m_pBelow = nullptr;
    ZoneRecord m_zones;
    StrokeRect m_strokes[kMaxStrokes];
    int m_nStrokes = 0;
};

// The narrow finder's default width limit for a stave of line-thickness
// total T: max(6, (T / 5 + 2) x 1.3).
int NarrowStrokeWidth(int nLineThickness);

} // namespace bv
