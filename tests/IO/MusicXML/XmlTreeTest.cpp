// The XML element tree: text between children, attribute lookup, empty
// elements, block boundaries and malformed files.
#include "IO/MusicXML_Import/XmlTree.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <string>
#include <vector>

namespace xmltree_test {

using namespace bv;

// Writes XML texts to temporary files, loads them with CBVXmlDocument and compares the resulting
// tree with what was written. Write() turns a byte string into a file and returns its path for
// Load(); the checks then start at GetRoot() and follow the child, sibling, parent and attribute
// links. The inputs range from small hand-written trees to generated ones that cross block edges,
// change the encoding or break off early. Element pointers are used only while the document they
// came from is in scope.
class XmlTreeTest : public ::testing::Test
{
protected:
    // Puts the bytes into a new file and returns its path. The QFile closes as the function
    // returns, so the content is flushed before the caller hands the path to Load(). A failed open
    // is reported with EXPECT because ASSERT needs a function returning void. The size is passed
    // explicitly, so the NUL bytes of the UTF-16 texts are written too.
    CString Write(const std::string& content)
    {
        const QString path = m_dir.filePath(QStringLiteral("file%1.xml").arg(++m_nFiles));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content.data(), static_cast<qint64>(content.size()));
        return CString(path);
    }

    // Googletest builds a new fixture for each test, so the folder and the counter start afresh,
    // and the folder is deleted with the fixture.
    QTemporaryDir m_dir;
    // Raised before use, so names run file1.xml, file2.xml and so on, and a later file of the same
    // test does not overwrite an earlier one.
    int m_nFiles = 0;
};

TEST_F(XmlTreeTest, ChildrenAttributesAndTextKeepDocumentOrder)
{
    CBVXmlDocument doc;
    ASSERT_TRUE(doc.Load(Write("<?xml version=\"1.0\"?>\n<score a=\"1\" A=\"2\" b=\"&amp;x\">\n  <part id=\"P1\">"
                               "one<x/>two</part>\n  <part id=\"P2\"/>\n</score>\n")));
    CBVXmlElement* pRoot = doc.GetRoot();
    ASSERT_NE(pRoot, nullptr);
    EXPECT_STREQ(pRoot->GetName(), "score");
    EXPECT_EQ(pRoot->GetChildCount(), 2);
    // The whitespace between the children is the parent's text.
    EXPECT_STREQ(pRoot->GetText(), "\n  \n  \n");
    CBVXmlElement* pFirst = pRoot->GetFirstChild();
    ASSERT_NE(pFirst, nullptr);
    // The text before and after the x child is joined without a gap or marker, so its position
    // among the text is not visible here.
    EXPECT_STREQ(pFirst->GetText(), "onetwo");
    EXPECT_EQ(pFirst->GetParent(), pRoot);
    CBVXmlElement* pSecond = pFirst->GetNextSibling();
    ASSERT_NE(pSecond, nullptr);
    EXPECT_EQ(pSecond->GetPreviousSibling(), pFirst);
    EXPECT_EQ(pRoot->GetLastChild(), pSecond);
    EXPECT_EQ(pSecond->GetNextSibling(), nullptr);
    // <part id="P2"/> is empty: no text, no children.
    EXPECT_STREQ(pSecond->GetText(), "");
    EXPECT_EQ(pSecond->GetChildCount(), 0);
    EXPECT_EQ(pSecond->GetFirstChild(), nullptr);

    // The marker shows whether a lookup wrote to the variable. Names are case-sensitive: "A" must
    // give "2" and not the "1" of "a", while "B" matches nothing, returns false and must leave the
    // marker in place.
    CString value = "untouched";
    EXPECT_TRUE(pRoot->GetAttribute("A", value));
    EXPECT_STREQ(value, "2");
    EXPECT_TRUE(pRoot->GetAttribute("b", value));
    EXPECT_STREQ(value, "&x");
    value = "untouched";
    EXPECT_FALSE(pRoot->GetAttribute("B", value));
    EXPECT_STREQ(value, "untouched");
    EXPECT_STREQ(pRoot->GetFirstAttribute()->GetName(), "a");
    EXPECT_STREQ(pRoot->GetLastAttribute()->GetName(), "b");
    // Elements and attributes: score, part, x, part, 3 + 1 + 1 attributes.
    EXPECT_EQ(doc.GetNodeCount(), 9);
}

TEST_F(XmlTreeTest, ThousandsOfNodesEachKeepTheirNameAttributeAndText)
{
    // Far more nodes than one of the document's node blocks holds.
    constexpr int kCount = 3000;
    std::string content = "<list>";
    for (int i = 0; i < kCount; ++i) {
        const std::string n = std::to_string(i);
        // For i = 1 this adds an element named odd whose k attribute and text are both 1. Name,
        // attribute and text all follow from the index, so a node mixed up with a neighbour shows
        // in the checks below.
        content += (i % 2 ? "<odd k=\"" : "<even k=\"") + n + "\">" + n + (i % 2 ? "</odd>" : "</even>");
    }
    content += "</list>";
    CBVXmlDocument doc;
    ASSERT_TRUE(doc.Load(Write(content)));
    ASSERT_NE(doc.GetRoot(), nullptr);
    EXPECT_EQ(doc.GetRoot()->GetChildCount(), kCount);
    // One list element, 3000 children and one attribute for each child: 6001 nodes.
    EXPECT_EQ(doc.GetNodeCount(), 1 + 2 * kCount);
    int i = 0;
    for (const CBVXmlElement* p = doc.GetRoot()->GetFirstChild(); p; p = p->GetNextSibling(), ++i) {
        SCOPED_TRACE(i);
        const std::string n = std::to_string(i);
        EXPECT_STREQ(p->GetName(), i % 2 ? "odd" : "even");
        EXPECT_STREQ(p->GetText(), n.c_str());
        EXPECT_EQ(p->GetParent(), doc.GetRoot());
        CString value;
        EXPECT_TRUE(p->GetAttribute("k", value));
        EXPECT_STREQ(value, n.c_str());
        ASSERT_NE(p->GetFirstAttribute(), nullptr);
        // The attribute's link back to its element must hold for nodes far into the list as well
        // as for the first ones.
        EXPECT_EQ(p->GetFirstAttribute()->GetElement(), p);
    }
    // The loop stops at the first null sibling, so a chain that broke early would pass the checks
    // inside it; the final index proves that 3000 children were visited.
    EXPECT_EQ(i, kCount);
}

TEST_F(XmlTreeTest, RepeatedValuesStayEqualAndApart)
{
    // Each value stands in several elements, as text and as attribute.
    const std::string kLong47(47, 'a');
    const std::string kLong48(48, 'b');
    const std::string kLong49(49, 'c');
    // The mix covers one character, plain words, blanks only, three neighbouring lengths around 48
    // and non-ASCII text. The last value is five bytes long (2 + 1 + 2), and the length check
    // below counts bytes, not letters.
    const std::string values[] = {"1", "eighth", "C", "  ", kLong47, kLong48, kLong49, "\xC3\xA9t\xC3\xA9"};
    constexpr int kRepeats = 3;
    std::string content = "<list>";
    for (int r = 0; r < kRepeats; ++r) {
        for (const std::string& v : values)
            content += "<e k=\"" + v + "\">" + v + "</e>";
    }
    // More distinct short values than are shared, each met twice.
    constexpr int kDistinct = 5000;
    for (int r = 0; r < 2; ++r) {
        for (int i = 0; i < kDistinct; ++i)
            content += "<n k=\"v" + std::to_string(i) + "\">t" + std::to_string(i) + "</n>";
    }
    content += "</list>";
    CBVXmlDocument doc;
    ASSERT_TRUE(doc.Load(Write(content)));
    // This pointer runs through both loops below without a restart, so they must visit the
    // elements in the order they were written: 3 x 8 repeated values, then 2 x 5000 short ones.
    const CBVXmlElement* p = doc.GetRoot()->GetFirstChild();
    std::vector<const CBVXmlElement*> first;
    for (int r = 0; r < kRepeats; ++r) {
        for (const std::string& v : values) {
            ASSERT_NE(p, nullptr);
            SCOPED_TRACE(v);
            EXPECT_STREQ(p->GetText(), v.c_str());
            EXPECT_EQ(p->GetText().GetLength(), static_cast<int>(v.size()));
            CString value;
            EXPECT_TRUE(p->GetAttribute("k", value));
            EXPECT_STREQ(value, v.c_str());
            // Keeps the eight elements of the first round, one for each value, for the changes
            // made further down.
            if (r == 0)
                first.push_back(p);
            p = p->GetNextSibling();
        }
    }
    for (int r = 0; r < 2; ++r) {
        for (int i = 0; i < kDistinct; ++i, p = p->GetNextSibling()) {
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(std::string(p->GetText().GetString()), "t" + std::to_string(i));
            CString value;
            EXPECT_TRUE(p->GetAttribute("k", value));
            EXPECT_EQ(std::string(value.GetString()), "v" + std::to_string(i));
        }
    }
    // Null here means the list held exactly 24 + 10000 children.
    EXPECT_EQ(p, nullptr);
    // Changing a value read from one element leaves the others as read.
    for (const CBVXmlElement* pElement : first) {
        // A copy is changed, by appending here and in place with MakeUpper() below. If the copy
        // wrote through to storage used by other elements, the second walk would find "eighth!" or
        // "EIGHTH?" in them.
        CString text = pElement->GetText();
        text += "!";
        CString value;
        ASSERT_TRUE(pElement->GetAttribute("k", value));
        value.MakeUpper();
        value += "?";
    }
    const CBVXmlElement* pRepeat = doc.GetRoot()->GetFirstChild();
    for (int r = 0; r < kRepeats; ++r) {
        for (const std::string& v : values) {
            EXPECT_STREQ(pRepeat->GetText(), v.c_str());
            CString value;
            EXPECT_TRUE(pRepeat->GetAttribute("k", value));
            EXPECT_STREQ(value, v.c_str());
            pRepeat = pRepeat->GetNextSibling();
        }
    }
}

TEST_F(XmlTreeTest, FilesEndingOnABlockBoundaryLoad)
{
    // Text of many lines and references, read in pieces across the blocks.
    for (const std::size_t nSize : {1024u, 2048u, 2049u, 5u + 1024u * 3u, 65536u, 65537u, 5u + 65536u * 3u}) {
        const std::string head = "<a>";
        const std::string tail = "</a>";
        std::string body;
        std::string expected;
        // The bounds subtract the seven bytes of the two tags from an unsigned size, so nSize must
        // be at least 7 or the result wraps around.
        while (body.size() < nSize - head.size() - tail.size()) {
            const std::size_t nLeft = nSize - head.size() - tail.size() - body.size();
            // A reference starts where the body length is a multiple of 7 and is followed by two
            // plain characters. It takes five bytes in the file but one in the expected text, and
            // needs five bytes left so that the body ends exactly on size. With nSize 1024 the
            // body has 1017 bytes: 145 groups of seven, then two plain characters.
            if (nLeft >= 5 && body.size() % 7 == 0) {
                body += "&amp;";
                expected += '&';
            } else {
                const char ch = body.size() % 3 == 0 ? '\n' : 'x';
                body += ch;
                expected += ch;
            }
        }
        const std::string content = head + body + tail;
        ASSERT_EQ(content.size(), nSize);
        CBVXmlDocument doc;
        EXPECT_TRUE(doc.Load(Write(content))) << nSize;
        ASSERT_NE(doc.GetRoot(), nullptr);
        EXPECT_EQ(std::string(doc.GetRoot()->GetText().GetString()), expected) << nSize;
    }
}

// Up to a size a file goes to the parser in one block, beyond it in blocks
// of 64 KB: both read alike, a two-byte letter or a reference split by a
// block edge included, and a cut-off end fails either way.
TEST_F(XmlTreeTest, FilesReadWholeOrInBlocksReadAlike)
{
    const auto nWhole = static_cast<std::size_t>(CBVXmlDocument::kWholeFileBytes);
    // Nine bytes a piece: the pieces straddle the 64 KB edges at every offset.
    const std::string piece = "ab\xC3\xA9&amp;\n";
    const std::string pieceText = "ab\xC3\xA9&\n";
    const std::string head = "<a>";
    const std::string tail = "</a>";
    // The first size is the limit itself and the second lies one byte above it, so the two files
    // fall on either side of the switch.
    for (const std::size_t nSize : {nWhole, nWhole + 1}) {
        std::string content = head;
        std::string expected;
        content.reserve(nSize);
        expected.reserve(nSize);
        // Adds pieces while a whole one and the end tag still fit. A piece takes ten bytes in the
        // file and six in the expected text. Piece starts lie at 3 + 10n, so in a file long
        // enough, offset 65536 falls between the two bytes of the accented letter and offset
        // 196608 right after an ampersand.
        while (content.size() + piece.size() + tail.size() <= nSize) {
            content += piece;
            expected += pieceText;
        }
        // Between 0 and 9 bytes remain after the last whole piece; filling them with x brings the
        // file to exactly nSize.
        const std::size_t nPad = nSize - tail.size() - content.size();
        content.append(nPad, 'x');
        expected.append(nPad, 'x');
        content += tail;
        ASSERT_EQ(content.size(), nSize);
        {
            CBVXmlDocument doc;
            ASSERT_TRUE(doc.Load(Write(content))) << nSize;
            ASSERT_NE(doc.GetRoot(), nullptr);
            const CString& strText = doc.GetRoot()->GetText();
            // The length has to be settled first, because std::equal reads expected.size() bytes
            // from the loaded text.
            ASSERT_EQ(static_cast<std::size_t>(strText.GetLength()), expected.size()) << nSize;
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), strText.GetString())) << nSize;
        }
        // Without its last byte the end tag is cut off.
        content.pop_back();
        // Load() reports the failure, yet the root and its complete text must still be there,
        // since the cut falls after the last byte of text.
        CBVXmlDocument cut;
        EXPECT_FALSE(cut.Load(Write(content))) << nSize - 1;
        ASSERT_NE(cut.GetRoot(), nullptr);
        EXPECT_EQ(static_cast<std::size_t>(cut.GetRoot()->GetText().GetLength()), expected.size()) << nSize - 1;
    }
}

TEST_F(XmlTreeTest, BrokenFilesFailAndKeepWhatWasBuilt)
{
    struct Case
    {
        const char* name;
        std::string content;
        bool hasRoot;
        const char* rootText;
    };
    const Case cases[] = {
        {"a tag left open", "<a>head<b>text</b>tail", true, "headtail"},
        {"crossed tags", "<a>x<b></a></b>", true, "x"},
        {"an empty file", "", false, nullptr},
        {"not XML", "just words", false, nullptr},
        {"two roots", "<a>y</a><b/>", true, "y"},
    };
    for (const Case& c : cases) {
        CBVXmlDocument doc;
        EXPECT_FALSE(doc.Load(Write(c.content))) << c.name;
        EXPECT_EQ(doc.GetRoot() != nullptr, c.hasRoot) << c.name;
        // The check on the root above does not stop the test, so a root that is unexpectedly null
        // must not be dereferenced here.
        if (c.rootText && doc.GetRoot())
            EXPECT_STREQ(doc.GetRoot()->GetText(), c.rootText) << c.name;
    }
    CBVXmlDocument missing;
    EXPECT_FALSE(missing.Load(CString(m_dir.filePath("no-such-file.xml"))));
}

// Element names and texts of the whole tree, one line each.
std::string Outline(const CBVXmlElement* pElement)
{
    std::string text;
    // Writes an element's line before those of its children and then moves to the next sibling; a
    // null pointer gives an empty string, which ends the recursion. Attributes are not included.
    for (; pElement; pElement = pElement->GetNextSibling()) {
        text += std::string(pElement->GetName().GetString()) + "=[" + pElement->GetText().GetString() + "]\n";
        text += Outline(pElement->GetFirstChild());
    }
    return text;
}

TEST_F(XmlTreeTest, EncodingsAndLineEndsReadLikeUtf8)
{
    const std::string body = "<score a=\"\xC3\xA9\">\n  <part-name>Fl\xC3\xBBte 1</part-name>\n  <b>two\nlines</b>\n</score>\n";
    CBVXmlDocument plain;
    ASSERT_TRUE(plain.Load(Write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + body)));
    const std::string expected = Outline(plain.GetRoot());
    // The reference itself is checked, because two outlines that were wrong in the same way would
    // compare equal below.
    ASSERT_NE(expected.find("Fl\xC3\xBBte 1"), std::string::npos);

    // Puts a carriage return before each line feed. XML parsers turn the pair back into a single
    // line feed, so the outline must not change.
    auto crlf = [](std::string text) {
        std::string out;
        for (char c : text) {
            if (c == '\n')
                out += '\r';
            out += c;
        }
        return out;
    };
    // Writes the byte-order mark and then two bytes for each UTF-16 unit. The letter U+00FB
    // becomes 00 FB in big-endian order and FB 00 in little-endian order.
    auto utf16 = [](const std::string& utf8, bool bBigEndian) {
        const std::u16string wide = QString::fromUtf8(utf8.c_str()).toStdU16String();
        std::string out = bBigEndian ? std::string("\xFE\xFF") : std::string("\xFF\xFE");
        for (char16_t c : wide) {
            const char hi = static_cast<char>(c >> 8);
            const char lo = static_cast<char>(c & 0xFF);
            out += bBigEndian ? hi : lo;
            out += bBigEndian ? lo : hi;
        }
        return out;
    };
    const std::string utf16Text = crlf("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n" + body);
    struct Case
    {
        const char* name;
        std::string content;
    };
    const Case cases[] = {
        {"UTF-8 with CRLF", crlf("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + body)},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + body},
        {"UTF-16 little-endian with CRLF", utf16(utf16Text, false)},
        {"UTF-16 big-endian with CRLF", utf16(utf16Text, true)},
        {"UTF-16 with LF", utf16("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n" + body, false)},
        {"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<score a=\"\xE9\">\n  <part-name>Fl\xFBte "
                       "1</part-name>\n  <b>two\r\nlines</b>\n</score>\n"},
    };
    for (const Case& c : cases) {
        CBVXmlDocument doc;
        ASSERT_TRUE(doc.Load(Write(c.content))) << c.name;
        EXPECT_EQ(Outline(doc.GetRoot()), expected) << c.name;
        CString strValue;
        // The outline leaves attributes out, so the accented value is checked separately; it must
        // come back as the UTF-8 bytes C3 A9 whatever the file's encoding.
        ASSERT_TRUE(doc.GetRoot()->GetAttribute("a", strValue)) << c.name;
        EXPECT_EQ(strValue, CString("\xC3\xA9")) << c.name;
    }
}

} // namespace xmltree_test
