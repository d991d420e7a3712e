// Readings that go back to the page picture: a broken glyph read again in
// its box, rejected neighbours read as one character, short and descending
// letters read again; and the piece limit of a split glyph. The letters are
// drawn in Nimbus Roman, one of the faces the classifier was trained on.
#include "DrawnPage.h"
#include "OcrTestSupport.h"
#include "Recognition/ocr/GlyphComponents.h"
#include "Recognition/ocr/SvmTree.h"
#include "Recognition/ocr/TextAssembler.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace bv;
using ocrtest::BlankPage;
using ocrtest::DrawnPage;
using ocrtest::Fresh;
using ocrtest::Reader;
using ocrtest::Texts;

namespace {

// The drawn page's ink inside the rectangle as a picture of its own (ink as
// 1 bits); the ink outside the rectangle is left out.
std::unique_ptr<CImage> Picture(const DrawnPage& page, const CRect& rect)
{
    auto pic = BlankPage(rect.Width(), rect.Height());
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = rect.left; x < rect.right; ++x)
            if (page.IsInk(x, y))
                pic->SetPixel(x - rect.left, y - rect.top, 1);
    return pic;
}

int Ink(const CImage& pic)
{
    return CharacterRecognizer::CountInk(&pic, CRect(0, 0, pic.GetWidth(), pic.GetHeight()), 0, 0);
}

CharacterResult Scripted(const char* pszText, const CRect& rect, int nGroup, int nCountBlack)
{
    CharacterResult r;
    r.Recognized = pszText;
    r.rect = rect;
    r.Group = nGroup;
    r.countBlack = nCountBlack;
    return r;
}

void File(CharacterRecognizer& reader, const CharacterResult& r)
{
    auto& symbols = reader.results.symbols;
    auto it = std::find_if(symbols.begin(), symbols.end(),
                           [&](const CharacterResult& x) { return x.rect.left > r.rect.left; });
    symbols.insert(it, r);
}

void RunAssembler(CharacterRecognizer& reader, int nWidth, int nHeight)
{
    TextAssembler assembler(reader);
    assembler.SetArea(CRect(0, 0, nWidth, nHeight));
    assembler.Run();
}

} // namespace

TEST(CharacterReader, SevenReadPiecesMakeOneRejectedCharacter)
{
    // A glyph holding a row of letters 4 pixels apart is rejected whole and
    // split until every piece reads. Six read pieces are filed as they are;
    // seven make one rejected character with the glyph's box.
    DrawnPage probe(200, 120);
    probe.Text(20, 80, "o", 40, "Nimbus Roman");
    const CRect one = probe.InkBox(CRect(0, 0, 200, 120));
    ASSERT_GT(one.Width(), 10) << "Nimbus Roman is missing (tools/setup.sh installs fonts-urw-base35)";
    for (const int n : {6, 7}) {
        DrawnPage page(600, 120);
        for (int i = 0; i < n; ++i)
            page.Text(20 + i * (one.Width() + 4), 80, "o", 40, "Nimbus Roman");
        const CRect box = page.InkBox(CRect(0, 0, 600, 120));
        auto pic = Picture(page, box);
        CharacterRecognizer& reader = Reader();
        reader.SetPageImage(nullptr, 3, 5);
        CharacterResult glyph = Fresh(Ink(*pic));
        const CRect filed(100, 10, 100 + box.Width(), 10 + box.Height());
        EXPECT_DOUBLE_EQ(reader.AddGlyph(pic.get(), filed, glyph, true), 1.0) << n << ": every piece read";
        const CharacterResultList& symbols = reader.results.symbols;
        if (n == 6) {
            EXPECT_EQ(Texts(symbols), std::vector<std::string>(6, "o"));
            int nLeft = -1;
            for (const CharacterResult& s : symbols) {
                EXPECT_GT(s.Group, 0);
                EXPECT_GT(s.rect.left, nLeft) << "filed left to right";
                EXPECT_GE(s.rect.left, filed.left + 3);
                EXPECT_LE(s.rect.right, filed.right + 3);
                nLeft = s.rect.left;
            }
        } else {
            ASSERT_EQ(symbols.size(), 1u);
            EXPECT_EQ(symbols.front().Group, -1);
            EXPECT_EQ(symbols.front().rect, CRect(103, 15, 103 + box.Width(), 15 + box.Height()));
        }
    }
}

TEST(CharacterReader, ABrokenGlyphIsReadAgainOnThePage)
{
    // The component is an "e" whose middle band is missing (a broken glyph
    // whose other pieces lie inside its box); the classifier rejects it. The
    // page picture holds the letter whole: read there it is "e", with
    // Group 3 and the page's ink. Without a page picture it stays rejected.
    DrawnPage page(200, 120);
    page.Text(40, 90, "e", 60, "Nimbus Roman");
    const CRect box = page.InkBox(CRect(0, 0, 200, 120));
    ASSERT_GT(box.Width(), 10) << "Nimbus Roman is missing (tools/setup.sh installs fonts-urw-base35)";
    auto whole = Picture(page, CRect(0, 0, 200, 120));
    auto broken = Picture(page, box);
    const int h = box.Height();
    for (int y = h / 3 + 1; y < 2 * h / 3; ++y)
        for (int x = 0; x < box.Width(); ++x)
            broken->SetPixel(x, y, 0);
    const int nBroken = Ink(*broken);
    const int nWhole = Ink(*Picture(page, box));
    ASSERT_LT(nBroken, nWhole * 0.95);

    CharacterRecognizer& plain = Reader();
    CharacterResult alone = Fresh(nBroken);
    EXPECT_DOUBLE_EQ(plain.AddGlyph(broken.get(), box, alone, false), 0.0);
    ASSERT_EQ(plain.results.symbols.size(), 1u);
    EXPECT_LT(plain.results.symbols.front().Group, 0);
    EXPECT_EQ(plain.results.symbols.front().countBlack, nBroken);

    CharacterRecognizer& reader = Reader();
    reader.SetPageImage(whole.get(), 0, 0);
    CharacterResult glyph = Fresh(nBroken);
    EXPECT_DOUBLE_EQ(reader.AddGlyph(broken.get(), box, glyph, true), 1.0);
    ASSERT_EQ(reader.results.symbols.size(), 1u);
    const CharacterResult& s = reader.results.symbols.front();
    EXPECT_STREQ(s.Recognized.GetString(), "e");
    EXPECT_EQ(s.Group, 3);
    EXPECT_EQ(s.countBlack, nWhole);
    EXPECT_EQ(s.rect, box);
    reader.SetPageImage(nullptr, 0, 0);
}

TEST(TextAssembly, NeighbouringPiecesAreReadAsOneOnThePage)
{
    // An "n", then a letter in two pieces: an "m" cut at its middle, a "k"
    // cut after its stem. Two rejected pieces, or a stem read as "l" with a
    // shorter piece after it, are read as one on the page: the letter, with
    // the union box and Group 1. Two pieces of one split (Group 2) never are.
    const struct
    {
        const char* letter;
        const char* a;
        int aGroup;
        const char* b;
        int bGroup;
        std::vector<std::string> symbols;
    } cases[] = {
        {"m", "*", -1, "*", -1, {"n", "m"}},
        {"k", "l", 1, "*", -1, {"n", "k"}},
        {"k", "l", 2, "I", 2, {"n", "l", "I"}},
    };
    for (const auto& c : cases) {
        DrawnPage page(400, 120);
        page.Text(40, 80, "n", 48, "Nimbus Roman");
        page.Text(120, 80, c.letter, 48, "Nimbus Roman");
        const CRect n = page.InkBox(CRect(0, 0, 110, 120));
        const CRect letter = page.InkBox(CRect(110, 0, 400, 120));
        ASSERT_GT(letter.Width(), 10) << "Nimbus Roman is missing (tools/setup.sh installs fonts-urw-base35)";
        auto pic = Picture(page, CRect(0, 0, 400, 120));
        // The "m" at its middle; the "k" at its first column less than half inked.
        int nCut = letter.left + letter.Width() / 2;
        if (std::string(c.letter) == "k") {
            nCut = letter.left;
            while (page.InkBox(CRect(nCut, 0, nCut + 1, 120)).Height() > letter.Height() / 2)
                ++nCut;
        }
        const CRect left = page.InkBox(CRect(letter.left, 0, nCut, 120));
        const CRect right = page.InkBox(CRect(nCut, 0, letter.right, 120));
        CharacterRecognizer& reader = Reader();
        reader.SetPageImage(pic.get(), 0, 0);
        File(reader, Scripted("n", n, 1, Ink(*Picture(page, n))));
        File(reader, Scripted(c.a, left, c.aGroup, Ink(*Picture(page, left))));
        File(reader, Scripted(c.b, right, c.bGroup, Ink(*Picture(page, right))));
        RunAssembler(reader, 400, 120);
        EXPECT_EQ(Texts(reader.results.symbols), c.symbols) << c.letter << " " << c.aGroup;
        if (c.symbols.size() == 2) {
            const CharacterResult& merged = reader.results.symbols.back();
            EXPECT_EQ(merged.rect, letter) << c.letter;
            EXPECT_EQ(merged.Group, 1);
            EXPECT_STREQ(merged.Alternative.GetString(), "");
        }
        reader.SetPageImage(nullptr, 0, 0);
    }
}

TEST(TextAssembly, ShortAndDescendingLettersAreReadAgainWhereThePageHoldsMoreInk)
{
    // Capitals set the line and its baseline; a small "e" filed as "t" is
    // too short for an ascender, a "g" filed as "a" reaches below the
    // baseline. When the page
    // holds more ink in their boxes than they carry, the page reading
    // replaces their texts; when it holds no more, they stay.
    DrawnPage page(600, 140);
    const struct
    {
        const char* drawn;
        int x, size;
    } letters[] = {{"N", 40, 60}, {"E", 110, 60}, {"H", 180, 60}, {"e", 260, 40}, {"g", 320, 60}, {"E", 390, 60}};
    std::vector<CRect> boxes;
    for (const auto& l : letters) {
        page.Text(l.x, 90, l.drawn, l.size, "Nimbus Roman");
        boxes.push_back(page.InkBox(CRect(l.x - 5, 0, l.x + 60, 140)));
    }
    auto pic = Picture(page, CRect(0, 0, 600, 140));
    ASSERT_GT(boxes[0].Width(), 10) << "Nimbus Roman is missing (tools/setup.sh installs fonts-urw-base35)";
    const char* filedAs[] = {"N", "E", "H", "t", "a", "E"};
    for (const bool bMoreInk : {true, false}) {
        CharacterRecognizer& reader = Reader();
        reader.SetPageImage(pic.get(), 0, 0);
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const int nInk = Ink(*Picture(page, boxes[i]));
            const bool bShort = i == 3 || i == 4;
            File(reader, Scripted(filedAs[i], boxes[i], 1, bShort && bMoreInk ? nInk / 2 : nInk));
        }
        RunAssembler(reader, 600, 140);
        EXPECT_EQ(Texts(reader.results.symbols),
                  bMoreInk ? (std::vector<std::string>{"N", "E", "H", "e", "g", "E"})
                           : (std::vector<std::string>{"N", "E", "H", "t", "a", "E"}));
        reader.SetPageImage(nullptr, 0, 0);
    }
}

