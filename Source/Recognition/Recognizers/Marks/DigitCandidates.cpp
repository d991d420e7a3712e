/*
 * Filters candidate boxes by cheap tests first and asks the neural net last. Position, stave,
 * signature overlap, size and text cover must pass before the net sees a square window around the
 * box. Accepted boxes are appended with the digit derived from the net's code.
 */
#include "DigitCandidates.h"

#include "Recognition/Neural/Noveral.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageRecognizer/RecogGeometry.h"
#include "Recognition/PageRecognizer/StaveParams.h"

#include <algorithm>
#include <string>

namespace bv {

namespace {

// Whether an item of stave a in the manager shares columns with the rectangle.
bool OverlapsStaveItem(const CLocMgr& manager, int a, const RectXYWH& r)
{
    // Only columns are compared, so an item above or below the rectangle on the same stave also
    // blocks it.
    for (int i = 0; i < manager.GetCount(); ++i) {
        const CLocMgr::TLocMgrData& item = manager.GetItem(i);
        if (item.key != a)
            continue;
        const RectXYWH box(item.rect);
        if (box.left < r.left + r.width && r.left < box.left + box.width)
            return true;
    }
    return false;
}

} // namespace

bool DigitCandidateList::TryAdd(const RectXYWH& r, int a, const CStaveParams& params)
{
    CPageRecognizer& rec = *m_pOwner;
    if (!rec.IsRectInPage(r.left, r.top, r.width, r.height) || a < 0 || a >= rec.StaveCount())
        return false;
    if (OverlapsStaveItem(*rec.m_pClefs, a, r) || OverlapsStaveItem(*rec.m_pKeySigns, a, r) ||
        OverlapsStaveItem(*rec.m_pTimeSigns, a, r))
        return false;
    if (!params.m_pStave)
        return false;
    const int s = params.m_pStave->w[kSwSpacing];
    const int w = r.width, h = r.height;
    // With a spacing of 20 the width must be 5 to 26 and the height 15 to 32, and the box may not
    // be wider than tall.
    if (w < (s + 2) / 4 || w > (13 * s + 5) / 10 || h < (3 * s + 2) / 4 || h > (16 * s + 1) / 10 || h < w)
        return false;
    if (IsInsideText(r))
        return false;
    const int m = 6 * std::max(w, h) + 2;
    // The square's side is about one and a half times the longer side. A 10 by 20 box at (100,
    // 200) gives m = 122 and a 30 by 30 window at (89, 194).
    const noveral::Rect window{(2 * r.left + w - 1) / 2 - m / 8, (2 * r.top + h - 1) / 2 - m / 8, m / 4, m / 4};
    if (!rec.IsRectInPage(window.x, window.y, window.width, window.height) || !rec.m_pNets)
        return false;
    noveral::SymbolData out;
    rec.m_pNets->ClassifySingleDigit(window, out);
    if (out.width == 0 || out.height == 0 || out.code == 0 || out.code == 171)
        return false;
    m_digits.push_back({r, out.code - 17});
    return true;
}

bool DigitCandidateList::IsInsideText(const RectXYWH& r) const
{
    if (!m_pOwner->m_pOcr)
        return true;
    const long long area = static_cast<long long>(r.width) * r.height;
    if (area <= 0)
        return false;
    for (const TextArea& word : m_pOwner->m_textAreas.Areas()) {
        CString text = word.text;
        // The dash is made one character before the length tests below.
        text.Replace("\xE2\x80\x94", "-");
        const int n = text.GetLength();
        // Words of two or three characters count only when they start with '3'.
        if (n <= 1 || text[0] == '*' || (text[0] == '~' && n <= 3) || (n <= 3 && text[0] != '3'))
            continue;
        // At least three quarters of the candidate must be covered: for an area of 200, an overlap
        // of 150 gives 750 and passes, 149 gives 745.
        if (IntersectionArea(r, RectXYWH(word.rect)) * 1000LL / area >= 750)
            return true;
    }
    return false;
}

} // namespace bv
