/*
 * Pins down the text dumps of the OCR result records and of an engine's whole result container,
 * and the lookup of characters by line. DummyOcr serves as the engine because it reads nothing, so
 * whatever its Dump shows was put there by the test. The expected strings are compared to the
 * character, blanks and line ends included, so a change of format has to be made here too.
 */
#include "Recognition/ocr/TextOcr.h"

#include <gtest/gtest.h>

using namespace bv;

// Both recognise calls leave the containers empty, ReadNumber answers -1 for no number, and Dump
// still prints its three headings with a count of 0.
TEST(TextOcr, DummyReadsNothingAndDumpsEmptyHeadings)
{
    DummyOcr ocr;
    OcrPageImages images;
    ocr.RecognizeRegion(images, CRect(0, 0, 10, 10));
    ocr.RecognizeWord(images, CRect(0, 0, 10, 10));
    EXPECT_EQ(ocr.ReadNumber(images, CRect(0, 0, 10, 10)), -1);
    EXPECT_TRUE(ocr.GetSymbolResults().empty());
    EXPECT_EQ(ocr.m_pPageResult, nullptr);
    EXPECT_EQ(ocr.Dump(), "Lines info[0]:\nLines results[0]:\nSymbols results[0]:\n\n");
}

TEST(TextOcr, FreshCharacterResultDumpsInitialValues)
{
    CharacterResult r;
    EXPECT_EQ(r.ToText(0, false), "Rect: [0 0 0 0] Recognized: * Alternative:  Group: -1 Line: 0 sLine: 0 "
                                  "iItalic: 0 countBlack: -1 Umlaut: -1 bInserted: false ");
    // The first argument indents by that many tabs and the second puts fields on lines of their
    // own. The 22 characters reach just into the second field.
    EXPECT_EQ(r.ToText(1, true).substr(0, 22), "\tRect: [0 0 0 0]\n\tReco");
}

// Rectangles are dumped as left, top, width and height. The union of (10,20,15,30) and
// (17,18,25,29) is (10,18,25,30), hence "[10 18 15 12]"; a line without results gives zeros.
TEST(TextOcr, LineResultDumpsUnionRectAndIndentedResults)
{
    TextLineResult empty;
    EXPECT_EQ(empty.ToText(0, false), "Rect: [0 0 0 0]\n");

    TextLineResult line;
    line.results.emplace_back();
    line.results.back().rect = CRect(10, 20, 15, 30);
    line.results.back().Recognized = "a";
    line.results.emplace_back();
    line.results.back().rect = CRect(17, 18, 25, 29);
    line.results.back().bInserted = true;
    const std::string text = line.ToText(0, false);
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "Rect: [10 18 15 12]\n");
    EXPECT_NE(text.find("\tRect: [10 20 5 10] \tRecognized: a "), std::string::npos);
    EXPECT_NE(text.find(" \n\tRect: [17 18 8 11] "), std::string::npos);
    EXPECT_NE(text.find("\tbInserted: true "), std::string::npos);
}

namespace {
// An engine over a filled results container, for the base's Dump.
class FilledOcr : public DummyOcr
{
public:
    FilledOcr()
    {
        TextLineInfo info;
        info.nLine = 1;
        info.nChar = 2;
        info.rcLine = CRect(1, 2, 11, 7);
        info.group = 3;
        info.AnchorPoint = {4, 5};
        info.lineHeight = 6;
        GetInfo().push_back(info);
        GetLineResults().emplace_back();
        CharacterResult r;
        r.Recognized = "x";
        GetSymbolResults().push_back(r);
    }
    // The base hands this list out as const, unlike the line and symbol results, so the cast is
    // needed to fill it.
    TextLineInfoList& GetInfo() { return const_cast<TextLineInfoList&>(GetLinesInfo()); }
};
} // namespace

// The number in each heading is the count of records below it. The line rectangle (1,2,11,7)
// appears as "[1 2 10 5]", again with width and height.
TEST(TextOcr, DumpListsRecordsUnderHeadings)
{
    FilledOcr ocr;
    EXPECT_EQ(ocr.Dump(), "Lines info[1]:\n"
                          "  linfo: nLine: 1 rcLine: [1 2 10 5] nChar: 2 group: 3 lineHeight: 6 AnchorPoint: [4 5] \n"
                          "Lines results[1]:\n"
                          "  0 lres: Rect: [0 0 0 0]\n\n"
                          "Symbols results[1]:\n"
                          "  symb: Rect: [0 0 0 0] Recognized: x Alternative:  Group: -1 Line: 0 sLine: 0 iItalic: 0 "
                          "countBlack: -1 Umlaut: -1 bInserted: false \n"
                          "\n");
}

TEST(TextOcr, ResultsOnLineKeepsListOrder)
{
    CharacterResultList list(4);
    int n = 0;
    for (CharacterResult& r : list)
        r.Line = (n++ % 2) + 1;
    const std::vector<CharacterResult*> found = ResultsOnLine(list, 2);
    ASSERT_EQ(found.size(), 2u);
    // Addresses are compared, not contents: the function must point into the caller's list, so its
    // pointers hold only as long as those entries do.
    EXPECT_EQ(found[0], &*std::next(list.begin(), 1));
    EXPECT_EQ(found[1], &*std::next(list.begin(), 3));
}
