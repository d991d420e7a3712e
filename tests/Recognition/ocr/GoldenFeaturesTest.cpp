// The features of committed glyph pictures must not change: the trained
// classifier models are defined over them.
#include "GlyphFeatureDump.h"
#include "GlyphPbm.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

TEST(GoldenFeatures, CommittedGlyphsKeepTheirFeatures)
{
    // One picture and one extractor serve every glyph in the loop, so anything left over from one
    // glyph would show up in the next one's features.
    const std::string dir = OCR_FIXTURE_DIR;
    std::ifstream golden(dir + "/golden_features.txt");
    ASSERT_TRUE(golden.good());
    bv::CNormalizedPictureInterface picture;
    bv::GlyphFeatureExtractor extractor;
    std::string line;
    int nGlyphs = 0;
    while (std::getline(golden, line)) {
        // The first blank splits a line into file name and expected features, so a fixture's name
        // can't hold a blank.
        const std::size_t blank = line.find(' ');
        ASSERT_NE(blank, std::string::npos);
        const std::string name = line.substr(0, blank);
        std::string error;
        auto glyph = glyphpbm::ReadPbm(dir + "/" + name, error);
        ASSERT_TRUE(glyph) << error;
        EXPECT_EQ(glyphpbm::FeatureLine(picture, extractor, *glyph), line.substr(blank + 1)) << name;
        ++nGlyphs;
    }
    // Without this count an empty or shortened golden file would pass, as the loop would compare
    // fewer glyphs or none.
    EXPECT_EQ(nGlyphs, 16);
}

TEST(GoldenFeatures, PbmReaderRefusesBadFiles)
{
    const std::string dir = testing::TempDir();
    const struct
    {
        // In order: a wrong magic number, zero width, an oversized width, five pixels where six
        // are due, a character that is no digit, and two bytes where four rows of 16 bits need
        // eight.
        const char* text;
    } cases[] = {{"P2\n1 1\n0\n"}, {"P1\n0 5\n"}, {"P1\n99999 2\n"}, {"P1\n3 2\n010\n01"}, {"P1\n2 1\n0x\n"},
                 {"P4\n16 4\n\x01\x02"}};
    int n = 0;
    for (const auto& c : cases) {
        const std::string path = dir + "/bad" + std::to_string(n++) + ".pbm";
        std::ofstream(path, std::ios::binary) << c.text;
        std::string error;
        EXPECT_FALSE(glyphpbm::ReadPbm(path, error)) << c.text;
        EXPECT_FALSE(error.empty());
    }
    std::string error;
    EXPECT_FALSE(glyphpbm::ReadPbm(dir + "/missing.pbm", error));
}
