// The drawing context: state colours, font roles, page and staff geometry,
// staff-position conversions and the four stacks.
#include "ScoreDrawTestSupport.h"

#include "Score/Model/Properties.h"

#include <QFont>
#include <QFontInfo>
#include <QFontMetrics>

#include <climits>
#include <utility>

using namespace bv;
using bvtest::Canvas;
using bvtest::DrawingTest;
using bvtest::LayoutKeys;
using bvtest::StaffRowSetup;

namespace {

// Installs an application properties owner for one test and removes it again.
class ScopedApp
{
public:
    ScopedApp()
    {
        m_previous = std::exchange(GetGlobalApp(), &owner);
        owner.CreateSettingSet(false);
        owner.CreateOptionSet(false);
    }
    ~ScopedApp() { GetGlobalApp() = m_previous; }
    ScopedApp(const ScopedApp&) = delete;
    ScopedApp& operator=(const ScopedApp&) = delete;

    IPropertiesOwner owner;

private:
    IPropertiesOwner* m_previous = nullptr;
};

// The document settings of the text symbols with their factory values.
void RegisterTextSymbolSettings(IPropertiesOwner& doc)
{
    doc.CreateOptionSet(false);
    const struct
    {
        UINT first;
        const char* face;
        bool bold, italic;
    } groups[] = {{8256, "Times New Roman", true, true}, {8262, "Times New Roman", true, true},
                  {8268, "Times New Roman", true, true}, {8274, "Times New Roman", true, true},
                  {8280, "Times New Roman", true, true}, {8286, "Times New Roman", false, true},
                  {8293, "Arial", false, false}};
    for (const auto& g : groups) {
        doc.RegisterString(g.first, false, CString(g.face), false);
        doc.RegisterBool(g.first + 1, false, g.bold);
        doc.RegisterBool(g.first + 2, false, g.italic);
        doc.RegisterBool(g.first + 3, false, false);
        doc.RegisterInt(g.first + 4, false, 100);
    }
    doc.RegisterString(8213, false, CString("Times New Roman"), false);
    doc.RegisterInt(8214, false, 100);
    doc.RegisterString(8197, false, CString("Arial"), false);
    doc.RegisterBool(8198, false, false);
    doc.RegisterBool(8200, false, false);
    doc.RegisterInt(8201, false, 100);
}

} // namespace

// ---------------------------------------------------------------------------
// State colours

TEST(ScoreStateColour, FlagsVoicesAndBlendingWithFactoryColours)
{
    ScoreDrawContext context;
    const struct
    {
        int voice;
        int flags;
        COLORREF given;
        bool colouredVoices;
        COLORREF expected;
    } cases[] = {
        {-1, 0, 0, true, 0x00AAAAAA},                       // default colour, faded
        {-1, kDrawFullColour, 0, true, 0x000000},           // default colour as it is
        {2, kDrawBlack | kDrawSelected | 0x40, 0x123456, true, 0}, // black overrides all
        {1, kDrawFullColour, 0, true, 0x0000CC},            // second voice
        {1, 0, 0, true, 0x00AAAAEE},                        // second voice, faded per byte
        {1, kDrawHidden | kDrawFullColour, 0, true, 0x9999FF}, // hidden second voice
        {1, kDrawHidden | kDrawFullColour, 0, false, 0x999999}, // coloured voices off: hidden role
        {1, kDrawFullColour, 0, false, 0x000000},           // coloured voices off: default colour
        {-1, kDrawSelected, 0, true, 0x0BADBF},              // selection is never faded
        {-1, kDrawHighlightedEvent | kDrawFullColour, 0, true, 0x0AD500},
        {-1, kDrawBackground | kDrawSelected, 0, true, 0xFFFFFF}, // background before selection
        {-1, kDrawExplicitColour | kDrawFullColour, 0x123456, true, 0x123456},
        {-1, kDrawSlurColour | kDrawFullColour, 0, true, 0xA44142},
        {7, kDrawFullColour, 0, true, 0x000000},            // no such voice: default colour
        {9, kDrawHidden | kDrawFullColour, 0, true, 0x999999},
    };
    for (const auto& c : cases) {
        context.SetColouredVoices(c.colouredVoices);
        EXPECT_EQ(context.GetStateColor(c.voice, c.flags, c.given), c.expected)
            << std::hex << "voice " << c.voice << " flags " << c.flags;
    }
}

TEST_F(DrawingTest, AttachLoadsTheColoursFromTheApplicationOptions)
{
    ScopedApp app;
    app.owner.RegisterDword(1552, false, 0xFFFFFF); // default colour white
    app.owner.RegisterDword(1566, false, 0x000000); // page background black
    app.owner.RegisterDword(1555, false, 0x123456);
    ScoreDrawContext context;
    Canvas canvas(10, 10);
    context.Attach(&canvas.dc(), false, false);
    EXPECT_EQ(context.GetStateColor(-1, 0, 0), 0x00555555u);
    EXPECT_EQ(context.GetStateColor(1, kDrawFullColour, 0), 0x123456u);
    // A colour the options do not hold keeps its factory value.
    EXPECT_EQ(context.GetStateColor(-1, kDrawSelected, 0), 0x0BADBFu);
    context.Detach();
}

TEST(ScoreStateColour, ColouredVoicesFollowSetting160)
{
    EXPECT_TRUE(ScoreDrawContext::ColouredVoicesFromSettings()) << "without settings";
    ScopedApp app;
    app.owner.CreateSettingSet(false); // registrations go to the settings set
    app.owner.RegisterDword(160, false, 0);
    EXPECT_FALSE(ScoreDrawContext::ColouredVoicesFromSettings());
    app.owner.SetSettingDword(160, 2);
    EXPECT_TRUE(ScoreDrawContext::ColouredVoicesFromSettings());
}

// ---------------------------------------------------------------------------
// Font roles

TEST_F(DrawingTest, RoleHeightsFollowTheirFormulas)
{
    IPropertiesOwner doc;
    RegisterTextSymbolSettings(doc);
    const struct
    {
        int S, T;
        double scale;
        int role;
        int height;
    } cases[] = {
        {12, 12, 100.0, 0, 70},   // the tempo control's notation font
        {12, 12, 100.0, 3, 38},   // and its " = %d  "
        {75, 12, 100.0, 15, 144}, // ottava: (100 x 240 / 100 x 60 + 50) / 100
        {12, 75, 100.0, 4, 120},  // measure numbers from T
        {12, 75, 100.0, 9, 200},
        {75, 12, 100.0, 7, 308},
        {75, 12, 100.0, 1, 576},
        {12, 12, 75.5, 16, 1072}, // C = trunc(75.5 x 16 / 3) = 402
        {12, 12, 75.5, 18, 804},
        {12, 12, 75.5, 17, 2186},
        {12, 12, 75.5, 19, 1640},
    };
    for (const auto& c : cases) {
        ScoreDrawContext context;
        context.SetStyleOwner(&doc);
        Canvas canvas(10, 10);
        context.PrepareFonts(&canvas.dc(), c.S, c.T, c.scale);
        context.SelectFontRole(c.role);
        EXPECT_EQ(context.GetFontRoleHeight(c.role), c.height) << "role " << c.role;
        ASSERT_TRUE(context.IsFontRoleCreated(c.role));
        EXPECT_EQ(canvas.dc().GetCurrentFont(), context.GetFontRoleFont(c.role));
        EXPECT_EQ(canvas.dc().GetCurrentFont()->m_logFont.lfHeight, c.height);
        context.DestroyFonts();
    }
}

TEST_F(DrawingTest, RoleFacesStylesAndCharacterSets)
{
    IPropertiesOwner doc;
    RegisterTextSymbolSettings(doc);
    doc.SetOptionBool(8296, TRUE); // measure numbers underlined
    ScoreDrawContext context;
    context.SetStyleOwner(&doc);
    Canvas canvas(10, 10);
    context.PrepareFonts(&canvas.dc(), 20, 20, 100.0);
    const struct
    {
        int role;
        const char* face;
        int weight;
        int italic;
        int underline;
        int charset;
    } cases[] = {
        {0, kNotationFontFamily, 0, 0, 0, 2},  {2, "Times New Roman", 700, 1, 0, 1},
        {4, "Arial", 0, 0, 1, 1},               {5, "Arial", 700, 0, 0, 1},
        {9, "Times New Roman", 700, 1, 0, 1},  {11, "Times New Roman", 0, 1, 0, 1},
        {13, "Arial", 700, 0, 0, 1},            {14, "Arial", 0, 0, 0, 1},
        {15, "Times New Roman", 700, 1, 0, 1}, {17, kNotationFontFamily, 0, 0, 0, 2},
        {20, "Arial", 700, 1, 0, 1},
    };
    for (const auto& c : cases) {
        context.SelectFontRole(c.role);
        const LOGFONT& lf = canvas.dc().GetCurrentFont()->m_logFont;
        EXPECT_STREQ(lf.lfFaceName, c.face) << "role " << c.role;
        EXPECT_EQ(lf.lfWeight, c.weight) << "role " << c.role;
        EXPECT_EQ(lf.lfItalic, c.italic) << "role " << c.role;
        EXPECT_EQ(lf.lfUnderline, c.underline) << "role " << c.role;
        EXPECT_EQ(lf.lfCharSet, c.charset) << "role " << c.role;
    }
    context.DestroyFonts();
}

TEST_F(DrawingTest, AMissingSizeSettingGivesANegativeHeightStoredAsItsMagnitude)
{
    IPropertiesOwner doc;
    doc.CreateOptionSet(false); // none of the text-symbol settings
    ScoreDrawContext context;
    context.SetStyleOwner(&doc);
    Canvas canvas(10, 10);
    context.PrepareFonts(&canvas.dc(), 75, 750, 100.0);
    context.SelectFontRole(4); // -1 x (750 x 120 / 75) / 100
    EXPECT_EQ(canvas.dc().GetCurrentFont()->m_logFont.lfHeight, -12);
    EXPECT_EQ(context.GetFontRoleHeight(4), 12);
    context.SelectFontRole(1); // the notation roles keep the sign
    EXPECT_EQ(context.GetFontRoleHeight(1), -5);
    context.DestroyFonts();
}

TEST_F(DrawingTest, WithoutAStyleOwnerRolesFallBackAndNeverReadSettings)
{
    ScoreDrawContext context; // a standalone cache, as the tempo control builds it
    Canvas canvas(10, 10);
    context.PrepareFonts(&canvas.dc(), 12, 12, 100.0);
    // Roles 6, 9, 10, 11, 15, 16, 18 take role 2; 7 and 8 take role 4.
    for (int role : {6, 9, 10, 11, 15, 16, 18}) {
        context.SelectFontRole(role);
        EXPECT_EQ(canvas.dc().GetCurrentFont(), context.GetFontRoleFont(2)) << role;
        EXPECT_FALSE(context.IsFontRoleCreated(role)) << role;
    }
    const LOGFONT& two = context.GetFontRoleFont(2)->m_logFont;
    EXPECT_STREQ(two.lfFaceName, "Times New Roman");
    EXPECT_EQ(two.lfWeight, 700);
    EXPECT_EQ(two.lfItalic, 1);
    for (int role : {7, 8}) {
        context.SelectFontRole(role);
        EXPECT_EQ(canvas.dc().GetCurrentFont(), context.GetFontRoleFont(4)) << role;
    }
    // The roles that read the owner's settings use their factory values.
    const struct
    {
        int role;
        int height;
        const char* face;
    } defaults[] = {{1, 12 * 576 / 75, kNotationFontFamily},
                    {4, 12 * 120 / 75, "Arial"},
                    {17, (100 * 16 / 3) * 408 / 75, kNotationFontFamily},
                    {19, (100 * 16 / 3) * 306 / 75, kNotationFontFamily}};
    for (const auto& d : defaults) {
        context.SelectFontRole(d.role);
        EXPECT_EQ(context.GetFontRoleHeight(d.role), d.height) << d.role;
        EXPECT_STREQ(canvas.dc().GetCurrentFont()->m_logFont.lfFaceName, d.face) << d.role;
    }
    EXPECT_EQ(context.GetFontRoleFont(4)->m_logFont.lfWeight, 0);
    context.DestroyFonts();
    EXPECT_NE(canvas.dc().GetCurrentFont(), context.GetFontRoleFont(4)) << "the context's font left selected";
}

TEST_F(DrawingTest, PrepareFontsKeepsTheFontsWhileNothingChanges)
{
    ScoreDrawContext context;
    Canvas canvas(10, 10);
    Canvas other(10, 10);
    auto makeAll = [&]() {
        for (int role : {0, 2, 3, 5, 12, 13, 14, 20})
            context.SelectFontRole(role);
    };
    auto created = [&]() {
        int n = 0;
        for (int role = 0; role < kFontRoleCount; ++role)
            n += context.IsFontRoleCreated(role) ? 1 : 0;
        return n;
    };
    // A fractional scale keeps its fonts too: the scale is compared as given.
    for (double scale : {100.0, 75.5, 1.10995}) {
        context.PrepareFonts(&canvas.dc(), 12, 10, scale);
        makeAll();
        const long made = context.GetFontsMade();
        context.PrepareFonts(&canvas.dc(), 12, 10, scale);
        makeAll();
        EXPECT_EQ(created(), 8) << scale;
        EXPECT_EQ(context.GetFontsMade(), made) << "fonts rebuilt at scale " << scale;
    }
    EXPECT_EQ(context.GetWholeScale(), 1);
    // Any one change drops all the fonts.
    const struct
    {
        CDC* dc;
        int S, T;
        double scale;
    } changes[] = {{&canvas.dc(), 12, 11, 1.10995},
                   {&canvas.dc(), 13, 11, 1.10995},
                   {&canvas.dc(), 13, 11, 1.2},
                   {&other.dc(), 13, 11, 1.2}};
    for (const auto& c : changes) {
        makeAll();
        context.PrepareFonts(c.dc, c.S, c.T, c.scale);
        EXPECT_EQ(created(), 0);
    }
    context.PrepareFonts(&canvas.dc(), 12, 12, 75.5);
    EXPECT_EQ(context.GetWholeScale(), 75);
    EXPECT_EQ(context.GetChordTextSize(), 402);
    EXPECT_EQ(canvas.dc().GetBkMode(), TRANSPARENT);
    EXPECT_EQ(canvas.dc().GetTextAlign(), 24u);
    context.DestroyFonts();
}

TEST_F(DrawingTest, AttachDropsTheFontsAndDetachGivesTheDeviceItsFontBack)
{
    ScoreDrawContext context;
    Canvas canvas(10, 10);
    CFont* before = canvas.dc().GetCurrentFont();
    context.Attach(&canvas.dc(), false, false);
    context.PrepareFonts(&canvas.dc(), 12, 12, 100.0);
    context.SelectFontRole(0);
    EXPECT_TRUE(context.IsFontRoleCreated(0));
    context.Detach();
    EXPECT_EQ(canvas.dc().GetCurrentFont(), before);
    EXPECT_EQ(context.GetDC(), nullptr);
    context.Attach(&canvas.dc(), false, false);
    EXPECT_FALSE(context.IsFontRoleCreated(0));
    context.Detach();
}

TEST_F(DrawingTest, TimesNewRomanAndArialResolveToTheLiberationFaces)
{
    // A silent fallback would change every text width.
    const struct
    {
        const char* asked;
        const char* family;
        bool bold, italic;
    } faces[] = {{"Times New Roman", "Liberation Serif", false, false},
                 {"Times New Roman", "Liberation Serif", true, true},
                 {"Arial", "Liberation Sans", false, false},
                 {"Arial", "Liberation Sans", true, false}};
    for (const auto& f : faces) {
        QFont font(QString::fromLatin1(f.asked));
        font.setBold(f.bold);
        font.setItalic(f.italic);
        font.setPixelSize(40);
        const QFontInfo info(font);
        EXPECT_EQ(info.family().toStdString(), f.family) << f.asked;
        EXPECT_EQ(info.bold(), f.bold) << f.asked;
        EXPECT_EQ(info.italic(), f.italic) << f.asked;
        QFont liberation(QString::fromLatin1(f.family));
        liberation.setBold(f.bold);
        liberation.setItalic(f.italic);
        liberation.setPixelSize(40);
        EXPECT_EQ(QFontMetrics(font).horizontalAdvance("Allegretto 1234"),
                  QFontMetrics(liberation).horizontalAdvance("Allegretto 1234"))
            << f.asked;
    }
}

// ---------------------------------------------------------------------------
// Page and staff geometry

TEST(ScoreGeometry, ALineSpacingOfTwoPixelsOrLessIsStoredAsTwo)
{
    const struct
    {
        int lineSpacing;
        double scale;
        int stored;
    } cases[] = {{0, 1.0, 2}, {100, 1.0, 2}, {299, 1.0, 2}, {300, 1.0, 3}, {720, 1.10995, 7}, {720, 100.0, 720}};
    for (const auto& c : cases) {
        ScoreDrawContext context;
        context.SetScale(c.scale);
        LayoutKeys keys;
        StaffRowSetup row;
        row.lineSpacing = c.lineSpacing;
        bvtest::RegisterPageOfRows(context, keys, {row});
        const StaffGeometry* staff = context.GetCurrentStaffGeometry();
        ASSERT_NE(staff, nullptr);
        EXPECT_EQ(staff->lineSpacing, c.stored) << c.lineSpacing << " at " << c.scale;
        EXPECT_DOUBLE_EQ(staff->lineSpacingExact, c.lineSpacing * c.scale / 100.0);
    }
}

TEST(ScoreGeometry, RegistrationSetsTheOriginAndAdvancesTheYCursor)
{
    ScoreDrawContext context;
    context.SetScale(10.0);
    LayoutKeys keys;
    context.ResetGeometry(1);
    context.RegisterPage(keys.Page(0), 20000, 30000, 1500, 1000, 1400, 1300, 700, 300, false);
    EXPECT_EQ(context.GetXOrigin(), 3600 + 1500);
    EXPECT_EQ(context.GetYCursor(), 3600 + 1000 + 700 + 300);
    EXPECT_EQ(context.GetCurrentPage(), 0);
    EXPECT_EQ(context.GetCurrentStaff(), -1);
    const StaffRangeList ranges{{100, 900}};
    context.RegisterStaff(4, keys.Row(0), 250, 800, 180, 600, 2, true, false, true, false, true, ranges, 0x8008,
                          0x8000);
    ASSERT_NE(context.GetCurrentStaffGeometry(), nullptr);
    const StaffGeometry first = *context.GetCurrentStaffGeometry();
    const StaffGeometry* staff = &first;
    EXPECT_EQ(staff->horizontalStart, 3600 + 1500 + 250);
    EXPECT_EQ(staff->topLineY, (3600 + 1000 + 700 + 300 + 800) / 10);
    EXPECT_EQ(staff->lineSpacing, 18);
    EXPECT_EQ(staff->spaceAbove, 80);
    EXPECT_EQ(staff->spaceBelow, 60);
    EXPECT_EQ(staff->rowsInLine, 2);
    EXPECT_EQ(staff->staffNumber, 4);
    EXPECT_EQ(staff->flags, kStaffFirstInLine | kStaffJoinsAbove);
    EXPECT_TRUE(staff->ranged);
    ASSERT_EQ(staff->ranges.size(), 1u);
    EXPECT_EQ(context.GetYCursor(), 3600 + 1000 + 700 + 300 + 800 + 600 + 180 * 8 / 2);
    context.RegisterStaff(5, keys.Row(1), 0, 100, 180, 100, 2, false, true, false, true, false, {}, 0x8008, 0x8000);
    context.SetCurrentObject(keys.Row(1));
    EXPECT_EQ(context.GetCurrentStaffGeometry()->flags, kStaffLastInLine | kStaffMayPassThrough);
    EXPECT_EQ(context.GetStaffHeightOf(keys.Row(1)), 4 * 18);
    const CPoint origin = context.GetStaffOrigin(keys.Row(0));
    EXPECT_EQ(origin.x, 360 + 10);
    EXPECT_EQ(origin.y, staff->topLineY - 80);
    // An object never registered becomes page 0, staff 0.
    int stranger = 0;
    context.SetCurrentObject(&stranger);
    EXPECT_EQ(context.GetCurrentPage(), 0);
    EXPECT_EQ(context.GetCurrentStaff(), 0);
    EXPECT_EQ(context.GetCurrentObject(), &stranger);
}

TEST(ScoreGeometry, PagesArePlacedByTheArrangementMode)
{
    constexpr int W = 20000, H = 30000, gap = 3 * 457;
    const struct
    {
        int mode;
        bool firstStartsRow;
        CPoint origins[3];
    } cases[] = {
        {0, false, {{3600, 3600}, {3600 + gap + W, 3600}, {3600 + 2 * (gap + W), 3600}}},
        {1, false, {{3600, 3600}, {3600, 3600 + gap + H}, {3600, 3600 + 2 * (gap + H)}}},
        {3, false, {{3600, 3600}, {3600, 3600 + gap + H}, {3600, 3600 + 2 * (gap + H)}}},
        {2, false, {{3600, 3600}, {3600 + gap + W, 3600}, {3600, 3600 + gap + H}}},
        {2, true, {{3600, 3600}, {3600, 3600 + gap + H}, {3600 + gap + W, 3600 + gap + H}}},
        {4, false, {{0, 0}, {0, 0}, {0, 0}}},
    };
    for (const auto& c : cases) {
        ScoreDrawContext context;
        LayoutKeys keys;
        context.ResetGeometry(c.mode);
        for (int i = 0; i < 3; ++i)
            context.RegisterPage(keys.Page(i), W, H, 0, 0, 0, 0, 0, 0, i == 0 && c.firstStartsRow);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(context.GetPageOrigin(i).x, c.origins[i].x) << "mode " << c.mode << " page " << i;
            EXPECT_EQ(context.GetPageOrigin(i).y, c.origins[i].y) << "mode " << c.mode << " page " << i;
        }
        int right = 0, bottom = 0;
        for (const CPoint& p : c.origins) {
            right = std::max<int>(right, p.x + W);
            bottom = std::max<int>(bottom, p.y + H);
        }
        EXPECT_EQ(context.GetExtentWidth(), right) << c.mode;
        EXPECT_EQ(context.GetExtentHeight(), bottom) << c.mode;
    }
}

TEST(ScoreGeometry, PageRectanglesAndLookups)
{
    ScoreDrawContext context;
    context.SetScale(1.5);
    LayoutKeys keys;
    context.ResetGeometry(0);
    context.RegisterPage(keys.Page(0), 20001, 30001, 0, 0, 0, 0, 0, 0, false);
    context.RegisterPage(keys.Page(1), 20001, 30001, 0, 0, 0, 0, 0, 0, false);
    const CRect r = context.GetPageRect(1);
    const int left = 3600 + 3 * 457 + 20001;
    EXPECT_EQ(r.left, static_cast<int>(left * 1.5 / 100));
    EXPECT_EQ(r.right, static_cast<int>((left + 20001) * 1.5 / 100));
    EXPECT_EQ(r.bottom, static_cast<int>((3600 + 30001) * 1.5 / 100));
    const CRect shadow = context.GetPageShadowRect(1);
    EXPECT_EQ(shadow.right, static_cast<int>(457 * 1.5 / 100) + r.right + 1);
    EXPECT_EQ(shadow.bottom, static_cast<int>(457 * 1.5 / 100) + r.bottom + 1);
    for (int bad : {-1, 2, 1000}) {
        EXPECT_TRUE(context.GetPageRect(bad).IsRectNull()) << bad;
        EXPECT_TRUE(context.GetPageShadowRect(bad).IsRectNull()) << bad;
        EXPECT_EQ(context.GetPageOriginChecked(bad), CPoint(0, 0)) << bad;
    }
    EXPECT_EQ(context.FindPage(CPoint(3600, 3600)), 0);
    EXPECT_EQ(context.FindPage(CPoint(3600 + 20000, 3600 + 100)), 0);
    EXPECT_EQ(context.FindPage(CPoint(3600 + 20001, 3600 + 100)), -1) << "right edge is outside";
    EXPECT_EQ(context.FindPage(CPoint(left, 3600 + 30000)), 1);
    EXPECT_EQ(context.FindPage(CPoint(left, 3600 + 30001)), -1) << "bottom edge is outside";
}

TEST(ScoreGeometry, TextSpacingAveragesTheStavesBetweenTheSmallestAndTheLargest)
{
    const struct
    {
        std::vector<int> spacings; // score units at scale 100: pixels
        int expected;
    } cases[] = {{{10, 10, 10}, 10}, {{8, 10, 11, 12}, 10}, {{8, 12}, 8}, {{12}, 12}, {{}, INT_MAX}};
    for (const auto& c : cases) {
        ScoreDrawContext context;
        LayoutKeys keys;
        std::vector<StaffRowSetup> rows;
        for (int s : c.spacings) {
            StaffRowSetup row;
            row.lineSpacing = s;
            rows.push_back(row);
        }
        bvtest::RegisterPageOfRows(context, keys, rows);
        EXPECT_EQ(context.GetTextSpacing(), c.expected);
    }
}

namespace {

// Two staves at scale 100: staff 0 top line at 100 + 1800 + 3600, spacing 20.
struct TwoStaves
{
    TwoStaves()
    {
        StaffRowSetup a, b;
        a.lineSpacing = b.lineSpacing = 20;
        a.spaceAbove = b.spaceAbove = 30;
        a.spaceBelow = b.spaceBelow = 40;
        bvtest::RegisterPageOfRows(context, keys, {a, b});
        top0 = context.GetPageGeometry(0)->staves[0].topLineY;
        top1 = context.GetPageGeometry(0)->staves[1].topLineY;
    }
    ScoreDrawContext context;
    LayoutKeys keys;
    int top0 = 0;
    int top1 = 0;
};

} // namespace

TEST(ScoreConversions, PositionsToYOnTheirStavesAndClampedAtThePageEdges)
{
    TwoStaves s;
    EXPECT_EQ(s.top1, s.top0 + 40 + 80 + 30) << "the y cursor moved by the spaces and the staff";
    const struct
    {
        int staff;
        int position;
        int y;
    } cases[] = {
        {0, 0x88008, s.top0},
        {0, 0x88000, s.top0 + 80},
        {0, 0x88007, s.top0 + 10},
        {0, 0x8800B, s.top0 - 30},
        {0, 0x87FFE, s.top0 + 100},
        {0, 0x18008, s.top1},                   // next staff
        {1, 0x208000, s.top0 + 80},             // previous staff
        {0, 0x208008, s.top0 - 30},             // previous of the first: lifted by its space above
        {1, 0x18000, s.top1 + 80 + 40},         // next of the last: lowered by its space below
        {0, 0x88009, s.top0 - 10},
    };
    for (const auto& c : cases) {
        s.context.SetCurrentObject(s.keys.Row(c.staff));
        EXPECT_EQ(s.context.PositionToY(c.position), c.y) << std::hex << c.position;
    }
    // Fine positions: 1/256 of a half-space upward, staff flags moved up by 8 bits.
    s.context.SetCurrentObject(s.keys.Row(0));
    EXPECT_EQ(s.context.FinePositionToY(0x88004 << 8), s.top0 + 40);
    EXPECT_EQ(s.context.FinePositionToY((0x88004 << 8) | 128), s.top0 + 40 - 10 * 128 / 255);
    EXPECT_EQ(s.context.FinePositionToY((0x18004 << 8) | 255), s.top1 + 40 - 10);
    EXPECT_DOUBLE_EQ(s.context.FinePositionToYExact((0x88004 << 8) | 51), s.top0 + 40 - 10.0 * 51 / 255);
}

TEST(ScoreConversions, YToStaffPositionAnswersTheNeighbourStaves)
{
    TwoStaves s;
    const int bottom0 = s.top0 + 80;
    // Half-spaces are 10 pixels; staff 1 lies 150 pixels below staff 0.
    const struct
    {
        int staff;
        int y;
        bool neighbours;
        int hint;
        int expected;
    } cases[] = {
        {0, s.top0, true, 0, 0x88008},
        {0, s.top0 + 41, true, 0, 0x88004},
        {1, s.top1 + 20, true, 0, 0x88006},
        {1, bottom0 - 6, true, 0, 0x208001},        // above the previous staff's bottom line
        {1, bottom0 - 6, false, 0, 0x88010},        // the own staff, far above its lines
        {1, bottom0 + 6, true, 0, 0x8800E},         // below it: the own staff
        {1, bottom0 + 6, true, 0x200000, 0x207FFF}, // a drag from the previous staff stays there
        {0, s.top1 + 6, true, 0, 0x18007},          // below the next staff's top line
        {0, s.top1 - 20, true, 0, 0x87FFB},
        {0, s.top1 - 20, true, 0x10000, 0x1800A},   // a drag from the next staff stays there
    };
    for (const auto& c : cases) {
        s.context.SetCurrentObject(s.keys.Row(c.staff));
        EXPECT_EQ(s.context.YToStaffPosition(c.y, c.neighbours, c.hint), c.expected)
            << "staff " << c.staff << " y " << c.y << " hint " << std::hex << c.hint;
    }
    s.context.SetCurrentObject(s.keys.Row(0));
    EXPECT_EQ(s.context.YToPosition(s.top0 + 35, false, 0), 0x88004 * 256 + 128);
    EXPECT_EQ(s.context.YToPosition(s.top1 - 20, true, 0x10000 << 8), 0x1800A * 256);
    EXPECT_EQ(s.context.YToLinePosition(s.top0 + 25), 0x88006);
    EXPECT_EQ(s.context.YToLinePosition(s.top0 + 31), 0x88004);
    EXPECT_EQ(s.context.YToLinePosition(s.top0 - 35), 0x8800B);
    EXPECT_EQ(s.context.NearestPosition(s.top0 - 26, 0, 0), 0x800B);
    EXPECT_EQ(s.context.NearestPosition(s.top0 + 26, 0, 1), 0x8014);
}

TEST(ScoreConversions, APageWithoutStavesAnswersItsTop)
{
    ScoreDrawContext context;
    context.SetScale(10.0);
    LayoutKeys keys;
    context.ResetGeometry(1);
    context.RegisterPage(keys.Page(0), 20000, 30000, 1000, 1000, 1000, 1000, 0, 0, false);
    const int top = 360;
    EXPECT_EQ(context.PositionToY(0x88004), top);
    EXPECT_EQ(context.PositionToY(0x208004), top);
    EXPECT_EQ(context.FinePositionToY(0x88004 << 8), top);
    EXPECT_DOUBLE_EQ(context.FinePositionToYExact(0x88004 << 8), top);
    EXPECT_EQ(context.YToStaffPosition(500, true, 0), 0x88008);
    EXPECT_EQ(context.YToLinePosition(500), 0x88008);
    EXPECT_EQ(context.NearestPosition(500, 0, 0), 0x8008);
    EXPECT_EQ(context.GetStaffOrigin(keys.Row(0)), CPoint(360 + 10, top));
    EXPECT_EQ(context.GetStaffHeightOf(keys.Row(0)), 0);
    // And with no page at all.
    ScoreDrawContext empty;
    EXPECT_EQ(empty.PositionToY(0x88004), 0);
    EXPECT_EQ(empty.YToPosition(10, true, 0), 0x88008 * 256);
}

TEST(ScoreGeometry, SegmentsWithinTheirOwnWidthOfTheClipBoxAreDrawn)
{
    ScoreDrawContext context; // scale 100: score units are pixels
    context.SetXOrigin(0);
    const RECT clip{100, 0, 300, 100};
    const struct
    {
        int right;
        bool visible;
    } cases[] = {{91, true}, {90, true}, {89, false}, {309, true}, {310, true}};
    for (const auto& c : cases) {
        // A chunk 10 pixels wide.
        const RECT hit{c.right - 10, 0, c.right, 10};
        EXPECT_EQ(context.IsSegmentVisible(&hit, &clip), c.visible) << c.right;
    }
    const RECT left{70, 0, 80, 10};
    EXPECT_FALSE(context.IsSegmentVisible(&left, &clip));
    const RECT right{321, 0, 331, 10};
    EXPECT_FALSE(context.IsSegmentVisible(&right, &clip));
    EXPECT_TRUE(context.IsSegmentVisible(nullptr, &clip));
    EXPECT_TRUE(context.IsSegmentVisible(&right, nullptr));
    // The x origin moves the chunk.
    context.SetXOrigin(-60);
    EXPECT_TRUE(context.IsSegmentVisible(&right, &clip));
}

// ---------------------------------------------------------------------------
// The stacks

TEST_F(DrawingTest, PushesSelectNewObjectsAndPopsRestoreTheOldOnes)
{
    ScoreDrawContext context;
    Canvas canvas(20, 20);
    CDC& dc = canvas.dc();
    context.Attach(&dc, false, false);
    CPen* pen = dc.GetCurrentPen();
    CBrush* brush = dc.GetCurrentBrush();
    const COLORREF text = dc.GetTextColor();
    context.PushObjectColors(kDrawFullColour, 1, 0);
    EXPECT_EQ(context.GetPenDepth(), 1);
    EXPECT_EQ(context.GetBrushDepth(), 1);
    EXPECT_EQ(context.GetTextColorDepth(), 1);
    EXPECT_EQ(dc.GetTextColor(), 0x0000CCu);
    ASSERT_NE(dc.GetCurrentPen(), nullptr);
    LOGPEN lp;
    dc.GetCurrentPen()->GetLogPen(&lp);
    EXPECT_EQ(lp.lopnColor, 0x0000CCu);
    context.PushColors(0x00FF00);
    context.PushRasterOp(R2_NOT);
    EXPECT_EQ(context.GetRasterOpDepth(), 1);
    context.PopRasterOps(1);
    context.PopColors(2);
    bvtest::ExpectStacksEmpty(context, "after the pops");
    EXPECT_EQ(dc.GetCurrentPen(), pen);
    EXPECT_EQ(dc.GetCurrentBrush(), brush);
    EXPECT_EQ(dc.GetTextColor(), text);
    context.PopColors(3); // more pops than pushes do nothing
    bvtest::ExpectStacksEmpty(context, "after extra pops");
    context.Detach();
    // Without a device context nothing is pushed.
    context.PushObjectColors(0, -1, 0);
    context.PushRasterOp(R2_NOT);
    bvtest::ExpectStacksEmpty(context, "unbound");
}

TEST_F(DrawingTest, ThePageIsDrawnWithItsShadowAndTheClipFollowsTheRanges)
{
    ScoreDrawContext context;
    context.SetScale(1.0);
    LayoutKeys keys;
    context.ResetGeometry(1);
    context.RegisterPage(keys.Page(0), 10000, 8000, 0, 1000, 0, 0, 0, 0, false);
    StaffRangeList none;
    context.RegisterStaff(1, keys.Row(0), 0, 1000, 1000, 0, 1, false, false, true, true, false, none, 0x8008, 0x8000);
    Canvas canvas(200, 200);
    context.Attach(&canvas.dc(), false, false);
    context.DrawPage(keys.Page(0), false);
    bvtest::ExpectStacksEmpty(context, "DrawPage");
    // The staff row is current; clip to two ranges and fill the whole canvas.
    context.SetCurrentObject(keys.Row(0));
    context.SetXOrigin(3600);
    context.ClipToStaffRanges({{1000, 2000}, {4000, 4500}});
    context.PushColors(0x0000FF);
    canvas.dc().Rectangle(0, 0, 200, 200);
    context.ResetClip();
    context.ClipToStaffRanges({});
    canvas.dc().Rectangle(0, 0, 200, 200); // an empty range list shows nothing
    context.ResetClip();
    context.PopColors(1);
    context.Detach();
    const QImage& image = canvas.Finish();
    // Paper from 36 to 136 by 36 to 116, the shadow 1 + trunc(457 / 100) = 5 wide.
    EXPECT_EQ(image.pixel(40, 40), qRgb(255, 255, 255));
    EXPECT_TRUE(bvtest::IsInk(image.pixel(36, 60))) << "the paper's outline";
    EXPECT_EQ(image.pixel(137, 60), qRgb(0x88, 0x88, 0x88)) << "the shadow on the right";
    EXPECT_EQ(image.pixel(60, 117), qRgb(0x88, 0x88, 0x88)) << "the shadow below";
    EXPECT_EQ(image.pixel(137, 37), qRgb(255, 255, 255)) << "the shadow starts v below the top";
    // Ranges: device x 46..56 and 76..81, from the top to one pixel below the bottom line.
    const int bottomLine = 56 + 40;
    EXPECT_EQ(image.pixel(50, 10), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(50, bottomLine), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(78, 20), qRgb(255, 0, 0));
    EXPECT_NE(image.pixel(65, 20), qRgb(255, 0, 0)) << "between the ranges";
    EXPECT_NE(image.pixel(50, bottomLine + 3), qRgb(255, 0, 0)) << "below the clip";
    EXPECT_NE(image.pixel(150, 150), qRgb(255, 0, 0));
}
