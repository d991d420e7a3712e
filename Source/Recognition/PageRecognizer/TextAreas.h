// The page's text areas: the words the page's text engine read (entries of
// its lines; single characters are joined into words), each with the stave
// nearest to it. Built once the engine has read the page, before
// the per-stave steps; emptied by the page's reset.
#pragma once

#include "AfxGeometry.h"
#include "AfxString.h"

#include <utility>
#include <vector>

namespace bv {

class CTextOcr;
struct StaveList;

struct TextArea
{
    CRect rect;
    CString text;
    int stave = 0;
    // A word of text, not a mark: at least two characters, a letter among
    // them, and not made only of the letters of dynamic marks nor "tr"; or
    // a single letter on a line with such words.
    bool words = false;
    // A word spelt out (IsSpeltWord).
    bool spelt = false;
    // On one of the engine's lines with words (the "37" of a title).
    bool wordsLine = false;
    // The characters read, or unread the glyph shapes the area joins.
    int letters = 0;
    // Read as signs more than letters (IsSignsRead): perhaps the engine's
    // guess at a mark's own ink.
    bool signs = false;
};

class TextAreaSet
{
public:
    // The words of the engine's lines with a non-empty rectangle; nothing
    // without an engine, stave 0 for every word without staves.
    void Build(const CTextOcr* pOcr, const StaveList* pStaves);
    // The same from the page's text lines found but not read (the glyph
    // shapes of each line, left to right): only words are kept, told by
    // their shapes (see AddLine), never spelt words.
    void BuildUnread(const std::vector<std::vector<CRect>>& lines, const StaveList* pStaves);
    void Clear() { m_areas.clear(); }
    const std::vector<TextArea>& Areas() const { return m_areas; }

    // Whether at least three quarters of the rectangle lie in one word of
    // text of the stave.
    bool Contains(const CRect& rect, int nStave) const;
    // The same, whatever the word's stave.
    bool Covers(const CRect& rect) const;

    // The same, for a word spelt out: at least four characters, three
    // quarters of them letters. Note heads outside the staves come back from
    // the engine as marks and stray letters, never as such a word.
    bool CoversSpeltWord(const CRect& rect) const;
    // The same, for any area on a line with words.
    bool CoversTextLine(const CRect& rect) const;
    // Whether the rectangle is part of a word of text: covered as Covers
    // says by a word that does not itself lie (three quarters of it) in the
    // rectangle. A mark the size of the whole word ("tr" found by its
    // shapes) is not part of it.
    bool CoversAsPart(const CRect& rect) const;

    static bool IsWords(const CString& text);
    static bool IsSpeltWord(const CString& text);
    // Fewer letters than half the characters ("^g?" of a pp).
    static bool IsSignsRead(const CString& text);

private:
    enum class Kind { Words, Spelt, Line, Part };
    // One line's entries (rectangle and text, empty when unread) as areas.
    void AddLine(const std::vector<std::pair<CRect, CString>>& entries, const StaveList* pStaves, bool bRead);
    bool Covers(const CRect& rect, int nStave, bool bAnyStave, Kind kind = Kind::Words) const;

    std::vector<TextArea> m_areas;
};

} // namespace bv
