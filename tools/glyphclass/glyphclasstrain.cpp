// Trains the tables of the recognizer's three-class glyph classifiers and
// writes them, with a manifest, as
// Source/Recognition/Recognizers/ClefsKeysTimes/GlyphClassifierTables.cpp.
// Offline only: tools/glyphclass/regenerate.sh runs it.
//
//   glyphclasstrain --out TABLES.cpp --manifest MANIFEST.md [--per-class N]
//                   [--held-out N] [--seed S] [--iterations N] [--dump FOLDER]
//
// --dump writes the first pictures of each class as PBM files to look at.
//
// Features are the classifier's own (GlyphClassifier::ComputeFeatures on
// pictures with ink as set bits); each is scaled by min-max over the
// training pictures; the biases and the sample values the classifier's
// description gives are kept, and the weights are fitted by a margin loss
// (the true class's score at least 1 and 1 above the others) with a small
// weight decay, by full-batch Adam.
#include "GlyphClassSynth.h"

#include "Recognition/Recognizers/ClefsKeysTimes/GlyphClassifier.h"
#include "UI/Fonts/NotationFont.h"

#include <QGuiApplication>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace bv;

namespace {

constexpr int F = kGlyphFeatureCount;
constexpr int C = kGlyphClasses;

struct Pinned
{
    int feature;
    double scale, offset;
};
struct PinnedWeight
{
    int feature, cls;
    double value;
};

struct ClassifierSet
{
    const char* name;     // identifier part
    const char* title;
    glyphclass::Set set;
    double bias[C];
    char labels[C];
    char noAnswer;
    std::vector<Pinned> pinned;
    std::vector<PinnedWeight> pinnedWeights;
};

struct Trained
{
    std::array<double, F> scale{}, offset{};
    std::array<double, F * C> weights{};
};

using Features = std::vector<std::array<double, F>>;

void Measure(const std::vector<glyphclass::Picture>& pictures, Features& features, std::vector<int>& labels)
{
    static const double kZero[F * C] = {};
    static const double kBias[C] = {};
    const GlyphClassifierTables none{kZero, kZero, kBias, kZero, "000", '0'};
    GlyphClassifier classifier(none);
    for (const glyphclass::Picture& p : pictures) {
        const CVector& f = classifier.ComputeFeatures(*p.image);
        std::array<double, F> row{};
        for (int i = 0; i < F; ++i)
            row[std::size_t(i)] = f[i];
        features.push_back(row);
        labels.push_back(p.label);
    }
}

Trained Train(const ClassifierSet& cs, const Features& raw, const std::vector<int>& labels, int nIterations)
{
    Trained t;
    for (int i = 0; i < F; ++i) {
        double lo = raw[0][std::size_t(i)], hi = lo;
        for (const auto& r : raw) {
            lo = std::min(lo, r[std::size_t(i)]);
            hi = std::max(hi, r[std::size_t(i)]);
        }
        const double range = hi - lo;
        t.scale[std::size_t(i)] = range > 0 ? 1.0 / range : 0.0;
        t.offset[std::size_t(i)] = range > 0 ? -lo / range : 0.0;
    }
    for (const Pinned& p : cs.pinned) {
        t.scale[std::size_t(p.feature)] = p.scale;
        t.offset[std::size_t(p.feature)] = p.offset;
    }
    const std::size_t n = raw.size();
    std::vector<std::array<double, F>> x(n);
    for (std::size_t k = 0; k < n; ++k)
        for (int i = 0; i < F; ++i)
            x[k][std::size_t(i)] = raw[k][std::size_t(i)] * t.scale[std::size_t(i)] + t.offset[std::size_t(i)];

    std::vector<bool> fixed(F * C, false);
    for (const PinnedWeight& w : cs.pinnedWeights) {
        t.weights[std::size_t(w.feature * C + w.cls)] = w.value;
        fixed[std::size_t(w.feature * C + w.cls)] = true;
    }
    std::vector<double> m(F * C, 0.0), v(F * C, 0.0), grad(F * C);
    const double lr = 0.01, beta1 = 0.9, beta2 = 0.999, decay = 1e-4;
    for (int it = 1; it <= nIterations; ++it) {
        std::fill(grad.begin(), grad.end(), 0.0);
        for (std::size_t k = 0; k < n; ++k) {
            double s[C];
            for (int j = 0; j < C; ++j) {
                double sum = -cs.bias[j];
                for (int i = 0; i < F; ++i)
                    sum += x[k][std::size_t(i)] * t.weights[std::size_t(i * C + j)];
                s[j] = sum;
            }
            const int y = labels[k];
            double coef[C] = {};
            if (s[y] < 1.0)
                coef[y] -= 1.0;
            for (int j = 0; j < C; ++j) {
                if (j != y && 1.0 + s[j] - s[y] > 0) {
                    coef[j] += 1.0;
                    coef[y] -= 1.0;
                }
            }
            for (int j = 0; j < C; ++j) {
                if (coef[j] == 0.0)
                    continue;
                for (int i = 0; i < F; ++i)
                    grad[std::size_t(i * C + j)] += coef[j] * x[k][std::size_t(i)];
            }
        }
        for (std::size_t q = 0; q < grad.size(); ++q) {
            if (fixed[q])
                continue;
            const double g = grad[q] / double(n) + decay * t.weights[q];
            m[q] = beta1 * m[q] + (1 - beta1) * g;
            v[q] = beta2 * v[q] + (1 - beta2) * g * g;
            const double mh = m[q] / (1 - std::pow(beta1, it)), vh = v[q] / (1 - std::pow(beta2, it));
            t.weights[q] -= lr * mh / (std::sqrt(vh) + 1e-8);
        }
    }
    return t;
}

struct Accuracy
{
    int right[C] = {}, total[C] = {};
    double Share(int j) const { return total[j] ? double(right[j]) / total[j] : 0.0; }
    double All() const
    {
        int r = 0, a = 0;
        for (int j = 0; j < C; ++j)
            r += right[j], a += total[j];
        return a ? double(r) / a : 0.0;
    }
};

Accuracy Check(const ClassifierSet& cs, const Trained& t, const Features& raw, const std::vector<int>& labels)
{
    const GlyphClassifierTables tables{t.scale.data(), t.offset.data(), cs.bias, t.weights.data(), cs.labels,
                                       cs.noAnswer};
    GlyphClassifier classifier(tables);
    Accuracy a;
    CVector f(F);
    for (std::size_t k = 0; k < raw.size(); ++k) {
        for (int i = 0; i < F; ++i)
            f[i] = raw[k][std::size_t(i)];
        const char answer = classifier.ClassifyFeatures(f);
        ++a.total[labels[k]];
        if (answer == cs.labels[labels[k]])
            ++a.right[labels[k]];
    }
    return a;
}

std::string Array(const char* type, const std::string& name, const double* values, int count)
{
    std::ostringstream out;
    out << "const " << type << " " << name << "[" << count << "] = {\n";
    char buffer[40];
    for (int i = 0; i < count; ++i) {
        std::snprintf(buffer, sizeof buffer, "%.10g", values[i]);
        out << (i % 6 == 0 ? "    " : " ") << buffer << ",";
        if (i % 6 == 5 || i == count - 1)
            out << "\n";
    }
    out << "};\n";
    return out.str();
}

void WritePbm(const std::string& path, const CImage& image)
{
    std::ofstream file(path);
    file << "P1\n" << image.GetWidth() << " " << image.GetHeight() << "\n";
    for (int y = 0; y < image.GetHeight(); ++y) {
        for (int x = 0; x < image.GetWidth(); ++x)
            file << (image.GetPixel(x, y) ? '1' : '0');
        file << "\n";
    }
}

std::string CharLiteral(char c)
{
    return std::string("'") + c + "'";
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    std::string out, manifest, dump;
    int nPerClass = 1500, nHeldOut = 500, nIterations = 1500;
    std::uint32_t seed = 104;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        if (key == "--out")
            out = argv[i + 1];
        else if (key == "--manifest")
            manifest = argv[i + 1];
        else if (key == "--per-class")
            nPerClass = std::atoi(argv[i + 1]);
        else if (key == "--held-out")
            nHeldOut = std::atoi(argv[i + 1]);
        else if (key == "--seed")
            seed = std::uint32_t(std::strtoul(argv[i + 1], nullptr, 10));
        else if (key == "--iterations")
            nIterations = std::atoi(argv[i + 1]);
        else if (key == "--dump")
            dump = argv[i + 1];
    }
    if (out.empty() || manifest.empty() || nPerClass <= 0 || nHeldOut <= 0) {
        std::fprintf(stderr, "usage: glyphclasstrain --out TABLES.cpp --manifest MANIFEST.md [--per-class N] "
                             "[--held-out N] [--seed S] [--iterations N]\n");
        return 2;
    }
    if (!bv::RegisterNotationFonts()) {
        std::fprintf(stderr, "the notation fonts cannot be registered\n");
        return 1;
    }
    const ClassifierSet sets[] = {
        {"Large", "large glyphs", glyphclass::Set::LargeGlyphs, {0.55335, 0.76774, -2.321}, {'C', 'S', '0'}, '0',
         {{0, 0.010417, -0.03125}}, {}},
        {"Grace", "grace-note check", glyphclass::Set::GraceNotes, {-3.152806887, 0.507366622, 1.64544026},
         {'0', '1', '2'}, ' ', {{0, 0.043478, -0.47826}, {1, 0.030303, -0.93939}},
         {{0, 0, 0.05782319}, {0, 1, -0.113204601}, {0, 2, 0.05538141}}},
    };
    std::ostringstream code, notes;
    code << "// The trained tables of the glyph classifiers: made by tools/glyphclass/glyphclasstrain\n"
            "// (tools/glyphclass/regenerate.sh); do not edit. Manifest: tools/glyphclass/MANIFEST.md.\n"
            "#include \"GlyphClassifier.h\"\n\nnamespace bv {\n\nnamespace {\n\n";
    notes << "# Glyph classifier tables\n\n"
          << "Made by `tools/glyphclass/regenerate.sh`:\n\n    glyphclasstrain --out "
             "Source/Recognition/Recognizers/ClefsKeysTimes/GlyphClassifierTables.cpp --manifest tools/glyphclass/MANIFEST.md --per-class "
          << nPerClass << " --held-out " << nHeldOut << " --seed " << seed << " --iterations " << nIterations
          << "\n\n"
          << "Data: pictures drawn by `tools/glyphclass/GlyphClassSynth.cpp` in the notation font on staff\n"
             "fragments (staff spaces 10-30 px, half of them degraded like a scan), "
          << nPerClass << " per class for training (seed " << seed << ") and " << nHeldOut
          << " per class held out (seed " << seed + 1
          << ").\nFeatures: the classifier's own 183 glyph features; min-max scaling over the training\n"
             "pictures; the biases and sample values of the description kept; weights fitted by a margin loss.\n\n";
    for (const ClassifierSet& cs : sets) {
        Features train, held;
        std::vector<int> trainLabels, heldLabels;
        const std::vector<glyphclass::Picture> pictures = glyphclass::MakePictures(cs.set, nPerClass, seed);
        if (!dump.empty())
            for (std::size_t k = 0; k < pictures.size(); ++k)
                if (k % std::size_t(nPerClass) < 4)
                    WritePbm(dump + "/" + cs.name + "-" + std::to_string(pictures[k].label) + "-" +
                                 std::to_string(k % std::size_t(nPerClass)) + ".pbm",
                             *pictures[k].image);
        Measure(pictures, train, trainLabels);
        Measure(glyphclass::MakePictures(cs.set, nHeldOut, seed + 1), held, heldLabels);
        const Trained t = Train(cs, train, trainLabels, nIterations);
        const Accuracy onTrain = Check(cs, t, train, trainLabels);
        const Accuracy onHeld = Check(cs, t, held, heldLabels);
        const std::string k = std::string("k") + cs.name;
        code << Array("double", k + "Scale", t.scale.data(), F) << "\n"
             << Array("double", k + "Offset", t.offset.data(), F) << "\n"
             << Array("double", k + "Bias", cs.bias, C) << "\n"
             << Array("double", k + "Weights", t.weights.data(), F * C) << "\n"
             << "const char " << k << "Labels[3] = {" << CharLiteral(cs.labels[0]) << ", "
             << CharLiteral(cs.labels[1]) << ", " << CharLiteral(cs.labels[2]) << "};\n\n";
        char line[200];
        notes << "## " << cs.title << "\n\n";
        std::snprintf(line, sizeof line, "- training accuracy %.4f, held-out accuracy %.4f\n", onTrain.All(),
                      onHeld.All());
        notes << line;
        for (int j = 0; j < C; ++j) {
            std::snprintf(line, sizeof line, "- held-out class '%c': %d of %d (%.4f)\n", cs.labels[j],
                          onHeld.right[j], onHeld.total[j], onHeld.Share(j));
            notes << line;
        }
        notes << "\n";
        std::printf("%s: train %.4f held-out %.4f\n", cs.title, onTrain.All(), onHeld.All());
    }
    code << "} // namespace\n\n"
            "const GlyphClassifierTables& LargeGlyphTables()\n{\n"
            "    static const GlyphClassifierTables tables{kLargeScale, kLargeOffset, kLargeBias, kLargeWeights, "
            "kLargeLabels, '0'};\n    return tables;\n}\n\n"
            "const GlyphClassifierTables& GraceNoteTables()\n{\n"
            "    static const GlyphClassifierTables tables{kGraceScale, kGraceOffset, kGraceBias, kGraceWeights, "
            "kGraceLabels, ' '};\n    return tables;\n}\n\n"
            "GlyphClassifier::GlyphClassifier(LargeGlyphs) : GlyphClassifier(LargeGlyphTables()) {}\n\n"
            "GlyphClassifier::GlyphClassifier(GraceNotes) : GlyphClassifier(GraceNoteTables()) {}\n\n"
            "} // namespace bv\n";
    std::ofstream(out) << code.str();
    std::ofstream(manifest) << notes.str();
    return 0;
}
