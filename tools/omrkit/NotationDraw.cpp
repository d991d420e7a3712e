// Drawing helpers shared by the data tool of the nets and the recognition
// test kit: glyphs of the notation font placed on a staff, notes, and the
// scan-like degradation of gray pictures.
#include "NotationDraw.h"

#include "UI/Fonts/NotationFont.h"

#include <QFont>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

namespace notationdraw {

// Both ends are included, so lo must not exceed hi. Each draw advances the caller's generator, so
// adding, dropping or reordering a draw changes everything drawn later from the same seed.
int UniformInt(std::mt19937& random, int lo, int hi)
{
    return std::uniform_int_distribution<int>(lo, hi)(random);
}

double UniformReal(std::mt19937& random, double lo, double hi)
{
    return std::uniform_real_distribution<double>(lo, hi)(random);
}

// A p of 0 is never true, but the call still uses up a draw, so the random sequence does not
// depend on p.
bool Chance(std::mt19937& random, double p)
{
    return UniformReal(random, 0.0, 1.0) < p;
}

// Blurs in two passes with the weights a, 1 - 2a, a: across into t, then down from t back into v.
// The first and last rows of v keep their input values, and the outer columns are blurred only
// downwards. With a = 0.25 a lone 100 away from the edges becomes 50 after the first pass and 25
// after the second.
void BlurGray(std::vector<double>& v, int w, int h, double a)
{
    // A copy rather than an empty buffer, because the pass across skips the outer columns and the
    // pass down still reads them.
    std::vector<double> t(v);
    for (int y = 0; y < h; ++y)
        for (int x = 1; x + 1 < w; ++x) {
            const std::size_t i = std::size_t(y) * w + x;
            t[i] = a * v[i - 1] + (1 - 2 * a) * v[i] + a * v[i + 1];
        }
    for (int y = 1; y + 1 < h; ++y)
        for (int x = 0; x < w; ++x) {
            const std::size_t i = std::size_t(y) * w + x;
            v[i] = a * t[i - w] + (1 - 2 * a) * t[i] + a * t[i + w];
        }
}

// Rewrites the picture in place at its size: blur, noise, then either a threshold or rounding, and
// last a change of stroke thickness. It treats a pixel as one byte, so the image must have an
// 8-bit format.
void Degrade(QImage& gray, std::mt19937& random, bool allowErode)
{
    const int w = gray.width(), h = gray.height();
    std::vector<double> v(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y) {
        // QImage may pad its rows, so pixels are reached row by row; the packed buffers here have
        // no padding.
        const uchar* row = gray.constScanLine(y);
        for (int x = 0; x < w; ++x)
            v[std::size_t(y) * w + x] = row[x];
    }
    const double a = UniformReal(random, 0.0, 0.3);
    if (a > 0.02 && w > 2 && h > 2)
        BlurGray(v, w, h, a);
    std::normal_distribution<double> noise(0.0, UniformReal(random, 0.0, 20.0));
    for (double& p : v)
        p += noise(random);
    const bool threshold = Chance(random, 0.6);
    // Drawn even when no threshold follows, so the later draws keep their place in the sequence.
    const double level = UniformReal(random, 100.0, 185.0);
    std::vector<std::uint8_t> out(v.size());
    // Noise can push a value outside a byte's range; without the clamp 270 would wrap to 14
    // instead of staying at 255.
    for (std::size_t i = 0; i < v.size(); ++i)
        out[i] = threshold ? (v[i] < level ? 0 : 255) : std::uint8_t(std::clamp(std::lround(v[i]), 0L, 255L));
    const double morph = UniformReal(random, 0.0, 1.0);
    // Only two-level pictures are changed: a fifth of them thicken, and with allowErode a further
    // 15 percent thin out.
    if (threshold && (morph < 0.2 || (allowErode && morph > 0.85))) {
        const bool dilate = morph < 0.2;
        // Results go to a second buffer, as reading pixels already changed would let ink spread
        // further than one pixel.
        std::vector<std::uint8_t> m(out);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint8_t best = out[std::size_t(y) * w + x];
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        // Keeps the four direct neighbours; the pixel itself is already in best
                        // and the diagonals are left out.
                        if (std::abs(dx) + std::abs(dy) != 1)
                            continue;
                        const int xx = x + dx, yy = y + dy;
                        if (xx < 0 || yy < 0 || xx >= w || yy >= h)
                            continue;
                        const std::uint8_t p = out[std::size_t(yy) * w + xx];
                        // Ink is 0 and paper 255, so the minimum thickens strokes and the maximum
                        // thins them.
                        best = dilate ? std::min(best, p) : std::max(best, p);
                    }
                m[std::size_t(y) * w + x] = best;
            }
        out.swap(m);
    }
    for (int y = 0; y < h; ++y)
        std::memcpy(gray.scanLine(y), out.data() + std::size_t(y) * w, std::size_t(w));
}

namespace {

// The font's codes of the heads at their engraved width and of the
// accidentals without the room the score drawing keeps beside them.
int KitGlyphCode(int fontCode)
{
    // Must stay the exact reverse of BaseGlyphCode: 0x74 gives 0xEB here, and 0xEB gives 0x74
    // there.
    switch (fontCode) {
    case 0x72: case 0x73: case 0x74: case 0x75: case 0x76: return 0xE9 + (fontCode - 0x72);
    case 0x45: return 0xE0;
    case 0x44: return 0xE1;
    case 0x4F: return 0xE2;
    case 0x4D: return 0xE3;
    case 0xC4: case 0xC5: case 0xC6: case 0xC7: case 0xC8: return 0xE4 + (fontCode - 0xC4);
    default: return fontCode;
    }
}

// The code of the font's own glyph a kit code stands for (KitGlyphCode
// backwards).
int BaseGlyphCode(int code)
{
    if (code >= 0xE9 && code <= 0xED)
        return 0x72 + (code - 0xE9);
    if (code >= 0xE4 && code <= 0xE8)
        return 0xC4 + (code - 0xE4);
    switch (code) {
    case 0xE0: return 0x45;
    case 0xE1: return 0x44;
    case 0xE2: return 0x4F;
    case 0xE3: return 0x4D;
    default: return code;
    }
}

// Not owned; while null, GlyphPath draws from the notation font alone.
const GlyphFont* s_glyphFont = nullptr;

} // namespace

// The font must outlive its use here, since GlyphPath returns references into it. Null goes back
// to the notation font.
void UseGlyphFont(const GlyphFont* font)
{
    s_glyphFont = font;
}

// Reads one glyph per line: a decimal code, then M, L, Q, C or Z segments with their coordinates,
// as in "77 M 0 0 L 10 0 L 10 10 Z". Empty lines and lines starting with # are skipped. The first
// bad line ends the read with false and leaves font untouched; error may be null.
bool ReadGlyphFont(const std::string& path, GlyphFont& font, std::string* error)
{
    constexpr std::streamoff kMaxSize = 16 << 20;
    constexpr double kMaxCoordinate = 10000; // 133 staff spaces
    auto fail = [&](const std::string& why) {
        if (error)
            *error = path + ": " + why;
        return false;
    };
    // Opened at its end so that tellg gives the size before anything is parsed.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return fail("cannot be read");
    const std::streamoff size = in.tellg();
    if (size <= 0 || size > kMaxSize)
        return fail("not a glyph file of up to 16 MiB");
    in.seekg(0);
    GlyphFont read;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        int code = -1;
        if (!(words >> code) || code < 0x20 || code > 0xFF || read.paths.count(code))
            return fail("line " + std::to_string(number) + ": no code or a code given twice");
        // Hides the parameter of the same name; fail still refers to the file's path.
        QPainterPath path;
        bool open = false;
        std::string op;
        while (words >> op) {
            // The number of coordinates the segment takes, with -1 marking an unknown letter.
            const int count = op == "M" || op == "L" ? 2 : op == "Q" ? 4 : op == "C" ? 6 : op == "Z" ? 0 : -1;
            double v[6];
            if (count < 0 || (op != "M" && !open))
                return fail("line " + std::to_string(number) + ": a segment out of place");
            for (int k = 0; k < count; ++k)
                if (!(words >> v[k]) || !std::isfinite(v[k]) || std::abs(v[k]) > kMaxCoordinate)
                    return fail("line " + std::to_string(number) + ": a coordinate missing or out of range");
            if (op == "M") {
                path.moveTo(v[0], v[1]);
                open = true;
            } else if (op == "L") {
                path.lineTo(v[0], v[1]);
            } else if (op == "Q") {
                path.quadTo(v[0], v[1], v[2], v[3]);
            } else if (op == "C") {
                path.cubicTo(v[0], v[1], v[2], v[3], v[4], v[5]);
            } else {
                path.closeSubpath();
            }
        }
        // Qt also counts a path holding a single moveTo as empty, so a line with just one M is
        // refused.
        if (path.isEmpty())
            return fail("line " + std::to_string(number) + ": a glyph without an outline");
        // Fonts fill their outlines by the winding of the contours.
        path.setFillRule(Qt::WindingFill);
        read.paths.emplace(code, path);
    }
    if (read.paths.empty())
        return fail("no glyphs");
    font = std::move(read);
    return true;
}

// Looks in the font set by UseGlyphFont first, under the base code, and falls back to the notation
// font for codes it lacks.
const QPainterPath& GlyphPath(int fontCode)
{
    if (s_glyphFont) {
        const auto it = s_glyphFont->paths.find(BaseGlyphCode(fontCode));
        if (it != s_glyphFont->paths.end())
            return it->second;
    }
    fontCode = KitGlyphCode(fontCode);
    // Page descriptions measure glyphs too, so the fonts are registered
    // here; a path made without them (no application yet) is not kept.
    const bool bFonts = bv::RegisterNotationFonts();
    // Keyed by the kit code. Map entries do not move when others are added, so returned references
    // stay valid.
    static std::map<int, QPainterPath> s_paths;
    auto it = s_paths.find(fontCode);
    if (it != s_paths.end())
        return it->second;
    QFont font(QStringLiteral("Noterra12"));
    font.setPixelSize(440);
    font.setHintingPreference(QFont::PreferNoHinting);
    QPainterPath path;
    path.addText(0, 0, font, QString(QChar(char16_t(0xF000 + fontCode))));
    if (!bFonts) {
        // Overwritten by the next such call on this thread, so a reference to it holds only until
        // then.
        static thread_local QPainterPath s_standIn;
        s_standIn = path;
        return s_standIn;
    }
    return s_paths.emplace(fontCode, path).first->second;
}

// Outlines have 75 units to a staff space, so sp = 22 scales them by about 0.293. The glyph's
// origin, not its ink edge, lands on x, y.
QPainterPath PlacedGlyph(int fontCode, double sp, double x, double y)
{
    QTransform t;
    // Qt applies the later scale to the points first, so x and y themselves are not scaled.
    t.translate(x, y);
    t.scale(sp / 75.0, sp / 75.0);
    return t.map(GlyphPath(fontCode));
}

// The glyph moved so that its ink's left edge is at x and its anchor at y.
QPainterPath AnchoredGlyph(int fontCode, double sp, double x, double y, Anchor anchor)
{
    QPainterPath p = PlacedGlyph(fontCode, sp, 0, 0);
    const QRectF b = p.boundingRect();
    double dy = 0;
    switch (anchor) {
    case Anchor::Centre: dy = y - b.center().y(); break;
    case Anchor::Top: dy = y - b.top(); break;
    case Anchor::Bottom: dy = y - b.bottom(); break;
    // For ink 30 high, the point 20 below its top lands on y.
    case Anchor::TwoThirds: dy = y - (b.top() + b.height() * 2.0 / 3.0); break;
    case Anchor::Origin: dy = y; break;
    }
    p.translate(x - b.left(), dy);
    return p;
}

// Positions count half spaces downwards, with the stave's lines at 0 to 8, so ledger lines fall on
// even positions from -2 up and from 10 down, four at most on each side. A head at -3 gets the one
// at -2 only.
void AddLedgers(QPainterPath& path, const Staff& staff, const QRectF& head, double pos)
{
    const double w = head.width() + staff.sp * 0.5;
    for (int p = -2; p >= int(std::floor(pos)) && p >= -8; p -= 2)
        path.addRect(QRectF(head.left() - staff.sp * 0.25, staff.Y(p) - staff.line / 2, w, staff.line));
    for (int p = 10; p <= int(std::ceil(pos)) && p <= 16; p += 2)
        path.addRect(QRectF(head.left() - staff.sp * 0.25, staff.Y(p) - staff.line / 2, w, staff.line));
}

// Returns head, stem and dots as separate paths; ledger lines, flag and second head go into rest.
// The stem fields are set only if a stem is drawn.
DrawnNote DrawNote(const Staff& staff, std::mt19937& random, double x, int pos, bool solid, double dotChance,
                   double chordChance)
{
    const double sp = staff.sp;
    DrawnNote note;
    note.head = AnchoredGlyph(solid ? 0x4D : 0x4F, sp, x, staff.Y(pos), Anchor::Centre);
    const QRectF b = note.head.boundingRect();
    AddLedgers(note.rest, staff, b, pos);
    if (Chance(random, 0.85)) {
        // Heads below the middle line normally get an up stem, the others a down stem; 15 percent
        // are turned round.
        const bool up = (pos > 4) != Chance(random, 0.15);
        const double thick = std::max(1.0, sp * UniformReal(random, 0.08, 0.14));
        // Keeps the stem's outer edge flush with the head's edge on either side.
        note.stemX = up ? b.right() - thick : b.left();
        note.stemTop = up ? staff.Y(pos - 7) : b.center().y();
        note.stemBottom = up ? b.center().y() : staff.Y(pos + 7);
        note.stem.addRect(QRectF(note.stemX, note.stemTop, thick, note.stemBottom - note.stemTop));
        if (Chance(random, 0.25))
            note.rest.addPath(up ? AnchoredGlyph(0x46, sp, note.stemX, note.stemTop, Anchor::Top)
                                 : AnchoredGlyph(0x54, sp, note.stemX, note.stemBottom, Anchor::Bottom));
        if (Chance(random, chordChance)) { // a chord's second head on the other side of the stem
            const int other = pos + (Chance(random, 0.5) ? 1 : -1);
            QPainterPath h = AnchoredGlyph(solid ? 0x4D : 0x4F, sp, 0, staff.Y(other), Anchor::Centre);
            // An up stem has the second head start at its right edge, a down stem has it end at
            // its left edge.
            h.translate(up ? note.stemX + thick - h.boundingRect().left() : note.stemX - h.boundingRect().width(), 0);
            note.rest.addPath(h);
        }
    }
    if (Chance(random, dotChance)) {
        const double d = sp * UniformReal(random, 0.3, 0.45);
        // Odd positions are spaces: a head at 4 gets its dot at 3, one at 5 keeps 5. A negative
        // odd position leaves -1, which also counts as true.
        const double dy = staff.Y(pos % 2 ? pos : pos - 1); // dots sit in spaces
        double dx = b.right() + sp * UniformReal(random, 0.25, 0.6);
        const int count = Chance(random, 0.8) ? 1 : 2;
        for (int k = 0; k < count; ++k, dx += d + sp * UniformReal(random, 0.3, 0.5))
            note.dots.addEllipse(QRectF(dx, dy - d / 2, d, d));
    }
    return note;
}

} // namespace notationdraw
