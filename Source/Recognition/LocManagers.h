// The page recognizer's locator managers, with the emission each kind
// does (the dynamic and pedal-mark symbols are in Symbols.h). Managers whose
// own operations belong to later recognisers (beams, barlines, key and
// time signatures, rests, grace notes, long pedals) keep the base
// behaviour here until those recognisers complete them.
#pragma once

#include "Recognition/LocMgr.h"
#include "Recognition/Symbols.h"

#include <initializer_list>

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

class CLocMgrRest : public CLocMgr
{
public:
    using CLocMgr::CLocMgr;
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

class CLocMgrGraceNotes : public CLocMgr
{
public:
    using CLocMgr::CLocMgr;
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
    using CLocMgr::CLocMgr;
};

} // namespace bv
