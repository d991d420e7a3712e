// recognition_quality: recognition measured on generated pages engraved in
// the styles of tools/evalset (LilyPond, Verovio, abcm2ps, MusiXTeX, and the
// old-plate style), each page recognised by scoredump --recognize (a PDF page
// first converted by the program's pdf2img64) and scored against the
// generator's truth.
//
//   recognition_quality [--subset full|ci] [--styles LIST]
//                       [--variants 300,200,400,turned,speckled,
//                        scan300,scan200,scan400,scan300jpeg,scan300pdf]
//                       [--kinds LIST] [--jobs N] [--workers N] [--text] [--pages]
//                       [--set FOLDER]
//
// Prints, for the development half and the test half of the set apart, per
// style and variant: pages, seconds per page, the note error rate split by
// kind, measures found against printed and the dynamics, trills,
// articulations, fermatas and mordents found on pages that print none of
// them;
// --pages adds every page of the development half, worst first (the test
// half is only totalled; a piece of several pages is one line, named by its
// first page). --styles, --variants, --kinds (of piece): those only (all
// without);
// --jobs: pages recognised at once;
// --workers: scoredump's recognition workers (the program's count without);
// --text: text recognition on (the program's default is off).
#include "EvalRun.h"
#include "support/SourceTree.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <map>
#include <tuple>

namespace {

using bv::evalset::Counts;
using bv::evalset::PageResult;
using bv::evalset::kSymbolKinds;
using bv::evalset::SymbolKind;

double Percent(int part, int whole)
{
    return whole ? 100.0 * part / whole : 0.0;
}

void PrintTable(const std::vector<PageResult>& results)
{
    struct Sum
    {
        Counts counts;
        int pages = 0;
        int failed = 0;
        double seconds = 0;
        int measureMismatch = 0;
        // Per kind of symbol: pages that print none where some were found,
        // and their number on those pages.
        std::array<int, kSymbolKinds> strayPages{};
        std::array<int, kSymbolKinds> strayFound{};
    };
    std::map<std::pair<QString, QString>, Sum> sums;
    for (const PageResult& r : results) {
        Sum& s = sums[{r.style, r.variant}];
        s.counts += r.counts;
        s.pages += static_cast<int>(std::max<qsizetype>(1, r.images.size()));
        s.failed += !r.error.isEmpty();
        s.seconds += r.seconds;
        s.measureMismatch += r.counts.measuresFound != r.counts.measuresPrinted;
        for (int k = 0; k < kSymbolKinds; ++k) {
            if (r.symbolsPrinted[k] == 0 && r.symbolsFound[k] > 0) {
                ++s.strayPages[k];
                s.strayFound[k] += r.symbolsFound[k];
            }
        }
    }
    std::printf("%-17s %-9s %5s %7s %7s %7s %7s %7s %7s %7s %7s %11s %7s", "style", "variant", "pages",
                "s/page", "items", "error%", "pitch%", "dur%", "onset%", "miss%", "extra%", "meas f/p",
                "meas!=");
    for (int k = 0; k < kSymbolKinds; ++k)
        std::printf(" %13s", bv::evalset::SymbolKey(static_cast<SymbolKind>(k)));
    std::printf("\n");
    for (const auto& [key, s] : sums) {
        const Counts& c = s.counts;
        std::printf("%-17s %-9s %5d %7.2f %7d %7.1f %7.1f %7.1f %7.1f %7.1f %7.1f %5d/%-5d %7d",
                    qPrintable(key.first), qPrintable(key.second), s.pages, s.pages ? s.seconds / s.pages : 0.0,
                    c.truthItems, 100.0 * c.ErrorRate(), Percent(c.wrongPitch, c.truthItems),
                    Percent(c.wrongDuration, c.truthItems), Percent(c.wrongOnset, c.truthItems),
                    Percent(c.missing, c.truthItems), Percent(c.extra, c.truthItems), c.measuresFound,
                    c.measuresPrinted, s.measureMismatch);
        for (int k = 0; k < kSymbolKinds; ++k)
            std::printf(" %7d (%3d)", s.strayPages[k], s.strayFound[k]);
        std::printf("\n");
        if (s.failed)
            std::printf("  %d page(s) not recognised (counted all missing)\n", s.failed);
    }
}

void PrintLegend()
{
    std::printf("note error = (wrong pitch + wrong duration + wrong onset + missing + extra) / truth items;\n"
                "an item is a note head (a chord counts each head) or a rest; a paired item with several wrong\n"
                "attributes counts once, as the first of pitch, duration, onset. Measures are paired by an\n"
                "alignment, items within a paired measure and staff.\n\n");
}

void PrintFootnote()
{
    std::printf("\nmeas f/p: measures found / printed; meas!=: pages where they differ; dynamics, trills,\n"
                "articulations, fermatas, mordents: pages that print none of the kind but where some were found (their\n"
                "number). s/page includes starting scoredump. A piece of several pages is recognised as one\n"
                "job and counts as one page in meas!= and the symbol columns.\n");
}

void PrintPages(std::vector<PageResult> results)
{
    std::stable_sort(results.begin(), results.end(), [](const PageResult& a, const PageResult& b) {
        return a.counts.ErrorRate() > b.counts.ErrorRate();
    });
    std::printf("\n%-40s %7s %6s %6s %6s %6s %6s %6s %9s %7s %7s %7s %7s %7s %s\n", "page", "error%", "items",
                "pitch", "dur", "onset", "miss", "extra", "meas f/p", "dyn f/p", "trl f/p", "art f/p", "frm f/p",
                "mrd f/p", "s");
    for (const PageResult& r : results) {
        const Counts& c = r.counts;
        std::printf("%-40s %7.1f %6d %6d %6d %6d %6d %6d %4d/%-4d", qPrintable(r.image), 100.0 * c.ErrorRate(),
                    c.truthItems, c.wrongPitch, c.wrongDuration, c.wrongOnset, c.missing, c.extra, c.measuresFound,
                    c.measuresPrinted);
        for (int k = 0; k < kSymbolKinds; ++k)
            std::printf(" %3d/%-3d", r.symbolsFound[k], r.symbolsPrinted[k]);
        std::printf(" %.2f %s\n", r.seconds, qPrintable(r.error));
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    bv::evalset::RunOptions options;
    options.sourceRoot = QString::fromUtf8(bv::test::kSourceRoot);
    options.setFolder.clear();
    options.scoredump = bv::test::BuildPath("tests/IO/Document/scoredump");
    options.pageTool = bv::test::BuildPath("tests/Recognition/EvalSet/pagevariants");
    options.pdfConverter = bv::test::BuildPath("Source/Brevisto4/pdf2img64");
    bool bPages = false;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        const bool bHasValue = i + 1 < args.size();
        if (arg == "--pages") {
            bPages = true;
        } else if (arg == "--subset" && bHasValue) {
            options.subset = args[++i];
        } else if (arg == "--styles" && bHasValue) {
            options.styles = args[++i].split(',', Qt::SkipEmptyParts);
        } else if (arg == "--variants" && bHasValue) {
            options.variants = args[++i].split(',', Qt::SkipEmptyParts);
        } else if (arg == "--kinds" && bHasValue) {
            options.kinds = args[++i].split(',', Qt::SkipEmptyParts);
        } else if (arg == "--jobs" && bHasValue) {
            options.jobs = std::max(1, args[++i].toInt());
        } else if (arg == "--workers" && bHasValue) {
            options.workers = std::max(1, args[++i].toInt());
        } else if (arg == "--text") {
            options.text = true;
        } else if (arg == "--set" && bHasValue) {
            options.setFolder = QDir(args[++i]).absolutePath();
        } else {
            std::fprintf(stderr, "usage: recognition_quality [--subset full|ci] [--styles LIST] [--variants LIST] "
                                 "[--kinds LIST] [--jobs N] [--workers N] [--text] [--pages] [--set FOLDER]\n");
            return 2;
        }
    }
    if (options.subset != "full" && options.subset != "ci") {
        std::fprintf(stderr, "recognition_quality: --subset is full or ci\n");
        return 2;
    }
    if (options.setFolder.isEmpty())
        options.setFolder = bv::test::BuildPath("evalset/") + options.subset;
    QString error;
    if (!bv::evalset::MakeSet(options, error)) {
        std::fprintf(stderr, "recognition_quality: %s\n", qPrintable(error));
        return 1;
    }
    std::vector<PageResult> results;
    if (!bv::evalset::RunSet(options, results, error)) {
        std::fprintf(stderr, "recognition_quality: %s\n", qPrintable(error));
        return 1;
    }
    qsizetype nPages = 0;
    for (const PageResult& r : results)
        nPages += std::max<qsizetype>(1, r.images.size());
    std::printf("recognition quality: %lld pages (%zu pieces) of %s, %d at a time\n\n", static_cast<long long>(nPages),
                results.size(), qPrintable(options.setFolder), options.jobs);
    const auto half = [&results](const char* name) {
        std::vector<PageResult> pages;
        std::copy_if(results.begin(), results.end(), std::back_inserter(pages),
                     [name](const PageResult& r) { return r.half == name; });
        return pages;
    };
    const std::vector<PageResult> dev = half("dev"), test = half("test");
    PrintLegend();
    std::printf("development half: %zu pieces\n", dev.size());
    PrintTable(dev);
    std::printf("\ntest half: %zu pieces\n", test.size());
    PrintTable(test);
    PrintFootnote();
    if (bPages)
        PrintPages(dev);
    return 0;
}
