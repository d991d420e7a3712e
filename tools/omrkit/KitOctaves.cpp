// The kit's page of octave lines, multi-measure rests, fingerings and a
// trill sign ("octaves"): two single staves; above the first an 8va line
// whose hook points down, below it an 8vb line whose hook points up; a
// trill sign and the fingerings 3 and 7 above the first stave's last
// measure; in the second stave's middle measure the H sign of a
// multi-measure rest with the count 12 above it.
#include "Kit.h"

namespace omrkit {

namespace {

// Dashes 14 long and 3 thick every 24 from x0 up to x1 at y, then a hook 3
// wide and 30 long just after the last dash, pointing down (bDown) or up.
void DashedLine(SystemSpec& s, double x0, double x1, double y, bool bDown)
{
    double end = x0;
    for (double x = x0; x + 14 <= x1; x += 24) {
        s.ink.push_back(InkSpec{0, x, y, 14, 3, false});
        end = x + 14;
    }
    s.ink.push_back(InkSpec{0, end + 4, bDown ? y + 4 : y - 31, 3, 30, false});
}

} // namespace

void AddOctavesPages(std::vector<PageSpec>& pages)
{
    PageSpec p;
    p.name = "octaves";
    p.height = 1700;
    {
        SystemSpec s;
        s.top = 400;
        s.barlines = {{1000, BarKind::Single}, {1600, BarKind::Single}, {2346, BarKind::Final}};
        // 8va above: the text ends just before the first dash.
        s.texts.push_back(TextSpec{0, 363, -50, "8va", 30, "Nimbus Roman", "Regular"});
        DashedLine(s, 422, 880, -60, true);
        // 8vb below the stave (bottom line at 88).
        s.texts.push_back(TextSpec{0, 1063, 170, "8vb", 30, "Nimbus Roman", "Regular"});
        DashedLine(s, 1122, 1500, 160, false);
        // The trill sign and two fingerings above the last measure.
        s.glyphs.push_back(GlyphSpec{0x9B, 201, 0, 1700, -3, notationdraw::Anchor::Bottom});
        s.texts.push_back(TextSpec{0, 1900, -14, "3", 34});
        s.texts.push_back(TextSpec{0, 2050, -14, "7", 34});
        p.systems.push_back(s);
    }
    {
        SystemSpec s;
        s.top = 1000;
        s.barlines = {{800, BarKind::Single}, {1600, BarKind::Single}, {2346, BarKind::Final}};
        // The H sign: strokes from line 1 to line 3, a bar on the middle line.
        s.ink.push_back(InkSpec{0, 1100, 21, 4, 47, false});
        s.ink.push_back(InkSpec{0, 1104, 37, 192, 15, false});
        s.ink.push_back(InkSpec{0, 1296, 21, 4, 47, false});
        s.texts.push_back(TextSpec{0, 1182, -14, "12", 36, "DejaVu Serif", "Bold"});
        p.systems.push_back(s);
    }
    pages.push_back(p);
}

} // namespace omrkit
