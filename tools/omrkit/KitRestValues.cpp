// Kit page of rest values: whole and half rests on their lines and on
// ledger lines above and below the stave, quarter to thirty-second rests in
// the stave and outside it. Manifest codes are the rests net's labels (194
// whole and half, 114-117 quarter to thirty-second).
#include "Kit.h"

namespace omrkit {

void AddRestValuesPages(std::vector<PageSpec>& pages)
{
    PageSpec p;
    p.name = "restvalues";
    p.width = 2550;
    p.height = 900;
    SystemSpec s;
    s.top = 380;
    s.left = 100;
    s.right = 2450;
    s.barlines = {{2445, BarKind::Final}};
    const double space = s.space, line = p.lineThickness;
    using notationdraw::Anchor;
    auto rest = [&](int glyph, int code, double x, double pos, Anchor anchor) {
        s.glyphs.push_back(GlyphSpec{glyph, code, 0, x, pos, anchor});
    };
    // A ledger line at a staff position, two spaces wide from x.
    auto ledger = [&](double x, int pos) {
        s.ink.push_back(InkSpec{0, x - space * 0.5, pos * space / 2 - line / 2, space * 2.5, line, false});
    };
    // Whole rest hanging from the second line, half rest on the middle line.
    rest(0x61, 194, 200, 2, Anchor::Top);
    rest(0x63, 194, 330, 4, Anchor::Bottom);
    // On ledger lines: a whole rest under the line above the stave, a half
    // rest on the line below it.
    ledger(460, -2);
    rest(0x61, 194, 460, -2, Anchor::Top);
    ledger(600, 10);
    rest(0x63, 194, 600, 10, Anchor::Bottom);
    // Quarter to thirty-second rests on their engraved places in the stave.
    rest(0x64, 114, 760, 4, Anchor::Origin);
    rest(0x65, 115, 900, 4, Anchor::Origin);
    rest(0x66, 116, 1040, 4, Anchor::Origin);
    rest(0x67, 117, 1180, 5, Anchor::Origin);
    // The same above and below the stave.
    rest(0x64, 114, 1340, -8, Anchor::Centre);
    rest(0x65, 115, 1480, 15, Anchor::Centre);
    rest(0x66, 116, 1620, -9, Anchor::Centre);
    rest(0x67, 117, 1760, 17, Anchor::Centre);
    // Eighth and sixteenth rests one space higher in the stave.
    rest(0x65, 115, 1920, 2, Anchor::Origin);
    rest(0x66, 116, 2060, 2, Anchor::Origin);
    p.systems.push_back(s);
    pages.push_back(p);
}

} // namespace omrkit
