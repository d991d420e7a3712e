// Kit pages of time signatures through whole systems: stacked numbers on
// every stave of a system at its start, a courtesy signature at the end of
// the line, and common and cut time inside a line.
#include "Kit.h"

#include <string>

namespace omrkit {

namespace {

constexpr int kCommonGlyph = 0x6A;
constexpr int kCutGlyph = 0x6B;

// Stacked numbers centred at x on one stave (manifest code 171 + number).
void AddNumbers(SystemSpec& s, int stave, double x, int upper, int lower)
{
    for (int part = 0; part < 2; ++part) {
        const int value = part == 0 ? upper : lower;
        s.glyphs.push_back(GlyphSpec{0x30 + value, 171 + value, stave, x, part == 0 ? 2.0 : 6.0,
                                     notationdraw::Anchor::Centre});
    }
}

} // namespace

void AddTimeSigsPages(std::vector<PageSpec>& pages)
{
    // Two systems of two staves: the first opens with 3/4 on both staves
    // and ends with a courtesy 2/4 on both; the second opens with 2/4 and
    // holds common time after its first barline and cut time after its
    // second, on both staves.
    PageSpec p;
    p.name = "timesigs-systems";
    p.height = 1400;
    SystemSpec first = System(300, 2, GroupMark::Brace, true, {{1200, BarKind::Single}, {2346, BarKind::Single}});
    for (int stave = 0; stave < 2; ++stave) {
        AddNumbers(first, stave, 330, 3, 4);
        AddNumbers(first, stave, 2320, 2, 4);
    }
    p.systems.push_back(first);
    SystemSpec second =
        System(800, 2, GroupMark::Brace, true, {{900, BarKind::Single}, {1600, BarKind::Single}, {2346, BarKind::Single}});
    for (int stave = 0; stave < 2; ++stave) {
        AddNumbers(second, stave, 330, 2, 4);
        second.glyphs.push_back(GlyphSpec{kCommonGlyph, 125, stave, 940, 4, notationdraw::Anchor::Centre});
        second.glyphs.push_back(GlyphSpec{kCutGlyph, 126, stave, 1640, 4, notationdraw::Anchor::Centre});
    }
    p.systems.push_back(second);
    pages.push_back(p);
}

} // namespace omrkit
