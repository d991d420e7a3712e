#include "TextAreas.h"

#include "Recognition/Recognizers/Leftovers/CandidateDispatcher.h"
#include "Recognition/PageStructure/StaveList.h"
#include "Recognition/ocr/TextOcr.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace bv {

namespace {

// Bytes of UTF-8 letters count as letters.
bool IsLetterByte(unsigned char c)
{
    return std::isalpha(c) || c >= 0x80;
}

} // namespace

bool TextAreaSet::IsWords(const CString& text)
{
    const int n = text.GetLength();
    if (n < 2 || text == "tr")
        return false;
    bool bLetter = false, bOnlyDynamic = true;
    for (int i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        bLetter = bLetter || IsLetterByte(c);
        if (!std::strchr("pmfszr", c))
            bOnlyDynamic = false;
    }
    return bLetter && !bOnlyDynamic;
}

bool TextAreaSet::IsSpeltWord(const CString& text)
{
    const int n = text.GetLength();
    int nLetters = 0;
    for (int i = 0; i < n; ++i)
        nLetters += IsLetterByte(static_cast<unsigned char>(text[i])) ? 1 : 0;
    return n >= 4 && 4 * nLetters >= 3 * n;
}

void TextAreaSet::Build(const CTextOcr* pOcr, const StaveList* pStaves)
{
    m_areas.clear();
    if (!pOcr)
        return;
    auto close = [this, pStaves](TextArea& area) {
        if (area.rect.Width() <= 0 || area.rect.Height() <= 0)
            return;
        area.stave = pStaves ? NearestStaveOf(*pStaves, area.rect) : 0;
        area.words = IsWords(area.text);
        area.spelt = area.words && IsSpeltWord(area.text);
        m_areas.push_back(area);
    };
    // An engine's line holds words or single characters; characters closer
    // than a third of their height make one word.
    for (const TextLineResult& line : pOcr->GetLineResults()) {
        const std::size_t nFirst = m_areas.size();
        TextArea area;
        for (const CharacterResult& entry : line.results) {
            const CRect& r = entry.rect;
            if (r.Width() <= 0 || r.Height() <= 0)
                continue;
            const int nGap = r.left - area.rect.right;
            const int nHeight = std::max(r.Height(), area.rect.Height());
            const bool bSameRows = r.top < area.rect.bottom && area.rect.top < r.bottom;
            if (!area.text.IsEmpty() && bSameRows && nGap >= -nHeight / 3 && 3 * nGap <= nHeight) {
                area.rect |= r;
                area.text += entry.Recognized;
                continue;
            }
            close(area);
            area = TextArea();
            area.rect = r;
            area.text = entry.Recognized;
        }
        close(area);
        // A single letter among words of its line is a word too (the "a"
        // of a line of lyrics).
        const auto first = m_areas.begin() + std::ptrdiff_t(nFirst);
        if (std::any_of(first, m_areas.end(), [](const TextArea& a) { return a.words; })) {
            for (auto it = first; it != m_areas.end(); ++it) {
                if (it->text.GetLength() == 1 && std::isalpha(static_cast<unsigned char>(it->text[0])))
                    it->words = true;
                it->wordsLine = true;
            }
        }
    }
}

bool TextAreaSet::Contains(const CRect& rect, int nStave) const
{
    return Covers(rect, nStave, false);
}

bool TextAreaSet::Covers(const CRect& rect) const
{
    return Covers(rect, 0, true);
}

bool TextAreaSet::CoversSpeltWord(const CRect& rect) const
{
    return Covers(rect, 0, true, Kind::Spelt);
}

bool TextAreaSet::CoversTextLine(const CRect& rect) const
{
    return Covers(rect, 0, true, Kind::Line);
}

bool TextAreaSet::Covers(const CRect& rect, int nStave, bool bAnyStave, Kind kind) const
{
    const long long area = (long long)rect.Width() * rect.Height();
    if (area <= 0)
        return false;
    for (const TextArea& a : m_areas) {
        const bool bKind = kind == Kind::Line ? a.wordsLine : a.words && (kind != Kind::Spelt || a.spelt);
        if (!bKind || (!bAnyStave && a.stave != nStave))
            continue;
        const long long w = std::min(rect.right, a.rect.right) - std::max(rect.left, a.rect.left);
        const long long h = std::min(rect.bottom, a.rect.bottom) - std::max(rect.top, a.rect.top);
        if (w > 0 && h > 0 && w * h * 4 >= area * 3)
            return true;
    }
    return false;
}

} // namespace bv
