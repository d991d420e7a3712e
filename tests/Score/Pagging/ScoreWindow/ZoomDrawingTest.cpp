// What the score window draws at one zoom is what it draws at another,
// scaled: a two-staff score with notes on ledger lines, dots, accidentals,
// articulations, a tie and beamed groups is drawn through the score view's
// drawing path onto a recording device at 100 %, 150 % and 250 %, and every
// line, filled shape and glyph keeps its place and size. Ledger lines sit
// under their heads and inside their staff.
#include "IO/Document/ScoreDocumentTestSupport.h"

#include "IO/MusicXML_Import/MusicXmlImporter.h"
#include "Score/Model/Score.h"
#include "Score/Pagging/ScoreEditingContext.h"
#include "UI/Fonts/NotationFont.h"
#include "UI/RecordingPaintDevice.h"
#include "UI/ScoreDrawTestSupport.h"
#include "LedgerPlacement.h"
#include "UI/View/ScrollZoomView.h"
#include "support/SourceTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>

namespace {

using namespace bv;

// One drawn thing in device pixels of the page (its top-left at 0, 0).
struct Mark
{
    enum Kind
    {
        Shape,
        Glyph
    };
    Kind kind = Shape;
    QRectF box;          // shapes: the bounding box; glyphs: the anchor
    int fontHeight = 0;  // glyphs
    std::string bytes;   // glyphs
    bool isLine = false; // a one-pixel line (MoveTo / LineTo)
    bool filled = false; // a filled shape
};

struct Drawing
{
    double scale = 0.0;
    std::vector<Mark> marks;
    std::vector<StaffGeometry> staves; // of the first page, y relative to its top
    int pageLeft = 0;                  // device
    int pageTop = 0;
};

class ZoomDrawingTest : public scoredoctest::ScoreDocumentTest
{
protected:
    void SetUp() override
    {
        scoredoctest::ScoreDocumentTest::SetUp();
        if (!Started())
            return;
        m_props.RegisterInt(kOptionDisplayUnits, false, 0);
        m_props.RegisterDouble(kOptionZoomCalibration, false, 4.3);
        RegisterMusicXmlImporter();
        ASSERT_TRUE(RegisterNotationFonts());
        m_pDoc = std::make_unique<CBrevisto4Doc>();
        const QString path = bv::test::SourcePath("tests/Score/Pagging/ScoreWindow/data/ledger_lines.xml");
        ASSERT_TRUE(m_pDoc->OnOpenDocument(path.toUtf8().constData()));
        ASSERT_NE(m_pDoc->GetScore(), nullptr);
        if (m_pDoc->GetScore()->GetPages().empty())
            m_pDoc->GetScore()->MeasureAndRelayoutForView();
    }
    void TearDown() override
    {
        m_pDoc.reset();
        scoredoctest::ScoreDocumentTest::TearDown();
    }

    // The first page drawn as the score pane draws it, at a zoom in percent.
    Drawing DrawAt(double dZoom)
    {
        Drawing drawing;
        ScoreEditingContext context(m_pDoc->GetScore(), m_pDoc->GetTransaction(), nullptr);
        context.SetZoom(dZoom / CScrollZoomView::GetZoomCalibration());
        if (!context.EnsureCursor())
            return drawing;
        ScoreDrawContext& draw = context.GetDrawContext();
        drawing.scale = draw.GetScale();
        const CRect rect = draw.GetPageRect(0);
        drawing.pageLeft = rect.left;
        drawing.pageTop = rect.top;
        bvtest::Recorder<bvtest::RecordingDC> recorder(rect.Width() + 2, rect.Height() + 2);
        recorder.dc().SetViewportOrg(CPoint(-rect.left, -rect.top));
        // With a clip the device context paints every rectangle the same way
        // at every size: its inside, then its outline.
        recorder.dc().GetSafeHdc()->setClipRect(QRect(0, 0, rect.Width() + 2, rect.Height() + 2));
        context.DrawScore(&recorder.dc(), &rect);
        bool bOpenRectangle = false;
        for (const bvtest::RecordedPrimitive& p : recorder.Primitives()) {
            // A curve (a tie) is one Bezier at a small size and a run of
            // short lines, more of them the larger it is drawn: lines drawn
            // one after another that touch make one mark, their box.
            if (p.kind == bvtest::RecordedPrimitive::Line && !drawing.marks.empty() && drawing.marks.back().isLine) {
                const QRectF box = QRectF(p.line.p1(), p.line.p2()).normalized().translated(-0.5, -0.5);
                if (drawing.marks.back().box.adjusted(-1, -1, 1, 1).intersects(box.adjusted(0, 0, 0.01, 0.01))) {
                    drawing.marks.back().box |= box;
                    continue;
                }
            }
            Mark mark;
            // Painter coordinates lie half a pixel into their pixel.
            switch (p.kind) {
            case bvtest::RecordedPrimitive::Line:
                mark.box = QRectF(p.line.p1(), p.line.p2()).normalized().translated(-0.5, -0.5);
                mark.isLine = true;
                break;
            case bvtest::RecordedPrimitive::Path:
                mark.box = p.path.boundingRect();
                mark.filled = true;
                break;
            case bvtest::RecordedPrimitive::Polygon: {
                QPolygonF polygon;
                for (const QPointF& point : p.points)
                    polygon << point;
                mark.box = polygon.boundingRect();
                mark.filled = true;
                break;
            }
            }
            // A rectangle reaches the painter as its inside and then its
            // outline: one mark.
            if (mark.filled && bOpenRectangle && drawing.marks.back().filled &&
                drawing.marks.back().box.adjusted(-1, -1, 1, 1).contains(mark.box)) {
                drawing.marks.back().box |= mark.box;
                bOpenRectangle = false;
                continue;
            }
            bOpenRectangle = mark.filled;
            drawing.marks.push_back(mark);
        }
        for (const bvtest::DrawnText& text : recorder.dc().texts) {
            Mark mark;
            mark.kind = Mark::Glyph;
            // Texts are recorded in logical coordinates.
            mark.box = QRectF(text.x - rect.left, text.y - rect.top, 0, 0);
            mark.fontHeight = std::abs(text.font.lfHeight);
            mark.bytes = text.bytes;
            drawing.marks.push_back(mark);
        }
        if (const PageGeometry* pPage = draw.GetPageGeometry(0)) {
            drawing.staves = pPage->staves;
            for (StaffGeometry& staff : drawing.staves)
                staff.topLineY -= rect.top;
        }
        return drawing;
    }

    std::unique_ptr<CBrevisto4Doc> m_pDoc;
};

// The staves a y of a drawing may belong to: those within eight line
// spacings of it; none for a y far from every staff (page texts, the margin
// frame).
std::vector<std::size_t> StavesNear(const Drawing& drawing, double y)
{
    std::vector<std::size_t> near;
    for (std::size_t i = 0; i < drawing.staves.size(); ++i) {
        const StaffGeometry& s = drawing.staves[i];
        if (std::max({0.0, s.topLineY - y, y - s.BottomLineY()}) <= 8.0 * s.lineSpacing)
            near.push_back(i);
    }
    return near;
}

// A y in line spacings below the top line of staff s: positions step by the
// staff's own truncated spacing, so this is what must not depend on the
// zoom.
double InSpaces(const Drawing& drawing, std::size_t s, double y)
{
    const StaffGeometry& staff = drawing.staves[s];
    return (y - staff.topLineY) / staff.lineSpacing;
}

// Whether y of the base drawing and y of the zoomed one (scale ratio k) are
// the same place: near a staff, measured from that staff (between two
// staves, from either), within a pixel of each zoom's line spacing and a
// pixel more for a pen's or a fill's edge; elsewhere within a pixel of each
// zoom's truncation.
bool SameY(const Drawing& base, double ya, const Drawing& zoomed, double yb, double k)
{
    const std::vector<std::size_t> near = StavesNear(base, ya);
    if (near.empty())
        return std::abs(yb - ya * k) <= 1.0 + k;
    for (const std::size_t s : near) {
        const double tol = 2.0 / base.staves[s].lineSpacing + 2.0 / zoomed.staves[s].lineSpacing;
        if (std::abs(InSpaces(zoomed, s, yb) - InSpaces(base, s, ya)) <= tol)
            return true;
    }
    return false;
}

std::string Describe(const Mark& m)
{
    std::ostringstream out;
    out << (m.kind == Mark::Glyph ? "glyph" : m.isLine ? "line" : "shape") << " (" << m.box.left() << ", "
        << m.box.top() << ")-(" << m.box.right() << ", " << m.box.bottom() << ")";
    if (m.kind == Mark::Glyph)
        out << " font " << m.fontHeight;
    return out.str();
}

TEST_F(ZoomDrawingTest, EveryDrawnMarkScalesWithTheZoom)
{
    if (!Started())
        return;
    const Drawing base = DrawAt(100.0);
    ASSERT_GT(base.marks.size(), 40u);
    ASSERT_EQ(base.staves.size(), 2u);
    for (const double dZoom : {150.0, 250.0}) {
        SCOPED_TRACE(dZoom);
        const Drawing zoomed = DrawAt(dZoom);
        ASSERT_EQ(zoomed.marks.size(), base.marks.size());
        ASSERT_EQ(zoomed.staves.size(), base.staves.size());
        const double k = zoomed.scale / base.scale;
        // x: one truncation at each zoom, one device pixel each.
        const double tolX = 1.0 + k;
        int nFaults = 0;
        for (std::size_t i = 0; i < base.marks.size() && nFaults < 10; ++i) {
            const Mark& a = base.marks[i];
            const Mark& b = zoomed.marks[i];
            bool bSame = a.kind == b.kind && a.bytes == b.bytes &&
                         std::abs(b.box.left() - a.box.left() * k) <= tolX &&
                         std::abs(b.box.right() - a.box.right() * k) <= tolX + 1.0 &&
                         SameY(base, a.box.top(), zoomed, b.box.top(), k) &&
                         SameY(base, a.box.bottom(), zoomed, b.box.bottom(), k);
            if (a.kind == Mark::Glyph) {
                // Font heights follow the staff's spacing (its own rounding).
                const std::vector<std::size_t> near = StavesNear(base, a.box.center().y());
                const std::size_t s = near.empty() ? 0 : near.front();
                const double ra = static_cast<double>(a.fontHeight) / base.staves[s].lineSpacing;
                const double rb = static_cast<double>(b.fontHeight) / zoomed.staves[s].lineSpacing;
                bSame = bSame && std::abs(ra - rb) <= 2.0 / base.staves[s].lineSpacing;
            }
            if (!bSame) {
                ++nFaults;
                ADD_FAILURE() << "mark " << i << ": at 100 % " << Describe(a) << ", at " << dZoom << " % "
                              << Describe(b) << " (scale ratio " << k << ")";
            }
        }
    }
}

TEST_F(ZoomDrawingTest, LedgerLinesLieUnderTheirHeadsInsideTheStaff)
{
    if (!Started())
        return;
    for (const double dZoom : {100.0, 150.0, 250.0}) {
        SCOPED_TRACE(dZoom);
        ScoreEditingContext context(m_pDoc->GetScore(), m_pDoc->GetTransaction(), nullptr);
        context.SetZoom(dZoom / CScrollZoomView::GetZoomCalibration());
        ASSERT_TRUE(context.EnsureCursor());
        const CRect rect = context.GetDrawContext().GetPageRect(0);
        bvtest::Canvas canvas(rect.Width(), rect.Height());
        canvas.dc().SetViewportOrg(CPoint(-rect.left, -rect.top));
        context.DrawScore(&canvas.dc(), &rect);
        ledgertest::ExpectLedgerLinesUnderHeads(context, canvas.Finish());
    }
}

} // namespace
