// symbol_bench [section…]: runs the recognisers' timing sections (all of
// them, in name order, when none is named) on the kit's drawn pages.
#include "SymbolBench.h"

#include "Kit.h"
#include "UI/Fonts/NotationFont.h"

#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace symbolbench {

// The list is built on the first call, so a section can be added during static initialisation,
// whatever order the source files are initialised in.
std::vector<Section>& Sections()
{
    static std::vector<Section> sections;
    return sections;
}

} // namespace symbolbench

int main(int argc, char** argv)
{
    // This has to come before QGuiApplication, which picks its platform plugin while it is
    // constructed. A value already in the environment wins.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    bv::RegisterNotationFonts();
    // A copy is sorted, which leaves the registered list in its own order.
    auto sections = symbolbench::Sections();
    std::sort(sections.begin(), sections.end(),
              [](const symbolbench::Section& a, const symbolbench::Section& b) { return std::strcmp(a.name, b.name) < 0; });
    int failures = 0;
    int run = 0;
    for (const auto& section : sections) {
        bool wanted = argc < 2;
        for (int i = 1; i < argc; ++i)
            wanted = wanted || std::strcmp(argv[i], section.name) == 0;
        if (!wanted)
            continue;
        ++run;
        std::printf("== %s\n", section.name);
        // Flushed so that the heading comes out ahead of what the section writes to stderr.
        std::fflush(stdout);
        if (section.run() != 0) {
            std::fprintf(stderr, "%s failed\n", section.name);
            ++failures;
        }
    }
    if (run == 0)
        std::fprintf(stderr, "no section to run\n");
    // Success needs at least one section run, so a single misspelt name ends with 1.
    return failures == 0 && run > 0 ? 0 : 1;
}
