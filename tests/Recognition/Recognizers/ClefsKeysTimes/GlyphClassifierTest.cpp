// The three-class glyph classifiers: the decision over the scores, the
// committed tables and the answers on drawn pictures never trained on.
#include "Recognition/Recognizers/ClefsKeysTimes/GlyphClassifier.h"

#include "GlyphClassSynth.h"
#include "GlyphFeatureDump.h"
#include "support/ScopedGuiApp.h"

#include "UI/Fonts/NotationFont.h"

#include <gtest/gtest.h>

#include <array>

namespace glyphtest {

using namespace bv;

// Raw features whose normalised values are all 0.
CVector ZeroPoint(const GlyphClassifierTables& t)
{
    CVector f(kGlyphFeatureCount);
    // Normalising is raw times scale plus offset, so minus offset over scale gives 0: a scale of
    // 0.010417 with an offset of -0.03125 needs a raw value of about 3. A scale of 0 can't be
    // divided by; that feature stays at 0 and normalises to its offset.
    for (int i = 0; i < kGlyphFeatureCount; ++i)
        f[i] = t.scale[i] != 0.0 ? -t.offset[i] / t.scale[i] : 0.0;
    return f;
}

// With the normalised values at 0 the weights drop out and each score is 0 less the class's bias,
// so the large tables' third bias of -2.321 becomes the winning score 2.321.
TEST(GlyphClassifier, WithAllFeaturesZeroTheScoresAreTheNegatedBiases)
{
    struct Case
    {
        const GlyphClassifierTables& tables;
        std::array<double, 3> scores;
        double best;
    };
    const Case cases[] = {
        {LargeGlyphTables(), {-0.55335, -0.76774, 2.321}, 2.321},
        {GraceNoteTables(), {3.152806887, -0.507366622, -1.64544026}, 3.152806887},
    };
    for (const Case& c : cases) {
        GlyphClassifier classifier(c.tables);
        // Both tables answer '0', but for different classes: it is the third label of "CS0" and
        // the first of "012". The large tables also use '0' as their no-answer, so it takes the
        // scores below to show that a class really won.
        EXPECT_EQ(classifier.ClassifyFeatures(ZeroPoint(c.tables)), '0');
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(classifier.Score(j), c.scores[std::size_t(j)], 1e-9) << j;
        EXPECT_NEAR(classifier.BestScore(), c.best, 1e-9);
        EXPECT_EQ(classifier.RunnerUp(), -1) << "no other score is positive";
    }
    // The tag constructors must lead to the same tables as the explicit ones, so each is asked at
    // the zero point of its own set.
    GlyphClassifier large{GlyphClassifier::LargeGlyphs{}};
    EXPECT_EQ(large.ClassifyFeatures(ZeroPoint(LargeGlyphTables())), '0');
    GlyphClassifier grace{GlyphClassifier::GraceNotes{}};
    EXPECT_EQ(grace.ClassifyFeatures(ZeroPoint(GraceNoteTables())), '0');
}

TEST(GlyphClassifier, TheBestPositiveScoreAnswersAndTiesKeepTheEarlierClass)
{
    // Feature 0 normalises to 1 and alone carries weight: the scores are the
    // weights of feature 0 less the biases.
    struct Case
    {
        std::array<double, 3> weights;
        char answer;
        int runnerUp;
    };
    // In {2, 2, 1} the first two classes tie: the earlier answers and the later becomes the
    // runner-up. A score of 0 is not positive, so {0, 0, 0} gives the no-answer and {0, 0.5, 0}
    // answers 'b' without a runner-up.
    const Case cases[] = {
        {{2, 2, 1}, 'a', 1}, {{1, 3, 3}, 'b', 2}, {{1, 2, 3}, 'c', 1},
        {{-1, -2, -3}, '?', -1}, {{0, 0, 0}, '?', -1}, {{0, 0.5, 0}, 'b', -1},
    };
    // A scale of 0 cuts out the raw value, so feature 0 is 1 through its offset and the others are
    // 0, whatever vector is classified.
    std::array<double, kGlyphFeatureCount> scale{}, offset{};
    offset[0] = 1.0;
    const double bias[3] = {0, 0, 0};
    for (const Case& c : cases) {
        // Weights are stored feature by feature, three classes each, so the first three entries
        // belong to feature 0.
        std::array<double, kGlyphFeatureCount * 3> weights{};
        for (int j = 0; j < 3; ++j)
            weights[std::size_t(j)] = c.weights[std::size_t(j)];
        const GlyphClassifierTables tables{scale.data(), offset.data(), bias, weights.data(), "abc", '?'};
        GlyphClassifier classifier(tables);
        EXPECT_EQ(classifier.ClassifyFeatures(CVector(kGlyphFeatureCount)), c.answer) << c.weights[0];
        EXPECT_EQ(classifier.RunnerUp(), c.runnerUp) << c.weights[0];
    }
}

TEST(GlyphClassifier, TheTablesKeepTheirGivenValues)
{
    const GlyphClassifierTables& large = LargeGlyphTables();
    // The length is given, so the labels need no terminating zero.
    EXPECT_EQ(std::string(large.labels, 3), "CS0");
    EXPECT_EQ(large.noAnswer, '0');
    EXPECT_EQ(large.bias[0], 0.55335);
    EXPECT_EQ(large.bias[1], 0.76774);
    EXPECT_EQ(large.bias[2], -2.321);
    EXPECT_EQ(large.scale[0], 0.010417);
    EXPECT_EQ(large.offset[0], -0.03125);

    const GlyphClassifierTables& grace = GraceNoteTables();
    EXPECT_EQ(std::string(grace.labels, 3), "012");
    EXPECT_EQ(grace.noAnswer, ' ');
    EXPECT_EQ(grace.bias[0], -3.152806887);
    EXPECT_EQ(grace.bias[1], 0.507366622);
    EXPECT_EQ(grace.bias[2], 1.64544026);
    EXPECT_EQ(grace.scale[0], 0.043478);
    EXPECT_EQ(grace.offset[0], -0.47826);
    EXPECT_EQ(grace.scale[1], 0.030303);
    EXPECT_EQ(grace.offset[1], -0.93939);
    EXPECT_EQ(grace.weights[0], 0.05782319);
    EXPECT_EQ(grace.weights[1], -0.113204601);
    EXPECT_EQ(grace.weights[2], 0.05538141);
}

// One classifier per decision, as the recognizer builds them.
char Classify(glyphclass::Set set, const CImage& image)
{
    if (set == glyphclass::Set::LargeGlyphs) {
        GlyphClassifier classifier{GlyphClassifier::LargeGlyphs{}};
        return classifier.Classify(image);
    }
    GlyphClassifier classifier{GlyphClassifier::GraceNotes{}};
    return classifier.Classify(image);
}

// Pictures of a seed the trainer never drew (it trains on 104 and holds out
// 105): the classifiers answer their class.
TEST(GlyphClassifier, DrawnPicturesNeverTrainedOnAreClassified)
{
    bvtest::ScopedGuiApp app;
    ASSERT_TRUE(RegisterNotationFonts());
    struct Case
    {
        glyphclass::Set set;
        const char* labels;
    };
    // The order of the labels must match the class numbers in p.label, which index this string and
    // both counters.
    for (const Case& c : {Case{glyphclass::Set::LargeGlyphs, "CS0"}, Case{glyphclass::Set::GraceNotes, "012"}}) {
        const std::vector<glyphclass::Picture> pictures = glyphclass::MakePictures(c.set, 80, 2024);
        int right[3] = {}, total[3] = {};
        for (const glyphclass::Picture& p : pictures) {
            ++total[p.label];
            right[p.label] += Classify(c.set, *p.image) == c.labels[p.label] ? 1 : 0;
        }
        // The integer threshold rounds down: of 80 pictures in a class 76 must be right, of 30 it
        // is 28.
        for (int j = 0; j < 3; ++j)
            EXPECT_GE(right[j], total[j] * 95 / 100) << c.labels << " class " << c.labels[j];
    }
}

// The feature dump's --core reading is the classifiers' own.
TEST(GlyphClassifier, TheFeatureDumpReadsThePicturesAsTheClassifiersDo)
{
    bvtest::ScopedGuiApp app;
    ASSERT_TRUE(RegisterNotationFonts());
    for (const glyphclass::Picture& p : glyphclass::MakePictures(glyphclass::Set::GraceNotes, 3, 7)) {
        GlyphClassifier classifier{GlyphClassifier::GraceNotes{}};
        const CVector& f = classifier.ComputeFeatures(*p.image);
        // Each number brings its own leading space, so this text starts with the space at which
        // the dump's line is cut below.
        std::string expected;
        for (int i = 0; i < kGlyphFeatureCount; ++i)
            expected += " " + std::to_string(static_cast<int>(f[i]));
        CNormalizedPictureInterfaceOld picture;
        GlyphFeatureExtractor extractor;
        // After the raw width and height.
        const std::string line = glyphpbm::CoreFeatureLine(picture, extractor, *p.image);
        // Finds the second space: in "17 23 4 5" that is the one before the 4, which leaves " 4
        // 5".
        const std::size_t afterSize = line.find(' ', line.find(' ') + 1);
        ASSERT_NE(afterSize, std::string::npos);
        EXPECT_EQ(line.substr(afterSize), expected);
    }
}

} // namespace glyphtest
