// Weight streams made by the tests, and a straightforward forward pass to
// check the nets against.
#pragma once

#include "Recognition/Neural/LearnedNet.h"
#include "Recognition/Neural/NetImage.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace noveral::test {

// Offsets of the parts of a stream.
constexpr std::size_t kW1 = 9;
// Six 5 by 5 kernels take 150 weights, followed by one bias for each map.
constexpr std::size_t kB1 = kW1 + 150;
constexpr std::size_t kHeader2 = kB1 + 6;
constexpr std::size_t kW2 = kHeader2 + 9;
// 50 maps, each with a 5 by 5 kernel over all 6 input maps: 50 * 6 * 25 = 7500.
constexpr std::size_t kB2 = kW2 + 7500;
constexpr std::size_t kHeader3 = kB2 + 50;
constexpr std::size_t kNodes3 = kHeader3 + 3;
// Nodes keep their bias beside their weights, unlike the kernel layers: 1250 weights and a bias
// for each of 100 nodes. This puts the last header at 132827.
constexpr std::size_t kHeader4 = kNodes3 + 100 * 1251;
constexpr std::size_t kNodes4 = kHeader4 + 3;

// A stream of zero weights with the right headers.
inline std::vector<float> ZeroStream(int classes)
{
    std::vector<float> s(StreamFloats(classes), 0.0f);
    // The extents must agree between layers: (29 - 5) / 2 + 1 = 13 here, and (13 - 5) / 2 + 1 = 5
    // in the second header.
    const float h1[9] = {6, 13, 13, 5, 5, 1, 29, 29, 0};
    const float h2[9] = {50, 5, 5, 5, 5, 6, 13, 13, 0};
    std::copy(h1, h1 + 9, s.begin());
    std::copy(h2, h2 + 9, s.begin() + std::ptrdiff_t(kHeader2));
    // The third value of this header and of the next is the terminator, already 0 from the fill.
    s[kHeader3] = 100;
    s[kHeader3 + 1] = 1250;
    s[kHeader4] = float(classes);
    s[kHeader4 + 1] = 100;
    return s;
}

// Weights drawn uniformly, scaled by each layer's fan-in.
inline std::vector<float> RandomStream(int classes, std::uint32_t seed)
{
    std::vector<float> s = ZeroStream(classes);
    // One generator serves all the fills, so changing their order or counts changes every later
    // weight for the same seed.
    std::mt19937 rng(seed);
    auto fill = [&](std::size_t from, std::size_t count, float scale) {
        std::uniform_real_distribution<float> d(-scale, scale);
        for (std::size_t i = 0; i < count; ++i)
            s[from + i] = d(rng);
    };
    // 150 weights and the 6 biases right behind them; the next fill likewise covers 7500 weights
    // and 50 biases. The headers between are left untouched.
    fill(kW1, 156, 0.6f);
    fill(kW2, 7550, 0.25f);
    fill(kNodes3, 100 * 1251, 0.06f);
    fill(kNodes4, std::size_t(classes) * 101, 0.3f);
    return s;
}

inline std::shared_ptr<const std::vector<float>> Share(std::vector<float> s)
{
    return std::make_shared<const std::vector<float>>(std::move(s));
}

// Installs streams by stream name for the life of the object.
class ScopedStreams
{
public:
    explicit ScopedStreams(std::map<std::string, std::shared_ptr<const std::vector<float>>> streams)
        : m_streams(std::make_shared<decltype(streams)>(std::move(streams)))
    {
        // The provider holds its own share of the map instead of a pointer to this object, so the
        // map lives as long as any copy of the provider.
        auto streamsCopy = m_streams;
        // Setting a provider returns the one before it, which is kept for the destructor.
        m_previous = SetWeightStreamProvider([streamsCopy](const std::string& name) {
            auto it = streamsCopy->find(name);
            // A name that is not in the map gives a null stream.
            return it == streamsCopy->end() ? nullptr : it->second;
        });
    }
    // Nested objects must end in the reverse order of their creation, as block scope ensures;
    // otherwise an older provider would be put back over a newer one.
    ~ScopedStreams() { SetWeightStreamProvider(m_previous); }

private:
    std::shared_ptr<std::map<std::string, std::shared_ptr<const std::vector<float>>>> m_streams;
    WeightStreamProvider m_previous;
};

// The net's outputs written out from the formulas, reading the stream by
// its documented offsets.
inline std::vector<float> ReferenceForward(const std::vector<float>& s, int classes, const float (&x)[29][29] /* [column][row] */)
{
    float a1[6][13][13];
    for (int m = 0; m < 6; ++m)
        for (int u = 0; u < 13; ++u)
            for (int v = 0; v < 13; ++v) {
                // Float addition depends on its order, so the products are added one at a time,
                // column by column within the kernel, and the bias comes last. Reordering these
                // loops could break the exact comparison.
                float sum = 0.0f;
                for (int a = 0; a < 5; ++a)
                    for (int c = 0; c < 5; ++c) {
                        const float p = s[kW1 + std::size_t(m * 25 + a * 5 + c)] * x[2 * u + a][2 * v + c];
                        sum += p;
                    }
                const float t = sum + s[kB1 + std::size_t(m)];
                a1[m][u][v] = tanhf(t);
            }
    float a2[50][5][5];
    for (int n = 0; n < 50; ++n)
        for (int u = 0; u < 5; ++u)
            for (int v = 0; v < 5; ++v) {
                float sum = 0.0f;
                for (int m = 0; m < 6; ++m)
                    for (int a = 0; a < 5; ++a)
                        for (int c = 0; c < 5; ++c) {
                            // Weights run by output map, input map, kernel column and kernel row;
                            // output map 1 starts at ((1 * 6 + 0) * 5 + 0) * 5 = 150.
                            const float p = s[kW2 + std::size_t(((n * 6 + m) * 5 + a) * 5 + c)] * a1[m][2 * u + a][2 * v + c];
                            sum += p;
                        }
                const float t = sum + s[kB2 + std::size_t(n)];
                a2[n][u][v] = tanhf(t);
            }
    float a3[100];
    for (int k = 0; k < 100; ++k) {
        float sum = 0.0f;
        for (int n = 0; n < 50; ++n)
            for (int u = 0; u < 5; ++u)
                for (int v = 0; v < 5; ++v) {
                    // Flattens the 50 maps of 5 by 5 to 0..1249, with the row running fastest;
                    // index 1250 of the node is its bias.
                    const int j = (n * 5 + u) * 5 + v;
                    const float p = s[kNodes3 + std::size_t(k) * 1251 + std::size_t(j)] * a2[n][u][v];
                    sum += p;
                }
        const float t = sum + s[kNodes3 + std::size_t(k) * 1251 + 1250];
        a3[k] = tanhf(t);
    }
    std::vector<float> y(std::size_t(classes), 0.0f);
    for (int i = 0; i < classes; ++i) {
        float sum = 0.0f;
        for (int k = 0; k < 100; ++k) {
            // Each class has 101 floats: weights at 0 to 99 and the bias at 100.
            const float p = s[kNodes4 + std::size_t(i) * 101 + std::size_t(k)] * a3[k];
            sum += p;
        }
        const float t = sum + s[kNodes4 + std::size_t(i) * 101 + 100];
        y[std::size_t(i)] = tanhf(t);
    }
    return y;
}

// A white one-channel page.
inline std::shared_ptr<Image> WhitePage(int width, int height)
{
    auto image = MakeImage(width, height, 2);
    // Painted explicitly, so that the page does not depend on what a new image holds.
    FillImageRect(*image, 0, 0, width, height, 255);
    return image;
}

} // namespace noveral::test
