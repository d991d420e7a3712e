/*
 * Checks the reference-counted string class bv::CString, from how buffers are shared, copied and
 * grown to searching, slicing, editing, formatting and loading text by number. Many cases compare
 * buffer addresses and GetAllocLength as well as the text, so they fix when the class may reuse
 * memory and when it must move. Two helpers read the raw state for this, the count of a buffer and
 * its full bytes. The resource tests also depend on a provider of texts that lives outside the
 * strings, so the fixture sets it before and clears it after each test.
 */
#include "AfxString.h"

#include <gtest/gtest.h>

#include <QMetaType>
#include <QString>

#include <climits>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

using bv::CString;

namespace {

// Reads the count straight from the buffer's header. A normal buffer starts at 1 and gains 1 for
// each further string that shares it; the shared empty buffer stays at -1.
int Refs(const CString& s)
{
    return s.GetData()->nRefs.load();
}

// Takes the length from the string itself, because building from the pointer alone would stop at
// the first zero byte and hide what follows it.
std::string Bytes(const CString& s)
{
    return std::string(static_cast<const char*>(s), static_cast<std::size_t>(s.GetLength()));
}

} // namespace

TEST(CStringEmptyTest, EveryWayOfMakingAnEmptyStringUsesTheSharedBuffer)
{
    const CString reference;
    const std::vector<std::pair<const char*, std::function<CString()>>> makers = {
        {"default", [] { return CString(); }},
        {"empty char string", [] { return CString(""); }},
        {"null pointer", [] { return CString(static_cast<const char*>(nullptr)); }},
        {"buffer of length 0", [] { return CString("abc", 0); }},
        {"repeat 0", [] { return CString('x', 0); }},
        {"std::string", [] { return CString(std::string()); }},
        {"QString", [] { return CString(QString()); }},
        {"left 0", [] { return CString("abc").Left(0); }},
        {"mid past end", [] { return CString("abc").Mid(10); }},
        {"emptied", [] { CString s("abc"); s.Empty(); return s; }},
        {"copy of empty", [] { CString e; CString s(e); return s; }},
    };
    for (const auto& [name, make] : makers) {
        SCOPED_TRACE(name);
        {
            const CString s = make();
            EXPECT_TRUE(s.IsSharedEmpty());
            EXPECT_EQ(static_cast<const char*>(s), static_cast<const char*>(reference));
            EXPECT_EQ(s.GetLength(), 0);
            EXPECT_EQ(Refs(s), -1);
        }
        EXPECT_EQ(Refs(reference), -1);
    }
}

TEST(CStringEmptyTest, AssigningEmptyKeepsPrivateBufferAndDropsSharedOne)
{
    // A buffer with one owner is kept when empty text is assigned: same address, length 0, room
    // still 4. A buffer with two owners is let go, so b moves to the shared empty one.
    CString priv("abcd");
    const char* before = priv;
    priv = CString();
    EXPECT_EQ(static_cast<const char*>(priv), before);
    EXPECT_EQ(priv.GetLength(), 0);
    EXPECT_EQ(priv.GetAllocLength(), 4);

    CString a("abcd");
    CString b(a);
    b = CString();
    EXPECT_TRUE(b.IsSharedEmpty());
    EXPECT_EQ(a, "abcd");
    EXPECT_EQ(Refs(a), 1);

    CString e;
    e = "";
    EXPECT_TRUE(e.IsSharedEmpty());
}

TEST(CStringSharingTest, CopyOnWriteLeavesTheOriginalUnchanged)
{
    CString first("hello");
    CString copy(first);
    EXPECT_EQ(static_cast<const char*>(first), static_cast<const char*>(copy));
    EXPECT_EQ(Refs(first), 2);

    copy.MakeUpper();
    EXPECT_EQ(first, "hello");
    EXPECT_EQ(copy, "HELLO");
    EXPECT_EQ(Refs(first), 1);
    EXPECT_EQ(Refs(copy), 1);
    EXPECT_EQ(copy.GetAllocLength(), 5);
}

TEST(CStringSharingTest, EveryMutationOfASharedBufferCopiesFirst)
{
    // Each entry really alters "aBbc", so none can get by without writing; the capital B is what
    // gives MakeLower something to change.
    const std::vector<std::pair<const char*, std::function<void(CString&)>>> mutations = {
        {"SetAt", [](CString& s) { s.SetAt(0, 'X'); }},
        {"Delete", [](CString& s) { s.Delete(0, 1); }},
        {"Replace char", [](CString& s) { s.Replace('b', 'Y'); }},
        {"Replace string", [](CString& s) { s.Replace("b", "YY"); }},
        {"TrimLeft", [](CString& s) { s.TrimLeft('a'); }},
        {"TrimRight", [](CString& s) { s.TrimRight('c'); }},
        {"MakeLower", [](CString& s) { s.MakeLower(); }},
        {"append", [](CString& s) { s += "zz"; }},
        {"AppendChar", [](CString& s) { s.AppendChar('z'); }},
        {"GetBuffer", [](CString& s) { s.GetBuffer()[0] = 'Q'; s.ReleaseBuffer(); }},
        {"assign char", [](CString& s) { s = 'q'; }},
        {"assign text", [](CString& s) { s = "xyz"; }},
    };
    for (const auto& [name, mutate] : mutations) {
        SCOPED_TRACE(name);
        CString original("aBbc");
        CString copy(original);
        mutate(copy);
        EXPECT_EQ(Bytes(original), "aBbc");
        EXPECT_EQ(Refs(original), 1);
        EXPECT_NE(static_cast<const char*>(original), static_cast<const char*>(copy));
    }
}

TEST(CStringSharingTest, CopiesOnSeveralThreadsKeepTheCountRight)
{
    CString shared("shared across workers");
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; ++t) {
        // Each round puts two more owners on the buffer and takes them off again, 160000 rounds
        // over 8 threads. A lost count update would leave the final count off 1.
        workers.emplace_back([&shared] {
            for (int i = 0; i < 20000; ++i) {
                CString local(shared);
                CString other;
                other = local;
            }
        });
    }
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(Refs(shared), 1);
    EXPECT_EQ(shared, "shared across workers");
}

TEST(CStringTest, ConstructsFromBuffersWithEmbeddedZeros)
{
    const CString s("a\0b", 3);
    EXPECT_EQ(s.GetLength(), 3);
    EXPECT_EQ(s.GetAllocLength(), 3);
    EXPECT_EQ(s.ToQString().size(), 3);
    EXPECT_EQ(s.ToStdString(), "a");
    EXPECT_EQ(CString(std::string("x\0y", 3)).GetLength(), 1);
}

TEST(CStringTest, ConvertsToAndFromQtAsUtf8)
{
    // Lengths count UTF-8 bytes: G, r, e and the space take 4, the two other letters 2 each and
    // the note sign 3, giving 11. The literal is split because the e would otherwise be read as
    // another hex digit.
    const QString text = QString::fromUtf8("Gr\xC3\xBC\xC3\x9F" "e \xE2\x99\xAB");
    const CString s(text);
    EXPECT_EQ(s.GetLength(), 11);
    EXPECT_EQ(s.ToQString(), text);
    EXPECT_EQ(CString(L"\u00fc").GetLength(), 2);
    EXPECT_EQ(CString(L"\u00fc").ToWideString(), std::wstring(L"\u00fc"));
}

TEST(CStringTest, IsRegisteredWithTheMetaTypeSystem)
{
    const QMetaType type = QMetaType::fromName("bv::CString");
    ASSERT_TRUE(type.isValid());
    EXPECT_EQ(type, QMetaType::fromType<CString>());
    const QVariant v = QVariant::fromValue(CString("abc"));
    EXPECT_EQ(v.value<CString>(), "abc");
}

TEST(CStringTest, ConcatenationAllocatesExactly)
{
    CString s("ab");
    const char* before = s;
    s += "cd";
    EXPECT_NE(static_cast<const char*>(s), before);
    EXPECT_EQ(s.GetAllocLength(), 4);
    // Appending a string to itself needs the old buffer to stay readable until both halves are
    // copied into the new one of 8.
    s += s;
    EXPECT_EQ(s, "abcdabcd");
    EXPECT_EQ(s.GetAllocLength(), 8);
    EXPECT_EQ(CString("x") + 'y' + "z" + CString("w"), "xyzw");
    EXPECT_EQ(('q' + CString("r")).GetAllocLength(), 2);
    EXPECT_TRUE((CString() + "").IsSharedEmpty());
}

TEST(CStringTest, AppendInPlaceWhenPrivateBufferHasRoom)
{
    CString s;
    // Room for 10 is asked for up front, and ReleaseBuffer then sets the length to 2 by finding
    // the terminator. The later lengths 5 and 6 still fit, so the address must not change.
    char* p = s.GetBuffer(10);
    std::strcpy(p, "ab");
    s.ReleaseBuffer();
    EXPECT_EQ(s.GetLength(), 2);
    s += "cde";
    EXPECT_EQ(static_cast<const char*>(s), p);
    EXPECT_EQ(s, "abcde");
    s.AppendChar('f');
    EXPECT_EQ(static_cast<const char*>(s), p);
    EXPECT_EQ(s, "abcdef");
}

TEST(CStringTest, CompareNoCaseFoldsAsciiOnly)
{
    EXPECT_EQ(CString("Hello").CompareNoCase("hELLO"), 0);
    EXPECT_LT(CString("abc").CompareNoCase("ABD"), 0);
    EXPECT_GT(CString("b").CompareNoCase("A"), 0);
    // These are the upper and lower case of one letter, bytes C3 9C and C3 BC, and must stay
    // different. The next comparison ends at the zero byte, so the b is ignored.
    EXPECT_NE(CString("\xC3\x9C").CompareNoCase("\xC3\xBC"), 0);
    EXPECT_EQ(CString("a\0b", 3).CompareNoCase("A"), 0);
}

TEST(CStringSearchTest, FindsWithinBounds)
{
    const CString s("abcabc");
    struct Case
    {
        int start;
        int expected;
    };
    for (const Case& c : std::vector<Case>{{0, 2}, {3, 5}, {5, 5}, {6, -1}, {-1, -1}, {100, -1}}) {
        SCOPED_TRACE(c.start);
        EXPECT_EQ(s.Find('c', c.start), c.expected);
    }
    EXPECT_EQ(s.Find('c'), 2);
    // The terminator can be found too, so the result is the length itself.
    EXPECT_EQ(s.Find('\0'), 6);
    EXPECT_EQ(s.Find("ca", 0), 2);
    EXPECT_EQ(s.Find("bc", 3), 4);
    EXPECT_EQ(s.Find("bc", 7), -1);
    EXPECT_EQ(s.Find("bc", -1), -1);
    EXPECT_EQ(s.ReverseFind('a'), 3);
    EXPECT_EQ(s.ReverseFind('z'), -1);
    EXPECT_EQ(s.FindOneOf("xc"), 2);
    EXPECT_EQ(s.FindOneOf("xyz"), -1);
}

TEST(CStringExtractTest, SlicesAreClampedToTheText)
{
    const CString s("abcdef");
    EXPECT_EQ(s.Mid(2, 100), "cdef");
    EXPECT_TRUE(s.Mid(10).IsSharedEmpty());
    EXPECT_EQ(s.Mid(-3, 2), "ab");
    EXPECT_EQ(s.Mid(-3), "abcdef");
    EXPECT_EQ(s.Mid(2, -1), "");
    EXPECT_EQ(s.Mid(INT_MAX, INT_MAX), "");
    EXPECT_EQ(s.Mid(1, INT_MAX), "bcdef");
    EXPECT_EQ(s.Left(2), "ab");
    EXPECT_EQ(s.Left(100), "abcdef");
    EXPECT_EQ(s.Left(-1), "");
    EXPECT_EQ(s.Right(2), "ef");
    EXPECT_EQ(s.Right(100), "abcdef");
    EXPECT_EQ(s.Right(-1), "");
    EXPECT_EQ(s.SpanIncluding("bac"), "abc");
}

TEST(CStringExtractTest, TokenizeWalksTokensAndEndsWithMinusOne)
{
    const CString s("  a,b");
    int pos = 0;
    // The leading spaces are skipped, the token is the a at index 2, and pos moves past the comma
    // to 4. The next token ends at the terminator at 5, which leaves pos at 6; the call after that
    // reports the end with -1.
    EXPECT_EQ(s.Tokenize(" ,", pos), "a");
    EXPECT_EQ(pos, 4);
    EXPECT_EQ(s.Tokenize(" ,", pos), "b");
    EXPECT_EQ(pos, 6);
    EXPECT_EQ(s.Tokenize(" ,", pos), "");
    EXPECT_EQ(pos, -1);

    int keep = 1;
    // With no delimiters the whole text comes back, not the part from index 1, and the position is
    // left alone.
    EXPECT_EQ(s.Tokenize(nullptr, keep), "  a,b");
    EXPECT_EQ(keep, 1);

    int onlyDelims = 0;
    EXPECT_EQ(CString(",, ").Tokenize(" ,", onlyDelims), "");
    EXPECT_EQ(onlyDelims, -1);

    int negative = -5;
    EXPECT_EQ(s.Tokenize(" ,", negative), "");
    EXPECT_EQ(negative, -1);
}

TEST(CStringModifyTest, DeleteReturnsThePreviousLength)
{
    CString s("abcdef");
    EXPECT_EQ(s.Delete(1, 2), 6);
    EXPECT_EQ(s, "adef");
    // A start below 0 is taken as 0, so one character goes from the front and not from the end;
    // the result is the length 4 from before the call.
    EXPECT_EQ(s.Delete(-2, 1), 4);
    EXPECT_EQ(s, "def");
    EXPECT_EQ(s.Delete(1, 100), 3);
    EXPECT_EQ(s, "d");
    EXPECT_EQ(s.Delete(5, 1), 1);
    EXPECT_EQ(s.Delete(0, 0), 1);
    EXPECT_EQ(s, "d");
}

TEST(CStringModifyTest, ReplaceStringsCountsAndSizesExactly)
{
    CString s("abab");
    EXPECT_EQ(s.Replace("ab", "x"), 2);
    EXPECT_EQ(s, "xx");
    // The shorter text is kept in a buffer of the old size, so room stays 4 though only 2 are
    // used. The growth below needs 4 + 2 * 1 = 6 and gets just that.
    EXPECT_EQ(s.GetAllocLength(), 4);

    CString grow("abab");
    CString keep(grow);
    EXPECT_EQ(grow.Replace("ab", "abc"), 2);
    EXPECT_EQ(grow, "abcabc");
    EXPECT_EQ(grow.GetLength(), 6);
    EXPECT_EQ(grow.GetAllocLength(), 6);
    EXPECT_EQ(keep, "abab");

    CString del("a-b-c");
    EXPECT_EQ(del.Replace("-", nullptr), 2);
    EXPECT_EQ(del, "abc");

    CString none("abc");
    EXPECT_EQ(none.Replace("", "x"), 0);
    EXPECT_EQ(none.Replace(nullptr, "x"), 0);
    EXPECT_EQ(none.Replace("zz", "x"), 0);
    EXPECT_EQ(none, "abc");

    CString overlap("aaa");
    // Matches do not overlap: the search resumes after the first two characters, where a single a
    // is left, so the count is 1.
    EXPECT_EQ(overlap.Replace("aa", "b"), 1);
    EXPECT_EQ(overlap, "ba");
}

TEST(CStringModifyTest, ReplaceContinuesAfterEmbeddedZeros)
{
    // Seven bytes with a zero at index 2. The search has to go on past it to find all 3 matches,
    // and each adds one byte, 7 + 3 = 10.
    CString s("ab\0abab", 7);
    EXPECT_EQ(s.Replace("ab", "xyz"), 3);
    EXPECT_EQ(Bytes(s), std::string("xyz\0xyzxyz", 10));
    EXPECT_EQ(s.GetAllocLength(), 10);

    CString shrink("ab\0ab", 5);
    EXPECT_EQ(shrink.Replace("ab", "c"), 2);
    EXPECT_EQ(Bytes(shrink), std::string("c\0c", 3));
}

TEST(CStringModifyTest, ReplaceCharactersAndTrim)
{
    CString s("a.b.c");
    EXPECT_EQ(s.Replace('.', '/'), 2);
    EXPECT_EQ(s, "a/b/c");
    EXPECT_EQ(s.Replace('/', '/'), 0);

    CString t(" \t\r\nword \n");
    t.TrimLeft();
    EXPECT_EQ(t, "word \n");
    t.TrimRight();
    EXPECT_EQ(t, "word");

    CString u("xxabxx");
    u.TrimLeft('x');
    u.TrimRight('x');
    EXPECT_EQ(u, "ab");

    CString all("   ");
    all.TrimLeft();
    EXPECT_EQ(all.GetLength(), 0);

    CString empty;
    empty.TrimLeft();
    empty.TrimRight();
    empty.MakeUpper();
    EXPECT_TRUE(empty.IsSharedEmpty());
    EXPECT_EQ(Refs(empty), -1);
}

TEST(CStringModifyTest, CaseChangesLeaveUtf8BytesAlone)
{
    // The bytes of the non-ASCII letter pass through both changes as they are, so it stays valid
    // UTF-8 and does not become SS.
    CString s("Stra\xC3\x9F" "e");
    s.MakeUpper();
    EXPECT_EQ(s, "STRA\xC3\x9F" "E");
    s.MakeLower();
    EXPECT_EQ(s, "stra\xC3\x9F" "e");
}

TEST(CStringModifyTest, SetAtOutsideTheTextChangesNothing)
{
    CString s("abc");
    s.SetAt(1, 'X');
    // Index 3 is where the terminator sits, so writing there would leave the text without an end.
    s.SetAt(3, 'Y');
    s.SetAt(-1, 'Z');
    EXPECT_EQ(Bytes(s), "aXc");
}

TEST(CStringBufferTest, GetBufferKeepsOrGrowsAndReleaseBufferMeasures)
{
    CString s("abc");
    CString shared(s);
    // The buffer is shared, so even a request for less than the length makes a private copy, and
    // that copy keeps room for all 3 characters.
    char* p = s.GetBuffer(2);
    EXPECT_NE(p, static_cast<const char*>(shared));
    EXPECT_EQ(s.GetAllocLength(), 3);
    EXPECT_EQ(s.GetBuffer(3), p);

    char* q = s.GetBuffer(8);
    EXPECT_EQ(s.GetAllocLength(), 8);
    std::memcpy(q, "abcdefgh", 8);
    // The buffer holds one byte more than GetAllocLength says, for the terminator; index 8 is that
    // byte.
    q[8] = '\0';
    s.ReleaseBuffer();
    EXPECT_EQ(s.GetLength(), 8);

    // No terminator within the buffer: the length stops at the allocation.
    std::memset(s.GetBuffer(), 'x', 8);
    s.ReleaseBuffer(-1);
    EXPECT_EQ(s.GetLength(), 8);

    s.ReleaseBuffer(2);
    EXPECT_EQ(s, "xx");

    CString e;
    EXPECT_EQ(e.GetBuffer(0), static_cast<const char*>(CString()));
    e.ReleaseBuffer();
    EXPECT_TRUE(e.IsSharedEmpty());

    CString f;
    char* r = f.GetBufferSetLength(3);
    std::memcpy(r, "xyz", 3);
    EXPECT_EQ(f, "xyz");
    EXPECT_EQ(f.GetLength(), 3);
}

TEST(CStringBufferTest, AppendCharReallocatesToTheExactSize)
{
    CString s("ab");
    s.AppendChar('c');
    EXPECT_EQ(s, "abc");
    EXPECT_EQ(s.GetAllocLength(), 3);
    CString e;
    e.AppendChar('z');
    EXPECT_EQ(e, "z");
    EXPECT_EQ(e.GetAllocLength(), 1);
}

TEST(CStringFormatTest, CarriageReturnsBecomeLineFeeds)
{
    CString s;
    // Each carriage return turns into a line feed on its own, so the pair gives two line feeds.
    // This covers inserted arguments as well as the format text.
    s.Format("%s", "a\r\nb");
    EXPECT_EQ(Bytes(s), "a\n\nb");

    s.Format("a\rb%d", 7);
    EXPECT_EQ(s, "a\nb7");
}

namespace {

CString FormatVHelper(const char* fmt, ...)
{
    CString s;
    va_list args;
    va_start(args, fmt);
    s.FormatV(fmt, args);
    va_end(args);
    return s;
}

} // namespace

TEST(CStringFormatTest, FormatVKeepsCarriageReturns)
{
    EXPECT_EQ(Bytes(FormatVHelper("x\r%s", "y")), "x\ry");
}

TEST(CStringFormatTest, LongOutputNeverOverrunsTheBuffer)
{
    const std::string big(5000, 'q');
    CString s;
    s.Format("[%s|%4000d|%.300f|%c]", big.c_str(), 42, 1.5, 'z');
    // The terms follow the format: bracket, 5000 letters, bar, the number padded to 4000, bar,
    // "1." with 300 decimals, bar, z and bracket, 9308 in all.
    EXPECT_EQ(s.GetLength(), 1 + 5000 + 1 + 4000 + 1 + 302 + 1 + 1 + 1);
    EXPECT_GE(s.GetAllocLength(), s.GetLength());
    EXPECT_EQ(s[0], '[');
    EXPECT_EQ(s.Right(2), "z]");

    CString shared("previous");
    CString copy(shared);
    copy.Format("%d-%s", 12, "ab");
    EXPECT_EQ(copy, "12-ab");
    EXPECT_EQ(shared, "previous");

    CString empty("x");
    empty.Format("%s", "");
    EXPECT_EQ(empty.GetLength(), 0);
}

class CStringResourceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bv::SetResourceStringProvider([](bv::UINT id) {
            static const std::map<bv::UINT, const char*> table = {
                {501, "five hundred one"}, {61443, "untitled"}, {7000, "%d items\r"}};
            auto it = table.find(id);
            return it == table.end() ? CString() : CString(it->second);
        });
    }
    void TearDown() override { bv::SetResourceStringProvider(nullptr); }
};

TEST_F(CStringResourceTest, LoadsTheFixedAndTheProvidedTexts)
{
    CString s("old");
    EXPECT_EQ(s.LoadString(128), TRUE);
    EXPECT_EQ(s, "Brevisto 64 Ostrel");

    // These ids fail and must leave the old text alone. 501 is missing from the list because it is
    // answered from the fixture's table.
    for (bv::UINT id : {500u, 502u, 503u, 504u, 505u, 506u, 507u}) {
        SCOPED_TRACE(id);
        CString keep("keep");
        EXPECT_EQ(keep.LoadString(id), FALSE);
        EXPECT_EQ(keep, "keep");
    }

    EXPECT_EQ(s.LoadString(501), TRUE);
    EXPECT_EQ(s, "five hundred one");
    EXPECT_EQ(s.LoadString(61443), TRUE);
    EXPECT_EQ(s, "untitled");
    // Unknown ids still report success, with empty text.
    EXPECT_EQ(s.LoadString(12345), TRUE);
    EXPECT_TRUE(s.IsEmpty());
}

TEST_F(CStringResourceTest, FormatsFromAResourceString)
{
    CString s;
    // The unsigned literal picks the overload that takes an id; the text found for it then serves
    // as the format.
    s.Format(7000u, 3);
    EXPECT_EQ(s, "3 items\n");
}

TEST(CStringResourceSeamTest, WithoutProviderOtherIdsGiveEmptyText)
{
    bv::SetResourceStringProvider(nullptr);
    CString s("old");
    EXPECT_EQ(s.LoadString(501), TRUE);
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(s.LoadString(128), TRUE);
    EXPECT_EQ(s, "Brevisto 64 Ostrel");
}
