// The long pedal line below a stave: a thin line, often in pieces joined
// by small upward hooks where the pedal is lifted and pressed again. The
// tracer tests a candidate rectangle, follows the line across its hooks
// and answers its extent and the x of every hook.
#pragma once

#include "AfxGeometry.h"

#include <cstdint>
#include <vector>

namespace bv {

class CPageRecognizer;
class CRleImage;
class CStaveParams;

class LongPedalTracer
{
public:
    // End types.
    enum : int
    {
        kEndRunsOn = 0,
        kEndPlain = 1,
        kEndHook = 2,
    };

    LongPedalTracer(const CRleImage& rle, const CStaveParams& params);

    // True when the rectangle starts a long pedal line; Extent and Steps
    // then hold the traced line.
    bool Trace(const CRect& rect);
    // The same test for a neighbouring piece, extending only in the allowed
    // directions: true whenever the piece scored.
    bool TryPiece(const CRect& rect, bool bExtendLeft, bool bExtendRight);

    const CRect& Extent() const { return m_extent; }
    const std::vector<int>& Steps() const { return m_steps; }
    int LeftEnd() const { return m_nLeftEnd; }
    int RightEnd() const { return m_nRightEnd; }

    // The steps of the test, open for checks.
    bool IsBelowStave() const;
    double LineScore();
    double EndScore(int nEnd, int nDirection);
    double Score();

private:
    // d = -1 leftwards, +1 rightwards.
    void Extend(int nDirection);
    bool Passes(const CRect& rect, bool bExtendLeft, bool bExtendRight);

    const CRleImage& m_rle;
    const CStaveParams& m_params;
    CRect m_candidate;
    CRect m_saved;
    CRect m_extent;
    std::vector<int> m_steps;
    std::int32_t m_nLeftEnd = kEndPlain;
    std::int32_t m_nRightEnd = kEndPlain;
    std::int32_t m_nTol = 0;
};

// The hand-over of a flat traced line (rect) of stave nStave: true at once
// when it meets a long pedal item; else, when the tracer accepts it, its
// extent and steps are merged into the long pedal manager and the answer is
// true; false when the tracer refuses it.
bool TakeLongPedalLine(CPageRecognizer& rec, const CRleImage& rle, const CStaveParams& params, int nStave,
                       const CRect& rect);

} // namespace bv
