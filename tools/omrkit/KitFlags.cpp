// Kit pages of flagged notes (one to five flags, stems up and down) and of
// arpeggios over one stave and through the gap of a piano system.
#include "Kit.h"

#include "NotationDraw.h"

#include <cmath>

namespace omrkit {

namespace {

constexpr double kStemThickness = 2.6;
// Solid heads are drawn as ellipses of this size (at space 22).
constexpr double kHeadWidth = 29, kHeadHeight = 21;

void Head(SystemSpec& s, int stave, double x, double pos)
{
    s.ink.push_back(InkSpec{stave, x, pos * s.space / 2 - kHeadHeight / 2, kHeadWidth, kHeadHeight, true});
}

// A solid head at staff position pos with its stem and flags; x is the
// head's left edge. The manifest code of the flags is the flag net's
// label (202 one flag .. 206 five).
void FlaggedNote(SystemSpec& s, double x, int pos, bool up, int flags)
{
    const double sp = s.space;
    auto Y = [sp](double p) { return p * sp / 2; };
    const double extra = std::max(0, flags - 2) * sp * 0.5;
    Head(s, 0, x, pos);
    if (up) {
        const double stemX = x + kHeadWidth - kStemThickness;
        const double top = Y(pos - 7) - extra;
        s.ink.push_back(InkSpec{0, stemX, top, kStemThickness, Y(pos) - top, false});
        s.glyphs.push_back(
            GlyphSpec{0x46 + flags - 1, 201 + flags, 0, stemX, top / (sp / 2), notationdraw::Anchor::Top});
    } else {
        const double bottom = Y(pos + 7) + extra;
        s.ink.push_back(InkSpec{0, x, Y(pos), kStemThickness, bottom - Y(pos), false});
        s.glyphs.push_back(
            GlyphSpec{0x54 + flags - 1, 201 + flags, 0, x, bottom / (sp / 2), notationdraw::Anchor::Bottom});
    }
}

// A wavy vertical line of short pieces from y0 to y1 (from the first
// stave's top line) on stave 0 of the system.
void WavyLine(SystemSpec& s, double x, double y0, double y1)
{
    const double period = s.space * 0.9, amplitude = 3;
    for (double y = y0; y < y1; y += 2)
        s.ink.push_back(InkSpec{0, x + amplitude * std::sin(2 * M_PI * (y - y0) / period), y, 4, 2.5, false});
}

} // namespace

void AddFlagsPages(std::vector<PageSpec>& pages)
{
    // Stems up with one to five flags (heads on the third line), then
    // stems down with one to five (heads in the top space).
    PageSpec p;
    p.name = "flags";
    p.height = 900;
    SystemSpec s;
    s.top = 350;
    s.barlines = {{2346, BarKind::Single}};
    for (int f = 1; f <= 5; ++f)
        FlaggedNote(s, 400 + 170 * (f - 1), 4, true, f);
    for (int f = 1; f <= 5; ++f)
        FlaggedNote(s, 1350 + 170 * (f - 1), 1, false, f);
    p.systems.push_back(s);
    pages.push_back(p);

    // A piano system: an arpeggio before a chord of the upper stave, one
    // through both staves and the gap before chords in each, one before a
    // chord of the lower stave. Ink: the heads, then the wavy pieces.
    PageSpec a;
    a.name = "arpeggios";
    a.height = 1100;
    SystemSpec t;
    t.top = 300;
    t.staves = 2;
    t.mark = GroupMark::Brace;
    t.barlines = {{2346, BarKind::Single}};
    const double sp = t.space;
    const double lower = 4 * sp + t.gap; // the lower stave's top line
    for (const double x : {600.0, 1200.0}) {
        Head(t, 0, x, 2);
        Head(t, 0, x, 6);
    }
    for (const double x : {1200.0, 1800.0})
        Head(t, 1, x, 3);
    WavyLine(t, 600 - kHeadWidth, 0, 4 * sp);
    WavyLine(t, 1200 - kHeadWidth, 0, lower + 4 * sp);
    WavyLine(t, 1800 - kHeadWidth, lower, lower + 4 * sp);
    a.systems.push_back(t);
    pages.push_back(a);
}

} // namespace omrkit
