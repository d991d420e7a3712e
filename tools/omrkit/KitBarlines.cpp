// Kit pages for the barlines of multi-stave systems: through the gaps,
// broken at every stave, staggered staves, a barline one stave leaves out.
#include "Kit.h"

namespace omrkit {

void AddBarlinesPages(std::vector<PageSpec>& pages)
{
    {
        // A string quartet: two bracketed systems of four staves, barlines
        // through the gaps, with repeats, a double and a final barline.
        PageSpec p;
        p.name = "quartet";
        for (int k = 0; k < 2; ++k) {
            SystemSpec s = System(300 + k * 1450, 4, GroupMark::Bracket, true,
                                {{700, BarKind::RepeatStart},
                                 {1200, BarKind::Single},
                                 {1650, BarKind::Double},
                                 {2050, BarKind::RepeatEnd},
                                 k == 1 ? BarSpec{2325, BarKind::Final} : BarSpec{2346, BarKind::Single}});
            s.gap = 150;
            p.systems.push_back(s);
        }
        pages.push_back(p);
    }
    {
        // Staggered staves: each stave of a bracketed system starts and ends
        // further right than the one above; barlines run through the gaps.
        PageSpec p;
        p.name = "staggered";
        p.height = 2200;
        for (int k = 0; k < 2; ++k) {
            SystemSpec s = System(300 + k * 900, 3, GroupMark::Bracket, true,
                                {{800, BarKind::Single}, {1400, BarKind::Single}, {2000, BarKind::Single}});
            s.staveLeft = {200, 240, 280};
            s.staveRight = {2300, 2330, 2360};
            p.systems.push_back(s);
        }
        pages.push_back(p);
    }
    {
        // Barlines broken at every stave, the middle stave leaving one out.
        PageSpec p;
        p.name = "missing";
        p.height = 1400;
        SystemSpec s = System(300, 3, GroupMark::Bracket, false,
                            {{800, BarKind::Single},
                             {1400, BarKind::Single, 0, 1},
                             {2000, BarKind::Single},
                             {2346, BarKind::Single}});
        s.gap = 130;
        p.systems.push_back(s);
        pages.push_back(p);
    }
}

} // namespace omrkit
