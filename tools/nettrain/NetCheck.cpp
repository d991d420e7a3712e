#include "NetCheck.h"

#include "Recognition/Neural/Noveral.h"

#include <algorithm>
#include <cctype>
#include <regex>
#include <sstream>

namespace netsynth {

namespace {

// The AllNet's labels that one scaled shape stands for.
int ShapeGroup(std::int32_t code)
{
    const char ch = char(code + 31);
    switch (ch) {
    case 'c': case 'C': return 1;
    case 'o': case 'O': case '0': return 2;
    case 's': case 'S': return 3;
    case 'v': case 'V': return 4;
    case 'w': case 'W': return 5;
    case 'x': case 'X': return 6;
    case 'z': case 'Z': return 7;
    case 'l': case 'I': case '1': case '|': return 8;
    case '-': case '_': return 9;
    default: return 0;
    }
}

// Length of the longest common subsequence.
int CommonLetters(const std::string& a, const std::string& b)
{
    std::vector<int> row(b.size() + 1, 0), next(b.size() + 1, 0);
    for (char ca : a) {
        for (std::size_t j = 0; j < b.size(); ++j)
            next[j + 1] = ca == b[j] ? row[j] + 1 : std::max(row[j + 1], next[j]);
        row.swap(next);
    }
    return row[b.size()];
}

std::string Letters(const std::string& s, bool fold)
{
    std::string out;
    for (char c : s)
        if (std::isalnum(static_cast<unsigned char>(c)))
            out += fold ? char(std::tolower(static_cast<unsigned char>(c))) : c;
    return out;
}

} // namespace

std::vector<float> RunNet(noveral::LearnedNet& net, const Crop& crop)
{
    float input[kPixels];
    for (int u = 0; u < kSide; ++u)
        for (int v = 0; v < kSide; ++v)
            input[u * kSide + v] = 1.0f - float(crop.pixels[std::size_t(v * kSide + u)]) * 0.0078125f;
    net.Propagate(input);
    return net.Outputs();
}

bool SameShape(noveral::NetId id, std::int32_t a, std::int32_t b)
{
    if (a == b)
        return true;
    if (id != noveral::NetId::AllNet)
        return false;
    const int g = ShapeGroup(a);
    return g != 0 && g == ShapeGroup(b);
}

Report Evaluate(noveral::TableNet& net, const std::vector<Crop>& crops)
{
    Report report;
    report.perClass.resize(std::size_t(net.ClassCount()));
    for (const Crop& crop : crops) {
        const std::vector<float> y = RunNet(net, crop);
        const int best = int(std::max_element(y.begin(), y.end()) - y.begin());
        const bool right = best == crop.label;
        const bool same = SameShape(net.Id(), net.LabelOf(best), net.LabelOf(crop.label));
        for (Accuracy* a : {crop.degraded ? &report.degraded : &report.clean, &report.perClass[crop.label]}) {
            ++a->total;
            a->right += right ? 1 : 0;
            a->sameShape += same ? 1 : 0;
        }
    }
    return report;
}

std::vector<Crop> HeldOutCrops(noveral::NetId id, std::uint32_t seed, int perClass, double degradedShare)
{
    Options options;
    options.seed = seed;
    options.perClass = perClass;
    options.degradedShare = degradedShare;
    if (id == noveral::NetId::AllNet)
        return MakeTextCrops(HeldOutFaces(), options);
    return MakeNotationCrops(options);
}

TextLineScore ReadTextLines(std::uint32_t seed, int lines)
{
    TextLineScore score;
    const std::vector<Face> faces = HeldOutFaces();
    noveral::Noveral owner;
    for (int i = 0; i < lines; ++i) {
        const Face& face = faces[std::size_t(i) % faces.size()];
        const int size = 16 + (i * 7) % 30;
        const TextLinePage line = DrawTextLine(face, size, 3, seed + std::uint32_t(i));
        owner.AddImage(line.page);
        try {
            owner.LoadNets();
        } catch (const noveral::FileReadException&) {
            // The small nets may be missing; the AllNet is loaded first.
        }
        noveral::SymbolList symbols;
        owner.RecognizeTextSymbols(line.region, symbols, 4);
        std::string read;
        for (const auto& s : symbols)
            if (!s->candidates.empty())
                read += char(s->candidates[0].code + 31);
        const std::string truth = Letters(line.text, false);
        score.letters += int(truth.size());
        score.found += CommonLetters(Letters(read, false), truth);
        score.foundFolded += CommonLetters(Letters(read, true), Letters(line.text, true));
    }
    return score;
}

double ManifestFloor(const std::string& manifestText, const std::string& net, const std::string& measure)
{
    // Lines "- floor <net> <measure>: <percent> %".
    const std::regex line("- floor " + net + " " + measure + ": ([0-9]+(\\.[0-9]+)?) %");
    std::smatch m;
    if (std::regex_search(manifestText, m, line))
        return std::stod(m[1].str());
    return -1.0;
}

} // namespace netsynth
