// Ledger lines of page 0 of a two-staff score as the score window draws it:
// short strokes one or two spaces over or under a staff, each inside its
// staff's horizontal extent and centred on the head it carries.
#pragma once

#include "Score/Pagging/ScoreEditingContext.h"
#include "UI/RecordingPaintDevice.h"
#include "UI/ScoreDrawTestSupport.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

namespace ledgertest {

// Ink: anything darker than the faded colour of an inactive row.
inline bool IsDark(QRgb px)
{
    return qGray(px) < 200;
}

// context: laid out at the zoom wanted; image: page 0 drawn at that zoom,
// its top-left the page's.
inline void ExpectLedgerLinesUnderHeads(bv::ScoreEditingContext& context, const QImage& image)
{
    using namespace bv;
    ScoreDrawContext& draw = context.GetDrawContext();
    const CRect rect = draw.GetPageRect(0);
    ASSERT_EQ(image.size(), QSize(rect.Width(), rect.Height()));
    bvtest::Recorder<bvtest::RecordingDC> recorder(rect.Width() + 2, rect.Height() + 2);
    recorder.dc().SetViewportOrg(CPoint(-rect.left, -rect.top));
    context.DrawScore(&recorder.dc(), &rect);
    const PageGeometry* pPage = draw.GetPageGeometry(0);
    ASSERT_TRUE(pPage && pPage->staves.size() == 2u);
    std::vector<StaffGeometry> staves = pPage->staves;
    for (StaffGeometry& staff : staves)
        staff.topLineY -= rect.top;
    // The horizontal extent of each staff: its long staff-line strokes.
    std::vector<std::pair<double, double>> extents(2, {1e9, -1e9});
    std::vector<QRectF> strokes;
    const std::vector<bvtest::RecordedPrimitive>& primitives = recorder.Primitives();
    auto lineBox = [&primitives](std::size_t i) {
        return primitives[i].kind == bvtest::RecordedPrimitive::Line
                   ? QRectF(primitives[i].line.p1(), primitives[i].line.p2()).normalized().translated(-0.5, -0.5)
                   : QRectF();
    };
    // A curve (a tie) is a run of short lines drawn one after another,
    // each touching the one before: none of them is a ledger line.
    auto touches = [&](std::size_t i, std::size_t j) {
        return j < primitives.size() && primitives[i].kind == bvtest::RecordedPrimitive::Line &&
               primitives[j].kind == bvtest::RecordedPrimitive::Line &&
               lineBox(i).adjusted(-1, -1, 1, 1).intersects(lineBox(j).adjusted(0, 0, 0.01, 0.01));
    };
    for (std::size_t i = 0; i < primitives.size(); ++i) {
        const bvtest::RecordedPrimitive& p = primitives[i];
        const QRectF box = p.kind == bvtest::RecordedPrimitive::Line ? lineBox(i)
                           : p.kind == bvtest::RecordedPrimitive::Path ? p.path.boundingRect()
                                                                       : QRectF();
        if (p.kind == bvtest::RecordedPrimitive::Polygon || box.height() > 3.0)
            continue;
        if ((i > 0 && touches(i - 1, i)) || touches(i, i + 1))
            continue;
        strokes.push_back(box);
        for (std::size_t s = 0; s < 2; ++s)
            for (int line = 0; line < 5; ++line)
                if (std::abs(box.center().y() - (staves[s].topLineY + line * staves[s].lineSpacing)) <= 1.5 &&
                    box.width() > 20 * staves[s].lineSpacing) {
                    extents[s].first = std::min(extents[s].first, box.left());
                    extents[s].second = std::max(extents[s].second, box.right());
                }
    }
    // Ledger lines: short strokes one or two spaces over the top line or
    // under the bottom line.
    struct Ledger
    {
        QRectF box;
        std::size_t staff;
    };
    std::vector<Ledger> ledgers;
    for (const QRectF& box : strokes) {
        for (std::size_t s = 0; s < 2; ++s) {
            const StaffGeometry& staff = staves[s];
            if (box.width() >= 4.0 * staff.lineSpacing)
                continue;
            for (int n = 1; n <= 2; ++n) {
                if (std::abs(box.center().y() - (staff.topLineY - n * staff.lineSpacing)) <= 1.5 ||
                    std::abs(box.center().y() - (staff.BottomLineY() + n * staff.lineSpacing)) <= 1.5)
                    ledgers.push_back({box, s});
            }
        }
    }
    // The fixture's notes over and under its staves stand on at least
    // twenty ledger lines (merged duplicates aside).
    ASSERT_GE(ledgers.size(), 20u);
    for (const Ledger& ledger : ledgers) {
        const QRectF& box = ledger.box;
        const int sp = staves[ledger.staff].lineSpacing;
        EXPECT_GE(box.left(), extents[ledger.staff].first - 1.0) << "a ledger line left of its staff";
        EXPECT_LE(box.right(), extents[ledger.staff].second + 1.0) << "a ledger line right of its staff";
        // The head (on this line or on one further out): in the rows two
        // spaces above and below the line (the lines themselves left
        // out), the run of ink through the line's middle; an accidental
        // or a dot beside it stays apart.
        const int y = static_cast<int>(std::lround(box.center().y()));
        const int x0 = static_cast<int>(std::floor(box.center().x()));
        int left = INT_MAX;
        int right = -1;
        const int o = static_cast<int>(std::ceil(box.height())) + 1;
        for (int row = std::max(0, y - 2 * sp); row <= std::min(image.height() - 1, y + 2 * sp); ++row) {
            const int fromLine = ((row - y) % sp + sp) % sp;
            if (fromLine <= o || sp - fromLine <= o || x0 < 0 || x0 >= image.width() ||
                !IsDark(image.pixel(x0, row)))
                continue;
            int a = x0;
            int b = x0;
            // Within the line's length: a run reaching past one end meets
            // a sign or a tie beside the head and tells nothing of that
            // side; the head's edges come from the rows free on that side.
            const int from = std::max(0, static_cast<int>(box.left()) - 1);
            const int to = std::min(image.width() - 1, static_cast<int>(box.right()) + 1);
            while (a > from && IsDark(image.pixel(a - 1, row)))
                --a;
            while (b < to && IsDark(image.pixel(b + 1, row)))
                ++b;
            if (a > from)
                left = std::min(left, a);
            if (b < to)
                right = std::max(right, b);
        }
        ASSERT_GE(right, left) << "no head at the ledger line (" << box.left() << ", " << box.top() << ")-("
                               << box.right() << ")";
        const double headCentre = (left + right + 1) / 2.0;
        // One pixel (the truncations of the line's half length and
        // shortening), and half a pixel more for the head's anti-aliased
        // edge or the stem the run through the head takes in.
        EXPECT_LE(std::abs(box.center().x() - headCentre), 1.5)
            << "the ledger line (" << box.left() << ", " << box.top() << ")-(" << box.right()
            << ") is not centred on the head at " << left << "-" << right;
    }
}

} // namespace ledgertest
