// The guitar chord drawer: diagram lengths, marks, barres, the base-fret
// label, the name and the display modes.
#include "ScoreDrawTestSupport.h"

#include "UI/Drawing/GuitarChordDrawer.h"

#include <cstring>

using namespace bv;
using bvtest::Canvas;
using bvtest::DrawingTest;
using bvtest::DrawnText;
using bvtest::LayoutKeys;

namespace {

// The grid and mark colours differ so that IsGrey and IsRed can pick the grid and the marks out of
// one image. A COLORREF holds red in its low byte, so 0x0000FF is pure red; the grey reads the
// same in either byte order.
constexpr COLORREF kGrid = 0xC0C0C0;
constexpr COLORREF kMark = 0x0000FF; // red
// The spacings hold in unit mode 1. The pixel offsets expected below are worked out from them, so
// another scale means working out those numbers again.
constexpr double kScale = 5.0;       // string spacing 20, fret spacing 22
// The drawer centres the strings on kX and puts the bottom fret line on kY. Six strings therefore
// run from x 150 to 250, and with five frets the nut lies at y 212.
constexpr int kX = 200;
constexpr int kY = 300;

// The low green and blue limits keep out the white paper and the grey grid, whose red channel is
// high or close to it as well.
bool IsRed(QRgb px)
{
    return qRed(px) > 200 && qGreen(px) < 60 && qBlue(px) < 60;
}

bool IsGrey(QRgb px)
{
    return bvtest::NearColour(px, qRgb(0xC0, 0xC0, 0xC0), 30);
}

// A chord record as the drawer reads it: one byte with the strings in the high nibble and the
// frets in the low one, a base-fret byte, and one 16-bit word for each string. The drawer works on
// these bytes in place and can write to them, so a Record has to outlive the drawer built on it.
struct Record
{
    std::uint8_t bytes[kChordRecordSize] = {};

    Record(int strings, int frets, int baseFret = 0)
    {
        // Six strings and five frets give 0x65.
        bytes[kChordRecordStringsAndFrets] = static_cast<std::uint8_t>(strings << 4 | frets);
        bytes[kChordRecordBaseFret] = static_cast<std::uint8_t>(baseFret);
    }
    // The word is copied in the machine's byte order, two bytes for each string from
    // kChordRecordStrings on; memcpy avoids an unaligned 16-bit write.
    void SetWord(int string, std::uint16_t word) { std::memcpy(bytes + kChordRecordStrings + 2 * string, &word, 2); }
};

LOGFONT ChordFont()
{
    LOGFONT font{};
    font.lfHeight = -8;
    font.lfWeight = 400;
    // The font starts zeroed and at most LF_FACESIZE - 1 characters are copied, so the face name
    // stays terminated.
    std::strncpy(font.lfFaceName, "DejaVu Sans", LF_FACESIZE - 1);
    return font;
}

// A context with one staff at the test scale, bound to a canvas.
class ChordScene
{
public:
    ChordScene() : canvas(500, 500)
    {
        context.SetScale(kScale);
        bvtest::RegisterPageOfRows(context, keys, {bvtest::StaffRowSetup{}}, 75600, 106920, 3600, 3600);
        // The context draws on the canvas from here until Finish or the destructor detaches it.
        context.Attach(&canvas.dc(), false, false);
    }
    // A test that never calls Finish, or leaves early through a failed ASSERT, still has the
    // context attached; it is detached here, before the members are destroyed.
    ~ChordScene()
    {
        if (context.GetDC() != nullptr)
            context.Detach();
    }
    // The drawer directly, with the grid grey and the marks red.
    void Draw(CGuitarChordChunkDrawer& drawer, int mode, int flags = kDrawFullColour)
    {
        drawer.Draw(&canvas.dc(), context, kX, kY, 100, kScale, kGrid, kMark, flags, mode);
    }
    // Detaches the context before the canvas hands over its image, so all drawing through the
    // scene has to come first.
    const QImage& Finish()
    {
        context.Detach();
        return canvas.Finish();
    }
    // Looks for a text drawn with exactly these bytes and returns null when there is none. The
    // pointer leads into the canvas's own list, so use it before more text is drawn.
    const DrawnText* Find(const std::string& bytes)
    {
        for (const DrawnText& t : canvas.dc().texts)
            if (t.bytes == bytes)
                return &t;
        return nullptr;
    }

    // Declared before the context, so it is destroyed after it.
    Canvas canvas;
    ScoreDrawContext context;
    LayoutKeys keys;
};

} // namespace

class GuitarChordDrawerTest : public DrawingTest
{
};

// Checks the lengths under each unit mode, then counts the lines of a plain grid.
TEST_F(GuitarChordDrawerTest, LengthsFollowTheUnitModeScaleAndSize)
{
    Record record(6, 5);
    CGuitarChordChunkDrawer drawer(record.bytes, CString("C"), ChordFont(), 0);
    drawer.SetUnitMode(1);
    ChordScene scene;
    scene.Draw(drawer, 1);
    EXPECT_EQ(drawer.GetStringSpacing(), 20);
    EXPECT_EQ(drawer.GetFretSpacing(), 22);
    EXPECT_EQ(drawer.ScaleCeil(0.004), 1);
    // Lengths round up, so even the tiny 0.004 above still gives one pixel.
    EXPECT_EQ(drawer.ScaleCeil(0.024), 4);
    EXPECT_EQ(drawer.ScaleCeil(0.04), 6);
    EXPECT_EQ(drawer.ScaleCeil(0.096), 14);
    // Centred on x; the nut (frets - 1) fret spacings above y.
    EXPECT_EQ(drawer.GetOriginX(), kX - 50);
    // The five frets count the nut as a line, which leaves four spaces: 300 - 4 x 22 = 212.
    EXPECT_EQ(drawer.GetOriginY(), kY - 4 * 22);

    drawer.SetUnitMode(0); // the scale itself
    // A new unit mode acts on ScaleCeil at once, with the scale of the last Draw: 0.04 x 5 = 0.2,
    // rounded up to 1.
    EXPECT_EQ(drawer.ScaleCeil(0.04), 1);
    drawer.SetUnitMode(2); // every length 0
    EXPECT_EQ(drawer.ScaleCeil(0.04), 0);
    // The spacings are worked out while drawing, so the new mode shows in them only after another
    // Draw.
    scene.Draw(drawer, 1);
    EXPECT_EQ(drawer.GetStringSpacing(), 0);
    EXPECT_EQ(drawer.GetFretSpacing(), 0);

    // The grid: fret lines across six strings, the nut thicker.
    Record plain(6, 5);
    CGuitarChordChunkDrawer grid(plain.bytes, CString(), ChordFont(), 0);
    grid.SetUnitMode(1);
    ChordScene drawn;
    drawn.Draw(grid, 1);
    const QImage& image = drawn.Finish();
    const QRect box = bvtest::InkBox(image, image.rect(), IsGrey);
    EXPECT_EQ(box.left(), kX - 50);
    EXPECT_NEAR(box.right(), kX + 50, 1);
    EXPECT_NEAR(box.top(), kY - 88 - 4, 1);
    EXPECT_NEAR(box.bottom(), kY, 1);
    // This column lies halfway between the first two strings, so only the horizontal lines cross
    // it.
    EXPECT_EQ(bvtest::ColumnRuns(image, kX - 50 + 10, IsGrey).size(), 5u); // nut and four fret lines
    // This row lies in the middle of the lowest fret space, 11 above the bottom line, so only the
    // strings cross it.
    EXPECT_EQ(bvtest::RowRuns(image, kY - 11, IsGrey).size(), 6u);         // six strings
}

// In these words the low nibble is the fret, with 0 above the nut, and the next nibble tells a
// circle or dot (1) from a cross (2). Fret n sits in the middle of its space: fret 3 at 2.5 x 22 =
// 55 below the nut, about y0 + 56. Fret 5 would fall at 99, below the bottom line at 88, so it is
// not drawn.
TEST_F(GuitarChordDrawerTest, StringWordsDrawCirclesDotsAndCrosses)
{
    const int x0 = kX - 50;
    const int y0 = kY - 88;
    struct Case
    {
        const char* what;
        std::uint16_t word;
        int string;
        QRect marked;     // where red must be
        QPoint unmarked;  // where it must not be
        bool whiteCentre; // an open circle keeps a white centre
    };
    const Case cases[] = {
        {"open circle above the nut", 0x0010, 0, QRect(x0 - 6, y0 - 18, 13, 13), QPoint(x0, y0 + 30), true},
        {"dot in the third fret space", 0x0013, 1, QRect(x0 + 20 - 6, y0 + 56 - 6, 13, 13), QPoint(x0 + 20, y0 - 12),
         false},
        {"cross above the nut", 0x0020, 2, QRect(x0 + 40 - 6, y0 - 20, 14, 14), QPoint(x0 + 40, y0 + 11), false},
        {"a mark at the last fret shown is left out", 0x0015, 3, QRect(), QPoint(x0 + 60, y0 + 99), false},
    };
    for (const Case& c : cases) {
        Record record(6, 5);
        record.SetWord(c.string, c.word);
        CGuitarChordChunkDrawer drawer(record.bytes, CString(), ChordFont(), 0);
        drawer.SetUnitMode(1);
        ChordScene scene;
        scene.Draw(drawer, 1);
        const QImage& image = scene.Finish();
        const QRect red = bvtest::InkBox(image, image.rect(), IsRed);
        // A null rectangle marks the case that must leave no red anywhere; the checks after this
        // one need a mark to measure.
        if (c.marked.isNull()) {
            EXPECT_TRUE(red.isEmpty()) << c.what;
            continue;
        }
        ASSERT_FALSE(red.isEmpty()) << c.what;
        EXPECT_TRUE(c.marked.adjusted(-1, -1, 1, 1).contains(red)) << c.what << " red " << red.x() << ","
                                                                   << red.y() << " " << red.width() << "x"
                                                                   << red.height();
        // Containment alone would pass for a speck, so the mark must also nearly fill its
        // rectangle.
        EXPECT_GE(red.width(), c.marked.width() - 3) << c.what;
        EXPECT_FALSE(IsRed(image.pixel(c.unmarked))) << c.what;
        const QPoint centre = red.center();
        if (c.whiteCentre)
            EXPECT_EQ(image.pixel(centre), qRgb(255, 255, 255)) << c.what;
        else
            EXPECT_TRUE(IsRed(image.pixel(centre))) << c.what;
    }
}

// The top nibble of the word is the barre's last string, and the word's own place in the record is
// the first. With four strings the grid starts at 200 - 30 = 170, and a last string of 9 is cut
// back to string 3 at x 230.
TEST_F(GuitarChordDrawerTest, BarreSpansItsStringsInItsFretSpace)
{
    struct Case
    {
        const char* what;
        int strings;
        std::uint16_t word;
        int right; // the barre's right end
    };
    const Case cases[] = {
        {"strings 0-5 of six", 6, 0x5180, kX + 50},
        {"a last string beyond the strings ends at the last", 4, 0x9180, kX + 30},
    };
    for (const Case& c : cases) {
        Record record(c.strings, 5);
        record.SetWord(0, c.word);
        CGuitarChordChunkDrawer drawer(record.bytes, CString(), ChordFont(), 0);
        drawer.SetUnitMode(1);
        ChordScene scene;
        scene.Draw(drawer, 1);
        const int x0 = drawer.GetOriginX();
        const QImage& image = scene.Finish();
        const QRect red = bvtest::InkBox(image, image.rect(), IsRed);
        ASSERT_FALSE(red.isEmpty()) << c.what;
        EXPECT_NEAR(red.left(), x0, 1) << c.what;
        EXPECT_NEAR(red.right(), c.right, 1) << c.what;
        // Its ends stand in the middle of the first fret space.
        const int baseline = kY - 88 + 11;
        EXPECT_NEAR(red.bottom(), baseline, 1) << c.what;
        EXPECT_LT(red.top(), baseline - 10) << c.what;
    }
    // A barre that ends where it starts draws nothing.
    Record record(6, 5);
    // Stored on string 2 with 2 as its last string, so the barre has no width.
    record.SetWord(2, 0x2180);
    CGuitarChordChunkDrawer drawer(record.bytes, CString(), ChordFont(), 0);
    drawer.SetUnitMode(1);
    ChordScene scene;
    scene.Draw(drawer, 1);
    const QImage& image = scene.Finish();
    EXPECT_TRUE(bvtest::InkBox(image, image.rect(), IsRed).isEmpty());
}

TEST_F(GuitarChordDrawerTest, BaseFretLabelStandsRightOfTheLastStringAtTheNut)
{
    for (int base : {0, 1, 5}) {
        Record record(6, 5, base);
        CGuitarChordChunkDrawer drawer(record.bytes, CString(), ChordFont(), 0x123456);
        drawer.SetUnitMode(1);
        ChordScene scene;
        scene.Draw(drawer, 1);
        const DrawnText* label = scene.Find("5fr.");
        // Base frets 0 and 1 get no label, and the chord has no name, so no text at all may be
        // drawn.
        if (base <= 1) {
            EXPECT_TRUE(scene.canvas.dc().texts.empty()) << base;
            continue;
        }
        ASSERT_NE(label, nullptr);
        // Five string gaps of 20 and half a gap more: 150 + 110 = 260.
        EXPECT_EQ(label->x, drawer.GetOriginX() + 110);
        EXPECT_EQ(label->y, drawer.GetOriginY());
        EXPECT_EQ(label->align, 24u);
        EXPECT_EQ(label->font.lfHeight, 42); // trunc(20 x 212.8 / 100)
        EXPECT_EQ(label->colour, 0x123456u);
        // The device context gets its text state back.
        EXPECT_EQ(scene.canvas.dc().GetTextAlign(), 0u);
    }
}

TEST_F(GuitarChordDrawerTest, DisplayModesChooseNameAndDiagram)
{
    struct Case
    {
        int mode;
        bool grid;
        bool name;
    };
    const Case cases[] = {{0, true, true}, {1, true, false}, {2, false, true}, {3, false, false}};
    for (const Case& c : cases) {
        Record record(6, 5);
        CGuitarChordChunkDrawer drawer(record.bytes, CString("Am7"), ChordFont(), 0);
        drawer.SetUnitMode(1);
        ChordScene scene;
        scene.context.PushColors(0);
        const int fine = 0x8800C00;
        // Inverts the context's x mapping at scale 5, so that the chord lands on device x 250; the
        // assertion below confirms it.
        const int scoreX = 250 * 100 / 5 - scene.context.GetXOrigin();
        scene.context.DrawGuitarChord(scoreX, fine, 100, drawer, kDrawFullColour, c.mode);
        scene.context.PopColors(1);
        bvtest::ExpectStacksEmpty(scene.context, "chord");
        const int x = scene.context.DeviceX(scoreX);
        ASSERT_EQ(x, 250);
        const int y = scene.context.FinePositionToY(fine);
        bool named = false;
        // Matching part of the name is enough, so the check holds even if the 7 is drawn as a text
        // of its own.
        for (const DrawnText& t : scene.canvas.dc().texts)
            named = named || t.bytes.find("Am") != std::string::npos;
        EXPECT_EQ(named, c.name) << c.mode;
        const QImage& image = scene.Finish();
        // The grid's bottom fret line is at y.
        const bool gridDrawn = !bvtest::RowRuns(image, y, bvtest::IsInk).empty() &&
                               bvtest::IsInk(image.pixel(x - 50, y - 40));
        EXPECT_EQ(gridDrawn, c.grid) << c.mode;
        if (c.mode == 2) {
            // Name only: on the baseline y, centred on the diagram.
            const QRect ink = bvtest::InkBox(image, image.rect());
            ASSERT_FALSE(ink.isEmpty());
            EXPECT_LE(ink.bottom(), y + 3);
            EXPECT_NEAR((ink.left() + ink.right()) / 2.0, x + 1, 6);
        }
        if (c.mode == 0) {
            // Small and above the nut.
            const QRect above = bvtest::InkBox(image, QRect(0, 0, image.width(), y - 88 - 5));
            EXPECT_FALSE(above.isEmpty());
        }
    }
}

// Selection and highlight come before black, and black before full colour; only full colour alone
// gives the chord's own colour, and no flags give the grid colour. Mode 3 shows neither name nor
// diagram, yet the colour and the default sizes are still set.
TEST_F(GuitarChordDrawerTest, TextColourFollowsTheFlagsAndDefaultsAreWritten)
{
    struct Case
    {
        int flags;
        COLORREF text;
    };
    const Case cases[] = {
        {kDrawSelected | kDrawFullColour, kGrid},
        {kDrawHighlighted | kDrawBlack, kGrid},
        {kDrawBlack | kDrawFullColour, 0},
        {kDrawFullColour, 0x00AA00},
        {0, kGrid},
    };
    for (const Case& c : cases) {
        Record record(0, 0);
        CGuitarChordChunkDrawer drawer(record.bytes, CString("G"), ChordFont(), 0x00AA00);
        drawer.SetUnitMode(1);
        ChordScene scene;
        scene.Draw(drawer, 3, c.flags);
        EXPECT_EQ(drawer.GetTextColour(), c.text) << c.flags;
        // No strings or frets: drawn as, and kept as, 6 and 5.
        EXPECT_EQ(record.bytes[kChordRecordStringsAndFrets], 0x65) << c.flags;
    }
}

TEST_F(GuitarChordDrawerTest, TheContextDrawsAChordFromItsDrawingRecord)
{
    GuitarChordDrawing chord;
    chord.strings = 6;
    chord.frets = 5;
    // The label must therefore read 5fr.
    chord.startFret = 0x35; // only the low nibble is the base fret
    chord.codes[1] = 0x0013;
    chord.name = "Am";
    chord.fontFace = "DejaVu Sans";
    chord.fontHeight = -8;
    chord.fontWeight = 700;
    chord.italic = true;
    chord.colour = 0x00AA00;
    chord.flags = kDrawFullColour;
    chord.mode = 0;
    ChordScene scene;
    const int fine = 0x8800C00;
    const int scoreX = 250 * 100 / 5 - scene.context.GetXOrigin();
    scene.context.DrawGuitarChord(scoreX, fine, chord);
    bvtest::ExpectStacksEmpty(scene.context, "chord record");
    const int x = scene.context.DeviceX(scoreX);
    const int y = scene.context.FinePositionToY(fine);
    // As the drawer places it at (x, y): six strings 20 apart centred on x,
    // the nut four fret spaces of 22 above y.
    const int x0 = x - 50;
    const int y0 = y - 88;
    const DrawnText* label = scene.Find("5fr.");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->x, x0 + 110);
    EXPECT_EQ(label->y, y0);
    EXPECT_EQ(label->colour, 0x00AA00u);
    EXPECT_EQ(label->Face(), "DejaVu Sans");
    EXPECT_EQ(label->font.lfWeight, 700);
    EXPECT_EQ(label->font.lfItalic, 1);
    bool named = false;
    for (const DrawnText& t : scene.canvas.dc().texts)
        named = named || t.bytes.find("Am") != std::string::npos;
    EXPECT_TRUE(named);
    const QImage& image = scene.Finish();
    // String 1, third fret space: a filled dot, wider than the string;
    // string 0 shows its line only; nothing above the nut.
    const auto runAt = [&](int px) {
        // Gives the length of the ink run that covers px, or 0. The row lies between the fret
        // lines at 44 and 66 below the nut; on a fret line a single run would join all the
        // strings.
        for (const auto& [start, length] : bvtest::RowRuns(image, y0 + 56, bvtest::IsInk))
            if (px >= start && px < start + length)
                return length;
        return 0;
    };
    EXPECT_GE(runAt(x0 + 20), 8);
    EXPECT_LE(runAt(x0), 3);
    EXPECT_FALSE(bvtest::IsInk(image.pixel(x0 + 20, y0 - 12)));
}
