// The line-symbol locator of a recognition worker: slurs, ties, hairpins,
// volta endings and tuplet marks of a page. It scans a band around every
// stave for long horizontal runs (seeds), hands each seed to the endings,
// tuplet brackets, hairpins and arcs in turn, searches ties between notes of
// equal position, and at the page's emission writes what it kept into the
// page result. It lives as long as its recognizer and is reset after every
// page.
//
// The searches of endings, tuplets, hairpins and arc tracing are reached
// through LineSymbolHooks; an unset entry skips its step.
#pragma once

#include "AfxCollections.h"
#include "AfxGeometry.h"
#include "Recognition/ArcRecord.h"
#include "Recognition/StaveParams.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace bv {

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

// The searches the locator calls; registered by their owners.
struct LineSymbolHooks
{
    // --- seeds (one-row rectangle: left, row, right exclusive, row + 1) ---
    // A volta ending from a seed of the downward pass: true when one was added.
    bool (*endingFromSeed)(CLocLineSymbols& loc, const CRect& seed) = nullptr;
    // A tuplet bracket (or half bracket) from a seed outside the stave.
    bool (*tupletBracketFromSeed)(CLocLineSymbols& loc, const CRect& seed) = nullptr;
    // A hairpin with its point on the left (16504), on the right (16505).
    bool (*hairpinPointLeft)(CLocLineSymbols& loc, const CRect& seed) = nullptr;
    bool (*hairpinPointRight)(CLocLineSymbols& loc, const CRect& seed) = nullptr;
    // An arc traced from the seed; bDownward: the seed is the arc's top.
    bool (*arcFromSeed)(CLocLineSymbols& loc, const CRect& seed, bool bDownward) = nullptr;

    // --- page steps ---
    // Before the staves, with tuplet recognition on.
    void (*beamTupletPrePass)(CLocLineSymbols& loc) = nullptr;
    // After the staves, with tuplet recognition on.
    void (*textNumberBrackets)(CLocLineSymbols& loc) = nullptr;
    // After the staves: arcs forming closed shapes removed.
    void (*arcCleanUp)(CLocLineSymbols& loc) = nullptr;
    // One incomplete tuplet, measured on its own stave.
    void (*completeTuplet)(CLocLineSymbols& loc, CTuplet& tuplet) = nullptr;
    // After the staves: arcs covered by a bracket tuplet's parts removed.
    void (*bracketArcCleanUp)(CLocLineSymbols& loc) = nullptr;

    // --- tuplets at emission and in the queries ---
    // Tuplet i of the tuplet array.
    bool (*tupletEmittable)(CLocLineSymbols& loc, int i) = nullptr;
    void (*emitTuplet)(CLocLineSymbols& loc, const CTuplet& tuplet, CRecogPageResult& result, int nSlot) = nullptr;

    // --- arc tracing's questions to the tuplets ---
    // True when a tuplet number explains the arc (a tuplet may be added);
    // the arc is then dropped.
    bool (*arcIsTuplet)(CLocLineSymbols& loc, const CArcheInfo& arc) = nullptr;
};

// Returns the table it replaces.
LineSymbolHooks SetLineSymbolHooks(const LineSymbolHooks& hooks);
LineSymbolHooks GetLineSymbolHooks();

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
    // Takes (does not delete) the first emittable beam tuplet so found out
    // of the tuplet array.
    void RemoveBeamTupletAt(const CRect& rect);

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
    void ScanBand(const CRect& band);
    // True when the seed was used.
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
    // The hook table as the pass and the emission began.
    LineSymbolHooks m_hooks;

private:
    void EmitArcs(CRecogPageResult& result, int nSlot, bool bSecondPass);
    void EmitArc(CArcheInfo& arc, CRecogPageResult& result, int nSlot, bool bSlursAllowed);
    bool SkipAtEmission(const CArcheInfo& arc) const;
};

} // namespace bv
