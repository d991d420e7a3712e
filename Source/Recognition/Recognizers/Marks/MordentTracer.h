// The zigzag ornament tracer: walks one column away from a stem or chord,
// follows every black run it reaches sideways column by column, and scores
// the traced top and bottom edges by the order of their local extrema. A
// vertical stroke through the middle is removed before scoring and tells
// the two ornament kinds apart.
#pragma once

#include "AfxGeometry.h"

#include <cstdint>
#include <vector>

namespace bv {

class CRleImage;
class CStaveParams;

// One extremum of a traced edge: columns [x0, x1) and its y.
struct Extremum
{
    std::int16_t x0 = 0;
    std::int16_t x1 = 0;
    std::int32_t y = 0;

    int Centre() const { return (x0 + x1) / 2; }
};

// The black run [y0, y1) of one traced column.
struct MordentRun
{
    std::int16_t y0 = 0;
    std::int16_t y1 = 0;
};

class MordentTracer
{
public:
    enum : std::uint32_t
    {
        kFound = 0,
        kFoundWithStroke = 2,
        kNothing = 3,
    };

    MordentTracer(const CRleImage* pImage, const CStaveParams* pParams);

    // direction -1: ornament expected above the stem or chord, +1 below.
    bool FindNearStem(const CRect& stemBox, const CRect& notesBox, int direction);
    // direction < 0 above only, > 0 below only, 0 both ways.
    bool FindAround(const CRect& box, int direction, bool keepTried);

    // Steps, open for the tests.
    bool SearchColumn(int x, int y, int d);
    bool TraceSide(int step, int y0, int y1);
    bool EraseMiddleStroke();
    double ShapeScore();
    void TopExtrema(std::vector<Extremum>& minima, std::vector<Extremum>& maxima) const;
    void BottomExtrema(std::vector<Extremum>& minima, std::vector<Extremum>& maxima) const;
    void PruneByGap(std::vector<Extremum>& list, std::vector<Extremum>& other) const;
    void PruneByHeight(std::vector<Extremum>& list, std::vector<Extremum>& other) const;
    void RemoveExtremum(std::vector<Extremum>& list, std::vector<Extremum>& other, int i) const;
    static double OrderScore(const std::vector<Extremum>& a, const std::vector<Extremum>& b,
                             const std::vector<Extremum>& c, const std::vector<Extremum>& d);
    // Count score of one extrema list: 3 gives 1, 2 or 4 give 0.5, else 0.
    static double CountScore(std::size_t n);

    int Spacing() const;
    int LineThickness() const;
    int MaxWidth() const { return int(2.5 * Spacing()); }
    int MaxHeight() const { return int(2.1 * Spacing()); }
    int Reach() const { return int(2.7 * Spacing()); }

    std::uint32_t m_nState = kNothing;
    CRect m_box;
    std::uint8_t m_bAbove = 0;
    const CRleImage* m_pImage;
    const CStaveParams* m_pParams;
    std::vector<MordentRun> m_runs;
    std::vector<CRect> m_tried;

private:
    void Extrema(bool bBottom, std::vector<Extremum>& minima, std::vector<Extremum>& maxima) const;
    void Prune(std::vector<Extremum>& list, std::vector<Extremum>& other, bool bByHeight) const;
    bool BlackRunAt(int x, int y, int& y0, int& y1) const;
    bool OnStaffLine(int x, int y0, int y1) const;
};

} // namespace bv
