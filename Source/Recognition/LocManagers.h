// The page recognizer's locator managers, the symbol base and the dynamic
// and pedal-mark symbols, with the emission each kind does. Managers whose
// own operations belong to later recognisers (beams, barlines, key and
// time signatures) keep the base behaviour here until those recognisers
// complete them.
#pragma once

#include "Recognition/LocMgr.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace bv {

class CLocMgrTrash : public CLocMgr
{
public:
    using CLocMgr::CLocMgr;
    void Sort() override {}
};

class CLocMgrGuitar : public CLocMgr
{
public:
    using CLocMgr::CLocMgr;
    void Sort() override {}
};

class CLocMgrText : public CLocMgr
{
public:
    using CLocMgr::CLocMgr;
    void Sort() override {}
};

// Its items reach no score: the page result has no guitar-chord element.
class CLocMgrGuitarChord : public CLocMgr
{
public:
    using CLocMgr::CLocMgr;
    void EmitItem(int i, CRecogPageResult& result, int nSlot) override;
};

class CLocMgrBeam : public CLocMgr
{
public:
    using CLocMgr::CLocMgr;
};

// Value: clef code (0x80 a clef inside the measure; low four bits 1 a
// clef drawn taller than its box).
class CLocMgrClef : public CLocMgr
{
public:
    using CLocMgr::CLocMgr;
    void EmitItem(int i, CRecogPageResult& result, int nSlot) override;
    void EraseItems(PageEraser& eraser) override;
};

class CLocMgrKeySign : public CLocMgr
{
public:
    using CLocMgr::CLocMgr;
};

class CLocMgrTimeSign : public CLocMgr
{
public:
    using CLocMgr::CLocMgr;
};

class CStaveParams;

// The fermata search above and below a region (the articulation searches'
// FindFermatas): bit 4 a fermata above, bit 8 one below, with their
// rectangles. Registered by the articulation searches; unset, no fermata
// is found.
using FermataSearchFn = int (*)(CPageRecognizer& rec, const CRect& region, int nTopLine, int nBottomLine,
                                CStaveParams& params, CRect& above, CRect& below);
void SetFermataSearch(FermataSearchFn fn);
FermataSearchFn GetFermataSearch();

// Value: the rest value (2 whole .. 9).
class CLocMgrRest : public CLocMgr
{
public:
    struct TRestData : TLocMgrData
    {
        // 0 from the rest classifier, else the net's label.
        std::int32_t label = 0;
        // Set by emission when a single fermata was found.
        CRect fermata{0, 0, 0, 0};
    };

    using CLocMgr::CLocMgr;
    // Merges the candidate into an item, drops it, or appends it.
    void AddRest(int nKey, const CRect& rect, int nValue, int nLabel);
    bool IsNearFermata(const CRect& rect) const;
    void EmitItem(int i, CRecogPageResult& result, int nSlot) override;
    // Item i as a rest record; null for an item added by the base adders.
    TRestData* Rest(int i) const { return dynamic_cast<TRestData*>(&GetItem(i)); }
};

class CLocMgrBarline : public CLocMgr
{
public:
    using CLocMgr::CLocMgr;
};

// Value: the byte 'S' (segno) or 'C' (coda).
class CLocMgrJumps : public CLocMgr
{
public:
    using CLocMgr::CLocMgr;
    void EmitItem(int i, CRecogPageResult& result, int nSlot) override;
};

// Value: the number of measures.
class CLocMgrMultiMeasureRests : public CLocMgr
{
public:
    using CLocMgr::CLocMgr;
    void EmitItem(int i, CRecogPageResult& result, int nSlot) override;
};

class CLocStem;

class CLocMgrGraceNotes : public CLocMgr
{
public:
    // The item owns the stem record its recogniser stores in it.
    struct TGraceData : TLocMgrData
    {
        TGraceData() = default;
        TGraceData(const TGraceData&) = delete;
        TGraceData& operator=(const TGraceData&) = delete;
        ~TGraceData() override;
        CLocStem* pStem = nullptr;
        std::intptr_t words[2] = {0, 0};
    };

    using CLocMgr::CLocMgr;
    // Null (nothing added) when the box covers half of an item or an item
    // half of it (of the smaller area).
    TGraceData* AddGraceNote(int nKey, const CRect& rect);
    void EmitItem(int i, CRecogPageResult& result, int nSlot) override;
    // Item i as a grace-note record; null for an item added by the base adders.
    TGraceData* Grace(int i) const { return dynamic_cast<TGraceData*>(&GetItem(i)); }
};

class CLocMgrOssia : public CLocMgr
{
public:
    using CLocMgr::CLocMgr;
};

// Value: the measure-repeat flag byte.
class CLocMgrMeasureRepeat : public CLocMgr
{
public:
    using CLocMgr::CLocMgr;
    void EmitItem(int i, CRecogPageResult& result, int nSlot) override;
    void Sort() override {}
};

class CLocMgrTrill : public CLocMgr
{
public:
    using CLocMgr::CLocMgr;
    void EmitItem(int i, CRecogPageResult& result, int nSlot) override;
    void AddTrill(int nKey, const CRect& rect) { AddItem(nKey, rect, 0); }
    // Overlap on both axes with strict span comparisons.
    bool IntersectsAny(const CRect& rect) const;
};

// Value: the digit 0-9. Nothing reaches the score.
class CLocMgrFingering : public CLocMgr
{
public:
    using CLocMgr::CLocMgr;
    void EmitItem(int i, CRecogPageResult& result, int nSlot) override;
    // Keeps the items only when three of the digits 1-5 occur three times
    // or more; sorts nothing.
    void Sort() override { CheckDigits(); }
    void CheckDigits();
    // Some item lies at least 600 per mille of its area inside rect.
    bool CoversItem(const CRect& rect) const;
};

class CLocMgrLongPedal : public CLocMgr
{
public:
    struct TPedalData : TLocMgrData
    {
        // Page x of every pedal step.
        std::vector<int> steps;
    };

    using CLocMgr::CLocMgr;
    void AddLongPedal(int nKey, const CRect& rect, const std::vector<int>& steps);
    void EmitItem(int i, CRecogPageResult& result, int nSlot) override;
};

// --- symbols -----------------------------------------------------------------------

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
