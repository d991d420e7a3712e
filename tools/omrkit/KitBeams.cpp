// Kit pages of beamed groups drawn as plain ink: 8ths, 16ths and 32nds,
// flat and sloped, beams at the stems' upper and lower ends, stacks of
// touching beams and a beam across the gap of a piano system.
#include "Kit.h"

#include "KitBeams.h"

#include <tuple>

namespace omrkit {

namespace {

constexpr double kStem = 3.5;

// One group: stems at x0 + i * pitch, the beams along their ends.
void AddGroup(SystemSpec& s, const BeamGroupSpec& g)
{
    for (int i = 0; i < g.stems; ++i) {
        const double x = g.x + i * g.pitch;
        const double along = g.slope * (x + (g.up ? 0 : kStem) - g.x);
        if (g.up) {
            // Stem from the top beam's upper edge down to the far end.
            const double top = g.y + along;
            s.ink.push_back(InkSpec{g.stave, x, top, kStem, g.far - top, false});
        } else {
            const double bottom = g.y + along + g.thickness + (g.beams - 1) * g.step;
            s.ink.push_back(InkSpec{g.stave, x, g.far, kStem, bottom - g.far, false});
        }
    }
    const double width = (g.stems - 1) * g.pitch + kStem;
    for (int k = 0; k < g.beams; ++k) {
        InkSpec beam{g.stave, g.x, g.y + k * g.step, width, g.thickness, false};
        beam.drop = g.slope * width;
        s.ink.push_back(beam);
    }
}

} // namespace

const std::vector<BeamGroupSpec>& BeamGroups()
{
    // y of the top beam's upper edge at the first stem's left edge, from the
    // stave's top line (space 22, beams 11 thick and 16.5 apart; the
    // touching stacks 13 a beam).
    static const std::vector<BeamGroupSpec> groups = {
        {"flat 8ths", 0, 300, 80, 3, true, -44, 88, 0.0, 1, 11, 16.5},
        {"sloped 8ths", 0, 620, 80, 3, true, -60, 88, 0.2, 1, 11, 16.5},
        {"flat 16ths", 0, 940, 80, 3, true, -60, 88, 0.0, 2, 11, 16.5},
        {"sloped 32nds", 0, 1260, 90, 3, true, -40, 88, -0.15, 3, 11, 16.5},
        {"rising 8ths", 0, 1620, 80, 3, true, -20, 88, -0.3, 1, 11, 16.5},
        {"down stems", 1, 300, 80, 3, false, 120, 22, 0.1, 1, 11, 16.5},
        {"down 16ths", 1, 620, 80, 3, false, 110, 22, -0.1, 2, 11, 16.5},
        {"stack of one", 1, 940, 90, 2, true, -50, 88, 0.0, 1, 13, 13},
        {"stack of two", 1, 1240, 90, 2, true, -60, 88, 0.0, 2, 13, 13},
        {"stack of three", 1, 1540, 90, 2, true, -70, 88, 0.0, 3, 13, 13},
        {"steep 8ths", 0, 2200, 80, 2, true, -100, 88, 0.6, 1, 11, 16.5},
    };
    return groups;
}

void AddBeamsPages(std::vector<PageSpec>& pages)
{
    PageSpec p;
    p.name = "beams";
    p.height = 1100;
    SystemSpec s = System(300, 2, GroupMark::Brace, true, {{2346, BarKind::Single}});
    for (const BeamGroupSpec& g : BeamGroups())
        AddGroup(s, g);
    // A beam across the gap: a stem down from stave 0's middle line and one
    // up from stave 1's, the beam between them (stave 1's top line lies 178
    // below stave 0's).
    const double slope = 0.06, x = 2000, pitch = 160, y = 120;
    s.ink.push_back(InkSpec{0, x, 44, kStem, y + 11 - 44, false});
    const double right = y + slope * (pitch + kStem);
    s.ink.push_back(InkSpec{1, x + pitch, right - 178, kStem, 44 - (right - 178), false});
    InkSpec cross{0, x, y, pitch + kStem, 11, false};
    cross.drop = slope * (pitch + kStem);
    s.ink.push_back(cross);
    // Stems with a beam at both ends on stave 1: the top beam reaching right
    // as far as (equal) or twice as far as (unequal) the bottom one reaches
    // left.
    for (const auto& [x, top, bottom] : {std::tuple{1760.0, 120.0, 120.0}, std::tuple{1060.0, 120.0, 60.0}}) {
        s.ink.push_back(InkSpec{1, x, -40, kStem, 181, false});
        s.ink.push_back(InkSpec{1, x, -40, top + kStem, 11, false});
        s.ink.push_back(InkSpec{1, x - bottom, 130, bottom + kStem, 11, false});
    }
    // A beam with a note head lying on its left half.
    s.ink.push_back(InkSpec{0, 1850, -50, kStem, 138, false});
    s.ink.push_back(InkSpec{0, 1850, -50, 120 + kStem, 11, false});
    s.ink.push_back(InkSpec{0, 1855, -72, 50, 22, true});
    p.systems.push_back(s);
    pages.push_back(p);
}

} // namespace omrkit
