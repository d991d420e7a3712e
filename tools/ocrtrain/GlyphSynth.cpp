/*
 * Draws words and fragments of music notation as small pictures, cuts them into connected pieces
 * of ink with the program's own component finder, and turns each kept piece into a labelled
 * feature vector for training the character recogniser. A second picture records which character
 * owns each pixel, and the votes of a piece's ink decide whether it becomes a glyph with a label,
 * junk with label -1, or nothing. Labels are indices into one fixed list, and a table maps
 * characters to them. A GlyphSynth object takes its random draws from one generator, so the
 * samples depend on the seed and on the order and arguments of the calls. ReadSample goes the
 * other way and asks the recogniser for the label of a stored sample.
 */
#include "GlyphSynth.h"

#include "ImageEditor/ImageHolders.h"
#include "Recognition/ocr/GlyphComponents.h"
#include "Recognition/ocr/GlyphPicture.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

namespace glyphsynth {

namespace {

// Characters drawn for each label (twins train their lower-case label).
const std::map<std::string, std::u32string>& CharactersByLabel()
{
    // Built on first use and never changed afterwards, so pointers to its entries, as DrawWords
    // keeps them, stay valid. Each character stands under one label only, which makes the reverse
    // search in LabelOfCharacter unambiguous.
    static const std::map<std::string, std::u32string> table = [] {
        std::map<std::string, std::u32string> t;
        // Zero is left out here because it shares the label of the letter o.
        for (char32_t c = U'1'; c <= U'9'; ++c)
            t[std::string(1, char(c))] = std::u32string(1, c);
        for (char32_t c = U'a'; c <= U'z'; ++c)
            t[std::string(1, char(c))] = std::u32string(1, c);
        // Appends to the entries the loop above has made, so it must come after it: "c" then holds
        // c and C.
        for (char32_t c : std::u32string(U"COPSUVWXZ"))
            t[std::string(1, char(c - U'A' + U'a'))] += c;
        // The label "o" ends up with three characters: o, O and 0.
        t["o"] += U'0';
        for (char32_t c : std::u32string(U"ABDEFGHIJKLMNQRTY"))
            t["_" + std::string(1, char(c))] = std::u32string(1, c);
        // Apostrophe, right quote and comma share one label; DrawWords picks evenly among them
        // once the label is drawn.
        t["sa"] = U"'\u2019,";
        t["sd"] = U".";
        t["se"] = U"!";
        t["sf"] = U"%";
        t["sh"] = U"#";
        t["si"] = U":";
        t["sj"] = U";";
        t["sl"] = U"(";
        t["sm"] = U"-";
        t["sn"] = U"&";
        t["sq"] = U"?";
        t["sr"] = U")";
        t["ss"] = U"/";
        t["st"] = U"=";
        t["gs"] = U"\u00DF";
        return t;
    }();
    return table;
}

// Characters whose glyph is one piece of ink: pieces of them are junk.
bool IsOnePiece(char32_t ch)
{
    // The dot of an i or j is a piece of its own, so a separate part of these letters does not
    // mean the glyph is broken.
    if (ch == U'i' || ch == U'j')
        return false;
    // Marks that are not listed, such as the colon, the percent sign or the hyphen, return false,
    // so DrawWords does not turn their untouched pieces into junk.
    return (ch >= U'a' && ch <= U'z') || (ch >= U'A' && ch <= U'Z') || (ch >= U'0' && ch <= U'9') || ch == U'\u00DF' ||
           ch == U'(' || ch == U')' || ch == U'/' || ch == U'&';
}

int UniformInt(std::mt19937& random, int lo, int hi)
{
    return std::uniform_int_distribution<int>(lo, hi)(random);
}

double UniformReal(std::mt19937& random, double lo, double hi)
{
    return std::uniform_real_distribution<double>(lo, hi)(random);
}

// Index drawn by the weights (not normalised).
std::size_t Weighted(std::mt19937& random, const double* weights, std::size_t n)
{
    const double total = std::accumulate(weights, weights + n, 0.0);
    // Walks down the weights, taking each from r until r falls inside one. With weights 65, 60, 8
    // and r = 70, the first leaves 5, which is below 60, so index 1 is drawn.
    double r = UniformReal(random, 0.0, total);
    for (std::size_t i = 0; i < n; ++i) {
        if (r < weights[i])
            return i;
        r -= weights[i];
    }
    // Reached only when rounding leaves r at or past the last weight.
    return n - 1;
}

// A word as running text has them: letters by their frequency in English
// text (per mille), some capitalised, some numbers, marks mostly at the end.
std::u32string TextLikeWord(std::mt19937& random)
{
    static const char32_t kLetters[] = U"etaoinshrdlcumwfgypbvkjxqz";
    // In the order of kLetters, one weight for each of the 26 letters. The sum is 1003 rather than
    // 1000, which does no harm because Weighted adds up the total itself.
    static const double kLetterWeights[] = {127, 91, 82, 75, 70, 67, 63, 61, 60, 43, 40, 28, 28,
                                            24,  24, 22, 20, 20, 19, 15, 10, 8,  2,  2,  1,  1};
    auto letter = [&] { return kLetters[Weighted(random, kLetterWeights, 26)]; };
    // Valid for a to z only, so it has to run before the sharp s and the marks are put into the
    // word.
    auto capital = [&](char32_t c) { return c - U'a' + U'A'; };
    std::u32string word;
    // One draw picks the kind by bands: below 0.06 a number, to 0.065 a lone mark, to 0.09 all
    // capitals, to 0.3 a leading capital, and the rest lower case.
    const double kind = UniformReal(random, 0, 1);
    if (kind < 0.06) { // a number
        const int n = UniformInt(random, 1, 4);
        for (int i = 0; i < n; ++i)
            word += char32_t(U'0' + UniformInt(random, 0, 9));
        if (UniformReal(random, 0, 1) < 0.15)
            word += UniformInt(random, 0, 1) ? U'%' : U'.';
        return word;
    }
    if (kind < 0.065) { // a mark on its own
        static const std::u32string kAlone = U"&/=#-";
        return std::u32string(1, kAlone[std::size_t(UniformInt(random, 0, int(kAlone.size()) - 1))]);
    }
    // The sum of two draws gives 2 to 8 letters, with 4, 5 and 6 the likeliest lengths at 3 in 15
    // each.
    const int n = UniformInt(random, 1, 3) + UniformInt(random, 1, 5);
    for (int i = 0; i < n; ++i)
        word += letter();
    if (kind < 0.09) {
        for (char32_t& c : word)
            c = capital(c);
    } else if (kind < 0.3) {
        word[0] = capital(word[0]);
    }
    // Placed after the capitals are made and never at the first or last letter.
    if (n > 3 && UniformReal(random, 0, 1) < 0.003)
        word[std::size_t(UniformInt(random, 1, n - 2))] = U'\u00DF';
    // One draw serves both marks, so a word gets an apostrophe or a hyphen but not both. The
    // apostrophe goes before the last letter; the hyphen leaves at least two letters on each side,
    // as in "ab-cd" for n = 4.
    const double inner = UniformReal(random, 0, 1);
    if (n > 2 && inner < 0.02)
        word.insert(std::size_t(n - 1), 1, U'\'');
    else if (n > 3 && inner < 0.04)
        word.insert(std::size_t(UniformInt(random, 2, n - 2)), 1, U'-');
    if (UniformReal(random, 0, 1) < 0.01)
        word = U'(' + word + U')';
    static const char32_t kEnds[] = U".,:;!?";
    // The weights add up to 145, matching the chance of 0.145 below, so each one is the mark's
    // share per thousand of the words that get this far: 65 full stops, 60 commas.
    static const double kEndWeights[] = {65, 60, 8, 4, 4, 4};
    if (UniformReal(random, 0, 1) < 0.145)
        word += kEnds[Weighted(random, kEndWeights, 6)];
    return word;
}

// Finds the pixel size that gives the wanted x-height by measuring the face at 100 pixels first.
// If the x-height there is 45 and 18 is wanted, the size is 40. A face that reports no usable
// x-height is taken to have 50, and the size never drops below 4. Hinting is off so that the shape
// scales evenly.
QFont FontOf(const Face& face, double xHeight)
{
    QFont font = QFontDatabase::font(QString::fromStdString(face.family), QString::fromStdString(face.style), 12);
    font.setPixelSize(100);
    font.setKerning(false);
    font.setHintingPreference(QFont::PreferNoHinting);
    const double xh100 = QFontMetricsF(font).xHeight();
    font.setPixelSize(std::max(4, int(std::lround(xHeight * 100.0 / (xh100 > 1 ? xh100 : 50.0)))));
    return font;
}

// Scan-like degradation of a gray picture, then the ink at a jittered level.
std::vector<std::uint8_t> Threshold(const QImage& gray, bool bDegrade, std::mt19937& random)
{
    // Pixels are copied row by row because the rows of a QImage may be padded and so need not lie
    // directly after one another.
    const int w = gray.width(), h = gray.height();
    std::vector<double> v(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y) {
        const uchar* row = gray.constScanLine(y);
        for (int x = 0; x < w; ++x)
            v[std::size_t(y) * w + x] = row[x];
    }
    double level = 128;
    // A clean picture uses no random numbers here and is cut at exactly 128.
    if (bDegrade) {
        const double a = UniformReal(random, 0.0, 0.3); // blur: [a, 1 - 2a, a] both ways
        // The weights add up to 1, so even areas keep their gray value and only edges soften. The
        // horizontal pass writes to t and the vertical pass reads t, so neither reads values it
        // has already changed. Outermost rows and columns lack a neighbour and are skipped by the
        // pass that needs it.
        if (a > 0.02) {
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
        std::normal_distribution<double> noise(0.0, UniformReal(random, 0.0, 22.0));
        for (double& p : v)
            p += noise(random);
        // The limits keep the level between black and white even for an extreme draw. A higher
        // level makes strokes thicker, a lower one thins or breaks them.
        level = std::clamp(128.0 + std::normal_distribution<double>(0.0, 16.0)(random), 90.0, 170.0);
    }
    std::vector<std::uint8_t> ink(v.size());
    for (std::size_t i = 0; i < v.size(); ++i)
        ink[i] = v[i] < level ? 1 : 0;
    return ink;
}

// The box is in pixels of the whole page, which lets DrawWords look up the same pixels in the
// owner picture.
struct Component
{
    int left, top, width, height;
    std::vector<std::uint8_t> ink; // rows of the component's own pixels
};

// The glyph components the program's finder cuts from an ink picture.
std::vector<Component> FindComponents(const std::vector<std::uint8_t>& ink, int w, int h)
{
    auto page = std::make_unique<bv::CImage>(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            page->SetPixel(x, y, ink[std::size_t(y) * w + x]);
    // The page is filled with 1 for ink, and release gives the image away, so page is empty from
    // here on.
    bv::GlyphComponentFinder finder;
    finder.SetImage(page.release());
    finder.Run();
    std::vector<Component> out;
    for (const auto& line : finder.GetLines())
        for (const bv::CBlob& blob : line->components) {
            // The pixels are copied out, so the result does not depend on the finder, which ends
            // with this function. In the blob's picture 0 counts as ink, the reverse of the page,
            // hence the comparison.
            Component c{blob.left, blob.top, blob.width, blob.height, {}};
            c.ink.resize(std::size_t(blob.width) * blob.height);
            for (int y = 0; y < blob.height; ++y)
                for (int x = 0; x < blob.width; ++x)
                    c.ink[std::size_t(y) * blob.width + x] = blob.GetPicture()->GetPixel(x, y) == 0 ? 1 : 0;
            out.push_back(std::move(c));
        }
    return out;
}

} // namespace

// The position in this list is the label number stored in the samples, so a change of order
// changes the meaning of existing labels. Digits take 0 to 8, small letters 9 to 34, capitals with
// a label of their own 35 to 51, marks 52 to 65 and "gs" 66.
const std::vector<std::string>& LeafLabels()
{
    static const std::vector<std::string> labels = [] {
        std::vector<std::string> l;
        for (char c = '1'; c <= '9'; ++c)
            l.emplace_back(1, c);
        for (char c = 'a'; c <= 'z'; ++c)
            l.emplace_back(1, c);
        for (char c : std::string("ABDEFGHIJKLMNQRTY"))
            l.push_back("_" + std::string(1, c));
        for (char c : std::string("adefhijlmnqrst"))
            l.push_back("s" + std::string(1, c));
        l.push_back("gs");
        return l;
    }();
    return labels;
}

// Returns -1 for a name not in the list, including the empty name LabelOfCharacter gives for an
// unknown character. The same -1 marks junk in DrawWords.
int LabelIndex(const std::string& label)
{
    const auto& l = LeafLabels();
    const auto it = std::find(l.begin(), l.end(), label);
    return it == l.end() ? -1 : int(it - l.begin());
}

// Twins come back under their shared label: C gives "c" and 0 gives "o". A character without a
// label gives an empty string.
std::string LabelOfCharacter(char32_t ch)
{
    for (const auto& [label, chars] : CharactersByLabel())
        if (chars.find(ch) != std::u32string::npos)
            return label;
    return {};
}

// The label must be a valid index, so junk (-1) may not be passed. The length test keeps out the
// plain letter "s", and "gs" fails because it starts with g.
bool IsMarkLabel(int label)
{
    const std::string& name = LeafLabels()[std::size_t(label)];
    return name.size() == 2 && name[0] == 's';
}

// Estimates how often each label occurs in running text by counting the characters of 200000 words
// from TextLikeWord. The generator is local and has a fixed seed, so the result does not depend on
// a GlyphSynth and does not disturb its draws. The shares add up to 1.
std::vector<double> TextLabelShares()
{
    std::vector<double> shares(LeafLabels().size(), 0.0);
    std::mt19937 random(1);
    double total = 0;
    for (int n = 0; n < 200000; ++n)
        for (char32_t ch : TextLikeWord(random)) {
            const int label = LabelIndex(LabelOfCharacter(ch));
            if (label >= 0) {
                shares[std::size_t(label)] += 1;
                total += 1;
            }
        }
    for (double& share : shares)
        share /= total;
    return shares;
}

std::vector<Face> TrainingFaces()
{
    struct Family
    {
        const char* name;
        const char* regular;
        const char* italic;
    };
    // Style names must be spelled as the font database lists them, which is why the upright face
    // is "Book" in one family and "Roman" in another. Bold has the same name in all of them and is
    // added below.
    static const Family kFamilies[] = {
        {"Nimbus Roman", "Regular", "Italic"},     {"Nimbus Sans", "Regular", "Italic"},
        {"C059", "Roman", "Italic"},               {"TeX Gyre Termes", "Regular", "Italic"},
        {"TeX Gyre Schola", "Regular", "Italic"},  {"TeX Gyre Pagella", "Regular", "Italic"},
        {"DejaVu Serif", "Book", "Italic"},        {"DejaVu Sans", "Book", "Oblique"},
        {"Liberation Serif", "Regular", "Italic"}, {"Liberation Sans", "Regular", "Italic"},
    };
    std::vector<Face> faces;
    for (const Family& f : kFamilies) {
        faces.push_back({f.name, f.regular, false, false});
        faces.push_back({f.name, "Bold", false, true});
        faces.push_back({f.name, f.italic, true, false});
    }
    return faces;
}

const char* HeldOutFamily()
{
    return "FreeSerif";
}

std::vector<Face> HeldOutFaces()
{
    return {{HeldOutFamily(), "Regular", false, false},
            {HeldOutFamily(), "Bold", false, true},
            {HeldOutFamily(), "Italic", true, false}};
}

// An unknown family has an empty style list, so its faces are reported too. Worth calling before
// drawing, since FontOf would otherwise get a substitute font without any error.
std::vector<std::string> MissingFaces(const std::vector<Face>& faces)
{
    std::vector<std::string> missing;
    for (const Face& face : faces) {
        const QStringList styles = QFontDatabase::styles(QString::fromStdString(face.family));
        if (!styles.contains(QString::fromStdString(face.style)))
            missing.push_back(face.family + " " + face.style);
    }
    return missing;
}

// Expects nWidth * nHeight values row by row, 1 for ink, as Component holds them. The extractor
// works through a pointer to picture, and its features must be prepared before they are computed.
std::array<std::int16_t, bv::kGlyphFeatureCount> FeaturesOfInk(const std::vector<std::uint8_t>& ink, int nWidth,
                                                                 int nHeight)
{
    bv::CImage glyph(nWidth, nHeight);
    for (int y = 0; y < nHeight; ++y)
        for (int x = 0; x < nWidth; ++x)
            glyph.SetPixel(x, y, ink[std::size_t(y) * nWidth + x]);
    bv::CNormalizedPictureInterface picture;
    picture.Attach(&glyph, bv::CRect(0, 0, nWidth, nHeight), 0, 0);
    bv::GlyphFeatureExtractor extractor;
    extractor.picture = &picture;
    extractor.PrepareGlyphFeatures();
    bv::CVector features(bv::kGlyphFeatureCount);
    int w = 0, h = 0;
    extractor.ComputeGlyphFeatures(bv::kGlyphFeatureCount, features, w, h);
    std::array<std::int16_t, bv::kGlyphFeatureCount> out{};
    for (int i = 0; i < bv::kGlyphFeatureCount; ++i)
        out[std::size_t(i)] = static_cast<std::int16_t>(features[i]);
    return out;
}

// Turns the stored 16-bit features back into the vector type the recogniser takes, in the same
// order.
bv::CVector VectorOf(const Sample& sample)
{
    bv::CVector v(bv::kGlyphFeatureCount);
    for (int j = 0; j < bv::kGlyphFeatureCount; ++j)
        v[j] = sample.features[std::size_t(j)];
    return v;
}

// Returns a name from LeafLabels, or "*" when the recogniser rejects the sample. There are two
// ways to be rejected: the classifier answers "*" itself, or its answer fails the envelope check
// of the class.
std::string ReadSample(bv::CharacterRecognizer& recognizer, const Sample& sample)
{
    const bv::CVector v = VectorOf(sample);
    std::string got = bv::ClassifyFeatures(recognizer, v).ToStdString();
    // The recogniser answers the sharp s with a single byte, translated here to its label name.
    // The cast is needed because char may be signed, and 0xA7 would then compare as negative.
    if (got.size() == 1 && static_cast<unsigned char>(got[0]) == 0xA7)
        return "gs";
    if (got[0] == '*')
        return "*";
    // A name is passed as prefix and last character: "_A" as '_' and 'A', "e" as 0 and 'e'. A true
    // result means the sample lies outside the class.
    if (bv::CheckClassEnvelope(recognizer, v, got.size() == 1 ? 0 : got[0], got.back()))
        return "*";
    return got;
}

GlyphSynth::GlyphSynth(std::uint32_t seed) : m_random(seed) {}

// Draws one page per word and appends its samples to out without clearing it. nFace must be a
// valid index into faces and is stored in each sample. A word can give fewer samples than it has
// characters, as broken or touching ones get no label.
void GlyphSynth::DrawWords(const std::vector<Face>& faces, int nFace, int nWords, const Options& options, bool bJunk,
                           std::vector<Sample>& out)
{
    const Face& face = faces[std::size_t(nFace)];
    const auto& byLabel = CharactersByLabel();
    std::vector<const std::u32string*> pools;
    for (const auto& entry : byLabel)
        pools.push_back(&entry.second);
    for (int n = 0; n < nWords; ++n) {
        const double xHeight = UniformReal(m_random, options.minXHeight, options.maxXHeight);
        const QFont font = FontOf(face, xHeight);
        const QFontMetricsF metrics(font);
        // A word of characters drawn evenly over the labels, or as text has them.
        std::u32string word;
        if (options.textLike) {
            word = TextLikeWord(m_random);
        } else {
            const int nLength = UniformInt(m_random, 2, 7);
            for (int i = 0; i < nLength; ++i) {
                // Drawing the label first and then one of its characters keeps the labels even: o,
                // O and 0 together come up as often as x and X together.
                const std::u32string& pool = *pools[std::size_t(UniformInt(m_random, 0, int(pools.size()) - 1))];
                word += pool[std::size_t(UniformInt(m_random, 0, int(pool.size()) - 1))];
            }
        }
        // Decided once for the whole word, so its characters are either all set tight or all set
        // apart.
        const bool bTouching = UniformReal(m_random, 0, 1) < options.touchingChance;
        // Leaves white around the word so that the slight rotation and the blur do not push ink
        // over the page edge. An x-height of 20 gives 18 pixels.
        const double margin = 0.6 * xHeight + 6;
        std::vector<QPainterPath> paths;
        double x = margin;
        const double baseline = margin + metrics.ascent();
        for (char32_t ch : word) {
            const QString s = QString::fromUcs4(&ch, 1);
            QPainterPath path;
            path.addText(x, baseline, font, s);
            paths.push_back(path);
            // A negative spacing lets neighbours overlap. At an x-height of 20 they move up to 3
            // pixels into each other, while the normal gap is 1.6 to 7 pixels.
            const double spacing = bTouching ? -UniformReal(m_random, 0.0, 0.15) * xHeight
                                             : UniformReal(m_random, 0.08, 0.35) * xHeight;
            x += metrics.horizontalAdvance(s) + spacing;
        }
        const int w = int(x + margin), h = int(baseline + metrics.descent() + margin);
        QTransform transform;
        if (options.degrade) {
            // Turns the word about the centre of the page. Qt applies the last step to the points
            // first: the centre goes to the origin, the rotation follows, then the move back.
            transform.translate(w / 2.0, h / 2.0);
            transform.rotate(UniformReal(m_random, -1.5, 1.5));
            transform.translate(-w / 2.0, -h / 2.0);
        }
        QImage gray(w, h, QImage::Format_Grayscale8);
        gray.fill(255);
        // Which character owns each pixel.
        QImage owner(w, h, QImage::Format_Grayscale8);
        // 255 means no character. The words made here have at most 12 characters, so an index
        // never reaches that value.
        owner.fill(255);
        {
            QPainter painter(&gray);
            painter.setRenderHint(QPainter::Antialiasing, true);
            QPainter ownerPainter(&owner);
            // Smoothing would mix an index with the background at the edges and so name a wrong
            // character; without it each pixel holds an exact index. Where characters overlap, the
            // later one owns the pixel.
            ownerPainter.setRenderHint(QPainter::Antialiasing, false);
            for (std::size_t i = 0; i < paths.size(); ++i) {
                const QPainterPath p = transform.map(paths[i]);
                painter.fillPath(p, Qt::black);
                ownerPainter.fillPath(p, QColor(int(i), int(i), int(i)));
            }
        }
        const std::vector<std::uint8_t> ink = Threshold(gray, options.degrade, m_random);
        std::vector<Component> components = FindComponents(ink, w, h);

        // Votes of each component's ink for the characters.
        const std::size_t nChars = word.size();
        // owned lists, for each character, the components that voted mostly for it, and ownedInk
        // adds up their whole ink. votesOf holds the ink of each component, not only the votes of
        // the winner.
        std::vector<std::vector<int>> owned(nChars);
        std::vector<int> ownedInk(nChars, 0);
        std::vector<int> votesOf(components.size(), 0);
        std::vector<bool> touching(components.size(), false);
        for (std::size_t c = 0; c < components.size(); ++c) {
            const Component& comp = components[c];
            std::vector<int> votes(nChars, 0);
            int total = 0;
            for (int y = 0; y < comp.height; ++y)
                for (int xx = 0; xx < comp.width; ++xx) {
                    if (!comp.ink[std::size_t(y) * comp.width + xx])
                        continue;
                    ++total;
                    // Ink that blur or noise has put outside the outlines finds 255 here: it
                    // counts in total but votes for nobody.
                    const int o = owner.constScanLine(comp.top + y)[comp.left + xx];
                    if (o < int(nChars))
                        ++votes[std::size_t(o)];
                }
            const auto best = std::max_element(votes.begin(), votes.end());
            // A speck without any vote belongs to no character and is not marked as touching, so
            // it never becomes a sample, not even junk.
            if (total == 0 || *best == 0)
                continue;
            int second = 0;
            for (std::size_t i = 0; i < nChars; ++i)
                if (int(i) != int(best - votes.begin()))
                    second = std::max(second, votes[i]);
            // A component counts as touching when a second character holds more than 15 % of its
            // ink. With 200 pixels of ink, 40 for the runner-up is touching and 25 is not.
            touching[c] = second > 0.15 * total;
            owned[std::size_t(best - votes.begin())].push_back(int(c));
            ownedInk[std::size_t(best - votes.begin())] += total;
            votesOf[c] = total;
        }
        std::vector<bool> used(components.size(), false);
        auto keepGlyph = [&](std::size_t c, int label) {
            const Component& comp = components[c];
            Sample s;
            s.label = label;
            s.face = nFace;
            s.italic = face.italic;
            s.degraded = options.degrade;
            s.features = FeaturesOfInk(comp.ink, comp.width, comp.height);
            out.push_back(s);
            used[c] = true;
        };
        for (std::size_t i = 0; i < nChars; ++i) {
            auto& list = owned[i];
            // Largest first, so the front is the main piece.
            std::sort(list.begin(), list.end(), [&](int a, int b) { return votesOf[a] > votesOf[b]; });
            const int label = LabelIndex(LabelOfCharacter(word[i]));
            if (list.empty() || label < 0)
                continue;
            const int main = list.front();
            // The main piece must hold nearly all the ink of its character. With 190 of 200 pixels
            // it keeps the label and the small rest is dropped. An i cut into a stem of 100 and a
            // dot of 20 fails, as 100 is below 102, and gives no sample at all.
            if (!touching[std::size_t(main)] && votesOf[main] >= 0.85 * ownedInk[i]) {
                keepGlyph(std::size_t(main), label);
            } else if (bJunk && IsOnePiece(word[i])) {
                // Only pieces with at least a tenth of the ink are worth keeping as junk. If 200
                // pixels break into 120, 70 and 10, the first two are kept and the last is
                // dropped.
                for (int c : list)
                    if (!touching[std::size_t(c)] && !used[std::size_t(c)] && votesOf[c] >= 0.1 * ownedInk[i])
                        keepGlyph(std::size_t(c), -1);
            }
        }
        // Joined characters are kept as junk too, whatever characters they hold.
        if (bJunk)
            for (std::size_t c = 0; c < components.size(); ++c)
                if (touching[c] && !used[c])
                    keepGlyph(c, -1);
    }
}

// Draws one shape per page and adds a sample for each component found, so the number of samples
// can differ from nCount. Only the degraded flag and the features are set; the other fields keep
// the defaults of Sample.
void GlyphSynth::DrawMusicJunk(int nCount, const Options& options, std::vector<Sample>& out)
{
    for (int n = 0; n < nCount; ++n) {
        const double space = UniformReal(m_random, options.minXHeight, options.maxXHeight * 1.2); // staff space
        const int w = int(space * 5 + 20), h = int(space * 5 + 20);
        QImage gray(w, h, QImage::Format_Grayscale8);
        gray.fill(255);
        {
            QPainter p(&gray);
            p.setRenderHint(QPainter::Antialiasing, true);
            p.setPen(Qt::NoPen);
            p.setBrush(Qt::black);
            const QPointF c(w / 2.0, h / 2.0);
            // Thickness of thin lines, in proportion to the staff space but at least one pixel, so
            // that stems do not vanish at small sizes.
            const double line = std::max(1.0, space * UniformReal(m_random, 0.1, 0.18));
            switch (UniformInt(m_random, 0, 4)) {
            case 0: { // note head with stem
                p.save();
                p.translate(c);
                p.rotate(-20);
                p.drawEllipse(QPointF(0, 0), space * 0.65, space * 0.45);
                p.restore();
                const bool up = UniformInt(m_random, 0, 1) != 0;
                // A stem going up stands at the right of the head, a stem going down at the left.
                const double sx = c.x() + (up ? space * 0.55 : -space * 0.55);
                p.drawRect(QRectF(sx - line / 2, up ? c.y() - space * 3.2 : c.y(), line, space * 3.2));
                break;
            }
            case 1: { // a piece of beam
                QPolygonF beam;
                // Half the rise of the beam: the left end moves by -slope and the right end by
                // +slope. Both long edges move alike, so the beam stays half a space thick
                // measured vertically.
                const double slope = UniformReal(m_random, -0.4, 0.4) * space;
                const double len = space * UniformReal(m_random, 1.5, 3.5);
                beam << QPointF(c.x() - len / 2, c.y() - slope) << QPointF(c.x() + len / 2, c.y() + slope)
                     << QPointF(c.x() + len / 2, c.y() + slope + space * 0.5)
                     << QPointF(c.x() - len / 2, c.y() - slope + space * 0.5);
                p.drawPolygon(beam);
                break;
            }
            case 2: { // slur or tie
                QPen pen(Qt::black, line * 1.5);
                // The only shape drawn as a line instead of filled. Pen and brush need no
                // restoring, since the painter ends with this page.
                p.setPen(pen);
                p.setBrush(Qt::NoBrush);
                const double len = space * UniformReal(m_random, 1.5, 4.0);
                // Qt counts arc angles in sixteenths of a degree. The arc runs from 20 to 160
                // degrees, bending upwards, or from 200 to 340, bending downwards.
                p.drawArc(QRectF(c.x() - len / 2, c.y() - space * 0.6, len, space * 1.2),
                          UniformInt(m_random, 0, 1) ? 20 * 16 : 200 * 16, 140 * 16);
                break;
            }
            case 3: { // flag
                QPainterPath flag;
                // The first curve runs down the outer edge to the tip and the second returns to
                // the stem on the inner side; filling closes the gap along the stem.
                flag.moveTo(c.x(), c.y() - space * 1.5);
                flag.cubicTo(c.x() + space * 0.2, c.y() - space * 0.5, c.x() + space * 1.2, c.y(), c.x() + space * 0.6,
                             c.y() + space * 1.5);
                flag.cubicTo(c.x() + space * 0.9, c.y() + space * 0.2, c.x() + space * 0.3, c.y() - space * 0.3,
                             c.x(), c.y() - space * 0.5);
                p.drawPath(flag);
                p.drawRect(QRectF(c.x() - line, c.y() - space * 1.5, line, space * 2.5));
                break;
            }
            default: { // a stroke at a random angle
                p.save();
                p.translate(c);
                p.rotate(UniformReal(m_random, 0, 180));
                // The stroke is two spaces long but starts 0.6 to 1.6 spaces before the centre, so
                // its position varies as well as its angle.
                p.drawRect(QRectF(-space * UniformReal(m_random, 0.6, 1.6), -line, space * 2.0, line * 2));
                p.restore();
                break;
            }
            }
        }
        // The painter has ended with the block above, so the picture is complete before it is
        // read.
        const std::vector<std::uint8_t> ink = Threshold(gray, options.degrade, m_random);
        for (const Component& comp : FindComponents(ink, w, h)) {
            Sample s;
            s.degraded = options.degrade;
            s.features = FeaturesOfInk(comp.ink, comp.width, comp.height);
            out.push_back(s);
        }
    }
}

} // namespace glyphsynth
