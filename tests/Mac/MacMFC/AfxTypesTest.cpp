/*
 * Checks the Win32 integer widths while compiling, and the helpers that join and split 16-bit
 * words against fixed values at run time.
 */
#include "AfxTypes.h"

#include <gtest/gtest.h>

using namespace bv;

TEST(AfxTypes, Win32WidthsOnThisHost)
{
    static_assert(sizeof(DWORD) == 4 && sizeof(LONG) == 4 && sizeof(WORD) == 2);
    static_assert(sizeof(WPARAM) == sizeof(void*) && sizeof(LPARAM) == sizeof(void*));
    SUCCEED();
}

TEST(AfxTypes, WordHelpersSplitAndJoin)
{
    struct Case { WORD lo, hi; DWORD joined; } cases[] = {
        {0, 0, 0}, {0xFFFF, 0, 0xFFFF}, {0, 0xFFFF, 0xFFFF0000u}, {0x1234, 0xABCD, 0xABCD1234u}};
    for (const auto& c : cases) {
        EXPECT_EQ(MAKELONG(c.lo, c.hi), c.joined);
        EXPECT_EQ(LOWORD(c.joined), c.lo);
        EXPECT_EQ(HIWORD(c.joined), c.hi);
    }
    // A negative lParam keeps its low and high words.
    LPARAM l = MAKELPARAM(static_cast<WORD>(-5), static_cast<WORD>(-7));
    // LOWORD gives the word unsigned: -5 is stored as 0xFFFB, and only the cast to SHORT makes it
    // -5 again.
    EXPECT_EQ(static_cast<SHORT>(LOWORD(l)), -5);
    EXPECT_EQ(static_cast<SHORT>(HIWORD(l)), -7);
}
