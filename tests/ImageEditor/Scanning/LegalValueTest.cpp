#include "ImageEditor/Scanning/ScannerDeviceManagerPimpl.h"

#include <gtest/gtest.h>

namespace bv {
namespace {

struct LegalCase
{
    LegalValueKind kind;
    std::vector<std::int32_t> values;
    std::int32_t requested;
    std::optional<std::int32_t> expected;
};

TEST(LegalPropertyValue, ListsAndRanges)
{
    const std::vector<std::int32_t> list = {4, 300, 600, 75, 300, 150}; // unsorted on purpose
    const std::vector<std::int32_t> range = {50, 300, 1200, 100};
    const LegalCase cases[] = {
        {LegalValueKind::List, list, 200, 150},
        {LegalValueKind::List, list, 225, 300}, // tie: the later value
        {LegalValueKind::List, list, 1200, 600},
        {LegalValueKind::List, list, 50, 75},
        {LegalValueKind::List, list, 300, 300},
        {LegalValueKind::List, {0, 240}, 600, 240}, // no values: the nominal
        {LegalValueKind::List, {1}, 600, std::nullopt},
        {LegalValueKind::Range, range, 2400, 1200},
        {LegalValueKind::Range, range, 10, 50},
        {LegalValueKind::Range, range, 333, 333}, // the step is not applied
        {LegalValueKind::Range, {50, 300, 1200}, 333, std::nullopt},
        {LegalValueKind::None, range, 333, std::nullopt},
    };
    for (const LegalCase& c : cases)
        EXPECT_EQ(GetLegalPropertyValue(c.kind, c.values, c.requested), c.expected)
            << "kind " << int(c.kind) << " request " << c.requested;
}

} // namespace
} // namespace bv
