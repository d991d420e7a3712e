// Drawing helpers shared by the data tool of the nets (tools/nettrain) and
// the recognition test kit (tools/omrkit): glyphs of the notation font
// placed on a staff, notes with stems and dots, and the scan-like
// degradation of gray pictures. Glyph outlines need a QGuiApplication with
// the notation fonts registered. The same random stream gives the same
// drawing.
#pragma once

#include <QImage>
#include <QPainterPath>
#include <QTransform>

#include <map>
#include <random>
#include <string>
#include <vector>

namespace notationdraw {

int UniformInt(std::mt19937& random, int lo, int hi);
double UniformReal(std::mt19937& random, double lo, double hi);
bool Chance(std::mt19937& random, double p);

// Blurs gray values (w x h, row by row) with the kernel (a, 1 - 2a, a) along
// the rows, then along the columns; the border rows and columns keep the
// values of the pass that skips them.
void BlurGray(std::vector<double>& v, int w, int h, double a);
// Scan-like degradation of a gray picture: blur, noise, then either the
// gray kept or a threshold, and a pixel of dilation or erosion.
void Degrade(QImage& gray, std::mt19937& random, bool allowErode);

// A glyph of the notation font as an outline, one staff space 75 units.
// Note heads come at their engraved proportions (the font's own heads are
// narrowed to the score layout's head width), as printed pages show them,
// and accidentals without the room beside them.
const QPainterPath& GlyphPath(int fontCode);

// Another music font's glyphs by the notation font's codes, in GlyphPath's
// units (tools/nettrain/music_fonts.py writes them).
struct GlyphFont
{
    std::map<int, QPainterPath> paths;
};
// Reads a glyph file: per line a code and its outline as M, L, Q, C and Z
// segments with their coordinates; lines starting with '#' are comments.
// False with the reason on a malformed, empty or oversized file.
bool ReadGlyphFont(const std::string& path, GlyphFont& font, std::string* error);
// The font GlyphPath draws in from now on (nullptr, as at the start: the
// notation font); the codes it lacks stay in the notation font. The font
// must outlive its use.
void UseGlyphFont(const GlyphFont* font);

enum class Anchor
{
    Centre,    // middle of the ink at the position
    Top,       // top of the ink at the position
    Bottom,    // bottom of the ink at the position
    TwoThirds, // two thirds down the ink at the position (flats)
    Origin,    // the font's own origin at the position (clefs on their line)
};

// A staff being drawn: its space, top line and line thickness in pixels.
struct Staff
{
    double sp = 16;      // staff space, pixels
    double top = 0;      // y of the top line
    double line = 1.5;   // line thickness
    QTransform turn;     // small rotation of the whole fragment
    double Y(double pos) const { return top + pos * sp / 2.0; }
};

QPainterPath PlacedGlyph(int fontCode, double sp, double x, double y);
// The glyph moved so that its ink's left edge is at x and its anchor at y.
QPainterPath AnchoredGlyph(int fontCode, double sp, double x, double y, Anchor anchor);
// Ledger lines between the staff and a symbol standing above or below it.
void AddLedgers(QPainterPath& path, const Staff& staff, const QRectF& head, double pos);

// A note of a staff: its head (solid or hollow) at a whole staff position,
// maybe with a stem, ledger lines, a second head of a chord (at chordChance)
// and augmentation dots; the parts kept apart for the windows cut around them.
struct DrawnNote
{
    QPainterPath head, stem, dots, rest;
    double stemX = 0, stemTop = 0, stemBottom = 0;

    QPainterPath Whole() const
    {
        QPainterPath n = head;
        n.addPath(stem);
        n.addPath(rest);
        n.addPath(dots);
        return n;
    }
};
DrawnNote DrawNote(const Staff& staff, std::mt19937& random, double x, int pos, bool solid, double dotChance,
                   double chordChance = 0.2);

} // namespace notationdraw
