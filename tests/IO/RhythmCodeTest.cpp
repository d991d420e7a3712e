#include "IO/RhythmCodes.h"

#include "ScoreIOTestSupport.h"

namespace bv {
namespace {

using RhythmCodeTest = bvtest::ResourceStringsFixture;

TEST_F(RhythmCodeTest, CodesOfNotesAndRests)
{
    struct Case
    {
        bool bRest;
        int nKind;
        int nDots;
        const char* expected;
    };
    const Case cases[] = {
        {false, 1, 0, "A0"}, {false, 5, 0, "E0"}, {false, 9, 2, "I2"},
        {true, 4, 1, "d1"},  {true, 1, 0, "a0"},  {true, 9, 0, "i0"},
    };
    CString group;
    std::string expectedGroup;
    for (const Case& c : cases) {
        CString text;
        AppendRhythmCodeFor(text, c.bRest, c.nKind, c.nDots);
        EXPECT_EQ(bvtest::Str(text), c.expected);
        AppendRhythmCodeFor(group, c.bRest, c.nKind, c.nDots);
        expectedGroup += c.expected;
    }
    // Codes append, never replace.
    EXPECT_EQ(bvtest::Str(group), expectedGroup);
}

TEST_F(RhythmCodeTest, DescriptionsCountDistinctCodesInByteOrder)
{
    struct Case
    {
        const char* code;
        const char* expected;
    };
    const Case cases[] = {
        {"E0E0E0", "eighth notes"},
        {"D1E0", "quarter dotted note and eighth note"},
        {"E0e0E0", "eighth notes and eighth rest"},
        {"C0D0E0", "half note, quarter note and eighth note"},
        {"E0F0E0", "eighth notes and sixteenth note"},
        // The undotted entry sorts before the dotted one.
        {"E1E0", "eighth note and eighth dotted note"},
        // Rests after notes, whatever their order in the group.
        {"e0e0C0", "half note and eighth rests"},
        {"A0B0", "double note and whole note"},
        {"i0", "128th rest"},
        // A letter outside both ranges has no word, only its space.
        {"Z0E0", "eighth note and  note"},
        // A trailing single character is ignored.
        {"E0E", "eighth note"},
        {"E", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bvtest::Str(DescribeRhythmGroup(CString(c.code))), c.expected) << c.code;
}

} // namespace
} // namespace bv
