/*
 * Describes the ink in a rectangle by its moments, so that shapes can be compared wherever they
 * sit in it. Compute walks the black runs twice, first to count the ink and then to sum powers of
 * the scaled coordinates, and turns the averages into moments about the centre of mass. The
 * invariants are worked out on demand from those stored central moments, so they describe the last
 * rectangle given to Compute and are 0 before it.
 */
#include "ShapeMoments.h"

#include "Recognition/PageStructure/RleImage.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace bv {

template <typename F>
void CShapeMoments::ForEachInk(F f) const
{
    if (!m_pPage)
        return;
    const int nHeight = m_pPage->Height();
    const int top = std::max(m_nTop, 0);
    const int bottom = std::min(m_nBottom, nHeight);
    const int left = std::max(m_nLeft, 0);
    const int right = std::min(m_nRight, m_pPage->Width());
    for (int x = left; x < right; ++x) {
        int y = top;
        while (y < bottom) {
            // The lookup returns the whole run around y, which may start above the rectangle, so
            // ink is taken from y and not from start.
            std::int16_t start = std::int16_t(y), end = 0;
            const int colour = m_pPage->ColumnRunAt(x, &start, &end);
            // A run that does not pass y would leave y unchanged and the loop endless.
            if (end <= y)
                break;
            if (colour == 0) {
                const int last = std::min<int>(end, bottom);
                // Offsets count from the unclipped corner, so clipping at the page edge does not
                // shift the coordinates.
                for (int yy = y; yy < last; ++yy)
                    f(x - m_nLeft, yy - m_nTop);
            }
            y = end;
        }
    }
}

void CShapeMoments::ClearMoments()
{
    m_dMeanX = m_dMeanY = 0.0;
    m11 = m20 = m02 = m03 = m30 = m12 = m21 = 0.0;
    u11 = u20 = u02 = u12 = u21 = u30 = u03 = 0.0;
}

void CShapeMoments::Compute(const CRect& rect)
{
    m_nLeft = rect.left;
    m_nTop = rect.top;
    m_nRight = rect.right;
    m_nBottom = rect.bottom;
    m00 = 1.0;
    m_dScale = 0.0;
    ClearMoments();
    const int w = m_nRight - m_nLeft, h = m_nBottom - m_nTop;
    m_nInk = 0;
    if (w <= 0 || h <= 0)
        return;
    int n = 0;
    ForEachInk([&n](int, int) { ++n; });
    m_nInk = n;
    // A rectangle one pixel wide or high keeps its ink count, but its moments and scale stay 0.
    if (n == 0 || w < 2 || h < 2)
        return;

    // A 6 by 8 rectangle gives sqrt(100) / 2 = 5, so its corner pixel (0, 0) becomes (-0.6, -0.8).
    m_dScale = std::sqrt(double(w) * w + double(h) * h) / 2.0;
    const int hw = w / 2, hh = h / 2;
    const double s = m_dScale;
    double sx = 0, sy = 0, sxy = 0, sxx = 0, syy = 0, syyy = 0, sxxx = 0, sxyy = 0, sxxy = 0;
    ForEachInk([&](int j, int i) {
        const double x = (j - hw) / s, y = (i - hh) / s;
        sx += x;
        sy += y;
        sxy += x * y;
        sxx += x * x;
        syy += y * y;
        syyy += y * y * y;
        sxxx += x * x * x;
        sxyy += x * y * y;
        sxxy += x * x * y;
    });
    const double dn = n;
    m_dMeanX = sx / dn;
    m_dMeanY = sy / dn;
    m11 = sxy / dn;
    m20 = sxx / dn;
    m02 = syy / dn;
    m03 = syyy / dn;
    m30 = sxxx / dn;
    m12 = sxyy / dn;
    m21 = sxxy / dn;

    // Moving to the mean cancels the choice of origin, so the rounding in hw and hh does not
    // affect the u values.
    const double mx = m_dMeanX, my = m_dMeanY;
    u20 = m20 - mx * mx;
    u02 = m02 - my * my;
    u11 = m11 - mx * my;
    u30 = m30 - 3 * m20 * mx + 2 * mx * mx * mx;
    u03 = m03 - 3 * m02 * my + 2 * my * my * my;
    u21 = m21 - my * m20 - 2 * mx * m11 + 2 * mx * mx * my;
    u12 = m12 - mx * m02 - 2 * my * m11 + 2 * my * my * mx;
}

double CShapeMoments::CentralMoment(int p, int q) const
{
    if (p == 2 && q == 0)
        return u20;
    if (p == 0 && q == 2)
        return u02;
    if (p == 1 && q == 1)
        return u11;
    if (p == 3 && q == 0)
        return u30;
    if (p == 0 && q == 3)
        return u03;
    if (p == 2 && q == 1)
        return u21;
    if (p == 1 && q == 2)
        return u12;
    return 0.0;
}

double CShapeMoments::Invariant1() const
{
    return u20 + u02;
}

double CShapeMoments::Invariant2() const
{
    // The result is the difference between the spreads along the shape's two main axes, 0 when
    // they are equal.
    const double d = u20 - u02;
    return std::sqrt(d * d + 4 * u11 * u11);
}

double CShapeMoments::Invariant3() const
{
    const double p = u30 - 3 * u12, q = 3 * u21 - u03;
    return std::sqrt(p * p + q * q);
}

double CShapeMoments::Invariant4() const
{
    const double a = u30 + u12, b = u21 + u03;
    return std::sqrt(a * a + b * b);
}

double CShapeMoments::Invariant5() const
{
    const double a = u30 + u12, b = u21 + u03;
    // The sum can be negative, so the root is taken of its absolute value and the sign is lost.
    const double v = (u30 - 3 * u12) * a * (a * a - 3 * b * b) + (3 * u21 - u03) * b * (3 * a * a - b * b);
    return std::sqrt(std::fabs(v));
}

double CShapeMoments::Invariant6() const
{
    const double a = u30 + u12, b = u21 + u03;
    const double v = (u20 - u02) * (a * a - b * b) + 4 * u11 * a * b;
    return std::sqrt(std::fabs(v));
}

} // namespace bv
