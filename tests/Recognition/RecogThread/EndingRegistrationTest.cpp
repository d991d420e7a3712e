// The program registers the volta-ending search with the line-symbol
// locator.
#include "Recognition/Ending.h"
#include "Recognition/LineSymbols.h"
#include "Recognition/RecogThread/RecogEngine.h"

#include <gtest/gtest.h>

namespace endingregistration {

using namespace bv;

TEST(EndingRegistration, InstalledWithTheSymbolPasses)
{
    const LineSymbolHooks hooks = GetLineSymbolHooks();
    SetLineSymbolHooks(LineSymbolHooks{});
    InstallSymbolPasses();
    EXPECT_EQ(GetLineSymbolHooks().endingFromSeed, &EndingFromSeed);
    SetLineSymbolHooks(hooks);
}

} // namespace endingregistration
