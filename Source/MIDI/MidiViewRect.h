// The rectangles the drawn MIDI views keep for the events they show: one
// per event and bar cell, in model units (ticks across, the view's units
// down) relative to the cell's top-left corner. The event knows the
// rectangle each view keeps for it and clears the back pointer when it goes.
#pragma once

#include "AfxGeometry.h"
#include "AfxTypes.h"
#include "GDI/GdiObjects.h"

namespace bv {

class CDC;
class CMidiMeasureRect;
class CMidiTrackEvent;

class CMidiRect : public CRect
{
public:
    CMidiRect() = default;
    CMidiRect(const CRect& rect, CMidiTrackEvent* pEvent);
    virtual ~CMidiRect();
    CMidiRect(const CMidiRect&) = delete;
    CMidiRect& operator=(const CMidiRect&) = delete;

    // Origin at the cell's top-left corner.
    virtual void Draw(CDC* pDC, double dHScale, double dVScale, int nOutline);

    CMidiRect* GetPrevious() const { return m_pPrevious; }
    CMidiRect* GetNext() const { return m_pNext; }
    // Each also sets the other side's back link (and drops the old one's).
    void SetPrevious(CMidiRect* pRect);
    void SetNext(CMidiRect* pRect);
    CMidiRect* GetFirstPiece();

    // The union of all pieces, each offset by its cell, in model units.
    CRect GetChainBounds() const;
    // This rectangle offset by its cell, in model units.
    CRect GetCellBounds() const;
    // +1 or -1 on the whole chain, never below 0.
    static void AddHighlight(CMidiRect* pRect, bool bOn);
    int GetHighlight() const { return m_nHighlight; }

    bool IsSelectedEvent() const;
    bool IsInRangeEvent() const;
    COLORREF GetFillColor() const;
    // Pixel rectangle relative to the cell (each side times its scale).
    CRect ToPixels(double dHScale, double dVScale) const;

    CMidiTrackEvent* m_pEvent = nullptr;
    CMidiMeasureRect* m_pOwner = nullptr;
    // The owning cell's top-left corner in model units.
    CPoint m_ptCell;
    int m_nHighlight = 0;
    COLORREF m_crNormal = RGB(255, 0, 0);
    COLORREF m_crHighlight = RGB(0, 255, 0);
    COLORREF m_crOutline = RGB(255, 0, 0);

protected:
    CMidiRect* m_pPrevious = nullptr;
    CMidiRect* m_pNext = nullptr;
};

// A program change: a triangle pointing down, left = right = the time.
class CMidiPChRect : public CMidiRect
{
public:
    CMidiPChRect(int nTime, CMidiTrackEvent* pEvent);
    ~CMidiPChRect() override;

    void Draw(CDC* pDC, double dHScale, double dVScale, int nOutline) override;
    // Bounding box in pixels, offset by the cell.
    CRect GetPixelBounds(double dHScale, double dVScale) const;
    // The point (pixels from the data-area origin) lies in the triangle.
    bool HitTest(int x, int y, double dHScale, double dVScale) const;
};

} // namespace bv
