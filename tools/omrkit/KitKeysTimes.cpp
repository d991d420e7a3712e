// Kit pages of key signatures, key changes, time signatures and chord
// accidentals. Every stave leaves room for a clef at its start (the clef
// itself is not drawn: the tests hand the clef kind and box to the readers).
#include "Kit.h"

#include <algorithm>

namespace omrkit {

namespace {

constexpr int kSharpGlyph = 0x72;
constexpr int kFlatGlyph = 0x74;
constexpr int kNaturalGlyph = 0x76;
constexpr int kCommonGlyph = 0x6A;
constexpr int kCutGlyph = 0x6B;
constexpr int kHeadGlyph = 0x4D;

// Manifest codes: the notes' accidental codes, the time-signature numbers
// (171 + n) and the common and cut time labels.
constexpr int kSharpCode = 128;
constexpr int kFlatCode = 32;
constexpr int kNaturalCode = 8;

constexpr double kSpace = 22;
constexpr double kLeft = 150;
constexpr double kRight = 2400;

// Staff positions (128 the bottom line, one per half space upwards) of the
// key accidentals: treble, bass, alto, tenor.
struct ClefKey
{
    const char* name;
    int sharps[7];
    int flats[7];
};
constexpr ClefKey kClefKeys[] = {
    {"treble", {136, 133, 137, 134, 131, 135, 132}, {132, 135, 131, 134, 130, 133, 129}},
    {"bass", {134, 131, 135, 132, 129, 133, 130}, {130, 133, 129, 132, 128, 131, 127}},
    {"alto", {135, 132, 136, 133, 137, 134, 131}, {131, 134, 130, 133, 129, 132, 128}},
    {"tenor", {130, 134, 131, 135, 132, 136, 133}, {133, 136, 132, 135, 131, 134, 130}},
};

// Ink widths of the glyphs in staff spaces (the page descriptions are made
// without the fonts).
double GlyphWidth(int glyph)
{
    switch (glyph) {
    case kSharpGlyph: return 1.10 * kSpace;
    case kFlatGlyph: return 0.91 * kSpace;
    case kNaturalGlyph: return 0.72 * kSpace;
    case 0x31: return 1.28 * kSpace;
    default: return 1.5 * kSpace;
    }
}

// Half spaces below the top line of a position code.
double PosOf(int code)
{
    return 136 - code;
}

SystemSpec Stave(double top)
{
    SystemSpec s;
    s.top = top;
    s.staves = 1;
    s.space = kSpace;
    s.left = kLeft;
    s.right = kRight;
    s.barlines.push_back(BarSpec{kRight - 4, BarKind::Single, 0});
    return s;
}

// The first x after the room of the clef.
constexpr double kKeyStart = kLeft + 95;

// Accidentals from x at the positions; the x after the last.
double AddAccidentals(SystemSpec& s, int stave, double x, int glyph, int code, const int* positions, int n)
{
    const double w = GlyphWidth(glyph);
    for (int i = 0; i < n; ++i) {
        s.glyphs.push_back(GlyphSpec{glyph, code, stave, x, PosOf(positions[i]),
                                     glyph == kFlatGlyph ? notationdraw::Anchor::TwoThirds
                                                         : notationdraw::Anchor::Centre});
        x += w + kSpace * 0.3;
    }
    return x;
}

// A stacked time signature from x; the x after it.
double AddTime(SystemSpec& s, int stave, double x, int upper, int lower)
{
    double right = x;
    for (int part = 0; part < 2; ++part) {
        const int value = part == 0 ? upper : lower;
        const std::string digits = std::to_string(value);
        double width = 0;
        for (char d : digits)
            width += GlyphWidth(0x30 + (d - '0')) + (width > 0 ? kSpace * 0.08 : 0);
        double cx = x;
        for (char d : digits) {
            s.glyphs.push_back(GlyphSpec{0x30 + (d - '0'), 171 + value, stave, cx, part == 0 ? 2.0 : 6.0,
                                         notationdraw::Anchor::Centre});
            cx += GlyphWidth(0x30 + (d - '0')) + kSpace * 0.08;
        }
        right = std::max(right, x + width);
    }
    return right;
}

} // namespace

void AddKeysTimesPages(std::vector<PageSpec>& pages)
{
    // Keys 0 to 7 sharps, then 1 to 7 flats, one stave each, for each clef.
    for (const ClefKey& clef : kClefKeys) {
        PageSpec p;
        p.name = std::string("keys-") + clef.name;
        for (int k = 0; k < 15; ++k) {
            SystemSpec s = Stave(200 + 200 * k);
            if (k >= 1 && k <= 7)
                AddAccidentals(s, 0, kKeyStart, kSharpGlyph, kSharpCode, clef.sharps, k);
            else if (k >= 8)
                AddAccidentals(s, 0, kKeyStart, kFlatGlyph, kFlatCode, clef.flats, k - 7);
            p.systems.push_back(s);
        }
        pages.push_back(p);
    }
    {
        // Two sharps whose first stands an octave away from its place:
        // treble, alto, tenor.
        PageSpec p;
        p.name = "keys-octave";
        p.height = 1100;
        const int shifted[3][2] = {{129, 133}, {128, 132}, {137, 134}};
        for (int k = 0; k < 3; ++k) {
            SystemSpec s = Stave(200 + 250 * k);
            AddAccidentals(s, 0, kKeyStart, kSharpGlyph, kSharpCode, shifted[k], 2);
            p.systems.push_back(s);
        }
        pages.push_back(p);
    }
    {
        // Key changes after a barline at x = 900 (treble): three sharps to
        // three naturals and two flats; two sharps repeated; two flats
        // cancelled by naturals alone; two sharps followed by a time
        // signature alone.
        PageSpec p;
        p.name = "keychange";
        p.height = 1300;
        const ClefKey& treble = kClefKeys[0];
        for (int k = 0; k < 4; ++k) {
            SystemSpec s = Stave(200 + 250 * k);
            s.barlines.insert(s.barlines.begin(), BarSpec{900, BarKind::Single, 0});
            const double after = 900 + 30;
            switch (k) {
            case 0: {
                AddAccidentals(s, 0, kKeyStart, kSharpGlyph, kSharpCode, treble.sharps, 3);
                const double x = AddAccidentals(s, 0, after, kNaturalGlyph, kNaturalCode, treble.sharps, 3);
                AddAccidentals(s, 0, x + kSpace * 0.3, kFlatGlyph, kFlatCode, treble.flats, 2);
                break;
            }
            case 1:
                AddAccidentals(s, 0, kKeyStart, kSharpGlyph, kSharpCode, treble.sharps, 2);
                AddAccidentals(s, 0, after, kSharpGlyph, kSharpCode, treble.sharps, 2);
                break;
            case 2:
                AddAccidentals(s, 0, kKeyStart, kFlatGlyph, kFlatCode, treble.flats, 2);
                AddAccidentals(s, 0, after, kNaturalGlyph, kNaturalCode, treble.flats, 2);
                break;
            default:
                AddAccidentals(s, 0, kKeyStart, kSharpGlyph, kSharpCode, treble.sharps, 2);
                AddTime(s, 0, after + kSpace * 0.5, 3, 4);
                break;
            }
            p.systems.push_back(s);
        }
        pages.push_back(p);
    }
    {
        // Time signatures after the clef room: 2/4, 3/4, 4/4, 6/8, 9/8,
        // 12/8, common and cut time, 4/4 after two sharps, a barline right
        // of the clef room; then a system of three staves reading 3/4, 3/4
        // and 8/4.
        PageSpec p;
        p.name = "times";
        const int pairs[6][2] = {{2, 4}, {3, 4}, {4, 4}, {6, 8}, {9, 8}, {12, 8}};
        const double x = kKeyStart + kSpace * 0.5;
        int k = 0;
        for (; k < 6; ++k) {
            SystemSpec s = Stave(150 + 200 * k);
            AddTime(s, 0, x, pairs[k][0], pairs[k][1]);
            p.systems.push_back(s);
        }
        {
            SystemSpec s = Stave(150 + 200 * k++);
            s.glyphs.push_back(GlyphSpec{kCommonGlyph, 125, 0, x, 4, notationdraw::Anchor::Centre});
            p.systems.push_back(s);
        }
        {
            SystemSpec s = Stave(150 + 200 * k++);
            s.glyphs.push_back(GlyphSpec{kCutGlyph, 126, 0, x, 4, notationdraw::Anchor::Centre});
            p.systems.push_back(s);
        }
        {
            SystemSpec s = Stave(150 + 200 * k++);
            const double after = AddAccidentals(s, 0, kKeyStart, kSharpGlyph, kSharpCode, kClefKeys[0].sharps, 2);
            AddTime(s, 0, after + kSpace * 0.5, 4, 4);
            p.systems.push_back(s);
        }
        {
            SystemSpec s = Stave(150 + 200 * k++);
            s.barlines.insert(s.barlines.begin(), BarSpec{x, BarKind::Single, 0});
            p.systems.push_back(s);
        }
        {
            SystemSpec s = Stave(150 + 200 * k);
            s.staves = 3;
            s.gap = 110;
            AddTime(s, 0, x, 3, 4);
            AddTime(s, 1, x, 3, 4);
            AddTime(s, 2, x, 8, 4);
            p.systems.push_back(s);
        }
        pages.push_back(p);
    }
    {
        // Chords of seconds and thirds with accidentals, heads at x = 700:
        // a second with a sharp and a flat side by side; a third with two
        // sharps stacked; a single head with a double flat drawn as two
        // flats; a single head with a natural; a second with two flats, the
        // upper one further left.
        PageSpec p;
        p.name = "chords";
        p.height = 1500;
        const double headX = 700;
        const double sharpW = GlyphWidth(kSharpGlyph), flatW = GlyphWidth(kFlatGlyph);
        const double gap = kSpace * 0.25;
        for (int k = 0; k < 5; ++k) {
            SystemSpec s = Stave(200 + 250 * k);
            auto head = [&](int code) {
                s.glyphs.push_back(GlyphSpec{kHeadGlyph, 0, 0, headX, PosOf(code), notationdraw::Anchor::Centre});
            };
            auto acc = [&](int glyph, int code, double x, int pos) {
                s.glyphs.push_back(GlyphSpec{glyph, code, 0, x, PosOf(pos),
                                             glyph == kFlatGlyph ? notationdraw::Anchor::TwoThirds
                                                                 : notationdraw::Anchor::Centre});
            };
            switch (k) {
            case 0:
                head(131);
                head(132);
                acc(kSharpGlyph, kSharpCode, headX - gap - sharpW, 131);
                acc(kFlatGlyph, kFlatCode, headX - 2 * gap - sharpW - flatW, 132);
                break;
            case 1:
                head(130);
                head(132);
                acc(kSharpGlyph, kSharpCode, headX - gap - sharpW, 130);
                acc(kSharpGlyph, kSharpCode, headX - 2 * gap - 2 * sharpW, 132);
                break;
            case 2:
                head(131);
                acc(kFlatGlyph, 48, headX - gap - flatW, 131);
                acc(kFlatGlyph, 48, headX - gap - 2 * flatW - 1, 131);
                break;
            case 3:
                head(133);
                acc(kNaturalGlyph, kNaturalCode, headX - gap - GlyphWidth(kNaturalGlyph), 133);
                break;
            default:
                head(131);
                head(132);
                acc(kFlatGlyph, kFlatCode, headX - gap - flatW, 131);
                acc(kFlatGlyph, kFlatCode, headX - 3 * gap - 2 * flatW, 132);
                break;
            }
            p.systems.push_back(s);
        }
        pages.push_back(p);
    }
}

} // namespace omrkit
