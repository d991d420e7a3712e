// The program registers the volta-ending search with the line-symbol
// locator and the long pedal tracer with the arc tracing.
#include "Recognition/ArcTracing.h"
#include "Recognition/Ending.h"
#include "Recognition/LineSymbols.h"
#include "Recognition/LongPedalTracer.h"
#include "Recognition/RecogThread/RecogEngine.h"

#include <gtest/gtest.h>

namespace endingpedalregistration {

using namespace bv;

TEST(EndingPedalRegistration, InstalledWithTheSymbolPasses)
{
    const PedalLineTraceFn previous = GetPedalLineTrace();
    const LineSymbolHooks hooks = GetLineSymbolHooks();
    SetPedalLineTrace(nullptr);
    SetLineSymbolHooks(LineSymbolHooks{});
    InstallSymbolPasses();
    EXPECT_EQ(GetPedalLineTrace(), &TraceLongPedalLine);
    EXPECT_EQ(GetLineSymbolHooks().endingFromSeed, &EndingFromSeed);
    SetPedalLineTrace(previous);
    SetLineSymbolHooks(hooks);
}

} // namespace endingpedalregistration
