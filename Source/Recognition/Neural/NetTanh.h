// The nets' activation, the hyperbolic tangent in single precision, by the
// method of the C library's tanhf (expm1 of twice the value, the fdlibm
// way), operation for operation, so that its answers are the library's; and
// the same for a vector of values, lane by lane with the same operations.
// The nets compute it a few thousand times a classification.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace noveral::nettanh {

inline std::uint32_t BitsOf(float f) { return std::bit_cast<std::uint32_t>(f); }
inline float FloatOf(std::uint32_t u) { return std::bit_cast<float>(u); }

namespace constants {
constexpr float kHuge = 1.0e+30f, kTiny = 1.0e-30f;
constexpr float kLn2Hi = 6.9313812256e-01f, kLn2Lo = 9.0580006145e-06f, kInvLn2 = 1.4426950216e+00f;
constexpr float kQ1 = -3.3333335072e-02f, kQ2 = 1.5873016091e-03f, kQ3 = -7.9365076090e-05f, kQ4 = 4.0082177293e-06f,
                kQ5 = -2.0109921195e-07f;
} // namespace constants

// e^x - 1.
inline float Expm1(float x)
{
    using namespace constants;
    std::uint32_t hx = BitsOf(x);
    const bool bNegative = (hx & 0x80000000u) != 0;
    hx &= 0x7fffffffu;
    if (hx >= 0x4195b844u) { // |x| >= 27 ln 2
        if (hx >= 0x42b17218u) {
            if (hx > 0x7f800000u)
                return x + x; // NaN
            if (hx == 0x7f800000u)
                return bNegative ? -1.0f : x;
            if (x > 8.8721679688e+01f)
                return kHuge * kHuge;
        }
        if (bNegative)
            return kTiny - 1.0f;
    }
    float c = 0.0f;
    std::int32_t k = 0;
    if (hx > 0x3eb17218u) { // |x| > ln 2 / 2
        float hi, lo;
        if (hx < 0x3f851592u) { // and |x| < 3 ln 2 / 2
            hi = bNegative ? x + kLn2Hi : x - kLn2Hi;
            lo = bNegative ? -kLn2Lo : kLn2Lo;
            k = bNegative ? -1 : 1;
        } else {
            k = std::int32_t(kInvLn2 * x + (bNegative ? -0.5f : 0.5f));
            const float t = float(k);
            hi = x - t * kLn2Hi;
            lo = t * kLn2Lo;
        }
        x = hi - lo;
        c = (hi - x) - lo;
    } else if (hx < 0x33000000u) { // |x| < 2^-25
        const float t = kHuge + x;
        return x - (t - (kHuge + x));
    }
    const float hfx = 0.5f * x;
    const float hxs = x * hfx;
    const float r1 = 1.0f + hxs * (kQ1 + hxs * (kQ2 + hxs * (kQ3 + hxs * (kQ4 + hxs * kQ5))));
    float t = 3.0f - r1 * hfx;
    float e = hxs * ((r1 - t) / (6.0f - x * t));
    if (k == 0)
        return x - (x * e - hxs);
    e = (x * (e - c) - c);
    e -= hxs;
    if (k == -1)
        return 0.5f * (x - e) - 0.5f;
    if (k == 1)
        return x < -0.25f ? -2.0f * (e - (x + 0.5f)) : 1.0f + 2.0f * (x - e);
    if (k <= -2 || k > 56) {
        float y = 1.0f - (e - x);
        if (k == 128)
            y = y * 2.0f * 0x1p127f;
        else
            y = FloatOf(BitsOf(y) + (std::uint32_t(k) << 23));
        return y - 1.0f;
    }
    float y;
    if (k < 23) {
        t = FloatOf(0x3f800000u - (0x1000000u >> k)); // 1 - 2^-k
        y = t - (e - x);
    } else {
        t = FloatOf(std::uint32_t(0x7f - k) << 23); // 2^-k
        y = x - (e + t);
        y += 1.0f;
    }
    return FloatOf(BitsOf(y) + (std::uint32_t(k) << 23));
}

inline float Tanh(float x)
{
    const std::uint32_t jx = BitsOf(x), ix = jx & 0x7fffffffu;
    const bool bNegative = (jx & 0x80000000u) != 0;
    if (ix >= 0x7f800000u) // infinite or NaN
        return bNegative ? 1.0f / x - 1.0f : 1.0f / x + 1.0f;
    float z;
    if (ix < 0x41b00000u) { // |x| < 22
        if (ix == 0)
            return x;
        if (ix < 0x24000000u) // |x| < 2^-55
            return x * (1.0f + x);
        if (ix >= 0x3f800000u) { // |x| >= 1
            const float t = Expm1(2.0f * std::fabs(x));
            z = 1.0f - 2.0f / (t + 2.0f);
        } else {
            const float t = Expm1(-2.0f * std::fabs(x));
            z = -t / (t + 2.0f);
        }
    } else {
        z = 1.0f - constants::kTiny;
    }
    return bNegative ? -z : z;
}

// Eight floats side by side (GCC vector extensions), and their bits.
constexpr int kLaneCount = 8;
typedef float Lanes __attribute__((vector_size(kLaneCount * sizeof(float))));
typedef std::int32_t Ints __attribute__((vector_size(kLaneCount * sizeof(float))));
typedef std::uint32_t UInts __attribute__((vector_size(kLaneCount * sizeof(float))));

// Tanh of every lane. The lanes of 2^-55 <= |x| < 22 follow the branches of
// Expm1 and Tanh through lane masks; the others (rare) are taken one by one.
// Always inlined, so no call passes the vector (whose passing differs with
// and without wide vectors).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpsabi"
[[gnu::always_inline]] inline Lanes TanhLanes(Lanes v)
{
    using namespace constants;
    const auto bits = [](Lanes f) {
        UInts u;
        std::memcpy(&u, &f, sizeof u);
        return u;
    };
    const auto floats = [](UInts u) {
        Lanes f;
        std::memcpy(&f, &u, sizeof f);
        return f;
    };
    const Lanes zero = {};
    const UInts jx = bits(v);
    const Ints special = ((jx & 0x7fffffffu) < 0x24000000u) | ((jx & 0x7fffffffu) >= 0x41b00000u);
    // The special lanes go on with 1/2 and are replaced at the end.
    const UInts ix = special ? UInts{} + 0x3f000000u : jx & 0x7fffffffu;
    const Ints large = ix >= 0x3f800000u; // the argument 2|x|, else -2|x|
    const Lanes ax = floats(ix);
    const Lanes arg = large ? 2.0f * ax : -2.0f * ax;

    // Expm1 (arg), 2^-54 <= |arg| < 44.
    const UInts ha = bits(arg) & 0x7fffffffu;
    const Ints positive = large;
    const Ints reduce = ha > 0x3eb17218u, near = ha < 0x3f851592u, tiny = ha < 0x33000000u;
    const Lanes kf = kInvLn2 * arg + (positive ? zero + 0.5f : zero - 0.5f);
    Ints k = __builtin_convertvector(kf, Ints);
    k = near ? (positive ? Ints{} + 1 : Ints{} - 1) : k;
    k = reduce ? k : Ints{};
    const Lanes tk = __builtin_convertvector(k, Lanes);
    const Lanes hiNear = positive ? arg - kLn2Hi : arg + kLn2Hi;
    const Lanes loNear = positive ? zero + kLn2Lo : zero - kLn2Lo;
    const Lanes hiFar = arg - tk * kLn2Hi, loFar = tk * kLn2Lo;
    const Lanes hi = near ? hiNear : hiFar, lo = near ? loNear : loFar;
    const Lanes reduced = hi - lo;
    const Lanes x = reduce ? reduced : arg;
    const Lanes c = reduce ? (hi - reduced) - lo : zero;
    const Lanes hfx = 0.5f * x;
    const Lanes hxs = x * hfx;
    const Lanes r1 = 1.0f + hxs * (kQ1 + hxs * (kQ2 + hxs * (kQ3 + hxs * (kQ4 + hxs * kQ5))));
    const Lanes t0 = 3.0f - r1 * hfx;
    const Lanes e0 = hxs * ((r1 - t0) / (6.0f - x * t0));
    const Lanes atZero = x - (x * e0 - hxs);
    const Lanes e = (x * (e0 - c) - c) - hxs;
    const Lanes atMinusOne = 0.5f * (x - e) - 0.5f;
    const Lanes atOne = x < -0.25f ? -2.0f * (e - (x + 0.5f)) : 1.0f + 2.0f * (x - e);
    const UInts shift = UInts(k) << 23;
    const Lanes wide = floats(bits(1.0f - (e - x)) + shift) - 1.0f;
    const Ints belowWord = (k >= 2) & (k < 23);
    const UInts kSmall = UInts(belowWord ? k : Ints{} + 2);
    const Lanes below = floats(bits(floats(0x3f800000u - (0x1000000u >> kSmall)) - (e - x)) + shift);
    const Ints middle = (k >= 23) & (k <= 56);
    const UInts kMiddle = UInts(middle ? k : Ints{} + 23);
    const Lanes above = floats(bits((x - (e + floats((0x7fu - kMiddle) << 23))) + 1.0f) + shift);
    Lanes m = belowWord ? below : (middle ? above : wide);
    m = k == 1 ? atOne : m;
    m = k == -1 ? atMinusOne : m;
    m = k == 0 ? atZero : m;
    m = tiny ? arg : m;

    const Lanes z = large ? 1.0f - 2.0f / (m + 2.0f) : -m / (m + 2.0f);
    Lanes out = floats(bits(z) ^ (jx & 0x80000000u));
    bool bAny = false;
    for (int i = 0; i < kLaneCount; ++i)
        bAny = bAny || special[i] != 0;
    if (bAny)
        for (int i = 0; i < kLaneCount; ++i)
            if (special[i] != 0)
                out[i] = Tanh(v[i]);
    return out;
}
#pragma GCC diagnostic pop

} // namespace noveral::nettanh
