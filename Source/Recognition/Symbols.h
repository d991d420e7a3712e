// The symbol base of the dynamic and pedal marks (a locator manager that
// also matches a page component against its prototype), the thirteen
// dynamic-mark symbols and the two pedal-mark symbols.
#pragma once

#include "Recognition/LocMgr.h"

#include <cstdint>
#include <initializer_list>

namespace bv {

class CDynamicRecognizer;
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

protected:
    void Set(int nCode, std::initializer_list<int> prototype, int nLimit);
};

class CDynamicSymbol : public CSymbol
{
public:
    explicit CDynamicSymbol(CPageRecognizer* pRecognizer) : CSymbol(pRecognizer) { m_pContext = pRecognizer; }
    void EmitAll(CRecogPageResult& result, int nSlot) override;
    // The page result's dynamic kind of the symbol's code; 0 for none.
    int ChunkType() const;

};

#define BV_DYNAMIC_SYMBOL(Name)                                                                                         \
    class Name : public CDynamicSymbol                                                                                  \
    {                                                                                                                   \
    public:                                                                                                             \
        explicit Name(CPageRecognizer* pRecognizer);                                                                    \
    };
BV_DYNAMIC_SYMBOL(CDynamicPPPP)
BV_DYNAMIC_SYMBOL(CDynamicPPP)
BV_DYNAMIC_SYMBOL(CDynamicPP)
BV_DYNAMIC_SYMBOL(CDynamicP)
BV_DYNAMIC_SYMBOL(CDynamicMP)
BV_DYNAMIC_SYMBOL(CDynamicFP)
BV_DYNAMIC_SYMBOL(CDynamicMF)
BV_DYNAMIC_SYMBOL(CDynamicF)
BV_DYNAMIC_SYMBOL(CDynamicFF)
BV_DYNAMIC_SYMBOL(CDynamicFFF)
BV_DYNAMIC_SYMBOL(CDynamicFFFF)
BV_DYNAMIC_SYMBOL(CDynamicSF)
BV_DYNAMIC_SYMBOL(CDynamicSFZ)
#undef BV_DYNAMIC_SYMBOL

class CPedalSymbol : public CSymbol
{
public:
    explicit CPedalSymbol(CPageRecognizer* pRecognizer) : CSymbol(pRecognizer) { m_pContext = pRecognizer; }
    // Pedal items right to left per stave, one seek per stave.
    void EmitAll(CRecogPageResult& result, int nSlot) override;
};

// The pedal-down sign (code 16532).
class CPedalPed : public CPedalSymbol
{
public:
    explicit CPedalPed(CPageRecognizer* pRecognizer);
};

// The release star.
class CPedalStar : public CPedalSymbol
{
public:
    explicit CPedalStar(CPageRecognizer* pRecognizer);
};

} // namespace bv
