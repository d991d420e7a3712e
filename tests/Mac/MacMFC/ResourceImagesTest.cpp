/*
 * Checks the table that maps numeric resource ids to embedded image and cursor paths. Images and
 * cursors sit in two separate maps, so the same id can name an entry in both. The lookup tests go
 * through ResourceImagePath and ResourceCursorPath, while the size and path checks read the maps
 * directly. The counts are exact, so adding or removing a table entry means changing the numbers
 * here as well.
 */
#include "WinApi/ResourceImages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace bv;

namespace resimagestest {

// A null text answers false. A text shorter than the prefix also fails, because strncmp meets its
// terminator first.
bool StartsWith(const char* text, const char* prefix)
{
    return text && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

bool EndsWith(const std::string& text, const std::string& suffix)
{
    // The size test must come first: for a text shorter than the suffix the unsigned subtraction
    // would wrap round and compare would throw.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

} // namespace resimagestest

TEST(ResourceImageTable, HoldsEveryListedIdOnce)
{
    const ResourceImageMap& map = GetResourceImageMap();
    EXPECT_EQ(map.images.size(), 1355u);
    EXPECT_EQ(map.cursors.size(), 427u);
    // In a map ordered by key, the first and last entries hold the smallest and largest id.
    EXPECT_EQ(map.images.begin()->first, 132);
    EXPECT_EQ(map.images.rbegin()->first, 648005);
    EXPECT_EQ(map.cursors.begin()->first, 165);
    EXPECT_EQ(map.cursors.rbegin()->first, 20607);
}

TEST(ResourceImageTable, AnswersTheSampleIds)
{
    struct Case
    {
        int table;
        int id;
        const char* path;
    };
    // Ids 1024 and 1025 are listed for both tables with different paths, so a lookup that ignored
    // the selector would fail here.
    const Case cases[] = {
        {ResourceTableImages, 504, ":/icons/toolbars/Copy_white.svg"},
        {ResourceTableCursors, 16949, ":/cursors/palettes/1AAccent_del.cur"},
        {ResourceTableCursors, 16437, ":/cursors/palettes/1AAccent_ins.cur"},
        {ResourceTableImages, 1024, ":/icons/guch/guch_dot_color.svg"},
        {ResourceTableCursors, 1024, ":/cursors/palettes/BUT_D.cur"},
        {ResourceTableImages, 1025, ":/icons/guch/guch_dot_white.svg"},
        {ResourceTableCursors, 1025, ":/cursors/palettes/BUT_X.cur"},
        // Spelled so in the program; it names no embedded file.
        {ResourceTableImages, 501, ":/icons/tfoolbars/Console_color.png"},
        {ResourceTableImages, 64250, ":icons/midiconsole/btnDefaultTempo_up.svg"},
        {ResourceTableImages, 647895, ":/icons/toolbars/tools/Show Voices_grey_DM.svg"},
        {ResourceTableImages, 631, ":/icons/toolbars/tools/Voice 1 Overide_up_over_LM.svg"},
        {ResourceTableImages, 20754, ":/icons/other/DARKNESS.PNG"},
        {ResourceTableImages, 64238, ":/icons/task_window/Task_BrowseFiles_grey.svg"},
        {ResourceTableImages, 64249, ":/icons/miniconsole/faderKnob_down.svg"},
        {ResourceTableCursors, 16833, ":/cursors/palettes/1EText_ins.cur"},
        {ResourceTableCursors, 17090, ":/cursors/palettes/1CSOPRANO_del.cur"},
        {ResourceTableCursors, 20022, ":/cursors/palettes/ProgramChange_delDOWN.cur"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const char* path = ResourceImagePath(c.table, c.id);
        ASSERT_NE(path, nullptr);
        EXPECT_STREQ(path, c.path);
    }
    // Without a selector the lookup uses the image table.
    EXPECT_STREQ(ResourceImagePath(504), ":/icons/toolbars/Copy_white.svg");
    EXPECT_STREQ(ResourceCursorPath(16949), ":/cursors/palettes/1AAccent_del.cur");
}

TEST(ResourceImageTable, MissingIdsAndSelectorsGiveNull)
{
    EXPECT_EQ(ResourceImagePath(1), nullptr);
    EXPECT_EQ(ResourceImagePath(1), nullptr);
    // 504 is an image id and 16949 a cursor id; neither lookup falls back to the other table.
    EXPECT_EQ(ResourceCursorPath(504), nullptr);
    EXPECT_EQ(ResourceImagePath(16949), nullptr);
    // The id exists, so only the unknown selector can produce the null.
    EXPECT_EQ(ResourceImagePath(2, 504), nullptr);
    EXPECT_EQ(ResourceImagePath(-1, 504), nullptr);
    // Lookups of missing ids leave the table as it was.
    EXPECT_EQ(GetResourceImageMap().images.size(), 1355u);
    EXPECT_EQ(GetResourceImageMap().cursors.size(), 427u);
}

TEST(ResourceImageTable, PathsFollowTheFolderConventions)
{
    // Counts the paths that lack the slash after the colon, such as the one for id 64250.
    int unslashed = 0;
    for (const auto& [id, path] : GetResourceImageMap().images) {
        SCOPED_TRACE(id);
        ASSERT_NE(path, nullptr);
        const std::string p(path);
        EXPECT_TRUE(resimagestest::StartsWith(path, ":/icons/") || resimagestest::StartsWith(path, ":icons/midiconsole/"));
        EXPECT_TRUE(resimagestest::EndsWith(p, ".svg") || resimagestest::EndsWith(p, ".png") ||
                    resimagestest::EndsWith(p, ".PNG"));
        if (resimagestest::StartsWith(path, ":icons/"))
            ++unslashed;
    }
    EXPECT_EQ(unslashed, 32);

    int inserts = 0;
    for (const auto& [id, path] : GetResourceImageMap().cursors) {
        SCOPED_TRACE(id);
        ASSERT_NE(path, nullptr);
        const std::string p(path);
        EXPECT_TRUE(resimagestest::StartsWith(path, ":/cursors/palettes/"));
        EXPECT_TRUE(resimagestest::EndsWith(p, ".cur"));
        // An insert cursor NAME_ins.cur at n mostly has NAME_del.cur at n + 512.
        if (resimagestest::EndsWith(p, "_ins.cur")) {
            // For example, 16437 holds 1AAccent_ins.cur and 16437 + 512 = 16949 holds
            // 1AAccent_del.cur. Cutting 8 characters removes "_ins.cur" before the other ending is
            // added.
            const char* del = ResourceCursorPath(id + 512);
            if (del && std::string(del) == p.substr(0, p.size() - 8) + "_del.cur")
                ++inserts;
        }
    }
    EXPECT_EQ(inserts, 179);
}
