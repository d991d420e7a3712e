/*
 * Reconciles what the text engine read with the marks of the page, in both directions: a one-digit
 * word can become a fingering, and a mark lying in text is deleted. The first pass tests text and
 * stave cheaply, shrinks the box to its ink, rules out places already taken, and only then lets
 * the digit list decide. Both passes change the recognizer's own managers, skip those that are
 * null, and return how many items they changed.
 */
#include "NeuralTextPasses.h"

#include "Mac/MacMFC/SettingsServices.h"
#include "Recognition/Recognizers/Marks/DigitCandidates.h"
#include "Recognition/Managers/LocManagers.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageRecognizer/RecogGeometry.h"
#include "Recognition/PageStructure/RleImage.h"
#include "Recognition/PageRecognizer/StaveParams.h"
#include "Recognition/Passes/SignPasses.h"

#include <algorithm>
#include <vector>

namespace bv {

namespace {

// The smallest rectangle holding the ink of r; r itself when it has none.
RectXYWH ShrinkToInk(const CRleImage& rle, RectXYWH r)
{
    // An empty box or one over 1000 pixels a side comes back unshrunk, which also bounds the count
    // buffer below.
    if (r.width <= 0 || r.height <= 0 || r.width > 1000 || r.height > 1000)
        return r;
    std::vector<std::int16_t> counts(std::size_t(r.width) + 1);
    if (rle.ColumnProfileInRect(r, counts.data()) <= 0)
        return r;
    int first = 0, last = r.width - 1;
    while (first < last && counts[std::size_t(first)] == 0)
        ++first;
    while (last > first && counts[std::size_t(last)] == 0)
        --last;
    // These start values leave bottom below top when no row holds ink, and the box is then
    // returned as it came.
    int top = r.height, bottom = -1;
    for (int y = 0; y < r.height; ++y) {
        if (rle.ColumnProfileInRect(RectXYWH(r.left + first, r.top + y, last - first + 1, 1), nullptr) > 0) {
            top = std::min(top, y);
            bottom = y;
        }
    }
    if (bottom < top)
        return r;
    return RectXYWH(r.left + first, r.top + top, last - first + 1, bottom - top + 1);
}

bool HeldByDigit(const DigitCandidateList* pDigits, const RectXYWH& r)
{
    if (!pDigits)
        return false;
    for (const DigitCandidate& d : pDigits->Digits())
        if (IntersectionArea(d.rect, r) > 0)
            return true;
    return false;
}

} // namespace

int NeuralTextAreaPass(CPageRecognizer& rec, DigitCandidateList& digits, const CRleImage& rle)
{
    if (!rec.m_pFingerings || GetAppSettingBool(kSettingSuppressFingerings))
        return 0;
    int nAdded = 0;
    for (const TextArea& area : rec.m_textAreas.Areas()) {
        const CString& text = area.text;
        // The range test on text[0] relies on the length test before it, since an empty text has
        // no first character.
        if (text.GetLength() != 1 || text[0] < '1' || text[0] > '5')
            continue;
        const CLocStave* pStave = rec.StavePtr(area.stave);
        if (!pStave)
            continue;
        const RectXYWH r = ShrinkToInk(rle, RectXYWH(area.rect));
        const CRect box = r.ToCRect();
        if (rec.m_pFingerings->CoversItem(box) || HeldByDigit(rec.m_pDigits.get(), r))
            continue;
        const int nKind = rec.LineSymbolKindAt(box);
        if (nKind != 0 && nKind != 2)
            continue;
        if (!digits.TryAdd(r, area.stave, pStave->Params()))
            continue;
        // The digit comes from the entry TryAdd has just appended, not from the character of the
        // text, so back() may be read only after TryAdd succeeded.
        rec.m_pFingerings->AddItem(area.stave, box, digits.Digits().back().digit);
        ++nAdded;
    }
    return nAdded;
}

int NeuralMarksPass(CPageRecognizer& rec)
{
    const TextAreaSet& areas = rec.m_textAreas;
    if (areas.Areas().empty())
        return 0;
    int nDropped = 0;
    // The casts give the four managers one common type for the list.
    for (CLocMgr* pManager : {static_cast<CLocMgr*>(rec.m_pRests.get()), static_cast<CLocMgr*>(rec.m_pTrills.get()),
                              static_cast<CLocMgr*>(rec.m_pFingerings.get()),
                              static_cast<CLocMgr*>(rec.m_pMeasureRepeats.get())}) {
        if (pManager)
            nDropped += pManager->DeleteItemsWhere([&areas](const CRect& r) { return areas.CoversAsPart(r); });
    }
    return nDropped;
}

} // namespace bv
