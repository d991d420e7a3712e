// A beam of the page as the beam manager keeps it: its line (a BeamLine
// head) and the stems it joins, each named by stave, stem and end; the
// measuring tests between beams, stems and rectangles; and the iterator
// that walks a beam's stems in runs along one beam band.
#pragma once

#include "Recognition/PageRecognizer/LocStave.h"
#include "Recognition/PageRecognizer/RecogGeometry.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace bv {

class CPageRecognizer;
class CStaveParams;

constexpr int kBeamStems = 32;

// One stem of a beam.
struct BeamStemEntry
{
    std::int32_t stave = -1;
    std::int32_t stem = -1;
    // 0: the beam meets the stem's upper end; 1: its lower end.
    std::int32_t end = 0;
    // Kept by the beam manager.
    std::int32_t managerBlock[4] = {0, 0, 0, 0};
    std::int32_t managerValue = 0;
    std::uint8_t managerFlag = 0;
};

class CLocBeamPage
{
public:
    explicit CLocBeamPage(CPageRecognizer* pRecognizer = nullptr);

    void Reset();
    void SetLine(const BeamLine& line) { m_head = line; }

    // The new entry's index, or -1 when refused.
    int AddStem(int nStave, int nStem, int nEnd);
    // Takes over the other beam's stems this one lacks (refused ones and
    // any beyond 32 are skipped).
    void MergeStems(const CLocBeamPage& other);
    void RemoveStemAt(int i);
    // These three throw CLocExc_BadNumStem outside the entries in use.
    void SetStem(int i, int nStave, int nStem, int nEnd);
    void GetStem(int i, int* pStave, int* pStem, int* pEnd) const;
    BeamStemEntry* StemEntry(int i);
    // No check of i.
    CLocStem& StemAt(int i) const;
    int FindStem(int nStave, int nStem, int nEnd) const;
    int HasStem(int nStave, int nStem) const;
    // By stave ascending, then stem descending.
    void SortStems();
    // The stave most entries hold and whether at least half meet their
    // stems at the lower end; CLocExc_NoStemsInBeam without stems.
    void DominantStave(int* pStave, int* pLower) const;
    // The stave the beam belongs to, or -1.
    int StaveOfBeam() const;
    // The slope from the line's two ends.
    void Refit();

    // --- measuring ---
    // 1 when the other beam was merged into this one's line.
    int MergeWith(const CLocBeamPage& other, int nReach, const CStaveParams& params);
    // 1 when the rectangle hangs on the beam.
    int ConnectsToRect(const CRect& rect, const CStaveParams& params) const;
    // 1 when at least five eighths of the rectangle are black; the buffer
    // takes one count per row.
    int IsAreaFilled(const CRect& rect, std::int16_t* pBuffer) const;
    // 1 when the stem's column runs on past the beam's outer edge at that
    // end by more than a quarter spacing (and half the beam's thickness),
    // with nothing beside it there, and ends free: a stem ends at its beam's
    // outer edge, so this one crosses the beam (another voice's stem).
    int RunsPastBeam(const CRect& stemRect, int nEnd, const CStaveParams& params) const;
    // 1 when the stem belongs to the beam; the end it meets in *pEnd.
    int AcceptsStem(const CRect& stemRect, int nReach, int* pEnd, const CStaveParams& params) const;

    BeamLine m_head;
    std::int32_t m_nStems = 0;
    // Kept by the beam manager (the stem count before its passes).
    std::int32_t m_nSavedStems = 0;
    std::int32_t m_nMark = -1;
    BeamStemEntry m_stems[kBeamStems];
    // The stave factors of the stave of the first stem; a 0 restricts the
    // staves stems may come from (the first is the cross-stave factor).
    std::int32_t m_staveFactors[2] = {1, 1};
    // The page result's beam, set at emission.
    CBeamChunkData* m_pChunk = nullptr;
};

// The stems of one beam in runs: side 0 all stems in one run; side > 0 the
// stems on or below the line (beam at their upper end), side < 0 those
// above it (lower end), |side| the band of the stack the runs follow.
class BeamStemRun
{
public:
    BeamStemRun(const CLocBeamPage* pBeam, int nSide);
    // A copy shares the stems and stands at the end (the end marker).
    BeamStemRun(const BeamStemRun& other);
    BeamStemRun& operator=(const BeamStemRun& other) = default;

    void Next();
    bool operator!=(const BeamStemRun& other) const;
    bool AtEnd() const { return m_nFirst >= Size(); }
    // The run's beam band, or an empty segment.
    void Segment(LineSegment& out) const;

    int First() const { return m_nFirst; }
    int End() const { return m_nEnd; }
    int Size() const { return m_pStems ? int(m_pStems->size()) : 0; }
    const CLocStem* StemAt(int i) const { return (*m_pStems)[std::size_t(i)]; }

private:
    void FindRun(int a);
    // The band query of one stem for this run's band (slot by the side).
    int Band(const CLocStem& stem, int nSlot, int nSide, int* pX, int* pTop, int* pBottom) const;
    int SlotOf(const CLocStem& stem) const;

    const CLocBeamPage* m_pBeam = nullptr;
    std::int32_t m_nSide = 0;
    std::int32_t m_nFirst = 0;
    std::int32_t m_nEnd = 0;
    std::shared_ptr<std::vector<const CLocStem*>> m_pStems;
};

} // namespace bv
