// The last symbol pass of a page: the components the candidate dispatcher
// left without a result are regrown on the erased page without its staff
// lines, filtered by size, labelled by the musical-symbols net and turned
// into rests, accidentals of existing notes and pedal marks.
#pragma once

#include "AfxGeometry.h"
#include "GDI/GdiObjects.h"
#include "Recognition/Neural/NeuralTypes.h"
#include "WinApi/TextEncoding.h"

#include <memory>
#include <vector>

namespace noveral {
class Noveral;
}

namespace bv {

class CComponentFinder;
class CPageRecognizer;
class CStaffLineMap;
class CTextOcr;

class CNeuralSymbolPass
{
public:
    using Rect = noveral::Rect;
    using Result = std::shared_ptr<noveral::SymbolData>;

    explicit CNeuralSymbolPass(noveral::Noveral* pNets) : m_pNets(pNets) {}

    // Filled in by the driver before CollectCandidates.
    const CStaffLineMap* m_pMap = nullptr;
    // The nets' page: its size bounds the candidates.
    const noveral::Image* m_pNetImage = nullptr;
    // The page with every recognised item erased (ink 0, paper 255).
    const noveral::Image* m_pErasedPage = nullptr;
    // The same page when the pass may draw in it: the growing then works
    // on it instead of on a copy.
    noveral::Image* m_pErasedWork = nullptr;
    CPageRecognizer* m_pRecognizer = nullptr;

    // Page bounds, text, growth, size filter and classification. A page
    // without staves is left alone.
    void CollectCandidates(const Rect* pRects, int nCount);
    void CollectCandidates(const std::vector<RectXYWH>& rects);
    // The accepted labels into rests, accidentals and pedal marks.
    void ApplyLabels();

    // The lists, kept until the page ends.
    std::vector<Rect> m_candidates;
    std::vector<Rect> m_inPage;
    std::vector<Rect> m_coveredByText;
    std::vector<Rect> m_toGrow;
    std::vector<Rect> m_grown;
    std::vector<Rect> m_grownCoveredByText;
    std::vector<Rect> m_sizeRejected;
    std::vector<Rect> m_sizeAccepted;
    std::vector<Result> m_netRejected;
    std::vector<Result> m_netAccepted;
    std::vector<Result> m_noUse;
    std::vector<Result> m_items;

    // The rectangle grown from the candidate's first ink with the staff
    // lines inside it put back; (-1, -1, -1, -1) without ink or stave.
    Rect GrowWithoutStaffLines(const Rect& candidate, noveral::Image& working, CComponentFinder& finder);
    // 2 (hanging from line 1), 3 (sitting on line 2) or 0.
    int CheckWholeOrHalfRest(const noveral::SymbolData& symbol) const;

private:
    void GrowCandidates();
    // Line runs meeting the rectangle painted back to ink in its columns;
    // false when none meets it.
    bool RestoreStaffLines(const Rect& rect, noveral::Image& working) const;
    void FilterBySize();
    void ClassifyCandidates();
    void AttachAccidentals(const std::vector<Result>& accidentals);

    noveral::Noveral* m_pNets = nullptr;
};

// The end of a page's symbol passes: the staff-line map built, the
// recognised items erased into the pass's page, the candidates of the
// source collected and their labels applied. The working page's erasure
// stands for the erased copy and the recognizer's text engine for the
// given one.
void RunNeuralSymbolPass(CPageRecognizer& rec, const std::vector<RectXYWH>& candidates);
void NeuralSymbolPassOfPage(CPageRecognizer& rec, const BITMAPINFOHEADER* pErased, CTextOcr* pOcr);

} // namespace bv
