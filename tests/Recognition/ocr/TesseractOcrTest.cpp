/*
 * Checks the way from a page bitmap to numbered text lines: conversion to Leptonica pictures,
 * cropping and row merging, collecting words and characters from a walk, and whole reads of drawn
 * pages. The collecting and row tests use scripted readings on an engine pointed at an empty
 * folder, so the numbering and filtering are tested without any text recognition. The reading
 * tests take their language data from DataFolder() and compare the result with text they have
 * drawn themselves. Coordinates come in two kinds, page and crop, and the offset between them is
 * what many of the expected boxes rest on.
 */
#include "DrawnPage.h"

#include "Recognition/Job/RecogList.h"
#include "Recognition/ocr/TesseractOcr.h"
#include "WinApi/TextEncoding.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <deque>
#include <random>

using namespace bv;
using namespace bv::tesseract_ocr;
using ocrtest::DrawnPage;
using ocrtest::HandStaves;
using ocrtest::LineTexts;
using ocrtest::LogCapture;

namespace {

std::string DataFolder()
{
    // The return statement copies the path into a std::string while the temporary path object
    // still exists, so the result does not depend on it.
    ocrtest::EnsureApp();
    return std::string(GetResourcesDirPath().GetString()) + "/tesseract";
}

// A 1-bit picture with every pixel black.
BVPix BlackPix(int w, int h)
{
    // In a 1-bit Leptonica picture a set bit is black and pixCreate() starts with all bits clear.
    // The raw pointer is handed to the returned BVPix and must not be destroyed here.
    Pix* pix = pixCreate(w, h, 1);
    pixSetAll(pix);
    return BVPix(pix);
}

// A position outside the picture leaves v at 0 and so counts as white. A "not black" check
// therefore proves something only when its coordinates lie inside the picture.
bool IsBlack(Pix* pix, int x, int y)
{
    l_uint32 v = 0;
    pixGetPixel(pix, x, y, &v);
    return v != 0;
}

// Gives the stored value itself, 0 to 255 for an 8-bit picture. A position outside yields 0, which
// in a grey picture looks like black.
int Pixel(Pix* pix, int x, int y)
{
    l_uint32 v = 0;
    pixGetPixel(pix, x, y, &v);
    return int(v);
}

// A word walk over scripted words, each with its characters.
struct ScriptWord
{
    // In crop coordinates; the collecting code adds the region's offset to get page coordinates.
    RectXYWH box;
    std::string text;
    // Must hold at least one entry, because the walk reads entry 0 as soon as it stands on the
    // word.
    std::vector<std::pair<RectXYWH, std::string>> chars;
    bool lineStart = false;
};

// Plays a list of words as if Tesseract had found them. The position is a pair of indexes, word
// and character, and the accessors use them unchecked, so a caller has to ask AtEnd() before
// anything but NextWord() or the two constant answers.
class ScriptWalk : public IWordWalk
{
public:
    explicit ScriptWalk(std::vector<ScriptWord> words) : m_words(std::move(words)) {}
    bool AtEnd() const override { return m_word >= m_words.size(); }
    // The flag belongs to the word but is reported only at its first character, so a walk by
    // symbols sees each line start once.
    bool AtLineStart() const override { return m_char == 0 && m_words[m_word].lineStart; }
    bool AtWordStart() const override { return m_char == 0; }
    bool WordBox(RectXYWH& box) const override
    {
        box = m_words[m_word].box;
        return true;
    }
    std::string WordText() const override { return m_words[m_word].text; }
    bool WordItalic() const override { return false; }
    // Works from any character of the word: the remaining ones are skipped, and the character
    // index goes back to 0 so that it is valid for the next word.
    void NextWord() override
    {
        ++m_word;
        m_char = 0;
    }
    bool SymbolBox(RectXYWH& box) const override
    {
        box = m_words[m_word].chars[m_char].first;
        return true;
    }
    std::string SymbolText() const override { return m_words[m_word].chars[m_char].second; }
    // Crosses into the next word after the last character. For "ma" the first call moves to the
    // "a", and the second raises the index to 2, which equals the size, and goes on to the next
    // word.
    void NextSymbol() override
    {
        if (++m_char >= m_words[m_word].chars.size())
            NextWord();
    }

private:
    std::vector<ScriptWord> m_words;
    std::size_t m_word = 0;
    std::size_t m_char = 0;
};

// Cuts the box into equal character boxes with whole-number division. "Allegro" in a box 40 wide
// gives 7 characters 5 wide at offsets 0, 5, 11, 17, 22, 28 and 34. The text is cut by bytes, so
// it has to be plain ASCII.
ScriptWord Word(int x, int y, int w, int h, const std::string& text, bool lineStart = false)
{
    ScriptWord word{RectXYWH(x, y, w, h), text, {}, lineStart};
    // At least 1, so that an empty text neither divides by zero nor leaves the word without
    // characters; it gets a single blank instead.
    const int n = std::max<int>(1, int(text.size()));
    for (int i = 0; i < n; ++i)
        word.chars.push_back({RectXYWH(x + i * w / n, y, w / n, h), text.empty() ? " " : text.substr(i, 1)});
    return word;
}

std::vector<std::string> ResultTexts(const CharacterResultList& list)
{
    std::vector<std::string> out;
    for (const CharacterResult& r : list)
        out.push_back(r.Recognized.GetString());
    return out;
}

// An engine without language data: its readings are only what a test files.
class NoDataEngine
{
public:
    NoDataEngine() : engine(std::string(dir.path().toUtf8().constData()), nullptr, true) {}
    // Has to stay above engine: members are built in this order, and engine's constructor is given
    // the folder's path. Destruction runs the other way, so the folder outlives the engine.
    QTemporaryDir dir;
    CTesseractOcr engine;
};

} // namespace

// The text engine's copy of a bilevel page: ink is a set bit whichever
// palette entry is dark, over widths that end inside a word and on one, and
// the bits past the width are clear.
TEST(BVPixTest, FromBilevelSetsTheInkAndNothingPastTheWidth)
{
    // The fixed seed gives the same bits on every run, so a failure can be repeated.
    std::mt19937 random(5);
    const RGBQUAD white{255, 255, 255, 0}, black{0, 0, 0, 0};
    const struct
    {
        // Width 45 fills one 32-bit word and 13 bits of a second, 32 ends exactly on a word, and 1
        // uses a single bit. The two cases of 33 have equal palette entries, so the page is all
        // ink or has none whatever its bits say.
        int width;
        RGBQUAD zero, one;
    } cases[] = {{45, white, black}, {45, black, white}, {32, white, black}, {70, black, white},
                 {1, white, black},  {33, black, black}, {33, white, white}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        const int h = 6;
        DibImage* pDib = NewDibImage();
        ASSERT_EQ(AllocDibHeader(pDib, h, c.width, DIB_BILEVEL), 0);
        // The padding bytes at the end of each row get random bits too. Without them, a copy that
        // carried the padding along would still pass the check of the last word.
        for (size_t i = 0; i < size_t(pDib->stride) * h; ++i)
            pDib->bits[i] = static_cast<unsigned char>(random());
        GetDibPalette(pDib)[0] = c.zero;
        GetDibPalette(pDib)[1] = c.one;
        // The two resolutions differ so that swapping them would be noticed.
        SetImageXDpi(pDib, 300);
        SetImageYDpi(pDib, 200);
        // Indexed by the stored bit. With black as entry 0 and white as entry 1 it is {true,
        // false}, so a clear bit in the bitmap must come out as a set bit in the copy.
        const bool ink[2] = {c.zero.rgbRed == 0, c.one.rgbRed == 0};
        BVPix pix = BVPix::FromBilevel(pDib);
        ASSERT_TRUE(pix.IsValid());
        EXPECT_EQ(int(pixGetXRes(pix.Get())), 300);
        EXPECT_EQ(int(pixGetYRes(pix.Get())), 200);
        for (int y = 0; y < h; ++y) {
            const unsigned char* pRow = GetImageRow(pDib, y);
            // The leftmost pixel is the highest bit of its byte: x = 10 lies in byte 1 and is
            // shifted down by 5.
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(IsBlack(pix.Get(), x, y), ink[(pRow[x >> 3] >> (7 - (x & 7))) & 1]) << x << "," << y;
            const l_uint32* pLine = pixGetData(pix.Get()) + size_t(y) * size_t(pixGetWpl(pix.Get()));
            // Pixels used in the row's last 32-bit word. Width 45 takes 2 words, so 13 are used
            // and the mask below covers the 19 low bits that must be clear.
            const int nLast = c.width - 32 * (pixGetWpl(pix.Get()) - 1);
            // A full last word has no spare bits, and shifting a 32-bit value by 32 is undefined
            // in C++.
            if (nLast < 32) {
                EXPECT_EQ(pLine[pixGetWpl(pix.Get()) - 1] & (0xFFFFFFFFu >> nLast), 0u) << y;
            }
        }
        FreeDibImage(pDib);
    }
}

TEST(BVPixTest, ReadsTiffPagesAndMovesOwnership)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("two.tif").toStdString();
    BVPix first(pixCreate(30, 20, 1)), second(pixCreate(50, 40, 1));
    // Mode "w" starts the file and "a" appends the second page, so this order decides which page
    // is 0 and which is 1. The different widths tell them apart.
    ASSERT_EQ(pixWriteTiff(path.c_str(), first.Get(), IFF_TIFF_G4, "w"), 0);
    ASSERT_EQ(pixWriteTiff(path.c_str(), second.Get(), IFF_TIFF_G4, "a"), 0);
    const struct
    {
        // Counted from 0; -1 is expected to give the first page, 30 wide.
        int page;
        int width;
    } cases[] = {{0, 30}, {1, 50}, {-1, 30}};
    for (const auto& c : cases) {
        BVPix pix;
        pix.Read(path, c.page);
        ASSERT_TRUE(pix.IsValid()) << c.page;
        EXPECT_EQ(int(pixGetWidth(pix.Get())), c.width);
    }
    // One object goes through three failing reads and then a good one, which shows that a failed
    // read leaves it empty but still usable.
    BVPix pix;
    pix.Read(path, 5);
    EXPECT_FALSE(pix.IsValid());
    pix.Read(dir.filePath("missing.tif").toStdString(), 0);
    EXPECT_FALSE(pix.IsValid());
    {
        // The inner block closes the file, and so writes out its buffer, before it is read back.
        QFile junk(dir.filePath("junk.tif"));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        // The length is given because the text holds a zero byte after "II*"; a write that stopped
        // there would store 3 bytes instead of 22. The first four bytes are the mark of a
        // little-endian TIFF, so the reader gets past the signature before it fails.
        junk.write("II*\0 not a tiff at all", 22);
    }
    pix.Read(dir.filePath("junk.tif").toStdString(), 0);
    EXPECT_FALSE(pix.IsValid());

    pix.Read(path, 1);
    BVPix moved(std::move(pix));
    EXPECT_FALSE(pix.IsValid());
    EXPECT_TRUE(moved.IsValid());
    // The depth comes from the model picture, the width 7 and height 9 from the arguments.
    BVPix created = BVPix::CreateLike(moved.Get(), 7, 9);
    EXPECT_EQ(int(pixGetDepth(created.Get())), 1);
    EXPECT_EQ(int(pixGetHeight(created.Get())), 9);
}

// A grey page is decoded once for recognition: the text engine's copy is
// made from the page the recogniser reads, and it is the picture the file
// holds (the second page of an LZW file, a width that ends inside a word).
TEST(BVPixTest, AGreyPageLoadedForRecognitionGivesTheTextEngineTheFilesPicture)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath("grey.tif").toStdString();
    std::mt19937 random(11);
    // The sizes differ, so taking the wrong page cannot go unnoticed.
    BVPix first(pixCreate(20, 10, 8)), second(pixCreate(37, 23, 8));
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x)
            pixSetPixel(second.Get(), x, y, random() % 256);
    pixSetResolution(second.Get(), 300, 300);
    ASSERT_EQ(pixWriteTiff(path.c_str(), first.Get(), IFF_TIFF_LZW, "w"), 0);
    ASSERT_EQ(pixWriteTiff(path.c_str(), second.Get(), IFF_TIFF_LZW, "a"), 0);

    // CRecogPage counts pages from 1 and BVPix::Read() from 0, so 2 here and 1 below mean the same
    // page.
    CRecogPage page(CString(path.c_str()), 2);
    ASSERT_TRUE(page.LoadImages(1));
    ASSERT_NE(page.GetTesseractCopy(), nullptr);
    Pix* copy = page.GetTesseractCopy()->Get();
    ASSERT_NE(copy, nullptr);
    BVPix read;
    read.Read(path, 1);
    ASSERT_TRUE(read.IsValid());
    // pixEqual() returns 0 when the comparison could be made and puts the verdict into same, so
    // both have to be checked.
    l_int32 same = 0;
    ASSERT_EQ(pixEqual(copy, read.Get(), &same), 0);
    EXPECT_TRUE(same);
    EXPECT_EQ(int(pixGetXRes(copy)), 300);

    // The copy takes the palette's grey: the levels as stored, or through a
    // palette of other greys (here reversed), at a width inside a word.
    for (const bool bReversed : {false, true}) {
        DibImage* pGray = NewDibImage();
        // At 8 bits a 32-bit word holds 4 pixels, so a row of 11 ends with 3 in its last word.
        ASSERT_EQ(AllocDibHeader(pGray, 3, 11, DIB_GRAY8), 0);
        // Otherwise the palette stays as AllocDibHeader() left it, and the stored levels are
        // expected unchanged.
        if (bReversed)
            for (int i = 0; i < 256; ++i) {
                RGBQUAD& entry = GetDibPalette(pGray)[i];
                entry.rgbRed = entry.rgbGreen = entry.rgbBlue = static_cast<BYTE>(255 - i);
            }
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 11; ++x)
                GetImageRow(pGray, y)[x] = static_cast<unsigned char>(random());
        const BVPix pix = BVPix::FromGray(pGray);
        ASSERT_TRUE(pix.IsValid());
        // Differences are counted and checked once, giving one message per image rather than one
        // per pixel.
        int wrong = 0;
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 11; ++x) {
                const int v = GetImageRow(pGray, y)[x];
                wrong += Pixel(pix.Get(), x, y) != (bReversed ? 255 - v : v);
            }
        EXPECT_EQ(wrong, 0) << (bReversed ? "reversed palette" : "levels as stored");
        FreeDibImage(pGray);
    }

    // Only 8-bit images have a grey copy.
    DibImage* pBilevel = NewDibImage();
    ASSERT_EQ(AllocDibHeader(pBilevel, 4, 4, DIB_BILEVEL), 0);
    EXPECT_FALSE(BVPix::FromGray(pBilevel).IsValid());
    FreeDibImage(pBilevel);
}

TEST(TesseractRegionTest, CropGrowsClipsPadsAndFrames)
{
    // On an all-black page a white pixel in the crop can only come from the frame or the padding.
    BVPix page = BlackPix(200, 100);
    const struct
    {
        RectXYWH rect;
        int margin;
        // The rectangle grows on each side by the margin plus 5 for the frame: 20 x 10 with margin
        // 5 becomes 40 x 30. At the right edge 190 - 10 = 180 up to the page's end at 200 leaves
        // only 20.
        int w, h;
        // Page position of the crop's top left pixel, so page = crop + offset. It may be negative:
        // 3 - 10 = -7 means that the page begins at column 7 of the crop, and column 6 is padding.
        POINT offset;
        // A pixel of the crop that is white padding (-1: none).
        int padX, padY;
        // A pixel that keeps the page's black.
        int inkX, inkY;
    } cases[] = {
        {RectXYWH(50, 40, 20, 10), 5, 40, 30, {40, 30}, -1, -1, 5, 5},
        {RectXYWH(50, 40, 20, 10), 0, 30, 20, {45, 35}, -1, -1, 5, 5},
        // Left of and above the page: padded to the full grown size.
        {RectXYWH(3, 4, 20, 10), 5, 40, 30, {-7, -6}, 6, 15, 7, 6},
        // Beyond the right edge: cut off.
        {RectXYWH(190, 40, 20, 10), 5, 20, 30, {180, 30}, -1, -1, 10, 10},
    };
    for (const auto& c : cases) {
        POINT offset{0, 0};
        BVPix crop = CropRegion(page.Get(), c.rect, c.margin, c.margin, offset);
        ASSERT_TRUE(crop.IsValid()) << c.rect.left;
        EXPECT_EQ(int(pixGetWidth(crop.Get())), c.w) << c.rect.left;
        EXPECT_EQ(int(pixGetHeight(crop.Get())), c.h) << c.rect.left;
        EXPECT_EQ(offset.x, c.offset.x);
        EXPECT_EQ(offset.y, c.offset.y);
        // The white frame of 5 pixels.
        for (int i = 0; i < 5; ++i) {
            EXPECT_FALSE(IsBlack(crop.Get(), i, c.h / 2));
            EXPECT_FALSE(IsBlack(crop.Get(), c.w - 1 - i, c.h / 2));
            EXPECT_FALSE(IsBlack(crop.Get(), c.w / 2, i));
            EXPECT_FALSE(IsBlack(crop.Get(), c.w / 2, c.h - 1 - i));
        }
        if (c.padX >= 0)
            EXPECT_FALSE(IsBlack(crop.Get(), c.padX, c.padY));
        EXPECT_TRUE(IsBlack(crop.Get(), c.inkX, c.inkY)) << c.rect.left;
    }
    // Starts at a value other than 0 to show that the failing call resets it.
    POINT offset{1, 1};
    EXPECT_FALSE(CropRegion(page.Get(), RectXYWH(500, 500, 10, 10), 5, 5, offset).IsValid());
    EXPECT_EQ(offset.x, 0);
    EXPECT_EQ(offset.y, 0);
}

TEST(TesseractRegionTest, RowsMergeWhenACentreLiesInTheOther)
{
    const struct
    {
        std::vector<RectXYWH> lines;
        // A merged row is the union of its lines. In the first case y 10..30 and 15..34 give
        // 10..34, height 24, and x 10..60 and 70..100 give width 90.
        std::vector<RectXYWH> rows;
    } cases[] = {
        // The second line's centre (y 24) lies in the first: one row.
        {{RectXYWH(10, 10, 50, 20), RectXYWH(70, 15, 30, 19)}, {RectXYWH(10, 10, 90, 24)}},
        // Given out of order, the first row's centre lies in the low line.
        {{RectXYWH(0, 30, 10, 40), RectXYWH(0, 0, 10, 62)}, {RectXYWH(0, 0, 10, 70)}},
        // Apart: two rows, top to bottom.
        {{RectXYWH(0, 50, 10, 10), RectXYWH(0, 10, 10, 10)}, {RectXYWH(0, 10, 10, 10), RectXYWH(0, 50, 10, 10)}},
        // Touching only: the centre (y 14) is not inside [15, 25).
        {{RectXYWH(0, 5, 10, 10), RectXYWH(0, 15, 10, 10)}, {RectXYWH(0, 5, 10, 10), RectXYWH(0, 15, 10, 10)}},
    };
    for (const auto& c : cases) {
        const std::vector<RectXYWH> rows = MergeLineRows(c.lines);
        // Stops the test on a mismatch, since the loop uses one index for both lists.
        ASSERT_EQ(rows.size(), c.rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
            EXPECT_EQ(rows[i].ToCRect(), c.rows[i].ToCRect()) << i;
    }
    EXPECT_EQ(MergeLineRows({}).size(), 1u); // the all-zero start row
}

TEST(TesseractRegionTest, WordsAreNumberedByLineAndTestedAgainstTheRegion)
{
    NoDataEngine e;
    RecognitionAPI& api = e.engine.Api();
    BVPix page = BlackPix(400, 300);
    // Region (100, 100, 200, 100); offset (90, 90).
    api.SetRegion(page.Get(), CRect(100, 100, 300, 200));
    EXPECT_EQ(api.GetOffset().x, 90);
    EXPECT_EQ(api.GetRegion().ToCRect(), CRect(100, 100, 300, 200));
    ScriptWalk walk({
        Word(20, 20, 40, 20, "Allegro"),   // page (110, 110): line 1
        Word(70, 25, 30, 20, "ma"),        // centre in the line box: line 1
        Word(120, 18, 30, 30, "  "),       // blanks only: characters, no word
        Word(20, 60, 40, 20, "non"),       // below: line 2
        Word(250, 60, 40, 20, "outside"),  // sticks out of the region
        Word(60, 62, 20, 16, "troppo"),    // line 2
    });
    OcrResults results;
    api.CollectWordsFrom(walk, results);
    EXPECT_EQ(ResultTexts(results.words), (std::vector<std::string>{"Allegro", "ma", "non", "troppo"}));
    std::vector<int> lines;
    for (const CharacterResult& w : results.words)
        lines.push_back(w.Line);
    EXPECT_EQ(lines, (std::vector<int>{1, 1, 2, 2}));
    EXPECT_EQ(results.words.front().rect, CRect(110, 110, 150, 130));
    EXPECT_EQ(results.words.front().Group, 1);
    // The page is all black, so 0 means that ink is not counted while words are collected.
    EXPECT_EQ(results.words.front().countBlack, 0);
    // 7 + 2 + 2 + 3 + 6 characters; none of the word outside the region.
    EXPECT_EQ(results.symbols.size(), 20u);
    int nBlanks = 0;
    for (const CharacterResult& s : results.symbols) {
        nBlanks += s.Recognized == " " ? 1 : 0;
        EXPECT_GE(s.rect.left, 100);
        EXPECT_LE(s.rect.right, 300);
    }
    // Both come from the word of two blanks, which is kept among the characters although it is
    // missing from the words.
    EXPECT_EQ(nBlanks, 2);
    EXPECT_EQ(results.symbols.front().rect, CRect(110, 110, 115, 130));

    // Without the region test, lines count Tesseract's own lines.
    ScriptWalk all({Word(0, 0, 10, 10, "a", true), Word(20, 0, 10, 10, "b"), Word(0, 50, 10, 10, "c", true)});
    OcrResults chars;
    api.CollectCharactersFrom(all, chars);
    std::vector<int> charLines;
    for (const CharacterResult& s : chars.symbols)
        charLines.push_back(s.Line);
    EXPECT_EQ(charLines, (std::vector<int>{1, 1, 2}));
    EXPECT_TRUE(chars.words.empty());
}

TEST(TesseractRegionTest, RowsAreNumberedOnAcrossRows)
{
    NoDataEngine e;
    // Builds the readings of one row from pairs of line number and text. Words stand 40 apart and
    // characters are 5 wide; each character starts as a copy of its word, so it shares its Group
    // and Line.
    auto row = [](std::vector<std::pair<int, std::string>> words) {
        OcrResults t;
        int x = 0;
        for (const auto& [line, text] : words) {
            CharacterResult w;
            w.rect = CRect(x, 20 * line, x + 30, 20 * line + 15);
            w.Recognized = text.c_str();
            w.Group = 1;
            w.Line = line;
            t.words.push_back(w);
            for (std::size_t i = 0; i < text.size(); ++i) {
                CharacterResult s = w;
                s.rect = CRect(x + int(i) * 5, w.rect.top, x + int(i) * 5 + 5, w.rect.bottom);
                s.Recognized = text.substr(i, 1).c_str();
                t.symbols.push_back(s);
            }
            x += 40;
        }
        return t;
    };
    OcrResults first = row({{1, "Andante"}, {2, "dolce"}});
    e.engine.CollectRow(first);
    OcrResults second = row({{1, "cresc."}});
    // A symbol without a box is dropped, and with it a word of its line.
    CharacterResult empty;
    empty.Line = 2;
    second.symbols.push_back(empty);
    CharacterResult orphan;
    orphan.Line = 2;
    orphan.Recognized = "ghost";
    second.words.push_back(orphan);
    e.engine.CollectRow(second);

    EXPECT_EQ(LineTexts(e.engine.GetLineResults()), (std::vector<std::string>{"Andante", "dolce", "cresc."}));
    std::vector<int> infoLines;
    for (const TextLineInfo& i : e.engine.GetLinesInfo())
        infoLines.push_back(i.nLine);
    EXPECT_EQ(infoLines, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(e.engine.GetLinesInfo().front().nChar, 7);
    EXPECT_EQ(e.engine.GetLineResults().back().results.front().Line, 3);
    // sLine keeps the row's own number.
    EXPECT_EQ(e.engine.GetSymbolResults().back().sLine, 101);
    EXPECT_EQ(e.engine.GetSymbolResults().back().Line, 3);
    // "Andante", "dolce" and "cresc."; "ghost" went with the symbol that had no box.
    EXPECT_EQ(e.engine.GetWordResults().size(), 3u);
}

TEST(TesseractOcrTest, ReadsTheWordsAboveAndBelowAStave)
{
    DrawnPage page(1200, 700);
    page.Text(150, 180, "Allegro moderato", 56);
    page.Text(200, 480, "cresc.", 56);
    HandStaves staves;
    // The stave's five lines, 20 apart from y 260, end at 340. That splits the page into the text
    // areas 0..260 and 340..700 expected below. No stave is drawn on the page itself, so the areas
    // follow from this entry.
    staves.Add(100, 1099, 260, 20);
    CTesseractOcr engine(DataFolder(), nullptr, true);
    engine.RecognizePage(page.Request(), staves, nullptr);
    EXPECT_EQ(LineTexts(engine.GetLineResults()), (std::vector<std::string>{"Allegro moderato", "cresc."}));
    ASSERT_EQ(engine.GetTextRegions().size(), 2u);
    EXPECT_EQ(engine.GetTextRegions()[0], CRect(0, 0, 1200, 260));
    EXPECT_EQ(engine.GetTextRegions()[1], CRect(0, 340, 1200, 700));
    // Boxes in page coordinates, around the drawn words.
    const CharacterResult& allegro = engine.GetLineResults().front().results.front();
    EXPECT_NEAR(allegro.rect.left, 150, 8);
    EXPECT_LT(allegro.rect.bottom, 200);
    EXPECT_GT(engine.GetLineResults().back().results.front().rect.top, 400);
    // Searching backwards from position 0 can match only at the start, so this tests how the dump
    // begins. The dump prints left, top, width and height: the second area, 340 to 700, appears as
    // 340 and 360. The spelling of the heading is part of the expected output.
    EXPECT_EQ(engine.Dump().rfind("Rectognition rectangles[2]:\nrect: [0 0 1200 260]\nrect: [0 340 1200 360]\n", 0),
              0u);
}

TEST(TesseractOcrTest, ReadNumberTakesTheFirstCharacter)
{
    DrawnPage page(400, 200);
    page.Text(100, 120, "12", 60);
    CTesseractOcr engine(DataFolder(), nullptr, true);
    EXPECT_EQ(engine.ReadNumber(page.Images(), CRect(80, 40, 220, 140)), 1);
    // A rectangle of no width gives -1, even directly after a successful read by the same engine.
    EXPECT_EQ(engine.ReadNumber(page.Images(), CRect(80, 40, 80, 140)), -1);

    const struct
    {
        const char* first;
        int value;
    } cases[] = {{"0", 0}, {"O", -1}, {"7", 7}, {"", -1}};
    for (const auto& c : cases) {
        NoDataEngine e;
        CharacterResult s;
        s.Recognized = c.first;
        // Filed by hand before the call. Without language data ReadNumber() adds no reading of its
        // own and keeps this one, so the symbol decides the result: "7" gives 7, while the letter
        // "O" and an empty text give -1.
        e.engine.GetSymbolResults().push_back(s);
        EXPECT_EQ(e.engine.ReadNumber(page.Images(), CRect(80, 40, 220, 140)), c.value) << c.first;
    }
}

TEST(TesseractOcrTest, ReadsOneWordIntoItsCharacters)
{
    DrawnPage page(500, 200);
    page.Text(60, 120, "fine", 60);
    CTesseractOcr engine(DataFolder(), nullptr, true);
    engine.RecognizeWord(page.Images(), CRect(50, 50, 250, 140));
    std::string text;
    for (const CharacterResult& s : engine.GetSymbolResults()) {
        text += s.Recognized.GetString();
        EXPECT_EQ(s.Line, 1);
        EXPECT_GE(s.rect.left, 50);
    }
    EXPECT_EQ(text, "fine");
    // Reading a single word stops at the characters; no text lines are assembled from them.
    EXPECT_TRUE(engine.GetLineResults().empty());
}

TEST(TesseractOcrTest, ClassicModeFallsBackToTheDefaultEngineOnce)
{
    DrawnPage page(900, 300);
    page.Text(100, 150, "Allegro", 56);
    // Has to exist before the engine, because the warning is logged in the engine's constructor.
    LogCapture log;
    CTesseractOcr engine(DataFolder(), nullptr, false);
    EXPECT_EQ(log.Count("engine mode 0"), 1);
    EXPECT_EQ(int(log.Lines().size()), 1);
    EXPECT_EQ(log.Lines().front().severity, logging::kLogWarning);
    // 3 is Tesseract's default engine mode; mode 0, the classic recogniser, was asked for by
    // passing false above.
    EXPECT_EQ(engine.Api().GetEngineMode(), 3);
    engine.RecognizeRegion(page.Images(), CRect(50, 60, 850, 200));
    EXPECT_EQ(LineTexts(engine.GetLineResults()), (std::vector<std::string>{"Allegro"}));
}

TEST(TesseractOcrTest, WithoutLanguageDataNothingIsReadAndTheFailureIsLogged)
{
    DrawnPage page(600, 400);
    page.Text(100, 100, "Largo", 50);
    page.Staff(50, 550, 200, 16);
    HandStaves staves;
    staves.Add(50, 549, 200, 16);
    for (const bool bDefault : {true, false}) {
        // Created anew in each round, so messages from the first mode cannot satisfy the checks of
        // the second.
        LogCapture log;
        QTemporaryDir dir;
        CTesseractOcr engine(dir.path().toStdString(), nullptr, bDefault);
        EXPECT_EQ(engine.Api().Api(), nullptr);
        EXPECT_EQ(engine.Api().GetEngineMode(), -1);
        EXPECT_GE(log.Count("no language data"), 1);
        for (const auto& line : log.Lines())
            EXPECT_NE(line.file.find("Source/Recognition/ocr/TesseractOcr"), std::string::npos) << line.file;
        // Each entry point is called without a working Tesseract and has to return normally with
        // nothing filed.
        engine.RecognizePage(page.Request(), staves, nullptr);
        engine.RecognizeRegion(page.Images(), CRect(0, 0, 600, 200));
        engine.RecognizeWord(page.Images(), CRect(90, 50, 300, 110));
        EXPECT_EQ(engine.ReadNumber(page.Images(), CRect(90, 50, 300, 110)), -1);
        EXPECT_TRUE(engine.GetSymbolResults().empty());
        EXPECT_TRUE(engine.GetLineResults().empty());
        EXPECT_TRUE(engine.GetLinesInfo().empty());
        // The areas come from the page size and the stave, not from Tesseract, so they are there
        // even when nothing can be read. The region and word calls that follow the page do not add
        // to them.
        EXPECT_EQ(engine.GetTextRegions().size(), 2u);
    }
}

TEST(TesseractOcrTest, DumpPutsTheRegionsFirst)
{
    NoDataEngine e;
    const std::string dump = e.engine.Dump();
    // An unused engine still prints every heading with a count of 0, and the text ends with an
    // empty line.
    EXPECT_EQ(dump, "Rectognition rectangles[0]:\nLines info[0]:\nLines results[0]:\nSymbols results[0]:\n\n");
}
