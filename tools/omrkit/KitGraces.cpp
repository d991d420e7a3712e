// Kit page of grace notes and stem clean-up: a grace note (the notation
// font's head and slashed flag at 3/4 size on a short stem) left of a note, one
// on a stem four spaces long, a beamed pair whose first stem is broken by a
// 5-row gap just above the beam (an 8-row stroke above it), and two notes
// with flats. Heads 29 x 21 ellipses, stems 3.5 wide. Ink order: the
// grace group (head, stem, grace stem), the long grace group, the beamed
// pair (stroke, stems, beam, heads), the flat notes (head, stem each).
// Glyphs: per grace note its head and flag, then the two flats.
#include "Kit.h"

namespace omrkit {

namespace {

constexpr double kGraceSpace = 22;

// The head's centre y of a note position (136 the top line).
double GraceHeadY(int position)
{
    return kGraceSpace / 2 * (136 - position);
}

} // namespace

void AddGracesPages(std::vector<PageSpec>& pages)
{
    PageSpec p;
    p.name = "graces";
    p.width = 1600;
    p.height = 700;
    SystemSpec s;
    s.top = 300;
    s.left = 100;
    s.right = 1500;
    s.space = kGraceSpace;
    s.barlines = {{1495, BarKind::Single}};
    auto note = [&](double x, int position) {
        s.ink.push_back(InkSpec{0, x, GraceHeadY(position) - 10.5, 29, 21, true});
        s.ink.push_back(InkSpec{0, x + 25.5, -10, 3.5, GraceHeadY(position) - 4 + 10, false});
    };
    // A grace note at position 133 drawn at 3/4 of the stave's size: the
    // font's filled head, its stem (2.5 wide) rising the given length from
    // the head's centre at the head's right edge x, the slashed flag at the
    // stem's top (the slash reaches 0.56 of the flag's space left of it).
    auto grace = [&](double x, double length) {
        constexpr double kSize = 0.75;
        const double head = GraceHeadY(133);
        s.ink.push_back(InkSpec{0, x - 2.5, head - length, 2.5, length, false});
        s.glyphs.push_back(GlyphSpec{0x4D, 0, 0, x - 1.265625 * kGraceSpace * kSize, 136.0 - 133,
                                     notationdraw::Anchor::Centre, kSize});
        s.glyphs.push_back(GlyphSpec{0x3A, 0, 0, x - 2.5 - 0.56 * kGraceSpace * kSize,
                                     (head - length) / (kGraceSpace / 2), notationdraw::Anchor::Top, kSize});
    };
    note(400, 130);
    grace(376.5, 55);
    note(700, 130);
    grace(676.5, 88);

    // Beamed pair: stems at 1000 and 1080 up to the beam's upper edge at
    // -60; above the first, a 5-row gap and an 8-row stroke.
    s.ink.push_back(InkSpec{0, 1000, -73, 3.5, 8, false});
    s.ink.push_back(InkSpec{0, 1000, -60, 3.5, GraceHeadY(130) - 4 + 60, false});
    s.ink.push_back(InkSpec{0, 1080, -60, 3.5, GraceHeadY(130) - 4 + 60, false});
    s.ink.push_back(InkSpec{0, 1000, -60, 83.5, 11, false});
    s.ink.push_back(InkSpec{0, 974.5, GraceHeadY(130) - 10.5, 29, 21, true});
    s.ink.push_back(InkSpec{0, 1054.5, GraceHeadY(130) - 10.5, 29, 21, true});

    // Two notes with flats.
    for (const double x : {1250.0, 1400.0}) {
        note(x, 130);
        s.glyphs.push_back(GlyphSpec{0x74, 32, 0, x - 0.25 * kGraceSpace - 0.91 * kGraceSpace, 136.0 - 130,
                                     notationdraw::Anchor::TwoThirds});
    }
    p.systems.push_back(s);
    pages.push_back(p);
}

} // namespace omrkit
