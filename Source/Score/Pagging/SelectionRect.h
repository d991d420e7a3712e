// The click point record and the rubber band of the editing context. A band
// runs from where it was started to where its moving corner is now; each
// corner holds view pixels and score units (pixels x 100 / zoom).
#pragma once

#include "AfxGeometry.h"
#include "AfxTypes.h"

namespace bv {

// A point of a click or drag: device pixels of the pane and score units.
struct ClickPoint
{
    int x = 0;
    int y = 0;
    int scoreX = 0;
    int scoreY = 0;

    // The record of a device point at a zoom (score = device x 100 / zoom,
    // truncated; 0 for a zoom that is not positive).
    static ClickPoint FromDevice(int x, int y, double dZoom);
};

class CSelectionRect
{
public:
    CSelectionRect() = default;
    virtual ~CSelectionRect() = default;

    // All three corners := the position.
    void Start(const ClickPoint& pt);
    // The moving corner goes to the position; its old place is remembered.
    void MoveTo(const ClickPoint& pt);
    ClickPoint GetFirstCorner() const { return m_firstCorner; }
    ClickPoint GetSecondCorner() const { return m_secondCorner; }
    ClickPoint GetPreviousCorner() const { return m_previousCorner; }
    // The corners differ by more than 40 view pixels in x or in y.
    bool IsLargerThanClick() const;
    // upward := the moving corner lies above the first corner.
    void SetDirection();
    bool IsUpward() const { return m_bUpward; }

    // What one drawing of the band shows, in view pixels: the band from the
    // first to the moving corner, the band it replaces (from the first
    // corner to where the moving one was; none after a repaint) and the
    // clip, the visible rectangle moved by how far the view scrolled since
    // the drawing before.
    struct DrawRects
    {
        CRect newBand;
        CRect oldBand;
        CRect clip;
        bool bHasOld = false;
    };
    // Shifts the scroll pair to the given position and clears firstDraw.
    DrawRects PrepareDraw(const CRect& visible, CPoint scroll);

    // Fields, in order.
    ClickPoint m_firstCorner;
    ClickPoint m_secondCorner;
    ClickPoint m_previousCorner;
    int m_scroll[2][2] = {{0, 0}, {0, 0}};
    int m_nFirstDraw = 1;
    bool m_bUpward = false;
};

} // namespace bv
