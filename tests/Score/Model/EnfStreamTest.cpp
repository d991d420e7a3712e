/*
 * Pins down the byte layout of EnfStreamWriter and EnfStreamReader and their behaviour at the
 * limits. Tests either compare written bytes with literal ones, or feed literal bytes to a reader
 * and check value, position and error flag. The version set on a reader matters, as it decides
 * whether a string starts with an encoding byte. Errors stick to a stream: a failed reader goes on
 * yielding zeros, and a failed writer refuses to save. The file tests work in a temporary folder
 * of their own.
 */
#include "Score/Model/EnfStream.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstring>
#include <string>
#include <vector>

using namespace bv;

namespace {

std::vector<std::uint8_t> EnfWrittenBytes(const EnfStreamWriter& w)
{
    return std::vector<std::uint8_t>(w.GetData(), w.GetData() + w.GetSize());
}

// Sets the version by hand because the bytes usually carry no file header. The default 586 selects
// strings with an encoding byte, 582 those without.
std::unique_ptr<EnfStreamReader> EnfReaderOver(const std::vector<std::uint8_t>& bytes, std::uint16_t version = 586)
{
    auto r = EnfStreamReader::FromBytes(bytes.data(), static_cast<int>(bytes.size()));
    r->SetVersion(version);
    return r;
}

} // namespace

TEST(EnfStreamPrimitives, IntegersAreBigEndianBothWays)
{
    EnfStreamWriter w;
    std::uint32_t v32 = 0x11223344;
    std::int16_t v16 = -2;
    // The item size decides how many bytes are turned round, so a number must be written whole:
    // 0x11223344 is stored as 11 22 33 44, and -2 as FF FE.
    EXPECT_EQ(w.WriteBytes(&v32, 4), 4);
    w.WriteBytes(&v16, 2);
    w.WriteU8(0xAB);
    EXPECT_EQ(EnfWrittenBytes(w), (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0x44, 0xFF, 0xFE, 0xAB}));

    auto r = EnfStreamReader::FromWriter(w);
    std::uint32_t back32 = 0;
    r->ReadBytes(&back32, 4);
    EXPECT_EQ(back32, 0x11223344u);
    EXPECT_EQ(r->ReadI16(), -2);
    EXPECT_EQ(r->ReadU8(), 0xAB);
    EXPECT_FALSE(r->HasError());
    EXPECT_TRUE(r->AtEnd());
}

// The header is the text "ENF " and the version as u16, where 0x024A is 586. A reader made from a
// writer knows the version before reading anything, yet starts at position 0, so the header is
// still there to be read.
TEST(EnfStreamPrimitives, FromWriterStartsWithTheHeaderBytes)
{
    EnfStreamWriter w;
    w.WriteFileHeader();
    EXPECT_EQ(EnfWrittenBytes(w), (std::vector<std::uint8_t>{0x45, 0x4E, 0x46, 0x20, 0x02, 0x4A}));
    auto r = EnfStreamReader::FromWriter(w);
    EXPECT_EQ(r->GetVersion(), 586);
    EXPECT_EQ(r->GetPosition(), 0);
    EXPECT_EQ(r->ReadU32(), kEnfMagic);
}

TEST(EnfStreamPrimitives, EmnfMagicIsAcceptedLikeEnf)
{
    for (const char* magic : {"ENF ", "EMNF", "XENF"}) {
        std::vector<std::uint8_t> bytes(magic, magic + 4);
        bytes.push_back(0x02);
        bytes.push_back(0x4A);
        // Version 0 makes sure that the 586 below comes from the header. A foreign magic only
        // shows in HasEnfMagic; the version behind it is read all the same.
        auto r = EnfReaderOver(bytes, 0);
        r->ReadFileHeader();
        EXPECT_EQ(r->HasEnfMagic(), std::string(magic) != "XENF") << magic;
        EXPECT_EQ(r->GetVersion(), 586);
    }
}

TEST(EnfStreamPrimitives, WriterDoublesWhenItemReachesCapacity)
{
    EnfStreamWriter w;
    ASSERT_EQ(w.GetCapacity(), 102400);
    // Fills up to 102395 bytes, and the next byte makes 102396. The u32 then ends exactly at the
    // capacity of 102400, which already doubles the buffer. The first and last bytes are checked
    // to show that the content survived the growth.
    std::vector<std::uint8_t> fill(102400 - 5, 0x5A);
    w.WriteRaw(fill.data(), static_cast<int>(fill.size()));
    w.WriteU8(1); // size + 4 == capacity now
    ASSERT_EQ(w.GetSize() + 4, w.GetCapacity());
    w.WriteU32(0xDEADBEEF);
    EXPECT_EQ(w.GetCapacity(), 204800);
    EXPECT_EQ(w.GetSize(), 102400);
    EXPECT_EQ(w.GetData()[0], 0x5A);
    EXPECT_EQ(w.GetData()[102399], 0xEF);
}

// Strings: what is written and what comes back.
struct EnfStringCase
{
    const char* name;
    std::uint16_t version;
    std::vector<std::uint8_t> stored;
    std::string expected;
};

TEST(EnfStreamStrings, ReadTable)
{
    // The text always comes out as UTF-8: the Latin-1 byte E9 becomes C3 A9, either by its code or
    // because version 582 has none. A zero byte ends the text, but the position still moves past
    // the full stored length.
    const EnfStringCase cases[] = {
        {"latin1 code", 586, {0x01, 0x00, 0x02, 'a', 0xE9}, "a\xC3\xA9"},
        {"utf8 code", 586, {0x03, 0x00, 0x02, 0xC3, 0xA9}, "\xC3\xA9"},
        {"other code read as utf8", 586, {0x07, 0x00, 0x01, 'x'}, "x"},
        {"582 has no encoding byte", 582, {0x00, 0x01, 0xE9}, "\xC3\xA9"},
        {"zero byte ends text", 586, {0x03, 0x00, 0x03, 'a', 0x00, 'b'}, "a"},
        {"empty", 586, {0x03, 0x00, 0x00}, ""},
    };
    for (const auto& c : cases) {
        auto r = EnfReaderOver(c.stored, c.version);
        CString out;
        r->ReadString(out);
        EXPECT_EQ(std::string(out.GetString(), static_cast<std::size_t>(out.GetLength())), c.expected) << c.name;
        EXPECT_EQ(r->GetPosition(), static_cast<int>(c.stored.size())) << c.name;
        EXPECT_FALSE(r->HasError()) << c.name;
    }
}

TEST(EnfStreamStrings, Latin1IsWrittenBackAsUtf8)
{
    auto r = EnfReaderOver({0x01, 0x00, 0x01, 0xE9});
    std::string text;
    r->ReadStdString(text);
    EnfStreamWriter w;
    w.WriteStdString(text);
    EXPECT_EQ(EnfWrittenBytes(w), (std::vector<std::uint8_t>{0x03, 0x00, 0x02, 0xC3, 0xA9}));

    EnfStreamWriter w1;
    // The second argument names the encoding of the text passed in, not the one stored: the result
    // is again code 3 with UTF-8 bytes.
    w1.WriteStdString("\xE9", kEnfEncodingLatin1);
    EXPECT_EQ(EnfWrittenBytes(w1), (std::vector<std::uint8_t>{0x03, 0x00, 0x02, 0xC3, 0xA9}));
}

TEST(EnfStreamStrings, EmptyStringIsCodeAndZeroLength)
{
    EnfStreamWriter w;
    w.WriteString(CString());
    EXPECT_EQ(EnfWrittenBytes(w), (std::vector<std::uint8_t>{0x03, 0x00, 0x00}));
}

TEST(EnfStreamStrings, OverlongTextIsCutAtCharacterBoundary)
{
    // 32,768 two-byte characters: 65,536 bytes, one too many.
    std::string text;
    // The length is a u16, so at most 65535 bytes fit. Cutting there would split the last
    // character, so the text ends at 65534 (0xFFFE), and with code and length 65537 bytes are
    // written.
    for (int i = 0; i < 32768; ++i)
        text += "\xC3\xA9";
    EnfStreamWriter w;
    w.WriteStdString(text);
    EXPECT_FALSE(w.HasError());
    ASSERT_EQ(w.GetSize(), 3 + 65534);
    EXPECT_EQ(w.GetData()[1], 0xFF);
    EXPECT_EQ(w.GetData()[2], 0xFE);
    auto r = EnfStreamReader::FromWriter(w);
    std::string back;
    r->ReadStdString(back);
    EXPECT_EQ(back.size(), 65534u);
    EXPECT_TRUE(r->AtEnd());
}

TEST(EnfStreamStrings, FixedStringFillsSmallerBufferAndIsTerminated)
{
    std::vector<std::uint8_t> stored{0x03, 0x00, 0x0C};
    for (int i = 0; i < 12; ++i)
        stored.push_back(static_cast<std::uint8_t>('A' + i));
    // A marker behind the text. The 8-byte buffer takes seven letters and the terminator, but the
    // reader must pass all 12 stored ones and stop at 3 + 12 = 15.
    stored.push_back(0x77);
    auto r = EnfReaderOver(stored);
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    r->ReadFixedString(buffer, sizeof buffer);
    // Compares 8 bytes, so the terminator is included.
    EXPECT_EQ(std::memcmp(buffer, "ABCDEFG", 8), 0);
    EXPECT_EQ(r->GetPosition(), 15);
    EXPECT_EQ(r->ReadU8(), 0x77);
}

TEST(EnfStreamStrings, FixedStringShorterThanBufferIsTerminated)
{
    auto r = EnfReaderOver({0x03, 0x00, 0x02, 'h', 'i'});
    char buffer[8];
    // Without this fill a missing terminator could go unnoticed, as the buffer might happen to
    // hold a zero.
    std::memset(buffer, '#', sizeof buffer);
    r->ReadFixedString(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "hi");
}

TEST(EnfStreamStrings, FixedStringLatin1BeforeEncodingByte)
{
    // The two characters grow from 2 to 3 bytes in UTF-8 and just fit the buffer of 4 with the
    // terminator. Three E9 bytes would need 6 and a terminator, which is the case below.
    auto r = EnfReaderOver({0x00, 0x04, 'c', 0xE9, 0x00, 0x00}, 582);
    char buffer[4];
    r->ReadFixedString(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "c\xC3\xA9");
    // Converted text that does not fit keeps the raw bytes.
    auto r2 = EnfReaderOver({0x00, 0x04, 0xE9, 0xE9, 0xE9, 0x00}, 582);
    char small[4];
    r2->ReadFixedString(small, sizeof small);
    EXPECT_STREQ(small, "\xE9\xE9\xE9");
}

TEST(EnfStreamStrings, FixedStringWrittenDeterministically)
{
    char a[8], b[8];
    // Different leftovers behind the same text: the written field must hold zeros there, or equal
    // records would give different files.
    std::memset(a, 'x', sizeof a);
    std::memset(b, 'y', sizeof b);
    std::strcpy(a, "abc");
    std::strcpy(b, "abc");
    EnfStreamWriter wa, wb;
    wa.WriteFixedString(a, sizeof a);
    wb.WriteFixedString(b, sizeof b);
    EXPECT_EQ(EnfWrittenBytes(wa), EnfWrittenBytes(wb));
    EXPECT_EQ(EnfWrittenBytes(wa),
              (std::vector<std::uint8_t>{0x03, 0x00, 0x08, 'a', 'b', 'c', 0, 0, 0, 0, 0}));
}

TEST(EnfStreamBlocks, BlockIdListAndByteVectorRoundTrip)
{
    EnfStreamWriter w;
    const std::uint8_t block[] = {9, 8, 7};
    w.WriteBlock(block, 3);
    w.WriteIdList({1, 0x01020304});
    w.WriteByteVector({5, 6});
    auto r = EnfStreamReader::FromWriter(w);
    std::uint8_t small[2] = {};
    // The return value is the number of bytes copied. The third stored byte is skipped as well,
    // otherwise the id list behind it would be read out of step.
    EXPECT_EQ(r->ReadBlock(small, 2), 2); // longer than the destination: no overflow
    EXPECT_EQ(small[0], 9);
    EXPECT_EQ(small[1], 8);
    std::vector<std::uint32_t> ids;
    r->ReadIdList(ids);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{1, 0x01020304}));
    std::vector<std::uint8_t> bytes;
    r->ReadByteVector(bytes);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{5, 6}));
    EXPECT_FALSE(r->HasError());
    EXPECT_TRUE(r->AtEnd());
}

TEST(EnfStreamBlocks, OverlongBlockIsRefusedNotWrapped)
{
    // One byte more than a u16 length can express. The item is refused as a whole, without even a
    // length being written, while 65535 bytes pass and take 65537 with their length.
    std::vector<std::uint8_t> big(65536, 1);
    EnfStreamWriter w;
    w.WriteBlock(big.data(), static_cast<int>(big.size()));
    EXPECT_TRUE(w.HasError());
    EXPECT_EQ(w.GetSize(), 0);
    std::vector<std::uint8_t> max(65535, 2);
    EnfStreamWriter ok;
    ok.WriteByteVector(max);
    EXPECT_FALSE(ok.HasError());
    EXPECT_EQ(ok.GetSize(), 65537);
}

// Reads past the data stop cleanly and flag the error.
TEST(EnfStreamBounds, ReadsPastTheEndFlagErrorAndYieldZeros)
{
    struct Case
    {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::function<void(EnfStreamReader&)> read;
    };
    // Each entry promises more than it holds. The id row, for example, announces 8 ids, which is
    // 32 bytes, and has 4; the last entry claims 0x7FFFFFFF with nothing behind it.
    const Case cases[] = {
        {"u32 on 3 bytes", {1, 2, 3}, [](EnfStreamReader& r) { EXPECT_EQ(r.ReadU32(), 0u); }},
        {"header on 5 bytes", {'E', 'N', 'F', ' ', 2}, [](EnfStreamReader& r) { r.ReadFileHeader(); }},
        {"string longer than data", {3, 0xFF, 0xFF, 'a'},
         [](EnfStreamReader& r) {
             std::string s;
             r.ReadStdString(s);
             EXPECT_TRUE(s.empty());
         }},
        {"id list longer than data", {0xFF, 0xFF, 0, 0, 0, 1},
         [](EnfStreamReader& r) {
             std::vector<std::uint32_t> ids;
             r.ReadIdList(ids);
             EXPECT_TRUE(ids.empty());
         }},
        {"id row longer than data", {0x00, 0x08, 0, 0, 0, 1},
         [](EnfStreamReader& r) {
             // Starts with old ids, so that a failed read has to clear the row rather than leave
             // them.
             EnfIdRow ids{7, 8};
             r.ReadIdList(ids);
             EXPECT_TRUE(ids.empty());
         }},
        {"block longer than data", {0x00, 0x09, 1},
         [](EnfStreamReader& r) {
             std::uint8_t d[16] = {};
             EXPECT_EQ(r.ReadBlock(d, 16), 0);
         }},
        {"fixed string longer than data", {3, 0x00, 0x20, 'a'},
         [](EnfStreamReader& r) {
             // Starts without a terminator, so that the zero checked below must come from the
             // failed read.
             char b[4] = {'x', 'x', 'x', 'x'};
             r.ReadFixedString(b, 4);
             EXPECT_EQ(b[0], 0);
         }},
        {"negative raw length", {1, 2},
         [](EnfStreamReader& r) {
             std::uint8_t d[2] = {};
             // A negative length must raise the error instead of moving the position backwards.
             r.ReadRawOrSkip(d, -5);
         }},
        {"drum table on short data", std::vector<std::uint8_t>(124, 1),
         [](EnfStreamReader& r) { r.GetDrumSets().Read(r); EXPECT_EQ(r.GetDrumSets(), DrumSetTable()); }},
        {"optional header block", {1, 0, 0, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF},
         [](EnfStreamReader& r) { r.SkipOptionalHeaderBlock(); }},
    };
    for (const auto& c : cases) {
        // Whatever the failure, the position stays within the data. Where bytes are left, as after
        // the negative length, the u16 below must still be 0, because the error blocks later
        // reads.
        auto r = EnfReaderOver(c.bytes);
        c.read(*r);
        EXPECT_TRUE(r->HasError()) << c.name;
        EXPECT_GE(r->GetPosition(), 0) << c.name;
        EXPECT_LE(r->GetPosition(), r->GetSize()) << c.name;
        EXPECT_EQ(r->ReadU16(), 0) << c.name; // stays failed
    }
}

TEST(EnfStreamBounds, OptionalHeaderBlockSkipsWhatItDescribes)
{
    EnfStreamWriter w;
    w.WriteU8(1);
    w.WriteU32(0);
    w.WriteU32(2);
    w.WriteU16(0);
    w.WriteU32(1);
    w.WriteU16(0);
    w.WriteU32(2); // two one-byte entries, the second with 8 more bytes
    w.WriteU8(0);
    w.WriteU8(1);
    w.WriteU32(0);
    w.WriteU32(0);
    w.WriteU32(0);
    // The marker is the 36th byte, so the skip has to consume exactly 35.
    w.WriteU8(0x42);
    auto r = EnfStreamReader::FromWriter(w);
    r->SkipOptionalHeaderBlock();
    EXPECT_FALSE(r->HasError());
    EXPECT_EQ(r->ReadU8(), 0x42);

    // A leading 0 means that no block follows, so only that one byte is taken.
    auto none = EnfReaderOver({0, 0x42});
    none->SkipOptionalHeaderBlock();
    EXPECT_EQ(none->ReadU8(), 0x42);
}

TEST(EnfStreamRecords, EndObjectStoresRecordLength)
{
    EnfStreamWriter w;
    w.BeginObject(EnfTag("part"), 7);
    w.WriteU16(1);
    w.EndObject();
    // The length 0x0C counts the whole record: 4 bytes of tag, 2 of length, 4 of id and 2 of
    // payload. It is filled in by EndObject, which also leaves no record open, shown by -1.
    EXPECT_EQ(EnfWrittenBytes(w), (std::vector<std::uint8_t>{0x70, 0x61, 0x72, 0x74, 0x00, 0x0C, 0, 0, 0, 7, 0, 1}));
    EXPECT_EQ(w.GetOpenRecord(), -1);
}

TEST(EnfStreamRecords, OverlongRecordIsRefused)
{
    EnfStreamWriter w;
    w.BeginObject(EnfTag("meas"), 1);
    // With the 10 bytes of the frame this makes 65540, which a u16 would store as 4. A reader
    // would then land in the middle of the record, so the length stays 0 and the error is set.
    std::vector<std::uint8_t> big(65530, 0);
    w.WriteRaw(big.data(), static_cast<int>(big.size()));
    w.EndObject();
    EXPECT_TRUE(w.HasError());
    EXPECT_EQ(w.GetData()[4], 0); // no wrapped length
    EXPECT_EQ(w.GetData()[5], 0);
}

// Files: whole loads, atomic saves.
class EnfStreamFileTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    CString PathOf(const char* name) const { return CString(QDir(m_dir.path()).filePath(name)); }
    QTemporaryDir m_dir;
};

TEST_F(EnfStreamFileTest, SaveAndLoadRoundTrip)
{
    // The name holds a non-ASCII character, so the path conversion is tested for saving and
    // loading alike.
    const CString path = PathOf("s\xC3\xA9.enf");
    EnfStreamWriter w(path);
    w.WriteFileHeader();
    w.WriteString("Title");
    ASSERT_TRUE(w.SaveToFile());
    EnfStreamReader r(path);
    ASSERT_TRUE(r.LoadFile());
    EXPECT_EQ(r.GetSize(), w.GetSize());
    r.ReadFileHeader();
    EXPECT_TRUE(r.HasEnfMagic());
    CString title;
    r.ReadString(title);
    EXPECT_STREQ(title, "Title");
    EXPECT_TRUE(QDir(m_dir.path()).entryList(QDir::Files).size() == 1); // no temporary left behind
}

TEST_F(EnfStreamFileTest, FailedSaveKeepsTheOldFile)
{
    const CString path = PathOf("keep.enf");
    {
        EnfStreamWriter w(path);
        w.WriteU32(0x01020304);
        ASSERT_TRUE(w.SaveToFile());
    }
    // A writer that refused an item does not save.
    EnfStreamWriter bad(path);
    std::vector<std::uint8_t> big(70000, 1);
    // The refused block leaves the writer with its error set, and that alone must stop the save
    // before the existing file is touched.
    bad.WriteBlock(big.data(), static_cast<int>(big.size()));
    EXPECT_FALSE(bad.SaveToFile());
    // A target in a missing folder does not save.
    EnfStreamWriter lost(PathOf("missing/x.enf"));
    lost.WriteU8(1);
    EXPECT_FALSE(lost.SaveToFile());

    // Reads the file through Qt and not through EnfStreamReader, so the check does not depend on
    // the class under test.
    QFile f(path.ToQString());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("\x01\x02\x03\x04", 4));
}

TEST_F(EnfStreamFileTest, MissingFileAndResourceFailToLoad)
{
    EnfStreamReader file(PathOf("nothing.enf"));
    EXPECT_FALSE(file.LoadFile());
    EXPECT_EQ(file.GetSize(), 0);
    // A path starting with ":/" names a Qt resource instead of a file; a missing one must fail in
    // the same way and leave the size at 0.
    EnfStreamReader resource(":/templates/no-such.tpl");
    EXPECT_FALSE(resource.LoadFile());
    EXPECT_EQ(resource.GetSize(), 0);
}

// A row read over stale ids holds exactly the stored list, short or long.
TEST(EnfStreamTest, IdRowReadsWhatAVectorReads)
{
    std::vector<std::vector<std::uint32_t>> lists = {{}, {0xA1B2C3D4u}, {}, {1, 2, 3}};
    std::vector<std::uint32_t> longer;
    for (std::uint32_t i = 0; i < 300; ++i)
        longer.push_back(i * 0x01010101u);
    // One id more than kInline, the shortest list that exceeds that constant. The list of 300 and
    // then a single id follow, so the same row has to grow and shrink again.
    lists.push_back(std::vector<std::uint32_t>(longer.begin(), longer.begin() + EnfIdRow::kInline + 1));
    lists.push_back(longer);
    lists.push_back({5});
    EnfStreamWriter w;
    for (const auto& list : lists)
        w.WriteIdList(list);
    auto rows = EnfStreamReader::FromWriter(w);
    auto vectors = EnfStreamReader::FromWriter(w);
    // Row and vector start with foreign ids and are reused for each list, so anything left from an
    // earlier read would break the comparison. Two readers over the same bytes keep the positions
    // independent.
    EnfIdRow row{9, 9, 9};
    std::vector<std::uint32_t> vec{9, 9, 9};
    for (const auto& list : lists) {
        EXPECT_EQ(rows->ReadIdList(row), list);
        EXPECT_EQ(vectors->ReadIdList(vec), list);
    }
    EXPECT_FALSE(rows->HasError());
    EXPECT_TRUE(rows->AtEnd());
}
