// The line-symbol locator of a recognition worker: slurs, ties, hairpins,
// volta endings and tuplet marks of a page. It scans a band around every
// stave for long horizontal runs (seeds), hands each seed to the endings,
// tuplet brackets, hairpins and arcs in turn, searches ties between notes of
// equal position, and at the page's emission writes what it kept into the
// page result. It lives as long as its recognizer and is reset after every
// page.
//
// The searches of endings, tuplets, hairpins and arc tracing live in
// Ending.cpp, TupletSearch.cpp, Hairpins.cpp and ArcTracing.cpp.
#pragma once

#include "AfxCollections.h"
#include "AfxGeometry.h"
#include "Recognition/Recognizers/Lines/ArcRecord.h"
#include "Recognition/PageRecognizer/StaveParams.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace bv {

class CLocBeamPage;
class CPageRecognizer;
class CRecogPageResult;
class CRleImage;
class CTuplet;
class CEnding;
class CLocLineSymbols;
struct StaveList;
struct StaveRecord;

// A vertical run of one column, rows top..bottom inclusive.
struct LineRun
{
    std::int32_t top = 0;
    std::int32_t bottom = 0;
};

// One column of a traced curve; an empty record (a skipped column) has
// top > bottom.
struct LineTraceRecord
{
    std::int32_t top = 0;
    std::int32_t bottom = 0;
    std::int32_t column = 0;

    bool IsEmpty() const { return top > bottom; }
};

// Whether hairpin i is covered by another of the same code: their
// rectangles share at least half of each one's area and the other is not
// smaller (of two equal ones the earlier stays).
bool HairpinCoveredByAnother(const CArray<CArcheInfo*>& arcs, int i);

class CLocLineSymbols
{
public:
    CLocLineSymbols(CRleImage* pPage, CPageRecognizer* pRecognizer);
    ~CLocLineSymbols();
    CLocLineSymbols(const CLocLineSymbols&) = delete;
    CLocLineSymbols& operator=(const CLocLineSymbols&) = delete;

    // Deletes every arc, tuplet and ending.
    void Reset();
    // The page's recognition pass over the staves of the list.
    void Recognize(StaveList* pStaves, void* pPageData);
    // Writes arcs, tuplets and endings into the page result.
    void Emit(CRecogPageResult& result, int nSlot, CPageRecognizer& rec);

    // The first emittable tuplet whose number rectangle covers more than
    // 649/1000 of the rectangle; null when none.
    CTuplet* FindTupletNumberAt(const CRect& rect);
    // Whether tuplet i of the array is written at the emission.
    bool TupletEmittable(int i);
    // Takes (does not delete) the first emittable beam tuplet so found out
    // of the tuplet array.
    void RemoveBeamTupletAt(const CRect& rect);
    // Whether the rectangle is the number of a beam tuplet over three of
    // the beam's six or more stems (one of triplets beamed together).
    bool IsTripletOfBeamAt(const CRect& rect, const CLocBeamPage& beam);

    // --- stave measures (the current stave unless an index is given) ---
    void SetCurrentStave(int a);
    int CurrentStave() const { return m_nCurrent; }
    int StaveCount() const { return m_nStaves; }
    StaveList* Staves() const { return m_pStaves; }
    const StaveRecord* RecordOf(int a) const;
    // The stave parameters of stave a (the recognizer's stave slot).
    const CStaveParams& ParamsOf(int a) const;
    const CStaveParams& Params() const { return m_params; }
    int H() const { return m_params.m_nHeight; }
    int S() const;
    int T() const;
    int W() const { return m_params.m_nHeadWidthB; }
    int Wa() const { return m_params.m_nHeadWidthA; }
    int C() const { return m_params.m_nBeamThickness; }
    // Line count of the current stave (its first sample), at least 1.
    int LineCount() const;
    int TopY(int x) const;
    int BottomY(int x) const { return TopY(x) + H(); }
    int TopYOf(int a, int x) const;
    int BottomYOf(int a, int x) const;
    // Up to 12 staff-line ys of the current stave at column x; their count.
    int StaffLinesAt(int x, int* pYs) const;
    // The stave an item at (x, y) of stave a belongs to; d > 0 for an item
    // hanging downwards from above the stave, d < 0 for one rising from
    // below it.
    int OwningStave(int a, int d, int x, int y) const;
    // The scan band of stave a (right and bottom exclusive).
    CRect StaveBand(int a) const;
    bool TupletsOn() const;
    int PageWidth() const;
    int PageHeight() const;
    bool IsBlack(int x, int y) const;

    // --- band scan and seeds ---
    // A seed: a black row run longer than W in a row of the band holding
    // more than W black pixels, with its pass (downward first, then
    // upward).
    struct LineSeed
    {
        CRect rect;
        bool downward;
    };
    std::vector<LineSeed> BandSeeds(const CRect& band) const;
    void ScanBand(const CRect& band);
    // Not on a staff line of the current stave and not inside a known arc.
    bool SeedIsFree(const CRect& seed) const;
    // True when the seed was used: handed to the endings, tuplet brackets,
    // hairpins and arcs in turn.
    bool ExamineSeed(const CRect& seed, bool bDownward);

    // --- the column-follower family (also used by the arc tracing) ---
    // The vertical black run through (x, y): false when white.
    bool ColumnRunAt(int x, int y, int& nTop, int& nBottom) const;
    // Whether the run (top..bottom) at column x touches a staff line of the
    // current stave.
    bool RunTouchesStaffLine(int nTop, int nBottom, int x) const;
    // Follows a curve from the run (top..bottom) at column x in direction d
    // (+1 right, -1 left), bending b (+1 down, -1 up); the end point.
    CPoint FollowColumns(int x, int nTop, int nBottom, int d, int b);
    // From column x of the current run set: the first column ahead whose
    // touching runs are thinner than the limit and touch a staff line, or -1.
    int SkipThickStretch(int x, int d);
    // The rectangle grown down (or up) to the ink at its ends.
    CRect TrimmedRect(const CRect& rect, bool bGrowDown) const;

    // --- ties between notes of the current stave ---
    void FindTies();
    // A tie between a left and a right head (direction +1 above, -1 below);
    // true when one was added.
    bool SearchTie(const CRect& leftHead, const CRect& rightHead, int nDirection);

    // Adds an arc (takes ownership).
    void AddArc(CArcheInfo* pArc) { m_arcs.Add(pArc); }

    CRleImage* m_pPage = nullptr;
    // The current stave.
    CStaveParams m_params;
    const StaveRecord* m_pLineRecord = nullptr;
    StaveList* m_pStaves = nullptr;
    std::int32_t m_nStaves = 0;
    std::int32_t m_nCurrent = 0;
    CArray<CArcheInfo*> m_arcs;
    CArray<CTuplet*> m_tuplets;
    CArray<CEnding*> m_endings;
    CPageRecognizer* m_pRecognizer = nullptr;
    // The followers' working storage.
    std::vector<LineRun> m_runSets[2];
    std::vector<LineTraceRecord> m_path;
    std::int32_t m_nSeedHalf = 0;
    void* m_pPageData = nullptr;
    // Tuplets taken out by RemoveBeamTupletAt, freed by the reset.
    CArray<CTuplet*> m_removedTuplets;

private:
    void EmitArcs(CRecogPageResult& result, int nSlot, bool bSecondPass);
    void EmitArc(CArcheInfo& arc, CRecogPageResult& result, int nSlot, bool bSlursAllowed);
    bool SkipAtEmission(const CArcheInfo& arc) const;
};

} // namespace bv
