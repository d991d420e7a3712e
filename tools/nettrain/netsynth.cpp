// The data tool of the net trainer.
//   netsynth generate --net NAME --seed S --per-class K [--degraded F] [--held-out] --out FILE
//                     [--font NAME --fonts DIR]
//       writes a crop set of a net crops are made for (tools/nettrain/README.md;
//       the held-out set of a net of text in the held-out family); --font: the
//       notation drawn in the music font of DIR/NAME.glyphs
//       (tools/nettrain/music_fonts.py), "own" the notation font
//   netsynth outputs --net NAME --stream FILE --set FILE --out FILE [--limit N]
//       the runtime's raw outputs (float32, class order) for the set's crops
//   netsynth page --net musicalSymbolsNet --image PNG --codes FILE [--stream FILE]
//       ClassifyMusicalSymbol on every piece of ink of an engraved page
//       (tools/nettrain/engrave_check_page.sh) against the page's codes
//   netsynth notepage --net dotNet --image PNG [--space S]
//       the dot and note-head nets on the page of engrave_note_page.sh
//       (staff space S pixels, 20.8333 at 300 dpi)
//   netsynth restpage --net restsNet --image PNG [--space S]
//       the rests net on the page of engrave_rest_page.sh
//   netsynth check --net NAME [--stream FILE] [--seed S] [--per-class K]
//                  [--text-lines N] [--font NAME --fonts DIR]
//       held-out accuracy per class through the runtime (the embedded stream
//       unless one is given), and for the AllNet the text pass over lines
#include "NetCheck.h"
#include "NetSynth.h"

#include "NotationDraw.h"

#include "Recognition/Neural/LearnedNet.h"
#include "UI/Fonts/NotationFont.h"

#include <QGuiApplication>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <string>

namespace {

int Usage()
{
    std::cerr << "usage: netsynth generate|outputs|page|notepage|restpage|check --net NAME [options] (see the source's head)\n";
    return 2;
}

bool NetOfName(const std::string& name, noveral::NetId& id)
{
    for (int i = 0; i < noveral::kNetCount; ++i)
        if (name == noveral::NetStreamName(noveral::NetId(i))) {
            id = noveral::NetId(i);
            return true;
        }
    return false;
}

// A stream file as floats; empty when unreadable or too large.
std::shared_ptr<const std::vector<float>> ReadStream(const std::string& path)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return nullptr;
    const std::streamoff size = in.tellg();
    if (size <= 0 || size % 4 != 0 || size > (64 << 20))
        return nullptr;
    auto data = std::make_shared<std::vector<float>>(std::size_t(size / 4));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(data->data()), size))
        return nullptr;
    return data;
}

void PrintReport(noveral::TableNet& net, const netsynth::Report& report)
{
    std::printf("net %s: clean %d crops, %.2f %% right (%.2f %% same shape); degraded %d crops, %.2f %% right "
                "(%.2f %% same shape)\n",
                net.StreamName(), report.clean.total, report.clean.Percent(), report.clean.ShapePercent(),
                report.degraded.total, report.degraded.Percent(), report.degraded.ShapePercent());
    for (int i = 0; i < net.ClassCount(); ++i) {
        const netsynth::Accuracy& a = report.perClass[std::size_t(i)];
        std::printf("  class %2d code %3d: %4d crops, %6.2f %% right, %6.2f %% same shape\n", i, net.LabelOf(i), a.total,
                    a.Percent(), a.ShapePercent());
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    std::map<std::string, std::string> args;
    for (int i = 2; i < argc; ++i) {
        const std::string key = argv[i];
        if (key.rfind("--", 0) != 0)
            return Usage();
        if (key == "--held-out") {
            args[key] = "1";
            continue;
        }
        if (i + 1 >= argc)
            return Usage();
        args[key] = argv[++i];
    }
    auto arg = [&](const char* key, const std::string& fallback) {
        const auto it = args.find(key);
        return it == args.end() ? fallback : it->second;
    };
    noveral::NetId id;
    if (!NetOfName(arg("--net", ""), id))
        return Usage();
    if (!netsynth::MakesCropsFor(id)) {
        std::cerr << "netsynth: no crops are made for " << arg("--net", "") << "\n";
        return 2;
    }

    QGuiApplication app(argc, argv);
    if (!bv::RegisterNotationFonts()) {
        std::cerr << "netsynth: the notation fonts did not load\n";
        return 1;
    }
    auto net = noveral::CreateNet(id);
    std::string error;
    notationdraw::GlyphFont font;
    const std::string fontName = arg("--font", "own");
    if (fontName != "own") {
        if (fontName.empty() || fontName.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789") != std::string::npos) {
            std::cerr << "netsynth: a font name of lower-case letters and digits, or own\n";
            return 2;
        }
        if (!notationdraw::ReadGlyphFont(arg("--fonts", "build/nettrain-fonts") + "/" + fontName + ".glyphs", font,
                                         &error)) {
            std::cerr << "netsynth: " << error << " (tools/nettrain/music_fonts.py writes it)\n";
            return 1;
        }
        notationdraw::UseGlyphFont(&font);
    }
    // True (and said) when a face the crops are drawn in is missing.
    const auto missingFace = [&](bool heldOut) {
        const auto missing = netsynth::MissingFaces(netsynth::FacesOf(id, heldOut));
        if (!missing.empty())
            std::cerr << "netsynth: missing font " << missing.front() << " (run tools/setup.sh)\n";
        return !missing.empty();
    };

    if (command == "generate") {
        netsynth::Options options;
        options.seed = std::uint32_t(std::stoul(arg("--seed", "1")));
        options.perClass = std::stoi(arg("--per-class", "100"));
        options.degradedShare = std::stod(arg("--degraded", "0.5"));
        const std::string out = arg("--out", "");
        if (out.empty())
            return Usage();
        const bool heldOut = args.count("--held-out") != 0;
        if (missingFace(heldOut))
            return 1;
        const std::vector<netsynth::Crop> crops = netsynth::MakeNetCrops(id, options, heldOut);
        std::vector<int> counts(std::size_t(net->ClassCount()), 0);
        for (const auto& c : crops)
            ++counts[c.label];
        for (int i = 0; i < net->ClassCount(); ++i)
            if (counts[std::size_t(i)] < options.perClass)
                std::cerr << "netsynth: class " << i << " (code " << net->LabelOf(i) << ") has only "
                          << counts[std::size_t(i)] << " crops\n";
        if (!netsynth::WriteSet(out, net->ClassCount(), crops, &error)) {
            std::cerr << "netsynth: " << error << "\n";
            return 1;
        }
        std::printf("%zu crops, %d classes\n", crops.size(), net->ClassCount());
        return 0;
    }

    if (!arg("--stream", "").empty()) {
        const std::string path = arg("--stream", "");
        auto stream = ReadStream(path);
        if (!stream) {
            std::cerr << "netsynth: cannot read the stream " << path << "\n";
            return 1;
        }
        const std::string name = net->StreamName();
        noveral::SetWeightStreamProvider([stream, name](const std::string& asked) {
            return asked == name ? stream : nullptr;
        });
    }
    try {
        net->Load();
    } catch (const noveral::FileReadException&) {
        std::cerr << "netsynth: the stream of " << net->StreamName() << " does not load\n";
        return 1;
    }

    if (command == "outputs") {
        int classCount = 0;
        std::vector<netsynth::Crop> crops;
        if (!netsynth::ReadSet(arg("--set", ""), classCount, crops, &error)) {
            std::cerr << "netsynth: " << error << "\n";
            return 1;
        }
        const std::size_t limit = std::size_t(std::stoul(arg("--limit", "1000000000")));
        std::ofstream out(arg("--out", ""), std::ios::binary | std::ios::trunc);
        if (!out) {
            std::cerr << "netsynth: cannot write " << arg("--out", "") << "\n";
            return 1;
        }
        for (std::size_t i = 0; i < crops.size() && i < limit; ++i) {
            const std::vector<float> y = netsynth::RunNet(*net, crops[i]);
            out.write(reinterpret_cast<const char*>(y.data()), std::streamsize(y.size() * sizeof(float)));
        }
        return out.flush() ? 0 : 1;
    }

    if (command == "notepage") {
        const auto score = netsynth::ClassifyNotePage(arg("--image", ""), std::stod(arg("--space", "20.8333")));
        for (const auto& fault : score.faults)
            std::printf("  %s\n", fault.c_str());
        std::printf("note page: %d dots, %d classified as dots; %d heads, %d not as dots, %d of the right kind\n",
                    score.dots, score.dotsRight, score.heads, score.headsNotDots, score.headsRight);
        return score.dots && score.heads ? 0 : 1;
    }

    if (command == "restpage") {
        const auto score = netsynth::ClassifyRestPage(arg("--image", ""), std::stod(arg("--space", "20.8333")));
        for (const auto& fault : score.faults)
            std::printf("  %s\n", fault.c_str());
        std::printf("rest page: %d rests, %d classified with a label of their value; %d heads, %d as none\n",
                    score.rests, score.restsRight, score.heads, score.headsNone);
        return score.rests && score.heads ? 0 : 1;
    }

    if (command == "page") {
        const auto page = netsynth::LoadPage(arg("--image", ""));
        const auto rows = netsynth::ReadCodeRows(arg("--codes", ""));
        if (!page || rows.empty()) {
            std::cerr << "netsynth: cannot read the page or its codes\n";
            return 1;
        }
        const auto score = netsynth::ClassifyPage(*page, rows);
        for (const auto& fault : score.faults)
            std::printf("  %s\n", fault.c_str());
        std::printf("engraved page: %d symbols, %.2f %% right\n", score.symbols,
                    score.symbols ? 100.0 * score.right / score.symbols : 0.0);
        return 0;
    }

    if (command == "check") {
        if (missingFace(true))
            return 1;
        const std::uint32_t seed = std::uint32_t(std::stoul(arg("--seed", "9001")));
        const int perClass = std::stoi(arg("--per-class", "60"));
        const auto clean = netsynth::HeldOutCrops(id, seed, perClass, 0.0);
        const auto degraded = netsynth::HeldOutCrops(id, seed + 1, perClass, 1.0);
        std::vector<netsynth::Crop> all(clean);
        all.insert(all.end(), degraded.begin(), degraded.end());
        PrintReport(*net, netsynth::Evaluate(*net, all));
        const int lines = std::stoi(arg("--text-lines", id == noveral::NetId::AllNet ? "30" : "0"));
        if (lines > 0) {
            const auto score = netsynth::ReadTextLines(seed, lines);
            std::printf("text pass, %d lines in %s: %d letters, %.2f %% read in order, %.2f %% ignoring case\n", lines,
                        netsynth::HeldOutFamily(), score.letters, score.letters ? 100.0 * score.found / score.letters : 0.0,
                        score.letters ? 100.0 * score.foundFolded / score.letters : 0.0);
        }
        return 0;
    }
    return Usage();
}
