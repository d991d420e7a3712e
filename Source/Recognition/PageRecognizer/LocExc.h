// Locator exceptions, thrown and caught by value. The CLocExc kinds mean
// "this item cannot be processed": a pass catches them per item and goes on
// with the next one. The CLocExc_BadNum kinds report an index outside a
// fixed capacity; they are a family of their own so that the per-item
// handlers never swallow them.
#pragma once

#include "AfxString.h"

namespace bv {

// GCC warns about a polymorphic type without a virtual destructor; these are
// thrown by value and never deleted through a base pointer.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

struct CLocExc
{
    virtual CString GetText() const;
};

struct CLocExc_BadRect : CLocExc
{
    CLocExc_BadRect() = default;
    CLocExc_BadRect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}
    CLocExc_BadRect(const CLocExc_BadRect&) = default;
    CString GetText() const override;

    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
};

#define BV_LOC_EXC_KIND(Name)                                                                                           \
    struct Name : CLocExc                                                                                               \
    {                                                                                                                   \
        CString GetText() const override;                                                                               \
    };
BV_LOC_EXC_KIND(CLocExc_NoMemory)
BV_LOC_EXC_KIND(CLocExc_BadStaveParams)
BV_LOC_EXC_KIND(CLocExc_BadStaveParamsCut)
BV_LOC_EXC_KIND(CLocExc_BadStaveParamsTrBuf)
BV_LOC_EXC_KIND(CLocExc_NoEmptyStem)
BV_LOC_EXC_KIND(CLocExc_NoStemsInBeam)
BV_LOC_EXC_KIND(CLocExc_NoEmptyNote)
BV_LOC_EXC_KIND(CLocExc_NoEmptyNoteTry)
BV_LOC_EXC_KIND(CLocExc_NoTakenNote)
BV_LOC_EXC_KIND(CLocExc_NotRecognizedBeam)
#undef BV_LOC_EXC_KIND

// Not derived from CLocExc.
struct CLocExc_BadNum
{
    CLocExc_BadNum() = default;
    explicit CLocExc_BadNum(int nIndex) : index(nIndex) {}
    CLocExc_BadNum(const CLocExc_BadNum&) = default;
    virtual CString GetText() const;

    std::int32_t index = 0;
};

#define BV_LOC_EXC_BADNUM_KIND(Name)                                                                                    \
    struct Name : CLocExc_BadNum                                                                                        \
    {                                                                                                                   \
        Name() = default;                                                                                               \
        explicit Name(int nIndex) : CLocExc_BadNum(nIndex) {}                                                           \
        Name(const Name&) = default;                                                                                    \
        CString GetText() const override;                                                                               \
    };
BV_LOC_EXC_BADNUM_KIND(CLocExc_BadNumStave)
BV_LOC_EXC_BADNUM_KIND(CLocExc_BadNumStem)
BV_LOC_EXC_BADNUM_KIND(CLocExc_BadNumNote)
BV_LOC_EXC_BADNUM_KIND(CLocExc_BadStaveParamsTrBufNum)
#undef BV_LOC_EXC_BADNUM_KIND

#pragma GCC diagnostic pop

} // namespace bv
