// Beam tracing from a stem end: the edge walk along the column runs, the
// classification of the stacked beams, the line fit, the joining of the
// left and right traces, and the search for a further band of a stack.
// All measuring goes through the recognizer's run-length page; the edge ys
// live in the stave parameters' work buffer 4.
#pragma once

#include "AfxGeometry.h"
#include "Recognition/PageRecognizer/LocStave.h"

#include <cstdint>

namespace bv {

class CPageRecognizer;
class CRleImage;
class CLocStave;
class CStaveParams;

struct LineFit
{
    double slope = 0.0;
    double intercept = 0.0;
};

// Least squares through (xStart + i * xStep, values[i]), i < n; both 0 for
// n < 1 or a degenerate denominator.
void FitLine(int nXStart, int nXStep, int n, const std::int16_t* pValues, LineFit& out);

// Traces the beam leaving the stem end (x, y) towards target x; the upper
// edge when y < limit y, else the lower edge (the thickness then comes out
// negative). 1 when a beam was traced. The line's recognizer gives the page.
int TraceBeam(BeamLine& line, int x, int y, int nTargetX, int nLimitY, CStaveParams& params);
// The column walk of TraceBeam: count in is the room of ys, out the columns
// traced (ys[0] the start row). The line's start y follows the start row.
int TraceBeamEdge(BeamLine& line, int x, int y, int d, bool bUpper, int& nCount, std::int16_t* pYs,
                  const CStaveParams& params);
// Beam count and thickness from the traced columns; a negative thickness
// on entry means the ys are the lower edge. May shorten the trace.
int ClassifyBeamStack(BeamLine& line, int x, int d, int& nCount, const std::int16_t* pYs,
                      const CStaveParams& params);
// Slope and offset over sliding windows; may shorten the trace.
int FitBeamLine(BeamLine& line, int x, int d, int& nCount, const std::int16_t* pYs, const CStaveParams& params);
// The stem's beam from its leftward and rightward traces; out's valid flag.
int JoinBeamTraces(BeamLine& out, const BeamLine& left, const BeamLine& right);
// 1 when a further band of a beam stack lies between y0 and y1 beside the
// stem column a towards e; y0 and y1 move onto the band, the far edge in
// nFar.
int FindNextBeamBand(int& y0, int& y1, int& nFar, int a, int e, double dSlope, CStaveParams& params,
                     CPageRecognizer& rec);
// Column black counts of a band h rows high that starts at (x, y) and
// follows the slope for w columns (stopping at the page's right edge);
// counts may be null.
// 1 when the last three rows of a stem (columns [left, right)) at its end
// row y, walking back along it by nDir, hold no more ink within nReach
// columns beside it than the stem's own: the stem ends free, not at a
// bracket, a hairpin or a letter it touches.
int StemEndIsFree(const CRleImage& page, int nLeft, int nRight, int y, int nDir, int nReach);
// The beam-connection test of a head candidate against beam line nBeam (0
// top, 1 bottom) of a stem: whether the candidate hangs on that beam.
bool StemBeamConnectsToRect(CPageRecognizer& rec, CLocStave& stave, CLocStem& stem, int nBeam,
                            const RectXYWH& candidate);
void SlopedRunProfile(CPoint start, CSize size, double dSlope, std::int16_t* pCounts, int* pMin, int* pMax,
                      int* pMean, const CStaveParams& params, const CPageRecognizer& rec);

} // namespace bv
