/*
 * Checks how the neural nets load a weight stream and turn a page crop into outputs, labels and
 * confidences, and how a crop is scaled to the 29 by 29 input. Most net tests build a stream in
 * memory, install it under a net's stream name with ScopedStreams, and then load the net, so the
 * stream object has to exist before the load. Results are held against an independent reference
 * pass, against values worked out by hand, or against streams whose hidden weights are zero. The
 * input tests need no stream and call the scaling functions directly.
 */
#include "NetTestSupport.h"

#include "Recognition/Neural/EmbeddedStreams.h"
#include "Recognition/Neural/Nets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace noveral {
namespace {

using test::Share;
using test::ScopedStreams;

TEST(NetStreamTest, EveryNetsStreamSizeFollowsItsClassCount)
{
    // The parts before the output nodes take 132830 floats, and each class adds 100 weights and
    // one bias: 132830 + 2 * 101 = 133032, and 132830 + 93 * 101 = 142223.
    EXPECT_EQ(StreamFloats(2), 133032u);
    EXPECT_EQ(StreamFloats(93), 142223u);
    for (int i = 0; i < kNetCount; ++i) {
        const auto net = CreateNet(NetId(i));
        // The size is known from the class count alone, before a stream is loaded.
        EXPECT_EQ(net->BlobSize(), 132830u + 101u * std::size_t(net->ClassCount())) << net->StreamName();
        EXPECT_FALSE(net->IsLoaded());
    }
    EXPECT_EQ(AllNet().BlobSize(), 142223u);
    EXPECT_EQ(DotNet().BlobSize(), 133032u);
}

TEST(NetStreamTest, EmbeddedStreamsLoadOrAreMissing)
{
    // A net whose trained stream is not compiled in has an empty stream and
    // does not load; a stream that is there has the net's exact size and
    // loads.
    for (int i = 0; i < kNetCount; ++i) {
        const auto net = CreateNet(NetId(i));
        const WeightStream embedded = EmbeddedWeightStream(i);
        if (embedded.count == 0) {
            EXPECT_EQ(net->BlobData(), nullptr);
            EXPECT_THROW(net->Load(), FileReadException) << net->StreamName();
            EXPECT_FALSE(net->IsLoaded());
        } else {
            EXPECT_EQ(embedded.count, net->BlobSize()) << net->StreamName();
            EXPECT_EQ(net->BlobData(), embedded.data);
            EXPECT_TRUE(net->Load()) << net->StreamName();
        }
    }
}

// Streams that must not load, each with what is wrong with it.
TEST(NetStreamTest, DamagedStreamsThrowAndLeaveTheNetUnloaded)
{
    const std::vector<float> good = test::RandomStream(2, 7);
    struct Case
    {
        const char* what;
        // Edits a private copy of the good stream in place.
        std::function<void(std::vector<float>&)> damage;
    };
    // Each entry breaks one rule and leaves the rest of the stream valid, so a throw can be put
    // down to that rule. For example, s[3] is a kernel extent, and 30 does not fit the 29 pixel
    // input; the third layer's 1251 inputs disagree with the second layer's 50 * 5 * 5 = 1250
    // outputs.
    const Case cases[] = {
        {"one float short", [](std::vector<float>& s) { s.pop_back(); }},
        {"empty", [](std::vector<float>& s) { s.clear(); }},
        {"first terminator not 0", [](std::vector<float>& s) { s[8] = 1.0f; }},
        {"second terminator not 0", [](std::vector<float>& s) { s[test::kHeader2 + 8] = 2.0f; }},
        {"third terminator not 0", [](std::vector<float>& s) { s[test::kHeader3 + 2] = 1.0f; }},
        {"output terminator not 0", [](std::vector<float>& s) { s[test::kHeader4 + 2] = -1.0f; }},
        {"kernel larger than the input", [](std::vector<float>& s) { s[3] = 30.0f; }},
        {"input maps unlike the first layer's", [](std::vector<float>& s) { s[test::kHeader2 + 5] = 7.0f; }},
        {"output extent 0", [](std::vector<float>& s) { s[1] = 0.0f; }},
        {"output nodes unlike the class count", [](std::vector<float>& s) { s[test::kHeader4] = 3.0f; }},
        {"third layer inputs unlike the second layer's outputs", [](std::vector<float>& s) { s[test::kHeader3 + 1] = 1251.0f; }},
        {"header value not a number", [](std::vector<float>& s) { s[0] = std::nanf(""); }},
        {"header value huge", [](std::vector<float>& s) { s[0] = 1e30f; }},
        {"weight not finite", [](std::vector<float>& s) { s[test::kW2 + 3] = INFINITY; }},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that damages do not add up.
        std::vector<float> stream = good;
        c.damage(stream);
        // Declared before the net, so the provider is in place for Load and outlives the net.
        ScopedStreams streams({{"dotNet", Share(stream)}});
        DotNet net;
        EXPECT_THROW(net.Load(), FileReadException) << c.what;
        EXPECT_FALSE(net.IsLoaded()) << c.what;
    }
    {
        // Header values are truncated toward zero; values after the stream's
        // end are ignored.
        std::vector<float> stream = good;
        // 6.7 becomes 6, the right map count, and the 0.5 written to the last terminator becomes
        // 0. The terminators of 1 and -1 in the cases above stay nonzero after truncation and are
        // refused.
        stream[0] = 6.7f;
        stream[test::kHeader4 + 2] = 0.5f;
        stream.push_back(99.0f);
        ScopedStreams streams({{"dotNet", Share(stream)}});
        DotNet net;
        EXPECT_TRUE(net.Load());
    }
}

TEST(NetStreamTest, AFailedReloadKeepsTheLoadedNet)
{
    const std::vector<float> good = test::RandomStream(2, 11);
    DotNet net;
    {
        // This provider is gone at the end of the block, yet the net must go on classifying with
        // what it loaded.
        ScopedStreams streams({{"dotNet", Share(good)}});
        ASSERT_TRUE(net.Load());
    }
    auto page = test::WhitePage(40, 40);
    SymbolData before;
    net.ClassifyRect(*page, {0, 0, 29, 29}, before);
    std::vector<float> shortStream = good;
    // 100 floats end inside the first layer's weights, which take offsets 9 to 158.
    shortStream.resize(100);
    ScopedStreams streams({{"dotNet", Share(shortStream)}});
    EXPECT_THROW(net.Load(), FileReadException);
    EXPECT_TRUE(net.IsLoaded());
    SymbolData after;
    net.ClassifyRect(*page, {0, 0, 29, 29}, after);
    // Compared exactly, since unchanged weights on the same crop must repeat the same arithmetic;
    // a reload that overwrote part of the weights before failing could show here.
    EXPECT_EQ(after.code, before.code);
    EXPECT_EQ(after.confidence, before.confidence);
}

// The page pixels as the net's inputs, [column][row].
void InputsOf(const Image& page, int x0, int y0, float (&x)[29][29])
{
    // The factor is 1/128, so black 0 gives 1.0, grey 128 gives 0 and white 255 gives -0.9921875:
    // ink is positive. This holds only for 29 by 29 rectangles inside the page, which need no
    // scaling.
    for (int u = 0; u < 29; ++u)
        for (int v = 0; v < 29; ++v)
            x[u][v] = 1.0f - float(page.At(x0 + u, y0 + v)) * 0.0078125f;
}

TEST(ForwardPassTest, RandomStreamsMatchTheReferenceBitForBit)
{
    // A fixed seed keeps the page the same from run to run, so a failure can be repeated.
    std::mt19937 rng(5);
    auto page = MakeImage(60, 50, 2);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 60; ++x)
            page->At(x, y) = std::uint8_t(rng() % 256);
    // Class counts whose output layers end in each kind of node block.
    for (int classes : {2, 10, 70, 93}) {
        for (std::uint32_t seed : {1u, 2u, 3u}) {
            // Seed and class count together give each pass its own stream, for example 102 for
            // seed 1 with 2 classes and 393 for seed 3 with 93.
            const std::vector<float> stream = test::RandomStream(classes, seed * 100 + std::uint32_t(classes));
            // The stream fits only the net with this class count. Offering it under all four names
            // does no harm, because just one of the nets is created in each pass.
            ScopedStreams streams({{"all", Share(stream)},
                                   {"dotNet", Share(stream)},
                                   {"digitRecognitionNet", Share(stream)},
                                   {"musicalSymbolsNet", Share(stream)}});
            std::unique_ptr<LearnedNet> net;
            if (classes == 2)
                net = std::make_unique<DotNet>(true);
            else if (classes == 10)
                net = std::make_unique<NetDigits>(true);
            else if (classes == 70)
                net = std::make_unique<MusicalSymbolsNet>(true);
            else
                net = std::make_unique<AllNet>(true);
            ASSERT_TRUE(net->IsLoaded());
            // The last rectangle ends exactly at the page's right and bottom edges: 31 + 29 = 60
            // and 21 + 29 = 50.
            for (const Rect rect : {Rect{0, 0, 29, 29}, Rect{17, 9, 29, 29}, Rect{31, 21, 29, 29}}) {
                SymbolData out;
                net->ClassifyRect(*page, rect, out);
                float x[29][29];
                InputsOf(*page, rect.x, rect.y, x);
                // The reference reads the same stream, so the outputs must be equal without a
                // tolerance; the order of the float additions matters for that.
                const std::vector<float> expected = test::ReferenceForward(stream, classes, x);
                ASSERT_EQ(net->Outputs().size(), expected.size());
                for (std::size_t i = 0; i < expected.size(); ++i)
                    ASSERT_EQ(net->Outputs()[i], expected[i]) << "classes " << classes << " output " << i;
                // The first of equal maxima is taken, so a tie goes to the lower class index.
                const auto best = std::max_element(expected.begin(), expected.end());
                EXPECT_EQ(out.code, net->LabelOf(int(best - expected.begin())));
                EXPECT_EQ(out.x, rect.x);
                EXPECT_EQ(out.height, rect.height);
            }
        }
    }
}

// A net whose class 0 follows the pixel in column 4, row 8 and class 1 its
// opposite: each layer passes one value on with weight 1.
std::vector<float> PixelFollowingStream()
{
    // With a stride of 2, unit (2, 4) of the first layer has its window corner at pixel (4, 8).
    // Unit (1, 2) of the second layer has its corner at (2, 4), and its flat index is (0 * 5 + 1)
    // * 5 + 2 = 7, the one weight set in node 0 of the third layer.
    std::vector<float> s = test::ZeroStream(2);
    s[test::kW1 + 0] = 1.0f;                               // map 0, a 0, c 0
    s[test::kW2 + 0] = 1.0f;                               // map 0 over map 0, a 0, c 0
    s[test::kNodes3 + std::size_t((0 * 5 + 1) * 5 + 2)] = 1.0f; // node 0 reads map 0, u 1, v 2
    s[test::kNodes4 + 0] = 1.0f;
    // Class 1's weights start 101 floats after class 0's, past 100 weights and a bias.
    s[test::kNodes4 + 101] = -1.0f;
    return s;
}

TEST(ForwardPassTest, AHandBuiltNetGivesItsHandComputedOutputs)
{
    ScopedStreams streams({{"TrillNet", Share(PixelFollowingStream())}});
    TrillNet net(true);
    auto page = test::WhitePage(29, 29);
    page->At(4, 8) = 0; // column 4, row 8: input 1.0
    SymbolData out;
    net.ClassifyRect(*page, {0, 0, 29, 29}, out);
    // Through a volatile so that the C library's tanhf computes it, not the
    // compiler.
    volatile float one = 1.0f;
    // One tangent for each of the three hidden layers; the output layer applies the fourth. The
    // result is about 0.566, so the outputs are about 0.513 and -0.513 and the confidence is their
    // plain gap of about 1.025.
    const float a3 = tanhf(tanhf(tanhf(one)));
    EXPECT_EQ(net.Outputs()[0], tanhf(a3));
    EXPECT_EQ(net.Outputs()[1], tanhf(-a3));
    EXPECT_EQ(out.code, 201);
    EXPECT_EQ(out.confidence, std::fabs(net.Outputs()[0] - net.Outputs()[1]));

    // The transposed pixel (column 8, row 4) is not the one the net reads.
    page->At(4, 8) = 255;
    // Swapping column and row leaves the pixel the net reads white, so output 0 turns negative and
    // class 1 with code 171 wins. A net that mixed up the axes would still answer 201.
    page->At(8, 4) = 0;
    net.ClassifyRect(*page, {0, 0, 29, 29}, out);
    // The input of a white pixel, 1 - 255 / 128.
    volatile float white = -0.9921875f;
    EXPECT_EQ(net.Outputs()[0], tanhf(tanhf(tanhf(tanhf(white)))));
    EXPECT_EQ(out.code, 171);
}

// A net of constant outputs tanh(bias) per class.
std::vector<float> ConstantStream(const std::vector<float>& biases)
{
    std::vector<float> s = test::ZeroStream(int(biases.size()));
    // Slot 100 of each 101 float node is its bias. All weights are zero, so the page has no
    // influence on the outputs.
    for (std::size_t i = 0; i < biases.size(); ++i)
        s[test::kNodes4 + i * 101 + 100] = biases[i];
    return s;
}

TEST(ForwardPassTest, ConfidenceIsTheGapOfTheBestTwoCappedAt105)
{
    auto page = test::WhitePage(29, 29);
    struct Case
    {
        float best;
        float second;
        float confidence;
    };
    // Gaps of 1.0 and 0.2 come back unchanged, while the gap of 1.8 is expected to give 0.95.
    for (const Case c : {Case{0.9f, -0.9f, 0.95f}, Case{0.6f, -0.4f, 1.0f}, Case{0.3f, 0.1f, 0.2f}}) {
        // atanhf undoes the output layer's tangent, so the case can name the outputs themselves.
        // The better value goes to class 1, hence code 171 in each case.
        ScopedStreams streams({{"dotNet", Share(ConstantStream({atanhf(c.second), atanhf(c.best)}))}});
        DotNet net(true);
        SymbolData out;
        net.ClassifyRect(*page, {0, 0, 29, 29}, out);
        EXPECT_EQ(out.code, 171);
        // A small tolerance is needed because atanhf followed by tanhf rounds twice.
        EXPECT_NEAR(out.confidence, c.confidence, 1e-6) << c.best << " " << c.second;
    }
}

TEST(ForwardPassTest, ClassifyWritesTheBestCandidatesInOrder)
{
    const std::vector<float> stream = test::RandomStream(93, 77);
    ScopedStreams streams({{"all", Share(stream)}});
    AllNet net(true);
    auto page = test::WhitePage(29, 29);
    // Some ink, so that the crop is not uniform.
    FillImageRect(*page, 5, 5, 10, 19, 0);
    ComplexSymbolData symbol(Rect{0, 0, 29, 29}, 4);
    net.Classify(*page, symbol);
    std::vector<std::pair<float, int>> ranked;
    for (int i = 0; i < 93; ++i)
        ranked.emplace_back(net.Outputs()[std::size_t(i)], i);
    // Ranks all 93 outputs independently of the net's own selection. The stable sort keeps equal
    // outputs in class order.
    std::stable_sort(ranked.begin(), ranked.end(), [](auto& a, auto& b) { return a.first > b.first; });
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(symbol.candidates[std::size_t(i)].code, net.LabelOf(ranked[std::size_t(i)].second));
        // Maps an output from -1..1 to a score from 0..1; an output of 0.5 scores 0.75.
        EXPECT_EQ(symbol.candidates[std::size_t(i)].score, (ranked[std::size_t(i)].first + 1.0f) * 0.5f);
        EXPECT_EQ(symbol.candidates[std::size_t(i)].flags, 0u);
    }
    EXPECT_EQ(symbol.x, 0);
    EXPECT_EQ(symbol.width, 29);

    // A longer list than the net has classes is filled up to its classes.
    ScopedStreams small({{"dotNet", Share(ConstantStream({0.5f, -0.5f}))}});
    DotNet dot(true);
    ComplexSymbolData three(Rect{0, 0, 29, 29}, 3);
    dot.Classify(*page, three);
    EXPECT_EQ(three.candidates[0].code, 15);
    EXPECT_EQ(three.candidates[1].code, 171);
    // DotNet has two classes, so the third place keeps code 0.
    EXPECT_EQ(three.candidates[2].code, 0);
}

TEST(ForwardPassTest, SaturatedOutputsKeepTheirLabelOrder)
{
    auto page = test::WhitePage(29, 29);
    // SemicircleTimeSignNet: 125, 126, 171.
    struct Case
    {
        std::vector<float> biases;
        std::vector<std::int32_t> order;
    };
    // tanhf(30) rounds to exactly 1 and tanhf(-30) to exactly -1, so these biases make real ties,
    // which must resolve in class order. Outputs of -1 are also the lowest possible: a selection
    // that started at -1 and took only larger values would miss them.
    for (const Case& c : {Case{{-30.0f, -30.0f, 1.0f}, {171, 125, 126}}, Case{{1.0f, -30.0f, -30.0f}, {125, 126, 171}},
                          Case{{30.0f, 30.0f, -1.0f}, {125, 126, 171}}}) {
        ScopedStreams streams({{"semicircleTimeSignNet", Share(ConstantStream(c.biases))}});
        SemicircleTimeSignNet net(true);
        ComplexSymbolData symbol(Rect{0, 0, 29, 29}, 3);
        net.Classify(*page, symbol);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(symbol.candidates[i].code, c.order[i]);
    }
}

TEST(ForwardPassTest, AnUnloadedNetAnswersNothing)
{
    auto page = test::WhitePage(29, 29);
    FlagNet net;
    // The fields start nonzero, so the zeros checked below must have been written by the call.
    SymbolData out{1, 2, 3, 4, 5, 6.0f};
    net.ClassifyRect(*page, {7, 8, 9, 10}, out);
    // The rectangle is still copied to the result, although there is no answer.
    EXPECT_EQ(out.x, 7);
    EXPECT_EQ(out.code, 0);
    EXPECT_EQ(out.confidence, 0.0f);
    ComplexSymbolData symbol(Rect{0, 0, 29, 29}, 2);
    net.Classify(*page, symbol);
    EXPECT_EQ(symbol.candidates[0].code, 0);
}

// --- input preparation -------------------------------------------------------

TEST(InputPreparationTest, A29By29CropIsUsedAsItIs)
{
    auto page = MakeImage(40, 40, 2);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            page->At(x, y) = std::uint8_t((x * 7 + y * 13) % 256);
    float input[29 * 29];
    PrepareNetInput(*page, {3, 5, 29, 29}, input);
    // The input is stored column by column: pixel (u, v) of the crop is at u * 29 + v.
    for (int u = 0; u < 29; ++u)
        for (int v = 0; v < 29; ++v)
            ASSERT_EQ(input[u * 29 + v], 1.0f - float(page->At(3 + u, 5 + v)) * 0.0078125f);
}

TEST(InputPreparationTest, A30By29CropBecomes29By28AtTheTop)
{
    // The longer side decides the scale: 30 columns become 29, and 29 rows become 29 * 29 / 30,
    // about 28.03, so 28. The row left over at the bottom is filled with white.
    Image crop(30, 29, 1, 1, 10);
    const Image scaled = ScaleGrayImage(crop, 29, 29, true);
    EXPECT_EQ(scaled.Width(), 29);
    EXPECT_EQ(scaled.Height(), 28);
    const Image fitted = FitImage(crop);
    for (int x = 0; x < 29; ++x) {
        EXPECT_EQ(fitted.At(x, 0), 10);
        EXPECT_EQ(fitted.At(x, 27), 10);
        EXPECT_EQ(fitted.At(x, 28), 255);
    }
}

TEST(InputPreparationTest, A1By58CropAveragesRowPairsIntoColumn14)
{
    // Halving 58 rows gives 29; the single column is centred at (29 - 1) / 2 = 14 with white on
    // both sides.
    Image crop(1, 58, 1, 1);
    for (int y = 0; y < 58; ++y)
        crop.At(0, y) = std::uint8_t(y * 4);
    const Image fitted = FitImage(crop);
    for (int y = 0; y < 29; ++y) {
        for (int x = 0; x < 29; ++x)
            if (x != 14) {
                ASSERT_EQ(fitted.At(x, y), 255) << x << "," << y;
            }
        // Rows 2y and 2y + 1; the last box ends one row early (end at the
        // source extent is lowered).
        const int expected = y < 28 ? (8 * y + 8 * y + 4) / 2 : 224;
        EXPECT_EQ(fitted.At(14, y), expected) << y;
    }
}

TEST(InputPreparationTest, SmallCropsAreEnlargedLinearly)
{
    Image flat(10, 10, 1, 1, 100);
    const Image fittedFlat = FitImage(flat);
    for (int y = 0; y < 29; ++y)
        for (int x = 0; x < 29; ++x)
            ASSERT_EQ(fittedFlat.At(x, y), 100);

    // Brightness depends on the column only, from 0 to 180 in steps of 20.
    Image ramp(10, 10, 1, 1);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            ramp.At(x, y) = std::uint8_t(x * 20);
    const Image fitted = FitImage(ramp);
    EXPECT_EQ(fitted.At(0, 0), 0);
    // The last pixel lands on the last source column (up to rounding).
    EXPECT_NEAR(fitted.At(28, 28), 180, 1);
    for (int y = 0; y < 29; ++y)
        for (int x = 1; x < 29; ++x) {
            // Along a row the values never fall and never jump by more than one source step, and
            // all rows are alike.
            ASSERT_LE(fitted.At(x - 1, y), fitted.At(x, y));
            ASSERT_LE(fitted.At(x, y) - fitted.At(x - 1, y), 20);
            ASSERT_EQ(fitted.At(x, y), fitted.At(x, 0));
        }
}

TEST(InputPreparationTest, TheOutsideOfThePageIsInk)
{
    auto page = test::WhitePage(40, 40);
    float input[29 * 29];
    // Input columns 0 to 13 lie left of the page and read as black, 1.0; column 14 is page column
    // 0.
    PrepareNetInput(*page, {-14, 0, 29, 29}, input);
    for (int u = 0; u < 29; ++u)
        EXPECT_EQ(input[u * 29 + 3], u < 14 ? 1.0f : -0.9921875f) << u;

    // A scaled rectangle half outside: its left half is black.
    PrepareNetInput(*page, {-29, 0, 58, 58}, input);
    // Halving 58 to 29 makes input column 0 come from page columns -29 and -28, and input column
    // 28 from 27 and 28.
    EXPECT_EQ(input[0 * 29 + 10], 1.0f);
    EXPECT_EQ(input[28 * 29 + 10], -0.9921875f);
}

TEST(InputPreparationTest, EmptyRectanglesAndColourImages)
{
    auto page = test::WhitePage(40, 40);
    float input[29 * 29];
    // A rectangle without width has no pixels to scale, and the whole input becomes white.
    PrepareNetInput(*page, {5, 5, 0, 7}, input);
    EXPECT_TRUE(std::all_of(input, input + 29 * 29, [](float v) { return v == -0.9921875f; }));
    Image colour(10, 10, 1, 3);
    EXPECT_THROW(ScaleGrayImage(colour, 29, 29, true), std::runtime_error);
    EXPECT_THROW(FitImage(colour), std::runtime_error);
    try {
        // Called again because EXPECT_THROW does not hand over the exception, and the message is
        // checked too.
        FitImage(colour);
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "only scaling grayscale images supported");
    }
}

} // namespace
} // namespace noveral
