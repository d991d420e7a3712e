// The nets' activation: the scalar and the eight-lane tangent give the C
// library's tanhf, the lanes each on their own.
#include "Recognition/Neural/NetTanh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

// Vectors of eight floats are passed to no call here (the lane tangent is
// inlined).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

using namespace noveral::nettanh;

// Bit patterns over the whole float line: a stride through all of them and
// the edges of every branch (zero, the smallest and largest values, 2^-55,
// 1, 22, infinity, NaN, and the halves of expm1's 2^-25, ln 2 / 2,
// 3 ln 2 / 2 and 27 ln 2, as tanh asks expm1 of twice its value).
std::vector<std::uint32_t> Patterns()
{
    std::vector<std::uint32_t> bits;
    for (std::uint64_t u = 0; u <= 0xFFFFFFFFull; u += 4099)
        bits.push_back(std::uint32_t(u));
    for (std::uint32_t edge : {0x00000000u, 0x00000001u, 0x007fffffu, 0x00800000u, 0x24000000u, 0x32800000u,
                               0x3e317218u, 0x3f051592u, 0x3f800000u, 0x4115b844u, 0x41b00000u, 0x7f7fffffu,
                               0x7f800000u, 0x7fc00000u, 0x7f800001u})
        for (std::uint32_t near = edge > 2 ? edge - 2 : 0; near <= edge + 2; ++near)
            for (std::uint32_t sign : {0u, 0x80000000u})
                bits.push_back(near | sign);
    return bits;
}

bool SameFloat(float a, float b)
{
    return BitsOf(a) == BitsOf(b) || (std::isnan(a) && std::isnan(b));
}

TEST(NetTanhTest, TheScalarTangentIsTheLibrarysAndWithinTwoUnitsOfTheExact)
{
    for (std::uint32_t u : Patterns()) {
        const float x = FloatOf(u);
        const float mine = Tanh(x);
        ASSERT_TRUE(SameFloat(mine, tanhf(x))) << std::hexfloat << x << " gives " << mine;
        if (std::isfinite(x)) {
            const float exact = float(std::tanh(double(x)));
            const float ulp = std::nextafter(std::fabs(exact), 2.0f) - std::fabs(exact);
            ASSERT_LE(std::fabs(mine - exact), 2 * ulp) << std::hexfloat << x;
        }
    }
}

TEST(NetTanhTest, EachLaneIsTheScalarTangentOfItsValue)
{
    const std::vector<std::uint32_t> bits = Patterns();
    // Lanes of neighbouring patterns, so that rare values (NaN, huge, tiny)
    // share a vector with common ones; and every pattern in every lane.
    for (std::size_t shift = 0; shift < std::size_t(kLaneCount); shift += 3)
        for (std::size_t i = 0; i + kLaneCount <= bits.size(); i += kLaneCount) {
            Lanes v;
            for (int lane = 0; lane < kLaneCount; ++lane)
                v[lane] = FloatOf(bits[(i + std::size_t(lane) + shift) % bits.size()]);
            const Lanes out = TanhLanes(v);
            for (int lane = 0; lane < kLaneCount; ++lane)
                ASSERT_TRUE(SameFloat(out[lane], Tanh(v[lane])))
                    << std::hexfloat << v[lane] << " in lane " << lane << " gives " << out[lane];
        }
}

} // namespace

#pragma GCC diagnostic pop
