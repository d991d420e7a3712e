#include "UI/Fonts/NotationFont.h"
#include "support/ScopedGuiApp.h"
#include "support/SourceTree.h"
#include "fontbuilder/glyph_table.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTextStream>

#include <cmath>
#include <map>
#include <set>

namespace {

std::vector<bvfont::GlyphTableRow> NotationGlyphTable()
{
    return bvfont::ReadGlyphTable(bv::test::SourcePath(BV_NOTATION_GLYPH_TABLE));
}

QString NotationChar(int code)
{
    return QString(QChar(0xF000 + code));
}

constexpr int kSpace = 20;

// The notation font at the size where one staff space is kSpace pixels.
QFont NotationFontAt(int space)
{
    QFont font(QString::fromLatin1(bv::kNotationFontFamily));
    font.setPixelSize(static_cast<int>(std::lround(space * 440.0 / 75.0)));
    font.setStyleStrategy(QFont::NoFontMerging);
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

QImage NotationCanvas(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::white);
    return image;
}

bool NotationIsInk(QRgb px)
{
    return qGray(px) < 128;
}

// Rows [top, bottom] and columns [left, right] of dark pixels, or an empty rectangle.
QRect NotationInkBox(const QImage& image, QRect within = QRect())
{
    if (within.isNull())
        within = image.rect();
    int top = INT_MAX, bottom = -1, left = INT_MAX, right = -1;
    for (int y = within.top(); y <= within.bottom(); ++y) {
        for (int x = within.left(); x <= within.right(); ++x) {
            if (NotationIsInk(image.pixel(x, y))) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    if (bottom < 0)
        return QRect();
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// The room either side of an accidental's ink, in pixels at kSpace: 0.15 of a
// space for the accidentals of notes, 0.1 for the small ones; none for the
// other codes.
double AccidentalRoom(int code)
{
    if (code == 0x72 || (code >= 0x73 && code <= 0x76) || (code >= 0xA0 && code <= 0xA4))
        return 0.15 * kSpace;
    if (code >= 0xA5 && code <= 0xAE)
        return 0.1 * kSpace;
    return 0.0;
}

class NotationFontTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(bv::RegisterNotationFonts()); }
    bvtest::ScopedGuiApp app;
};

} // namespace

TEST_F(NotationFontTest, ResourcesCarryBothFamiliesAndTheLicence)
{
    const struct
    {
        const char* path;
        const char* family;
    } fonts[] = {{bv::kNotationFontPath, bv::kNotationFontFamily},
                 {bv::kNotationCompanionFontPath, bv::kNotationCompanionFontFamily}};
    const auto table = NotationGlyphTable();
    ASSERT_GE(table.size(), 116u);
    for (const auto& f : fonts) {
        QFile file(QString::fromLatin1(f.path));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << f.path;
        QRawFont raw(file.readAll(), 40);
        ASSERT_TRUE(raw.isValid()) << f.path;
        EXPECT_EQ(raw.familyName(), QString::fromLatin1(f.family));
        for (const auto& row : table)
            EXPECT_TRUE(raw.supportsCharacter(char32_t(0xF000 + row.code)))
                << f.family << " lacks code " << std::hex << row.code;
    }
    QFontMetrics metrics(NotationFontAt(kSpace));
    for (const auto& row : table)
        EXPECT_TRUE(metrics.inFontUcs4(0xF000 + row.code)) << std::hex << row.code;
    QFile licence(QStringLiteral(":/fonts/Noterra-LICENSE.txt"));
    ASSERT_TRUE(licence.open(QIODevice::ReadOnly));
    EXPECT_TRUE(licence.readAll().contains("OFL-1.1"));
}

TEST_F(NotationFontTest, EveryCodeLeavesInkAndNoTwoLookAlike)
{
    const auto table = NotationGlyphTable();
    ASSERT_FALSE(table.empty());
    const QFont font = NotationFontAt(kSpace);
    QFontMetrics metrics(font);
    std::map<QByteArray, int> seen;
    constexpr int kCell = 260, kBaseline = 160;
    for (const auto& row : table) {
        QImage image = NotationCanvas(kCell, kCell);
        {
            QPainter p(&image);
            p.setFont(font);
            p.setPen(Qt::black);
            p.drawText(QPointF(60, kBaseline), NotationChar(row.code));
        }
        const QRect ink = NotationInkBox(image);
        EXPECT_FALSE(ink.isNull()) << "no ink for code " << std::hex << row.code;
        const QByteArray key(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
        auto [it, fresh] = seen.emplace(key, row.code);
        EXPECT_TRUE(fresh) << std::hex << row.code << " renders like " << it->second;
        // Alignment on the right and centre uses the advance: it spans the
        // ink, and an accidental's the room either side that keeps it clear
        // of its head.
        EXPECT_NEAR(metrics.horizontalAdvance(NotationChar(row.code)) - 2 * AccidentalRoom(row.code), ink.width(), 3.0)
            << std::hex << row.code;
    }
}

TEST_F(NotationFontTest, TheBuildDrewTheContactSheet)
{
    const QImage sheet(bv::test::BuildPath(BV_CONTACT_SHEET_PATH));
    ASSERT_FALSE(sheet.isNull());
    EXPECT_EQ(sheet.width(), 12 * 260);
    EXPECT_EQ(sheet.height(), static_cast<int>((NotationGlyphTable().size() + 11) / 12) * 260);
}

namespace {

// A treble staff: lines at top + i * space, i = 0 (top) .. 4 (bottom).
struct NotationStaff
{
    int top = 60;
    int space = kSpace;
    int LineY(int i) const { return top + i * space; }
    // Staff step: 0 the bottom line, counting half-spaces upward.
    int StepY(int step) const { return LineY(4) - step * space / 2; }
};

} // namespace

TEST_F(NotationFontTest, ScaleHeadsSitOnTheirLinesAndSpaces)
{
    const NotationStaff staff;
    const QFont font = NotationFontAt(staff.space);
    QFontMetrics metrics(font);
    const int headAdvance = metrics.horizontalAdvance(NotationChar(0x4D));
    // C4 .. C5 in quarter notes: steps -2 .. 5 relative to the bottom line (E4).
    for (int step = -2; step <= 5; ++step) {
        QImage image = NotationCanvas(200, 240);
        const int x = 50;
        const int y = staff.StepY(step);
        {
            QPainter p(&image);
            p.setFont(font);
            p.setPen(Qt::black);
            // The head's baseline, as the drawing code places it.
            p.drawText(QPoint(x, y + (staff.space + 1) / 2 + 1), NotationChar(0x4D));
        }
        const QRect ink = NotationInkBox(image);
        ASSERT_FALSE(ink.isNull());
        const double centre = (ink.top() + ink.bottom()) / 2.0;
        EXPECT_NEAR(centre, y, 1.5) << "step " << step;
        EXPECT_NEAR(ink.height(), staff.space, 4) << "step " << step;
        // The stem of an up-stem note stands at the head's right side: the
        // drawing code puts it at x + advance - stem width.
        EXPECT_NEAR(ink.right() + 1, x + headAdvance, 1.5) << "step " << step;
        EXPECT_NEAR(ink.left(), x, 1.5) << "step " << step;
    }
}

TEST_F(NotationFontTest, WholeRestHangsFromTheFourthLineAndHalfRestSitsOnTheMiddle)
{
    const NotationStaff staff;
    const QFont font = NotationFontAt(staff.space);
    const int middle = staff.LineY(2);
    const struct
    {
        int code;
        int baseline;
        bool hangs; // ink top at the line, else ink bottom at the line
        int line;
    } rests[] = {
        {0x61, middle - staff.space, true, staff.LineY(1)},
        {0x63, middle, false, staff.LineY(2)},
    };
    for (const auto& r : rests) {
        QImage image = NotationCanvas(200, 240);
        {
            QPainter p(&image);
            p.setFont(font);
            p.setPen(Qt::black);
            p.drawText(QPoint(50, r.baseline), NotationChar(r.code));
        }
        const QRect ink = NotationInkBox(image);
        ASSERT_FALSE(ink.isNull());
        if (r.hangs)
            EXPECT_NEAR(ink.top(), r.line, 1.5);
        else
            EXPECT_NEAR(ink.bottom() + 1, r.line, 1.5);
        EXPECT_GT(ink.width(), staff.space);
    }
}

// Heads are as wide as the layout leaves room for: 81/64 of a space (the
// measure's head width, 9/8 of a space, times 9/8), half that for the small
// head, and whole and breve heads 13/8 so that their ledger lines (7/4 of a
// space each way, 9/8 cut off the empty side) centre on them. The recognition
// kit's copies keep the engraved widths, wider than the layout's.
TEST_F(NotationFontTest, HeadsAreAsWideAsTheLayoutsHeads)
{
    const QFont font = NotationFontAt(kSpace);
    const struct
    {
        int code;
        double spaces;
        int engravedCode; // 0: none
    } heads[] = {
        {0x4D, 81.0 / 64, 0xE3}, {0x4F, 81.0 / 64, 0xE2}, {0xC4, 81.0 / 64, 0xE4}, {0xC5, 81.0 / 64, 0xE5},
        {0xC6, 81.0 / 64, 0xE6}, {0xC7, 81.0 / 64, 0xE7}, {0xC8, 81.0 / 64, 0xE8}, {0x44, 13.0 / 8, 0xE1},
        {0x45, 13.0 / 8, 0xE0},  {0x5B, 81.0 / 128, 0},
    };
    auto inkOf = [&](int code) {
        QImage image = NotationCanvas(200, 200);
        {
            QPainter p(&image);
            p.setFont(font);
            p.setPen(Qt::black);
            p.drawText(QPoint(50, 120), NotationChar(code));
        }
        return NotationInkBox(image);
    };
    for (const auto& head : heads) {
        const QRect ink = inkOf(head.code);
        ASSERT_FALSE(ink.isNull()) << std::hex << head.code;
        EXPECT_NEAR(ink.width(), head.spaces * kSpace, 1.0) << std::hex << head.code;
        if (head.engravedCode != 0) {
            const QRect engraved = inkOf(head.engravedCode);
            EXPECT_EQ(engraved.height(), ink.height()) << std::hex << head.code;
            EXPECT_GE(engraved.width(), ink.width()) << std::hex << head.code;
        }
    }
}

// An accidental is drawn right-aligned where the head's column begins (a
// lone note's sign ends at the note's x): its advance leaves room right of
// its ink, so the sign does not touch the head; centred (key signatures,
// ornaments) its ink stays centred.
TEST_F(NotationFontTest, AccidentalsDrawnRightAlignedKeepClearOfTheirHead)
{
    const QFont font = NotationFontAt(kSpace);
    QFontMetrics metrics(font);
    for (const int code : {0x72, 0x73, 0x74, 0x75, 0x76, 0xA0, 0xA4, 0xA5, 0xA9, 0xAE}) {
        QImage image = NotationCanvas(200, 200);
        const int right = 150;
        {
            QPainter p(&image);
            p.setFont(font);
            p.setPen(Qt::black);
            p.drawText(QPoint(right - metrics.horizontalAdvance(NotationChar(code)), 120), NotationChar(code));
        }
        const QRect ink = NotationInkBox(image);
        ASSERT_FALSE(ink.isNull()) << std::hex << code;
        EXPECT_GE(right - (ink.right() + 1), AccidentalRoom(code) - 1.0) << std::hex << code;
        EXPECT_LE(right - (ink.right() + 1), AccidentalRoom(code) + 1.0) << std::hex << code;
        QImage centred = NotationCanvas(200, 200);
        {
            QPainter p(&centred);
            p.setFont(font);
            p.setPen(Qt::black);
            p.drawText(QPointF(100 - metrics.horizontalAdvance(NotationChar(code)) / 2.0, 120), NotationChar(code));
        }
        const QRect centredInk = NotationInkBox(centred);
        EXPECT_NEAR((centredInk.left() + centredInk.right() + 1) / 2.0, 100.0, 1.0) << std::hex << code;
    }
}
