#include "NetSynth.h"

#include "NotationDraw.h"

#include "Recognition/Neural/NetImage.h"
#include "Recognition/Neural/Nets.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <random>

namespace netsynth {

namespace {

using namespace notationdraw;

// Ink as the text pass sees it.
constexpr int kInkLevel = 170;

std::map<std::int32_t, int> LabelIndexes(noveral::NetId id)
{
    const auto net = noveral::CreateNet(id);
    std::map<std::int32_t, int> indexes;
    for (int i = 0; i < net->ClassCount(); ++i)
        indexes[net->LabelOf(i)] = i;
    return indexes;
}

std::shared_ptr<noveral::Image> ToNetImage(const QImage& gray)
{
    auto image = noveral::MakeImage(gray.width(), gray.height(), 2);
    for (int y = 0; y < gray.height(); ++y)
        std::memcpy(image->Data() + std::size_t(y) * gray.width(), gray.constScanLine(y), std::size_t(gray.width()));
    return image;
}

// The net input of the rectangle, back as the 8-bit picture it was made of.
Crop Prepare(const noveral::Image& page, const noveral::Rect& rect, int label, bool degraded)
{
    float input[kPixels];
    noveral::PrepareNetInput(page, rect, input);
    Crop crop;
    crop.label = std::uint8_t(label);
    crop.degraded = degraded ? 1 : 0;
    for (int u = 0; u < kSide; ++u)
        for (int v = 0; v < kSide; ++v)
            crop.pixels[std::size_t(v * kSide + u)] = std::uint8_t(std::lround((1.0f - input[u * kSide + v]) * 128.0f));
    return crop;
}

struct Component
{
    int left = 0, top = 0, right = 0, bottom = 0; // inclusive
    std::vector<int> pixels;                     // y * width + x
};

// 8-connected pieces of ink (value <= 170).
std::vector<Component> FindComponents(const QImage& gray)
{
    const int w = gray.width(), h = gray.height();
    std::vector<int> seen(std::size_t(w) * std::size_t(h), 0);
    std::vector<Component> components;
    std::vector<int> stack;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const int start = y * w + x;
            if (seen[std::size_t(start)] || gray.constScanLine(y)[x] > kInkLevel)
                continue;
            Component c;
            c.left = c.right = x;
            c.top = c.bottom = y;
            seen[std::size_t(start)] = 1;
            stack.assign(1, start);
            while (!stack.empty()) {
                const int p = stack.back();
                stack.pop_back();
                c.pixels.push_back(p);
                const int px = p % w, py = p / w;
                c.left = std::min(c.left, px);
                c.right = std::max(c.right, px);
                c.top = std::min(c.top, py);
                c.bottom = std::max(c.bottom, py);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = px + dx, ny = py + dy;
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h)
                            continue;
                        const int q = ny * w + nx;
                        if (!seen[std::size_t(q)] && gray.constScanLine(ny)[nx] <= kInkLevel) {
                            seen[std::size_t(q)] = 1;
                            stack.push_back(q);
                        }
                    }
            }
            components.push_back(std::move(c));
        }
    return components;
}

noveral::Rect RectOf(int left, int top, int right, int bottom)
{
    return {left, top, right - left + 1, bottom - top + 1};
}

// Ink box (value <= 128) of a mask, empty when it holds none.
QRect InkBox(const QImage& mask)
{
    int left = mask.width(), top = mask.height(), right = -1, bottom = -1;
    for (int y = 0; y < mask.height(); ++y) {
        const uchar* row = mask.constScanLine(y);
        for (int x = 0; x < mask.width(); ++x)
            if (row[x] <= 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// ---------------------------------------------------------------- text

QFont FontOf(const Face& face, int pixelSize)
{
    QFont font = QFontDatabase::font(QString::fromStdString(face.family), QString::fromStdString(face.style), 12);
    font.setPixelSize(pixelSize);
    font.setKerning(false);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// The labels the text pass reads the pieces of a character made of several
// as: the dot and the stroke of i, j and !, the dots of : and ;, ...
// Index 0: the piece with the least ink (or the upper one for ; and "),
// index 1: the other. 0 for a piece that trains nothing.
struct PieceLabels
{
    char32_t ch;
    char small;
    char large;
};
constexpr PieceLabels kPieces[] = {
    {U'i', '.', 'l'}, {U'j', '.', 'J'}, {U'!', '.', 'l'}, {U'?', '.', 0},
    {U':', '.', '.'}, {U';', '.', ','}, {U'"', ',', ','}, {U'=', '-', '-'},
};

struct DrawnWord
{
    QImage gray;
    QImage owner; // index of the character that drew each pixel, 255 none
    std::u32string text;
};

DrawnWord DrawWord(const std::u32string& text, const QFont& font, double spacing, double angle, double margin)
{
    const QFontMetricsF metrics(font);
    std::vector<QPainterPath> paths;
    double x = margin;
    const double baseline = margin + metrics.ascent();
    for (char32_t ch : text) {
        const QString s = QString::fromUcs4(&ch, 1);
        QPainterPath path;
        if (ch != U' ')
            path.addText(x, baseline, font, s);
        paths.push_back(path);
        x += metrics.horizontalAdvance(s) + spacing;
    }
    const int w = int(x + margin), h = int(baseline + metrics.descent() + margin);
    QTransform transform;
    transform.translate(w / 2.0, h / 2.0);
    transform.rotate(angle);
    transform.translate(-w / 2.0, -h / 2.0);
    DrawnWord word;
    word.text = text;
    word.gray = QImage(w, h, QImage::Format_Grayscale8);
    word.gray.fill(255);
    word.owner = QImage(w, h, QImage::Format_Grayscale8);
    word.owner.fill(255);
    QPainter painter(&word.gray);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainter ownerPainter(&word.owner);
    ownerPainter.setRenderHint(QPainter::Antialiasing, false);
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const QPainterPath p = transform.map(paths[i]);
        painter.fillPath(p, Qt::black);
        ownerPainter.fillPath(p, QColor(int(i), int(i), int(i)));
    }
    return word;
}

// Pieces of each character: the components whose ink it drew; a character
// with a piece it shares with a neighbour gets none.
std::vector<std::vector<const Component*>> PiecesOfCharacters(const DrawnWord& word,
                                                              const std::vector<Component>& components)
{
    const std::size_t n = word.text.size();
    const int w = word.gray.width();
    std::vector<std::vector<const Component*>> pieces(n);
    std::vector<bool> shared(n, false);
    for (const Component& c : components) {
        std::vector<int> votes(n, 0);
        int total = 0;
        for (int p : c.pixels) {
            const int o = word.owner.constScanLine(p / w)[p % w];
            if (o < int(n)) {
                ++votes[std::size_t(o)];
                ++total;
            }
        }
        if (total == 0)
            continue; // stray noise
        const std::size_t best = std::size_t(std::max_element(votes.begin(), votes.end()) - votes.begin());
        for (std::size_t i = 0; i < n; ++i)
            if (i != best && votes[i] > 0 && votes[i] * 20 > total)
                shared[best] = shared[i] = true;
        pieces[best].push_back(&c);
    }
    for (std::size_t i = 0; i < n; ++i)
        if (shared[i])
            pieces[i].clear();
    return pieces;
}

std::u32string AllNetCharacters()
{
    const auto net = noveral::CreateNet(noveral::NetId::AllNet);
    std::u32string chars;
    for (int i = 0; i < net->ClassCount(); ++i)
        chars += char32_t(net->LabelOf(i) + 31);
    return chars;
}

// ---------------------------------------------------------------- notation

enum class Window
{
    Tight,   // the grown box of the leftover pass
    KeySharp,
    KeyFlat,
    KeyNatural,
};

// How a code is drawn: one glyph, or a stacked time signature, at a staff
// position drawn from [lowPos, highPos] (half spaces down from the top line).
struct Recipe
{
    int code;
    std::vector<int> glyphs; // alternatives, one drawn
    Anchor anchor;
    double lowPos, highPos;
    int upper = 0, lower = 0; // time signature numbers when glyphs is empty
    Window keyWindow = Window::Tight;
};

const std::vector<Recipe>& Recipes()
{
    static const std::vector<Recipe> s_recipes = [] {
        std::vector<Recipe> r;
        auto add = [&r](int code, std::vector<int> glyphs, Anchor anchor, double lo, double hi,
                        Window key = Window::Tight) {
            Recipe recipe;
            recipe.code = code;
            recipe.glyphs = std::move(glyphs);
            recipe.anchor = anchor;
            recipe.lowPos = lo;
            recipe.highPos = hi;
            recipe.keyWindow = key;
            r.push_back(recipe);
        };
        auto time = [&r](int code, int upper, int lower) {
            Recipe recipe;
            recipe.code = code;
            recipe.anchor = Anchor::Centre;
            recipe.lowPos = recipe.highPos = 4;
            recipe.upper = upper;
            recipe.lower = lower;
            r.push_back(recipe);
        };
        // Shapes the callers give no meaning (see MusicalSymbolShapes).
        add(96, {0x6F}, Anchor::Centre, 3.5, 4.5);
        add(97, {0x44}, Anchor::Centre, -4, 12);
        add(98, {0x70}, Anchor::Top, -0.3, 0.3);
        add(99, {0x71}, Anchor::Centre, 2, 6);
        add(100, {0x7C}, Anchor::Bottom, -5, -1);
        add(101, {0x7A}, Anchor::Top, 9, 13);
        add(102, {0x7E}, Anchor::Bottom, -6, -1);
        add(103, {0x7D}, Anchor::Bottom, -6, -1);
        add(104, {0x79}, Anchor::Centre, -5, 13);
        add(105, {0x77}, Anchor::Centre, -5, 13);
        add(106, {0x78}, Anchor::Centre, -5, 13);
        add(107, {0x53}, Anchor::Centre, -5, 13);
        add(108, {0x51}, Anchor::Centre, -5, 13);
        add(109, {0x52}, Anchor::Centre, -5, 13);
        add(110, {0x21}, Anchor::Bottom, -3, 0);
        add(111, {0xB2}, Anchor::Bottom, -5, -1);
        // Rest blocks: the whole rest hangs from line 1, the half rest sits on line 2.
        add(112, {0x61}, Anchor::Top, 2, 2);
        r.back().glyphs = {0x61, 0x63};
        add(114, {0x64}, Anchor::Centre, 3.5, 4.5);
        add(115, {0x65}, Anchor::Centre, 3.5, 4.5);
        add(116, {0x66}, Anchor::Centre, 4, 5);
        add(117, {0x67}, Anchor::Centre, 3.5, 4.5);
        add(118, {0x68}, Anchor::Centre, 4, 5);
        add(119, {0x69}, Anchor::Centre, 3.5, 4.5);
        add(120, {0x72}, Anchor::Centre, -2, 10, Window::KeySharp);
        add(121, {0x74}, Anchor::TwoThirds, -2, 10, Window::KeyFlat);
        add(122, {0x76}, Anchor::Centre, -2, 10, Window::KeyNatural);
        add(123, {0x75}, Anchor::TwoThirds, -2, 10);
        add(124, {0x73}, Anchor::Centre, -2, 10);
        add(125, {0x6A}, Anchor::Centre, 4, 4);
        add(126, {0x6B}, Anchor::Centre, 4, 4);
        time(127, 2, 2);
        time(128, 2, 4);
        time(129, 3, 4);
        time(130, 4, 4);
        time(131, 3, 8);
        time(132, 6, 8);
        add(133, {0xB1}, Anchor::Bottom, -5, -1);
        add(134, {0x8F}, Anchor::Centre, -2, 10);
        add(135, {0x90}, Anchor::Centre, -2, 10);
        add(136, {0x91}, Anchor::Centre, -2, 10);
        add(137, {0x4F}, Anchor::Centre, -4, 12);
        add(138, {0x4D}, Anchor::Centre, -4, 12);
        add(139, {0xC4}, Anchor::Centre, -4, 12);
        add(140, {0xC5}, Anchor::Centre, -4, 12);
        add(141, {0xC6}, Anchor::Centre, -4, 12);
        add(142, {0xC7}, Anchor::Centre, -4, 12);
        add(143, {0x45}, Anchor::Centre, -4, 12);
        add(144, {0xB3}, Anchor::Centre, 4, 4);
        add(145, {0x60}, Anchor::Centre, 2, 6);
        add(146, {0x46}, Anchor::Top, -2, 8);
        add(147, {0x54}, Anchor::Bottom, 0, 10);
        add(148, {0x9B}, Anchor::Bottom, -6, -1);
        add(149, {0x6C}, Anchor::Centre, 3.5, 4.5);
        add(150, {0x6D}, Anchor::Top, -0.3, 0.3);
        add(151, {0xC8}, Anchor::Centre, -4, 12);
        time(152, 1, 2);
        time(153, 5, 8);
        time(154, 7, 8);
        time(155, 9, 8);
        time(156, 12, 8);
        add(157, {0x62}, Anchor::Top, 2, 2);
        add(158, {0x59}, Anchor::Top, 10, 15);
        add(159, {0x4B}, Anchor::Top, 10, 15);
        time(160, 5, 4);
        time(161, 6, 4);
        time(162, 7, 4);
        time(163, 2, 1);
        time(164, 4, 1);
        time(165, 3, 2);
        time(166, 4, 2);
        return r;
    }();
    return s_recipes;
}

// A stacked time signature with its left edge at x.
QPainterPath TimeSignature(const Staff& staff, double x, int upper, int lower)
{
    auto number = [&](int value, double centreY) {
        const std::string digits = std::to_string(value);
        QPainterPath row;
        double cx = 0;
        for (char d : digits) {
            QPainterPath g = PlacedGlyph(0x30 + (d - '0'), staff.sp, cx, 0);
            cx = g.boundingRect().right() + staff.sp * 0.08;
            row.addPath(g);
        }
        row.translate(0, centreY - row.boundingRect().center().y());
        return row;
    };
    QPainterPath up = number(upper, staff.Y(2));
    QPainterPath low = number(lower, staff.Y(6));
    const double width = std::max(up.boundingRect().width(), low.boundingRect().width());
    up.translate(x - up.boundingRect().left() + (width - up.boundingRect().width()) / 2, 0);
    low.translate(x - low.boundingRect().left() + (width - low.boundingRect().width()) / 2, 0);
    up.addPath(low);
    return up;
}

// Neighbours around the symbol: a note with its stem, an accidental, a rest
// or a barline.
QPainterPath Neighbour(const Staff& staff, std::mt19937& random, double edgeX, bool onLeft)
{
    const double sp = staff.sp;
    QPainterPath p;
    switch (UniformInt(random, 0, 5)) {
    case 0:
    case 1: { // note head with a stem (and sometimes a flag)
        const int pos = UniformInt(random, -2, 10);
        QPainterPath head = AnchoredGlyph(UniformInt(random, 0, 3) ? 0x4D : 0x4F, sp, 0, staff.Y(pos), Anchor::Centre);
        const QRectF b = head.boundingRect();
        const bool up = pos > 4;
        const double stemX = up ? b.right() - sp * 0.12 : b.left();
        const double stemY0 = up ? staff.Y(pos - 7) : b.center().y();
        const double stemY1 = up ? b.center().y() : staff.Y(pos + 7);
        head.addRect(QRectF(stemX, stemY0, sp * 0.12, stemY1 - stemY0));
        if (Chance(random, 0.3))
            head.addPath(up ? AnchoredGlyph(0x46, sp, stemX, stemY0, Anchor::Top)
                            : AnchoredGlyph(0x54, sp, stemX, stemY1, Anchor::Bottom));
        p = head;
        break;
    }
    case 2: {
        static const int kAccidentals[] = {0x72, 0x74, 0x76};
        const int g = kAccidentals[UniformInt(random, 0, 2)];
        p = AnchoredGlyph(g, sp, 0, staff.Y(UniformInt(random, -1, 9)), g == 0x74 ? Anchor::TwoThirds : Anchor::Centre);
        break;
    }
    case 3:
        p = AnchoredGlyph(0x64 + UniformInt(random, 0, 2), sp, 0, staff.Y(4), Anchor::Centre);
        break;
    case 4:
        p.addRect(QRectF(0, staff.Y(0), std::max(1.0, sp * UniformReal(random, 0.1, 0.2)), 4 * sp));
        break;
    default: // a ledger-line note far off
        p = AnchoredGlyph(0x4D, sp, 0, staff.Y(UniformInt(random, 8, 12)), Anchor::Centre);
        break;
    }
    const QRectF b = p.boundingRect();
    const double gap = sp * UniformReal(random, 0.15, 1.4);
    p.translate(onLeft ? edgeX - gap - b.right() : edgeX + gap - b.left(), 0);
    return p;
}

// A fragment's pictures of the size: the staff lines, the others and the
// symbol through the transform (gray), the symbol alone (owner mask).
void PaintFragment(QImage& gray, QImage& owner, int w, int h, const QTransform& transform, const QPainterPath& lines,
                   const QPainterPath& others, const QPainterPath& symbol)
{
    gray = QImage(w, h, QImage::Format_Grayscale8);
    gray.fill(255);
    owner = QImage(w, h, QImage::Format_Grayscale8);
    owner.fill(255);
    QPainter painter(&gray);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillPath(transform.map(lines), Qt::black);
    painter.fillPath(transform.map(others), Qt::black);
    painter.fillPath(transform.map(symbol), Qt::black);
    QPainter ownerPainter(&owner);
    ownerPainter.setRenderHint(QPainter::Antialiasing, true);
    ownerPainter.fillPath(transform.map(symbol), Qt::black);
}

} // namespace

// ---------------------------------------------------------------- faces

std::vector<Face> TrainingFaces()
{
    struct Family
    {
        const char* name;
        const char* regular;
        const char* italic;
    };
    static const Family kFamilies[] = {
        {"Nimbus Roman", "Regular", "Italic"},     {"Nimbus Sans", "Regular", "Italic"},
        {"C059", "Roman", "Italic"},               {"TeX Gyre Termes", "Regular", "Italic"},
        {"TeX Gyre Schola", "Regular", "Italic"},  {"TeX Gyre Pagella", "Regular", "Italic"},
        {"TeX Gyre Heros", "Regular", "Italic"},   {"DejaVu Serif", "Book", "Italic"},
        {"DejaVu Sans", "Book", "Oblique"},        {"Liberation Serif", "Regular", "Italic"},
        {"Liberation Sans", "Regular", "Italic"},  {"Liberation Mono", "Regular", "Italic"},
    };
    std::vector<Face> faces;
    for (const Family& f : kFamilies) {
        faces.push_back({f.name, f.regular});
        faces.push_back({f.name, "Bold"});
        faces.push_back({f.name, f.italic});
    }
    return faces;
}

const char* HeldOutFamily()
{
    return "FreeSerif";
}

std::vector<Face> HeldOutFaces()
{
    return {{HeldOutFamily(), "Regular"}, {HeldOutFamily(), "Bold"}, {HeldOutFamily(), "Italic"}};
}

std::vector<std::string> MissingFaces(const std::vector<Face>& faces)
{
    std::vector<std::string> missing;
    for (const Face& face : faces)
        if (!QFontDatabase::styles(QString::fromStdString(face.family)).contains(QString::fromStdString(face.style)))
            missing.push_back(face.family + " " + face.style);
    return missing;
}

// ---------------------------------------------------------------- text crops

std::vector<Crop> MakeTextCrops(const std::vector<Face>& faces, const Options& options)
{
    std::mt19937 random(options.seed);
    const auto indexes = LabelIndexes(noveral::NetId::AllNet);
    const std::u32string chars = AllNetCharacters();
    const int classCount = int(chars.size());
    std::vector<int> have(std::size_t(classCount), 0);
    auto indexOf = [&](char32_t ch) {
        const auto it = indexes.find(std::int32_t(ch) - 31);
        return it == indexes.end() ? -1 : it->second;
    };
    std::vector<Crop> crops;
    crops.reserve(std::size_t(classCount) * std::size_t(options.perClass));
    std::vector<int> needy;
    for (long attempt = 0; attempt < 200000L + 40L * classCount * options.perClass; ++attempt) {
        needy.clear();
        for (int i = 0; i < classCount; ++i)
            if (have[std::size_t(i)] < options.perClass)
                needy.push_back(i);
        if (needy.empty())
            break;
        const Face& face = faces[std::size_t(UniformInt(random, 0, int(faces.size()) - 1))];
        const bool degrade = Chance(random, options.degradedShare);
        const int pixelSize = UniformInt(random, 10, 60);
        const QFont font = FontOf(face, pixelSize);
        std::u32string text;
        const int length = UniformInt(random, 1, 6);
        for (int i = 0; i < length; ++i) {
            // Mostly characters still wanted, some letters for context.
            if (Chance(random, 0.75))
                text += chars[std::size_t(needy[std::size_t(UniformInt(random, 0, int(needy.size()) - 1))])];
            else
                text += chars[std::size_t(UniformInt(random, 0, 51))];
        }
        const double spacing = pixelSize * (Chance(random, 0.2) ? UniformReal(random, -0.04, 0.04) : UniformReal(random, 0.05, 0.25));
        const double angle = degrade ? UniformReal(random, -2.0, 2.0) : 0.0;
        DrawnWord word = DrawWord(text, font, spacing, angle, pixelSize * 0.4 + 4);
        if (degrade)
            Degrade(word.gray, random, pixelSize >= 24);
        const auto page = ToNetImage(word.gray);
        const std::vector<Component> components = FindComponents(word.gray);
        const auto pieces = PiecesOfCharacters(word, components);
        auto keep = [&](int label, const noveral::Rect& rect) {
            if (label < 0 || have[std::size_t(label)] >= options.perClass)
                return;
            ++have[std::size_t(label)];
            crops.push_back(Prepare(*page, rect, label, degrade));
        };
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto& list = pieces[i];
            if (list.empty())
                continue;
            int left = list[0]->left, top = list[0]->top, right = list[0]->right, bottom = list[0]->bottom;
            for (const Component* c : list) {
                left = std::min(left, c->left);
                top = std::min(top, c->top);
                right = std::max(right, c->right);
                bottom = std::max(bottom, c->bottom);
            }
            keep(indexOf(text[i]), RectOf(left, top, right, bottom));
            if (list.size() != 2)
                continue;
            for (const PieceLabels& rule : kPieces) {
                if (rule.ch != text[i])
                    continue;
                // The first piece is the smaller one, or the upper one for ; and ".
                const bool byHeight = rule.ch == U';' || rule.ch == U'"' || rule.ch == U'=' || rule.ch == U':';
                const Component* a = list[0];
                const Component* b = list[1];
                const bool swap = byHeight ? (rule.ch == U'"' ? a->left > b->left : a->top > b->top)
                                           : a->pixels.size() > b->pixels.size();
                if (swap)
                    std::swap(a, b);
                if (rule.small)
                    keep(indexOf(char32_t(rule.small)), RectOf(a->left, a->top, a->right, a->bottom));
                if (rule.large)
                    keep(indexOf(char32_t(rule.large)), RectOf(b->left, b->top, b->right, b->bottom));
            }
        }
    }
    return crops;
}

// ---------------------------------------------------------------- notation crops

const std::vector<SymbolShape>& MusicalSymbolShapes()
{
    static const std::vector<SymbolShape> s_shapes = {
        {96, "treble clef (other shape: callers ignore it)"},
        {97, "whole note"},
        {98, "bass clef (other shape)"},
        {99, "C clef (other shape)"},
        {100, "fermata above (other shape)"},
        {101, "fermata below (other shape)"},
        {102, "segno (other shape)"},
        {103, "coda (other shape)"},
        {104, "turn (other shape)"},
        {105, "mordent (other shape)"},
        {106, "short trill / upper mordent (other shape)"},
        {107, "accent (other shape)"},
        {108, "marcato above (other shape)"},
        {109, "marcato below (other shape)"},
        {110, "breath mark (other shape)"},
        {111, "up-bow (other shape)"},
        {112, "rest block: whole rest hanging from line 1, half rest on line 2"},
        {114, "quarter rest"},
        {115, "eighth rest"},
        {116, "sixteenth rest"},
        {117, "32nd rest"},
        {118, "64th rest"},
        {119, "128th rest"},
        {120, "sharp"},
        {121, "flat"},
        {122, "natural"},
        {123, "double flat"},
        {124, "double sharp"},
        {125, "common-time sign"},
        {126, "cut-time sign"},
        {127, "time signature 2/2"},
        {128, "time signature 2/4"},
        {129, "time signature 3/4"},
        {130, "time signature 4/4"},
        {131, "time signature 3/8"},
        {132, "time signature 6/8"},
        {133, "down-bow (other shape)"},
        {134, "tremolo, one stroke (other shape)"},
        {135, "tremolo, two strokes (other shape)"},
        {136, "tremolo, three strokes (other shape)"},
        {137, "half note head without stem (other shape)"},
        {138, "filled note head without stem (other shape)"},
        {139, "cross note head (other shape)"},
        {140, "diamond note head (other shape)"},
        {141, "triangle note head (other shape)"},
        {142, "slash note head (other shape)"},
        {143, "breve note head (other shape)"},
        {144, "percussion clef (other shape)"},
        {145, "arpeggio (other shape)"},
        {146, "eighth flag, stem up (other shape)"},
        {147, "eighth flag, stem down (other shape)"},
        {148, "trill sign tr (other shape)"},
        {149, "treble clef change, small (other shape)"},
        {150, "bass clef change, small (other shape)"},
        {151, "circled cross note head (other shape)"},
        {152, "time signature 1/2"},
        {153, "time signature 5/8"},
        {154, "time signature 7/8"},
        {155, "time signature 9/8"},
        {156, "time signature 12/8"},
        {157, "breve rest (other shape)"},
        {158, "pedal-down mark"},
        {159, "pedal release star"},
        {160, "time signature 5/4"},
        {161, "time signature 6/4"},
        {162, "time signature 7/4"},
        {163, "time signature 2/1"},
        {164, "time signature 4/1"},
        {165, "time signature 3/2"},
        {166, "time signature 4/2"},
    };
    return s_shapes;
}

namespace {

// A staff of a crop: a space of 8 to 32 pixels, its top line about the
// given number of spaces down.
Staff RandomStaff(std::mt19937& random, double topSpaces = 7)
{
    Staff staff;
    staff.sp = UniformReal(random, 8.0, 32.0);
    staff.line = std::max(1.0, staff.sp * UniformReal(random, 0.07, 0.16));
    staff.top = staff.sp * topSpaces + UniformReal(random, -0.5, 0.5);
    return staff;
}

// A beam of thickness t from x = a to b, its top at y where it crosses x0,
// sloping by slope.
QPainterPath SlantedBar(double a, double b, double y, double t, double slope, double x0)
{
    QPainterPath path;
    path.moveTo(a, y + slope * (a - x0));
    path.lineTo(b, y + slope * (b - x0));
    path.lineTo(b, y + t + slope * (b - x0));
    path.lineTo(a, y + t + slope * (a - x0));
    path.closeSubpath();
    return path;
}

// Ink that is no symbol of the net, cut as the key-signature recognisers and
// the pass over leftover ink cut their windows: notes with stems, dots,
// flags and beams, a grace note with its slash, barlines and specks, the
// window anchored at one of the strokes (or anywhere) at a staff position
// where an accidental would stand. The net has no class of its own for
// this; it goes to a shape the callers give no meaning (96).
void AddNotationJunk(const Options& options, int label, std::vector<Crop>& crops)
{
    std::mt19937 random(options.seed ^ 0x6A756E6Bu);
    for (int n = 0; n < options.perClass; ++n) {
        const bool degrade = Chance(random, options.degradedShare);
        const Staff staff = RandomStaff(random, 6);
        const double sp = staff.sp;
        const int w = int(sp * 12), h = int(sp * 16);
        QPainterPath others;
        std::vector<double> strokes; // left edges of the vertical strokes
        std::vector<QRectF> parts;   // boxes of grace notes, dots and specks, for the tight windows
        double x = sp * UniformReal(random, 2.5, 4.0);
        const int notes = UniformInt(random, 1, 4);
        for (int k = 0; k < notes && x < w - sp * 2; ++k) {
            if (Chance(random, 0.2)) { // a grace note: small, stem up, flag, slash
                Staff small = staff;
                small.sp = sp * UniformReal(random, 0.55, 0.7);
                const int pos = UniformInt(random, -2, 10);
                small.top = staff.Y(pos) - small.sp * pos / 2.0;
                QPainterPath g = AnchoredGlyph(0x4D, small.sp, x, staff.Y(pos), Anchor::Centre);
                const QRectF b = g.boundingRect();
                const double thick = std::max(1.0, small.sp * 0.12);
                const double stemX = b.right() - thick, top = b.center().y() - small.sp * 3.2;
                g.addRect(QRectF(stemX, top, thick, b.center().y() - top));
                g.addPath(AnchoredGlyph(0x46, small.sp, stemX, top, Anchor::Top));
                QPainterPath slash;
                slash.moveTo(stemX - small.sp * 0.6, top + small.sp * 1.6);
                slash.lineTo(stemX + small.sp * 0.9, top + small.sp * 0.5);
                QPainterPathStroker stroker;
                stroker.setWidth(std::max(1.0, small.sp * 0.12));
                g.addPath(stroker.createStroke(slash));
                others.addPath(g);
                strokes.push_back(stemX);
                parts.push_back(g.boundingRect());
                x = g.boundingRect().right() + sp * UniformReal(random, 0.2, 0.8);
            }
            // No chord's second head: a head beside a stem's end is a flat's shape.
            const int pos = UniformInt(random, -4, 12);
            const DrawnNote note = DrawNote(staff, random, x, pos, Chance(random, 0.7), 0.3, 0.0);
            others.addPath(note.Whole());
            if (!note.dots.isEmpty())
                parts.push_back(note.dots.boundingRect());
            if (!note.stem.isEmpty())
                strokes.push_back(note.stemX);
            x = note.Whole().boundingRect().right() + sp * UniformReal(random, 0.4, 2.2);
        }
        if (strokes.size() >= 2 && Chance(random, 0.3)) { // a beam over the first two stems
            const double t = sp * UniformReal(random, 0.4, 0.55);
            const double y = staff.Y(UniformInt(random, -3, 2));
            const double rise = (strokes[1] - strokes[0]) * UniformReal(random, -0.2, 0.2);
            const double slope = rise / (strokes[1] + 2 - strokes[0]);
            others.addPath(SlantedBar(strokes[0], strokes[1] + 2, y, t, slope, strokes[0]));
        }
        if (Chance(random, 0.2)) { // a barline
            const double bx = Chance(random, 0.5) ? sp * UniformReal(random, 1.0, 2.0) : x;
            others.addRect(QRectF(bx, staff.Y(0), std::max(1.0, sp * UniformReal(random, 0.1, 0.2)), 4 * sp));
            strokes.push_back(bx);
        }
        const int specks = Chance(random, 0.5) ? UniformInt(random, 1, 12) : 0;
        for (int k = 0; k < specks; ++k) {
            const double r = UniformReal(random, 0.5, 2.5);
            const QPointF c(UniformReal(random, 0, w), UniformReal(random, staff.Y(-4), staff.Y(12)));
            others.addEllipse(c, r, r);
            if (k == 0)
                parts.push_back(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r));
        }
        QPainterPath lines;
        for (int k = 0; k < 5; ++k)
            lines.addRect(QRectF(0, staff.Y(2 * k) - staff.line / 2, w, staff.line));
        const double angle = degrade ? UniformReal(random, -2.0, 2.0) : UniformReal(random, -0.3, 0.3);
        QTransform transform;
        transform.translate(w / 2.0, h / 2.0);
        transform.rotate(angle);
        transform.translate(-w / 2.0, -h / 2.0);
        QImage gray, owner;
        PaintFragment(gray, owner, w, h, transform, lines, others, QPainterPath());
        for (int k = specks > 0 ? UniformInt(random, 0, 20) : 0; k > 0; --k) // white specks in the ink
            gray.setPixel(UniformInt(random, 0, w - 1), UniformInt(random, 0, h - 1), 0xFFFFFFFFu);
        if (degrade)
            Degrade(gray, random, sp >= 14);
        const int p = UniformInt(random, -2, 10);
        const double anchor = !strokes.empty() && Chance(random, 0.75)
                                  ? strokes[std::size_t(UniformInt(random, 0, int(strokes.size()) - 1))]
                                  : UniformReal(random, sp, w - 2 * sp);
        const double yp = staff.Y(p);
        noveral::Rect rect;
        const double kind = parts.empty() ? 0.0 : UniformReal(random, 0.0, 1.0);
        if (kind < 0.4) { // a flat's window from its stroke, four spaces high
            const int l = int(anchor) - (Chance(random, 0.5) ? 3 : 0), t = int(staff.Y(p - 4));
            const int bottom = Chance(random, 0.3) ? int(staff.Y(p + 1)) + 1 : int(staff.Y(p + 2)) - 4;
            rect = {l, t, int(sp) + 1, std::max(4, bottom - t)};
        } else if (kind < 0.85) { // a sharp's or a natural's window round two strokes
            const double half = kind < 0.7 ? 1.5 : 1.75;
            const int l = int(anchor - (sp + 1) / 3) + UniformInt(random, -1, 1);
            const int r = int(anchor + sp * UniformReal(random, 0.35, 0.8) + 2 + (sp + 1) / 3);
            const int t = int(yp - half * sp) + UniformInt(random, -1, 1);
            rect = RectOf(l, t, r, int(yp + half * sp) + UniformInt(random, -1, 1));
        } else { // one thing's own box
            const QRectF b = transform.mapRect(parts[std::size_t(UniformInt(random, 0, int(parts.size()) - 1))]);
            rect = RectOf(int(b.left()), int(b.top()), int(std::ceil(b.right())), int(std::ceil(b.bottom())));
        }
        if (rect.width < 2 || rect.height < 2 || rect.x < 0 || rect.y < 0 || rect.x + rect.width > w ||
            rect.y + rect.height > h)
            continue;
        crops.push_back(Prepare(*ToNetImage(gray), rect, label, degrade));
    }
}

} // namespace

std::vector<Crop> MakeNotationCrops(const Options& options)
{
    std::mt19937 random(options.seed);
    const auto indexes = LabelIndexes(noveral::NetId::MusicalSymbolsNet);
    std::vector<Crop> crops;
    crops.reserve(Recipes().size() * std::size_t(options.perClass));
    for (int round = 0; round < options.perClass; ++round) {
        for (const Recipe& recipe : Recipes()) {
            const int label = indexes.at(recipe.code);
            const bool degrade = Chance(random, options.degradedShare);
            const Staff staff = RandomStaff(random, 6);
            const double sp = staff.sp;
            const int w = int(sp * 12), h = int(sp * 16);
            const double x0 = sp * 6 + UniformReal(random, -0.5, 0.5);
            const double pos = recipe.lowPos + UniformReal(random, 0.0, 1.0) * (recipe.highPos - recipe.lowPos);
            // Positions of accidentals and heads are whole half spaces.
            const double p = recipe.anchor == Anchor::Top || recipe.anchor == Anchor::Bottom || recipe.code == 96 ||
                                     recipe.code == 149 || recipe.code == 114 || recipe.code == 115 ||
                                     recipe.code == 116 || recipe.code == 117 || recipe.code == 118 ||
                                     recipe.code == 119
                                 ? pos
                                 : std::round(pos);
            QPainterPath symbol;
            if (recipe.glyphs.empty()) {
                symbol = TimeSignature(staff, x0, recipe.upper, recipe.lower);
            } else {
                const int glyph = recipe.glyphs[std::size_t(UniformInt(random, 0, int(recipe.glyphs.size()) - 1))];
                Anchor anchor = recipe.anchor;
                double y = staff.Y(p);
                if (recipe.code == 112 && glyph == 0x63) { // the half rest sits on line 2
                    anchor = Anchor::Bottom;
                    y = staff.Y(4);
                }
                if (anchor == Anchor::Top && (recipe.code == 112 || recipe.code == 157))
                    y -= staff.line / 2;
                symbol = AnchoredGlyph(glyph, sp, x0, y, anchor);
            }
            const QRectF box = symbol.boundingRect();
            const bool keySignature = recipe.keyWindow != Window::Tight && Chance(random, 0.5);
            QPainterPath others;
            if (recipe.code == 97 || (recipe.code >= 137 && recipe.code <= 143) || recipe.code == 151)
                AddLedgers(others, staff, box, p);
            if (keySignature) {
                // The same accidental at the neighbouring key positions, close by.
                const int glyph = recipe.glyphs.front();
                const double gapL = sp * UniformReal(random, 0.05, 0.45), gapR = sp * UniformReal(random, 0.05, 0.45);
                const double pl = p + (Chance(random, 0.5) ? 3 : -4), pr = p + (Chance(random, 0.5) ? -3 : 4);
                if (Chance(random, 0.8)) {
                    QPainterPath l = AnchoredGlyph(glyph, sp, 0, staff.Y(pl), recipe.anchor);
                    l.translate(box.left() - gapL - l.boundingRect().right(), 0);
                    others.addPath(l);
                }
                if (Chance(random, 0.8)) {
                    QPainterPath r = AnchoredGlyph(glyph, sp, box.right() + gapR, staff.Y(pr), recipe.anchor);
                    others.addPath(r);
                }
            } else {
                if (Chance(random, 0.7))
                    others.addPath(Neighbour(staff, random, box.left(), true));
                if (Chance(random, 0.7))
                    others.addPath(Neighbour(staff, random, box.right(), false));
            }
            if (Chance(random, 0.1)) { // a beam passing above or below
                const double by = Chance(random, 0.5) ? box.top() - sp * UniformReal(random, 0.5, 2.0)
                                                      : box.bottom() + sp * UniformReal(random, 0.5, 2.0);
                QPainterPath beam;
                beam.moveTo(box.left() - 2 * sp, by);
                beam.lineTo(box.right() + 2 * sp, by + UniformReal(random, -1.0, 1.0) * sp);
                beam.lineTo(box.right() + 2 * sp, by + UniformReal(random, -1.0, 1.0) * sp + sp * 0.5);
                beam.lineTo(box.left() - 2 * sp, by + sp * 0.5);
                beam.closeSubpath();
                others.addPath(beam);
            }
            QPainterPath lines;
            const double lineWidth = Chance(random, 0.85) ? w : UniformReal(random, 0.55, 0.8) * w;
            const double lineLeft = Chance(random, 0.5) ? 0 : w - lineWidth;
            for (int k = 0; k < 5; ++k)
                lines.addRect(QRectF(lineLeft, staff.Y(2 * k) - staff.line / 2, lineWidth, staff.line));

            const double angle = degrade ? UniformReal(random, -2.0, 2.0) : UniformReal(random, -0.3, 0.3);
            // Only the surroundings of the symbol are drawn.
            const QRectF area = box.adjusted(-2.5 * sp, -2.5 * sp, 2.5 * sp, 2.5 * sp).intersected(QRectF(0, 0, w, h));
            const int aw = std::max(8, int(area.width())), ah = std::max(8, int(area.height()));
            QTransform transform;
            transform.translate(box.center().x() - area.left(), box.center().y() - area.top());
            transform.rotate(angle);
            transform.translate(-box.center().x(), -box.center().y());
            const double shiftY = area.top();
            QImage gray, owner;
            PaintFragment(gray, owner, aw, ah, transform, lines, others, symbol);
            if (degrade)
                Degrade(gray, random, sp >= 14);
            // The symbol's own ink box.
            const QRect ink = InkBox(owner);
            if (ink.isEmpty())
                continue;
            const int left = ink.left(), top = ink.top(), right = ink.right(), bottom = ink.bottom();
            noveral::Rect rect;
            const double yp = staff.Y(p) - shiftY;
            switch (keySignature ? recipe.keyWindow : Window::Tight) {
            case Window::Tight: {
                auto jitter = [&] { return Chance(random, 0.3) ? UniformInt(random, -1, 1) : 0; };
                rect = RectOf(left + jitter(), top + jitter(), right + jitter(), bottom + jitter());
                break;
            }
            case Window::KeySharp:
            case Window::KeyNatural: {
                const double half = recipe.keyWindow == Window::KeySharp ? 1.5 : 1.75;
                const int l = left + int(std::lround(sp * UniformReal(random, -0.12, 0.12)));
                const int r = right + int(std::lround(sp * UniformReal(random, -0.12, 0.12)));
                const int t = int(yp - half * sp) + UniformInt(random, -1, 1);
                const int b = int(yp + half * sp) + UniformInt(random, -1, 1);
                rect = RectOf(l, t, r, b);
                break;
            }
            case Window::KeyFlat: {
                const int l = left - (Chance(random, 0.5) ? 3 : 0);
                const int t = int(staff.Y(p - 4) - shiftY);
                rect = {l, t, int(sp) + 1, std::max(4, int(staff.Y(p + 2) - shiftY) - t - 4)};
                break;
            }
            }
            if (rect.width < 2 || rect.height < 2)
                continue;
            crops.push_back(Prepare(*ToNetImage(gray), rect, label, degrade));
        }
    }
    AddNotationJunk(options, indexes.at(96), crops);
    return crops;
}

// ---------------------------------------------------------------- small nets

namespace {

// Prepared crop of a window of the fragment, or nothing when the window
// leaves the picture (the runtime reads the outside of a page as ink, the
// callers only ask for windows inside it).
bool PrepareInside(const QImage& gray, const noveral::Rect& rect, int label, bool degraded, std::vector<Crop>& crops)
{
    if (rect.width < 2 || rect.height < 2 || rect.x < 0 || rect.y < 0 || rect.x + rect.width > gray.width() ||
        rect.y + rect.height > gray.height())
        return false;
    crops.push_back(Prepare(*ToNetImage(gray), rect, label, degraded));
    return true;
}

// The square of the given side centred on a box as the callers place it:
// left = x + (width - 1) / 2 - side / 2, likewise for y.
noveral::Rect CentredSquare(const QRect& box, int side)
{
    return {box.x() + (box.width() - 1) / 2 - side / 2, box.y() + (box.height() - 1) / 2 - side / 2, side, side};
}

// What a 171 window of a small net is centred on.
enum class Other
{
    EmptyStaff,
    Stem,
    Accidental,
    Rest,
    Flag,
    Barline,
    Beam,
    Clef,
    TieArc,
    Letter,
    Head, // a note head (171 of the nets that look for something else)
    Dot,  // an augmentation dot (likewise)
};

// The long shapes, whose windows are cut at a place along them.
bool IsLong(Other kind)
{
    return kind == Other::EmptyStaff || kind == Other::Beam || kind == Other::Stem || kind == Other::Barline ||
           kind == Other::TieArc;
}

QPainterPath OtherShape(const Staff& staff, std::mt19937& random, Other kind, double x)
{
    const double sp = staff.sp;
    QPainterPath p;
    switch (kind) {
    case Other::EmptyStaff:
        p.addRect(QRectF(x, staff.Y(UniformInt(random, -2, 10)) + UniformReal(random, -0.5, 0.5) * sp, 1, 1));
        break;
    case Other::Stem: {
        const double top = staff.Y(UniformInt(random, -3, 6));
        p.addRect(QRectF(x, top, std::max(1.0, sp * UniformReal(random, 0.08, 0.14)), sp * UniformReal(random, 2.5, 3.5)));
        break;
    }
    case Other::Accidental: {
        static const int kGlyphs[] = {0x72, 0x74, 0x76, 0x75, 0x73};
        const int g = kGlyphs[UniformInt(random, 0, 4)];
        p = AnchoredGlyph(g, sp, x, staff.Y(UniformInt(random, -1, 9)), g == 0x74 ? Anchor::TwoThirds : Anchor::Centre);
        break;
    }
    case Other::Rest:
        p = AnchoredGlyph(0x61 + UniformInt(random, 0, 8), sp, x, staff.Y(4), Anchor::Centre);
        break;
    case Other::Flag:
        p = Chance(random, 0.5) ? AnchoredGlyph(0x46, sp, x, staff.Y(UniformInt(random, -2, 3)), Anchor::Top)
                                : AnchoredGlyph(0x54, sp, x, staff.Y(UniformInt(random, 5, 10)), Anchor::Bottom);
        break;
    case Other::Barline:
        p.addRect(QRectF(x, staff.Y(0), std::max(1.0, sp * UniformReal(random, 0.1, 0.2)), 4 * sp));
        break;
    case Other::Beam: {
        const double y = staff.Y(UniformInt(random, -3, 11));
        const double slope = UniformReal(random, -0.3, 0.3);
        p.moveTo(x - 2 * sp, y);
        p.lineTo(x + 2 * sp, y + slope * 4 * sp);
        p.lineTo(x + 2 * sp, y + slope * 4 * sp + sp * 0.5);
        p.lineTo(x - 2 * sp, y + sp * 0.5);
        p.closeSubpath();
        break;
    }
    case Other::Clef: {
        static const int kGlyphs[] = {0x6F, 0x70, 0x71, 0x6A, 0x6B};
        const int g = kGlyphs[UniformInt(random, 0, 4)];
        p = AnchoredGlyph(g, sp, x, g == 0x70 ? staff.Y(0) : staff.Y(4), g == 0x70 ? Anchor::Top : Anchor::Centre);
        break;
    }
    case Other::TieArc: {
        const double y = staff.Y(UniformInt(random, -2, 10)) + (Chance(random, 0.5) ? -0.6 : 0.6) * sp;
        const double len = sp * UniformReal(random, 1.5, 4.0), bow = sp * UniformReal(random, 0.3, 0.7) *
                                                                     (Chance(random, 0.5) ? 1 : -1);
        const double thick = sp * UniformReal(random, 0.12, 0.22);
        p.moveTo(x, y);
        p.quadTo(x + len / 2, y + 2 * bow, x + len, y);
        p.quadTo(x + len / 2, y + 2 * bow - (bow > 0 ? thick : -thick), x, y);
        p.closeSubpath();
        break;
    }
    case Other::Letter: {
        QFont font(QStringLiteral("DejaVu Serif"));
        font.setPixelSize(std::max(6, int(sp * UniformReal(random, 1.0, 2.0))));
        font.setItalic(Chance(random, 0.5));
        static const char kLetters[] = "pfmzrsoaectPFdn";
        p.addText(x, staff.Y(UniformInt(random, 10, 14)), font,
                  QString(QChar(kLetters[UniformInt(random, 0, int(sizeof kLetters) - 2)])));
        break;
    }
    case Other::Head:
        p = AnchoredGlyph(Chance(random, 0.5) ? 0x4D : 0x4F, sp, x, staff.Y(UniformInt(random, -2, 10)), Anchor::Centre);
        break;
    case Other::Dot: {
        const double d = sp * UniformReal(random, 0.3, 0.45);
        p.addEllipse(QRectF(x, staff.Y(2 * UniformInt(random, 0, 4) - 1) - d / 2, d, d));
        break;
    }
    }
    return p;
}

// A repeat sign as engravers draw it: a thick and a thin line (thin 0.1-0.2 s,
// thick 0.4-0.6 s, 0.3-0.6 s apart) and two dots (0.4-0.55 s across) in the
// spaces beside the middle line, 0.3-0.6 s from the thin line. Kinds: the
// start (thick, thin, dots), the end (dots, thin, thick), both (dots, thin,
// thick, thin, dots) and a lone pair of dots. The lines sometimes reach on
// to the next stave of the system. dots: the left edges of the pairs drawn.
enum class Repeat
{
    Start,
    End,
    Both,
    Dots,
};

struct RepeatSign
{
    QPainterPath path;
    std::vector<double> dots;
    double dot = 0; // the dots' diameter
    double thickEnd = 0; // the right edge of the thick line of an end
};

RepeatSign DrawRepeat(const Staff& staff, std::mt19937& random, double x, Repeat kind)
{
    const double sp = staff.sp;
    RepeatSign sign;
    const double thin = std::max(1.0, sp * UniformReal(random, 0.1, 0.2));
    const double thick = std::max(2.0, sp * UniformReal(random, 0.4, 0.6));
    const double barGap = sp * UniformReal(random, 0.3, 0.6);
    const double dotGap = sp * UniformReal(random, 0.3, 0.6);
    sign.dot = std::max(2.0, sp * UniformReal(random, 0.4, 0.55));
    const double top = staff.Y(0) - staff.line / 2 - (Chance(random, 0.2) ? sp * UniformReal(random, 1, 4) : 0);
    const double bottom = staff.Y(8) + staff.line / 2 + (Chance(random, 0.2) ? sp * UniformReal(random, 1, 4) : 0);
    double at = x;
    const auto bar = [&](double width) {
        sign.path.addRect(QRectF(at, top, width, bottom - top));
        at += width;
    };
    const auto dots = [&]() {
        sign.dots.push_back(at);
        for (int pos : {3, 5}) {
            const double y = staff.Y(pos) + sp * UniformReal(random, -0.05, 0.05);
            sign.path.addEllipse(QRectF(at, y - sign.dot / 2, sign.dot, sign.dot));
        }
        at += sign.dot;
    };
    switch (kind) {
    case Repeat::Start:
        bar(thick), at += barGap, bar(thin), at += dotGap, dots();
        break;
    case Repeat::End:
        dots(), at += dotGap, bar(thin), at += barGap, bar(thick);
        sign.thickEnd = at;
        break;
    case Repeat::Both:
        dots(), at += dotGap, bar(thin), at += barGap, bar(thick), at += barGap, bar(thin), at += dotGap, dots();
        break;
    case Repeat::Dots:
        dots();
        break;
    }
    return sign;
}

struct Fragment
{
    QImage gray, owner;
    QRectF area; // the part of the w x h fragment drawn (the pictures' origin at its corner)
    bool degraded = false;
};

// A fragment w x h around the box b of the symbol: maybe a neighbour on
// either side (each at chance, gap s from b; added to others), then the
// lines, the others and the symbol drawn over b grown by margin s; the
// owner mask holds the symbol only. linesEnd > 0: the stave ends there (no
// neighbour after it).
Fragment Render(const Staff& staff, std::mt19937& random, int w, int h, const QRectF& b, double chance, double gap,
                double margin, QPainterPath& others, const QPainterPath& symbol, bool degrade, double linesEnd = 0)
{
    const double sp = staff.sp;
    if (Chance(random, chance))
        others.addPath(Neighbour(staff, random, b.left() - sp * gap, true));
    if (Chance(random, chance) && linesEnd <= 0)
        others.addPath(Neighbour(staff, random, b.right() + sp * gap, false));
    const QRectF area = b.adjusted(-margin * sp, -margin * sp, margin * sp, margin * sp).intersected(QRectF(0, 0, w, h));
    QPainterPath lines;
    double lineWidth = Chance(random, 0.85) ? w : UniformReal(random, 0.55, 0.8) * w;
    double lineLeft = Chance(random, 0.5) ? 0 : w - lineWidth;
    if (linesEnd > 0) {
        lineLeft = 0;
        lineWidth = linesEnd;
    }
    for (int k = 0; k < 5; ++k)
        lines.addRect(QRectF(lineLeft, staff.Y(2 * k) - staff.line / 2, lineWidth, staff.line));
    const double angle = degrade ? UniformReal(random, -2.0, 2.0) : UniformReal(random, -0.3, 0.3);
    const int aw = std::max(8, int(area.width())), ah = std::max(8, int(area.height()));
    QTransform transform;
    transform.translate(area.center().x() - area.left(), area.center().y() - area.top());
    transform.rotate(angle);
    transform.translate(-area.center().x(), -area.center().y());
    Fragment f;
    f.area = area;
    f.degraded = degrade;
    PaintFragment(f.gray, f.owner, aw, ah, transform, lines, others, symbol);
    if (degrade)
        Degrade(f.gray, random, staff.sp >= 14);
    return f;
}

// A scan's specks: small holes in the ink and, fewer, dust on the paper,
// one to three pixels wide.
void AddSpecks(QImage& gray, std::mt19937& random)
{
    const int w = gray.width(), h = gray.height();
    const int n = int(double(w) * h * UniformReal(random, 0.0003, 0.002));
    for (int k = 0; k < n; ++k) {
        const int x = UniformInt(random, 0, w - 1), y = UniformInt(random, 0, h - 1), size = UniformInt(random, 1, 3);
        const bool ink = gray.constScanLine(y)[x] < 128;
        if (!ink && !Chance(random, 0.3))
            continue;
        for (int dy = 0; dy < size && y + dy < h; ++dy)
            for (int dx = 0; dx < size && x + dx < w; ++dx)
                gray.scanLine(y + dy)[x + dx] = ink ? 255 : 0;
    }
}

int Jitter(std::mt19937& random)
{
    return Chance(random, 0.3) ? UniformInt(random, -1, 1) : 0;
}

// A 3 x 3 box at a place along the shape of the box.
QRect PlaceAlong(std::mt19937& random, const QRect& box)
{
    const int cy = UniformInt(random, box.top(), box.bottom());
    const int cx = UniformInt(random, box.left(), box.right());
    return QRect(cx - 1, cy - 1, 3, 3);
}

// A net's crops, its classes in turn for perClass rounds: makeOne (code,
// class index, crops) adds one crop of the class or answers false, and is
// asked again, up to 20 times.
template <typename Make>
std::vector<Crop> CropRounds(noveral::NetId id, const Options& options, Make makeOne)
{
    const auto indexes = LabelIndexes(id);
    std::vector<Crop> crops;
    crops.reserve(indexes.size() * std::size_t(options.perClass));
    for (int round = 0; round < options.perClass; ++round)
        for (const auto& entry : indexes)
            for (int attempt = 0; attempt < 20 && !makeOne(entry.first, entry.second, crops); ++attempt) {
            }
    return crops;
}

// The beams' end at a stem, as the head-candidate finder may offer it for
// a head: a note whose stem ends in one to three beams that run off to one
// side; the symbol is the piece of the beams next to the stem, a head wide,
// the rest of the note and the beams lie around it.
void BeamEndAtStem(const Staff& staff, std::mt19937& random, double x, QPainterPath& symbol, QPainterPath& others)
{
    const double sp = staff.sp;
    const int pos = UniformInt(random, -2, 10);
    const bool up = (pos > 4) != Chance(random, 0.15);
    const bool solid = Chance(random, 0.8);
    const QPainterPath head = AnchoredGlyph(solid ? 0x4D : 0x4F, sp, x, staff.Y(pos), Anchor::Centre);
    const QRectF b = head.boundingRect();
    const double thick = std::max(1.0, sp * UniformReal(random, 0.08, 0.14));
    const double stemX = up ? b.right() - thick : b.left();
    const double end = up ? staff.Y(pos - UniformInt(random, 6, 8)) : staff.Y(pos + UniformInt(random, 6, 8));
    const double stemTop = up ? end : b.center().y(), stemBottom = up ? b.center().y() : end;
    QPainterPath rest = head;
    rest.addRect(QRectF(stemX, stemTop, thick, stemBottom - stemTop));
    // The beams: from the stem's end to one side, slanted a little.
    const bool toLeft = Chance(random, 0.5);
    const double length = sp * UniformReal(random, 2.0, 4.5), slope = UniformReal(random, -0.25, 0.25);
    const double beamThick = sp * UniformReal(random, 0.4, 0.55), gap = sp * UniformReal(random, 0.2, 0.35);
    const int beams = UniformInt(random, 1, 3);
    const double x0 = toLeft ? stemX + thick : stemX, x1 = toLeft ? x0 - length : x0 + length;
    QPainterPath beamPath;
    for (int k = 0; k < beams; ++k) {
        // Beams stack towards the head.
        const double y0 = up ? end + k * (beamThick + gap) : end - beamThick - k * (beamThick + gap);
        QPolygonF q;
        q << QPointF(x0, y0) << QPointF(x1, y0 + slope * (x1 - x0)) << QPointF(x1, y0 + slope * (x1 - x0) + beamThick)
          << QPointF(x0, y0 + beamThick);
        beamPath.addPolygon(q);
        beamPath.closeSubpath();
    }
    const double w = b.width() * UniformReal(random, 0.8, 1.2);
    const QRectF piece = toLeft ? QRectF(x0 - w, end - sp * 2, w, sp * 4) : QRectF(x0, end - sp * 2, w, sp * 4);
    QPainterPath cut;
    cut.addRect(piece);
    symbol = beamPath.intersected(cut);
    QPainterPath away;
    away.addRect(toLeft ? QRectF(x1 - sp, end - sp * 3, piece.left() - x1 + sp, sp * 6)
                        : QRectF(piece.right(), end - sp * 3, x1 - piece.right() + sp, sp * 6));
    others = rest;
    others.addPath(beamPath.intersected(away));
}

// How an engraver's flags look beyond the notation font's: the reach of the
// bow, where the tail ends, the stroke's width at the stem and at the tail,
// how fast it thins, and the flags' length and spacing along the stem.
struct FlagStyle
{
    double length, bow, tail, startWidth, endWidth, thinning, spacing;
};

FlagStyle RandomFlagStyle(std::mt19937& random, double sp)
{
    FlagStyle f;
    f.length = sp * UniformReal(random, 2.1, 3.4);
    f.bow = sp * UniformReal(random, 0.7, 1.3);
    f.tail = f.bow * UniformReal(random, 0.3, 0.95);
    f.startWidth = sp * UniformReal(random, 0.3, 0.6);
    f.endWidth = std::max(1.0, sp * UniformReal(random, 0.04, 0.1));
    f.thinning = UniformReal(random, 0.5, 1.2);
    f.spacing = sp * UniformReal(random, 0.7, 1.0);
    return f;
}

// The closed outline of a stroke: along its left side and back along its
// right side.
QPainterPath OutlineOf(const std::vector<QPointF>& left, const std::vector<QPointF>& right)
{
    QPainterPath path;
    path.moveTo(left.front());
    for (const QPointF& q : left)
        path.lineTo(q);
    for (auto it = right.rbegin(); it != right.rend(); ++it)
        path.lineTo(*it);
    path.closeSubpath();
    return path;
}

// One flag leaving the stem's right edge x at its free end y: a stroke that
// starts as a wedge along the stem and thins to a hairline as it bows out
// and turns back; it hangs down (up stem) or rises (down stem).
QPainterPath EngravedFlag(const FlagStyle& f, double x, double y, bool up, double length)
{
    const double dir = up ? 1.0 : -1.0;
    const QPointF p0(x + f.startWidth * 0.3, y + dir * f.startWidth * 0.6);
    const QPointF p1(x + f.bow * 0.45, y + dir * length * 0.25);
    const QPointF p2(x + f.bow * 1.15, y + dir * length * 0.55);
    const QPointF p3(x + f.tail, y + dir * length);
    constexpr int kSteps = 32;
    std::vector<QPointF> left, right;
    for (int i = 0; i <= kSteps; ++i) {
        const double t = double(i) / kSteps, u = 1 - t;
        const QPointF at = u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
        QPointF d = 3 * u * u * (p1 - p0) + 6 * u * t * (p2 - p1) + 3 * t * t * (p3 - p2);
        const double n = std::hypot(d.x(), d.y());
        d = n > 0 ? d / n : QPointF(0, dir);
        const double half = (f.startWidth + (f.endWidth - f.startWidth) * std::pow(t, f.thinning)) / 2;
        const QPointF normal(-d.y() * half, d.x() * half);
        left.push_back(at + normal);
        right.push_back(at - normal);
    }
    const QPainterPath path = OutlineOf(left, right);
    // The wedge that joins the stroke to the stem.
    QPainterPath wedge;
    wedge.moveTo(x - 0.5, y);
    wedge.lineTo(x + f.startWidth * 0.8, y + dir * f.startWidth * 0.5);
    wedge.lineTo(x + f.startWidth * 0.3, y + dir * f.startWidth * 1.6);
    wedge.lineTo(x - 0.5, y + dir * f.startWidth * 1.8);
    wedge.closeSubpath();
    return path.united(wedge);
}

// n flags of the style, the first at the free end and the others closer to
// the head; the inner ones shorter.
QPainterPath EngravedFlags(const FlagStyle& f, double x, double y, bool up, int n)
{
    QPainterPath all;
    const double dir = up ? 1.0 : -1.0;
    for (int i = 0; i < n; ++i)
        all.addPath(EngravedFlag(f, x, y + dir * i * f.spacing, up, i + 1 < n ? f.length * 0.7 : f.length));
    return all.simplified();
}

// A stroke through the points (a Catmull-Rom curve) whose width runs
// through the widths given at them.
QPainterPath VariableStroke(const std::vector<QPointF>& points, const std::vector<double>& widths)
{
    constexpr int kSteps = 12;
    const std::size_t n = points.size();
    std::vector<QPointF> centre;
    std::vector<double> half;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const QPointF p0 = points[i > 0 ? i - 1 : 0], p1 = points[i], p2 = points[i + 1];
        const QPointF p3 = points[std::min(i + 2, n - 1)];
        for (int k = 0; k < kSteps; ++k) {
            const double t = double(k) / kSteps, t2 = t * t, t3 = t2 * t;
            centre.push_back(0.5 * (2 * p1 + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t2 +
                                    (3 * p1 - p0 - 3 * p2 + p3) * t3));
            half.push_back((widths[i] + (widths[i + 1] - widths[i]) * t) / 2);
        }
    }
    centre.push_back(points.back());
    half.push_back(widths.back() / 2);
    std::vector<QPointF> left, right;
    for (std::size_t i = 0; i < centre.size(); ++i) {
        QPointF d = centre[std::min(i + 1, centre.size() - 1)] - centre[i > 0 ? i - 1 : 0];
        const double len = std::hypot(d.x(), d.y());
        d = len > 0 ? d / len : QPointF(0, 1);
        const QPointF normal(-d.y() * half[i], d.x() * half[i]);
        left.push_back(centre[i] + normal);
        right.push_back(centre[i] - normal);
    }
    return OutlineOf(left, right);
}

// A quarter rest as engravers' fonts draw it beyond the notation font's: a
// zigzag of thick and thin strokes down the stave and a hook at its foot,
// the proportions, slants and stroke widths each drawn at random; centred
// on (x, y).
QPainterPath EngravedQuarterRest(std::mt19937& random, double sp, double x, double y)
{
    const double h = sp * UniformReal(random, 2.5, 3.2), w = sp * UniformReal(random, 0.75, 1.15);
    const auto at = [&](double fx, double fy) {
        return QPointF(x + w * (fx + UniformReal(random, -0.08, 0.08) - 0.5),
                       y + h * (fy + UniformReal(random, -0.04, 0.04) - 0.5));
    };
    const auto width = [&](double lo, double hi) { return std::max(1.0, sp * UniformReal(random, lo, hi)); };
    const QPointF p0 = at(0.3, 0.0), p1 = at(0.85, 0.27), p2 = at(0.25, 0.52), p3 = at(0.8, 0.75);
    // Each stroke of the zigzag keeps its own width; the middle one is the
    // body.
    const double a = Chance(random, 0.6) ? width(0.3, 0.6) : width(0.08, 0.2), body = width(0.35, 0.7);
    const double c = width(0.12, 0.45);
    QPainterPath rest = VariableStroke({p0, p1}, {a * 0.6, a});
    rest = rest.united(VariableStroke({p1, p2}, {body, body * UniformReal(random, 0.8, 1.1)}));
    rest = rest.united(VariableStroke({p2, p3}, {c, c}));
    const double hook = width(0.3, 0.65);
    return rest.united(VariableStroke({p3, at(0.3, 0.7), at(0.12, 0.85), at(0.5, 1.0)},
                                      {c, hook, hook * UniformReal(random, 0.6, 1.0), width(0.04, 0.12)}));
}

// An eighth, sixteenth or 32nd rest as other engravers' fonts draw it: a
// slanted stroke down from the top right and, a space apart, one ball per
// flag on its left, each joined to the stroke by a thin hook; the sizes,
// the slant and the widths drawn at random. Its ink's left edge at x, its
// top at y; the balls' tops in ballTops.
QPainterPath EngravedFlaggedRest(std::mt19937& random, double sp, int flags, double x, double y,
                                 std::vector<double>& ballTops)
{
    const double ball = sp * UniformReal(random, 0.38, 0.6), reach = sp * UniformReal(random, 0.35, 0.75);
    const double slant = UniformReal(random, 0.2, 0.45), stroke = std::max(1.0, sp * UniformReal(random, 0.08, 0.17));
    const double length = sp * (flags + UniformReal(random, 0.8, 1.3));
    // The stroke runs from (top, right) down to the left.
    const double right = x + reach + ball + slant * length;
    QPainterPath rest = VariableStroke({QPointF(right, y), QPointF(right - slant * length, y + length)},
                                       {stroke, stroke * UniformReal(random, 0.8, 1.2)});
    ballTops.clear();
    for (int k = 0; k < flags; ++k) {
        const double top = y + k * sp + sp * UniformReal(random, -0.05, 0.1);
        const double joinX = right - slant * (top - y + ball * 0.3);
        const double left = joinX - reach - ball;
        QPainterPath b;
        b.addEllipse(QRectF(left, top, ball, ball * UniformReal(random, 0.9, 1.1)));
        rest = rest.united(b);
        rest = rest.united(VariableStroke({QPointF(left + ball * 0.8, top + ball * 0.75),
                                           QPointF(left + ball + reach * 0.5, top + ball * 0.6),
                                           QPointF(joinX, top)},
                                          {stroke * 0.8, stroke * 0.7, stroke}));
        ballTops.push_back(top);
    }
    return rest;
}

// The tip of a flag's tail beside its stem (the dot net's none): the note's
// head, stem and flags drawn, the symbol the flag's last 0.35 s.
void FlagTip(const Staff& staff, std::mt19937& random, double x, QPainterPath& symbol, QPainterPath& others)
{
    const double sp = staff.sp;
    const int pos = UniformInt(random, -2, 10);
    const bool up = (pos > 4) != Chance(random, 0.15);
    const QPainterPath head = AnchoredGlyph(Chance(random, 0.8) ? 0x4D : 0x4F, sp, x, staff.Y(pos), Anchor::Centre);
    const QRectF b = head.boundingRect();
    AddLedgers(others, staff, b, pos);
    const double thick = std::max(1.0, sp * UniformReal(random, 0.08, 0.14));
    const double stemX = up ? b.right() - thick : b.left();
    const double stemTop = up ? staff.Y(pos - 7) : b.center().y();
    const double stemBottom = up ? b.center().y() : staff.Y(pos + 7);
    others.addPath(head);
    others.addRect(QRectF(stemX, stemTop, thick, stemBottom - stemTop));
    const int n = Chance(random, 0.7) ? 1 : 2;
    const QPainterPath flag =
        Chance(random, 0.6) ? EngravedFlags(RandomFlagStyle(random, sp), stemX + thick, up ? stemTop : stemBottom, up, n)
        : up                ? AnchoredGlyph(0x46 + n - 1, sp, stemX, stemTop, Anchor::Top)
                            : AnchoredGlyph(0x54 + n - 1, sp, stemX, stemBottom, Anchor::Bottom);
    others.addPath(flag);
    const QRectF f = flag.boundingRect();
    const double band = sp * 0.35;
    QPainterPath cut;
    cut.addRect(up ? QRectF(f.left(), f.bottom() - band, f.width(), band + 1) : QRectF(f.left(), f.top() - 1, f.width(), band + 1));
    symbol = flag.intersected(cut);
}

// The end of a tie or slur that leaves a note's head (the dot net's none):
// the head and the arc drawn, the symbol the arc's first 0.4 s.
void ArcEndAtHead(const Staff& staff, std::mt19937& random, double x, QPainterPath& symbol, QPainterPath& others)
{
    const double sp = staff.sp;
    const int pos = UniformInt(random, -2, 10);
    const QPainterPath head = AnchoredGlyph(Chance(random, 0.7) ? 0x4D : 0x4F, sp, x, staff.Y(pos), Anchor::Centre);
    const QRectF b = head.boundingRect();
    AddLedgers(others, staff, b, pos);
    others.addPath(head);
    const bool below = Chance(random, 0.5);
    const double x0 = b.right() + sp * UniformReal(random, 0.05, 0.4);
    const double y0 = b.center().y() + (below ? 1 : -1) * sp * UniformReal(random, 0.1, 0.55);
    const double len = sp * UniformReal(random, 1.5, 4.0), bow = sp * UniformReal(random, 0.3, 0.8) * (below ? 1 : -1);
    const double thick = sp * UniformReal(random, 0.1, 0.25);
    QPainterPath arc;
    arc.moveTo(x0, y0);
    arc.quadTo(x0 + len / 2, y0 + 2 * bow, x0 + len, y0);
    arc.quadTo(x0 + len / 2, y0 + 2 * bow - (below ? thick : -thick), x0, y0);
    arc.closeSubpath();
    others.addPath(arc);
    QPainterPath cut;
    cut.addRect(QRectF(x0 - 1, y0 - sp, sp * 0.4 + 1, 2 * sp));
    symbol = arc.intersected(cut);
}

// Where two heads of a chord a third apart touch, on one side of the stem
// (the dot net's none): the symbol 0.5 s of the heads around the meeting.
void ChordHeadJunction(const Staff& staff, std::mt19937& random, double x, QPainterPath& symbol,
                       QPainterPath& others)
{
    const double sp = staff.sp;
    const int pos = UniformInt(random, -2, 8);
    const bool solid = Chance(random, 0.5);
    const int heads = Chance(random, 0.6) ? 2 : 3;
    QPainterPath chord;
    for (int k = 0; k < heads; ++k)
        chord.addPath(AnchoredGlyph(solid ? 0x4D : 0x4F, sp, x, staff.Y(pos + 2 * k), Anchor::Centre));
    const QRectF b = chord.boundingRect();
    AddLedgers(others, staff, b, pos);
    AddLedgers(others, staff, b, pos + 2 * (heads - 1));
    const double thick = std::max(1.0, sp * UniformReal(random, 0.08, 0.14));
    if (Chance(random, 0.5))
        others.addRect(QRectF(b.right() - thick, b.top() - 2.5 * sp, thick, b.height() + 2 * sp));
    else
        others.addRect(QRectF(b.left(), b.top() + sp * 0.4, thick, b.height() + 2.5 * sp));
    others.addPath(chord);
    const int meet = UniformInt(random, 1, heads - 1);
    const double cy = staff.Y(pos + 2 * meet) - sp / 2, cx = b.center().x() + sp * UniformReal(random, -0.3, 0.3);
    QPainterPath cut;
    cut.addRect(QRectF(cx - sp * 0.25, cy - sp * 0.25, sp * 0.5, sp * 0.5));
    symbol = chord.intersected(cut);
}

// A ball of an eighth, sixteenth or 32nd rest just right of a note (the
// dot net's none): the note and the rest drawn, the symbol 0.45 s of the
// rest from the top of one of its balls (they stand a space apart).
void RestBallBesideNote(const Staff& staff, std::mt19937& random, double x, QPainterPath& symbol,
                        QPainterPath& others)
{
    const double sp = staff.sp;
    const int flags = UniformInt(random, 0, 2);
    // The notation font's rest or, half the time, one drawn as other fonts do.
    QPainterPath rest;
    double top = 0;
    if (Chance(random, 0.5)) {
        std::vector<double> tops;
        rest = EngravedFlaggedRest(random, sp, flags + 1, 0, staff.Y(3) - sp * UniformReal(random, 0, 0.6), tops);
        top = tops[std::size_t(UniformInt(random, 0, flags))];
    } else {
        rest = AnchoredGlyph(0x65 + flags, sp, 0, staff.Y(4), Anchor::Centre);
        top = rest.boundingRect().top() + sp * UniformInt(random, 0, flags);
    }
    // Mostly a note whose head stands beside the ball, where the note's dot
    // would be looked for.
    const int beside = int(std::lround((top + sp * 0.2 - staff.top) / (sp / 2)));
    const int pos = Chance(random, 0.7) ? beside + UniformInt(random, -1, 1) : UniformInt(random, -2, 10);
    const DrawnNote note = DrawNote(staff, random, x, pos, Chance(random, 0.7), 0.0);
    others.addPath(note.Whole());
    const double at = note.Whole().boundingRect().right() + sp * UniformReal(random, 0.2, 0.9);
    rest.translate(at - rest.boundingRect().left(), 0);
    others.addPath(rest);
    const QRectF r = rest.boundingRect();
    QPainterPath cut;
    cut.addRect(QRectF(r.left() - 1, top - 1, r.width() + 2, sp * 0.45 + 1));
    symbol = rest.intersected(cut);
}

// Crops of the note-head and dot nets. The positive class is a note's head
// (NoteheadsNet: 169 hollow, 170 solid; window of side 2 (3 s / 2) around
// the head box) or its augmentation dot (DotNet: 15; window of the stave
// height around the dot); 171 the same window around the other shapes of a
// fragment.
std::vector<Crop> MakeHeadAndDotCrops(noveral::NetId id, const Options& options)
{
    std::mt19937 random(options.seed);
    const bool dotNet = id == noveral::NetId::DotNet;
    static const Other kOthers[] = {Other::EmptyStaff, Other::Stem, Other::Accidental, Other::Rest,
                                    Other::Flag,       Other::Barline, Other::Beam,     Other::Clef,
                                    Other::TieArc,     Other::Letter,  Other::Head,     Other::Dot};
    return CropRounds(id, options, [&](int code, int index, std::vector<Crop>& crops) {
        const bool degrade = Chance(random, options.degradedShare);
        const Staff staff = RandomStaff(random);
        const double sp = staff.sp;
        const int w = int(sp * 14), h = int(sp * 22);
        const double x = sp * 6.5 + UniformReal(random, -0.5, 0.5);
        QPainterPath others, symbol;
        Other other = Other::EmptyStaff;
        const bool positive = code != 171;
        if (positive) {
            const bool solid = dotNet ? Chance(random, 0.6) : code == 170;
            const DrawnNote note = DrawNote(staff, random, x, UniformInt(random, -4, 12), solid,
                                            dotNet ? 1.0 : 0.3);
            others = note.stem;
            others.addPath(note.rest);
            if (dotNet) {
                others.addPath(note.head);
                symbol = note.dots;
                // A double-dotted note more often than the drawing gives.
                if (Chance(random, 0.25)) {
                    const QRectF d = note.dots.boundingRect();
                    QPainterPath second = note.dots;
                    second.translate(d.width() + sp * UniformReal(random, 0.25, 0.5), 0);
                    symbol.addPath(second);
                }
                if (Chance(random, 0.25)) { // a chord's other note a third away, dotted a space above or below
                    const double dy = sp * (Chance(random, 0.5) ? -1.0 : 1.0);
                    QPainterPath head = note.head, dots = note.dots;
                    head.translate(0, dy);
                    dots.translate(sp * UniformReal(random, -0.1, 0.1), dy);
                    others.addPath(head);
                    others.addPath(dots);
                }
            } else {
                others.addPath(note.dots);
                symbol = note.head;
            }
        } else if (id == noveral::NetId::SolidNoteheadsNet && Chance(random, 0.15)) {
            BeamEndAtStem(staff, random, x, symbol, others);
        } else if (dotNet && Chance(random, 0.15)) {
            FlagTip(staff, random, x, symbol, others);
        } else if (dotNet && Chance(random, 0.12)) {
            ArcEndAtHead(staff, random, x, symbol, others);
        } else if (dotNet && Chance(random, 0.14)) {
            RestBallBesideNote(staff, random, x, symbol, others);
        } else if (dotNet && Chance(random, 0.1)) {
            ChordHeadJunction(staff, random, x, symbol, others);
        } else {
            other = kOthers[UniformInt(random, 0, int(std::size(kOthers)) - 1)];
            // A lone dot is the dot net's positive, a lone head the head net's.
            if (other == Other::Dot && dotNet)
                other = Other::Head;
            if (other == Other::Head && !dotNet)
                other = Other::Stem;
            symbol = OtherShape(staff, random, other, x);
            if (Chance(random, 0.6)) { // a note nearby
                const DrawnNote note = DrawNote(staff, random, 0, UniformInt(random, -2, 10), Chance(random, 0.5),
                                                0.3);
                QPainterPath n = note.Whole();
                const double gap = sp * UniformReal(random, 0.8, 2.5);
                if (Chance(random, 0.5))
                    n.translate(symbol.boundingRect().left() - gap - n.boundingRect().right(), 0);
                else
                    n.translate(symbol.boundingRect().right() + gap - n.boundingRect().left(), 0);
                others.addPath(n);
            }
        }
        // Only the surroundings of the symbol are drawn.
        const Fragment f = Render(staff, random, w, h, symbol.boundingRect(), 0.5, 1.2, 2.7, others, symbol, degrade);
        QRect box = InkBox(f.owner);
        if (box.isEmpty())
            return false;
        if (dotNet && positive) { // the first or the second dot of the note
            if (Chance(random, 0.5))
                box.setRight(std::min(box.right(), box.left() + box.height() + 1));
            else
                box.setLeft(std::max(box.left(), box.right() - box.height() - 1));
        }
        if (!positive && IsLong(other))
            box = PlaceAlong(random, box);
        box.translate(Jitter(random), Jitter(random));
        // SolidNoteheadsNet: the note search's square of side 3 S + 1.
        const int side = dotNet ? int(4 * sp + staff.line) + Jitter(random)
                         : id == noveral::NetId::SolidNoteheadsNet ? 3 * int(sp) + 1 + Jitter(random)
                                                                   : 2 * ((int(sp) + Jitter(random)) * 3 / 2);
        return PrepareInside(f.gray, CentredSquare(box, side), index, f.degraded, crops);
    });
}

// Time-signature numbers (TimeSignNumbersNet: 173-180 the numbers 2-9, 183
// twelve) cut as the time-signature pass cuts them: R the box of both
// stacked numbers, u = (s + 1) / 4, the upper window from R's left - u to
// its right + u and from R's top - u to the middle line + u, the lower one
// from the middle line - u to R's bottom + u. 171: the same windows over
// clefs, key signatures, C signs, notes, rests, barlines and empty staff.
std::vector<Crop> MakeTimeNumberCrops(const Options& options)
{
    std::mt19937 random(options.seed);
    static const int kLowers[] = {1, 2, 4, 8, 8, 4};
    static const int kUppers[] = {1, 2, 3, 4, 5, 6, 7, 9, 12};
    static const Other kOthers[] = {Other::EmptyStaff, Other::Stem, Other::Accidental, Other::Rest, Other::Barline,
                                    Other::Clef,       Other::Head, Other::Letter};
    return CropRounds(noveral::NetId::TimeSignNumbersNet, options, [&](int code, int index, std::vector<Crop>& crops) {
        const bool degrade = Chance(random, options.degradedShare);
        const Staff staff = RandomStaff(random);
        const double sp = staff.sp;
        const int w = int(sp * 14), h = int(sp * 22);
        const double x = sp * 6.5 + UniformReal(random, -0.5, 0.5);
        const bool upperWindow = Chance(random, 0.5);
        QPainterPath symbol, others;
        if (code != 171) {
            const int number = code == 183 ? 12 : code - 171;
            const int upper = upperWindow ? number : kUppers[UniformInt(random, 0, 8)];
            const int lower = upperWindow ? kLowers[UniformInt(random, 0, 5)] : number;
            symbol = TimeSignature(staff, x, upper, lower);
        } else {
            const Other other = kOthers[UniformInt(random, 0, int(std::size(kOthers)) - 1)];
            symbol = OtherShape(staff, random, other, x);
            if (other == Other::Accidental && Chance(random, 0.6)) // a key signature
                for (int k = 1; k < UniformInt(random, 2, 5); ++k)
                    symbol.addPath(OtherShape(staff, random, other, x + k * sp * 0.9));
            if (other == Other::EmptyStaff)
                symbol.addRect(QRectF(x + sp * UniformReal(random, 0.6, 1.4), staff.Y(0), 1, 1));
        }
        Fragment f = Render(staff, random, w, h, symbol.boundingRect(), 0.6, 0.0, 2.7, others, symbol, degrade);
        if (f.degraded && Chance(random, 0.5))
            AddSpecks(f.gray, random);
        const QRectF& area = f.area;
        QRect box = InkBox(f.owner);
        if (box.isEmpty())
            return false;
        const int middle = int(staff.Y(4) - int(area.top()));
        if (code == 171 && (box.top() > middle - sp || box.bottom() < middle + sp)) {
            // The pass's box spans the staff's middle line.
            box.setTop(std::min(box.top(), int(staff.Y(UniformInt(random, 0, 2)) - area.top())));
            box.setBottom(std::max(box.bottom(), int(staff.Y(UniformInt(random, 6, 8)) - area.top())));
        }
        box.adjust(Jitter(random), Jitter(random), Jitter(random), Jitter(random));
        const int u = (int(sp) + 1) / 4;
        const noveral::Rect rect = upperWindow
                                       ? RectOf(box.left() - u, box.top() - u, box.right() + u, middle + u)
                                       : RectOf(box.left() - u, middle - u, box.right() + u, box.bottom() + u);
        return PrepareInside(f.gray, rect, index, f.degraded, crops);
    });
}

// Flags of an unbeamed stem (FlagNet: 202-206 one to five flags) in the
// window of the flag count: a square of the stave height centred on the
// stem's middle column and the middle row of the flags. 171: the same
// window at the free end of a stem without flags and along stems.
std::vector<Crop> MakeFlagCrops(const Options& options)
{
    std::mt19937 random(options.seed);
    static const Other kOthers[] = {Other::Accidental, Other::Rest, Other::TieArc, Other::Letter, Other::Head,
                                    Other::Dot};
    return CropRounds(noveral::NetId::FlagNet, options, [&](int code, int index, std::vector<Crop>& crops) {
        const bool degrade = Chance(random, options.degradedShare);
        const Staff staff = RandomStaff(random);
        const double sp = staff.sp;
        const int w = int(sp * 14), h = int(sp * 26);
        const double x = sp * 6.5 + UniformReal(random, -0.5, 0.5);
        const int flags = code == 171 ? 0 : code - 201;
        const int pos = UniformInt(random, -4, 12);
        const bool up = (pos > 4) != Chance(random, 0.15);
        QPainterPath head = AnchoredGlyph(0x4D, sp, x, staff.Y(pos), Anchor::Centre);
        const QRectF b = head.boundingRect();
        QPainterPath others;
        AddLedgers(others, staff, b, pos);
        const double thick = std::max(1.0, sp * UniformReal(random, 0.08, 0.14));
        const double extra = std::max(0, flags - 2) * sp * 0.5 + sp * UniformReal(random, -0.3, 0.3);
        const double stemX = up ? b.right() - thick : b.left();
        const double stemTop = up ? staff.Y(pos - 7) - extra : b.center().y();
        const double stemBottom = up ? b.center().y() : staff.Y(pos + 7) + extra;
        others.addPath(head);
        QPainterPath symbol;
        symbol.addRect(QRectF(stemX, stemTop, thick, stemBottom - stemTop));
        QPainterPath flagPath;
        if (flags > 0 && Chance(random, 0.5)) {
            // Flags in the shapes of other engravers.
            flagPath = EngravedFlags(RandomFlagStyle(random, sp), stemX + thick, up ? stemTop : stemBottom, up, flags);
            symbol.addPath(flagPath);
        } else if (flags > 0) {
            flagPath = up ? AnchoredGlyph(0x46 + flags - 1, sp, stemX, stemTop, Anchor::Top)
                          : AnchoredGlyph(0x54 + flags - 1, sp, stemX, stemBottom, Anchor::Bottom);
            // Engravers' flags are narrower or wider, shorter or longer than
            // the notation font's: half of them are stretched about the point
            // where they leave the stem.
            if (Chance(random, 0.5)) {
                const double endY = up ? stemTop : stemBottom;
                QTransform stretch;
                stretch.translate(stemX, endY);
                stretch.scale(UniformReal(random, 0.65, 1.25), UniformReal(random, 0.7, 1.15));
                stretch.translate(-stemX, -endY);
                flagPath = stretch.map(flagPath);
            }
            symbol.addPath(flagPath);
        } else if (Chance(random, 0.7)) // something beside the free end
            others.addPath(OtherShape(staff, random, kOthers[UniformInt(random, 0, int(std::size(kOthers)) - 1)],
                                      stemX + sp * UniformReal(random, 0.3, 1.2)));
        // What stands right of the flags (or of the free end): the barline
        // after a bar's last note, or the next note's stem, head or dot.
        if (Chance(random, 0.45)) {
            static const Other kRight[] = {Other::Barline, Other::Barline, Other::Barline, Other::Stem, Other::Head,
                                           Other::Dot};
            const double reach = flags > 0 ? flagPath.boundingRect().right() : stemX + thick + sp * 0.8;
            others.addPath(OtherShape(staff, random, kRight[UniformInt(random, 0, int(std::size(kRight)) - 1)],
                                      reach + sp * UniformReal(random, 0.1, 1.2)));
        }
        const Fragment f = Render(staff, random, w, h, symbol.boundingRect(), 0.5, 0.8, 2.7, others, symbol, degrade);
        const QRectF& area = f.area;
        QRect box = InkBox(f.owner);
        if (box.isEmpty())
            return false;
        const int cx = int(stemX + thick / 2 - area.left()) + Jitter(random);
        int cy;
        if (flags > 0) { // the middle row of the flags
            cy = int(flagPath.boundingRect().center().y() - area.top());
        } else if (Chance(random, 0.7)) {
            cy = int((up ? stemTop + sp * 0.9 : stemBottom - sp * 0.9) - area.top());
        } else {
            cy = UniformInt(random, box.top(), box.bottom());
        }
        cy += int(std::lround(sp * UniformReal(random, -0.25, 0.25)));
        const int side = int(4 * sp + staff.line) + Jitter(random);
        return PrepareInside(f.gray, CentredSquare(QRect(cx, cy, 1, 1), side), index, f.degraded, crops);
    });
}

// Isolated digits 0-9 (labels 17-26) in the text faces and the notation
// font's time-signature digits, cut at their ink box.
std::vector<Crop> MakeDigitCrops(const std::vector<Face>& faces, const Options& options, bool notationDigits)
{
    std::mt19937 random(options.seed);
    // One crop of the digit (code 17 + digit); false when degradation left no ink.
    return CropRounds(noveral::NetId::NetDigits, options, [&](int code, int index, std::vector<Crop>& crops) {
        const int digit = code - 17;
        const bool degrade = Chance(random, options.degradedShare);
        const int pixelSize = UniformInt(random, 10, 60);
        QPainterPath path;
        if (notationDigits && Chance(random, 0.25)) {
            path = PlacedGlyph(0x30 + digit, pixelSize / 2.2, 0, 0);
        } else {
            const Face& face = faces[std::size_t(UniformInt(random, 0, int(faces.size()) - 1))];
            path.addText(0, 0, FontOf(face, pixelSize), QString(QChar(char16_t(u'0' + digit))));
        }
        const QRectF b = path.boundingRect();
        const int margin = 4 + pixelSize / 4;
        const int w = int(b.width()) + 2 * margin, h = int(b.height()) + 2 * margin;
        QTransform t;
        t.translate(w / 2.0, h / 2.0);
        t.rotate(degrade ? UniformReal(random, -3.0, 3.0) : UniformReal(random, -0.5, 0.5));
        t.translate(-b.center().x(), -b.center().y());
        QImage gray(w, h, QImage::Format_Grayscale8);
        gray.fill(255);
        {
            QPainter painter(&gray);
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.fillPath(t.map(path), Qt::black);
        }
        if (degrade)
            Degrade(gray, random, pixelSize >= 24);
        QImage mask = gray;
        for (int y = 0; y < h; ++y) {
            uchar* row = mask.scanLine(y);
            for (int x = 0; x < w; ++x)
                row[x] = row[x] <= kInkLevel ? 0 : 255;
        }
        QRect box = InkBox(mask);
        if (box.isEmpty())
            return false;
        box.adjust(Jitter(random), Jitter(random), Jitter(random), Jitter(random));
        return PrepareInside(gray, RectOf(box.left(), box.top(), box.right(), box.bottom()), index, degrade, crops);
    });
}

// ---------------------------------------------------------------- one symbol, one window

// A symbol of a staff fragment and what surrounds it. The window is cut
// around box when it is set (fragment coordinates before the area's shift),
// else around the symbol's ink; along: a place along the shape instead.
struct Placed
{
    QPainterPath symbol, others;
    QRectF box;
    bool along = false;
    double linesEnd = 0; // the stave ends there
};

// Staff rows of a fragment: the top and the bottom line.
struct Rows
{
    int top = 0, bottom = 0;
    int Height() const { return bottom - top + 1; }
};

// A net's crops of one symbol per fragment: draw (code, staff, x, placed)
// draws the class's symbol (or a 171 shape) near x, cut (box, staff, rows)
// answers the caller's window around the box.
template <typename Draw, typename Cut>
std::vector<Crop> MakeStaffCrops(noveral::NetId id, const Options& options, std::mt19937& random, Draw draw, Cut cut)
{
    return CropRounds(id, options, [&](int code, int index, std::vector<Crop>& crops) {
        const bool degrade = Chance(random, options.degradedShare);
        const Staff staff = RandomStaff(random);
        const double sp = staff.sp;
        const int w = int(sp * 16), h = int(sp * 30);
        const double x = sp * 7.5 + UniformReal(random, -0.5, 0.5);
        Placed p;
        if (!draw(code, staff, x, p) || (p.symbol.isEmpty() && p.box.isEmpty()))
            return false;
        const QRectF b = p.box.isEmpty()        ? p.symbol.boundingRect()
                         : p.symbol.isEmpty() ? p.box
                                              : p.box.united(p.symbol.boundingRect());
        const Fragment f = Render(staff, random, w, h, b, 0.5, 0.9, 3.2, p.others, p.symbol, degrade, p.linesEnd);
        const QRectF& area = f.area;
        QRect box = p.box.isEmpty() ? InkBox(f.owner) : p.box.translated(-area.topLeft()).toRect();
        if (box.isEmpty())
            return false;
        if (p.along)
            box = PlaceAlong(random, box);
        box.adjust(Jitter(random), Jitter(random), Jitter(random), Jitter(random));
        const Rows rows{int(staff.Y(0) - area.top()), int(staff.Y(8) - area.top())};
        return PrepareInside(f.gray, cut(box, staff, rows), index, f.degraded, crops);
    });
}

// A 171 shape from the kinds given; along for the long ones.
void PlaceOther(const Staff& staff, std::mt19937& random, const std::vector<Other>& kinds, double x, Placed& p)
{
    const Other other = kinds[std::size_t(UniformInt(random, 0, int(kinds.size()) - 1))];
    p.symbol = OtherShape(staff, random, other, x);
    p.along = IsLong(other);
}

// Text in a face: one line with its left edge at x and its baseline at y.
QPainterPath TextPath(const Face& face, int pixelSize, const QString& text, double x, double y)
{
    QPainterPath p;
    p.addText(0, 0, FontOf(face, pixelSize), text);
    p.translate(x - p.boundingRect().left(), y);
    return p;
}

// A note with a stem and maybe a flag (the 171 neighbour of several nets).
QPainterPath StemmedNote(const Staff& staff, std::mt19937& random, double x, int pos)
{
    return DrawNote(staff, random, x, pos, Chance(random, 0.6), 0.2).Whole();
}

// A rest whole (part 0), or the part above (1) or below (2) a cut drawn
// between lo and 0.6 of its height, as a scan may break it apart.
QPainterPath RestPart(const QPainterPath& rest, int part, double lo, double sp, std::mt19937& random)
{
    if (part != 1 && part != 2)
        return rest;
    const QRectF r = rest.boundingRect();
    const double cut = r.top() + r.height() * UniformReal(random, lo, 0.6);
    QPainterPath keep;
    keep.addRect(part == 1 ? QRectF(r.left() - 1, r.top() - 1, r.width() + 2, cut - r.top() + 1)
                           : QRectF(r.left() - 1, cut + sp * 0.15, r.width() + 2, r.bottom() - cut + 1));
    return rest.intersected(keep);
}

// A fermata over or under the staff (glyphs 0x7C above, 0x7A below), often
// over a whole note or a head; the window is centred on the whole sign or
// on its left or right part, as the candidate finder may cut the arc.
void Fermata(const Staff& staff, std::mt19937& random, double x, Placed& p)
{
    const double sp = staff.sp;
    const bool above = Chance(random, 0.6);
    const QPainterPath f = above ? AnchoredGlyph(0x7C, sp, x, staff.Y(UniformInt(random, -5, -2)), Anchor::Bottom)
                                 : AnchoredGlyph(0x7A, sp, x, staff.Y(UniformInt(random, 10, 13)), Anchor::Top);
    p.symbol = f;
    const QRectF b = f.boundingRect();
    if (Chance(random, 0.6)) {
        const int pos = above ? UniformInt(random, -1, 5) : UniformInt(random, 4, 9);
        const double cx = b.center().x();
        if (Chance(random, 0.6)) {
            const QPainterPath w = GlyphPath(0xE1);
            const double ww = w.boundingRect().width() * sp / 75.0;
            p.others.addPath(AnchoredGlyph(0xE1, sp, cx - ww / 2, staff.Y(pos), Anchor::Centre));
        } else {
            p.others.addPath(StemmedNote(staff, random, cx - sp * 0.6, pos));
        }
    }
    const double cut = b.left() + b.width() * UniformReal(random, 0.35, 0.65);
    switch (UniformInt(random, 0, 2)) {
    case 0: break;
    case 1: p.box = QRectF(b.left(), b.top(), cut - b.left(), b.height()); break;
    default: p.box = QRectF(cut, b.top(), b.right() - cut, b.height()); break;
    }
}

// A short beam at a stem, a dotted rhythm's stub beside its full beam (the
// rests net's none: it is a filled bar like a half rest): the stem, its
// head, the full beam and the stub, the symbol the stub.
void BeamStubAtStem(const Staff& staff, std::mt19937& random, double x, Placed& p)
{
    const double sp = staff.sp;
    const double thick = std::max(1.0, sp * UniformReal(random, 0.08, 0.14));
    const double t = sp * UniformReal(random, 0.4, 0.55), gap = sp * UniformReal(random, 0.2, 0.35);
    const double slope = UniformReal(random, -0.25, 0.25);
    const bool up = Chance(random, 0.5); // the head below, the beams at the top
    const double outer = staff.Y(UniformInt(random, -3, 9));
    const double stemX = x + (Chance(random, 0.5) ? 0.0 : sp * UniformReal(random, 1.0, 1.4));
    const double length = sp * UniformReal(random, 3.0, 4.0);
    p.others.addRect(up ? QRectF(stemX, outer, thick, length) : QRectF(stemX, outer + t - length, thick, length));
    const QPainterPath head = AnchoredGlyph(0x4D, sp, 0, up ? outer + length : outer + t - length, Anchor::Centre);
    p.others.addPath(head.translated(up ? stemX + thick - head.boundingRect().right() : stemX - head.boundingRect().left(), 0));
    const bool stubRight = stemX < x + sp * 0.5;
    const auto bar = [&](double a, double b, double y) { return SlantedBar(a, b, y, t, slope, stemX); };
    const double reach = sp * UniformReal(random, 2.0, 3.0), stub = sp * UniformReal(random, 0.9, 1.4);
    p.others.addPath(stubRight ? bar(stemX, stemX + thick + reach, outer) : bar(stemX - reach, stemX + thick, outer));
    const double y = outer + (up ? 1 : -1) * (t + gap);
    p.symbol = stubRight ? bar(stemX, stemX + thick + stub, y) : bar(stemX - stub, stemX + thick, y);
}

// Rests (RestsNet) in the rest recogniser's window: the square of the
// stave's line span centred on the rest. 114-117 quarter to 32nd rests,
// 194 whole and half rests, 195 the old quarter rest (a mirrored eighth),
// 197/198 the upper and the lower part of a quarter rest broken apart,
// 199/200 likewise of an eighth rest.
std::vector<Crop> MakeRestCrops(const Options& options)
{
    std::mt19937 random(options.seed);
    const std::vector<Face> faces = TrainingFaces();
    const std::vector<Other> kOthers = {Other::EmptyStaff, Other::Stem,   Other::Accidental, Other::Flag,
                                        Other::Beam,       Other::Clef,   Other::TieArc,     Other::Letter,
                                        Other::Head,       Other::Dot,    Other::Barline};
    const auto draw = [&](int code, const Staff& staff, double x, Placed& p) {
        const double sp = staff.sp;
        const double y = staff.Y(4) + sp * UniformReal(random, -0.5, 0.5);
        switch (code) {
        case 114:
        case 197:
        case 198:
            p.symbol = RestPart(AnchoredGlyph(0x64, sp, x, y, Anchor::Centre), code - 196, 0.4, sp, random);
            return true;
        case 115:
        case 199:
        case 200:
            p.symbol = RestPart(AnchoredGlyph(0x65, sp, x, y, Anchor::Centre), code == 115 ? 0 : code - 198, 0.45, sp,
                                random);
            return true;
        case 116:
        case 117:
            p.symbol = AnchoredGlyph(code == 116 ? 0x66 : 0x67, sp, x, staff.Y(4) + sp * UniformReal(random, 0, 1),
                                     Anchor::Centre);
            return true;
        case 194:
            p.symbol = Chance(random, 0.5) ? AnchoredGlyph(0x61, sp, x, staff.Y(2), Anchor::Top)
                                           : AnchoredGlyph(0x63, sp, x, staff.Y(4), Anchor::Bottom);
            return true;
        case 195: {
            QPainterPath rest = AnchoredGlyph(0x65, sp, 0, y, Anchor::Centre);
            QTransform mirror;
            mirror.scale(-1, 1);
            rest = mirror.map(rest);
            rest.translate(x - rest.boundingRect().left(), 0);
            p.symbol = rest;
            return true;
        }
        default:
            if (Chance(random, 0.15)) {
                Fermata(staff, random, x, p);
                return true;
            }
            if (Chance(random, 0.12)) {
                BeamStubAtStem(staff, random, x, p);
                return true;
            }
            if (Chance(random, 0.1)) { // a tuplet's number over or under its beam
                static const char* const kNumbers[] = {"3", "3", "3", "5", "6", "2", "4", "7"};
                const Face& face = faces[std::size_t(UniformInt(random, 0, int(faces.size()) - 1))];
                const bool below = Chance(random, 0.5);
                const double y = below ? staff.Y(UniformInt(random, 9, 13)) : staff.Y(UniformInt(random, -5, -1));
                p.symbol = TextPath(face, std::max(7, int(sp * UniformReal(random, 1.1, 1.9))),
                                    QString::fromLatin1(kNumbers[UniformInt(random, 0, 7)]), x, y + (below ? sp : 0));
                if (Chance(random, 0.6)) {
                    const double beamY = below ? y - sp * UniformReal(random, 0.6, 1.2) : y + sp * UniformReal(random, 0.4, 0.9);
                    p.others.addRect(QRectF(x - sp * UniformReal(random, 1.0, 2.5), beamY, sp * UniformReal(random, 3.0, 5.0),
                                            sp * UniformReal(random, 0.4, 0.55)));
                }
                return true;
            }
            PlaceOther(staff, random, kOthers, x, p);
            if (Chance(random, 0.3)) // a note with its stem near
                p.others.addPath(StemmedNote(staff, random, x + sp * UniformReal(random, 1.5, 2.5), UniformInt(random, -2, 10)));
            return true;
        }
    };
    return MakeStaffCrops(noveral::NetId::RestsNet, options, random, draw,
                          [&](const QRect& box, const Staff&, const Rows& rows) {
                              const int f = rows.Height() + Jitter(random);
                              return noveral::Rect{(2 * box.x() - 1 + box.width()) / 2 - f / 2,
                                                   (2 * box.y() - 1 + box.height()) / 2 - f / 2, f, f};
                          });
}

// Text marks above a staff that are not trills: letters and short words
// (never "tr"), fingering digits, ornaments, accents and fermatas.
QPainterPath MarkAbove(const Staff& staff, std::mt19937& random, double x, const std::vector<Face>& faces)
{
    const double sp = staff.sp;
    const double y = staff.Y(UniformInt(random, -7, -3));
    switch (UniformInt(random, 0, 3)) {
    case 0: {
        static const char* const kWords[] = {"f", "p", "mf", "sf", "fp", "a", "dolce", "cresc.", "rit.", "pizz.", "3",
                                             "1", "5", "t", "r", "sfz", "poco", "ten.", "Ped", "mp"};
        const Face& face = faces[std::size_t(UniformInt(random, 0, int(faces.size()) - 1))];
        return TextPath(face, std::max(6, int(sp * UniformReal(random, 1.2, 2.2))),
                        QString::fromLatin1(kWords[UniformInt(random, 0, int(std::size(kWords)) - 1)]), x, y);
    }
    case 1: {
        static const int kGlyphs[] = {0x7C, 0x79, 0x77, 0x78, 0x53, 0x51, 0x7E, 0x7D, 0xB1, 0xB2};
        return AnchoredGlyph(kGlyphs[UniformInt(random, 0, int(std::size(kGlyphs)) - 1)], sp, x, y, Anchor::Bottom);
    }
    case 2: { // a digit of the notation font (tuplets, fingering)
        QPainterPath d = PlacedGlyph(0x30 + UniformInt(random, 0, 9), sp * UniformReal(random, 0.5, 0.8), 0, 0);
        d.translate(x - d.boundingRect().left(), y - d.boundingRect().bottom());
        return d;
    }
    default:
        return StemmedNote(staff, random, x, UniformInt(random, -8, -3));
    }
}

// The trill sign (TrillNet: 201) in the trill test's window: the square of
// side 2 max(w, h) centred on the sign's box, sometimes with its wavy line.
std::vector<Crop> MakeTrillCrops(const Options& options)
{
    std::mt19937 random(options.seed);
    const std::vector<Face> faces = TrainingFaces();
    const auto draw = [&](int code, const Staff& staff, double x, Placed& p) {
        const double sp = staff.sp;
        if (code == 201) {
            p.symbol = AnchoredGlyph(0x9B, sp, x, staff.Y(UniformInt(random, -7, -3)), Anchor::Bottom);
            p.box = p.symbol.boundingRect();
            if (Chance(random, 0.4)) { // the wavy line after the sign
                const QRectF b = p.box;
                QPainterPath wave;
                const double y0 = b.center().y(), a = sp * 0.15, step = sp * 0.35;
                double wx = b.right() + sp * 0.3;
                wave.moveTo(wx, y0);
                for (int k = 0; k < 8; ++k, wx += step)
                    wave.lineTo(wx + step, y0 + (k % 2 ? a : -a));
                QPainterPathStroker stroker;
                stroker.setWidth(std::max(1.0, sp * 0.12));
                p.others.addPath(stroker.createStroke(wave));
            }
        } else {
            p.symbol = MarkAbove(staff, random, x, faces);
        }
        return true;
    };
    return MakeStaffCrops(noveral::NetId::TrillNet, options, random, draw, [](const QRect& box, const Staff&, const Rows&) {
        return CentredSquare(box, 2 * std::max(box.width(), box.height()));
    });
}

// A repeat sign as a 171 shape of the time-signature nets: cut around its ink
// or, half the time, in the box the C-sign search makes of it. Its wide
// probes find the dots (none in the outer spaces), so the box starts at a
// probe column over the dots and ends at the largest fall of ink one to two
// spaces on: the end of the sign (its thick line) or of whatever follows.
void PlaceRepeat(const Staff& staff, std::mt19937& random, double x, Placed& p)
{
    static const Repeat kKinds[] = {Repeat::Start, Repeat::End, Repeat::End, Repeat::Both, Repeat::Dots};
    const RepeatSign sign = DrawRepeat(staff, random, x, kKinds[UniformInt(random, 0, int(std::size(kKinds)) - 1)]);
    p.symbol = sign.path;
    p.along = false;
    if (sign.thickEnd > 0 && Chance(random, 0.4)) // at the end of the system
        p.linesEnd = sign.thickEnd;
    if (Chance(random, 0.5))
        return;
    const double sp = staff.sp;
    const double dots = sign.dots[std::size_t(UniformInt(random, 0, int(sign.dots.size()) - 1))];
    const double m = std::round(dots + UniformReal(random, -2.0, 0.8 * sign.dot));
    const double least = std::floor(sp) + 3, most = 2 * std::floor(sp) + 1;
    const double signEnd = sign.path.boundingRect().right() - m;
    const double w = signEnd >= least && Chance(random, 0.6) ? std::min(most, signEnd + UniformReal(random, -1, 2))
                                                             : UniformReal(random, least, most);
    p.box = QRectF(m, staff.Y(2), std::round(w), staff.Y(6) - staff.Y(2));
}

// A passage of the bar as a 171 shape of the C-sign net: notes, chords,
// accidentals before heads and rests, with the search's box (from a probe
// column, one to two spaces wide, the middle lines' span) anywhere along it.
void PlacePassage(const Staff& staff, std::mt19937& random, double x, Placed& p)
{
    static const int kAccidentals[] = {0x72, 0x74, 0x76};
    const double sp = staff.sp;
    double at = x - sp * UniformReal(random, 0.5, 2.5);
    const double start = at;
    for (int k = UniformInt(random, 2, 4); k > 0; --k) {
        QPainterPath item;
        if (Chance(random, 0.25)) {
            const double y = staff.Y(4) + sp * UniformReal(random, -0.2, 0.2);
            item = Chance(random, 0.5) ? EngravedQuarterRest(random, sp, at, y)
                                       : AnchoredGlyph(0x61 + UniformInt(random, 0, 8), sp, at, staff.Y(4), Anchor::Centre);
            item.translate(at - item.boundingRect().left(), 0);
        } else {
            const int pos = UniformInt(random, -2, 10);
            if (Chance(random, 0.4)) {
                const int g = kAccidentals[UniformInt(random, 0, 2)];
                const QPainterPath a =
                    AnchoredGlyph(g, sp, at, staff.Y(pos), g == 0x74 ? Anchor::TwoThirds : Anchor::Centre);
                item.addPath(a);
                at = a.boundingRect().right() + sp * UniformReal(random, 0.1, 0.35);
            }
            item.addPath(DrawNote(staff, random, at, pos, Chance(random, 0.7), 0.3).Whole());
        }
        p.symbol.addPath(item);
        at = item.boundingRect().right() + sp * UniformReal(random, 0.3, 1.5);
    }
    const double m = std::round(UniformReal(random, start, std::max(start, at - sp)));
    p.box = QRectF(m, staff.Y(2), std::round(UniformReal(random, sp + 3, 2 * sp + 1)), staff.Y(6) - staff.Y(2));
    p.along = false;
}

// C and cut C (SemicircleTimeSignNet: 125, 126) in the time-signature
// pass's box: the stave's line span, widened to a square around the sign.
std::vector<Crop> MakeSemicircleCrops(const Options& options)
{
    std::mt19937 random(options.seed);
    // Other::Clef draws C signs too.
    const std::vector<Other> kOthers = {Other::Accidental, Other::Rest, Other::Head, Other::Barline, Other::EmptyStaff,
                                        Other::Stem};
    // A barline before the sign, as after a bar's end, for signs and others
    // alike.
    const auto barlineBefore = [&](const Staff& staff, Placed& p) {
        if (p.symbol.isEmpty() || !Chance(random, 0.3))
            return;
        const double thick = std::max(1.0, staff.sp * UniformReal(random, 0.1, 0.2));
        const double at = p.symbol.boundingRect().left() - staff.sp * UniformReal(random, 0.5, 1.6) - thick;
        p.others.addRect(QRectF(at, staff.Y(0), thick, staff.Y(8) - staff.Y(0)));
    };
    const auto draw = [&](int code, const Staff& staff, double x, Placed& p) {
        if (code != 171) {
            p.symbol = AnchoredGlyph(code == 125 ? 0x6A : 0x6B, staff.sp, x, staff.Y(4), Anchor::Centre);
            barlineBefore(staff, p);
            return true;
        }
        // Rests are the shapes the search's probe passes most often: a quarter
        // of the others, and more within the passages.
        switch (UniformInt(random, 0, 15)) {
        case 12:
        case 13:
        case 14:
        case 15: PlacePassage(staff, random, x, p); return true;
        case 5:
        case 6: PlaceRepeat(staff, random, x, p); return true;
        case 8:
        case 9:
        case 10:
        case 11: { // a rest, mostly dotted; quarter rests also in engravers' shapes
            const double y = staff.Y(4) + staff.sp * UniformReal(random, -0.2, 0.2);
            if (Chance(random, 0.6)) {
                p.symbol = EngravedQuarterRest(random, staff.sp, x, y);
                p.symbol.translate(x - p.symbol.boundingRect().left(), 0);
            } else {
                p.symbol = AnchoredGlyph(0x61 + UniformInt(random, 0, 8), staff.sp, x, staff.Y(4), Anchor::Centre);
            }
            if (Chance(random, 0.75)) {
                // Mostly in the second space, where the C's upper end lies.
                const double d = staff.sp * UniformReal(random, 0.3, 0.45);
                const double at = p.symbol.boundingRect().right() + staff.sp * UniformReal(random, 0.2, 0.6);
                const int space = Chance(random, 0.6) ? 2 : 2 * UniformInt(random, 0, 1) + 1;
                p.symbol.addEllipse(QRectF(at, staff.Y(2 * space - 1) - d / 2, d, d));
            }
            // The search's box need not be the ink's.
            if (Chance(random, 0.5))
                p.box = p.symbol.boundingRect().translated(staff.sp * UniformReal(random, -0.3, 0.3), 0);
            break;
        }
        case 7: { // a chord of whole notes or hollow heads in thirds at the bar's start
            const int glyph = Chance(random, 0.7) ? 0x44 : 0x4F;
            const int n = UniformInt(random, 2, 3), low = UniformInt(random, 3, 8);
            for (int k = 0; k < n; ++k)
                p.symbol.addPath(AnchoredGlyph(glyph, staff.sp, x, staff.Y(low - 2 * k), Anchor::Centre));
            break;
        }
        case 4: {
            static const int kClefs[] = {0x6F, 0x70, 0x71};
            const int g = kClefs[UniformInt(random, 0, 2)];
            p.symbol = AnchoredGlyph(g, staff.sp, x, g == 0x70 ? staff.Y(0) : staff.Y(4),
                                     g == 0x70 ? Anchor::Top : Anchor::Centre);
            break;
        }
        case 0: {
            static const int kUppers[] = {2, 3, 4, 6, 9, 12};
            static const int kLowers[] = {2, 4, 8};
            p.symbol = TimeSignature(staff, x, kUppers[UniformInt(random, 0, 5)], kLowers[UniformInt(random, 0, 2)]);
            break;
        }
        case 1: p.symbol = StemmedNote(staff, random, x, UniformInt(random, -2, 10)); break;
        default: // a clef (not a C sign), a rest, an accidental ...
            PlaceOther(staff, random, kOthers, x, p);
            p.along = false;
            break;
        }
        barlineBefore(staff, p);
        return true;
    };
    return MakeStaffCrops(noveral::NetId::SemicircleTimeSignNet, options, random, draw,
                          [](const QRect& box, const Staff&, const Rows& rows) {
                              const int H = rows.Height();
                              if (H > box.width())
                                  return noveral::Rect{box.x() - (H - box.width()) / 2, rows.top, H, H};
                              return noveral::Rect{box.x(), rows.top - (box.width() - H) / 2, box.width(), box.width()};
                          });
}

// Short ties (ShortTieNet: 207 a tie below the notes, curving down; 208
// above them, curving up) between two heads at most a stave height apart,
// in the tie check's window: the square of the stave height centred on the
// box of the arc's ends and its far row.
std::vector<Crop> MakeShortTieCrops(const Options& options)
{
    std::mt19937 random(options.seed);
    const std::vector<Other> kOthers = {Other::Beam, Other::Flag, Other::Accidental, Other::Rest, Other::Head,
                                        Other::Dot,  Other::EmptyStaff, Other::Letter};
    const auto draw = [&](int code, const Staff& staff, double x, Placed& p) {
        const double sp = staff.sp;
        if (code == 171 && Chance(random, 0.6)) {
            PlaceOther(staff, random, kOthers, x, p);
            return true;
        }
        const int pos = UniformInt(random, -3, 11);
        const bool solid = Chance(random, 0.6);
        const double gap = sp * UniformReal(random, 1.3, 3.2);
        const DrawnNote left = DrawNote(staff, random, x, pos, solid, 0.0);
        const DrawnNote right = DrawNote(staff, random, left.head.boundingRect().right() + gap, pos, solid, 0.0);
        for (const DrawnNote* n : {&left, &right}) {
            p.others.addPath(n->head);
            p.others.addPath(n->stem);
            p.others.addPath(n->rest);
        }
        const QRectF a = left.head.boundingRect(), b = right.head.boundingRect();
        if (code == 171) { // two notes without a tie: the window between them
            p.box = QRectF(a.center().x(), a.top(), b.center().x() - a.center().x(), a.height());
            return true;
        }
        const bool below = code == 207;
        const double sign = below ? 1 : -1;
        const double endY = (below ? a.bottom() : a.top()) + sign * sp * UniformReal(random, 0.1, 0.3);
        const double x0 = a.center().x() + sp * UniformReal(random, 0.0, 0.3);
        const double x1 = b.center().x() - sp * UniformReal(random, 0.0, 0.3);
        const double bow = sign * sp * UniformReal(random, 0.35, 0.7);
        const double thick = sp * UniformReal(random, 0.12, 0.22);
        QPainterPath arc;
        arc.moveTo(x0, endY);
        arc.quadTo((x0 + x1) / 2, endY + 2 * bow, x1, endY);
        arc.quadTo((x0 + x1) / 2, endY + 2 * bow - sign * 2 * thick, x0, endY);
        arc.closeSubpath();
        p.symbol = arc;
        return true;
    };
    return MakeStaffCrops(noveral::NetId::ShortTieNet, options, random, draw,
                          [&](const QRect& box, const Staff&, const Rows& rows) {
                              return CentredSquare(box, rows.Height() + Jitter(random));
                          });
}

// The measure-repeat sign: a slanted bar between two dots, over the middle
// of the staff.
QPainterPath SimileMark(const Staff& staff, std::mt19937& random, double x)
{
    const double sp = staff.sp;
    const double h = sp * UniformReal(random, 1.6, 2.2), slant = h * UniformReal(random, 0.6, 0.9);
    const double thick = sp * UniformReal(random, 0.35, 0.6);
    const double y0 = staff.Y(4) + h / 2, y1 = staff.Y(4) - h / 2;
    QPainterPath p;
    p.moveTo(x, y0);
    p.lineTo(x + slant, y1);
    p.lineTo(x + slant + thick, y1);
    p.lineTo(x + thick, y0);
    p.closeSubpath();
    const double d = sp * UniformReal(random, 0.35, 0.5);
    p.addEllipse(QRectF(x + thick * 0.3 - d * 0.2, staff.Y(3) - d / 2, d, d));
    p.addEllipse(QRectF(x + slant + thick * 0.7 - d * 0.8, staff.Y(5) - d / 2, d, d));
    return p;
}

// The measure repeat (SimileMarkNet: 193) in the dispatcher's window: the
// square of the stave height centred on the sign.
std::vector<Crop> MakeSimileCrops(const Options& options)
{
    std::mt19937 random(options.seed);
    const std::vector<Other> kOthers = {Other::Accidental, Other::Rest, Other::Clef, Other::Head, Other::Barline,
                                        Other::EmptyStaff, Other::Stem, Other::Beam, Other::Letter, Other::TieArc};
    const auto draw = [&](int code, const Staff& staff, double x, Placed& p) {
        if (code == 193)
            p.symbol = SimileMark(staff, random, x);
        else if (Chance(random, 0.2))
            p.symbol = TimeSignature(staff, x, UniformInt(random, 2, 9), Chance(random, 0.5) ? 4 : 8);
        else if (Chance(random, 0.2))
            p.symbol = StemmedNote(staff, random, x, UniformInt(random, -2, 10));
        else
            PlaceOther(staff, random, kOthers, x, p);
        return true;
    };
    return MakeStaffCrops(noveral::NetId::SimileMarkNet, options, random, draw,
                          [&](const QRect& box, const Staff&, const Rows& rows) {
                              return CentredSquare(box, rows.Height() + Jitter(random));
                          });
}

// Fingering digits 1-5 (SingleDigitsNet: 18-22) near a staff in the digit
// test's window: m = 6 max(w, h) + 2, the square of side m / 4 around the
// digit. 171: the digits 0 and 6-9, letters alone and within their words,
// narrow pieces of large title characters, dots, accents and note heads.
std::vector<Crop> MakeSingleDigitCrops(const std::vector<Face>& faces, const Options& options)
{
    std::mt19937 random(options.seed);
    const auto draw = [&](int code, const Staff& staff, double x, Placed& p) {
        const double sp = staff.sp;
        const double y = staff.Y(Chance(random, 0.5) ? UniformInt(random, -7, -3) : UniformInt(random, 11, 15));
        const Face& face = faces[std::size_t(UniformInt(random, 0, int(faces.size()) - 1))];
        const int size = std::max(7, int(sp * UniformReal(random, 1.1, 1.9)));
        if (Chance(random, 0.3)) { // a beam on the staff's side of the digit, as over a tuplet's number
            const double t = sp * UniformReal(random, 0.4, 0.55), gap = sp * UniformReal(random, 0.2, 0.7);
            const double at = y < staff.Y(4) ? y + gap : y - size * 0.75 - gap - t;
            const double a = x - sp * UniformReal(random, 1.0, 3.0), b = x + sp * UniformReal(random, 1.5, 3.5);
            p.others.addPath(SlantedBar(a, b, at, t, UniformReal(random, -0.25, 0.25), x));
        }
        if (code != 171) {
            p.symbol = TextPath(face, size, QString(QChar(char16_t(u'0' + code - 17))), x, y);
        } else {
            switch (UniformInt(random, 0, 5)) {
            case 4: { // a letter of a word (titles, names, tempo words), its neighbours beside it
                static const char* const kWords[] = {"Random", "Dance", "Hymn", "Rondo", "Chorale", "Allegro", "Adagio",
                                                     "Vivace", "Andante", "Piano", "Violin", "Viola", "Soprano",
                                                     "Alto", "Tenor", "Bass", "dolce", "legato", "Ped.", "No."};
                const QString text =
                    QString::fromLatin1(kWords[UniformInt(random, 0, int(std::size(kWords)) - 1)]);
                const int letter = UniformInt(random, 0, int(text.size()) - 1);
                const QFontMetricsF metrics(FontOf(face, size));
                const double before = metrics.horizontalAdvance(text.left(letter));
                const double width = metrics.horizontalAdvance(text.mid(letter, 1));
                QPainterPath word = TextPath(face, size, text, 0, y);
                word.translate(x - before - word.boundingRect().left(), 0);
                p.symbol = word;
                p.box = QRectF(x, y - metrics.capHeight(), std::max(1.0, width), metrics.capHeight());
                return true;
            }
            case 5: { // a narrow piece of a large title character
                static const char kBig[] = "0123456789NoDRC";
                QPainterPath big = TextPath(face, std::max(12, int(sp * UniformReal(random, 2.4, 4.0))),
                                            QString(QChar(kBig[UniformInt(random, 0, int(sizeof kBig) - 2)])), 0, 0);
                const QRectF b = big.boundingRect();
                const double w = sp * UniformReal(random, 0.2, 0.5), h = sp * UniformReal(random, 0.8, 1.4);
                const double px = b.left() + UniformReal(random, 0, std::max(0.0, b.width() - w));
                const double py = b.top() + UniformReal(random, 0, std::max(0.0, b.height() - h));
                big.translate(x - px, y - h - py);
                p.symbol = big;
                p.box = QRectF(x, y - h, w, h);
                return true;
            }
            case 0: {
                static const char kDigits[] = "06789";
                p.symbol = TextPath(face, size, QString(QChar(kDigits[UniformInt(random, 0, 4)])), x, y);
                break;
            }
            case 1: {
                static const char kLetters[] = "pfmsaeoicrtnxz";
                p.symbol = TextPath(face, size, QString(QChar(kLetters[UniformInt(random, 0, 13)])), x, y);
                break;
            }
            case 2: {
                static const int kGlyphs[] = {0x53, 0x51, 0x4D, 0x4F, 0x72, 0x74, 0x76, 0x77};
                p.symbol = AnchoredGlyph(kGlyphs[UniformInt(random, 0, 7)], sp, x, y, Anchor::Bottom);
                break;
            }
            default:
                p.symbol = OtherShape(staff, random, Other::Dot, x);
                p.symbol.translate(0, y - p.symbol.boundingRect().bottom());
                break;
            }
        }
        return true;
    };
    return MakeStaffCrops(noveral::NetId::SingleDigitsNet, options, random, draw,
                          [&](const QRect& ink, const Staff&, const Rows&) {
                              // A thin join that the scan broke leaves the candidate
                              // a piece of the digit: the box loses part of one side.
                              QRect box = ink;
                              if (Chance(random, 0.35)) {
                                  const int dw = int(box.width() * UniformReal(random, 0.15, 0.35));
                                  const int dh = int(box.height() * UniformReal(random, 0.1, 0.25));
                                  switch (UniformInt(random, 0, 3)) {
                                  case 0: box.setLeft(box.left() + dw); break;
                                  case 1: box.setRight(box.right() - dw); break;
                                  case 2: box.setTop(box.top() + dh); break;
                                  default: box.setBottom(box.bottom() - dh); break;
                                  }
                              }
                              const int m = 6 * std::max(box.width(), box.height()) + 2;
                              return noveral::Rect{(2 * box.x() + box.width() - 1) / 2 - m / 8,
                                                   (2 * box.y() + box.height() - 1) / 2 - m / 8, m / 4, m / 4};
                          });
}

// A chord of two to four heads a third apart, its stem, and maybe a dot in
// the space of every head, one dot above the other as engravers stack
// them. The window is centred on the column of dots or on a strip of the
// stacked heads, both of which the wide-stroke finder takes for strokes;
// the stem lies beside it.
void ChordBesideStem(const Staff& staff, std::mt19937& random, double x, Placed& p)
{
    const double sp = staff.sp;
    const bool solid = Chance(random, 0.7), onDots = Chance(random, 0.5);
    const bool dotted = onDots || Chance(random, 0.5);
    const int n = UniformInt(random, 2, 4), low = UniformInt(random, 2 * n - 2, 10);
    const bool up = low > 4 ? !Chance(random, 0.2) : Chance(random, 0.2);
    const double thick = std::max(1.0, sp * UniformReal(random, 0.08, 0.14));
    const double d = sp * UniformReal(random, 0.3, 0.5);
    QPainterPath heads, rest;
    for (int k = 0; k < n; ++k)
        heads.addPath(AnchoredGlyph(solid ? 0x4D : 0x4F, sp, x, staff.Y(low - 2 * k), Anchor::Centre));
    const QRectF hb = heads.boundingRect();
    const double stemX = up ? hb.right() - thick : hb.left();
    const double top = up ? hb.top() - sp * UniformReal(random, 2.5, 3.5) : hb.top() + sp * 0.5;
    const double bottom = up ? hb.bottom() - sp * 0.5 : hb.bottom() + sp * UniformReal(random, 2.5, 3.5);
    rest.addRect(QRectF(stemX, top, thick, bottom - top));
    QPainterPath dots;
    const double dx = hb.right() + sp * UniformReal(random, 0.2, 0.6);
    for (int k = 0; dotted && k < n; ++k) {
        const int pos = low - 2 * k;
        const double dy = staff.Y(pos % 2 ? pos : pos - 1);
        dots.addEllipse(QRectF(dx, dy - d / 2, d, d));
    }
    if (onDots) {
        p.symbol = dots;
        p.others = heads;
        p.others.addPath(rest);
        return;
    }
    p.symbol = heads;
    p.others = dots;
    p.others.addPath(rest);
    // A strip of the heads away from the stem.
    const double w = sp * UniformReal(random, 0.3, 0.5);
    const double left = up ? hb.left() + sp * UniformReal(random, 0, 0.4) : hb.right() - w - sp * UniformReal(random, 0, 0.4);
    p.box = QRectF(left, hb.top() + sp * 0.3, w, hb.height() - sp * 0.6);
}

// Stem middles (StemMiddlesNet: 191) in the stave pass's window: the square
// of side 3 s centred on the stroke. 171: the vertical strokes of other
// shapes (accidentals, clefs, letters, rests), places off stems, and the
// column of dots or heads beside a chord's stem.
std::vector<Crop> MakeStemMiddleCrops(const Options& options)
{
    std::mt19937 random(options.seed);
    const std::vector<Other> kOthers = {Other::Accidental, Other::Rest, Other::Clef, Other::Letter, Other::Head,
                                        Other::Beam,       Other::EmptyStaff, Other::TieArc, Other::Flag};
    const auto draw = [&](int code, const Staff& staff, double x, Placed& p) {
        const double sp = staff.sp;
        if (code == 171) {
            if (Chance(random, 0.2)) { // a chord's dots or heads beside its stem
                ChordBesideStem(staff, random, x, p);
                return true;
            }
            PlaceOther(staff, random, kOthers, x, p);
            if (Chance(random, 0.4)) // a note nearby, its stem outside the window
                p.others.addPath(StemmedNote(staff, random, x + sp * (Chance(random, 0.5) ? -3.6 : 2.5),
                                             UniformInt(random, -2, 10)));
            return true;
        }
        const DrawnNote note = DrawNote(staff, random, x, UniformInt(random, -4, 12), Chance(random, 0.7), 0.2);
        if (note.stem.isEmpty())
            return false;
        p.symbol = note.stem;
        p.others = note.head;
        p.others.addPath(note.rest);
        p.others.addPath(note.dots);
        const QRectF s = note.stem.boundingRect();
        // The stroke the finder traced: the stem, its ends a little off.
        p.box = s.adjusted(0, sp * UniformReal(random, -0.3, 0.6), 0, -sp * UniformReal(random, -0.3, 0.6));
        return true;
    };
    return MakeStaffCrops(noveral::NetId::StemMiddlesNet, options, random, draw,
                          [&](const QRect& box, const Staff& staff, const Rows&) {
                              return CentredSquare(box, 3 * int(staff.sp) + Jitter(random));
                          });
}

// Hollow heads beside a stem at one staff position (StemNotesLinesNet:
// lines, StemNotesSpacesNet: spaces; 169 head, 171 none) in the stem-note
// finder's window: the square of side 2 (3 S / 2) centred on the S-wide
// strip of the head at the stem's side.
std::vector<Crop> MakeStemNoteCrops(noveral::NetId id, const Options& options)
{
    std::mt19937 random(options.seed);
    const bool onLine = id == noveral::NetId::StemNotesLinesNet;
    const auto draw = [&](int code, const Staff& staff, double x, Placed& p) {
        const double sp = staff.sp;
        const bool up = Chance(random, 0.5);
        const double thick = std::max(1.0, sp * UniformReal(random, 0.08, 0.14));
        // The stem spans at least the positions from lo to hi.
        const int pos = 2 * UniformInt(random, -2, 6) + (onLine ? 0 : 1);
        const double stemX = x + sp * 1.3;
        const double y0 = staff.Y(pos - UniformInt(random, 2, 7)), y1 = staff.Y(pos + UniformInt(random, 2, 7));
        const QRectF stem(stemX, y0, thick, y1 - y0);
        const bool left = up ? Chance(random, 0.8) : Chance(random, 0.2); // the head's side of the stem
        auto headAt = [&](int at, bool solid) {
            QPainterPath h = AnchoredGlyph(solid ? 0x4D : 0x4F, sp, 0, staff.Y(at), Anchor::Centre);
            h.translate(left ? stemX + thick - h.boundingRect().right() : stemX - h.boundingRect().left(), 0);
            return h;
        };
        const QPainterPath head = headAt(pos, false);
        const QRectF hb = head.boundingRect();
        AddLedgers(p.others, staff, hb, pos);
        if (code == 169) {
            p.others.addRect(stem);
            p.symbol = head;
        } else if (Chance(random, 0.5)) {
            // The beamed end of a stem: beams across the stem near the
            // position, the white between them, the lines and the stems.
            const int beams = UniformInt(random, 1, 3);
            const double t = sp * UniformReal(random, 0.4, 0.55), gap = sp * UniformReal(random, 0.2, 0.35);
            const double slope = UniformReal(random, -0.2, 0.2);
            const bool down = Chance(random, 0.5); // the beams stacked down from the first
            const double first = staff.Y(pos + UniformInt(random, -2, 2)) + sp * UniformReal(random, -0.3, 0.3);
            const bool toLeft = Chance(random, 0.5), both = Chance(random, 0.4);
            const double reach = sp * UniformReal(random, 1.4, 2.6);
            // The stem ends at its outer beam.
            const double stemLength = sp * UniformReal(random, 2.5, 4.0);
            p.others.addRect(down ? QRectF(stemX, first, thick, stemLength)
                                  : QRectF(stemX, first + t - stemLength, thick, stemLength));
            const double xl = toLeft || both ? stemX - reach : stemX, xr = !toLeft || both ? stemX + thick + reach : stemX + thick;
            for (int k = 0; k < beams; ++k) {
                const double y = first + (down ? 1 : -1) * k * (t + gap);
                // A later beam may stop at this stem.
                const double a = k > 0 && Chance(random, 0.3) ? (toLeft ? xl : stemX) : xl;
                const double b = k > 0 && Chance(random, 0.3) ? (toLeft ? stemX + thick : xr) : xr;
                p.others.addPath(SlantedBar(a, b, y, t, slope, stemX));
            }
            // The group's other stems, from the outer beam through the stack
            // towards their heads.
            for (double sx : {xl, xr - thick}) {
                if (std::abs(sx - stemX) < sp)
                    continue;
                const double yb = first + slope * (sx - stemX);
                const double len = sp * UniformReal(random, 2.0, 3.5);
                p.others.addRect(down ? QRectF(sx, yb, thick, len) : QRectF(sx, yb - len + t, thick, len));
            }
        } else {
            p.others.addRect(stem);
            switch (UniformInt(random, 0, 4)) {
            case 0: break; // the bare stem
            case 1: p.others.addPath(headAt(pos + (Chance(random, 0.5) ? 2 : -2), Chance(random, 0.5))); break;
            case 2: p.others.addPath(headAt(pos + (Chance(random, 0.5) ? 1 : -1), Chance(random, 0.5))); break;
            case 3: // a trill sign over a note, its letters where a head would be
                p.others.addPath(AnchoredGlyph(0x9B, sp, hb.left() + sp * UniformReal(random, -0.6, 0.4),
                                               staff.Y(pos) + sp * UniformReal(random, -0.4, 0.4), Anchor::Centre));
                break;
            default: p.others.addPath(OtherShape(staff, random, Chance(random, 0.5) ? Other::Accidental : Other::Dot,
                                                 left ? hb.left() + sp * 0.1 : hb.left() + sp * 0.3));
                break;
            }
        }
        // The strip of width S at the stem's side of the head.
        const double S = int(sp);
        p.box = QRectF(left ? hb.right() - S : hb.left(), hb.top(), S, hb.height());
        return true;
    };
    return MakeStaffCrops(id, options, random, draw, [&](const QRect& box, const Staff& staff, const Rows&) {
        return CentredSquare(box, 2 * (int(staff.sp) * 3 / 2) + Jitter(random));
    });
}

// Pedal marks (PedalsNet: 158 "Ped", 159 the release star) in the pedal
// recogniser's window: the square of the box's larger side around it,
// grown by an eighth on every side. 171: dynamics, text and marks below the
// staff.
std::vector<Crop> MakePedalCrops(const Options& options)
{
    std::mt19937 random(options.seed);
    const std::vector<Face> faces = TrainingFaces();
    const auto draw = [&](int code, const Staff& staff, double x, Placed& p) {
        const double sp = staff.sp;
        const double y = staff.Y(UniformInt(random, 11, 16));
        if (code != 171) {
            p.symbol = AnchoredGlyph(code == 158 ? 0x59 : 0x4B, sp, x, y, Anchor::Top);
            return true;
        }
        if (Chance(random, 0.75)) {
            static const char* const kWords[] = {"p", "f", "mf", "pp", "sfz", "fp", "mp", "ff", "cresc.", "dim.",
                                                 "a", "s", "z", "m", "*", "+", "rit.", "3", "1", "Pd"};
            const Face& face = faces[std::size_t(UniformInt(random, 0, int(faces.size()) - 1))];
            p.symbol = TextPath(face, std::max(7, int(sp * UniformReal(random, 1.3, 2.6))),
                                QString::fromLatin1(kWords[UniformInt(random, 0, int(std::size(kWords)) - 1)]), x,
                                y + sp * 1.5);
        } else {
            static const int kGlyphs[] = {0x7A, 0x53, 0x51, 0x52, 0x77, 0x79, 0x4D, 0x4F};
            p.symbol = AnchoredGlyph(kGlyphs[UniformInt(random, 0, 7)], sp, x, y, Anchor::Top);
        }
        return true;
    };
    return MakeStaffCrops(noveral::NetId::PedalsNet, options, random, draw, [](const QRect& q, const Staff&, const Rows&) {
        const int w = q.width(), h = q.height(), t = std::max(w, h);
        const int left = w > h ? q.left() : q.left() - (h - w) / 2;
        const int top = w > h ? q.top() - (w - h) / 2 : q.top();
        return noveral::Rect{left - t / 8, top - t / 8, t + 2 * (t / 8), t + 2 * (t / 8)};
    });
}

// Whole notes (97) at staff positions: on lines (WholeNotesOnLineNet),
// in spaces (WholeNotesOnSpaceNet) or anywhere (WholeNotesNet), in the
// whole-note windows: the square of side 2 (3 s / 2) centred on the note.
// 171: half notes with their stems, solid heads, accidentals, rests, C
// signs, letters, words and empty staff at the same places.
std::vector<Crop> MakeWholeNoteCrops(noveral::NetId id, const Options& options)
{
    std::mt19937 random(options.seed);
    const int parity = id == noveral::NetId::WholeNotesOnLineNet ? 0 : id == noveral::NetId::WholeNotesOnSpaceNet ? 1 : -1;
    const std::vector<Face> faces = TrainingFaces();
    const std::vector<Other> kOthers = {Other::Accidental, Other::Rest, Other::EmptyStaff, Other::Letter, Other::Dot,
                                        Other::TieArc,     Other::Stem};
    const auto draw = [&](int code, const Staff& staff, double x, Placed& p) {
        const double sp = staff.sp;
        int pos = UniformInt(random, -5, 13);
        if (parity >= 0 && (pos & 1) != parity)
            ++pos;
        const double y = staff.Y(pos);
        QPainterPath shape;
        if (code != 97 && Chance(random, 0.15)) {
            // A word over or under the staff (tempo, title, lyrics), some part
            // of it where a ring search stands, with no ledger.
            static const char* const kWords[] = {"Andante", "Moderato", "Allegro", "Adagio", "Vivace", "Largo",
                                                 "dolce", "espr.", "cresc.", "poco", "Dance", "Hymn", "No.",
                                                 "Chorale", "Piano", "Violoncello", "Soprano", "do", "la", "mo"};
            const Face& face = faces[std::size_t(UniformInt(random, 0, int(faces.size()) - 1))];
            const int at = Chance(random, 0.6) ? UniformInt(random, -7, -2) : UniformInt(random, 10, 14);
            QPainterPath word = TextPath(face, std::max(7, int(sp * UniformReal(random, 1.2, 2.6))),
                                         QString::fromLatin1(kWords[UniformInt(random, 0, int(std::size(kWords)) - 1)]),
                                         0, 0);
            const QRectF b = word.boundingRect();
            word.translate(x - b.left() - b.width() * UniformReal(random, 0.1, 0.9), staff.Y(at) - b.center().y());
            p.symbol = word;
            p.along = false;
            p.box = QRectF(x - sp * 0.6, staff.Y(at) - sp / 2, sp * 1.2, sp);
            return true;
        }
        if (code == 97) {
            shape = AnchoredGlyph(0x44, sp, x, y, Anchor::Centre);
            if (Chance(random, 0.2)) // a chord neighbour
                p.others.addPath(AnchoredGlyph(0x44, sp, x, staff.Y(pos + (Chance(random, 0.5) ? 2 : -2)), Anchor::Centre));
        } else {
            switch (UniformInt(random, 0, 4)) {
            case 0:
            case 1: shape = StemmedNote(staff, random, x, pos); break;
            case 2: {
                static const int kGlyphs[] = {0x6A, 0x6B, 0x76, 0x72, 0x45, 0x61};
                shape = AnchoredGlyph(kGlyphs[UniformInt(random, 0, 5)], sp, x, y, Anchor::Centre);
                break;
            }
            default:
                PlaceOther(staff, random, kOthers, x, p);
                shape = p.symbol;
                break;
            }
        }
        AddLedgers(p.others, staff, shape.boundingRect(), pos);
        p.symbol = shape;
        if (code != 97 && Chance(random, 0.15)) { // nothing at the position
            p.symbol = QPainterPath();
            p.along = false;
        }
        if (code != 97 && !p.along) // the window where a ring search would stand: at the position
            p.box = QRectF(shape.boundingRect().center().x() - sp * 0.6, y - sp / 2, sp * 1.2, sp);
        return true;
    };
    return MakeStaffCrops(id, options, random, draw, [&](const QRect& box, const Staff& staff, const Rows&) {
        return CentredSquare(box, 2 * (int(staff.sp) * 3 / 2) + Jitter(random));
    });
}

} // namespace

bool MakesCropsFor(noveral::NetId id)
{
    switch (id) {
    case noveral::NetId::AllNet:
    case noveral::NetId::MusicalSymbolsNet:
    case noveral::NetId::NoteheadsNet:
    case noveral::NetId::DotNet:
    case noveral::NetId::NetDigits:
    case noveral::NetId::TimeSignNumbersNet:
    case noveral::NetId::FlagNet:
    case noveral::NetId::TrillNet:
    case noveral::NetId::RestsNet:
    case noveral::NetId::SemicircleTimeSignNet:
    case noveral::NetId::ShortTieNet:
    case noveral::NetId::SimileMarkNet:
    case noveral::NetId::SingleDigitsNet:
    case noveral::NetId::SolidNoteheadsNet:
    case noveral::NetId::StemMiddlesNet:
    case noveral::NetId::StemNotesLinesNet:
    case noveral::NetId::StemNotesSpacesNet:
    case noveral::NetId::PedalsNet:
    case noveral::NetId::WholeNotesOnLineNet:
    case noveral::NetId::WholeNotesOnSpaceNet:
    case noveral::NetId::WholeNotesNet:
        return true;
    default:
        return false;
    }
}

std::vector<Face> FacesOf(noveral::NetId id, bool heldOut)
{
    switch (id) {
    case noveral::NetId::AllNet:
    case noveral::NetId::NetDigits:
    case noveral::NetId::SingleDigitsNet: return heldOut ? HeldOutFaces() : TrainingFaces();
    // Notation only.
    case noveral::NetId::MusicalSymbolsNet:
    case noveral::NetId::SemicircleTimeSignNet:
    case noveral::NetId::StemNotesLinesNet:
    case noveral::NetId::StemNotesSpacesNet: return {};
    // Words of the trill and pedal nets; the letters (DejaVu Serif) among the others' shapes.
    default: return MakesCropsFor(id) ? TrainingFaces() : std::vector<Face>();
    }
}

std::vector<Crop> MakeNetCrops(noveral::NetId id, const Options& options, bool heldOut)
{
    switch (id) {
    case noveral::NetId::AllNet: return MakeTextCrops(FacesOf(id, heldOut), options);
    case noveral::NetId::MusicalSymbolsNet: return MakeNotationCrops(options);
    case noveral::NetId::NoteheadsNet:
    case noveral::NetId::DotNet: return MakeHeadAndDotCrops(id, options);
    case noveral::NetId::NetDigits:
        return MakeDigitCrops(FacesOf(id, heldOut), options, !heldOut);
    case noveral::NetId::TimeSignNumbersNet: return MakeTimeNumberCrops(options);
    case noveral::NetId::FlagNet: return MakeFlagCrops(options);
    case noveral::NetId::TrillNet: return MakeTrillCrops(options);
    case noveral::NetId::RestsNet: return MakeRestCrops(options);
    case noveral::NetId::SemicircleTimeSignNet: return MakeSemicircleCrops(options);
    case noveral::NetId::ShortTieNet: return MakeShortTieCrops(options);
    case noveral::NetId::SimileMarkNet: return MakeSimileCrops(options);
    case noveral::NetId::SingleDigitsNet:
        return MakeSingleDigitCrops(FacesOf(id, heldOut), options);
    case noveral::NetId::SolidNoteheadsNet: return MakeHeadAndDotCrops(id, options);
    case noveral::NetId::StemMiddlesNet: return MakeStemMiddleCrops(options);
    case noveral::NetId::StemNotesLinesNet:
    case noveral::NetId::StemNotesSpacesNet: return MakeStemNoteCrops(id, options);
    case noveral::NetId::PedalsNet: return MakePedalCrops(options);
    case noveral::NetId::WholeNotesOnLineNet:
    case noveral::NetId::WholeNotesOnSpaceNet:
    case noveral::NetId::WholeNotesNet: return MakeWholeNoteCrops(id, options);
    default: return {};
    }
}

// ---------------------------------------------------------------- set files

bool WriteSet(const std::string& path, int classCount, const std::vector<Crop>& crops, std::string* error)
{
    const std::string temp = path + ".part";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) {
            if (error)
                *error = "cannot write " + temp;
            return false;
        }
        const std::int32_t header[5] = {0x5445534E /* NSET */, 1, classCount, std::int32_t(crops.size()), kSide};
        out.write(reinterpret_cast<const char*>(header), sizeof(header));
        for (const Crop& c : crops) {
            out.put(char(c.label));
            out.put(char(c.degraded));
            out.write(reinterpret_cast<const char*>(c.pixels.data()), kPixels);
        }
        if (!out.flush()) {
            if (error)
                *error = "cannot write " + temp;
            return false;
        }
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        if (error)
            *error = "cannot replace " + path;
        return false;
    }
    return true;
}

bool ReadSet(const std::string& path, int& classCount, std::vector<Crop>& crops, std::string* error)
{
    auto fail = [&](const std::string& why) {
        if (error)
            *error = path + ": " + why;
        return false;
    };
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return fail("cannot open");
    std::int32_t header[5] = {};
    if (!in.read(reinterpret_cast<char*>(header), sizeof(header)))
        return fail("short header");
    if (header[0] != 0x5445534E || header[1] != 1 || header[4] != kSide || header[2] < 1 || header[2] > 255 ||
        header[3] < 0 || header[3] > 50000000)
        return fail("not a crop set");
    classCount = header[2];
    crops.clear();
    crops.reserve(std::size_t(header[3]));
    for (std::int32_t i = 0; i < header[3]; ++i) {
        Crop c;
        char pair[2];
        if (!in.read(pair, 2) || !in.read(reinterpret_cast<char*>(c.pixels.data()), kPixels))
            return fail("short set");
        c.label = std::uint8_t(pair[0]);
        c.degraded = std::uint8_t(pair[1]);
        if (c.label >= classCount)
            return fail("label out of range");
        crops.push_back(c);
    }
    return true;
}

// ---------------------------------------------------------------- text pages

std::vector<noveral::Rect> InkBoxes(const noveral::Image& page)
{
    QImage gray(page.Width(), page.Height(), QImage::Format_Grayscale8);
    for (int y = 0; y < page.Height(); ++y)
        std::memcpy(gray.scanLine(y), page.Data() + std::size_t(y) * std::size_t(page.Width()), std::size_t(page.Width()));
    std::vector<noveral::Rect> boxes;
    for (const Component& c : FindComponents(gray))
        boxes.push_back(RectOf(c.left, c.top, c.right, c.bottom));
    return boxes;
}

TextLinePage DrawTextLine(const Face& face, int pixelSize, int words, std::uint32_t seed)
{
    std::mt19937 random(seed);
    static const char* const kWords[] = {"Allegro", "moderato", "sempre", "legato", "Andante", "cantabile",
                                         "dolce", "Presto", "ritardando", "espressivo", "poco", "crescendo",
                                         "Menuetto", "Trio", "Sonate", "Violine", "Klavier", "Largo",
                                         "tranquillo", "marcato", "Vivace", "Adagio", "subito", "Rondo"};
    std::string text;
    for (int i = 0; i < words; ++i) {
        if (i)
            text += ' ';
        text += kWords[UniformInt(random, 0, int(std::size(kWords)) - 1)];
    }
    const QFont font = FontOf(face, pixelSize);
    const std::u32string u32 = QString::fromStdString(text).toStdU32String();
    DrawnWord drawn = DrawWord(u32, font, pixelSize * 0.04, 0.0, pixelSize * 1.0 + 8);
    TextLinePage page;
    page.page = ToNetImage(drawn.gray);
    page.region = {0, 0, drawn.gray.width(), drawn.gray.height()};
    page.text = text;
    return page;
}

} // namespace netsynth
