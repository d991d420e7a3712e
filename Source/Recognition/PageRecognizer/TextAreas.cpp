#include "TextAreas.h"

#include "Recognition/Recognizers/Leftovers/CandidateDispatcher.h"
#include "Recognition/PageStructure/StaveList.h"
#include "Recognition/ocr/TextOcr.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace bv {

namespace {

// Bytes of UTF-8 letters count as letters.
bool IsLetterByte(unsigned char c)
{
    return std::isalpha(c) || c >= 0x80;
}

int LetterCount(const CString& text)
{
    int n = 0;
    for (int i = 0; i < text.GetLength(); ++i)
        n += IsLetterByte(static_cast<unsigned char>(text[i])) ? 1 : 0;
    return n;
}

// Whether an unread glyph shape may be a letter, by the line spacing s of
// the nearest stave: at most 2s wide, from s/3 to 3s high. Hairpins,
// slurs, beams and braces are wider; dots and specks lower.
bool LetterSized(const CRect& r, const StaveList* pStaves)
{
    if (!pStaves || pStaves->count <= 0)
        return false;
    const int s = pStaves->records[NearestStaveOf(*pStaves, r)].w[kSwSpacing];
    return s > 0 && r.Width() <= 2 * s && 3 * r.Height() >= s && r.Height() <= 3 * s;
}

} // namespace

bool TextAreaSet::IsWords(const CString& text)
{
    const int n = text.GetLength();
    if (n < 2)
        return false;
    // Marks read beside a mark's letters (the "@" of a trill's curl, a dot
    // after a p) leave it a mark.
    std::string letters;
    for (int i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (IsLetterByte(c) || std::isdigit(c))
            letters += char(c);
    }
    if (letters == "tr")
        return false;
    bool bLetter = false, bOnlyDynamic = true;
    for (const char ch : letters) {
        const unsigned char c = static_cast<unsigned char>(ch);
        bLetter = bLetter || IsLetterByte(c);
        if (!std::strchr("pmfszr", c))
            bOnlyDynamic = false;
    }
    return bLetter && !bOnlyDynamic;
}

bool TextAreaSet::IsSignsRead(const CString& text)
{
    const int n = text.GetLength();
    return n > 0 && 2 * LetterCount(text) < n;
}

bool TextAreaSet::IsSpeltWord(const CString& text)
{
    const int n = text.GetLength();
    return n >= 4 && 4 * LetterCount(text) >= 3 * n;
}

void TextAreaSet::Build(const CTextOcr* pOcr, const StaveList* pStaves)
{
    m_areas.clear();
    if (!pOcr)
        return;
    for (const TextLineResult& line : pOcr->GetLineResults()) {
        std::vector<std::pair<CRect, CString>> entries;
        for (const CharacterResult& entry : line.results)
            entries.emplace_back(entry.rect, entry.Recognized);
        AddLine(entries, pStaves, true);
    }
}

void TextAreaSet::BuildUnread(const std::vector<std::vector<CRect>>& lines, const StaveList* pStaves)
{
    m_areas.clear();
    for (const std::vector<CRect>& line : lines) {
        std::vector<std::pair<CRect, CString>> entries;
        for (const CRect& r : line)
            if (LetterSized(r, pStaves))
                entries.emplace_back(r, CString());
        AddLine(entries, pStaves, false);
    }
}

void TextAreaSet::AddLine(const std::vector<std::pair<CRect, CString>>& entries, const StaveList* pStaves, bool bRead)
{
    auto close = [this, pStaves, bRead](TextArea& area) {
        if (area.rect.Width() <= 0 || area.rect.Height() <= 0)
            return;
        area.stave = pStaves ? NearestStaveOf(*pStaves, area.rect) : 0;
        if (bRead)
            area.letters = area.text.GetLength();
        // Unread, a group of four shapes or more is a word: no dynamic mark
        // has as many letters.
        area.words = bRead ? IsWords(area.text) : area.letters >= 4;
        area.signs = bRead && IsSignsRead(area.text);
        area.spelt = bRead && area.words && IsSpeltWord(area.text);
        m_areas.push_back(area);
    };
    // An engine's line holds words or single characters; characters closer
    // than a third of their height make one word.
    const std::size_t nFirst = m_areas.size();
    TextArea area;
    for (const auto& [r, text] : entries) {
        if (r.Width() <= 0 || r.Height() <= 0)
            continue;
        const int nGap = r.left - area.rect.right;
        const int nHeight = std::max(r.Height(), area.rect.Height());
        const bool bSameRows = r.top < area.rect.bottom && area.rect.top < r.bottom;
        const bool bOpen = bRead ? !area.text.IsEmpty() : area.letters > 0;
        if (bOpen && bSameRows && nGap >= -nHeight / 3 && 3 * nGap <= nHeight) {
            area.rect |= r;
            area.text += text;
            ++area.letters;
            continue;
        }
        close(area);
        area = TextArea();
        area.rect = r;
        area.text = text;
        area.letters = 1;
    }
    close(area);
    const auto first = m_areas.begin() + std::ptrdiff_t(nFirst);
    if (!bRead) {
        // Unread, a line with a word or with two groups of two shapes or
        // more holds words (a lyric's syllables, a title): its groups of two
        // shapes or more are words, and single shapes are left out.
        const auto nPairs = std::count_if(first, m_areas.end(), [](const TextArea& a) { return a.letters >= 2; });
        if (nPairs >= 2 || std::any_of(first, m_areas.end(), [](const TextArea& a) { return a.words; }))
            for (auto it = first; it != m_areas.end(); ++it)
                it->words = it->wordsLine = it->letters >= 2;
        m_areas.erase(std::remove_if(first, m_areas.end(), [](const TextArea& a) { return !a.words; }), m_areas.end());
        return;
    }
    // A single letter among words of its line is a word too (the "a"
    // of a line of lyrics).
    if (std::any_of(first, m_areas.end(), [](const TextArea& a) { return a.words; })) {
        for (auto it = first; it != m_areas.end(); ++it) {
            if (it->text.GetLength() == 1 && std::isalpha(static_cast<unsigned char>(it->text[0])))
                it->words = true;
            it->wordsLine = true;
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

bool TextAreaSet::CoversAsPart(const CRect& rect) const
{
    return Covers(rect, 0, true, Kind::Part);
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
        if (w <= 0 || h <= 0 || w * h * 4 < area * 3)
            continue;
        // The word itself lies in the rectangle: the mark is all of it.
        const long long own = (long long)a.rect.Width() * a.rect.Height();
        if (kind != Kind::Part || w * h * 4 < own * 3)
            return true;
    }
    return false;
}

} // namespace bv
