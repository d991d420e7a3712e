#include "OcrTestSupport.h"
#include "GlyphFeatureDump.h"
#include "Recognition/ocr/GlyphComponents.h"
#include "Recognition/ocr/SvmTree.h"
#include "Recognition/ocr/TextAssembler.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>

#include <memory>
#include <string>
#include <vector>

using namespace bv;
using ocrtest::BlankPage;
using ocrtest::FillBox;
using ocrtest::Fresh;
using ocrtest::Reader;
using ocrtest::Texts;

namespace {

// One character drawn in Nimbus Roman, cut to its ink box.
std::unique_ptr<CImage> DrawCharacter(const char* pszText, int nPixelSize, int& nInk)
{
    ocrtest::EnsureApp();
    QImage img(200, 200, QImage::Format_Grayscale8);
    img.fill(255);
    {
        QPainter painter(&img);
        QFont font = QFontDatabase::font("Nimbus Roman", "Regular", 12);
        font.setPixelSize(nPixelSize);
        font.setStyleStrategy(QFont::NoAntialias);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(40, 140, QString::fromUtf8(pszText));
    }
    int l = 200, t = 200, r = -1, b = -1;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 200; ++x)
            if (img.pixelColor(x, y).value() < 128) {
                l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), b = std::max(b, y);
            }
    if (r < 0)
        return nullptr;
    auto page = BlankPage(r - l + 1, b - t + 1);
    nInk = 0;
    for (int y = t; y <= b; ++y)
        for (int x = l; x <= r; ++x)
            if (img.pixelColor(x, y).value() < 128) {
                page->SetPixel(x - l, y - t, 1);
                ++nInk;
            }
    return page;
}

} // namespace

TEST(CharacterReader, MarksByShape)
{
    // A solid 6 x 6 blob is a period, a solid 12 x 4 bar a dash, both filed
    // at their page place; a small thin glyph is rejected.
    const struct
    {
        int w, h;
        const char* pszText;
        double score;
        int nGroup;
    } cases[] = {{6, 6, ".", 0.25, 1}, {12, 4, "-", 0.25, 1}, {2, 5, "*", 0.0, -1}, {7, 3, "-", 0.25, 1}};
    for (const auto& c : cases) {
        CharacterRecognizer& reader = Reader();
        reader.SetPageImage(nullptr, 10, 20);
        auto pic = BlankPage(c.w, c.h);
        FillBox(*pic, 0, 0, c.w, c.h);
        CharacterResult glyph = Fresh(c.w * c.h);
        EXPECT_DOUBLE_EQ(reader.AddGlyph(pic.get(), CRect(100, 50, 100 + c.w, 50 + c.h), glyph, true), c.score)
            << c.w << "x" << c.h;
        ASSERT_EQ(reader.results.symbols.size(), 1u);
        const CharacterResult& s = reader.results.symbols.front();
        EXPECT_STREQ(s.Recognized.GetString(), c.pszText);
        EXPECT_EQ(s.Group, c.nGroup);
        EXPECT_EQ(s.rect, CRect(110, 70, 110 + c.w, 70 + c.h));
    }
}

TEST(CharacterReader, MergedUmlautDotsAreNeverFiled)
{
    CharacterRecognizer& reader = Reader();
    auto pic = BlankPage(6, 6);
    FillBox(*pic, 0, 0, 6, 6);
    CharacterResult glyph = Fresh(36, 0);
    EXPECT_EQ(reader.AddGlyph(pic.get(), CRect(0, 0, 6, 6), glyph, true), -1);
    EXPECT_TRUE(reader.results.symbols.empty());
}

TEST(CharacterReader, UmlautLettersAndPlainLetters)
{
    const struct
    {
        const char* pszDrawn;
        int nUmlaut;
        std::string expected;
    } cases[] = {{"o", 8, "\x9A"}, {"e", 8, "e"}, {"o", -1, "o"}, {"a", 8, "\x8A"}, {"u", 8, "\x9F"}};
    for (const auto& c : cases) {
        int nInk = 0;
        auto pic = DrawCharacter(c.pszDrawn, 48, nInk);
        ASSERT_TRUE(pic) << "Nimbus Roman is missing (tools/setup.sh installs fonts-urw-base35)";
        CharacterRecognizer& reader = Reader();
        CharacterResult glyph = Fresh(nInk, c.nUmlaut);
        const CRect box(30, 40, 30 + pic->GetWidth(), 40 + pic->GetHeight());
        EXPECT_DOUBLE_EQ(reader.AddGlyph(pic.get(), box, glyph, true), 1.0) << c.pszDrawn;
        EXPECT_EQ(Texts(reader.results.symbols), std::vector<std::string>{c.expected}) << c.pszDrawn;
        EXPECT_EQ(reader.results.symbols.front().rect, box);
    }
}

TEST(CharacterReader, UnreadGlyphsAndLeftToRightFiling)
{
    CharacterRecognizer& reader = Reader();
    reader.SetPageImage(nullptr, 5, 0);
    CharacterResult unread = Fresh(10);
    reader.AddUnreadGlyph(CRect(50, 0, 60, 10), unread);
    auto pic = BlankPage(6, 6);
    FillBox(*pic, 0, 0, 6, 6);
    for (int left : {20, 50, 80}) {
        CharacterResult glyph = Fresh(36);
        reader.AddGlyph(pic.get(), CRect(left, 0, left + 6, 6), glyph, true);
    }
    std::vector<int> lefts;
    for (const CharacterResult& s : reader.results.symbols)
        lefts.push_back(s.rect.left);
    EXPECT_EQ(lefts, (std::vector<int>{25, 55, 55, 85}));
    EXPECT_EQ(Texts(reader.results.symbols), (std::vector<std::string>{".", "*", ".", "."}));
    auto it = std::next(reader.results.symbols.begin());
    EXPECT_EQ(it->Group, -1);
}

TEST(CharacterReader, CountInkOverABox)
{
    auto page = BlankPage(40, 30);
    FillBox(*page, 10, 5, 8, 6);
    EXPECT_EQ(CharacterRecognizer::CountInk(page.get(), CRect(0, 0, 8, 6), 10, 5), 48);
    EXPECT_EQ(CharacterRecognizer::CountInk(page.get(), CRect(0, 0, 4, 4), 8, 3), 4);
    EXPECT_EQ(CharacterRecognizer::CountInk(page.get(), CRect(0, 0, 100, 100), -5, -5), 48);
    EXPECT_EQ(CharacterRecognizer::CountInk(nullptr, CRect(0, 0, 4, 4), 0, 0), 0);
}

TEST(CharacterReader, WideRejectedGlyphsAreSplit)
{
    // A speckled pattern the classifier rejects, 30 high: 14 wide it stays
    // whole, 20 wide it is split at its middle and the halves filed; split
    // into more than 6 pieces it is one rejected character again.
    auto speckle = [](int w) {
        auto pic = BlankPage(w, 30);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < w; ++x)
                if ((x * 7 + y * 13) % 5 < 2)
                    pic->SetPixel(x, y, 1);
        return pic;
    };
    const struct
    {
        int w;
        std::vector<int> widths;
    } cases[] = {{14, {14}}, {20, {9, 11}}, {40, {9, 10, 10, 11}}, {120, {120}}};
    for (const auto& c : cases) {
        CharacterRecognizer& reader = Reader();
        auto pic = speckle(c.w);
        CharacterResult glyph = Fresh(CharacterRecognizer::CountInk(pic.get(), CRect(0, 0, c.w, 30), 0, 0));
        reader.AddGlyph(pic.get(), CRect(0, 0, c.w, 30), glyph, true);
        std::vector<int> widths;
        for (const CharacterResult& s : reader.results.symbols)
            widths.push_back(s.rect.Width());
        EXPECT_EQ(widths, c.widths) << c.w;
        if (c.widths.size() == 1) {
            EXPECT_LT(reader.results.symbols.front().Group, 0) << c.w;
            EXPECT_EQ(reader.results.symbols.front().rect, CRect(0, 0, c.w, 30));
        }
    }
}

namespace {

// A line of text drawn on a bilevel page, read through the component
// finder, the character reading and the text pass.
OcrResults ReadDrawnLine(const char* pszText, int nPixelSize, const char* pszFamily = "Nimbus Roman")
{
    ocrtest::EnsureApp();
    EXPECT_TRUE(QFontDatabase::hasFamily(pszFamily)) << pszFamily << " is missing (tools/setup.sh installs the fonts)";
    const int W = 900, H = 120;
    QImage img(W, H, QImage::Format_Grayscale8);
    img.fill(255);
    {
        QPainter painter(&img);
        QFont font = QFontDatabase::font(pszFamily, "Regular", 12);
        font.setPixelSize(nPixelSize);
        font.setStyleStrategy(QFont::NoAntialias);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(30, 80, pszText);
    }
    auto page = BlankPage(W, H);
    auto copy = BlankPage(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (img.pixelColor(x, y).value() < 128) {
                page->SetPixel(x, y, 1);
                copy->SetPixel(x, y, 1);
            }
    CharacterRecognizer& reader = Reader();
    reader.SetPageImage(page.get(), 0, 0);
    GlyphComponentFinder finder;
    finder.SetImage(copy.release());
    finder.Run();
    for (const auto& line : finder.GetLines())
        for (const CBlob& blob : line->components) {
            auto ink = glyphpbm::InkPicture(blob);
            CharacterResult glyph = Fresh(blob.countBlack, blob.umlautOffset);
            reader.AddGlyph(ink.get(), CRect(blob.left, blob.top, blob.left + blob.width, blob.top + blob.height),
                            glyph, true);
        }
    TextAssembler assembler(reader);
    assembler.SetArea(CRect(0, 0, W, H));
    assembler.Run();
    reader.SetPageImage(nullptr, 0, 0);
    return reader.results;
}

} // namespace

TEST(CharacterReader, DrawnLineReadsBackAsWords)
{
    // "Allegro  mf  cresc." on a bilevel page. In Nimbus Roman at 48 px and
    // above the words read back exactly. Smaller, the period lies farther
    // from the "c" than 1.9 times the word's usual letter gap and at least
    // 0.3 of its mean width, so the word-gap rule makes it a word of its own,
    // which is no word and is dropped; the line keeps it.
    // FreeSerif is the family held out of the classifier's training.
    const struct
    {
        int size;
        const char* last;
        const char* family = "Nimbus Roman";
    } cases[] = {{48, "cresc."}, {56, "cresc."}, {64, "cresc."},         {28, "cresc"},
                 {40, "cresc"},  {44, "cresc"},  {48, "cresc.", "FreeSerif"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.family);
        const OcrResults results = ReadDrawnLine("Allegro    mf    cresc.", c.size, c.family);
        EXPECT_EQ(Texts(results.words), (std::vector<std::string>{"Allegro", "mf", c.last})) << c.size;
        ASSERT_EQ(results.lineResults.size(), 1u) << c.size;
        EXPECT_EQ(results.linesInfo.size(), 1u) << c.size;
        EXPECT_STREQ(results.lineResults.front().results.back().Recognized.GetString(), ".") << c.size;
    }
}
