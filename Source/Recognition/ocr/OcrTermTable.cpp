/*
 * Looks up read text in a fixed table of music terms and hands back the matching row's kind,
 * value, display text and reserved number. FindTerm cleans the text and searches with its
 * punctuation kept; when that finds nothing, it strips the punctuation and searches again. Both
 * searches walk the table from the top and stop at the first hit or at the closing row with an
 * empty word.
 */
#include "OcrTermTable.h"

#include <bit>
#include <cstring>

namespace bv {

static_assert(std::endian::native == std::endian::little, "term records store integers little-endian");

namespace {
constexpr std::uint32_t kDyns = TermKind("dyns");
constexpr std::uint32_t kCre = TermKind("cre-");
constexpr std::uint32_t kAcc = TermKind("acc-");
constexpr std::uint32_t kTemp = TermKind("temp");
constexpr std::uint32_t kRepe = TermKind("repe");
constexpr std::uint32_t kTri = TermKind("tri-");
constexpr std::uint32_t kAl8 = TermKind("al8-");
} // namespace

// Order matters: the search returns the first row that fits, and the empty word in the last row is
// what stops it, so new terms go above that row and the array size changes with them. Several
// spellings can share one kind and value, as "DC" and "D.C." both give 11.
const OcrTermRecord OcrTermTable[77] = {
    {"p", kDyns, 5, 0, "", 0},
    {"(p)", kDyns, 5, 0, "", 0},
    {"pp", kDyns, 4, 0, "", 0},
    {"ppp", kDyns, 3, 0, "", 0},
    {"pppp", kDyns, 13, 0, "", 0},
    {"f", kDyns, 8, 1, "", 0},
    {"(f)", kDyns, 8, 1, "", 0},
    {"ff", kDyns, 9, 1, "", 0},
    {"fff", kDyns, 10, 1, "", 0},
    {"ffff", kDyns, 14, 1, "", 0},
    {"fp", kDyns, 15, 1, "", 0},
    {"mf", kDyns, 7, 1, "", 0},
    {"mp", kDyns, 6, 1, "", 0},
    {"cresc", kCre, 1, 1, "cresc.", 0},
    {"cresc.", kCre, 1, 1, "cresc.", 0},
    {"cresc,", kCre, 1, 1, "cresc.", 0},
    {"crescendo", kCre, 1, 1, "", 0},
    {"decrescendo", kCre, 2, 1, "", 0},
    {"decr", kCre, 2, 1, "", 0},
    {"decr.", kCre, 2, 1, "", 0},
    {"dim.", kCre, 2, 1, "dim.", 0},
    {"dim", kCre, 2, 1, "dim.", 0},
    {"decresc.", kCre, 2, 1, "", 0},
    {"decresc", kCre, 2, 1, "", 0},
    {"accel", kAcc, 3, 0, "", 0},
    {"accel.", kAcc, 3, 0, "", 0},
    {"accelerando", kAcc, 3, 0, "", 0},
    {"descel", kAcc, 4, 0, "", 0},
    {"descel.", kAcc, 4, 0, "", 0},
    {"descelerando", kAcc, 4, 0, "", 0},
    {"poco ritard", kAcc, 9, 0, "poco ritard.", 0},
    {"poco rit", kAcc, 9, 0, "poco rit.", 0},
    {"poco rit.", kAcc, 9, 0, "poco rit.", 0},
    {"rit", kAcc, 9, 0, "", 0},
    {"rit.", kAcc, 9, 0, "", 0},
    {"rit,", kAcc, 9, 0, "", 0},
    {"rit_", kAcc, 9, 0, "", 0},
    {"ritard.", kAcc, 9, 0, "ritard.", 0},
    {"ritard", kAcc, 9, 0, "ritard.", 0},
    {"Lento", kTemp, 1, 0, "", 0},
    {"Largo", kTemp, 2, 0, "", 0},
    {"Adagio", kTemp, 3, 0, "", 0},
    {"Andante", kTemp, 4, 0, "", 0},
    {"Allegro", kTemp, 5, 0, "", 0},
    {"Allegretto", kTemp, 6, 0, "", 0},
    {"Presto", kTemp, 7, 0, "", 0},
    {"Prestissimo", kTemp, 8, 0, "", 0},
    {"atempo", kTemp, 9, 0, "", 0},
    {"a tempo", kTemp, 9, 0, "", 0},
    {"fine", kRepe, 5, 0, "", 0},
    {"DC", kRepe, 11, 0, "", 0},
    {"D.C.", kRepe, 11, 0, "", 0},
    {"D. C.", kRepe, 11, 0, "", 0},
    {"DS", kRepe, 12, 0, "", 0},
    {"D.S.", kRepe, 12, 0, "", 0},
    {"D. S.", kRepe, 12, 0, "", 0},
    {"To Coda", kRepe, 9, 0, "", 0},
    {"To Coda -", kRepe, 9, 0, "", 0},
    {"ToCoda", kRepe, 9, 0, "", 0},
    {"(l)- Coda", kRepe, 8, 0, "", 0},
    {"(1)- Coda", kRepe, 8, 0, "", 0},
    {"(I)- Coda", kRepe, 8, 0, "", 0},
    {"Coda", kRepe, 8, 0, "", 0},
    {"D.S. Al Coda", kRepe, 2, 0, "", 0},
    {"D.X. Al Coda", kRepe, 2, 0, "", 0},
    {"D.X Al Coda", kRepe, 2, 0, "", 0},
    {"D S Al Coda", kRepe, 2, 0, "", 0},
    {"S al Coda", kRepe, 2, 0, "", 0},
    {"D S. Al C da", kRepe, 2, 0, "", 0},
    {"D. C. Al Coda", kRepe, 1, 0, "", 0},
    {"tr", kTri, 0, 1, "", 0},
    {"Tr", kTri, 0, 1, "", 0},
    {"8va", kAl8, 5, 1, "", 0},
    {"8 a", kAl8, 5, 1, "", 0},
    {"8a", kAl8, 5, 1, "", 0},
    {"8vb", kAl8, 6, 1, "", 0},
    {"", 0, 0, 0, "", 0},
};

namespace {

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

CString Trimmed(const CString& str)
{
    int nBegin = 0, nEnd = str.GetLength();
    while (nBegin < nEnd && IsBlank(str[nBegin]))
        ++nBegin;
    while (nEnd > nBegin && IsBlank(str[nEnd - 1]))
        --nEnd;
    return str.Mid(nBegin, nEnd - nBegin);
}

CString WithoutChars(const CString& str, const char* pszChars)
{
    CString out;
    // strchr also finds the zero that ends the set, so a zero byte in the text needs its own test
    // to be kept.
    for (int i = 0; i < str.GetLength(); ++i)
        if (!std::strchr(pszChars, str[i]) || str[i] == 0)
            out += str[i];
    return out;
}

// Each pair of blanks becomes one, one pass from the left.
CString SingleBlanks(const CString& str)
{
    CString out;
    for (int i = 0; i < str.GetLength(); ++i) {
        out += str[i];
        // Three blanks come out as two: the first swallows the second, then the third is copied on
        // its own.
        if (str[i] == ' ' && i + 1 < str.GetLength() && str[i + 1] == ' ')
            ++i;
    }
    return out;
}

const OcrTermRecord* Search(const CString& str)
{
    for (const OcrTermRecord* p = OcrTermTable; p->word[0] != 0; ++p) {
        // With exact 1 case counts, so "F" does not find "f"; otherwise it is ignored and "lento"
        // finds "Lento".
        if (p->exact == 1 ? str.Compare(p->word) == 0 : str.CompareNoCase(p->word) == 0)
            return p;
    }
    return nullptr;
}

} // namespace

// A failed lookup returns before any out argument is written, so the caller's values stay as they
// were. Text that is empty after cleaning also fails, since the search ends before comparing with
// the closing row.
bool FindTerm(const CString& strText, std::uint32_t* pKind, std::int32_t* pValue, CString& strDisplay,
              std::int32_t* pReserved)
{
    // Trimming runs before the marks go, so "~ p" becomes " p" and misses here; the second try
    // trims last and finds "p".
    CString str = SingleBlanks(WithoutChars(Trimmed(strText), "~*@^$"));
    const OcrTermRecord* pFound = Search(str);
    if (!pFound) {
        // Stripping comes second because it would turn "D.S. Al Coda" into "DS Al Coda", which no
        // row holds. It catches near misses: "D.C" fits no row, becomes "DC" and gives 11.
        str = Trimmed(SingleBlanks(WithoutChars(str, ".-,_")));
        pFound = Search(str);
    }
    if (!pFound)
        return false;
    if (pKind)
        *pKind = pFound->kind;
    if (pValue)
        *pValue = pFound->value;
    strDisplay = pFound->display;
    if (pReserved)
        *pReserved = pFound->reserved;
    return true;
}

} // namespace bv
