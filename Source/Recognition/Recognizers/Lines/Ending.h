// Volta endings: a horizontal bracket above a stave with a downward hook at
// one or both ends and the ending numbers after the left hook. Found from
// the seeds of the line-symbol band scan; kept by the line-symbol locator
// until its emission marks the barlines.
#pragma once

#include "AfxGeometry.h"
#include "AfxObject.h"

#include <cstdint>
#include <vector>

namespace bv {

class CLocLineSymbols;

class CEnding : public CObject
{
public:
    CEnding() = default;
    CEnding(int nStave, const CRect& rect, bool bLeftHook, bool bRightHook);
    CEnding(const CEnding& other);
    CEnding& operator=(const CEnding& other);
    ~CEnding() override;

    // Bit k for the ending number k + 1 (1 to 8).
    void SetNumber(int nNumber);

    // The stave the ending stands above.
    std::int32_t m_nStave = 0;
    // The bracket: line and hooks.
    CRect m_rect;
    std::vector<CRect> m_rects;
    // Ending numbers 1 to 8 as bits 0 to 7; 0 when none were read.
    std::uint8_t m_nNumbers = 0;
    std::uint8_t m_bLeftHook = 0;
    std::uint8_t m_bRightHook = 0;
};

// Ending from a horizontal seed run (one row, right exclusive) of the
// downward band scan, measured on the locator's current stave: true when
// an ending was appended to the locator's endings.
bool EndingFromSeed(CLocLineSymbols& loc, const CRect& seed);

// Reads the ending numbers after the left hook by a one-word text request
// on the region below the bracket line; sets the number bits.
void ReadEndingNumbers(CLocLineSymbols& loc, CEnding& ending);

} // namespace bv
