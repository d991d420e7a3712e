// Element records of old ENF files: headers and bodies spelled out byte by
// byte, the derived values and the curve points of files below 266.
#include "IO/LegacyEnf/LegacyRecord.h"

#include "Score/Chunks/FrameChunks.h"
#include "Score/Model/EnfStream.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace bv;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Holds what one ReadHeader call left behind. Comparing consumed with the expected record length
// shows a layout that reads too few or too many bytes, even when the checked fields come out
// right.
struct Parsed
{
    LegacyRecord record;
    int count = 0;
    int consumed = 0;
    bool error = false;
};

// Reads one record from the bytes as a file of the version would hold it.
Parsed ParseRecord(const Bytes& bytes, int nVersion, int nResolution = 300)
{
    auto pReader = EnfStreamReader::FromBytes(bytes.data(), static_cast<int>(bytes.size()));
    // The version has to be set before ReadHeader, because it decides the width of the header
    // fields and the layout of the body. ReadHeader also reads the body: the tests expect the
    // position to be behind the last body byte.
    pReader->SetVersion(static_cast<std::uint16_t>(nVersion));
    Parsed parsed;
    parsed.count = parsed.record.ReadHeader(*pReader, nResolution);
    parsed.consumed = pReader->GetPosition();
    parsed.error = pReader->HasError();
    return parsed;
}

// Below 285 the header has one count byte, one dx byte and no flags, so flags stays 0. The count
// 0x85 becomes 5 without bit 7. Rectangle values are scaled by 9,144 / resolution: 100 pixels at
// 300 give 100 * 30.48 = 3048, while dx stays 7.
TEST(LegacyRecordTest, AVersion284HeaderKeepsSevenCountBitsAndAnUnscaledByteOffset)
{
    const Bytes bytes = {
        'c', 'l', 'e', 'f', // tag
        0x85,               // count, bit 7 dropped
        0x07,               // dx in score units
        0x00, 0x64, 0x00, 0x32, 0x00, 0xC8, 0x00, 0x96, // rectangle 100, 50, 200, 150
        0x81, 0x00,         // kind 1 with bit 7: positioned
    };
    const Parsed p = ParseRecord(bytes, 284);
    EXPECT_FALSE(p.error);
    EXPECT_EQ(p.consumed, static_cast<int>(bytes.size()));
    EXPECT_EQ(p.count, 5);
    EXPECT_EQ(p.record.flags, 0);
    EXPECT_EQ(p.record.dx, 7);
    EXPECT_EQ(p.record.x1, 3048);
    EXPECT_EQ(p.record.y1, 1524);
    EXPECT_EQ(p.record.x2, 6096);
    EXPECT_EQ(p.record.y2, 4572);
    EXPECT_EQ(p.record.GetClefKind(), 1);
    EXPECT_TRUE(p.record.IsClefPositioned());
}

// From 285 the count keeps its whole byte, a flags byte follows, and dx is a signed 16-bit pixel
// value scaled like the rectangle. The body of this tag is a single byte, which makes the record
// 17 bytes long.
TEST(LegacyRecordTest, AVersion285HeaderHasFlagsAndASignedScaledOffset)
{
    const Bytes bytes = {
        'b', 'r', 't', 'h',
        0x83,       // count, all eight bits
        0x02,       // flags: hidden
        0xFF, 0xFD, // dx -3 pixels
        0xFF, 0x9C, 0x00, 0x00, 0x01, 0x2C, 0x00, 0x00, // rectangle -100, 0, 300, 0
        0x05,       // kind
    };
    const Parsed p = ParseRecord(bytes, 285);
    EXPECT_FALSE(p.error);
    EXPECT_EQ(p.consumed, static_cast<int>(bytes.size()));
    EXPECT_EQ(p.count, 0x83);
    EXPECT_EQ(p.record.flags, 2);
    EXPECT_EQ(p.record.dx, -91); // -27,432 / 300, toward zero
    EXPECT_EQ(p.record.x1, -3048);
    EXPECT_EQ(p.record.x2, 9144);
    EXPECT_EQ(p.record.kind, 5);
}

// The stored kind is translated, so 132 comes out as 3. The endings are a bit mask in which bit n
// - 1 stands for ending n, hence 0x6.
TEST(LegacyRecordTest, ABarlineRecordGivesKindEndingsAndAlternativeEnd)
{
    const Bytes bytes = {
        'b', 'a', 'r', 'l', 0x01, 0x00, 0x00, 0x00, // header
        0, 0, 0, 0, 0, 0, 0, 0,                     // rectangle
        0x00, 0x00, 0x00, 0x00,                     // two unused 16-bit values
        0x84, 0x00,                                 // kind 132, one unused byte
        0x12, 0x02,                                 // ending byte, ending count
    };
    const Parsed p = ParseRecord(bytes, 299);
    EXPECT_FALSE(p.error);
    EXPECT_EQ(p.consumed, static_cast<int>(bytes.size()));
    EXPECT_EQ(p.record.GetBarlineKind(), 3);
    EXPECT_EQ(p.record.GetAltEndings(), 0x6u); // endings 2 and 3
    EXPECT_TRUE(p.record.IsAltEnd());
}

TEST(LegacyRecordTest, AVersion274PedalStepIsReadInTheOldLayoutAsAStep)
{
    const Bytes bytes = {
        'p', 'e', 'd', '~', 0x01, 0x00, // header below 285, no rectangle
        0x00, 0x07,                     // link id
        0x02,                           // step index (byte)
        0x10,                           // kind 16
        0x00, 0x0A,                     // step dx, 10 pixels
    };
    const Parsed p = ParseRecord(bytes, 274);
    EXPECT_FALSE(p.error);
    EXPECT_EQ(p.consumed, static_cast<int>(bytes.size()));
    EXPECT_EQ(p.record.GetTagText(), "ped^");
    EXPECT_EQ(p.record.linkId, 7);
    EXPECT_EQ(p.record.stepIndex, 2);
    EXPECT_EQ(p.record.kind, 16);
    EXPECT_EQ(p.record.stepDx, 304);
}

// A tag ending in '~' or '^' has no rectangle. The unknown tag "zzzz" is no error: it is read like
// a boundary record, as 8 header bytes and 8 rectangle bytes.
TEST(LegacyRecordTest, ContinuationRecordsHaveNoRectangleAndBoundaryRecordsNoBody)
{
    struct Case
    {
        const char* tag;
        int bodyBytes; // at version 299
        bool rectangle;
    };
    const Case cases[] = {
        {"not~", 9, false}, {"bea~", 4, false}, {"tup~", 8, false}, {"ped^", 7, false},
        {"acc^", 10, false}, {"rit^", 10, false}, {"all^", 10, false}, {"cre^", 12, false},
        {"sbeg", 0, true},  {"send", 0, true},  {"zzzz", 0, true},
    };
    for (const Case& c : cases) {
        Bytes bytes = {static_cast<std::uint8_t>(c.tag[0]), static_cast<std::uint8_t>(c.tag[1]),
                       static_cast<std::uint8_t>(c.tag[2]), static_cast<std::uint8_t>(c.tag[3]), 1, 0, 0, 0};
        const int nExpected = 8 + (c.rectangle ? 8 : 0) + c.bodyBytes;
        bytes.resize(static_cast<std::size_t>(nExpected), 0);
        // With this spare byte, a layout that reads one byte too many shows up as a wrong position
        // instead of running into the end of the data.
        bytes.push_back(0xEE); // the next record's first byte
        const Parsed p = ParseRecord(bytes, 299);
        EXPECT_EQ(p.consumed, nExpected) << c.tag;
        EXPECT_FALSE(p.error) << c.tag;
    }
}

TEST(LegacyRecordTest, VoicesFermatasAndMarksComeFromTheStoredBytes)
{
    // A stored 255 on a stem comes out as voice 3, whereas -1 on a slur is passed on unchanged.
    LegacyRecord stem;
    stem.tag = EnfTag("stem");
    stem.voice = 255;
    EXPECT_EQ(stem.GetVoice(), 3);
    LegacyRecord slur;
    slur.tag = EnfTag("slur");
    slur.voice = -1;
    EXPECT_EQ(slur.GetVoice(), -1);

    struct Case
    {
        int a, e, flags;
        int staccato, accent, bowing, fermata;
        bool rest, down;
    };
    // Rows one and two vary the top two bits of the first byte: 0xC0 gives staccato 1, 0x80 gives
    // -1. Rows three and four do the same for the accent with 0x0C and 0x08. In the fifth byte, 3
    // and 2 give fermata 1 and 255, and 0x80 and 0x40 give bowing -1 and -2. Flags of 0 mean a
    // rest, and 0x08 a stem pointing down.
    const Case cases[] = {
        {0xC0, 0x03, 0x08, 1, 0, 0, 1, false, true},
        {0x80, 0x02, 0x01, -1, 0, 0, 255, false, false},
        {0x0C, 0x80, 0x00, 0, 1, -1, 0, true, false},
        {0x08, 0x40, 0x00, 0, -1, -2, 0, true, false},
    };
    for (const Case& c : cases) {
        LegacyRecord r;
        r.tag = EnfTag("stem");
        // The two tested bytes are the first and last of five, in the order in which StemBody
        // writes them from version 273.
        r.articulation = {c.a, 0, 0, 0, c.e};
        r.stemFlags = c.flags;
        const StemMarks marks = r.GetArticulations();
        EXPECT_EQ(marks.bytes[0], c.staccato) << c.a;
        EXPECT_EQ(marks.bytes[1], c.accent) << c.a;
        EXPECT_EQ(marks.bytes[8], c.bowing) << c.e;
        EXPECT_EQ(r.GetFermata(), c.fermata) << c.e;
        EXPECT_EQ(r.IsRest(), c.rest);
        EXPECT_EQ(r.IsStemDown(), c.down);
    }
}

TEST(LegacyRecordTest, TupletTextsAndTrillAccidentals)
{
    struct Case
    {
        int a, b;
        const char* text;
    };
    // The common ratios shorten to their first number, but that number alone does not decide it:
    // 3:2 gives "3" while 3:3 keeps both parts, and so do 7:2 and 7:4.
    const Case cases[] = {{2, 3, "2"}, {3, 2, "3"}, {4, 3, "4"}, {5, 4, "5"}, {6, 4, "6"},
                          {7, 2, "7"}, {7, 4, "7:4"}, {3, 3, "3:3"}};
    for (const Case& c : cases) {
        LegacyRecord r;
        r.a = c.a;
        r.b = c.b;
        EXPECT_EQ(r.GetTupletText(), c.text) << c.a << ":" << c.b;
    }
    // Kinds 2, 4 and 6 each give a different single bit, and the odd kinds listed give 0.
    const std::pair<int, int> trills[] = {{1, 0}, {2, 128}, {4, 32}, {6, 8}, {3, 0}};
    for (const auto& [nKind, nAccidental] : trills) {
        LegacyRecord r;
        r.kind = nKind;
        EXPECT_EQ(r.GetTrillAccidental(), nAccidental) << nKind;
    }
}

TEST(LegacyRecordTest, KeyAndNoteRecordsGiveFamilyCountAndBiasedPosition)
{
    // The body stores family 16 and count 3 behind four zero bytes; they arrive in the fields
    // accidental and a.
    const Bytes key = {'k', 'y', 's', 'g', 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                       0, 0, 0, 0, 16, 3, 0};
    const Parsed k = ParseRecord(key, 299);
    EXPECT_EQ(k.consumed, static_cast<int>(key.size()));
    EXPECT_EQ(k.record.accidental, kKeySharps);
    EXPECT_EQ(k.record.a, 3);

    // The stored position is biased by 128 and the returned one by 32,768, so 130 becomes 130 -
    // 128 + 32,768 = 32,770.
    const Bytes note = {'n', 'o', 't', '~', 1, 0, 0, 0, 0, 130, 0, 0, 2, 0, 0, 0, 0};
    const Parsed n = ParseRecord(note, 299);
    EXPECT_EQ(n.consumed, static_cast<int>(note.size()));
    EXPECT_EQ(n.record.GetNotePosition(), 32770u); // staff position 2 above the reference
    EXPECT_EQ(n.record.accidental, 2);
}

// Over a length of 1000 a slur's inner points lie 65 inside the ends and 52 toward negative y; a
// tie is flatter, with 58 and 47. The tie's 58 and 941 add up to 999 because both lose their
// fraction. Equal end points define no direction, so there is no result.
TEST(LegacyRecordTest, CurveInnerPointsFollowTheRoundedApex)
{
    const auto slur = LegacySlurControlPoints({0, 0}, {1000, 0}, false);
    ASSERT_TRUE(slur.has_value());
    EXPECT_EQ(slur->first, (LegacyPoint{65, -52}));
    EXPECT_EQ(slur->second, (LegacyPoint{935, -52}));
    const auto tie = LegacySlurControlPoints({0, 0}, {1000, 0}, true);
    ASSERT_TRUE(tie.has_value());
    EXPECT_EQ(tie->first, (LegacyPoint{58, -47}));
    EXPECT_EQ(tie->second, (LegacyPoint{941, -47}));
    EXPECT_FALSE(LegacySlurControlPoints({5, 5}, {5, 5}, false).has_value());
}

TEST(LegacyRecordTest, CurvesBelow266AreRebuiltFromTheirEndPoints)
{
    // Version 265 at a resolution of 9,144: pixels are score units.
    auto curve = [](const char* tag, int y1, std::initializer_list<int> ends) {
        // Only y1 of the rectangle is set, since it is what the end points are compared with to
        // choose the direction. The link id 9 and one more byte follow the rectangle.
        Bytes bytes = {static_cast<std::uint8_t>(tag[0]), static_cast<std::uint8_t>(tag[1]),
                       static_cast<std::uint8_t>(tag[2]), static_cast<std::uint8_t>(tag[3]), 1, 0,
                       0, 0, static_cast<std::uint8_t>(y1 >> 8), static_cast<std::uint8_t>(y1), 0, 0, 0, 0,
                       0, 9, 0};
        bytes.resize(bytes.size() + 8, 0); // P0 and P1 are not stored
        for (int v : ends) {
            bytes.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>(v & 0xFF));
        }
        bytes.resize(bytes.size() + 4, 0);
        return bytes;
    };
    // An end point on the rectangle's top: the curve runs from P2 to P3 and
    // bends downward.
    const Parsed below = ParseRecord(curve("slur", 0, {0, 0, 1000, 0}), 265, 9144);
    EXPECT_FALSE(below.error);
    EXPECT_EQ(below.record.linkId, 9);
    EXPECT_EQ(below.record.points[0], (LegacyPoint{0, 0}));
    EXPECT_EQ(below.record.points[1], (LegacyPoint{65, 52}));
    EXPECT_EQ(below.record.points[2], (LegacyPoint{935, 52}));
    EXPECT_EQ(below.record.points[3], (LegacyPoint{1000, 0}));
    // No end point on the top: from P3 back to P2.
    const Parsed above = ParseRecord(curve("tieb", 50, {0, 100, 1000, 100}), 265, 9144);
    EXPECT_EQ(above.record.points[0], (LegacyPoint{1000, 100}));
    // The inner y is 48 away from the ends, although the direct call gives 47 for a tie. The
    // numbers fit cutting toward zero: -47.x becomes -47, but 100 - 47.x becomes 52.
    EXPECT_EQ(above.record.points[1], (LegacyPoint{941, 52}));
    EXPECT_EQ(above.record.points[2], (LegacyPoint{58, 52}));
    EXPECT_EQ(above.record.points[3], (LegacyPoint{0, 100}));
    // Coinciding end points keep themselves as inner points.
    const Parsed dot = ParseRecord(curve("slur", 0, {7, 0, 7, 0}), 265, 9144);
    EXPECT_EQ(dot.record.points[1], (LegacyPoint{7, 0}));
    EXPECT_EQ(dot.record.points[2], (LegacyPoint{7, 0}));
    // Far along a page the inner points keep their full values (ends at
    // 60,960 and 91,440 score units, inner points 65 inside them).
    const Parsed far = ParseRecord(curve("slur", 0, {2000, 0, 3000, 0}), 265, 300);
    // 2000 * 30.48 = 60,960 no longer fits a signed 16-bit value, so this case fails if points are
    // narrowed on the way.
    EXPECT_EQ(far.record.points[0], (LegacyPoint{60960, 0}));
    EXPECT_NEAR(far.record.points[1].x, 61025, 1);
    EXPECT_NEAR(far.record.points[2].x, 91375, 1);
    EXPECT_EQ(far.record.points[3], (LegacyPoint{91440, 0}));
}

// Ten bytes hold the header and two of the eight rectangle bytes. The exact position after the
// failure is left open; it just must not pass the end of the data.
TEST(LegacyRecordTest, ARecordCutShortFlagsTheReader)
{
    const Bytes bytes = {'b', 'a', 'r', 'l', 1, 0, 0, 0, 0, 0};
    const Parsed p = ParseRecord(bytes, 299);
    EXPECT_TRUE(p.error);
    EXPECT_LE(p.consumed, static_cast<int>(bytes.size()));
}

} // namespace
