// Kit pages of key signatures for the global key-signature pass: sharps,
// flats and naturals on treble, bass, alto, tenor and soprano staves (no
// clefs drawn), and staves whose marks must not be read as a key.
#include "Kit.h"

namespace omrkit {

namespace {

constexpr int kSharpGlyph = 0x72;
constexpr int kFlatGlyph = 0x74;
constexpr int kNaturalGlyph = 0x76;
constexpr int kSharpCode = 128;
constexpr int kFlatCode = 32;
constexpr int kNaturalCode = 8;

constexpr double kSpace = 22;
constexpr double kLeft = 150;
constexpr double kRight = 2400;
constexpr double kKeyStart = kLeft + 95;

double WidthOf(int glyph)
{
    switch (glyph) {
    case kSharpGlyph: return 1.10 * kSpace;
    case kFlatGlyph: return 0.91 * kSpace;
    default: return 0.72 * kSpace;
    }
}

SystemSpec Stave(double top)
{
    SystemSpec s;
    s.top = top;
    s.space = kSpace;
    s.left = kLeft;
    s.right = kRight;
    s.barlines.push_back(BarSpec{kRight - 4, BarKind::Single, 0});
    return s;
}

// Accidentals at staff positions (half spaces below the top line) from x,
// each step spaces after the previous one's left edge (0: the glyph's
// width and 0.3 spaces); the x after the last.
double Put(SystemSpec& s, double x, int glyph, int code, std::initializer_list<int> positions, double step = 0)
{
    for (int p : positions) {
        s.glyphs.push_back(GlyphSpec{glyph, code, 0, x, double(p),
                                     glyph == kFlatGlyph ? notationdraw::Anchor::TwoThirds
                                                         : notationdraw::Anchor::Centre});
        x += step > 0 ? step * kSpace : WidthOf(glyph) + 0.3 * kSpace;
    }
    return x;
}

} // namespace

void AddKeySigsPages(std::vector<PageSpec>& pages)
{
    {
        // Soprano sharps and flats, naturals of cancellations (treble,
        // bass, alto, tenor), naturals in front of a new key.
        PageSpec p;
        p.name = "keysigs";
        p.height = 2100;
        double top = 150;
        auto next = [&]() {
            SystemSpec s = Stave(top);
            top += 200;
            return s;
        };
        SystemSpec s = next();
        Put(s, kKeyStart, kSharpGlyph, kSharpCode, {5, 1, 4, 0});
        p.systems.push_back(s);
        s = next();
        Put(s, kKeyStart, kFlatGlyph, kFlatCode, {2, 6, 3, 7});
        p.systems.push_back(s);
        s = next();
        Put(s, kKeyStart, kNaturalGlyph, kNaturalCode, {0, 3, -1});
        p.systems.push_back(s);
        s = next();
        Put(s, kKeyStart, kNaturalGlyph, kNaturalCode, {6, 3, 7, 4});
        p.systems.push_back(s);
        s = next();
        Put(s, kKeyStart, kNaturalGlyph, kNaturalCode, {1, 4, 0});
        p.systems.push_back(s);
        s = next();
        Put(s, kKeyStart, kNaturalGlyph, kNaturalCode, {3, 0, 4});
        p.systems.push_back(s);
        s = next();
        {
            // Three naturals, then two flats.
            const double x = Put(s, kKeyStart, kNaturalGlyph, kNaturalCode, {0, 3, -1});
            Put(s, x + 0.5 * kSpace, kFlatGlyph, kFlatCode, {4, 1});
        }
        p.systems.push_back(s);
        s = next();
        Put(s, kKeyStart, kSharpGlyph, kSharpCode, {6, 2, 5, 1});
        p.systems.push_back(s);
        s = next();
        Put(s, kKeyStart, kFlatGlyph, kFlatCode, {5, 2, 6});
        p.systems.push_back(s);
        pages.push_back(p);
    }
    {
        // Treble sharps that are no key or end early: a second sharp too
        // close, one too far, a fifth sharp far right of the fourth, a
        // lone pair followed by a head on a stem; alto sharps with ink
        // below the first.
        PageSpec p;
        p.name = "keysigs-odd";
        p.height = 1200;
        SystemSpec s = Stave(150);
        Put(s, kKeyStart, kSharpGlyph, kSharpCode, {0, 3}, 0.7);
        p.systems.push_back(s);
        s = Stave(350);
        Put(s, kKeyStart, kSharpGlyph, kSharpCode, {0, 3}, 2.2);
        p.systems.push_back(s);
        s = Stave(550);
        {
            const double x = Put(s, kKeyStart, kSharpGlyph, kSharpCode, {0, 3, -1, 2});
            Put(s, x + 1.0 * kSpace, kSharpGlyph, kSharpCode, {5});
        }
        p.systems.push_back(s);
        s = Stave(750);
        {
            const double x = Put(s, kKeyStart, kSharpGlyph, kSharpCode, {0, 3});
            // A head at position 5 with its stem up, half a space right.
            s.ink.push_back(InkSpec{0, x + 0.5 * kSpace, 2.0 * kSpace, 1.3 * kSpace, 0.9 * kSpace, true});
            s.ink.push_back(InkSpec{0, x + 1.7 * kSpace, -0.5 * kSpace, 2.5, 3.0 * kSpace, false});
        }
        p.systems.push_back(s);
        s = Stave(950);
        {
            // Alto sharps with a blot on the bottom space between the
            // strokes of the first.
            Put(s, kKeyStart, kSharpGlyph, kSharpCode, {1, 4, 0});
            s.ink.push_back(InkSpec{0, kKeyStart + 0.45 * kSpace, 3.0 * kSpace, 0.23 * kSpace, 1.0 * kSpace, false});
        }
        p.systems.push_back(s);
        pages.push_back(p);
    }
}

} // namespace omrkit
