// The note cursor of insert mode: exclusive-or drawing, its skip counters
// and the reach above and below the staff.
#include "ScoreDrawTestSupport.h"

#include "UI/Drawing/InsertionCursor.h"

using namespace bv;
using bvtest::DrawingTest;
using bvtest::LayoutKeys;

namespace {

// Checks the insertion cursor by comparing pixel snapshots of a white 400 by 400 image taken
// before and after it draws or erases. A CursorScene joins a painter, a recording device context,
// a drawing context with one registered staff row and a stub row that reports five measure lines.
// A test aims the cursor with PointAt, runs DrawOn or EraseOn and then takes a Snapshot, which
// ends the painter and starts a fresh one. The skip counters and the visible flag are set straight
// on the cursor, so a test picks its own starting state.
class FiveLineRow : public IInsertionCursorRow
{
public:
    explicit FiveLineRow(LayoutKey key) : m_key(key) {}
    LayoutKey GetLayoutKey() const override { return m_key; }
    bool GetMeasureLinesAt(int x, int& bottomLine, int& lineCount) const override
    {
        // Stored before the hasMeasure test, so a lookup that fails is recorded too; -1 therefore
        // means that no lookup took place.
        lastX = x;
        if (!hasMeasure)
            return false;
        bottomLine = 0x8000;
        lineCount = 5;
        return true;
    }
    bool hasMeasure = true;
    mutable int lastX = -1;

private:
    LayoutKey m_key;
};

class CursorScene
{
public:
    CursorScene() : image(400, 400, QImage::Format_ARGB32), row(keys.Row(0)), cursor(&context)
    {
        image.fill(Qt::white);
        dc.Attach(new QPainter(&image));
        context.SetScale(2.0);
        bvtest::RegisterPageOfRows(context, keys, {bvtest::StaffRowSetup{}}, 30000, 40000, 3600, 0);
        rowStart = context.GetCurrentStaffGeometry()->horizontalStart;
        cursor.Reset();
        // Reset leaves one erasure to skip and hides the cursor, so these two settings must follow
        // it or they would be undone.
        cursor.eraseSkip = 0;
        cursor.visible = true;
    }
    // The painter has to go before the image it paints on; members are destroyed only after this
    // body has run.
    ~CursorScene() { delete dc.Detach(); }
    // Points of the cursor at a staff position, 5000 score units right of
    // the row's start.
    void PointAt(int position)
    {
        context.SetCurrentObject(keys.Row(0));
        cursor.currentView = CPoint(0, context.PositionToY(position));
        cursor.currentScore = CPoint(rowStart + 5000, 0);
    }
    void Draw() { cursor.DrawOn(&dc, rowStart, row, false); }
    QImage Snapshot()
    {
        // The painter must be ended for the pixels to be read.
        delete dc.Detach();
        // A deep copy, so what the new painter draws later cannot alter a snapshot already taken.
        QImage copy = image.copy();
        dc.Attach(new QPainter(&image));
        return copy;
    }

    QImage image;
    bvtest::RecordingDC dc;
    ScoreDrawContext context;
    // Must stay declared ahead of row, whose initializer takes its key from here.
    LayoutKeys keys;
    FiveLineRow row;
    InsertionCursor cursor;
    int rowStart = 0;
};

int CountChanged(const QImage& a, const QImage& b)
{
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                ++n;
    return n;
}

} // namespace

class InsertionCursorTest : public DrawingTest
{
};

TEST_F(InsertionCursorTest, ResetWaitsOneErasureAndHidesTheCursor)
{
    InsertionCursor cursor;
    // All three fields start with values that differ from the expected ones, so each check proves
    // that Reset wrote the field.
    cursor.eraseSkip = 0;
    cursor.drawSkip = 4;
    cursor.visible = true;
    cursor.Reset();
    EXPECT_EQ(cursor.eraseSkip, 1);
    EXPECT_EQ(cursor.drawSkip, 0);
    EXPECT_FALSE(cursor.visible);
}

TEST_F(InsertionCursorTest, DrawSkipCounterSkipsExactlyThatManyDrawings)
{
    CursorScene scene;
    const QImage blank = scene.Snapshot();
    scene.PointAt(0x88004);
    // Two calls take the counter from 2 to 0 without a mark; the third paints and leaves it at 0
    // instead of going below.
    scene.cursor.drawSkip = 2;
    scene.Draw();
    scene.Draw();
    EXPECT_EQ(scene.cursor.drawSkip, 0);
    EXPECT_EQ(CountChanged(blank, scene.Snapshot()), 0);
    EXPECT_EQ(scene.cursor.position, 0x88004); // positions are stored even when skipped
    scene.Draw();
    EXPECT_GT(CountChanged(blank, scene.Snapshot()), 10);
    EXPECT_EQ(scene.cursor.drawSkip, 0);
    bvtest::ExpectStacksEmpty(scene.context, "cursor");
    EXPECT_EQ(scene.context.GetDC(), nullptr);

    // Not visible: nothing at all, not even the counter.
    CursorScene hidden;
    hidden.cursor.visible = false;
    hidden.cursor.drawSkip = 1;
    hidden.PointAt(0x88004);
    hidden.Draw();
    EXPECT_EQ(hidden.cursor.drawSkip, 1);
}

TEST_F(InsertionCursorTest, ReachEndsElevenPositionsAboveAndBelowTheStaff)
{
    struct Case
    {
        const char* what;
        int position;
        // Ledger lines fall on every second position: eleven above the top line passes those at
        // +2, +4, +6, +8 and +10, hence 5.
        int ledgerLines; // -1: nothing drawn
    };
    const Case cases[] = {
        {"twelve above the top line", 0x88008 + 12, -1},
        {"eleven above the top line", 0x88008 + 11, 5},
        {"on the staff", 0x88003, 0},
        {"eleven below the bottom line", 0x88000 - 11, 5},
        {"twelve below the bottom line", 0x88000 - 12, -1},
    };
    for (const Case& c : cases) {
        CursorScene scene;
        const QImage blank = scene.Snapshot();
        scene.PointAt(c.position);
        scene.Draw();
        const QImage drawn = scene.Snapshot();
        EXPECT_EQ(scene.cursor.position, c.position) << c.what;
        if (c.ledgerLines < 0) {
            EXPECT_EQ(CountChanged(blank, drawn), 0) << c.what;
            continue;
        }
        EXPECT_EQ(scene.row.lastX, 5000) << c.what; // the measure is looked up from the row's start
        // A column right of the head crosses the ledger lines only.
        scene.context.SetCurrentObject(scene.keys.Row(0));
        const int space = scene.context.GetCurrentStaffGeometry()->lineSpacing;
        // Score units to pixels at scale 2.0: the sum times 2, divided by 100.
        const int X = (5000 + scene.rowStart) * 2 / 100;
        // The head is looked for in the columns just left of X, so one staff space to the right
        // meets only the ledger lines that stick out.
        const int column = X + space;
        const std::vector<std::pair<int, int>> runs = bvtest::ColumnRuns(drawn, column);
        EXPECT_EQ(static_cast<int>(runs.size()), c.ledgerLines) << c.what;
        // The head: grey, exclusive-or on white.
        const QRect head = bvtest::InkBox(drawn, QRect(X - space, 0, space, 400), bvtest::IsMarked);
        EXPECT_FALSE(head.isEmpty()) << c.what;
    }
}

TEST_F(InsertionCursorTest, DrawingThenErasingGivesThePictureBack)
{
    CursorScene scene;
    // Something under the cursor: a black staff line.
    scene.dc.FillSolidRect(0, scene.context.PositionToY(0x8004), 400, 1, 0);
    const QImage before = scene.Snapshot();
    for (int position : {0x88004, 0x88008 + 7, 0x88000 - 9}) {
        scene.PointAt(position);
        scene.Draw();
        EXPECT_NE(CountChanged(before, scene.Snapshot()), 0);
        // PointAt sets only the current points; copying them makes the erasure hit the same spot,
        // where a second exclusive-or restores the pixels.
        scene.cursor.previousView = scene.cursor.currentView;
        scene.cursor.previousScore = scene.cursor.currentScore;
        scene.cursor.EraseOn(&scene.dc, scene.rowStart, scene.row, false);
        EXPECT_EQ(scene.Snapshot(), before) << position;
    }
    // After a reset the first erasure is skipped: it would draw.
    scene.cursor.Reset();
    // Shown again after Reset hid it, so the unchanged picture is due to the skip counter and not
    // to a hidden cursor.
    scene.cursor.visible = true;
    scene.cursor.EraseOn(&scene.dc, scene.rowStart, scene.row, false);
    EXPECT_EQ(scene.cursor.eraseSkip, 0);
    EXPECT_EQ(scene.Snapshot(), before);
}

TEST_F(InsertionCursorTest, TablatureHasNoReachBeyondItsLines)
{
    CursorScene scene;
    const QImage blank = scene.Snapshot();
    // Two above the top line is well within the reach of eleven on a normal staff, so the blank
    // result comes from the tablature flag.
    scene.PointAt(0x88008 + 2);
    scene.cursor.DrawOn(&scene.dc, scene.rowStart, scene.row, true);
    EXPECT_EQ(CountChanged(blank, scene.Snapshot()), 0);
    scene.PointAt(0x88004);
    scene.cursor.DrawOn(&scene.dc, scene.rowStart, scene.row, true);
    EXPECT_EQ(scene.row.lastX, -1); // no ledger lines on tablature
    EXPECT_GT(CountChanged(blank, scene.Snapshot()), 0);
}
