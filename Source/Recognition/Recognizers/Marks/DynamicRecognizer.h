// The recogniser of dynamic and pedal marks: fits a tight rectangle around
// a component's ink, measures its shape features, lets every dynamic and
// pedal symbol answer a distance and gives the component to the nearest
// one (a pedal mark confirmed by the pedals net). It remembers the regions
// it has examined so that other pieces of the same ink are skipped.
#pragma once

#include "AfxGeometry.h"
#include "Recognition/Recognizers/Marks/Symbols.h"

#include <cstdint>
#include <vector>

namespace bv {

class CPageRecognizer;
class CRleImage;
struct StaveList;

// Recognition option: pedal marks.
constexpr unsigned kSettingRecognizePedals = 522;

// The regions the recogniser has examined. A speckled page examines
// thousands of components, and each new one asks whether an examined region
// of its stave holds it and how much it overlaps them: the regions are also
// kept by the 64-pixel bands of columns they meet, and only the bands a
// question meets are looked through. The answers are those of a walk
// through every item.
class CExaminedRegions : public CSymbol
{
public:
    using CSymbol::CSymbol;

    void Clear() override;
    int MaxOverlap(const RectXYWH& rect) const override;
    // Whether an item of the stave holds r whole.
    bool Covers(int nStave, const CRect& r) const;

private:
    struct Region
    {
        std::int32_t key;
        CRect rect;
    };
    // Brings the bands up to the items (appended since, or all anew after a
    // clear of the base).
    void Index() const;

    mutable std::vector<std::vector<Region>> m_bands;
    mutable int m_nIndexed = 0;
    // An item left of the page or far right of it: every question walks
    // all items.
    mutable bool m_bWalkAll = false;
};

class CDynamicRecognizer
{
public:
    static constexpr int kSymbols = 15;
    static constexpr int kBestLimit = 80;

    // pProfile holds nProfileRoom 16-bit counts.
    CDynamicRecognizer(const CRleImage* pPage, void* pSecondPage, const StaveList* pStaves, std::int16_t* pProfile,
                       int nProfileRoom, CPageRecognizer* pContext);
    ~CDynamicRecognizer();
    CDynamicRecognizer(const CDynamicRecognizer&) = delete;
    CDynamicRecognizer& operator=(const CDynamicRecognizer&) = delete;

    // Binds the staves and buffer here and in the context's symbols.
    void BindStaves(const StaveList* pStaves, std::int16_t* pProfile, int nProfileRoom);
    // True when r was added to a symbol; r becomes a recognised mark's
    // rectangle when it meets one.
    bool ClassifyComponent(CRect& r, int nStave);
    bool FitRegion(CRect& r, int nStave) const;
    void ComputeFeatures(const CRect& r);
    bool OverlapsRecognizedMark(CRect& r) const;

    int Feature(int k) const { return k >= 1 && k <= 6 ? m_features[k - 1] : 0; }
    int BlackCount() const { return m_nBlack; }
    CSymbol& Examined() { return m_examined; }
    CSymbol* Symbol(int k) const { return k >= 0 && k < kSymbols ? m_symbols[k] : nullptr; }

    const CRleImage* m_pPage = nullptr;
    void* m_pSecondPage = nullptr;
    CExaminedRegions m_examined;
    const StaveList* m_pStaves = nullptr;
    std::int16_t* m_pProfile = nullptr;
    std::int32_t m_nProfileRoom = 0;
    // pppp, ppp, pp, p, mp, fp, mf, f, ff, fff, fff, sf, sfz, Ped., star.
    CSymbol* m_symbols[kSymbols] = {};
    std::int32_t m_features[6] = {};
    std::int32_t m_nBlack = 0;
    std::int32_t m_nBestLimit = kBestLimit;
    CPageRecognizer* m_pContext = nullptr;

private:
    // Asks the symbols first..last in list order; the earlier one keeps a
    // tie, a negative answer never wins.
    void AskSymbols(int nFirst, int nLast, const CRect& q, int nStave, const CDynamicRecognizer& features,
                    CSymbol*& pBest, int& nBest) const;
    bool PedalsOn() const;
    bool PedalConfirmed(const CRect& q, const CSymbol* pBest) const;
};

} // namespace bv
