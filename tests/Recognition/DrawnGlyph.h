// A glyph of the notation font filled into a drawn page.
#pragma once

#include "DrawnPage.h"
#include "NotationDraw.h"

#include "UI/Fonts/NotationFont.h"

#include <QPainterPath>

#include <algorithm>
#include <climits>

namespace drawntest {

// Fills the glyph's outline, its spacing kM; answers the ink's box (right
// and bottom exclusive).
inline CRect FillGlyph(DrawnPage& page, int code, double x, double y, notationdraw::Anchor anchor)
{
    EXPECT_TRUE(bv::RegisterNotationFonts());
    const QPainterPath path = notationdraw::AnchoredGlyph(code, kM, x, y, anchor);
    const QRectF b = path.boundingRect();
    CRect box(INT_MAX, INT_MAX, INT_MIN, INT_MIN);
    for (int py = int(b.top()) - 1; py <= int(b.bottom()) + 1; ++py)
        for (int px = int(b.left()) - 1; px <= int(b.right()) + 1; ++px)
            if (path.contains(QPointF(px + 0.5, py + 0.5))) {
                page.Set(px, py);
                box.left = std::min<int>(box.left, px);
                box.top = std::min<int>(box.top, py);
                box.right = std::max<int>(box.right, px + 1);
                box.bottom = std::max<int>(box.bottom, py + 1);
            }
    return box;
}

} // namespace drawntest
