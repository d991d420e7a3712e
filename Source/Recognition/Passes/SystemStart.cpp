/*
 * Marks out the leading area of a system's stave and the barline items that fall inside it.
 * AnalyseSystemStart appends the area to one flat list, and AnalyseStartColumns then reads the
 * latest area there, sets the matching items to skip and lists them as strokes.
 */
#include "SystemStart.h"

#include "Recognition/Managers/LocMgrBarline.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageStructure/StaveList.h"

#include <algorithm>

namespace bv {

namespace {

// A leading area wider than this many line spacings is no clef, key and
// time signature.
constexpr int kWidestLeadingArea = 16;

// Element 0 is the next free index and element 1 the start of the latest rectangle. A list with 4
// in element 0 stores its first rectangle in 4 to 7, then holds 8 and 4. A full list is left
// unchanged.
bool AppendRect(std::int16_t* pList, int l, int t, int r, int b)
{
    const int n = pList[0];
    if (n < 4 || n + 4 > kStartListElements)
        return false;
    pList[1] = std::int16_t(n);
    pList[n] = std::int16_t(l);
    pList[n + 1] = std::int16_t(t);
    pList[n + 2] = std::int16_t(r);
    pList[n + 3] = std::int16_t(b);
    pList[0] = std::int16_t(n + 4);
    return true;
}

int LineY(const std::int32_t* pSample, bool bBottom)
{
    const int n = SampleLineCount(pSample);
    return pSample[2 + (bBottom && n > 0 ? n - 1 : 0)];
}

} // namespace

bool AnalyseSystemStart(CPageRecognizer& rec, const StaveList& staves, int d, const BarlineEntry* pBlock, int x,
                        std::int16_t* pAreas)
{
    (void)rec;
    if (!pBlock || d < 0 || d >= std::min(staves.count, kMaxStaves) || pBlock[0].v[0] < 1)
        return false;
    const StaveRecord& stave = staves.records[d];
    const int nEnd = pBlock[1].v[2];
    const int s = std::max(1, int(stave.w[kSwSpacing]));
    // The width counts from the stave's left end, not from x. With spacing 20, an area of 320
    // passes and 321 is refused.
    if (nEnd <= x || nEnd - stave.w[kSwLeft] > kWidestLeadingArea * s)
        return false;
    const std::int32_t* pFirst = stave.FirstSample();
    return AppendRect(pAreas, x, LineY(pFirst, false), nEnd, LineY(pFirst, true));
}

int AnalyseStartColumns(CPageRecognizer& rec, const StaveList& staves, int d, int n, const std::int16_t* pAreas,
                        std::int16_t* pStrokes)
{
    CLocMgrBarline* pItems = rec.m_pBarlineItems.get();
    // A start index below 4 means that no area has been appended yet.
    if (!pItems || pAreas[1] < 4)
        return 0;
    const std::int16_t* pArea = pAreas + pAreas[1];
    const int nFrom = pArea[0], nTo = pArea[2];
    const int nStaves = std::min(staves.count, kMaxStaves);
    int nFound = 0;
    for (int i = 0; i < pItems->GetCount(); ++i) {
        auto& item = static_cast<CLocMgrBarline::TBarlineData&>(pItems->GetItem(i));
        if (item.skip || item.key < d || item.key >= d + n || item.key >= nStaves)
            continue;
        // The item's column counts from its stave's left end.
        const StaveRecord& stave = staves.records[item.key];
        const int x = item.rect.left + stave.FirstSample()[0];
        if (x < nFrom || x >= nTo)
            continue;
        // Setting skip keeps a later call from counting the item again.
        item.skip = 1;
        ++nFound;
        const std::int32_t* pFirst = stave.FirstSample();
        // The item is counted even if the stroke list is full, so the result can exceed the number
        // of strokes stored.
        AppendRect(pStrokes, x, LineY(pFirst, false), x + 1, LineY(pFirst, true));
    }
    return nFound;
}

} // namespace bv
