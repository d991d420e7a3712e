// The recognition test kit: bilevel pages drawn from a small description
// (systems of staves with braces, brackets and barlines; glyphs of the
// notation font placed on the staves) in variants (resolution, rotation,
// noise, blur, line-thickness jitter), each with the ground truth it drew.
// Output is deterministic: fixed seeds and a fixed clock for the TIFF date.
// Needs a QGuiApplication with the notation fonts registered
// (bv::RegisterNotationFonts) for glyphs.
#pragma once

#include "NotationDraw.h"

#include "ImageEditor/DibImage.h"

#include <QImage>
#include <QJsonObject>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace omrkit {

// Lengths of a description are in units of 1/300 inch (pixels at 300 dpi).
enum class BarKind
{
    Single,
    Double,
    Final,
    RepeatStart,
    RepeatEnd,
    Thick,         // one thick stroke
    ThinThickThin, // thin, thick, thin
    RepeatBoth,    // dots, thick, thick, dots
};
const char* BarKindName(BarKind kind);

enum class GroupMark
{
    None,
    Brace,
    Bracket,
};

struct BarSpec
{
    double x = 0; // left edge of the barline's first stroke
    BarKind kind = BarKind::Single;
    // Width of a single or thick stroke (the page's thickness when 0).
    double width = 0;
    // A stave of the system (within it) the barline leaves out; only where
    // barlines stop at each stave. -1: none.
    int missingStave = -1;
};

// Plain ink on a stave (stems, note heads, specks): a rectangle or an
// ellipse, y from the stave's top line. Written to the manifest as "ink".
struct InkSpec
{
    int stave = 0; // within the system
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool ellipse = false;
    // A slanted rectangle (a beam): the right edge lies drop lower than the
    // left (higher when negative); height is the vertical thickness.
    double drop = 0;
    // A curve (a tie or slur) instead: the upper half (arc > 0, bowing up)
    // or the lower half (arc < 0) of an elliptic ring whose outer ellipse is
    // width by twice the height, |arc| thick; the box is the drawn half.
    double arc = 0;
};

// A glyph of the notation font on a stave: its ink's left edge at x, its
// anchor at a staff position (half spaces down from the top line).
struct GlyphSpec
{
    int glyph = 0; // font code
    int code = 0;  // symbol code written to the manifest
    int stave = 0; // within the system
    double x = 0;
    double pos = 4;
    notationdraw::Anchor anchor = notationdraw::Anchor::Centre;
    // The glyph's size as a share of the stave's (grace notes and cues).
    double size = 1;
    // Stretched across and along about its anchor point, as another
    // engraver's glyph of the same kind may be.
    double stretchX = 1;
    double stretchY = 1;
};

// Text on a stave in a text font: its baseline's left end at x, y from
// the stave's top line (negative above it). Written to the manifest as
// "texts".
struct TextSpec
{
    int stave = 0; // within the system
    double x = 0;
    double y = 0;
    std::string text;
    double size = 30; // pixel size
    std::string family = "DejaVu Serif";
    std::string style = "Book";
};

// A tie or slur: a filled crescent from (x1, y1) to (x2, y2), y from the
// stave's top line, between two cubic Bézier edges; the outer edge's
// middle lies bow away from the chord (negative: above it), the inner
// edge's thickness less far. Written to the manifest as "curves".
struct CurveSpec
{
    int stave = 0; // within the system
    double x1 = 0;
    double y1 = 0;
    double x2 = 0;
    double y2 = 0;
    double bow = -20;
    double thickness = 5;
};

// A hairpin: two straight lines from the point to the open end, the open
// end opening wide, centred on y (from the stave's top line); filled draws
// a solid wedge instead. Written to the manifest as "wedges".
struct WedgeSpec
{
    int stave = 0; // within the system
    double left = 0;
    double right = 0;
    double y = 0;
    double opening = 24;
    bool pointLeft = true;
    double thickness = 2.5;
    bool filled = false;
    // The upper line stops this far short of the open end.
    double upperShort = 0;
};

struct SystemSpec
{
    double top = 300;  // top line of the first stave
    int staves = 1;
    int lines = 5;
    double space = 22; // line spacing
    double gap = 90;   // bottom line to the next stave's top line
    double left = 200;
    double right = 2350;
    GroupMark mark = GroupMark::None;
    // Line spacings the brace or bracket stands further left than usual.
    double markOffset = 0;
    // Barlines run through the gaps between the staves (else they stop at
    // each stave, as in choir systems).
    bool connected = true;
    // A system of several staves opens with a line through them all.
    bool openingLine = true;
    // A white gap through every line of the system (a coda gap): lines are
    // not drawn from codaFrom to codaTo (no gap when codaTo <= codaFrom).
    double codaFrom = 0;
    double codaTo = 0;
    std::vector<BarSpec> barlines;
    std::vector<GlyphSpec> glyphs;
    std::vector<InkSpec> ink;
    // Left and right end of each stave where they differ from the
    // system's (staggered staves); shorter lists leave the rest alone.
    std::vector<double> staveLeft;
    std::vector<double> staveRight;
    std::vector<TextSpec> texts;
    std::vector<CurveSpec> curves;
    std::vector<WedgeSpec> wedges;
};

struct PageSpec
{
    std::string name;
    double width = 2550;
    double height = 3300;
    double lineThickness = 2.4;
    double barThickness = 3.5;
    double thickBarThickness = 10;
    // A scanner border: black bands this wide along the top, left and right
    // edges of the page (none when 0).
    double border = 0;
    std::vector<SystemSpec> systems;
};

struct Variant
{
    std::string name;
    int dpi = 300;
    double rotation = 0;   // degrees, about the page centre
    double noise = 0;      // share of pixels set to ink or paper at random
    bool blur = false;     // blur before the threshold
    bool jitter = false;   // staff-line thicknesses vary line by line
    std::uint32_t seed = 1;
};

// Pages of the recognisers' topics, appended by StandardPages.
void AddStemPages(std::vector<PageSpec>& pages);

// A system at top with its staves, group mark, gap connection and barlines.
SystemSpec System(double top, int staves, GroupMark mark, bool connected, std::vector<BarSpec> bars);

// The standard pages and variants of the kit.
std::vector<PageSpec> StandardPages();
// Clefs at stave starts and inside measures, dots beside note heads.
void AddClefPages(std::vector<PageSpec>& pages);
// Pages of systems for the barlines in the gaps, carried through and
// aligned (KitBarlines.cpp).
void AddBarlinesPages(std::vector<PageSpec>& pages);
// Pages of key signatures, key changes, time signatures and chord
// accidentals (StandardPages adds them).
void AddKeysTimesPages(std::vector<PageSpec>& pages);
// Time signatures through whole systems: at the start of every stave, at
// the end of the line and inside a line (KitTimeSigs.cpp).
void AddTimeSigsPages(std::vector<PageSpec>& pages);
// Pages of the kit's topics, appended to the standard pages.
void AddOctavesPages(std::vector<PageSpec>& pages);
// Whole notes and pedal marks (KitDynamics.cpp).
void AddDynamicsPages(std::vector<PageSpec>& pages);
// Rests of every value on and off the stave (KitRestValues.cpp).
void AddRestValuesPages(std::vector<PageSpec>& pages);
// Articulation marks beside notes (KitMarks.cpp).
void AddMarksPages(std::vector<PageSpec>& pages);
// Key signatures of the global key-signature pass (KitKeySigs.cpp).
void AddKeySigsPages(std::vector<PageSpec>& pages);
// Beamed groups, flat and sloped, stacks and a beam across a gap
// (KitBeams.cpp).
void AddBeamsPages(std::vector<PageSpec>& pages);
// Flagged notes and arpeggios (KitFlags.cpp).
void AddFlagsPages(std::vector<PageSpec>& pages);
// Notes on stems for the note search (KitNotes.cpp).
void AddNotesPages(std::vector<PageSpec>& pages);
// KitOssias.cpp: a stave with an ossia over one measure.
void AddOssiaPages(std::vector<PageSpec>& pages);
// Note heads beside stems on lines, in spaces and on ledger lines (KitHeads.cpp).
void AddHeadsPages(std::vector<PageSpec>& pages);
// Grace notes beside notes, a beam met across a break of its stem
// (KitGraces.cpp).
void AddGracesPages(std::vector<PageSpec>& pages);
// Slurs, ties and hairpins beside notes (KitLineSymbols.cpp).
void AddLineSymbolsPages(std::vector<PageSpec>& pages);
std::vector<Variant> StandardVariants();
// Null when there is none of that name.
const PageSpec* FindPage(const std::vector<PageSpec>& pages, const std::string& name);
const Variant* FindVariant(const std::vector<Variant>& variants, const std::string& name);

// Pixels per metre stored for a resolution: round(dpi / 0.0254).
int PelsPerMeter(int dpi);

struct DibDeleter
{
    void operator()(bv::DibImage* p) const { bv::FreeDibImage(p); }
};
using DibPtr = std::unique_ptr<bv::DibImage, DibDeleter>;

struct RenderedPage
{
    QImage gray;       // 8-bit, the drawing after noise or blur
    DibPtr bilevel;    // gray < 128 is ink (a 0 bit); paper and padding 1 bits
    QJsonObject truth; // the manifest
};

RenderedPage Render(const PageSpec& page, const Variant& variant);

// The 8-bit gray copy as a bitmap record (ink dark), for the image library.
DibPtr GrayImage(const QImage& gray, int dpi);

// Writes <base>.tif (uncompressed bilevel), <base>-g4.tif (Group 4),
// <base>-gray.tif (8-bit gray) and <base>.json (the manifest) into the
// folder; false with the reason.
bool WritePage(const RenderedPage& page, const std::string& folder, const std::string& base, std::string* error);

// The date written into the kit's TIFF files.
constexpr std::int64_t kFixedClock = 1700000000;

} // namespace omrkit
