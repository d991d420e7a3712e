// Trains the glyph classifier's models from synthetic glyphs and writes the
// model file the program binds (see regenerate.sh for the one command):
//   ocrtrain --out DIR [--seed N] [--words N] [--threads N] [--c C] [--cap N]
//            [--perlabel N] [--keep FRACTION] [--margin PERCENT]
// (words per face and style; the defaults are those of the committed models).
// The tree is trained from the root down: a composite node separates the
// labels below its side A from those below its side B among the glyphs the
// trained nodes above route to it; a leaf separates its label from all else
// routed to it (other labels and junk). Each node is a linear SVM solved by
// dual coordinate descent, kept in support-vector form (coefficients
// alpha_i * y_i, the support vectors themselves, rho). Envelopes are the
// per-label feature ranges widened by a margin; the italic test is a logistic
// regression over min-max scaled features without feature 146, weighted
// towards the glyphs of running text. The data do not depend on the thread
// count.
#include "GlyphSynth.h"
#include "Recognition/ocr/SvmTree.h"

#include <QGuiApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <numeric>
#include <set>
#include <sstream>
#include <thread>

using namespace glyphsynth;
using bv::kGlyphFeatureCount;

namespace {

// Value of the constant input that carries the bias. The bias weight is penalised like the other
// weights, so a large constant makes an offset cheap: an offset of 100 needs weight 2, which adds
// 4 to the squared norm instead of 10000.
constexpr double kBiasFeature = 50.0;
// Base penalty of a misfit, rescaled per side in Train. This and the other settings here that are
// not constexpr can be overwritten by the command line before training starts.
double kSvmC = 5;
// Sample budget of a node: a composite node divides it by the labels present, a leaf takes up to
// half of it from each label.
int kNodeSampleCap = 2000;
double kLeafWeight = 2;
// Share of its own label's glyphs a leaf has to accept. Must be above 0 and at most 1, since Train
// turns 1 - kLeafKeep into an index into the sorted margins.
double kLeafKeep = 0.9995;
// Floor of the per-label cap at a composite node, so a node with many labels can exceed
// kNodeSampleCap: 20 labels give up to 20 * 250 = 5000 glyphs.
int kPerLabelCap = 250;
int kEnvelopeMarginPercent = 20;
constexpr double kItalicTextShare = 0.3;

// What TrainSvm returns: parallel arrays of the samples whose alpha ended above 0, with y as +1 or
// -1. The rows index the data passed in, so that vector must stay unchanged while the result is in
// use.
struct Linear
{
    std::vector<double> alpha;
    std::vector<int> rows; // sample index of each alpha
    std::vector<int> y;
    double rho = 0;
};

// L1-loss linear SVM, dual coordinate descent with the bias as a constant
// feature; f(x) = sum alpha_i y_i x_i . x - rho.
Linear TrainSvm(const std::vector<Sample>& data, const std::vector<int>& rows, const std::vector<int>& y, double cPos,
                double cNeg, std::mt19937& random)
{
    const std::size_t n = rows.size();
    // w is kept equal to the sum of alpha_i * y_i * x_i throughout, so a decision value costs one
    // pass over the features instead of one over the samples. Its last element is the weight of
    // the bias input.
    std::vector<double> w(kGlyphFeatureCount + 1, 0.0), alpha(n, 0.0), q(n);
    for (std::size_t i = 0; i < n; ++i) {
        // q becomes the squared length of the sample with its bias input, the divisor of the
        // update below. The bias part, 2500, keeps it above zero even when the features are all 0.
        double s = kBiasFeature * kBiasFeature;
        for (int j = 0; j < kGlyphFeatureCount; ++j)
            s += double(data[std::size_t(rows[i])].features[std::size_t(j)]) * data[std::size_t(rows[i])].features[std::size_t(j)];
        q[i] = s;
    }
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    for (int epoch = 0; epoch < 400; ++epoch) {
        // The order comes from the caller's generator, so the number of epochs one node needs also
        // changes the shuffles of the nodes trained after it.
        std::shuffle(order.begin(), order.end(), random);
        double maxPG = -1e300, minPG = 1e300;
        for (std::size_t i : order) {
            const auto& x = data[std::size_t(rows[i])].features;
            double f = w[kGlyphFeatureCount] * kBiasFeature;
            for (int j = 0; j < kGlyphFeatureCount; ++j)
                f += w[std::size_t(j)] * x[std::size_t(j)];
            const double c = y[i] > 0 ? cPos : cNeg;
            const double g = y[i] * f - 1;
            // The projected gradient drops a pull out of the range 0..c: at alpha 0 only a
            // negative g counts, at c only a positive one. With alpha 0 and g = 0.3, pg is 0 and
            // the sample is left alone.
            double pg = g;
            if (alpha[i] <= 0)
                pg = std::min(g, 0.0);
            else if (alpha[i] >= c)
                pg = std::max(g, 0.0);
            maxPG = std::max(maxPG, pg);
            minPG = std::min(minPG, pg);
            if (std::fabs(pg) > 1e-12) {
                const double old = alpha[i];
                // Exact minimum along this one alpha, clipped to 0..c. With alpha 0 and f = 0, g
                // is -1, so q = 10000 raises alpha to 0.0001. The change d is then carried into w,
                // which must follow at once because the next sample's f is read from it.
                alpha[i] = std::min(std::max(alpha[i] - g / q[i], 0.0), c);
                const double d = (alpha[i] - old) * y[i];
                for (int j = 0; j < kGlyphFeatureCount; ++j)
                    w[std::size_t(j)] += d * x[std::size_t(j)];
                w[kGlyphFeatureCount] += d * kBiasFeature;
            }
        }
        // At the optimum the projected gradients are 0, so their spread within one epoch tells how
        // far off the solution is. If 400 epochs do not get there, the last state is used.
        if (maxPG - minPG < 0.05)
            break;
    }
    // Samples with alpha 0 add nothing to the sum, so leaving them out does not change f.
    Linear model;
    for (std::size_t i = 0; i < n; ++i)
        if (alpha[i] > 0) {
            model.alpha.push_back(alpha[i]);
            model.rows.push_back(rows[i]);
            model.y.push_back(y[i]);
        }
    // The bias input adds its weight times 50 to f while the model form subtracts rho, hence the
    // sign: a weight of 0.02 adds 1 and gives rho -1.
    model.rho = -w[kGlyphFeatureCount] * kBiasFeature;
    return model;
}

// A trained node in two forms that share rho. The vectors (count rows of kGlyphFeatureCount
// values) and one coefficient per row go to the model file; w is their weighted sum and stays in
// memory for Decision. A change to one form must be made in the other too.
struct NodeModel
{
    int count = 0;
    // Support vectors of the node's first and second label. The first label's rows are stored
    // first, so the counts mark the split: {3, 5} means rows 0-2 and rows 3-7.
    int perLabel[2] = {0, 0};
    double rho = 0;
    std::vector<double> vectors, coefficients;
    std::vector<double> w; // the same model as weights, for routing
};

// Above 0 means the node's first label, row.labels[0]; 0 or below means the second. Train
// translates that into side A or B.
double Decision(const NodeModel& m, const Sample& s)
{
    double f = -m.rho;
    for (int j = 0; j < kGlyphFeatureCount; ++j)
        f += m.w[std::size_t(j)] * s.features[std::size_t(j)];
    return f;
}

// Trains the tree by recursion. The data and index must be filled and the generator seeded before
// Train is called on the root, and data must not change while it runs, because samples are handed
// down as indices. The single generator is used up in recursion order, side A's subtree before
// side B's, so visiting nodes in another order gives other models.
struct Trainer
{
    std::vector<Sample> data;
    std::map<std::string, int> index; // node name -> table index
    std::vector<NodeModel> models{bv::kSvmNodeCount};
    std::mt19937 random{1};
    std::FILE* log = stderr;

    // Gathers the labels of the leaves under the node. A leaf names its label on one side and "*"
    // on the other; a composite node's sides are child names without the "CSVM" prefix, and
    // index.at throws for a name that is not in the table.
    std::set<int> LabelsBelow(int node)
    {
        const bv::SvmNodeRow& row = bv::SvmTableRow(node);
        std::set<int> out;
        if (row.leaf) {
            out.insert(LabelIndex(std::strcmp(row.sideA, "*") == 0 ? row.sideB : row.sideA));
            return out;
        }
        for (const char* side : {row.sideA, row.sideB}) {
            const auto below = LabelsBelow(index.at(std::string("CSVM") + side));
            out.insert(below.begin(), below.end());
        }
        return out;
    }

    // Side A of the node for each routed sample: 1, side B: 0, not trained: -1.
    void Train(int node, const std::vector<int>& routed)
    {
        const bv::SvmNodeRow& row = bv::SvmTableRow(node);
        // Sides A and B are branches of the tree, while the sign of the decision belongs to
        // labels[0]. This flag converts between them: when it is false, a positive value routes to
        // side B.
        const bool bFirstIsA = row.labelA == row.labels[0];
        std::vector<int> side(routed.size(), -1);
        std::set<int> labelsA, labelsB;
        if (row.leaf) {
            // Unlike a composite node, a leaf gives every routed sample a side: its own label's
            // glyphs against the rest, including glyphs of other labels that strayed here.
            const bool bClassOnA = std::strcmp(row.sideA, "*") != 0;
            const int label = LabelIndex(bClassOnA ? row.sideA : row.sideB);
            for (std::size_t i = 0; i < routed.size(); ++i)
                side[i] = (data[std::size_t(routed[i])].label == label) == bClassOnA ? 1 : 0;
        } else {
            labelsA = LabelsBelow(index.at(std::string("CSVM") + row.sideA));
            labelsB = LabelsBelow(index.at(std::string("CSVM") + row.sideB));
            for (std::size_t i = 0; i < routed.size(); ++i) {
                // A glyph whose label lies under neither side, such as one misrouted further up,
                // keeps -1. It does not shape this node but is still routed on, so that a leaf can
                // learn to reject it.
                const int l = data[std::size_t(routed[i])].label;
                side[i] = labelsA.count(l) ? 1 : labelsB.count(l) ? 0 : -1;
            }
        }
        // A subsample capped per label (junk counts as one label).
        std::map<int, std::vector<int>> byLabel;
        // The lists hold positions in routed, not sample indices, because side runs parallel to
        // routed.
        for (std::size_t i = 0; i < routed.size(); ++i)
            if (side[i] >= 0)
                byLabel[data[std::size_t(routed[i])].label].push_back(int(i));
        const int nLabels = std::max<int>(1, int(byLabel.size()));
        // With few labels the budget decides: four labels get max(250, 2000 / 4) = 500 glyphs
        // each. nLabels is at least 1, so the division also holds when nothing here can be
        // trained.
        const int perLabelCap = std::max(kPerLabelCap, kNodeSampleCap / nLabels);
        std::vector<int> rows, y;
        int nA = 0, nB = 0;
        for (auto& [label, list] : byLabel) {
            std::shuffle(list.begin(), list.end(), random);
            const int cap = row.leaf ? kNodeSampleCap / 2 : perLabelCap;
            for (int k = 0; k < int(list.size()) && k < cap; ++k) {
                const int i = list[std::size_t(k)];
                rows.push_back(routed[std::size_t(i)]);
                const bool bA = side[std::size_t(i)] == 1;
                // +1 stands for labels[0], not for side A, to match the sign that Decision and the
                // routing use.
                y.push_back(bA == bFirstIsA ? 1 : -1);
                (bA ? nA : nB)++;
            }
        }
        NodeModel& m = models[std::size_t(node)];
        if (nA == 0 || nB == 0) {
            // One side never reaches this node: a constant vote for the side
            // that does, as one support vector with coefficient 0.
            const bool bA = nA > 0 || (row.leaf && std::strcmp(row.sideA, "*") != 0);
            m.count = 1;
            const bool bFirst = bA == bFirstIsA;
            m.perLabel[0] = bFirst ? 1 : 0;
            m.perLabel[1] = bFirst ? 0 : 1;
            // With zero weights the decision is just -rho: rho -1 gives 1, the first label, and
            // rho 1 gives -1, the second.
            m.rho = bFirst ? -1 : 1;
            // The row has to exist because the file stores count rows for each node; it stays zero
            // when no sample could be trained.
            m.vectors.assign(kGlyphFeatureCount, 0.0);
            if (!rows.empty())
                for (int j = 0; j < kGlyphFeatureCount; ++j)
                    m.vectors[std::size_t(j)] = data[std::size_t(rows[0])].features[std::size_t(j)];
            m.coefficients = {0.0};
            m.w.assign(kGlyphFeatureCount, 0.0);
        } else {
            const double n = double(nA + nB);
            const double nPos = double(std::count(y.begin(), y.end(), 1)), nNeg = n - nPos;
            // Gives both sides the same total penalty whatever their sizes. With C 5 and 500
            // positives among 2000 rows, cPos is 5 * 2000 / 1000 = 10 and cNeg is 5 * 2000 / 3000
            // = 3.33; times 500 and 1500 glyphs, either side comes to 5000.
            double cPos = kSvmC * n / (2 * nPos), cNeg = kSvmC * n / (2 * nNeg);
            if (row.leaf) { // lean towards reading over rejecting
                const bool bClassIsFirst = (std::strcmp(row.sideA, "*") != 0) == bFirstIsA;
                (bClassIsFirst ? cPos : cNeg) *= kLeafWeight;
            }
            const Linear lin = TrainSvm(data, rows, y, cPos, cNeg, random);
            // Starts from an empty model because the loop below appends rows and counts up
            // perLabel.
            m = NodeModel();
            m.rho = lin.rho;
            m.w.assign(kGlyphFeatureCount, 0.0);
            for (int pass = 0; pass < 2; ++pass) // first label's rows first
                for (std::size_t k = 0; k < lin.alpha.size(); ++k) {
                    if ((lin.y[k] > 0) != (pass == 0))
                        continue;
                    const auto& x = data[std::size_t(lin.rows[k])].features;
                    const double coef = lin.alpha[k] * lin.y[k];
                    for (int j = 0; j < kGlyphFeatureCount; ++j) {
                        m.vectors.push_back(x[std::size_t(j)]);
                        m.w[std::size_t(j)] += coef * x[std::size_t(j)];
                    }
                    m.coefficients.push_back(coef);
                    ++m.perLabel[pass];
                }
            m.count = int(m.coefficients.size());
        }
        // A leaf keeps at least 99.5% of its label's glyphs: its offset moves
        // towards reading, never towards rejecting.
        if (row.leaf && m.count > 0 && nA > 0 && nB > 0) {
            const bool bClassIsFirst = (std::strcmp(row.sideA, "*") != 0) == bFirstIsA;
            const int label = LabelIndex(std::strcmp(row.sideA, "*") != 0 ? row.sideA : row.sideB);
            // Margins are signed so that above 0 means read as the label. They cover the label's
            // glyphs that reached this leaf, also those the cap left out of training; glyphs lost
            // at a node above are not counted.
            std::vector<double> margins;
            for (int r : routed)
                if (data[std::size_t(r)].label == label) {
                    const double f = Decision(m, data[std::size_t(r)]);
                    margins.push_back(bClassIsFirst ? f : -f);
                }
            std::sort(margins.begin(), margins.end());
            // 3000 margins with a keep of 0.9995 give 1.5, cut down to index 1, so one glyph may
            // stay rejected. The list is not empty, since both sides have rows here and one of
            // them is the label's.
            const double q = margins[std::size_t(double(margins.size()) * (1 - kLeafKeep))];
            if (q <= 0) {
                // For q = -0.4 the shift is 0.401, which leaves that glyph at 0.001. The small
                // surplus matters because a value of exactly 0 counts as the second label.
                // Lowering rho raises f, so the sign turns when the leaf's label is the second
                // one.
                const double shift = -q + 1e-3;
                m.rho -= bClassIsFirst ? shift : -shift;
            }
        }
        // Route everything that reached this node.
        std::vector<int> toA, toB;
        int nRight = 0, nTrained = 0;
        for (std::size_t i = 0; i < routed.size(); ++i) {
            // Runs after rho is final and includes the samples that were not trained on, so the
            // children are trained on what this node really sends them, mistakes included.
            const bool bFirst = Decision(m, data[std::size_t(routed[i])]) > 0;
            const bool bA = bFirst == bFirstIsA;
            (bA ? toA : toB).push_back(routed[i]);
            if (side[i] >= 0) {
                ++nTrained;
                nRight += (side[i] == 1) == bA;
            }
        }
        std::fprintf(log, "%-8s %5d routed %5d trained %4d SV  %.2f%% right\n", row.name, int(routed.size()),
                     int(rows.size()), m.count, nTrained ? 100.0 * nRight / nTrained : 100.0);
        if (!row.leaf) {
            Train(index.at(std::string("CSVM") + row.sideA), toA);
            Train(index.at(std::string("CSVM") + row.sideB), toB);
        }
    }
};

void Append(std::string& blob, const void* p, std::size_t n)
{
    blob.append(static_cast<const char*>(p), n);
}

// Writes the value's bytes in the machine's own byte order. The callers name T explicitly because
// it fixes the width of the field in the file.
template <typename T> void AppendValue(std::string& blob, T v)
{
    Append(blob, &v, sizeof v);
}

// Draws the samples in jobs spread over nThreads threads, which must be at least 1. A job has its
// own seeded synthesizer and its own output slot, so no lock is needed, and the slots are joined
// in job order, so the thread count affects the speed but not the result.
std::vector<Sample> Generate(const std::vector<Face>& faces, std::uint32_t seed, int nWords, int nMusic, bool bJunk,
                             int nThreads, bool bTextLike = false)
{
    // Even jobs are clean and odd ones degraded; job / 2 is the face, and the last two jobs are
    // music junk. With 4 faces, jobs 0-7 draw words and 8-9 music. The vector has its full size
    // before the threads start, so slots do not move under them.
    std::vector<std::vector<Sample>> parts(faces.size() * 2 + 2);
    std::vector<std::thread> threads;
    for (int t = 0; t < nThreads; ++t)
        threads.emplace_back([&, t] {
            // Thread t takes jobs t, t + nThreads and so on: with 3 threads, thread 1 takes 1, 4,
            // 7.
            for (std::size_t job = std::size_t(t); job < parts.size(); job += std::size_t(nThreads)) {
                // Seeded by job, not by thread. The factor keeps the jobs of neighbouring seeds
                // apart as long as there are fewer than 7919 of them.
                GlyphSynth synth(seed * 7919u + std::uint32_t(job));
                Options options;
                options.degrade = job % 2 == 1;
                options.textLike = bTextLike;
                if (job < faces.size() * 2)
                    synth.DrawWords(faces, int(job / 2), nWords, options, bJunk, parts[job]);
                else if (nMusic > 0)
                    synth.DrawMusicJunk(nMusic, options, parts[job]);
            }
        });
    for (auto& t : threads)
        t.join();
    std::vector<Sample> all;
    for (auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// Reads labelled samples with the recognizer and reports three groups: clean upright, clean
// italic, and degraded with both slants together. Junk is skipped, a rejected glyph counts in the
// total but not as right, and a group without glyphs reports zeros.
std::string Evaluate(const bv::SvmModelSet& models, const std::vector<Sample>& samples, const char* title)
{
    bv::CharacterRecognizer recognizer(models);
    std::ostringstream out;
    for (int group = 0; group < 3; ++group) {
        const int degraded = group == 2;
        int n = 0, right = 0, rejected = 0, nItalic = 0, italicRight = 0, envelopeRejects = 0;
        for (const Sample& s : samples) {
            if (s.label < 0 || s.degraded != bool(degraded) || (group == 0 && s.italic) || (group == 1 && !s.italic))
                continue;
            const std::string got = ReadSample(recognizer, s);
            if (got == "*" && s.label >= 0) {
                // The glyph was rejected in the end; if ClassifyFeatures still gives something
                // other than '*', the rejection is put down to the envelopes.
                envelopeRejects += bv::ClassifyFeatures(recognizer, VectorOf(s))[0] != '*';
            }
            ++n;
            right += got == LeafLabels()[std::size_t(s.label)];
            rejected += got[0] == '*';
            ++nItalic;
            // The italic test is scored on the whole group, also on glyphs that were rejected or
            // misread.
            italicRight += bv::ItalicVote(VectorOf(s), models) == int(s.italic);
        }
        char line[256];
        std::snprintf(line, sizeof line, "%s, %s: %d glyphs, %.2f%% right, %.2f%% rejected (%d by envelope); italic test %.2f%% right\n",
                      title, group == 0 ? "clean upright" : group == 1 ? "clean italic" : "degraded", n, n ? 100.0 * right / n : 0.0,
                      n ? 100.0 * rejected / n : 0.0, envelopeRejects, nItalic ? 100.0 * italicRight / nItalic : 0.0);
        out << line;
    }
    return out.str();
}

} // namespace

// Generates the data, trains the tree, derives the envelopes and the italic test from the same
// samples, writes the model file and then measures it on newly drawn words. Returns 2 without an
// output directory and 1 when a font is missing or the write fails.
int main(int argc, char** argv)
{
    // Must come before the application object, which chooses its platform plugin when constructed;
    // the offscreen one draws text without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    std::string outDir;
    std::uint32_t seed = 75;
    int nWords = 300, nThreads = 3;
    // Arguments are taken in pairs: an unknown key is skipped together with its value, and a last
    // key without a value is not looked at.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--out")
            outDir = argv[i + 1];
        else if (key == "--seed")
            seed = std::uint32_t(std::stoul(argv[i + 1]));
        else if (key == "--words")
            nWords = std::stoi(argv[i + 1]);
        else if (key == "--c")
            kSvmC = std::stod(argv[i + 1]);
        else if (key == "--leafweight")
            kLeafWeight = std::stod(argv[i + 1]);
        else if (key == "--perlabel")
            kPerLabelCap = std::stoi(argv[i + 1]);
        else if (key == "--keep")
            kLeafKeep = std::stod(argv[i + 1]);
        else if (key == "--margin")
            kEnvelopeMarginPercent = std::stoi(argv[i + 1]);
        else if (key == "--cap")
            kNodeSampleCap = std::stoi(argv[i + 1]);
        else if (key == "--threads")
            nThreads = std::max(1, std::stoi(argv[i + 1]));
    }
    if (outDir.empty()) {
        std::fprintf(stderr, "usage: ocrtrain --out DIR [--seed N] [--words N] [--threads N] [--c C] [--cap N] "
                             "[--perlabel N] [--keep FRACTION] [--margin PERCENT]\n");
        return 2;
    }
    const std::vector<Face> faces = TrainingFaces();
    const std::vector<Face> heldOut = HeldOutFaces();
    // The held-out faces are checked here too, so that a missing one stops the run before the long
    // training instead of spoiling the check after it.
    for (const auto* list : {&faces, &heldOut})
        for (const std::string& missing : MissingFaces(*list)) {
            std::fprintf(stderr, "font not installed: %s (run tools/setup.sh)\n", missing.c_str());
            return 1;
        }

    Trainer trainer;
    trainer.random.seed(seed);
    trainer.data = Generate(faces, seed, nWords, nWords * 2, true, nThreads);
    std::map<int, int> perLabel;
    for (const Sample& s : trainer.data)
        ++perLabel[s.label];
    std::fprintf(stderr, "%zu training glyphs, %d junk\n", trainer.data.size(), perLabel[-1]);
    // Train and LabelsBelow find child nodes by name through this map, so it has to be complete
    // before the root is trained.
    for (int n = 0; n < bv::kSvmNodeCount; ++n)
        trainer.index[bv::SvmTableRow(n).name] = n;
    std::vector<int> all(trainer.data.size());
    std::iota(all.begin(), all.end(), 0);
    trainer.Train(trainer.index.at("CSVM66"), all);

    // Envelopes: label ranges widened by a margin of the feature's bound.
    std::vector<std::int32_t> env(std::size_t(bv::kSvmEnvelopeRows) * kGlyphFeatureCount, 0);
    // Row 2c holds a label's lowest values and row 2c + 1 its highest. Starting with the lowest at
    // the bound and the highest at 0 lets the first glyph set both, and leaves lo > hi as the mark
    // of a label without glyphs.
    for (int c = 0; c < bv::kSvmBoundRow / 2; ++c)
        for (int i = 0; i < kGlyphFeatureCount; ++i) {
            env[std::size_t(2 * c) * kGlyphFeatureCount + std::size_t(i)] = bv::GlyphFeatureBound(i);
            env[std::size_t(2 * c + 1) * kGlyphFeatureCount + std::size_t(i)] = 0;
        }
    for (const Sample& s : trainer.data) {
        if (s.label < 0 || LeafLabels()[std::size_t(s.label)] == "gs")
            continue;
        const std::string& l = LeafLabels()[std::size_t(s.label)];
        // A one-character label passes 0 as its first part; "sd" passes 's' and 'd'.
        const int c = bv::SvmEnvelopeNumber(l.size() == 1 ? 0 : l[0], l.back());
        for (int i = 0; i < kGlyphFeatureCount; ++i) {
            auto& lo = env[std::size_t(2 * c) * kGlyphFeatureCount + std::size_t(i)];
            auto& hi = env[std::size_t(2 * c + 1) * kGlyphFeatureCount + std::size_t(i)];
            lo = std::min<std::int32_t>(lo, s.features[std::size_t(i)]);
            hi = std::max<std::int32_t>(hi, s.features[std::size_t(i)]);
        }
    }
    for (int c = 0; c < bv::kSvmBoundRow / 2; ++c)
        for (int i = 0; i < kGlyphFeatureCount; ++i) {
            const int bound = bv::GlyphFeatureBound(i);
            // With 20 percent, a bound of 100 gives a margin of 20, so a range of 10-70 becomes
            // 0-90. A bound of 3 would give 0 in whole numbers and gets 1 instead.
            const int margin = std::max(1, bound * kEnvelopeMarginPercent / 100);
            auto& lo = env[std::size_t(2 * c) * kGlyphFeatureCount + std::size_t(i)];
            auto& hi = env[std::size_t(2 * c + 1) * kGlyphFeatureCount + std::size_t(i)];
            if (lo > hi) { // a label never seen: its envelope is the whole range
                lo = 0;
                hi = bound;
                continue;
            }
            lo = std::max(0, lo - margin);
            hi = std::min(bound, hi + margin);
        }
    for (int i = 0; i < kGlyphFeatureCount; ++i)
        env[std::size_t(bv::kSvmBoundRow) * kGlyphFeatureCount + std::size_t(i)] = bv::GlyphFeatureBound(i);

    // Italic test: logistic regression of italic against upright glyphs.
    const int K = bv::kItalicFeatureCount;
    const std::size_t nK = std::size_t(K);
    std::vector<double> lo(nK, 1e300), hi(nK, -1e300), scale(nK), offset(nK), weight(nK, 0.0);
    std::vector<const Sample*> italicSet;
    std::vector<double> italicWeight;
    {
        // Weighted towards the glyphs of running text, whose votes make a
        // word italic: part each label's share of text (relative to an even
        // share), part even with the slantless marks at a tenth.
        const std::vector<double> shares = TextLabelShares();
        const double even = 1.0 / double(shares.size());
        for (const Sample& s : trainer.data)
            if (s.label >= 0) {
                italicSet.push_back(&s);
                // With 67 shares, a letter that makes up 6% of text gets 0.3 * 0.06 * 67 + 0.7 =
                // 1.91, and a mark with 1% gets 0.3 * 0.01 * 67 + 0.07 = 0.27.
                italicWeight.push_back(kItalicTextShare * shares[std::size_t(s.label)] / even +
                                       (1 - kItalicTextShare) * (IsMarkLabel(s.label) ? 0.1 : 1.0));
            }
    }
    // Closes the gap left by the skipped feature: from k = kItalicSkippedFeature on, the next
    // feature is read, so the K inputs stay contiguous.
    auto feature = [](const Sample& s, int k) {
        return double(s.features[std::size_t(k < bv::kItalicSkippedFeature ? k : k + 1)]);
    };
    for (const Sample* s : italicSet)
        for (int k = 0; k < K; ++k) {
            lo[std::size_t(k)] = std::min(lo[std::size_t(k)], feature(*s, k));
            hi[std::size_t(k)] = std::max(hi[std::size_t(k)], feature(*s, k));
        }
    for (int k = 0; k < K; ++k) {
        const double range = hi[std::size_t(k)] - lo[std::size_t(k)];
        // Scaled value = scale * feature + offset, which maps lo to 0 and hi to 1: for 20-60 the
        // scale is 0.025 and the offset -0.5, so 30 becomes 0.25. A feature that does not vary
        // gets 0 for both instead of a division by zero.
        scale[std::size_t(k)] = range > 0 ? 1.0 / range : 0.0;
        offset[std::size_t(k)] = range > 0 ? -lo[std::size_t(k)] / range : 0.0;
    }
    double bias = 0; // v = w.z - bias
    {
        std::vector<double> z(italicSet.size() * std::size_t(K));
        for (std::size_t s = 0; s < italicSet.size(); ++s)
            for (int k = 0; k < K; ++k)
                z[s * std::size_t(K) + std::size_t(k)] =
                    scale[std::size_t(k)] * feature(*italicSet[s], k) + offset[std::size_t(k)];
        // Newton steps on the L2-regularised log loss; the last input is
        // the constant 1 whose weight is minus the bias.
        const std::size_t D = nK + 1;
        std::vector<double> theta(D, 0.0);
        // Added to the diagonal, it keeps the system solvable: a feature that does not vary is 0
        // in every row and has no curvature of its own. Its weight then stays 0.
        const double lambda = 1e-4;
        for (int it = 0; it < 25; ++it) {
            // The last element of row keeps its 1.0, because the copy below fills only the first
            // nK.
            std::vector<double> h(D * D, 0.0), g(D, 0.0), row(D, 1.0);
            for (std::size_t s = 0; s < italicSet.size(); ++s) {
                std::copy_n(&z[s * nK], nK, row.begin());
                double v = 0;
                for (std::size_t k = 0; k < D; ++k)
                    v += theta[k] * row[k];
                const double p = 1.0 / (1.0 + std::exp(-v));
                // Gradient of the loss by v: an italic glyph with p = 0.8 and weight 1 gives -0.2,
                // which pushes v up. The curvature q has a floor so that glyphs already decided,
                // with p near 0 or 1, do not drop out of the matrix.
                const double e = (p - (italicSet[s]->italic ? 1.0 : 0.0)) * italicWeight[s];
                const double q = std::max(p * (1 - p), 1e-9) * italicWeight[s];
                for (std::size_t i = 0; i < D; ++i) {
                    g[i] += e * row[i];
                    const double qi = q * row[i];
                    // The matrix is symmetric, so the lower triangle is enough for the
                    // factorisation below.
                    for (std::size_t j = 0; j <= i; ++j)
                        h[i * D + j] += qi * row[j];
                }
            }
            for (std::size_t i = 0; i < D; ++i) {
                g[i] += lambda * theta[i];
                h[i * D + i] += lambda;
            }
            // Cholesky of the lower triangle, then the two triangular solves.
            for (std::size_t i = 0; i < D; ++i)
                for (std::size_t j = 0; j <= i; ++j) {
                    double sum = h[i * D + j];
                    for (std::size_t k = 0; k < j; ++k)
                        sum -= h[i * D + k] * h[j * D + k];
                    // The factor L replaces h in place; this works because the entries to the left
                    // and the earlier rows are final by now. The floor under the root guards
                    // against a sum that rounding has pushed to 0 or below.
                    h[i * D + j] = i == j ? std::sqrt(std::max(sum, 1e-12)) : sum / h[j * D + j];
                }
            // The first loop solves L u = g downwards, the second solves transposed L d = u
            // upwards, reading the transpose by swapping the indices. d is then the Newton step.
            std::vector<double> d(g);
            for (std::size_t i = 0; i < D; ++i) {
                for (std::size_t k = 0; k < i; ++k)
                    d[i] -= h[i * D + k] * d[k];
                d[i] /= h[i * D + i];
            }
            for (std::size_t i = D; i-- > 0;) {
                for (std::size_t k = i + 1; k < D; ++k)
                    d[i] -= h[k * D + i] * d[k];
                d[i] /= h[i * D + i];
            }
            double step = 0;
            for (std::size_t i = 0; i < D; ++i) {
                theta[i] -= d[i];
                step = std::max(step, std::fabs(d[i]));
            }
            if (step < 1e-6)
                break;
        }
        std::copy_n(theta.begin(), nK, weight.begin());
        bias = -theta[nK];
    }

    // The model file.
    std::string blob;
    // The header is 8 bytes of magic, four 32-bit counts and the 64-bit size at byte 8 + 4 * 4 =
    // 24. That makes 32 bytes, so the nodes start on a multiple of 8.
    Append(blob, "BVSVMTR1", 8);
    AppendValue<std::int32_t>(blob, bv::kSvmNodeCount);
    AppendValue<std::int32_t>(blob, kGlyphFeatureCount);
    AppendValue<std::int32_t>(blob, bv::kSvmEnvelopeRows);
    AppendValue<std::int32_t>(blob, bv::kItalicFeatureCount);
    AppendValue<std::uint64_t>(blob, 0); // size, filled in below
    int nVectors = 0;
    for (int n = 0; n < bv::kSvmNodeCount; ++n) {
        const NodeModel& m = trainer.models[std::size_t(n)];
        const bv::SvmNodeRow& row = bv::SvmTableRow(n);
        AppendValue<std::int32_t>(blob, m.count);
        AppendValue<std::int32_t>(blob, row.labels[0]);
        AppendValue<std::int32_t>(blob, row.labels[1]);
        AppendValue<std::int32_t>(blob, m.perLabel[0]);
        AppendValue<std::int32_t>(blob, m.perLabel[1]);
        // Filler: six 32-bit fields make 24 bytes, which keeps rho and the doubles after it on a
        // multiple of 8.
        AppendValue<std::int32_t>(blob, 0);
        AppendValue<double>(blob, m.rho);
        Append(blob, m.vectors.data(), m.vectors.size() * sizeof(double));
        Append(blob, m.coefficients.data(), m.coefficients.size() * sizeof(double));
        nVectors += m.count;
    }
    Append(blob, env.data(), env.size() * sizeof(std::int32_t));
    // The 32-bit envelope values may end 4 bytes off a multiple of 8; the zeros realign the
    // doubles that follow.
    while (blob.size() % 8)
        blob.push_back('\0');
    Append(blob, scale.data(), scale.size() * sizeof(double));
    Append(blob, offset.data(), offset.size() * sizeof(double));
    Append(blob, weight.data(), weight.size() * sizeof(double));
    AppendValue<double>(blob, bias);
    const std::uint64_t nSize = blob.size();
    std::memcpy(&blob[24], &nSize, 8);

    const std::string path = outDir + "/svm_models.bin";
    {
        // Written under a temporary name; the block closes the stream, and so flushes it, before
        // the rename below.
        std::ofstream out(path + ".new", std::ios::binary);
        out.write(blob.data(), std::streamsize(blob.size()));
        if (!out) {
            std::fprintf(stderr, "cannot write %s.new\n", path.c_str());
            return 1;
        }
    }
    std::rename((path + ".new").c_str(), path.c_str());

    // Held-out check: a new seed over the trained faces, and the unseen family.
    const bv::SvmModelFile written(path);
    // Seed offsets keep these words apart from the training words, and no junk is asked for
    // because Evaluate skips it. With the default 300 words, a trained face gets 60 words per job
    // and a held-out face 150.
    const std::vector<Sample> heldTrained = Generate(faces, seed + 1000, std::max(20, nWords / 5), 0, false, nThreads);
    std::vector<Sample> heldUnseen = Generate(heldOut, seed + 2000, std::max(60, nWords / 2), 0, false, nThreads);
    const std::vector<Sample> textTrained = Generate(faces, seed + 3000, std::max(20, nWords / 5), 0, false, nThreads, true);
    const std::vector<Sample> textUnseen = Generate(heldOut, seed + 4000, std::max(60, nWords / 2), 0, false, nThreads, true);
    const std::string unseenTitle = std::string("unseen family ") + HeldOutFamily();
    std::string report = Evaluate(written.Models(), heldTrained, "trained families, new glyphs") +
                         Evaluate(written.Models(), heldUnseen, unseenTitle.c_str()) +
                         Evaluate(written.Models(), textTrained, "trained families, words as text has them") +
                         Evaluate(written.Models(), textUnseen, (unseenTitle + ", words as text has them").c_str());
    std::fputs(report.c_str(), stderr);

    std::ofstream manifest(outDir + "/MANIFEST.md");
    // The node and label counts, x-heights, rotation and skipped feature are fixed text here, so a
    // change to the tree or to the drawing options has to be repeated by hand; the streamed values
    // follow the settings.
    manifest << "# Glyph classifier models\n\n"
             << "`svm_models.bin` (" << blob.size() << " bytes): the 133 node models (" << nVectors
             << " support vectors in all), the class envelopes and the italic test of the built-in OCR.\n\n"
             << "- Made by: `tools/ocrtrain/regenerate.sh` (runs `ocrtrain --out Source/Recognition/ocr/models --seed "
             << seed << " --words " << nWords << " --c " << kSvmC << " --cap " << kNodeSampleCap << " --perlabel "
             << kPerLabelCap << " --keep " << kLeafKeep << " --margin " << kEnvelopeMarginPercent << "`).\n"
             << "- Data: words of random characters drawn evenly over the 67 labels, x-heights 8-40 px, clean and "
                "degraded (blur, noise, threshold jitter, rotation up to 1.5 degrees), cut by the glyph component "
                "finder; junk: touching pairs, pieces of broken glyphs, fragments of music symbols. "
             << trainer.data.size() << " training glyphs (" << perLabel[-1] << " junk), data seed " << seed << ".\n"
             << "- Faces: ";
    for (std::size_t i = 0; i < faces.size(); ++i)
        manifest << (i ? ", " : "") << faces[i].family << " " << faces[i].style;
    manifest << ".\n- Held out of training: the family " << HeldOutFamily() << " (Regular, Bold, Italic).\n"
             << "- Trainer: linear SVM per node (L1 loss, dual coordinate descent, bias as a constant feature, C "
             << kSvmC << " balanced per side, leaves weighted " << kLeafWeight
             << ":1 towards their label), at most " << kNodeSampleCap << " glyphs per node and " << kPerLabelCap
             << " per label at a composite node; a leaf's rho is moved towards reading until it keeps "
             << kLeafKeep * 100 << "% of its label's training glyphs; envelopes: label ranges widened by "
             << kEnvelopeMarginPercent
             << "% of the feature bound; italic test: L2-regularised logistic regression (Newton steps) over "
                "min-max scaled features without feature 146, italic against upright and bold glyphs, each glyph weighted "
             << kItalicTextShare
             << " by its label's share of running text (relative to an even share) and the rest evenly, the "
                "slantless punctuation marks at a tenth.\n"
             << "- Held-out sets: words of random characters drawn evenly over the labels, and words as running text "
                "has them (letters by their frequency, capitals, numbers, marks mostly at word ends).\n\n"
             << "## Held-out accuracy (\"*\" counts as an error)\n\n```\n"
             << report << "```\n";
    return 0;
}
