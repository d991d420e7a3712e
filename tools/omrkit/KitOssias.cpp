// Kit page of an ossia: a short five-line staff drawn as plain ink above
// one measure of a stave.
#include "Kit.h"

namespace omrkit {

void AddOssiaPages(std::vector<PageSpec>& pages)
{
    // Two one-stave systems (top lines 700 and 1300, space 22); over the
    // second measure (900 to 1500) of the first, an ossia of five lines 16
    // apart from x 950 to 1450, its top line 150 above the stave's.
    PageSpec p;
    p.name = "ossia";
    p.height = 1800;
    for (double top : {700.0, 1300.0}) {
        SystemSpec s;
        s.top = top;
        s.barlines = {{900, BarKind::Single}, {1500, BarKind::Single}, {2346, BarKind::Single}};
        if (top < 1000)
            for (int k = 0; k < 5; ++k)
                s.ink.push_back(InkSpec{0, 950, -150.0 + 16 * k, 500, 2.4, false});
        p.systems.push_back(s);
    }
    pages.push_back(p);
}

} // namespace omrkit
