// Kit page of note heads beside stems: solid and hollow heads in spaces,
// on lines and on ledger lines above and below, each with its stem going
// down from its left edge, then heads in a space and on a line with their
// stem going up from the right edge, and a stemless head followed by four
// dots.
#include "Kit.h"

namespace omrkit {

void AddHeadsPages(std::vector<PageSpec>& pages)
{
    PageSpec p;
    p.name = "heads";
    p.width = 1700;
    p.height = 700;
    SystemSpec s;
    s.top = 300;
    s.left = 100;
    s.right = 1600;
    s.barlines = {{1595, BarKind::Final}};
    const double space = s.space, line = p.lineThickness;
    double x = 160;
    // Head k at x = 160 + 70 k; its stem (3.5 wide) leaves the head's left
    // edge at its centre and goes 3.5 spaces down. Ledger lines run from
    // 0.3 spaces left of the head over 1.9 spaces.
    for (const bool solid : {true, false}) {
        for (const int pos : {3, 4, -3, -4, 11, 12}) {
            s.glyphs.push_back(GlyphSpec{solid ? 0x4D : 0x4F, solid ? 170 : 169, 0, x, double(pos)});
            s.ink.push_back(InkSpec{0, x, pos * space / 2, 3.5, 3.5 * space, false});
            for (int l = -2; l >= pos; l -= 2)
                s.ink.push_back(InkSpec{0, x - space * 0.3, l * space / 2 - line / 2, space * 1.9, line, false});
            for (int l = 10; l <= pos; l += 2)
                s.ink.push_back(InkSpec{0, x - space * 0.3, l * space / 2 - line / 2, space * 1.9, line, false});
            x += 70;
        }
    }
    // Stems up on the right edge: the drawn heads are 1.32 (solid) and 1.41
    // (hollow) spaces wide.
    for (const bool solid : {true, false}) {
        for (const int pos : {3, 4}) {
            s.glyphs.push_back(GlyphSpec{solid ? 0x4D : 0x4F, solid ? 170 : 169, 0, x, double(pos)});
            const double w = space * (solid ? 1.32 : 1.41);
            s.ink.push_back(InkSpec{0, x + w - 3.5, pos * space / 2 - 3.5 * space, 3.5, 3.5 * space, false});
            x += 70;
        }
    }
    // A stemless solid head in the space at position 3, then four dots 0.45
    // spaces wide, 0.9 spaces apart, the first 1.7 spaces right of the head's
    // left edge.
    s.glyphs.push_back(GlyphSpec{0x4D, 170, 0, x, 3});
    for (int i = 0; i < 4; ++i)
        s.ink.push_back(InkSpec{0, x + space * (1.7 + 0.9 * i), 3 * space / 2 - 0.225 * space, 0.45 * space,
                                0.45 * space, true});
    p.systems.push_back(s);
    pages.push_back(p);
}

} // namespace omrkit
