// LineSnapshot: the lines of a laid-out part as widths, so that a change
// of the page set-up or of the bars can give every line its bars back.
#pragma once

#include <cstdint>
#include <vector>

namespace bv {

class CPart;
class EditTransaction;
class IScoreProgress;

class LineSnapshot
{
public:
    LineSnapshot(CPart* pPart, IScoreProgress* pProgress);

    // Records every line's width and its bars' justified widths; with
    // bRelayout the part is laid out first.
    void Take(bool bRelayout);
    // Lays the part out line by line, giving each recorded line's bars
    // widths in proportion to the line's new width.
    void Restore(EditTransaction* pTransaction);
    int GetLineCount() const { return static_cast<int>(m_lines.size()); }

private:
    struct Line
    {
        std::int32_t width = 0;
        std::vector<std::int32_t> barWidths;
    };

    CPart* m_pPart;
    IScoreProgress* m_pProgress;
    std::vector<Line> m_lines;
};

} // namespace bv
