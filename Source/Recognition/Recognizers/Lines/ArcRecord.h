// The record of one curved or wedge-shaped line symbol of a page: a slur,
// a tie or a hairpin, as the line-symbol locator finds it. Arcs are made on
// the heap and owned by the locator's arc array.
#pragma once

#include "AfxCollections.h"
#include "AfxGeometry.h"

#include <cstdint>

namespace bv {

class CPageRecognizer;
class CRleImage;

// Item codes of the arc record.
constexpr int kArcTie = 16414;
constexpr int kArcSlur = 16436;
// Hairpins: point on the left (opening to the right), point on the right.
constexpr int kArcHairpinOpening = 16504;
constexpr int kArcHairpinClosing = 16505;

inline bool IsArcCurve(int nCode) { return nCode == kArcTie || nCode == kArcSlur; }
inline bool IsArcHairpin(int nCode) { return nCode == kArcHairpinOpening || nCode == kArcHairpinClosing; }

// A straight piece of a hairpin, or scratch of the row followers' bridge.
struct ArcLineSegment
{
    CPoint first{0, 0};
    CPoint second{0, 0};
    double length = 0.0;

    // The y of the line at column x (first point's y when the two points
    // share their column), truncated.
    int YAt(int x) const;
};

class CArcheInfo : public CObject
{
public:
    CArcheInfo(CRleImage* pPage = nullptr, CPageRecognizer* pRecognizer = nullptr);
    CArcheInfo(const CArcheInfo& other);
    CArcheInfo& operator=(const CArcheInfo& other);
    ~CArcheInfo() override;

    // The body from the two ends: left/right the ends' columns; for an arc
    // below, top the higher end and bottom the rectangle's bottom, else top
    // the rectangle's top and bottom the lower end.
    void UpdateBody();
    // Both ends set, the body following.
    void SetEnds(const CPoint& left, const CPoint& right);

    bool IsTie() const { return m_nCode == kArcTie; }
    bool IsCurve() const { return IsArcCurve(m_nCode); }
    bool IsHairpin() const { return IsArcHairpin(m_nCode); }

    CRleImage* m_pPage = nullptr;
    CRect m_rect{0, 0, 0, 0};
    std::int32_t m_nStave = 0;
    std::int32_t m_nCode = 0;
    ArcLineSegment m_lines[2];
    std::int32_t m_nPlaced = 0;
    CPoint m_leftEnd{0, 0};
    CPoint m_rightEnd{0, 0};
    CRect m_body{0, 0, 0, 0};
    // 1: traced from its lowest point (it curves below what it joins).
    std::int32_t m_nBelow = 0;
    CPageRecognizer* m_pRecognizer = nullptr;
};

// Intersection area of two rectangles (0 when they do not overlap).
std::int64_t RectOverlapArea(const CRect& a, const CRect& b);
// Area of a rectangle, 0 when empty.
std::int64_t RectArea(const CRect& r);

} // namespace bv
