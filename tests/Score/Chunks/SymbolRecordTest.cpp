// The ENF records of the positioned symbols: older formats, and the
// written form read back.
#include "Score/Chunks/ChunkTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace bv;
using namespace chunktest;

namespace {

// Feeds hand-written ENF records of several format versions to the reader and checks the chunks
// that come out, then writes chunks in the current format and reads them back. The helpers write
// the fields shared by the symbols and leave out those that a given version lacks; each test adds
// the fields of its own kind. The version given to the helpers must be the one given to
// ReadRecords, or the fields after the first difference are read from the wrong place. The model
// classes are registered before each test, ahead of any reading.
class SymbolRecordTest : public ::testing::Test
{
protected:
    void SetUp() override { RegisterScoreModelClasses(); }

    // The positioned-element fields of a format version.
    static void Positioned(EnfStreamWriter& w, int nVersion, std::int32_t nPitch, std::uint8_t nHidden = 0)
    {
        w.WriteU32(0);
        w.WriteI32(1200);
        w.WriteI32(nPitch);
        // The hidden byte exists from format 582 on. For older versions nHidden is ignored, and a
        // byte written anyway would shift the fields that follow.
        if (nVersion >= 582)
            w.WriteU8(nHidden);
    }
    // A string of a format version: no encoding byte below 583.
    static void String(EnfStreamWriter& w, int nVersion, const char* bytes, int n, int nEncoding)
    {
        if (nVersion >= 583)
            w.WriteU8(static_cast<std::uint8_t>(nEncoding));
        // The length counts bytes, not characters, and no terminator is written, so n must match
        // the bytes passed.
        w.WriteU16(static_cast<std::uint16_t>(n));
        w.WriteRaw(bytes, n);
    }

    template <class T>
    static T* Single(std::vector<std::unique_ptr<CScoreObject>>& objects)
    {
        // EXPECT is used because the ASSERT macros need a function returning void. An empty list
        // or another class gives null, which the callers assert on. The pointer is only borrowed:
        // the list owns the object, so callers keep the list in a variable while they use it.
        EXPECT_EQ(objects.size(), 1u);
        return objects.empty() ? nullptr : dynamic_cast<T*>(objects.front().get());
    }
};

} // namespace

TEST_F(SymbolRecordTest, PositionedFieldsOfOlderFormats)
{
    // Format 581 has no hidden byte: the kind follows the pitch.
    auto old = ReadRecords(MakeRecord("brth", 7,
                                      [](EnfStreamWriter& w) {
                                          Positioned(w, 581, 0x8800400);
                                          // A kind with two different bytes shows a misplaced
                                          // read: if one byte were taken as the hidden flag here,
                                          // 0x0100 could not come out whole.
                                          w.WriteU16(0x0100);
                                      }),
                           581);
    auto* pOld = Single<CBreathChunk>(old);
    ASSERT_NE(pOld, nullptr);
    EXPECT_FALSE(pOld->IsHidden());
    EXPECT_EQ(pOld->GetKind(), 0x0100);
    EXPECT_EQ(pOld->GetFirstLinkedId(), 0u);
    EXPECT_EQ(pOld->GetPosition(), 1200);

    auto hidden = ReadRecords(MakeRecord("brth", 8,
                                         [](EnfStreamWriter& w) {
                                             Positioned(w, 586, 0x800400, 1);
                                             w.WriteU16(3);
                                         }),
                              586);
    auto* pHidden = Single<CBreathChunk>(hidden);
    ASSERT_NE(pHidden, nullptr);
    EXPECT_TRUE(pHidden->IsHidden());
    // A pitch without staff bits is on the own staff.
    EXPECT_EQ(pHidden->GetPitch(), 0x8800400);
}

TEST_F(SymbolRecordTest, TextStylesOfFormat585AreShiftedAboveFour)
{
    const struct
    {
        int stored;
        int version;
        int read;
    } cases[] = {{5, 585, 6}, {4, 585, 4}, {0, 585, 0}, {9, 585, 10}, {5, 586, 5}};
    for (const auto& c : cases) {
        auto objects = ReadRecords(MakeRecord("text", 9,
                                              [&](EnfStreamWriter& w) {
                                                  Positioned(w, c.version, 0x8801000);
                                                  w.WriteU16(static_cast<std::uint16_t>(c.stored));
                                                  // The number of lines comes before the lines
                                                  // themselves; here a single string follows.
                                                  w.WriteU16(1);
                                                  String(w, c.version, "Allegro", 7, kEnfEncodingUtf8);
                                              }),
                                   c.version);
        auto* pText = Single<CTextChunk>(objects);
        ASSERT_NE(pText, nullptr);
        EXPECT_EQ(pText->GetTextData().GetStyle(), c.read) << c.stored << " @" << c.version;
        EXPECT_EQ(pText->GetTextData().GetLine(0), U32("Allegro"));
    }
}

TEST_F(SymbolRecordTest, RehearsalMarksOfBothForms)
{
    // Below 586: a number, then the hidden byte, which wins.
    auto numbered = ReadRecords(MakeRecord("fing", 10,
                                           [](EnfStreamWriter& w) {
                                               // The shared hidden byte says visible and the
                                               // trailing byte 7 says hidden. The mark must come
                                               // out hidden, so the later byte decides, and a value
                                               // other than 1 counts as set.
                                               Positioned(w, 585, 0x8801000, 0);
                                               w.WriteU16(2);
                                               w.WriteU8(7);
                                           }),
                                585);
    auto* pMark = Single<CRehearsalChunk>(numbered);
    ASSERT_NE(pMark, nullptr);
    // The stored number counts from zero, so 2 is shown as "3".
    EXPECT_EQ(pMark->GetTextData(), TextData(U"3", 5));
    EXPECT_TRUE(pMark->IsHidden());

    auto text = ReadRecords(MakeRecord("fing", 11,
                                       [](EnfStreamWriter& w) {
                                           // The newer form holds style, line count and lines in
                                           // place of the number. The two hidden bytes now
                                           // disagree the other way round, 1 then 0, and again the
                                           // trailing one decides.
                                           Positioned(w, 586, 0x8801000, 1);
                                           w.WriteU16(5);
                                           w.WriteU16(1);
                                           String(w, 586, "B", 1, kEnfEncodingUtf8);
                                           w.WriteU8(0);
                                       }),
                            586);
    auto* pText = Single<CRehearsalChunk>(text);
    ASSERT_NE(pText, nullptr);
    EXPECT_EQ(pText->GetTextData(), TextData(U"B", 5));
    EXPECT_FALSE(pText->IsHidden());
}

TEST_F(SymbolRecordTest, ChordOfFormat514HasNoDisplayModeAndLatinText)
{
    auto objects = ReadRecords(MakeRecord("guch", 12,
                                          [](EnfStreamWriter& w) {
                                              // Format 514 predates both the hidden byte and the
                                              // encoding byte, so the helpers write neither, and
                                              // the chord's texts are a bare length and bytes.
                                              Positioned(w, 514, 0x8800C00);
                                              w.WriteU8('A');
                                              w.WriteU8('G');
                                              String(w, 514, "min", 3, kEnfEncodingLatin1);
                                              String(w, 514, "7", 1, kEnfEncodingLatin1);
                                              String(w, 514, "", 0, kEnfEncodingLatin1);
                                              w.WriteU8(0x64);
                                              w.WriteU8(3);
                                              // Six codes, 0x10 to 0x15, follow for the size byte
                                              // 0x64. The checks on strings[5] and strings[6] show
                                              // that the last one is read and that nothing is read
                                              // beyond it.
                                              for (int i = 0; i < 6; ++i)
                                                  w.WriteU16(static_cast<std::uint16_t>(0x10 + i));
                                          }),
                               514);
    auto* pChord = Single<CGuitarChordChunk>(objects);
    ASSERT_NE(pChord, nullptr);
    // The record ends after the string codes, so the mode keeps the value 0, which leaves the
    // choice to the document's option.
    EXPECT_EQ(pChord->GetDisplayMode(), 0);
    EXPECT_EQ(FormatChordName(pChord->GetChord(), false), "Am7/G");
    EXPECT_EQ(pChord->GetChord().GetStartFret(), 3);
    EXPECT_EQ(pChord->GetChord().strings[5], 0x15);
    EXPECT_EQ(pChord->GetChord().strings[6], 0);
}

TEST_F(SymbolRecordTest, ChordTextsEndInsideTheirFields)
{
    auto objects = ReadRecords(MakeRecord("guch", 13,
                                          [](EnfStreamWriter& w) {
                                              Positioned(w, 586, 0x8800C00);
                                              w.WriteU8('C');
                                              // A bass of 0 means none: the expected name ends
                                              // without a slash.
                                              w.WriteU8(0);
                                              // Each text is as long as its field, or longer, and
                                              // has to be cut to leave room for the terminator: 4
                                              // bytes become "mmm", 8 become "abcde" and 10 become
                                              // "012345678". The whole length must still be
                                              // consumed, or the fields behind would be read from
                                              // leftover text.
                                              String(w, 586, "mmmm", 4, kEnfEncodingUtf8);
                                              String(w, 586, "abcdefgh", 8, kEnfEncodingUtf8);
                                              String(w, 586, "0123456789", 10, kEnfEncodingUtf8);
                                              // A size byte of 0 is followed by no string codes,
                                              // so after the start fret the next byte is already
                                              // the display mode, 2.
                                              w.WriteU8(0);
                                              w.WriteU8(0);
                                              w.WriteU8(2);
                                          }),
                               586);
    auto* pChord = Single<CGuitarChordChunk>(objects);
    ASSERT_NE(pChord, nullptr);
    const GuitarChordData& chord = pChord->GetChord();
    EXPECT_STREQ(chord.quality, "mmm");
    EXPECT_STREQ(chord.extension1, "abcde");
    EXPECT_STREQ(chord.extension2, "012345678");
    EXPECT_EQ(FormatChordName(chord, false), "Cmmmabcde012345678");
    EXPECT_EQ(pChord->GetDisplayMode(), 2);

    // A record filled to the brim in memory is still read only up to each
    // field's end.
    GuitarChordData full;
    full.root = 'D';
    // No terminator is left in any of the three fields. The name must therefore stop at each
    // field's size, giving 4, 6 and 10 letters, and not run on into the next field.
    std::memset(full.quality, 'x', sizeof full.quality);
    std::memset(full.extension1, 'y', sizeof full.extension1);
    std::memset(full.extension2, 'z', sizeof full.extension2);
    EXPECT_EQ(FormatChordName(full, false), "Dxxxxyyyyyyzzzzzzzzzz");
}

TEST_F(SymbolRecordTest, ExpressionOfFormat582ReadsLatinTextAndTakesItsWidth)
{
    auto objects = ReadRecords(MakeRecord("expr", 14,
                                          [](EnfStreamWriter& w) {
                                              Positioned(w, 582, 0x8800C00, 1);
                                              w.WriteU16(0);
                                              // Four Latin-1 bytes become five in UTF-8, as 0xE9
                                              // turns into 0xC3 0xA9. The width is therefore 5: it
                                              // counts the bytes of the converted name, not of the
                                              // stored one.
                                              String(w, 582, "caf\xE9", 4, kEnfEncodingLatin1);
                                          }),
                               582);
    auto* pExpression = Single<CExpressionChunk>(objects);
    ASSERT_NE(pExpression, nullptr);
    pExpression->AfterLoad();
    EXPECT_EQ(pExpression->GetUncommonName(), "caf\xC3\xA9");
    EXPECT_TRUE(pExpression->IsHidden());
    EXPECT_EQ(pExpression->GetWidth(), 5);

    const struct
    {
        const char* text;
        int width;
    } widths[] = {{"dolce", 5}, {"\xC3\xA8", 2}, {"", 0}};
    for (const auto& c : widths) {
        auto loaded = ReadRecords(MakeRecord("expr", 15,
                                             [&](EnfStreamWriter& w) {
                                                 Positioned(w, 586, 0x8800C00);
                                                 w.WriteU16(0);
                                                 w.WriteString(c.text);
                                             }),
                                  586);
        auto* p = Single<CExpressionChunk>(loaded);
        ASSERT_NE(p, nullptr);
        // Reading the record leaves the width at 2; AfterLoad then sets it from the name. The
        // cases "dolce" and the empty text, with 5 and 0, show the change, while the two-byte name
        // happens to give 2 again.
        EXPECT_EQ(p->GetWidth(), 2) << "before loading ends";
        p->AfterLoad();
        EXPECT_EQ(p->GetWidth(), c.width) << c.text;
    }
}

TEST_F(SymbolRecordTest, EveryRecordReadsBackToTheSameBytes)
{
    auto text = std::make_unique<CTextChunk>(21);
    TextData lines(U32("Andante \xE2\x99\xA9"), 3);
    // Splitting after three characters gives "And" and the rest, so the record has to carry more
    // than one line.
    ASSERT_TRUE(lines.SplitLine(3, 0));
    text->SetTextData(lines);
    // A negative position checks that the sign survives the record.
    text->StorePosition(-40);
    text->SetHidden(true);

    auto mark = std::make_unique<CRehearsalChunk>(22, 0);
    // This pitch differs from the others in its upper bits, so a reader that put every pitch on
    // the own staff would change the bytes.
    mark->StorePitch(0x20801000);

    auto chord = std::make_unique<CGuitarChordChunk>(23);
    GuitarChordData data;
    data.root = 'E';
    std::strcpy(data.quality, "maj");
    std::strcpy(data.extension1, "9");
    data.stringsAndFrets = 0x44;
    data.startFret = 5;
    // Codes are set at the first string and at index 3 with zeros between, so a code read into the
    // wrong place shows up in the comparison.
    data.strings[0] = 0x5213;
    data.strings[3] = 0x0020;
    chord->SetChordData(data, 3);

    auto breath = std::make_unique<CBreathChunk>(24);
    breath->StorePosition(32768);

    auto expression = std::make_unique<CExpressionChunk>(25);
    expression->SetUncommonName("espr. \xC3\xA0");

    for (CChunk* pChunk : std::vector<CChunk*>{text.get(), mark.get(), chord.get(), breath.get(), expression.get()}) {
        // Writing, reading and writing again must give equal bytes. The class is compared too,
        // since a tag read into another class could not stand for the same symbol.
        const Bytes written = RecordOf(*pChunk);
        auto objects = ReadRecords(written, kEnfCurrentVersion);
        ASSERT_EQ(objects.size(), 1u) << pChunk->GetTagText().GetString();
        auto* pRead = dynamic_cast<CChunk*>(objects.front().get());
        ASSERT_NE(pRead, nullptr);
        EXPECT_EQ(typeid(*pRead), typeid(*pChunk));
        EXPECT_EQ(RecordOf(*pRead), written) << pChunk->GetTagText().GetString();
    }
    // The values survive as well as the bytes.
    auto again = ReadRecords(RecordOf(*chord), kEnfCurrentVersion);
    // Equal bytes alone would not notice a value that the writer leaves out both times, so chord
    // and text are also compared with the data they were built from.
    auto* pChord = Single<CGuitarChordChunk>(again);
    ASSERT_NE(pChord, nullptr);
    EXPECT_EQ(pChord->GetChord(), data);
    EXPECT_EQ(pChord->GetDisplayMode(), 3);
    auto texts = ReadRecords(RecordOf(*text), kEnfCurrentVersion);
    auto* pText = Single<CTextChunk>(texts);
    ASSERT_NE(pText, nullptr);
    EXPECT_EQ(pText->GetTextData(), lines);
    EXPECT_TRUE(pText->IsHidden());
}
