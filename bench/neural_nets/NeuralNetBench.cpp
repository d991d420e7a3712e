// Timing of the neural classifier: loading the 21 nets of one owner, and
// classifications per second of a 2-class and the 93-class net on 30 x 30
// crops. Nets without a compiled-in stream get random weights of the right
// layout, which time the same.
#include "Recognition/Neural/EmbeddedStreams.h"
#include "Recognition/Neural/NetImage.h"
#include "Recognition/Neural/Noveral.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <random>

using namespace noveral;

namespace {

// Fills the whole stream with small random values and then overwrites the layout entries, which
// must come last to survive. The stream has to be longer than 132,829 floats, the highest index
// set here. A fixed seed gives the same weights in every run.
std::shared_ptr<const std::vector<float>> RandomStream(int classes, std::uint32_t seed)
{
    auto stream = std::make_shared<std::vector<float>>(StreamFloats(classes));
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-0.05f, 0.05f);
    for (float& v : *stream)
        v = d(rng);
    auto& s = *stream;
    const float h1[9] = {6, 13, 13, 5, 5, 1, 29, 29, 0};
    const float h2[9] = {50, 5, 5, 5, 5, 6, 13, 13, 0};
    std::copy(h1, h1 + 9, s.begin());
    std::copy(h2, h2 + 9, s.begin() + 165);
    s[7724] = 100;
    s[7725] = 1250;
    s[7726] = 0;
    s[132827] = float(classes);
    s[132828] = 100;
    s[132829] = 0;
    return stream;
}

double Seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

} // namespace

int main()
{
    std::map<std::string, std::shared_ptr<const std::vector<float>>> streams;
    int generated = 0;
    for (int i = 0; i < kNetCount; ++i) {
        // A net with a compiled-in stream keeps it; only the others get an entry in the map.
        if (EmbeddedWeightStream(i).count != 0)
            continue;
        // This net is made only to ask for its stream name and class count.
        const auto net = CreateNet(NetId(i));
        streams[net->StreamName()] = RandomStream(net->ClassCount(), std::uint32_t(i + 1));
        ++generated;
    }
    // The provider refers to the local map and has to be in place before the first LoadNets. A
    // name it doesn't know yields null.
    SetWeightStreamProvider([&streams](const std::string& name) {
        auto it = streams.find(name);
        return it == streams.end() ? nullptr : it->second;
    });

    auto page = MakeImage(2480, 3508, 2);
    std::mt19937 rng(3);
    // About one pixel in eight becomes 0 and the rest 255, the same on each run because the seed
    // is fixed.
    for (int y = 0; y < page->Height(); ++y)
        for (int x = 0; x < page->Width(); ++x)
            page->At(x, y) = (rng() % 8) ? 255 : 0;

    const int loads = 20;
    const auto loadStart = std::chrono::steady_clock::now();
    // Each round makes a new owner, so its construction, the added image and its destruction are
    // part of the average.
    for (int i = 0; i < loads; ++i) {
        Noveral owner;
        owner.AddImage(page);
        owner.LoadNets();
    }
    std::printf("LoadNets, one owner of 21 nets (%d with random weights): %.2f ms\n", generated,
                Seconds(loadStart) * 1000.0 / loads);

    Noveral owner;
    owner.AddImage(page);
    owner.LoadNets();
    const int calls = 4000;
    SymbolData out;
    {
        const auto start = std::chrono::steady_clock::now();
        // The crops wander over the page but stay inside it: the right edge reaches at most 2,399
        // + 30 = 2,429 of 2,480 and the lower one 3,399 + 30 = 3,429 of 3,508.
        for (int i = 0; i < calls; ++i)
            owner.ClassifyDot({(i * 37) % 2400, (i * 53) % 3400, 30, 30}, out);
        std::printf("ClassifyRect, DotNet (2 classes), 30 x 30 crops: %.0f calls/s\n", calls / Seconds(start));
    }
    {
        const auto start = std::chrono::steady_clock::now();
        // The same crops as above, so that the two rates differ by the net and not by the input.
        for (int i = 0; i < calls; ++i)
            owner.ClassifyCharacter({(i * 37) % 2400, (i * 53) % 3400, 30, 30});
        std::printf("ClassifyRect, AllNet (93 classes), 30 x 30 crops: %.0f calls/s\n", calls / Seconds(start));
    }
    // Takes the provider away before the map it refers to is destroyed.
    SetWeightStreamProvider(nullptr);
    return 0;
}
