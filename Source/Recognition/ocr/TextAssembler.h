// Groups the characters the recognizer filed into text lines, corrects
// them by their place in the line and assembles the words.
#pragma once

#include "TextOcr.h"

#include <list>

namespace bv {

class CharacterRecognizer;

// The working record of one text line; it knows nothing of the recognizer
// (other engines build their lines with it too).
struct TextLineContext
{
    std::int32_t number = 0;
    std::int32_t letterCount = 0;
    CRect rect{0, 0, 0, 0};
    std::int32_t group = 0;
    POINT anchor{-1, -1};
    std::int32_t lowHeight = 0, highHeight = 0;
    std::int32_t lowCount = 0, highCount = 0;
    std::int32_t capHeightSum = 0, capCount = 0;
    std::int32_t xHeightSum = 0, xCount = 0;
    std::int32_t meanWidth = 0, meanHeight = 0;
    CharacterResult lastLetter;
    std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;

    // A line started from one read character.
    static TextLineContext Start(CharacterResult& s, int nNumber);
    // Folds a height (above 7) into the two height clusters.
    void AddHeight(int h);
    double BaselineAt(int x) const;
    double HeightEstimate() const;
    int EstimatedHeight() const;
    bool IsCapitalHeight(const CharacterResult& s) const;
    bool IsBelowBaseline(const CharacterResult& s) const;
};

void AddSymbol(TextLineContext& line, CharacterResult& s);

// Character sets of the line rules.
namespace textsets {
inline constexpr const char* kDescenders = "qypjgJQ";
inline constexpr const char* kCapitals = "ABEFGHKMNRTY";
inline constexpr const char* kXHeight = "aemn";
inline constexpr const char* kMarks = "* .,-_'";
inline constexpr const char* kThinOrMarks = "iIl* .,-_'";
inline constexpr const char* kNoAnchor = " .,-_";
inline constexpr const char* kPunctuation = "()?!/=:;#$&";
// Letters, digits, "&%", the umlaut letters and the sharp s.
extern const char kAlphabet[];
} // namespace textsets

bool ContainsOneOf(const CString& str, const char* pszSet);

class TextAssembler
{
public:
    explicit TextAssembler(CharacterRecognizer& recognizer);
    void SetArea(const CRect& rect) { m_area = rect; }
    // The whole text pass over the recognizer's symbols.
    void Run();

    void AssignLines();
    void MergeBrokenSymbols();
    void FixChordNames();
    void BuildWords();
    void CorrectSymbol(TextLineContext& line, CharacterResult& s);
    // Cuts the group at its first word gap and returns the tail.
    std::list<CharacterResult*> SplitAtWordGap(std::list<CharacterResult*>& group);
    CharacterResult AssembleWord(const std::list<CharacterResult*>& group, const TextLineContext& line);
    double ReadAsOne(CharacterResult& a, const CharacterResult& b);

    std::list<TextLineContext> lines;

private:
    // Reads the box on the page picture; the text through strText.
    double PageReread(const CRect& box, CString& strText);
    TextLineContext* LineOf(int nNumber);

    CharacterRecognizer& m_recognizer;
    CRect m_area{0, 0, 0, 0};
    OcrResults* m_pResults;
};

} // namespace bv
