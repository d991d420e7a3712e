// Kit pages of stems, heads and beams drawn as plain ink.
#include "Kit.h"

namespace omrkit {

void AddStemPages(std::vector<PageSpec>& pages)
{
    // One stave (top line 300, space 22): stem 0 up with a solid head and
    // two beams leaving its top to the right; stem 1 up with a hollow head;
    // stem 2 down with a solid head and a beam on its left at the bottom;
    // stem 3 up with a beam stub reaching only half a beam width past its
    // left edge and less than a beam and a half past its right.
    PageSpec p;
    p.name = "stems";
    p.height = 800;
    SystemSpec s;
    s.top = 300;
    s.barlines = {{2346, BarKind::Single}};
    // y from the top line; heads centred on the bottom line (88) or the top line.
    s.ink.push_back(InkSpec{0, 500, -60, 3.5, 148, false});
    s.ink.push_back(InkSpec{0, 474, 78, 29, 21, true});
    s.ink.push_back(InkSpec{0, 500, -60, 200, 9, false});
    s.ink.push_back(InkSpec{0, 500, -44, 200, 9, false});
    s.ink.push_back(InkSpec{0, 900, -10, 3.5, 87, false});
    s.ink.push_back(InkSpec{0, 874, 67, 29, 21, true});
    s.ink.push_back(InkSpec{0, 1300, 0, 3.5, 151, false});
    s.ink.push_back(InkSpec{0, 1300, -10.5, 29, 21, true});
    s.ink.push_back(InkSpec{0, 1100, 142, 203.5, 9, false});
    s.ink.push_back(InkSpec{0, 1700, -60, 3.5, 148, false});
    s.ink.push_back(InkSpec{0, 1674, 78, 29, 21, true});
    s.ink.push_back(InkSpec{0, 1696, -60, 16, 9, false});
    p.systems.push_back(s);
    pages.push_back(p);
}

} // namespace omrkit
