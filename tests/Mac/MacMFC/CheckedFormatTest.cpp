// Loaded texts used as integer formats: a translation whose markers do not
// fit the values falls back to the English text instead of letting printf
// read arguments that were never passed.
#include "CheckedFormat.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace bv;

namespace {

TEST(CheckedFormat, OnlyIntegerMarkersOfTheRightNumberPass)
{
    const struct
    {
        const char* format;
        int values;
        bool ok;
    } cases[] = {
        {"page %d", 1, true},
        {"part %d, page %d", 2, true},
        {"Channel %2u", 1, true},
        {"%-05x and %.3i and %hd and %hhu", 4, true},
        {"100%% of %i", 1, true},
        {"no marker", 0, true},
        {"Seite %s", 1, false},      // a text where an integer is passed
        {"page %d", 2, false},       // fewer markers than values
        {"part %d, page %d", 1, false},
        {"page %ld", 1, false},      // would read a long
        {"page %*d", 1, false},      // would read the width first
        {"page %1$d", 1, false},     // positional
        {"%n", 0, false},
        {"%f", 1, false},
        {"ends in %", 0, false},
        {"ends in %-0", 0, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsIntegerFormat(c.format, c.values), c.ok) << c.format << " / " << c.values;
    EXPECT_FALSE(IsIntegerFormat(nullptr, 0));
}

class CheckedFormatTexts : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetResourceStringProvider([](UINT id) {
            const auto it = texts().find(id);
            return CString(it == texts().end() ? "" : it->second);
        });
    }
    void TearDown() override { SetResourceStringProvider(nullptr); }

    static std::map<UINT, const char*>& texts()
    {
        static std::map<UINT, const char*> s_texts;
        return s_texts;
    }
};

TEST_F(CheckedFormatTexts, WrongTranslationFallsBackToTheEnglishFormat)
{
    texts() = {
        {1, "Seite %d"},          {2, "Seite %s"},          {3, "Teil %d, Seite %d, %d"},
        {4, "Seite %d\r\n"},      {5, "%s%s%s%s%s%s%s%s"},
    };
    const struct
    {
        UINT id;
        std::string expected;
    } cases[] = {
        {1, "Seite 3"},   // a right translation is used
        {2, "page 3"},    // wrong marker
        {3, "page 3"},    // one marker too many
        {4, "Seite 3\r\n"},
        {5, "page 3"},
        {6, "page 3"},    // no text at all
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::string(FormatIntegers(c.id, "page %d", {3}).GetString()), c.expected) << c.id;
    // Two values, one of them negative.
    texts()[7] = "Teil %d, Seite %d";
    EXPECT_STREQ(FormatIntegers(7, "part %d, page %d", {-2, 14}), "Teil -2, Seite 14");
    // A broken fallback gives an empty text rather than a misread.
    EXPECT_STREQ(FormatIntegers(2, "page %s", {3}), "");
    EXPECT_STREQ(FormatIntegers(1, "%d%d%d%d%d", {1, 2, 3, 4, 5}), "");
}

TEST_F(CheckedFormatTexts, TextAndIntegerFormatsAcceptOnlyATextMarkerFirst)
{
    const struct
    {
        const char* format;
        const char* kinds;
        bool ok;
    } cases[] = {
        {"File: %s page: %i", "si", true},
        {"File: %-20.5s page: %03d", "si", true},
        {"page: %i File: %s", "si", false}, // markers swapped
        {"File: %s", "si", false},
        {"File: %s page: %i %i", "si", false},
        {"File: %ls page: %i", "si", false},
        {"File: %hs page: %i", "si", false},
        {"%s", "", false},
        {"", "", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsFormatOfKinds(c.format, c.kinds), c.ok) << c.format << " / " << c.kinds;

    texts() = {{10, "\n Bild fehlt.\n Datei: %s\n Seite: %i"}, {11, "Datei: %i Seite: %s"}, {12, "Datei: %s %s"}};
    const char* kFallback = "File: %s page: %i";
    EXPECT_STREQ(FormatTextAndIntegers(10, kFallback, "a.tif", {2}), "\n Bild fehlt.\n Datei: a.tif\n Seite: 2");
    // A text where a number belongs, or two texts: the English format.
    EXPECT_STREQ(FormatTextAndIntegers(11, kFallback, "a.tif", {2}), "File: a.tif page: 2");
    EXPECT_STREQ(FormatTextAndIntegers(12, kFallback, "a%d.tif", {2}), "File: a%d.tif page: 2");
    EXPECT_STREQ(FormatTextAndIntegers(13, kFallback, nullptr, {7}), "File:  page: 7");
    EXPECT_STREQ(FormatTextAndIntegers(13, "page %i", "a.tif", {7}), "");
}

} // namespace
