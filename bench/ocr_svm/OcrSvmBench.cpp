// Speed of the glyph classifier: glyphs drawn in Nimbus Roman are classified
// by the built-in tree again and again; prints classifications per second,
// the nodes evaluated per classification, and the rate along the deepest
// root-to-leaf path (35 models).
#include "GlyphSynth.h"

#include <QGuiApplication>

#include <chrono>
#include <cstdio>

using namespace bv;
using Clock = std::chrono::steady_clock;

namespace {

int PathLength(CSVM& root, const CVector& features)
{
    int n = 0;
    for (CSVM* node = &root; node; ++n) {
        const bool bSideA = SvmPredictLabel(*node, features) == node->labelA;
        node = bSideA ? node->left.get() : node->right.get();
    }
    return n;
}

// The deepest leaf: a walk that takes the deeper side at every node.
int Depth(const CSVM& node)
{
    return node.IsLeaf() ? 1 : 1 + std::max(Depth(*node.left), Depth(*node.right));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::vector<glyphsynth::Sample> samples;
    glyphsynth::GlyphSynth synth(1);
    const std::vector<glyphsynth::Face> faces = {{"Nimbus Roman", "Regular", false, false}};
    synth.DrawWords(faces, 0, 200, glyphsynth::Options(), false, samples);
    std::vector<CVector> vectors;
    for (const auto& s : samples)
        vectors.push_back(glyphsynth::VectorOf(s));
    CharacterRecognizer recognizer;
    long long nNodes = 0;
    for (const CVector& v : vectors)
        nNodes += PathLength(*recognizer.svmRoot, v);

    const int nRounds = 20;
    std::size_t nSink = 0;
    auto t0 = Clock::now();
    for (int r = 0; r < nRounds; ++r)
        for (const CVector& v : vectors)
            nSink += std::size_t(ClassifyFeatures(recognizer, v).GetLength());
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    const double n = double(nRounds) * double(vectors.size());
    std::printf("%zu glyphs x %d: %.0f classifications/s, %.1f nodes per classification, %.0f node decisions/s\n",
                vectors.size(), nRounds, n / seconds, double(nNodes) / double(vectors.size()),
                n * double(nNodes) / double(vectors.size()) / seconds);

    // Along the deepest path: every node on it, as one classification.
    std::vector<CSVM*> path;
    for (CSVM* node = &*recognizer.svmRoot; node;) {
        path.push_back(node);
        if (node->IsLeaf())
            break;
        node = Depth(*node->left) >= Depth(*node->right) ? node->left.get() : node->right.get();
    }
    std::vector<double> x(kGlyphFeatureCount, 10.0);
    const int nPaths = 2000;
    t0 = Clock::now();
    for (int r = 0; r < nPaths; ++r)
        for (CSVM* node : path)
            nSink += std::size_t(SvmDecision(*node, x.data()));
    const double pathSeconds = std::chrono::duration<double>(Clock::now() - t0).count();
    std::printf("deepest path (%zu models): %.0f classifications/s (%zu)\n", path.size(), nPaths / pathSeconds,
                nSink % 10);
    return 0;
}
