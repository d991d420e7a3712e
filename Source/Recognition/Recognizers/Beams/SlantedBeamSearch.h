// The search for a straight beam at each end of a stem by testing bands:
// a band one spacing long at the stem end is tried at four thicknesses and
// forty slopes, grown outwards while it stays dark, trimmed where it fades
// and taken only when the band just outside it is light. It finds steep or
// broken beams that edge tracing loses.
#pragma once

#include "Recognition/PageRecognizer/LocStave.h"
#include "Recognition/PageRecognizer/RecogGeometry.h"

namespace bv {

class ColumnBandCounts;
class CPageRecognizer;
class CStaveParams;

// A segment with its density in per mille (-1: none); a validated one also
// keeps the largest density beside it.
struct ScoredSegment
{
    LineSegment segment;
    int score = -1;
    int side = 0;
};

class SlantedBeamSearch
{
public:
    SlantedBeamSearch(const CLocStem& stem, CPageRecognizer& rec, CStaveParams& params);

    // Both lines cleared, then filled with the beam found at that end; of
    // two, the shorter (on a tie the upper) is cleared again.
    void FindBeams(BeamLine& upper, BeamLine& lower);
    // The best beam at an end (0 the stem's top, 1 its bottom).
    ScoredSegment FindAtEnd(int nEnd);

    ScoredSegment FindStart(int t, int nEnd);
    ScoredSegment FindSlope(const ScoredSegment& start, int nEnd);
    ScoredSegment EndPiece(const LineSegment& segment, int nDirection);
    ScoredSegment Extend(const ScoredSegment& piece, int nEnd, int nDirection);
    ScoredSegment FinishExtension(const ScoredSegment& piece, const ScoredSegment& lastAccepted,
                                  const ScoredSegment& final, int nDirection);
    ScoredSegment TrimExtension(const ScoredSegment& final, int nReference, int nDirection);
    ScoredSegment Validate(const LineSegment& segment, int nEnd);

    // Per mille black of the band, -1 when it leaves the page.
    int Density(const LineSegment& segment) const;

private:
    // Density through the window's counts when it holds the segment.
    int Density(const LineSegment& segment, const ColumnBandCounts& counts) const;
    // Density with the band's black sum from bandSum().
    template <typename BandSum>
    int DensityOf(const LineSegment& segment, const BandSum& bandSum) const;

    const CLocStem& m_stem;
    CPageRecognizer& m_rec;
    CStaveParams& m_params;
    int m_s = 0;
    int m_m = 0;
    int m_e = 0;
};

// The beam-stroke candidates at the stem's two ends from thick blobs: the
// slanted beam search's lines (empty where it found none).
void FindThickBlobs(CLocStem& stem, CPageRecognizer& rec, CStaveParams& params, BeamLine& top, BeamLine& bottom);

// The segment's y at column x along its line (rounded).
int SegmentYAt(const LineSegment& segment, int x);

} // namespace bv
