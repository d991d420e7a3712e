// A small score drawn offscreen at two zooms and probed at the places the
// drawing context computes: treble clef, D major, 3/4, C4 (with a natural),
// D4, E4 as quarters, a beamed pair of eighths, a quarter rest, a barline.
// Staff and ledger lines are drawn red so that the probes see only the black
// symbols.
#include "ScoreDrawTestSupport.h"

#include <cmath>

using namespace bv;
using bvtest::Canvas;
using bvtest::DrawingTest;
using bvtest::DrawnText;
using bvtest::LayoutKeys;

namespace {

constexpr COLORREF kRed = 0x0000FF;
constexpr int kLineSpacing = 901; // 10 px at "100 %", 20 px at "200 %"

struct Note
{
    int x;        // score units from the staff's start
    int position; // staff position
    int accidental;
};

// Score x offsets (score units from the staff's start).
constexpr int kClefX = 300;
constexpr int kKeyX = 4000;
constexpr int kTimeX = 8000;
const Note kQuarters[] = {{12000, 0x87FFE, 8}, {15600, 0x87FFF, 0}, {19200, 0x88000, 0}};
const Note kEighths[] = {{22800, 0x88001, 0}, {26400, 0x88002, 0}};
constexpr int kRestX = 30000;
constexpr int kBarX = 33600;
constexpr int kStemLength = 7 * 256;

class ScorePlacement : public DrawingTest
{
protected:
    struct Drawn
    {
        QImage image;
        std::vector<DrawnText> texts;
    };

    // Draws the score at a zoom on a fresh canvas.
    Drawn Draw(double zoom)
    {
        context.SetScale(zoom);
        context.ResetGeometry(4);
        context.RegisterPage(keys.Page(0), 75600, 106920, 3600, 3600, 3600, 3600, 0, 0, false);
        context.RegisterStaff(1, keys.Row(0), 0, 1800, kLineSpacing, 1800, 1, false, false, true, true, false, {},
                              0x8008, 0x8000);
        context.ComputeTextSpacing();
        Canvas canvas(1500, 300);
        context.Attach(&canvas.dc(), false, false);
        context.SetCurrentObject(keys.Row(0));
        context.PushXOrigin();
        context.MoveToStaffX();

        context.PushObjectColors(kDrawExplicitColour | kDrawFullColour, -1, kRed);
        context.DrawStaffLines(5, 0x88000, 0, kBarX + 2000, false, false, false, false);
        const Note& c4 = kQuarters[0];
        context.DrawLedgerLines(c4.x, c4.position, c4.position, c4.position, c4.position, 0, 0x88000, 0x88008);
        context.PopColors(1);

        context.PushObjectColors(kDrawFullColour, -1, 0);
        context.DrawClef(1, kClefX, 0x88002, false);
        const int sharps[] = {0x88008, 0x88005};
        context.DrawKeySignature(kKeyX, 128, 0, nullptr, 2, sharps);
        context.DrawTimeSignature(kTimeX, 3, 4, false);
        for (const Note& n : kQuarters) {
            context.DrawAccidental(n.x - 1600, n.position, n.accidental);
            context.DrawNoteHead(n.x, 4, n.position, 1, 0);
            context.DrawStem(n.x, 4, n.position, n.position, kStemLength, 0, 0);
        }
        for (const Note& n : kEighths) {
            context.DrawNoteHead(n.x, 5, n.position, 1, 0);
            context.DrawStem(n.x, 4, n.position, n.position, kStemLength, 0, 0);
        }
        // The beam from the first stem's end to the second's, asked for in two
        // requests that meet in the middle.
        const int length = kEighths[1].x - kEighths[0].x;
        const int middle = kEighths[0].x + length / 2;
        for (const auto& [left, right] : {std::pair{kEighths[0].x, middle}, std::pair{middle, kEighths[1].x}})
            context.DrawBeams(1, length, 256, kEighths[0].x, left, right, BeamStart(), false, false);
        context.DrawRest(kRestX, 4, 0x88004);
        context.PopColors(1);

        context.SetXOrigin(context.GetXOrigin() + kBarX);
        context.PushObjectColors(kDrawFullColour, -1, 0);
        context.DrawBarline(1, false, true);
        context.PopColors(1);
        context.PopXOrigin();

        bvtest::ExpectStacksEmpty(context, "the score");
        EXPECT_EQ(context.GetXOriginDepth(), 0);
        context.Detach();
        Drawn drawn;
        drawn.texts = canvas.dc().texts;
        drawn.image = canvas.Finish().copy();
        return drawn;
    }

    static int BeamStart() { return (kEighths[0].position + 7) << 8; }
    int S() { return context.GetCurrentStaffGeometry()->lineSpacing; }
    int W() { return context.GetStemWidth(); }
    // Device x of a score x relative to the staff's start.
    int X(int x) { return context.DeviceX(x); }

    ScoreDrawContext context;
    LayoutKeys keys;
};

} // namespace

TEST_F(ScorePlacement, SymbolsLandWhereTheContextComputesThem)
{
    for (const double zoom : {1.10995, 2.2199}) {
        SCOPED_TRACE(zoom);
        context.SetXOrigin(0);
        const Drawn drawn = Draw(zoom);
        const QImage& image = drawn.image;
        const int s = S();
        const int w = W();
        ASSERT_EQ(s, zoom < 2 ? 10 : 20);
        const StaffGeometry& staff = *context.GetCurrentStaffGeometry();

        // Heads: ink centred on the computed y; the stem starts at the head's
        // right side and runs up from the head to its end.
        std::vector<Note> notes(std::begin(kQuarters), std::end(kQuarters));
        notes.insert(notes.end(), std::begin(kEighths), std::end(kEighths));
        for (const Note& n : notes) {
            SCOPED_TRACE(n.position);
            const int y = context.PositionToY(n.position);
            const int xs = X(n.x) - w / 2;
            const QRect head = bvtest::InkBox(image, QRect(QPoint(xs - 3 * s / 2, y - s), QPoint(xs - 1, y + s)));
            ASSERT_FALSE(head.isNull());
            EXPECT_NEAR((head.top() + head.bottom()) / 2.0, y, 1.0);
            EXPECT_NEAR(head.height(), s, 3);
            const QRect right = bvtest::InkBox(image, QRect(QPoint(xs - 2 * s, y + 1), QPoint(xs + w + s, y + s / 2)));
            EXPECT_NEAR(right.right(), xs + w - 1, 1) << "the head's right side meets the stem's";
            const int end = context.FinePositionToY((n.position << 8) + kStemLength);
            const QRect stem = bvtest::InkBox(image, QRect(QPoint(xs, end - s), QPoint(xs + w - 1, y - 1)));
            EXPECT_EQ(stem.top(), end);
            EXPECT_EQ(stem.left(), xs);
            EXPECT_EQ(stem.right(), xs + w - 1);
            for (int row = end + 1; row < y; ++row)
                EXPECT_TRUE(bvtest::IsInk(image.pixel(xs, row))) << "a gap in the stem at " << row;
        }

        // The natural stands left of C4's head, ending at its x less the
        // font's room beside an accidental (0.15 of a space).
        const int natural = X(kQuarters[0].x - 1600);
        const QRect naturalInk = bvtest::InkBox(image, QRect(QPoint(natural - 2 * s, staff.topLineY),
                                                             QPoint(natural + 1, staff.BottomLineY() + 3 * s)));
        ASSERT_FALSE(naturalInk.isNull());
        EXPECT_NEAR(naturalInk.right(), natural - 1 - 0.15 * s, 2);

        // The beam: its two bands lie on the line from the first stem's end
        // to the second's, with no step where they meet.
        const int x1 = X(kEighths[0].x);
        const int x2 = X(kEighths[0].x + (kEighths[1].x - kEighths[0].x));
        const double y1 = context.FinePositionToY(BeamStart());
        const double y2 = context.FinePositionToY(BeamStart() + 256);
        int previousTop = INT_MIN;
        for (int x = x1 + w + 1; x < x2 - 1; ++x) {
            const auto runs = bvtest::ColumnRuns(image, x, bvtest::IsInk);
            ASSERT_FALSE(runs.empty()) << x;
            const int top = runs.front().first;
            EXPECT_NEAR(top, y1 + (y2 - y1) * (x - x1) / (x2 - x1), 1.0) << x;
            if (previousTop != INT_MIN) {
                EXPECT_LE(std::abs(top - previousTop), 1) << "a step at " << x;
            }
            previousTop = top;
        }

        // The rest: glyph 46 on the baseline y + 1.5 S of the middle line, its
        // ink around the middle of the staff.
        const int middle = context.PositionToY(0x88004);
        const DrawnText* rest = nullptr;
        for (const DrawnText& t : drawn.texts)
            if (t.IsGlyph(46))
                rest = &t;
        ASSERT_NE(rest, nullptr);
        EXPECT_EQ(rest->y, middle + s + s / 2);
        if (s == 10) {
            EXPECT_EQ(rest->y, middle + 15);
        }
        const QRect restInk = bvtest::InkBox(image, QRect(X(kRestX), staff.topLineY - s, 2 * s, 6 * s));
        ASSERT_FALSE(restInk.isNull());
        EXPECT_NEAR((restInk.top() + restInk.bottom()) / 2.0, middle, s / 2.0);
        EXPECT_GE(restInk.left(), X(kRestX) - 1);

        // The key: its first sharp centred half a space right of the key's x,
        // on the top line; the second one space further on the third space.
        const int keyX = X(kKeyX);
        const QRect upper = bvtest::InkBox(image, QRect(QPoint(keyX - s / 2, staff.topLineY - 2 * s),
                                                        QPoint(keyX + 3 * s / 2, staff.topLineY)));
        ASSERT_FALSE(upper.isNull());
        EXPECT_NEAR((upper.left() + upper.right()) / 2.0, keyX + s / 2, 1.5);
        const QRect first = bvtest::InkBox(image, QRect(QPoint(keyX + 1, staff.topLineY - 2 * s),
                                                        QPoint(keyX + s / 2 + 1, staff.topLineY + 2 * s)));
        ASSERT_FALSE(first.isNull());
        EXPECT_NEAR((first.top() + first.bottom()) / 2.0, staff.topLineY, 1.5);
        const QRect second = bvtest::InkBox(image, QRect(QPoint(keyX + s + 1, staff.topLineY + 3 * s / 4),
                                                         QPoint(keyX + 2 * s, staff.BottomLineY())));
        ASSERT_FALSE(second.isNull());
        EXPECT_NEAR((second.left() + second.right()) / 2.0, keyX + s / 2 + s, 1.5);

        // The barline closing the bar: one thin stroke from the top line to
        // the bottom line.
        const int bar = X(kBarX);
        const auto barRuns = bvtest::ColumnRuns(image, bar, bvtest::IsInk);
        ASSERT_EQ(barRuns.size(), 1u);
        const int h = std::max(1, context.Scaled(91)) >> 1;
        EXPECT_NEAR(barRuns[0].first, staff.topLineY - h, 1);
        EXPECT_EQ(barRuns[0].first + barRuns[0].second, staff.BottomLineY() + h);
        const int thin = std::max(1, context.Scaled(91));
        EXPECT_EQ(bvtest::ColumnRuns(image, bar + thin - 1, bvtest::IsInk), barRuns);
        EXPECT_TRUE(bvtest::ColumnRuns(image, bar + thin, bvtest::IsInk).empty()) << "a thin stroke";
        EXPECT_TRUE(bvtest::ColumnRuns(image, bar - 1, bvtest::IsInk).empty());

        // The clef curls around the second line; the time signature stands
        // between the lines, numerator above the middle line.
        const QRect clef = bvtest::InkBox(image, QRect(X(kClefX), 0, 3 * s, 300));
        ASSERT_FALSE(clef.isNull());
        EXPECT_LT(clef.top(), staff.topLineY - s / 2);
        EXPECT_GT(clef.bottom(), staff.BottomLineY() + s / 2);
        const QRect time = bvtest::InkBox(image, QRect(X(kTimeX) - s, staff.topLineY - s, 2 * s, 6 * s));
        ASSERT_FALSE(time.isNull());
        EXPECT_NEAR(time.top(), staff.topLineY, 2);
        EXPECT_NEAR(time.bottom(), staff.BottomLineY(), 2);
    }
}
