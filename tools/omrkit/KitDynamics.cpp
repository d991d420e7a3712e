// Kit pages of the stemless symbols: whole notes in spaces, on lines, on
// ledger lines and in a chord, and the pedal marks below the stave.
#include "Kit.h"

namespace omrkit {

void AddDynamicsPages(std::vector<PageSpec>& pages)
{
    PageSpec p;
    p.name = "wholenotes";
    p.width = 1275;
    p.height = 700;
    SystemSpec s;
    s.top = 300;
    s.left = 100;
    s.right = 1175;
    s.barlines = {{1170, BarKind::Final}};
    const double space = s.space, line = p.lineThickness;
    auto whole = [&](double x, double pos) { s.glyphs.push_back(GlyphSpec{0xE1, 97, 0, x, pos}); };
    // Ledger lines above the stave at positions -2 and -4 for a head at x.
    auto ledgers = [&](double x, int lowest) {
        for (int pos = -2; pos >= lowest; pos -= 2)
            s.ink.push_back(InkSpec{0, x - space * 0.25, pos * space / 2 - line / 2, space * 2.2, line, false});
    };
    whole(250, 3);
    whole(380, 4);
    whole(510, -4);
    ledgers(510, -4);
    for (double pos : {1.0, 3.0, 5.0})
        whole(640, pos);
    whole(770, 9);
    s.glyphs.push_back(GlyphSpec{0x59, 158, 0, 880, 13, notationdraw::Anchor::Top});
    s.glyphs.push_back(GlyphSpec{0x4B, 159, 0, 1040, 13, notationdraw::Anchor::Top});
    p.systems.push_back(s);
    pages.push_back(p);
}

} // namespace omrkit
