/*
 * Builds rhythm codes one two-character symbol at a time and turns a finished code into a phrase
 * by counting equal symbols, so the order within the group is lost; the words come from string
 * resources.
 */
#include "IO/RhythmCodes.h"

#include <map>
#include <string>

namespace bv {

namespace {

constexpr int kNoteLetterBase = 64;
constexpr int kRestLetterBase = 96;
constexpr int kFirstKind = 1;
constexpr int kLastKind = 9;

CString Word(int nId)
{
    CString text;
    text.LoadString(static_cast<UINT>(nId));
    return text;
}

bool IsRestLetter(unsigned char letter)
{
    return letter >= kRestLetterBase + kFirstKind && letter <= kRestLetterBase + kLastKind;
}

// The duration kind of a letter, 0 outside both ranges.
int KindOfLetter(unsigned char letter)
{
    if (letter >= kNoteLetterBase + kFirstKind && letter <= kNoteLetterBase + kLastKind)
        return letter - kNoteLetterBase;
    if (IsRestLetter(letter))
        return letter - kRestLetterBase;
    return 0;
}

} // namespace

// The kind must be 1 to 9 for KindOfLetter to recognise the letter, and the dots a single digit: a
// rest of kind 4 with one dot gives 96 + 4 = 100, 'd', and then '1'.
void AppendRhythmCodeFor(CString& text, bool bRest, int nDurationKind, int nDots)
{
    text += static_cast<char>((bRest ? kRestLetterBase : kNoteLetterBase) + nDurationKind);
    text += static_cast<char>('0' + nDots);
}

CString DescribeRhythmGroup(const CString& code)
{
    // std::string orders by unsigned bytes: notes before rests, longer
    // durations first.
    std::map<std::string, int> counts;
    const int nLength = code.GetLength();
    // A last character without a partner is ignored.
    for (int i = 0; i + 1 < nLength; i += 2)
        ++counts[std::string{code[i], code[i + 1]}];

    CString text;
    std::size_t nEntry = 0;
    for (const auto& [symbol, nCount] : counts) {
        // With three different symbols, a comma goes before the second and the joining word before
        // the third.
        if (nEntry > 0)
            text += nEntry + 1 == counts.size() ? " " + Word(kRhythmAndId) + " " : CString(", ");
        ++nEntry;
        const unsigned char letter = static_cast<unsigned char>(symbol[0]);
        if (const int nKind = KindOfLetter(letter))
            text += Word(kRhythmWordBaseId + nKind);
        text += " ";
        // One dot and two dots both give the dotted word once.
        if (static_cast<unsigned char>(symbol[1]) > '0') {
            text += Word(kRhythmDottedId);
            text += " ";
        }
        if (IsRestLetter(letter))
            text += Word(nCount == 1 ? kRhythmRestId : kRhythmRestsId);
        else
            text += Word(nCount == 1 ? kRhythmNoteId : kRhythmNotesId);
    }
    return text;
}

} // namespace bv
