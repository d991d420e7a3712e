// The measure-repeat sign (a slash with a dot on each side across the
// middle of a five-line stave): a candidate component's box is checked
// against the stave, trimmed to the sign and scored row by row.
#pragma once

#include "AfxGeometry.h"
#include "Recognition/PageStructure/StaveList.h"

#include <cstdint>

namespace noveral {
class Image;
}

namespace bv {

class CPageRecognizer;
class CRleImage;

class SimileDetector
{
public:
    static constexpr double kAccept = 0.62;
    static constexpr double kCertain = 0.81;

    SimileDetector();

    void Bind(const CPageRecognizer* pPage, const CRleImage* pRunPage, const StaveList* pStaves,
              const noveral::Image* pImage);
    // True when the box is a measure-repeat sign; the trimmed rectangle and
    // the uncertain flag stay in the detector.
    bool Test(int nStave, const CRect& box);
    // The score's verdict: accepted at 0.62, uncertain below 0.81.
    bool Judge(double dScore);

    bool Refine();
    double Score();
    // The next piece of row y from x, short pieces merged: 0 black, 1 white,
    // -1 when it cannot be told; start and (extended) end out.
    int NextRun(int x, int y, int& nStart, int& nEnd) const;
    // The dot's part of a row's score; m is the widening (> 0) or
    // narrowing (<= 0) state.
    double ScoreDotRow(int n, int p0, int p1, int a, int b, int& m) const;

    std::int32_t m_nStave = 0;
    CRect m_rect{0, 0, 0, 0};
    const CPageRecognizer* m_pPage = nullptr;
    const CRleImage* m_pRunPage = nullptr;
    const StaveList* m_pStaves = nullptr;
    const noveral::Image* m_pImage = nullptr;
    LinesAtX m_lines{};
    std::int32_t m_nGap = 2;
    std::int32_t m_nMoveLimit = 2;
    std::int32_t m_nTwoRunLimit = 3;
    std::uint8_t m_bUncertain = 0;

private:
    int Line(int k) const { return m_lines.w[2 + k]; }
    double ScoreHalf(int nFirst, int nLast, bool bUpper, int& nRows);
};

} // namespace bv
