// The staff lines of the page, column by column: for every stave and line
// the vertical black run the line occupies in each column it was traced in
// (none where a taller shape crosses it). Built once per page before the
// neural pass, which erases the lines with it and puts them back inside a
// grown symbol.
#pragma once

#include "Recognition/Neural/NeuralTypes.h"

#include <utility>
#include <vector>

namespace bv {

class CPageRecognizer;
class CRleImage;

class CStaffLineMap
{
public:
    // A run: column x, top y, width 1, height the black pixels.
    using Run = noveral::Rect;
    using LineRuns = std::vector<Run>;
    struct Point
    {
        int x;
        int y;
    };
    // A sequence of consecutive runs [first, end) of one line.
    struct RunSpan
    {
        int stave;
        int line;
        int first;
        int end;
    };

    explicit CStaffLineMap(CPageRecognizer& rec) : m_rec(rec) {}

    // Every stave and line of the page traced anew.
    void Build(const CRleImage& page);
    // The runs of one line along the polyline, appended in x order; nothing
    // for fewer than two points.
    static void TraceLine(const CRleImage& page, const std::vector<Point>& points, int a, LineRuns& out);
    // Every maximal sequence of runs of one line meeting the rectangle (x,
    // y, width, height).
    void FindRunsInRect(const noveral::Rect& rect, std::vector<RunSpan>& out) const;
    // First and last stave whose lines can meet the rectangle; (-1, -2)
    // when none.
    std::pair<int, int> StaveRangeForRect(const noveral::Rect& rect) const;

    int StaveCount() const { return int(m_staves.size()); }
    const std::vector<LineRuns>& Lines(int stave) const { return m_staves[std::size_t(stave)]; }
    const LineRuns& Runs(int stave, int line) const { return m_staves[std::size_t(stave)][std::size_t(line)]; }

private:
    CPageRecognizer& m_rec;
    std::vector<std::vector<LineRuns>> m_staves;
};

// Indices (first, last) of the runs with x0 <= x <= x1; (0, -1) when none.
std::pair<int, int> FindRunsInColumnRange(const CStaffLineMap::LineRuns& runs, int x0, int x1);

} // namespace bv
