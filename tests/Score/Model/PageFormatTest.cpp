/*
 * Checks how page formats are chosen, measured, described and stored in score files. The list
 * tests first put a PageOptionsScope in place, since a PageFormatList takes its default paper and
 * templates from the global options as it is constructed. The list then answers a page index by
 * its page type, either from four templates or from the recognised pages. The value tests work on
 * PageFormat objects alone, and the record tests send formats and lists through an EnfStreamWriter
 * and back through a reader. Lengths are in units of 9144 to the inch, which is 360 to the
 * millimetre.
 */
#include "ResourceStrings.h"
#include "Score/Model/EnfStream.h"
#include "Score/Model/PageFormat.h"
#include "Score/Model/Properties.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace bv;

// The application's page options (48, 50, 51) for one test.
class PageOptionsScope
{
public:
    // Registers the three options in an owner of its own and makes that owner the global
    // application. The scope has to exist before a PageFormatList is constructed, because the list
    // reads the options at that moment: with nPaper 7 a new list reports 7 as its default paper.
    PageOptionsScope(int nUnits, int nPaper, int nOrientation)
    {
        res::RegisterResourceStringTable();
        m_owner.CreateOptionSet(false);
        m_owner.RegisterInt(kOptionDisplayUnits, false, nUnits);
        m_owner.RegisterInt(kOptionDefaultPaper, false, nPaper);
        m_owner.RegisterInt(kOptionDefaultOrientation, false, nOrientation);
        // GetGlobalApp hands out a reference to the pointer itself, so the old value must be saved
        // before the next line assigns over it.
        m_pOld = GetGlobalApp();
        GetGlobalApp() = &m_owner;
    }
    // This body runs before m_owner is destroyed, so the global pointer is not left on a dead
    // owner. Nested scopes must end in the reverse order of their start.
    ~PageOptionsScope() { GetGlobalApp() = m_pOld; }
    // A copy would hold the same m_pOld and put it back a second time, possibly while the first
    // scope is still in use.
    PageOptionsScope(const PageOptionsScope&) = delete;
    PageOptionsScope& operator=(const PageOptionsScope&) = delete;

private:
    IPropertiesOwner m_owner;
    // The application that was current before this scope; not owned, just put back.
    IPropertiesOwner* m_pOld = nullptr;
};

PageFormat Named(const char* pszName)
{
    PageFormat format;
    format.name = pszName;
    return format;
}

// Copies the text, so that EXPECT_EQ compares characters rather than pointers and the result
// outlives a temporary format.
std::string NameOf(const PageFormat& format)
{
    return static_cast<const char*>(format.name);
}

// A list whose templates are named T0-T3 and whose recognised formats R0...
PageFormatList ListWithNamedTemplates(int nPageType, int nRecognised)
{
    PageFormatList list;
    // Replaces the templates the constructor chose from the options, so the name alone tells which
    // slot a page was served from.
    for (int slot = 0; slot < 4; ++slot)
        list.SetTemplate(slot, Named(("T" + std::to_string(slot)).c_str()));
    for (int i = 0; i < nRecognised; ++i) {
        list.AddRecognizedPage(PageFormat());
    }
    list.SetPageType(nPageType);
    return list;
}

// --- page of a page index --------------------------------------------------------------------------------------

struct TemplateCase
{
    int pageType;
    std::vector<std::string> names; // pages 0, 1, 2, 3
};

// Loose leaves use T0 throughout, and the header variant differs on page 0 alone. Facing pages
// alternate from the left template T2 on page 0. With a header, T1 takes page 0 and the
// alternation starts one page later, so page 3 is T2 here but T3 without the header.
TEST(PageFormatListTest, PageTypesHandOutTheirTemplates)
{
    PageOptionsScope options(0, 0, 0);
    const TemplateCase cases[] = {
        {PAGETYPE_LOOSE_LEAF, {"T0", "T0", "T0", "T0"}},
        {PAGETYPE_LOOSE_LEAF_HEADER, {"T1", "T0", "T0", "T0"}},
        {PAGETYPE_FACING, {"T2", "T3", "T2", "T3"}},
        {PAGETYPE_FACING_HEADER, {"T1", "T2", "T3", "T2"}},
    };
    for (const TemplateCase& c : cases) {
        PageFormatList list = ListWithNamedTemplates(c.pageType, 0);
        for (int page = 0; page < 4; ++page)
            EXPECT_EQ(NameOf(list.GetPageFormat(page)), c.names[static_cast<std::size_t>(page)])
                << "type " << c.pageType << " page " << page;
    }
}

TEST(PageFormatListTest, SetTemplateStampsTheSlotAndNextPageFormatCountsPages)
{
    PageOptionsScope options(0, 0, 0);
    PageFormatList list = ListWithNamedTemplates(PAGETYPE_FACING_HEADER, 0);
    // Named() sets the name alone; the 2 comes from SetTemplate, which writes the slot index into
    // the format it stores.
    EXPECT_EQ(list.GetTemplate(2).pageSlot, 2);
    list.Rewind();
    EXPECT_EQ(NameOf(list.NextPageFormat()), "T1");
    EXPECT_EQ(NameOf(list.NextPageFormat()), "T2");
    // Rewind puts the counter back to page 0, so the header template comes again and the counter
    // stands at 1 after that single call.
    list.Rewind();
    EXPECT_EQ(NameOf(list.NextPageFormat()), "T1");
    EXPECT_EQ(list.GetPageCounter(), 1);
}

// For this page type the index is clamped to the recognised pages: with three of them, page 7
// gives the third and page -1 the first.
TEST(PageFormatListTest, RecognisedTypesRepeatTheLastFormatAndNameNewPages)
{
    PageOptionsScope options(0, 0, 0);
    PageFormatList list;
    list.SetPageType(PAGETYPE_FROM_RECOGNITION);
    PageFormat first;
    first.width = 50000;
    list.AddRecognizedPage(first);
    PageFormat second;
    second.width = 60000;
    list.AddRecognizedPage(second);
    // The name is made from the position counted from 1, so the format added at index 2 becomes
    // "Recognized page 3".
    list.AddRecognizedPage(PageFormat());
    EXPECT_EQ(NameOf(list.GetRecognized(2)), "Recognized page 3");
    EXPECT_EQ(list.GetPageFormat(1).width, 60000);
    EXPECT_EQ(NameOf(list.GetPageFormat(7)), "Recognized page 3");
    EXPECT_EQ(list.GetPageFormat(-1).width, 50000);
}

// With no recognised page there is no last format to repeat, so both recognised types fall back to
// a default PageFormat, by index as well as through NextPageFormat.
TEST(PageFormatListTest, EmptyRecognisedListGivesADefaultFormatAndIgnoresMarginEdits)
{
    PageOptionsScope options(0, 0, 0);
    for (int nType : {PAGETYPE_FROM_RECOGNITION, PAGETYPE_CENTER_ON_PAGE}) {
        PageFormatList list;
        list.SetPageType(nType);
        EXPECT_EQ(list.GetPageFormat(0), PageFormat()) << nType;
        list.Rewind();
        EXPECT_EQ(list.NextPageFormat(), PageFormat()) << nType;
    }
    PageFormatList list;
    // Growing works by repeating the last format. An empty list has none, so EnsurePage leaves it
    // empty and the margin edit that follows has no page to change.
    list.EnsurePage(3);
    list.AdjustTopMargin(0, 100);
    EXPECT_EQ(list.GetRecognizedCount(), 0);
    PageFormatList unknown;
    // 9 is not one of the known page types; the list answers with a default format instead of
    // picking a template.
    unknown.SetPageType(9);
    EXPECT_EQ(unknown.GetPageFormat(0), PageFormat());
}

// The printed area of the scan keeps its size and is centred on the paper: each margin is half of
// what the paper leaves over. The stored adjustments are added after that, so they shift the
// centred margins.
TEST(PageFormatListTest, CentreOnPagePutsTheRecognisedPageOnStandardPaperWithTheAdjustments)
{
    PageOptionsScope options(0, 0, 0);
    PageFormat scanned;
    scanned.width = 70000;
    scanned.height = 100000;
    scanned.topMargin = 5000;
    scanned.bottomMargin = 5000;
    scanned.leftMargin = 4000;
    scanned.rightMargin = 6000;
    PageFormatList list;
    list.AddRecognizedPage(scanned);
    list.SetPageType(PAGETYPE_CENTER_ON_PAGE);
    list.SetDefaultPaperKind(PAPER_A4);
    list.SetDefaultOrientation(ORIENTATION_PORTRAIT);
    // Adjustments are kept beside the margins of the stored format, which is why they still apply
    // after the paper is changed further down.
    list.AdjustTopMargin(0, 100);
    list.AdjustRightMargin(0, -40);

    PageFormat portrait = list.GetPageFormat(0);
    EXPECT_EQ(portrait.width, kA4Width);
    EXPECT_EQ(portrait.height, kA4Height);
    // The printed width is 70000 - 4000 - 6000 = 60000, and (75600 - 60000) / 2 = 7800. The right
    // margin gets the same 7800 and then its adjustment of -40.
    EXPECT_EQ(portrait.leftMargin, 7800);
    EXPECT_EQ(portrait.rightMargin, 7760);
    // The printed height is 90000, so (106920 - 90000) / 2 = 8460, plus the top adjustment of 100.
    // The bottom has no adjustment and stays at 8460.
    EXPECT_EQ(portrait.topMargin, 8560);
    EXPECT_EQ(portrait.bottomMargin, 8460);
    EXPECT_EQ(portrait.paperKind, PAPER_A4);
    EXPECT_EQ(portrait.orientation, ORIENTATION_PORTRAIT);

    list.SetDefaultPaperKind(PAPER_LEGAL);
    list.SetDefaultOrientation(ORIENTATION_LANDSCAPE);
    PageFormat landscape = list.GetPageFormat(5); // beyond the list: the last, recentred
    EXPECT_EQ(landscape.width, kLegalHeight);
    EXPECT_EQ(landscape.height, kLetterWidth);
    // The scan is taller than this paper, so the result is negative: (77724 - 90000) / 2 = -6138,
    // and -6038 with the adjustment. Centring does not clamp margins at zero.
    EXPECT_EQ(landscape.topMargin, (kLetterWidth + 10000 - 100000) / 2 + 100);
    EXPECT_EQ(landscape.leftMargin, (kLegalHeight + 10000 - 70000) / 2);
    // The stored format keeps its own margins.
    EXPECT_EQ(list.GetRecognized(0).topMargin, 5000);
}

TEST(PageFormatListTest, MarginAdjustmentsGrowTheListToThePage)
{
    PageOptionsScope options(0, 0, 0);
    PageFormatList list;
    PageFormat only;
    only.width = 12345;
    list.AddRecognizedPage(only);
    // Page 2 is beyond the single page, so the list first grows to three by repeating it; width
    // 12345 therefore shows up on page 1 too.
    list.AdjustLeftMargin(2, 250);
    // A second edit adds to the first, 250 + 50 = 300, and does not replace it.
    list.AdjustLeftMargin(2, 50);
    list.AdjustBottomMargin(0, -7);
    ASSERT_EQ(list.GetRecognizedCount(), 3);
    EXPECT_EQ(list.GetRecognized(1).width, 12345);
    // The page filled in between gets the copied size but no adjustment; just the page that was
    // asked for is changed.
    EXPECT_EQ(list.GetRecognized(1).leftAdjustment, 0);
    EXPECT_EQ(list.GetRecognized(2).leftAdjustment, 300);
    EXPECT_EQ(list.GetRecognized(0).bottomAdjustment, -7);
}

// --- default templates ----------------------------------------------------------------------------------------

struct DefaultGroupCase
{
    int paper;
    int orientation;
    std::int32_t width;
    std::int32_t height;
    std::int32_t leftPageLeft; // left margin of the left page (template 2)
    std::int32_t leftPageRight;
};

// The constructor alone fills the templates here; no reset is called. Landscape swaps width and
// height, while the margins of the left page stay those of the same paper in portrait.
TEST(PageFormatListTest, ResetTemplatesTakesTheTableGroupOfTheDefaultPaper)
{
    const DefaultGroupCase cases[] = {
        {PAPER_A4, ORIENTATION_PORTRAIT, 75600, 106920, 6858, 13716},
        {PAPER_LETTER, ORIENTATION_PORTRAIT, 77724, 100584, 6858, 13716},
        {PAPER_LEGAL, ORIENTATION_PORTRAIT, 77724, 128016, 13716, 6858},
        {PAPER_A4, ORIENTATION_LANDSCAPE, 106920, 75600, 6858, 13716},
        {PAPER_LETTER, ORIENTATION_LANDSCAPE, 100584, 77724, 6858, 13716},
        {PAPER_LEGAL, ORIENTATION_LANDSCAPE, 128016, 77724, 13716, 6858},
    };
    for (const DefaultGroupCase& c : cases) {
        // Constructed inside the loop and ahead of the list, so that each list sees the paper and
        // orientation of its own case.
        PageOptionsScope options(0, c.paper, c.orientation);
        PageFormatList list;
        const PageFormat& plain = list.GetTemplate(PAGESLOT_PLAIN);
        EXPECT_EQ(plain.width, c.width) << c.paper << "/" << c.orientation;
        EXPECT_EQ(plain.height, c.height) << c.paper << "/" << c.orientation;
        EXPECT_EQ(plain.paperKind, c.paper);
        EXPECT_EQ(plain.orientation, c.orientation);
        EXPECT_EQ(list.GetTemplate(PAGESLOT_LEFT).leftMargin, c.leftPageLeft) << c.paper << "/" << c.orientation;
        EXPECT_EQ(list.GetTemplate(PAGESLOT_LEFT).rightMargin, c.leftPageRight);
        // The right page mirrors the left one: its left margin equals the right margin of the left
        // page, 13716 for A4 and 6858 for Legal.
        EXPECT_EQ(list.GetTemplate(PAGESLOT_RIGHT).leftMargin, c.leftPageRight);
        EXPECT_EQ(list.GetPageType(), PAGETYPE_LOOSE_LEAF);
    }
}

TEST(PageFormatListTest, DefaultA4PortraitTemplatesCarryTheirNamesAndMargins)
{
    PageOptionsScope options(0, PAPER_A4, ORIENTATION_PORTRAIT);
    PageFormatList list;
    const PageFormat& plain = list.GetTemplate(PAGESLOT_PLAIN);
    EXPECT_EQ(plain.width, 75600);
    EXPECT_EQ(plain.height, 106920);
    for (std::int32_t margin : {plain.topMargin, plain.bottomMargin, plain.leftMargin, plain.rightMargin})
        EXPECT_EQ(margin, 6858);
    EXPECT_EQ(NameOf(plain), "Default Centered");
    // Templates taken from the table carry no slot stamp, unlike those put in through SetTemplate.
    EXPECT_EQ(plain.pageSlot, PAGESLOT_NONE);
    const PageFormat& header = list.GetTemplate(PAGESLOT_HEADER);
    // The header page leaves 22860 units, 2.5 inches, free at the top, against 6858 or 0.75 inch
    // on the plain page.
    EXPECT_EQ(header.topMargin, 22860);
    EXPECT_EQ(NameOf(header), "Default Header Page");
    EXPECT_EQ(NameOf(list.GetTemplate(PAGESLOT_LEFT)), "Default Left");
    EXPECT_EQ(NameOf(list.GetTemplate(PAGESLOT_RIGHT)), "Default Right");
}

// The table has no group for paper 7, so the templates stay as default formats. The number itself
// is still kept and returned as the default paper.
TEST(PageFormatListTest, AnUnknownDefaultPaperKeepsTheTemplates)
{
    PageOptionsScope options(0, 7, 0);
    PageFormatList list;
    EXPECT_EQ(list.GetTemplate(PAGESLOT_PLAIN), PageFormat());
    EXPECT_EQ(list.GetDefaultPaperKind(), 7);
}

TEST(PageFormatListTest, CopiesAreIndependent)
{
    PageOptionsScope options(0, 1, 0);
    PageFormatList source;
    source.AddRecognizedPage(PageFormat());
    source.SetPageType(PAGETYPE_FACING);
    // Copied after the page type and the recognised page are set, so the copy starts with both.
    // The edits that follow must not reach the source through shared storage.
    PageFormatList copy(source);
    copy.GetTemplate(0).width = 1;
    copy.AdjustTopMargin(0, 5);
    EXPECT_EQ(copy.GetPageType(), PAGETYPE_FACING);
    EXPECT_EQ(source.GetTemplate(0).width, 75600);
    EXPECT_EQ(source.GetRecognized(0).topAdjustment, 0);
    PageFormatList appended;
    appended.AppendAll(copy);
    // Appending a list to itself must take the count before it starts to grow: one page becomes
    // two, and the loop ends.
    appended.AppendAll(appended);
    EXPECT_EQ(appended.GetRecognizedCount(), 2);
}

// --- value operations -----------------------------------------------------------------------------------------

TEST(PageFormatTest, ScaleCentreAndSizeArithmetic)
{
    PageFormat scaled;
    // Takes a percentage and applies it to the margins too: 77724 becomes 38862 and the margin of
    // 4572 becomes 2286. The paper kind afterwards is PAPER_CUSTOM.
    scaled.Scale(50);
    EXPECT_EQ(scaled.width, 38862);
    EXPECT_EQ(scaled.height, 50292);
    EXPECT_EQ(scaled.topMargin, 2286);
    EXPECT_EQ(scaled.rightMargin, 2286);
    EXPECT_EQ(scaled.paperKind, PAPER_CUSTOM);

    PageFormat page;
    page.height = 106920;
    page.topMargin = 6858;
    page.bottomMargin = 13716;
    // The printed height is kept: 106920 - 6858 - 13716 = 86346. The rest of the new height is
    // split evenly, (100584 - 86346) / 2 = 7119, so the uneven margins become equal.
    page.SetHeightCentred(100584);
    EXPECT_EQ(page.topMargin, 7119);
    EXPECT_EQ(page.bottomMargin, 7119);
    EXPECT_EQ(page.height, 100584);

    PageFormat pixels;
    // Pixels convert by 9144 / resolution: 2550 * 9144 / 300 = 77724.
    pixels.SetSizeFromPixels(2550, 3300, 300);
    EXPECT_EQ(pixels.width, 77724);
    EXPECT_EQ(pixels.height, 100584);
    // A resolution of 0 cannot be divided by; the call leaves the earlier size in place.
    pixels.SetSizeFromPixels(100, 100, 0);
    EXPECT_EQ(pixels.width, 77724);
    EXPECT_EQ(pixels.height, 100584);

    PageFormat paper;
    paper.SetPaper(PAPER_LEGAL, ORIENTATION_LANDSCAPE);
    EXPECT_EQ(paper.width, kLegalHeight);
    EXPECT_EQ(paper.height, kLetterWidth);
    // Without an orientation the width and height cannot be chosen, so the Legal landscape width
    // remains while the paper kind changes to A4.
    paper.SetPaper(PAPER_A4, ORIENTATION_UNSET);
    EXPECT_EQ(paper.width, kLegalHeight);
    EXPECT_EQ(paper.paperKind, PAPER_A4);
}

// The slot tells where a format is used, not what it looks like, so it does not count. Name and
// adjustments do count. Tests that care about the slot have to compare it separately.
TEST(PageFormatTest, EqualityIgnoresThePageSlotOnly)
{
    PageFormat a = Named("x");
    PageFormat b = Named("x");
    b.pageSlot = PAGESLOT_RIGHT;
    EXPECT_EQ(a, b);
    b.rightAdjustment = 1;
    EXPECT_NE(a, b);
    PageFormat c = Named("y");
    EXPECT_NE(a, c);
}

struct DescriptionCase
{
    // Value of the display units option: 0 gives inches, 1 gives millimetres.
    int units;
    int kind;
    int orientation;
    std::int32_t width;
    std::int32_t height;
    const char* description;
    const char* sizeDescription;
};

// GetDescription starts with the name and states the measurements just for custom paper; a known
// paper appears by its name and an unset one is left out. It cuts millimetres to whole numbers,
// 215.9 to 215, while GetSizeDescription shows one decimal.
TEST(PageFormatTest, DescriptionsFollowTheDisplayUnits)
{
    const DescriptionCase cases[] = {
        {0, PAPER_CUSTOM, ORIENTATION_PORTRAIT, 77724, 100584, "A (8.5 x 11.0 in., Portrait)",
         "8.5 x 11.0 in. (Portrait)"},
        {1, PAPER_CUSTOM, ORIENTATION_PORTRAIT, 77724, 100584, "A (215 x 279 mm, Portrait)",
         "215.9 x 279.4 mm (Portrait)"},
        {0, PAPER_A4, ORIENTATION_LANDSCAPE, 106920, 75600, "A (A4, Landscape)", "11.7 x 8.3 in. (A4, Landscape)"},
        {0, PAPER_LETTER, ORIENTATION_UNSET, 77724, 100584, "A (Letter)", "8.5 x 11.0 in. (Letter, )"},
        {0, PAPER_UNSET, ORIENTATION_UNSET, 77724, 100584, "A", "8.5 x 11.0 in."},
        {0, PAPER_UNSET, ORIENTATION_PORTRAIT, 77724, 100584, "A (Portrait)", "8.5 x 11.0 in. (Portrait)"},
    };
    for (const DescriptionCase& c : cases) {
        PageOptionsScope options(c.units, 0, 0);
        PageFormat format = Named("A");
        format.paperKind = c.kind;
        format.orientation = c.orientation;
        format.width = c.width;
        format.height = c.height;
        EXPECT_STREQ(format.GetDescription(), c.description);
        EXPECT_STREQ(format.GetSizeDescription(), c.sizeDescription);
    }
}

// --- records ------------------------------------------------------------------------------------------------------

std::unique_ptr<EnfStreamReader> ReaderOf(const EnfStreamWriter& writer, int nVersion)
{
    auto reader = EnfStreamReader::FromWriter(writer);
    // Read picks the record layout by the version of the reader, so bytes written by hand can be
    // read as any version a test needs.
    reader->SetVersion(static_cast<std::uint16_t>(nVersion));
    return reader;
}

// The lengths and adjustments all differ, so two fields exchanged between Write and Read would
// show. The width and height do not fit in 16 bits, and two adjustments are negative to check the
// sign.
PageFormat Sample()
{
    PageFormat format = Named("Sample");
    format.width = 70001;
    format.height = 90002;
    format.topMargin = 1001;
    format.bottomMargin = 1002;
    format.leftMargin = 1003;
    format.rightMargin = 1004;
    format.topAdjustment = -11;
    format.bottomAdjustment = 12;
    format.leftAdjustment = -13;
    format.rightAdjustment = 14;
    format.paperKind = PAPER_CUSTOM;
    format.orientation = ORIENTATION_LANDSCAPE;
    format.pageSlot = PAGESLOT_LEFT;
    return format;
}

TEST(PageFormatRecordTest, WriteThenReadGivesTheSameFormat)
{
    EnfStreamWriter writer;
    Sample().Write(writer);
    // A marker behind the record. Reading it back intact shows that Read consumed exactly the
    // bytes Write produced, neither more nor fewer.
    writer.WriteI32(0x5A5A5A5A);
    auto reader = ReaderOf(writer, kEnfCurrentVersion);
    PageFormat read;
    read.Read(*reader, true);
    EXPECT_EQ(read, Sample());
    // Checked on its own because operator== skips the slot.
    EXPECT_EQ(read.pageSlot, PAGESLOT_LEFT);
    EXPECT_EQ(reader->ReadI32(), 0x5A5A5A5A);
    EXPECT_FALSE(reader->HasError());
}

TEST(PageFormatRecordTest, OldVersionsReadShortMarginsAndFewerAdjustments)
{
    // Version 517: 16-bit margins, no adjustments; a string without encoding byte.
    {
        EnfStreamWriter writer;
        writer.WriteI32(70001);
        writer.WriteI32(90002);
        // 40000 is above 32767, so the top margin comes out right only if the 16-bit value is read
        // as unsigned.
        for (std::uint16_t margin : {40000, 2, 3, 4})
            writer.WriteU16(margin);
        writer.WriteU8(PAPER_A4);
        writer.WriteU8(ORIENTATION_PORTRAIT);
        // The length of the name in bytes, followed directly by its characters.
        writer.WriteU16(2);
        writer.WriteRaw("Ab", 2);
        writer.WriteU8(PAGESLOT_HEADER);
        writer.WriteI32(0x5A5A5A5A);
        auto reader = ReaderOf(writer, 517);
        // Starts from filled fields, not a default format, so that a field the old record lacks
        // can be seen to keep its value.
        PageFormat read = Sample();
        read.Read(*reader, true);
        EXPECT_EQ(read.topMargin, 40000);
        EXPECT_EQ(read.rightMargin, 4);
        EXPECT_EQ(NameOf(read), "Ab");
        EXPECT_EQ(read.pageSlot, PAGESLOT_HEADER);
        EXPECT_EQ(read.topAdjustment, -11); // untouched
        EXPECT_EQ(reader->ReadI32(), 0x5A5A5A5A);
    }
    // Version 577: 32-bit margins, the top and bottom adjustments only.
    {
        EnfStreamWriter writer;
        writer.WriteI32(70001);
        writer.WriteI32(90002);
        // 100000 does not fit in 16 bits, which proves that this version reads the long margins.
        for (std::int32_t margin : {100000, 2, 3, 4})
            writer.WriteI32(margin);
        writer.WriteU8(PAPER_A4);
        writer.WriteU8(ORIENTATION_PORTRAIT);
        // An empty name is just its zero length; the slot follows at once.
        writer.WriteU16(0);
        writer.WriteU8(PAGESLOT_HEADER);
        writer.WriteI32(21);
        writer.WriteI32(22);
        writer.WriteI32(0x5A5A5A5A);
        auto reader = ReaderOf(writer, 577);
        PageFormat read = Sample();
        read.Read(*reader, true);
        EXPECT_EQ(read.topMargin, 100000);
        EXPECT_EQ(read.topAdjustment, 21);
        EXPECT_EQ(read.bottomAdjustment, 22);
        EXPECT_EQ(read.leftAdjustment, -13); // untouched
        EXPECT_EQ(reader->ReadI32(), 0x5A5A5A5A);
    }
}

TEST(PageFormatRecordTest, UnversionedReadingAlwaysTakesLongMargins)
{
    EnfStreamWriter writer;
    Sample().Write(writer);
    auto reader = ReaderOf(writer, 586);
    PageFormat read;
    // With false the layout does not follow the version: the record comes back whole, all four
    // adjustments included, though the reader is set to 586.
    read.Read(*reader, false);
    EXPECT_EQ(read, Sample());
}

TEST(PageFormatRecordTest, LegacyRecordsConvertByTheirResolution)
{
    auto legacy = [](std::uint16_t nResolution) {
        EnfStreamWriter writer;
        // The cast makes all elements int; with a std::uint16_t among them the braced list would
        // have no single element type and would not compile. After the resolution come width,
        // height and the top, bottom, left and right margins, in pixels.
        for (std::uint16_t v : {9, 1, 9, static_cast<int>(nResolution), 9, 2550, 3300, 150, 300, 75, 600})
            writer.WriteU16(v);
        // Eleven words of two bytes make 22; any other size gives a null reader, which the test
        // checks before use.
        return writer.GetSize() == 22 ? ReaderOf(writer, 400) : nullptr;
    };
    auto reader = legacy(300);
    ASSERT_TRUE(reader);
    PageFormat read = Named("kept");
    read.ReadLegacy(*reader);
    EXPECT_EQ(read.orientation, ORIENTATION_LANDSCAPE);
    EXPECT_EQ(read.width, 77724);
    EXPECT_EQ(read.height, 100584);
    // 150 pixels at 300 dpi: 150 * 9144 / 300 = 4572. The other margins follow the same way, such
    // as 600 pixels to 18288.
    EXPECT_EQ(read.topMargin, 4572);
    EXPECT_EQ(read.bottomMargin, 9144);
    EXPECT_EQ(read.leftMargin, 2286);
    EXPECT_EQ(read.rightMargin, 18288);
    // A legacy record holds no name, so the one already set survives the read.
    EXPECT_EQ(NameOf(read), "kept");

    // A resolution of 0 must not be used as a divisor. The format ends at Letter size, and the
    // reader does not count this as an error.
    auto zero = legacy(0);
    PageFormat unchanged;
    unchanged.ReadLegacy(*zero);
    EXPECT_EQ(unchanged.width, kLetterWidth);
    EXPECT_EQ(unchanged.height, kLetterHeight);
    EXPECT_EQ(unchanged.topMargin, 4572);
    EXPECT_FALSE(zero->HasError());
}

TEST(PageFormatRecordTest, ListRoundTripKeepsTemplatesAndRecognisedPages)
{
    PageOptionsScope options(0, PAPER_A4, ORIENTATION_PORTRAIT);
    PageFormatList list;
    list.SetPageType(PAGETYPE_FACING_HEADER);
    // Differs from the portrait option that the second list is constructed with, so landscape can
    // reach it through the record alone.
    list.SetDefaultOrientation(ORIENTATION_LANDSCAPE);
    list.AddRecognizedPage(Sample());
    list.AddRecognizedPage(PageFormat());
    EnfStreamWriter writer;
    list.Write(writer);

    auto reader = ReaderOf(writer, kEnfCurrentVersion);
    PageFormatList read;
    // Three pages are put in beforehand to show that Read replaces the recognised pages: two
    // remain, not five.
    read.AddRecognizedPage(PageFormat());
    read.AddRecognizedPage(PageFormat());
    read.AddRecognizedPage(PageFormat());
    ASSERT_TRUE(read.Read(*reader));
    EXPECT_EQ(read.GetPageType(), PAGETYPE_FACING_HEADER);
    EXPECT_EQ(read.GetDefaultPaperKind(), PAPER_A4);
    EXPECT_EQ(read.GetDefaultOrientation(), ORIENTATION_LANDSCAPE);
    ASSERT_EQ(read.GetRecognizedCount(), 2);
    // AddRecognizedPage renamed the sample when it was added, so its own name "Sample" never
    // reached the record.
    EXPECT_EQ(NameOf(read.GetRecognized(0)), "Recognized page 1");
    EXPECT_EQ(read.GetRecognized(0).width, 70001);
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ(read.GetTemplate(slot), list.GetTemplate(slot)) << slot;
    EXPECT_TRUE(reader->AtEnd());
}

TEST(PageFormatRecordTest, CutOrOversizedListsEndWithTheCorruptFileError)
{
    PageOptionsScope options(0, PAPER_A4, ORIENTATION_PORTRAIT);
    PageFormatList list;
    list.AddRecognizedPage(Sample());
    list.AddRecognizedPage(Sample());
    EnfStreamWriter writer;
    list.Write(writer);

    // Every cut of the record ends in the error, never past the data.
    for (int nCut = 0; nCut < writer.GetSize(); nCut += 7) {
        // Starts with no bytes at all and goes up in steps of seven, so the cuts fall at varying
        // places within the fields.
        auto reader = EnfStreamReader::FromBytes(writer.GetData(), nCut);
        PageFormatList read;
        EXPECT_FALSE(read.Read(*reader)) << nCut;
        EXPECT_TRUE(reader->HasError()) << nCut;
    }

    // A count the remaining bytes cannot hold is refused before sizing the list.
    EnfStreamWriter huge;
    PageFormatList empty;
    empty.Write(huge);
    std::vector<std::uint8_t> bytes(huge.GetData(), huge.GetData() + huge.GetSize());
    // The record of an empty list ends with its page count of four bytes. They become 7F 00 00 FF,
    // which is out of proportion to the data in either byte order.
    bytes[bytes.size() - 4] = 0x7F;
    bytes[bytes.size() - 1] = 0xFF;
    // Added after the count is changed, because the count was addressed from the end. The extra
    // zeros leave data to read, so the refusal has to come from the size of the count.
    bytes.resize(bytes.size() + 100, 0);
    auto reader = EnfStreamReader::FromBytes(bytes.data(), static_cast<int>(bytes.size()));
    PageFormatList read;
    read.AddRecognizedPage(Sample());
    EXPECT_FALSE(read.Read(*reader));
    EXPECT_TRUE(reader->HasError());
    // The page that was there before is still there: the refusal comes before the recognised pages
    // are touched.
    EXPECT_EQ(read.GetRecognizedCount(), 1);
}

} // namespace
