// The symbol base of the dynamic and pedal marks (a locator manager that
// also matches a page component against its prototype), the thirteen
// dynamic-mark symbols and the two pedal-mark symbols.
#pragma once

#include "Recognition/Managers/LocMgr.h"

#include <cstdint>
#include <initializer_list>

namespace bv {

class CDynamicRecognizer;
class CRleImage;
struct StaveList;

class CSymbol : public CLocMgr
{
public:
    explicit CSymbol(CPageRecognizer* pRecognizer) : CLocMgr(pRecognizer) {}
    ~CSymbol() override { CLocMgr::Clear(); }
    // A distance, or -1 for no match.
    virtual int MatchComponent(const CRect& rect, int nStave, const CDynamicRecognizer& features);

    // The first item touching rect (edges count); rect becomes its
    // rectangle.
    bool HitItem(CRect& rect) const { return FindTouching(rect) >= 0; }

    const StaveList* m_pStaveList = nullptr;
    std::int32_t m_nCode = 0;
    std::int16_t* m_pProfile = nullptr;
    std::int32_t m_prototype[6] = {};
    std::int32_t m_nLimit = 20;
    CPageRecognizer* m_pContext = nullptr;
    // Entries the profile buffer holds; longer profiles are not taken.
    std::int32_t m_nProfileRoom = 0;

protected:
    void Set(int nCode, std::initializer_list<int> prototype, int nLimit);

    // What every matcher needs: staves, buffer, a run-length page, a stave
    // index of the list and its line spacing (m) above 0.
    bool CanMatch(int nStave) const;
    const CRleImage& Page() const;
    // Line spacing of a stave of the list.
    int Spacing(int nStave) const;
    // Distance of the features to a prototype.
    static double Distance(const CDynamicRecognizer& features, const std::int32_t* pPrototype);
    // Profiles into the profile buffer (counts of the first row or column
    // at index 0); false when the rectangle is empty or longer than the
    // buffer. A rectangle off the page gives zero counts.
    bool RowProfile(int left, int top, int right, int bottom, int& nMin, int& nMax) const;
    bool ColumnProfile(int left, int top, int right, int bottom, int& nMin, int& nMax) const;
    // Entry i of the last profile; 0 outside [0, n).
    int Count(int i, int n) const { return i >= 0 && i < n ? m_pProfile[i] : 0; }
};

class CDynamicSymbol : public CSymbol
{
public:
    explicit CDynamicSymbol(CPageRecognizer* pRecognizer) : CSymbol(pRecognizer) { m_pContext = pRecognizer; }
    void EmitAll(CRecogPageResult& result, int nSlot) override;
    // The page result's dynamic kind of the symbol's code; 0 for none.
    int ChunkType() const;

    // Shape tests on the page (m from the stave).
    bool LeftHalfIsM(const CRect& rect, int nStave) const;
    // May move the rectangle's right edge.
    bool IsP(CRect& rect, int nStave) const;
    bool RightHalfIsP(const CRect& rect, int nStave) const;
    bool IsF(const CRect& rect, int nStave) const;
};

// The marks without a prototype keep the base matcher and never match.
#define BV_DYNAMIC_SYMBOL(Name)                                                                                         \
    class Name : public CDynamicSymbol                                                                                  \
    {                                                                                                                   \
    public:                                                                                                             \
        explicit Name(CPageRecognizer* pRecognizer);                                                                    \
    };
#define BV_MATCHING_DYNAMIC_SYMBOL(Name)                                                                                \
    class Name : public CDynamicSymbol                                                                                  \
    {                                                                                                                   \
    public:                                                                                                             \
        explicit Name(CPageRecognizer* pRecognizer);                                                                    \
        int MatchComponent(const CRect& rect, int nStave, const CDynamicRecognizer& features) override;                \
    };
BV_DYNAMIC_SYMBOL(CDynamicPPPP)
BV_DYNAMIC_SYMBOL(CDynamicPPP)
BV_MATCHING_DYNAMIC_SYMBOL(CDynamicPP)
BV_MATCHING_DYNAMIC_SYMBOL(CDynamicP)
BV_MATCHING_DYNAMIC_SYMBOL(CDynamicMP)
BV_MATCHING_DYNAMIC_SYMBOL(CDynamicFP)
BV_MATCHING_DYNAMIC_SYMBOL(CDynamicMF)
BV_MATCHING_DYNAMIC_SYMBOL(CDynamicF)
BV_DYNAMIC_SYMBOL(CDynamicFFF)
BV_DYNAMIC_SYMBOL(CDynamicFFFF)
BV_MATCHING_DYNAMIC_SYMBOL(CDynamicSF)
BV_MATCHING_DYNAMIC_SYMBOL(CDynamicSFZ)
#undef BV_DYNAMIC_SYMBOL
#undef BV_MATCHING_DYNAMIC_SYMBOL

// ff answers the nearer of its two prototypes.
class CDynamicFF : public CDynamicSymbol
{
public:
    explicit CDynamicFF(CPageRecognizer* pRecognizer);
    int MatchComponent(const CRect& rect, int nStave, const CDynamicRecognizer& features) override;

    static const std::int32_t kPrototypeB[6];
};

class CPedalSymbol : public CSymbol
{
public:
    explicit CPedalSymbol(CPageRecognizer* pRecognizer) : CSymbol(pRecognizer) { m_pContext = pRecognizer; }
    // Pedal items right to left per stave, one seek per stave.
    void EmitAll(CRecogPageResult& result, int nSlot) override;

protected:
    // The top line of the stave at the rectangle's centre column.
    int TopLineAt(int nStave, const CRect& rect) const;
};

// The pedal-down sign (code 16532).
class CPedalPed : public CPedalSymbol
{
public:
    explicit CPedalPed(CPageRecognizer* pRecognizer);
    int MatchComponent(const CRect& rect, int nStave, const CDynamicRecognizer& features) override;
};

// The release star.
class CPedalStar : public CPedalSymbol
{
public:
    explicit CPedalStar(CPageRecognizer* pRecognizer);
    int MatchComponent(const CRect& rect, int nStave, const CDynamicRecognizer& features) override;
};

} // namespace bv
