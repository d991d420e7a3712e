// Kit pages of clefs and dots: every clef kind at a stave start (alone,
// after a brace, after a barline), clef changes inside measures, and
// augmentation dots of several sizes beside note heads.
#include "Kit.h"

namespace omrkit {

namespace kitclefs {

// Font codes of the clef glyphs (normal size; the small ones 3 before).
constexpr int kTrebleGlyph = 0x6F;
constexpr int kBassGlyph = 0x70;
constexpr int kCGlyph = 0x71;
constexpr int kPercussionGlyph = 0xB3;

struct ClefGlyph
{
    int glyph;
    int code;
    double pos; // the glyph's origin (half spaces down from the top line)
    notationdraw::Anchor anchor;
};

// Treble on the G line, bass on the F line, the C clef on lines 2, 3 and 4
// (from the bottom), percussion across the middle.
const ClefGlyph kClefs[] = {
    {kTrebleGlyph, 1, 6, notationdraw::Anchor::Origin},   {kBassGlyph, 2, 2, notationdraw::Anchor::Origin},
    {kCGlyph, 4, 4, notationdraw::Anchor::Origin},        {kCGlyph, 5, 2, notationdraw::Anchor::Origin},
    {kCGlyph, 3, 6, notationdraw::Anchor::Origin},        {kPercussionGlyph, 10, 4, notationdraw::Anchor::Centre},
};

SystemSpec OneStave(double top, GroupMark mark, int staves)
{
    SystemSpec s;
    s.top = top;
    s.staves = staves;
    s.mark = mark;
    s.barlines = {{2346, BarKind::Single}};
    return s;
}

GlyphSpec Clef(const ClefGlyph& c, int stave, double x, bool change)
{
    GlyphSpec g;
    g.glyph = change && c.glyph != kPercussionGlyph ? c.glyph - 3 : c.glyph;
    g.code = change ? c.code | 0x80 : c.code;
    g.stave = stave;
    g.x = x;
    g.pos = c.pos;
    g.anchor = c.anchor;
    return g;
}

} // namespace kitclefs

void AddClefPages(std::vector<PageSpec>& pages)
{
    using namespace kitclefs;
    {
        // One stave per clef kind with the clef right at the stave start,
        // then the treble and bass pair of a piano system after a brace, and
        // clefs after an opening barline.
        PageSpec p;
        p.name = "clefs-start";
        double top = 250;
        for (const ClefGlyph& c : kClefs) {
            SystemSpec s = OneStave(top, GroupMark::None, 1);
            s.glyphs.push_back(Clef(c, 0, s.left + 18, false));
            p.systems.push_back(s);
            top += 300;
        }
        SystemSpec piano = OneStave(top, GroupMark::Brace, 2);
        piano.glyphs.push_back(Clef(kClefs[0], 0, piano.left + 18, false));
        piano.glyphs.push_back(Clef(kClefs[1], 1, piano.left + 18, false));
        p.systems.push_back(piano);
        top += 420;
        SystemSpec barred = OneStave(top, GroupMark::None, 1);
        barred.barlines.insert(barred.barlines.begin(), BarSpec{barred.left, BarKind::Single});
        barred.glyphs.push_back(Clef(kClefs[2], 0, barred.left + 26, false));
        p.systems.push_back(barred);
        top += 300;
        // A treble clef reaching left of the staff lines.
        SystemSpec early = OneStave(top, GroupMark::None, 1);
        early.glyphs.push_back(Clef(kClefs[0], 0, early.left - 12, false));
        p.systems.push_back(early);
        pages.push_back(p);
    }
    {
        // Clef changes inside measures: treble, bass and the three C clefs,
        // each in a measure of its own after a plain stretch.
        PageSpec p;
        p.name = "clefs-inside";
        SystemSpec s = OneStave(300, GroupMark::None, 1);
        s.barlines = {{700, BarKind::Single}, {1200, BarKind::Single}, {1700, BarKind::Single},
                      {2346, BarKind::Single}};
        s.glyphs.push_back(Clef(kClefs[0], 0, s.left + 18, false));
        s.glyphs.push_back(Clef(kClefs[1], 0, 520, true));
        s.glyphs.push_back(Clef(kClefs[0], 0, 1000, true));
        s.glyphs.push_back(Clef(kClefs[2], 0, 1500, true));
        s.glyphs.push_back(Clef(kClefs[3], 0, 2000, true));
        p.systems.push_back(s);
        SystemSpec t = OneStave(700, GroupMark::None, 1);
        t.barlines = {{1200, BarKind::Single}, {2346, BarKind::Single}};
        t.glyphs.push_back(Clef(kClefs[1], 0, t.left + 18, false));
        t.glyphs.push_back(Clef(kClefs[4], 0, 900, true));
        // A measure narrower than three quarters of the stave height holding
        // a clef: never searched.
        t.barlines.insert(t.barlines.begin() + 1, BarSpec{1260, BarKind::Single});
        t.glyphs.push_back(Clef(kClefs[0], 0, 1212, true));
        p.systems.push_back(t);
        pages.push_back(p);
    }
    {
        // Note heads with augmentation dots of several sizes, in spaces and
        // next to lines.
        PageSpec p;
        p.name = "clefs-dots";
        p.height = 900;
        SystemSpec s = OneStave(300, GroupMark::None, 1);
        s.glyphs.push_back(Clef(kClefs[0], 0, s.left + 18, false));
        // (dot size, head centre, dot centre), y from the top line.
        const double dots[][3] = {{7, 11, 11}, {8, 33, 33}, {9, 55, 55}, {10, 77, 77}, {8, 44, 33}, {11, 33, 33}};
        double x = 420;
        for (const auto& d : dots) {
            s.ink.push_back(InkSpec{0, x, d[1] - 10.5, 29, 21, true});
            s.ink.push_back(InkSpec{0, x + 29 + 8, d[2] - d[0] / 2, d[0], d[0], true});
            x += 280;
        }
        p.systems.push_back(s);
        pages.push_back(p);
    }
}

} // namespace omrkit
