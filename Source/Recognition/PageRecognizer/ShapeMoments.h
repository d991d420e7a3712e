// Moment invariants of the ink inside a rectangle of the run-length page,
// taken on coordinates scaled by half the rectangle's diagonal and averaged
// over the ink pixels; the shape features of the dynamic-mark and
// whole-note recognisers.
#pragma once

#include "AfxGeometry.h"

namespace bv {

class CRleImage;

class CShapeMoments
{
public:
    explicit CShapeMoments(const CRleImage* pPage) : m_pPage(pPage) {}
    ~CShapeMoments() = default;

    void Compute(const CRect& rect);
    // u20, u02, u11, u30, u03, u21, u12; 0 for another pair.
    double CentralMoment(int p, int q) const;

    double Invariant1() const;
    double Invariant2() const;
    double Invariant3() const;
    double Invariant4() const;
    double Invariant5() const;
    double Invariant6() const;

    int InkCount() const { return m_nInk; }

    const CRleImage* m_pPage = nullptr;
    double m_dScale = 0.0;
    double m_dMeanX = 0.0;
    double m_dMeanY = 0.0;
    int m_nLeft = 0;
    int m_nTop = 0;
    int m_nRight = 0;
    int m_nBottom = 0;
    int m_nInk = 0;
    double m00 = 1.0;
    double m11 = 0.0, m20 = 0.0, m02 = 0.0, m03 = 0.0, m30 = 0.0, m12 = 0.0, m21 = 0.0;
    double u11 = 0.0, u20 = 0.0, u02 = 0.0, u12 = 0.0, u21 = 0.0, u30 = 0.0, u03 = 0.0;

private:
    void ClearMoments();
    // Calls f(x, y) for every ink pixel of the rectangle, column by column.
    template <typename F>
    void ForEachInk(F f) const;
};

} // namespace bv
