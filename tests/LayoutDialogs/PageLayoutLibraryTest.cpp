// The page-layout library file: the built-in layouts, the written bytes,
// reading back every field, and files of another version or cut short.
#include "LayoutDialogs/PageLayoutLibrary.h"

#include "PageLayoutFixture.h"

#include <gtest/gtest.h>

#include <QFile>

#include <numeric>

namespace {

using namespace bv;
using pagelayouttest::PageLayoutTest;

QByteArray ReadAll(const CString& path)
{
    QFile file(path.ToQString());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteAll(const CString& path, const QByteArray& bytes)
{
    QFile file(path.ToQString());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

void ExpectSameLayouts(const std::vector<PageFormat>& a, const std::vector<PageFormat>& b)
{
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(a[i] == b[i]) << a[i].GetDescription().GetString();
        EXPECT_EQ(a[i].pageSlot, b[i].pageSlot);
        EXPECT_EQ(a[i].name, b[i].name);
    }
}

TEST_F(PageLayoutTest, AMissingFileGivesTheBuiltInLayoutsAndWritingStoresThemWhole)
{
    if (!Started())
        return;
    const CString path = GetPageLayoutsFilePath(true);
    ASSERT_FALSE(QFile::exists(path.ToQString()));
    std::vector<PageFormat> layouts = ReadPageLayouts(path);
    ASSERT_EQ(layouts.size(), 24u);
    EXPECT_EQ(layouts[1].name, CString("Default Centered"));
    EXPECT_EQ(layouts[1].GetDescription(), CString("Default Centered (A4, Portrait)"));
    EXPECT_EQ(layouts[10].leftMargin, 13716); // Legal "Default Left"
    EXPECT_EQ(layouts[6].rightMargin, 13716); // Letter "Default Left"
    for (const PageFormat& f : layouts) {
        EXPECT_EQ(f.pageSlot, PAGESLOT_NONE);
        EXPECT_EQ(f.topAdjustment + f.bottomAdjustment + f.leftAdjustment + f.rightAdjustment, 0);
    }
    // Every field survives, the slot and the adjustments too.
    layouts[3].pageSlot = 2;
    layouts[3].leftAdjustment = -77;
    layouts[3].bottomAdjustment = 123456;
    layouts.push_back(layouts[0]); // duplicates are kept
    ASSERT_TRUE(WritePageLayouts(path, layouts));

    const QByteArray bytes = ReadAll(path);
    ASSERT_GE(bytes.size(), 11);
    EXPECT_EQ(bytes.left(11), QByteArray("\x03\x00\x07VER 008\x19", 11));
    const int nExpected = std::accumulate(layouts.begin(), layouts.end(), 11, [](int n, const PageFormat& f) {
        return n + 46 + f.name.GetLength();
    });
    EXPECT_EQ(bytes.size(), nExpected);
    ExpectSameLayouts(ReadPageLayouts(path), layouts);
}

TEST_F(PageLayoutTest, OtherVersionsEmptyAndCutFilesReadSafely)
{
    if (!Started())
        return;
    const CString path = GetPageLayoutsFilePath(true);
    std::vector<PageFormat> three = BuildDefaultPageLayouts();
    three.resize(3);
    ASSERT_TRUE(WritePageLayouts(path, three));
    const QByteArray whole = ReadAll(path);
    const int nRecord0 = 46 + three[0].name.GetLength();
    struct Case
    {
        const char* what;
        QByteArray bytes;
        std::size_t nExpected;
    };
    QByteArray older = whole;
    older[9] = '7';
    QByteArray empty = whole.left(11);
    empty[10] = 0;
    const Case cases[] = {
        {"another version gives the built-in list", older, 24},
        {"count 0 is an empty library", empty, 0},
        {"cut in the tag", whole.left(6), 24},
        {"cut before the count", whole.left(10), 0},
        {"cut inside the first record", whole.left(11 + 20), 0},
        {"cut after the first record", whole.left(11 + nRecord0 + 3), 1},
        {"cut one byte short", whole.left(whole.size() - 1), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteAll(path, c.bytes);
        const std::vector<PageFormat> read = ReadPageLayouts(path);
        ASSERT_EQ(read.size(), c.nExpected);
        if (c.nExpected > 0 && c.nExpected < 24)
            ExpectSameLayouts(read, std::vector<PageFormat>(three.begin(), three.begin() + c.nExpected));
    }
}

TEST_F(PageLayoutTest, ALatin1NameReadsBackAsUtf8AndIsWrittenAsUtf8)
{
    if (!Started())
        return;
    const CString path = GetPageLayoutsFilePath(true);
    std::vector<PageFormat> one(1);
    one[0].LoadDefault(5);
    one[0].name = "X";
    ASSERT_TRUE(WritePageLayouts(path, one));
    QByteArray bytes = ReadAll(path);
    // The name "X" becomes the Latin-1 byte of "é" under encoding byte 1.
    const int nName = 11 + 26;
    ASSERT_EQ(bytes[nName], char(3));
    bytes[nName] = 1;
    bytes[nName + 3] = char(0xE9);
    WriteAll(path, bytes);
    std::vector<PageFormat> read = ReadPageLayouts(path);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].name, CString("\xC3\xA9"));
    ASSERT_TRUE(WritePageLayouts(path, read));
    const QByteArray rewritten = ReadAll(path);
    EXPECT_EQ(rewritten[nName], char(3));
    EXPECT_EQ(rewritten.mid(nName + 1, 4), QByteArray("\x00\x02\xC3\xA9", 4));
}

} // namespace
