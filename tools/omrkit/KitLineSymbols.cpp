// Kit pages of line symbols: quarter notes drawn as plain ink (heads
// 29 x 21 ellipses, stems 3.5 wide, heads first, then the stem) joined by
// slurs and ties drawn as filled crescents, and hairpins below a stave.
//
// "slurs": four rising notes under a slur above the stave (stems down),
// two notes under a slur below the stave (stems up), two equal notes in a
// space tied below.
// "hairpins": a crescendo in the first measure and a diminuendo in the
// second, below the stave.
#include "Kit.h"

namespace omrkit {

namespace {

constexpr double kSpace = 22;

// The head's centre y of a note position (136 the top line).
double NoteY(int position)
{
    return kSpace / 2 * (136 - position);
}

SystemSpec LineStave()
{
    SystemSpec s;
    s.top = 300;
    s.left = 100;
    s.right = 1500;
    s.space = kSpace;
    s.barlines = {{1495, BarKind::Single}};
    return s;
}

// A quarter note: its head at x, the stem on the right going up or on the
// left going down.
void Quarter(SystemSpec& s, double x, int position, bool stemUp)
{
    s.ink.push_back(InkSpec{0, x, NoteY(position) - 10.5, 29, 21, true});
    if (stemUp)
        s.ink.push_back(InkSpec{0, x + 25.5, NoteY(position) - 70, 3.5, 66, false});
    else
        s.ink.push_back(InkSpec{0, x, NoteY(position) + 4, 3.5, 66, false});
}

} // namespace

void AddLineSymbolsPages(std::vector<PageSpec>& pages)
{
    {
        PageSpec p;
        p.name = "slurs";
        p.width = 1600;
        p.height = 700;
        SystemSpec s = LineStave();
        const int rising[4] = {134, 135, 136, 137};
        for (int k = 0; k < 4; ++k)
            Quarter(s, 250 + 110 * k, rising[k], false);
        s.curves.push_back(CurveSpec{0, 262, NoteY(134) - 20, 592, NoteY(137) - 20, -30, 5});
        Quarter(s, 800, 128, true);
        Quarter(s, 1000, 130, true);
        s.curves.push_back(CurveSpec{0, 812, NoteY(128) + 20, 1016, NoteY(130) + 20, 28, 5});
        Quarter(s, 1200, 131, true);
        Quarter(s, 1320, 131, true);
        s.curves.push_back(CurveSpec{0, 1218, NoteY(131) + 13, 1338, NoteY(131) + 13, 10, 4});
        p.systems.push_back(s);
        pages.push_back(p);
    }
    {
        PageSpec p;
        p.name = "hairpins";
        p.width = 1600;
        p.height = 700;
        SystemSpec s = LineStave();
        s.barlines = {{800, BarKind::Single}, {1495, BarKind::Single}};
        s.wedges.push_back(WedgeSpec{0, 300, 700, 4 * kSpace + 60, 26, true, 2.5, false});
        s.wedges.push_back(WedgeSpec{0, 900, 1300, 4 * kSpace + 60, 26, false, 2.5, false});
        p.systems.push_back(s);
        pages.push_back(p);
    }
}

} // namespace omrkit
