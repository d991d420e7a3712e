// Kit page of notes on stems, drawn as plain ink (heads 29 x 21 ellipses,
// stems 3.5 wide) with the notation font's flat: a chord, a second on
// both sides of the stem, a note on two ledger lines above the stave,
// dotted notes on a line and in a space, and a head right of an up stem
// whose flat lies left of the stem. Ink order per note: heads from the
// bottom up, the stem, then ledger lines and dots.
#include "Kit.h"

namespace omrkit {

namespace {

constexpr double kNoteSpace = 22;

// The head's centre y of a note position (136 the top line).
double HeadY(int position)
{
    return kNoteSpace / 2 * (136 - position);
}

} // namespace

void AddNotesPages(std::vector<PageSpec>& pages)
{
    PageSpec p;
    p.name = "notes";
    p.width = 1600;
    p.height = 700;
    SystemSpec s;
    s.top = 300;
    s.left = 100;
    s.right = 1500;
    s.space = kNoteSpace;
    s.barlines = {{1495, BarKind::Single}};
    auto head = [&](double x, int position) {
        s.ink.push_back(InkSpec{0, x, HeadY(position) - 10.5, 29, 21, true});
    };
    auto stem = [&](double x, double top, double bottom) {
        s.ink.push_back(InkSpec{0, x, top, 3.5, bottom - top, false});
    };
    // Note 0: a chord of 130 and 132 left of an up stem.
    head(250, 130);
    head(250, 132);
    stem(275.5, -10, HeadY(130) - 4);
    // Note 1: a second, 130 left and 131 right of an up stem.
    head(450, 130);
    head(478, 131);
    stem(475.5, -10, HeadY(130) - 4);
    // Note 2: 140 on its two ledger lines above the stave.
    head(650, 140);
    stem(675.5, -110, HeadY(140) - 4);
    s.ink.push_back(InkSpec{0, 644, HeadY(138) - 1.2, 41, 2.4, false});
    s.ink.push_back(InkSpec{0, 644, HeadY(140) - 1.2, 41, 2.4, false});
    // Note 3: 130 on a line, its dot in the space above.
    head(850, 130);
    stem(875.5, -10, HeadY(130) - 4);
    s.ink.push_back(InkSpec{0, 890, HeadY(131) - 3.5, 7, 7, true});
    // Note 4: 131 in a space with its dot.
    head(1050, 131);
    stem(1075.5, -10, HeadY(131) - 4);
    s.ink.push_back(InkSpec{0, 1090, HeadY(131) - 3.5, 7, 7, true});
    // Note 5: 127 left and 131 right of an up stem, the flat of 131 left of
    // the left head.
    head(1221, 127);
    head(1253, 131);
    stem(1246.5, -10, HeadY(127) - 4);
    s.glyphs.push_back(GlyphSpec{0x74, 32, 0, 1221 - 0.25 * kNoteSpace - 0.91 * kNoteSpace, 136.0 - 131,
                                 notationdraw::Anchor::TwoThirds});
    p.systems.push_back(s);
    pages.push_back(p);
}

} // namespace omrkit
