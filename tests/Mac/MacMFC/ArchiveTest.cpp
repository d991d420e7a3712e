/*
 * Checks the byte format and the failure causes of CArchive by running it over one scratch file in
 * a temporary directory. Store gives a lambda a storing archive and returns the bytes left on
 * disk. Load puts chosen bytes on disk and gives the lambda a loading archive, so writing and
 * reading are each tested against literal bytes and not just against each other. Failures are
 * caught inside the lambda by ArchiveCause, which turns the thrown exception into a number to
 * compare. The tests build up from counts and buffering to object references and whole
 * collections.
 */
#include "AfxCollections.h"
#include "AfxExceptions.h"
#include "IO/Archive.h"
#include "IO/File.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <string>
#include <vector>

using namespace bv;

namespace {

using Bytes = std::vector<unsigned char>;

// Exists to read m_nBufSize from inside a subclass; the inherited constructors let tests build it
// just like a CArchive.
class ArchiveProbe : public CArchive
{
public:
    using CArchive::CArchive;
    int BufferSize() const { return m_nBufSize; }
};

class CArchiveTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs with an
        // unusable path.
        ASSERT_TRUE(m_dir.isValid());
        m_path = (m_dir.path() + "/data.bin").toStdString();
    }

    void WriteBytes(const Bytes& bytes)
    {
        // The QFile destructor closes the file on return, so the bytes are on disk before Load
        // opens the same path through CFile.
        QFile f(QString::fromStdString(m_path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    }

    Bytes ReadBytes() const
    {
        QFile f(QString::fromStdString(m_path));
        // A file that cannot be opened gives the same empty result as an empty file.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QByteArray data = f.readAll();
        return Bytes(data.begin(), data.end());
    }

    // Runs a storing pass and returns the bytes it produced.
    template <class Fn>
    Bytes Store(Fn fn)
    {
        // Each pass must start with an empty file. The count table stores six bytes and then two
        // through the same path, and leftovers would spoil the comparison.
        CFile file(m_path.c_str(), CFile::modeCreate | CFile::modeWrite);
        {
            CArchive ar(&file, CArchive::store);
            fn(ar);
            // The archive must hand its buffered bytes to the file before the file is closed and
            // read back.
            ar.Close();
        }
        file.Close();
        return ReadBytes();
    }

    // Runs a loading pass over the given bytes.
    template <class Fn>
    void Load(const Bytes& bytes, Fn fn)
    {
        WriteBytes(bytes);
        CFile file(m_path.c_str(), CFile::modeRead);
        CArchive ar(&file, CArchive::load);
        // An exception that fn lets out also leaves Load. Tests that expect one wrap the call in
        // ArchiveCause inside fn, where the archive is still alive.
        fn(ar);
    }

    // The cause of the archive exception that fn throws, or -1.
    template <class Fn>
    static int ArchiveCause(Fn fn)
    {
        try {
            fn();
        } catch (CArchiveException* e) {
            // The cause is copied out first because Delete ends the exception's life. Other
            // exception types are not caught here and pass through.
            int cause = e->m_cause;
            e->Delete();
            return cause;
        }
        return -1;
    }

    QTemporaryDir m_dir;
    std::string m_path;
};

} // namespace

TEST_F(CArchiveTest, CountsUseTheShortFormOrTheEscape)
{
    // Up to 0xFFFE a count is one little-endian word. 0xFFFF is itself the escape mark, so from
    // that value on the mark is followed by four bytes: 0x12345678 becomes FF FF 78 56 34 12.
    struct Case
    {
        DWORD_PTR count;
        Bytes bytes;
    } cases[] = {
        {5, {0x05, 0x00}},
        {0xFFFE, {0xFE, 0xFF}},
        {0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {0x12345678, {0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12}},
        {0, {0x00, 0x00}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Store([&](CArchive& ar) { ar.WriteCount(c.count); }), c.bytes) << c.count;
        DWORD_PTR read = 0;
        Load(c.bytes, [&](CArchive& ar) { read = ar.ReadCount(); });
        EXPECT_EQ(read, c.count);
    }
}

// The writer would store 16 in the short form, but the reader must also take it behind the escape.
TEST_F(CArchiveTest, EscapedCountIsRead)
{
    DWORD_PTR count = 0;
    Load({0xFF, 0xFF, 0x10, 0x00, 0x00, 0x00}, [&](CArchive& ar) { count = ar.ReadCount(); });
    EXPECT_EQ(count, 16u);
}

TEST_F(CArchiveTest, DataEndingTooSoonIsEndOfFile)
{
    // Half a word, no data at all, and an escape followed by two of its four bytes.
    const Bytes cases[] = {{0x07}, {}, {0xFF, 0xFF, 0x01, 0x00}};
    for (const Bytes& bytes : cases) {
        int cause = -1;
        Load(bytes, [&](CArchive& ar) { cause = ArchiveCause([&] { ar.ReadCount(); }); });
        EXPECT_EQ(cause, CArchiveException::endOfFile) << bytes.size();
    }
}

TEST_F(CArchiveTest, WrongDirectionIsRefused)
{
    CFile file(m_path.c_str(), CFile::modeCreate | CFile::modeReadWrite);
    // Two archives share one file and neither is closed, so the flag keeps their destructors from
    // flushing into it.
    CArchive storing(&file, CArchive::store | CArchive::bNoFlushOnDelete);
    CArchive loading(&file, CArchive::load | CArchive::bNoFlushOnDelete);
    char buffer[4];
    EXPECT_EQ(ArchiveCause([&] { storing.ReadCount(); }), CArchiveException::writeOnly);
    EXPECT_EQ(ArchiveCause([&] { storing.Read(buffer, 4); }), CArchiveException::writeOnly);
    EXPECT_EQ(ArchiveCause([&] { storing.FillBuffer(1); }), CArchiveException::writeOnly);
    EXPECT_EQ(ArchiveCause([&] { storing.ReadObject(nullptr); }), CArchiveException::writeOnly);
    // ReadClass reports a different cause from the other loading calls on a storing archive.
    EXPECT_EQ(ArchiveCause([&] { storing.ReadClass(); }), CArchiveException::genericException);
    EXPECT_EQ(ArchiveCause([&] { loading.WriteCount(1); }), CArchiveException::readOnly);
    EXPECT_EQ(ArchiveCause([&] { loading.WriteObject(nullptr); }), CArchiveException::readOnly);
    // A read of zero bytes returns 0 even in the wrong direction, so the length has to be looked
    // at before the mode.
    EXPECT_EQ(storing.Read(buffer, 0), 0u);
}

TEST_F(CArchiveTest, SmallBuffersAreRaisedTo128)
{
    CFile file(m_path.c_str(), CFile::modeCreate | CFile::modeReadWrite);
    // At 64 bytes this is too small to hold the 128-byte buffer that the requested size of 16 is
    // raised to.
    char mine[64];
    ArchiveProbe tiny(&file, CArchive::load, 16, mine);
    EXPECT_EQ(tiny.BufferSize(), 128);
    ArchiveProbe normal(&file, CArchive::load, 512);
    EXPECT_EQ(normal.BufferSize(), 512);
}

TEST_F(CArchiveTest, ReadsAcrossBufferBoundariesAndGivesBackUnreadBytes)
{
    Bytes data(1000);
    // Bytes 128 places apart always differ in this pattern (128 * 7 is 128 modulo 256), so a
    // buffer load read twice or skipped shows up.
    for (std::size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>(i * 7);
    WriteBytes(data);

    CFile file(m_path.c_str(), CFile::modeRead);
    {
        CArchive ar(&file, CArchive::load, 128);
        Bytes first(3);
        EXPECT_EQ(ar.Read(first.data(), 3), 3u);
        Bytes middle(300);
        // With a 128-byte buffer, 300 bytes cannot come from a single fill.
        EXPECT_EQ(ar.Read(middle.data(), 300), 300u);
        EXPECT_TRUE(std::equal(middle.begin(), middle.end(), data.begin() + 3));
        Bytes rest(1000);
        // 1000 - 3 - 300 leaves 697. Read returns that short count and does not throw.
        EXPECT_EQ(ar.Read(rest.data(), 1000), 697u);
        EXPECT_TRUE(std::equal(rest.begin(), rest.begin() + 697, data.begin() + 303));
    }

    // The first archive has used the file up to its end.
    file.Seek(0, CFile::begin);
    {
        CArchive ar(&file, CArchive::load);
        BYTE b = 0;
        ar >> b;
        ar >> b;
        EXPECT_EQ(b, data[1]);
        ar.Close();
    }
    // Closing a loading archive puts the file right after what was used.
    EXPECT_EQ(file.GetPosition(), 2u);
}

TEST_F(CArchiveTest, NullAndUnresolvableClassReferences)
{
    // A non-null start value proves that the null came from ReadObject. It is never dereferenced.
    CObject* result = reinterpret_cast<CObject*>(1);
    Load({0x00, 0x00}, [&](CArchive& ar) { result = ar.ReadObject(nullptr); });
    EXPECT_EQ(result, nullptr);

    // A new class: schema 1, a name of three characters.
    const Bytes newClass = {0xFF, 0xFF, 0x01, 0x00, 0x03, 0x00, 'C', 'O', 'b'};
    int cause = -1;
    // The stored name "COb" matches no class, so the lookup fails before any object is built.
    Load(newClass, [&](CArchive& ar) { cause = ArchiveCause([&] { ar.ReadObject(nullptr); }); });
    EXPECT_EQ(cause, CArchiveException::badClass);
}

TEST_F(CArchiveTest, BadIndicesAreRefused)
{
    // A tag word with the high bit set refers to a class, one without it to an object. 0x7FFF
    // announces a 32-bit tag, here 0x00010000.
    struct Case
    {
        Bytes bytes;
        int cause;
    } cases[] = {
        {{0x05, 0x00}, CArchiveException::badIndex},                     // object never read
        {{0x01, 0x80}, CArchiveException::badIndex},                     // class tag naming an object
        {{0x00, 0x80}, CArchiveException::badIndex},                     // class index 0
        {{0xFF, 0x7F, 0x00, 0x00, 0x01, 0x00}, CArchiveException::badIndex}, // big index
    };
    CStringArray known;
    for (const Case& c : cases) {
        int cause = -1;
        Load(c.bytes, [&](CArchive& ar) {
            // The mapped object takes index 1, so index 5 is out of range and 0x8001 is a class
            // reference that lands on an object.
            ar.MapObject(&known);
            cause = ArchiveCause([&] { ar.ReadObject(nullptr); });
        });
        EXPECT_EQ(cause, c.cause);
    }

    CObject* found = nullptr;
    Load({0x01, 0x00}, [&](CArchive& ar) {
        ar.MapObject(&known);
        found = ar.ReadObject(RUNTIME_CLASS(CStringArray));
        // The data is used up by now. The tag is read before the requested class matters, hence
        // endOfFile and not badClass.
        EXPECT_EQ(ArchiveCause([&] { ar.ReadObject(RUNTIME_CLASS(CObList)); }), CArchiveException::endOfFile);
    });
    EXPECT_EQ(found, &known);

    int cause = -1;
    Load({0x01, 0x00}, [&](CArchive& ar) {
        ar.MapObject(&known);
        // Index 1 is valid here, but it names a CStringArray where a CObList is asked for.
        cause = ArchiveCause([&] { ar.ReadObject(RUNTIME_CLASS(CObList)); });
    });
    EXPECT_EQ(cause, CArchiveException::badClass);
}

TEST_F(CArchiveTest, AnObjectWrittenTwiceIsWrittenOnceThenByIndex)
{
    CStringArray words;
    words.Add("do");
    words.Add("re");
    const Bytes bytes = Store([&](CArchive& ar) {
        ar.WriteObject(&words);
        ar.WriteObject(nullptr);
        ar.WriteObject(&words);
    });
    // The first write leaves just the array's contents: count 2, then each string behind its
    // length word. The null pointer is 00 00, and the repeat is index 1.
    const Bytes expected = {0x02, 0x00, 0x02, 0x00, 'd', 'o', 0x02, 0x00, 'r', 'e', 0x00, 0x00, 0x01, 0x00};
    EXPECT_EQ(bytes, expected);
}

TEST_F(CArchiveTest, ListOfStringArraysSurvivesTheObjectIndexPath)
{
    CStringArray first, second;
    first.Add("Soprano");
    second.Add("Alto");
    second.Add("");
    CObList list;
    list.AddTail(&first);
    list.AddTail(&second);
    list.AddTail(&first);
    list.AddTail(nullptr);

    // Both sides know the arrays; the list travels as references to them.
    const Bytes bytes = Store([&](CArchive& ar) {
        // Indices follow the order of the MapObject calls, so the loading side below must map the
        // same objects in the same order.
        ar.MapObject(&first);
        ar.MapObject(&second);
        list.Serialize(ar);
    });
    // Count 4, then the indices 1, 2, 1 and 0 for null.
    EXPECT_EQ(bytes, (Bytes{0x04, 0x00, 0x01, 0x00, 0x02, 0x00, 0x01, 0x00, 0x00, 0x00}));

    CObList loaded;
    Load(bytes, [&](CArchive& ar) {
        ar.MapObject(&first);
        ar.MapObject(&second);
        loaded.Serialize(ar);
    });
    ASSERT_EQ(loaded.GetCount(), 4);
    POSITION pos = loaded.GetHeadPosition();
    // The loaded list points to the very same arrays, not to copies.
    EXPECT_EQ(loaded.GetNext(pos), &first);
    EXPECT_EQ(loaded.GetNext(pos), &second);
    EXPECT_EQ(loaded.GetNext(pos), &first);
    EXPECT_EQ(loaded.GetNext(pos), nullptr);

    // The arrays' own contents round-trip through their Serialize.
    const Bytes arrayBytes = Store([&](CArchive& ar) { second.Serialize(ar); });
    CStringArray copy;
    // Loading must replace old contents; if it appended, the size would be 3.
    copy.Add("stale");
    Load(arrayBytes, [&](CArchive& ar) { copy.Serialize(ar); });
    ASSERT_EQ(copy.GetSize(), 2);
    EXPECT_STREQ(copy[0].GetString(), "Alto");
    EXPECT_STREQ(copy[1].GetString(), "");
}

TEST_F(CArchiveTest, DamagedStringCountsEndInEndOfFile)
{
    // 0x7FFFFFF0 strings announced, one present; then a string claiming 1 MB.
    const Bytes hugeCount = {0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0x7F, 0x01, 0x00, 'x'};
    // One string, whose escaped length is 0x00100000, with two characters behind it.
    const Bytes hugeString = {0x01, 0x00, 0xFF, 0xFF, 0x00, 0x00, 0x10, 0x00, 'a', 'b'};
    for (const Bytes& bytes : {hugeCount, hugeString}) {
        CStringArray target;
        int cause = -1;
        // Loading has to fail by running out of data. ArchiveCause catches archive exceptions
        // only, so a failed allocation of the announced size would not pass.
        Load(bytes, [&](CArchive& ar) { cause = ArchiveCause([&] { target.Serialize(ar); }); });
        EXPECT_EQ(cause, CArchiveException::endOfFile);
    }
}

TEST_F(CArchiveTest, LargeStoresSpanManyBuffers)
{
    std::string big(5000, 'k');
    // A distinct last character shows that the end of the string arrives intact.
    big[4999] = 'z';
    const Bytes bytes = Store([&](CArchive& ar) {
        ar << CString(big.c_str());
        ar << static_cast<DWORD>(0xA1B2C3D4);
    });
    // 5000 is below 0xFFFF, so its length takes two bytes; the DWORD adds four.
    ASSERT_EQ(bytes.size(), 2u + 5000u + 4u);
    CString text;
    DWORD tail = 0;
    Load(bytes, [&](CArchive& ar) { ar >> text >> tail; });
    EXPECT_EQ(text.GetLength(), 5000);
    EXPECT_EQ(text[4999], 'z');
    EXPECT_EQ(tail, 0xA1B2C3D4u);
}
