// Kit pages of stems, heads and beams drawn as plain ink, and of rests with
// their dots and fermatas.
#include "Kit.h"

#include "NotationDraw.h"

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
    // Further shapes for the beam and curve searches: a slanted beam, a tie
    // below the stave and a slur above it.
    InkSpec slanted{0, 2000, -70, 240, 9, false};
    slanted.drop = 30;
    s.ink.push_back(slanted);
    InkSpec tie{0, 400, 120, 160, 14, false};
    tie.arc = -4;
    s.ink.push_back(tie);
    InkSpec slur{0, 900, -80, 400, 30, false};
    slur.arc = 5;
    s.ink.push_back(slur);
    p.systems.push_back(s);
    pages.push_back(p);

    // Dotted quarter rests (symbol code 114) with fermatas drawn as plain
    // ink: rest 0 with one above, rest 1 with one above and one below,
    // rest 2 without a dot or fermata. Ink: per dotted rest its dot, then
    // its fermatas.
    PageSpec r;
    r.name = "rests";
    r.height = 800;
    SystemSpec t;
    t.top = 300;
    t.barlines = {{2346, BarKind::Single}};
    const double space = t.space;
    const double restWidth = notationdraw::GlyphPath(0x64).boundingRect().width() * space / 75.0;
    for (const double x : {600.0, 1200.0, 1800.0})
        t.glyphs.push_back(GlyphSpec{0x64, 114, 0, x, 4, notationdraw::Anchor::Centre});
    // A dot in the space above the middle line, 0.4 spaces right of the rest.
    t.ink.push_back(InkSpec{0, 600 + restWidth + 9, 29, 8, 8, true});
    t.ink.push_back(InkSpec{0, 595, -70, 30, 14, true});
    t.ink.push_back(InkSpec{0, 1200 + restWidth + 9, 29, 8, 8, true});
    t.ink.push_back(InkSpec{0, 1195, -70, 30, 14, true});
    t.ink.push_back(InkSpec{0, 1195, 150, 30, 14, true});
    r.systems.push_back(t);
    pages.push_back(r);
}

} // namespace omrkit
