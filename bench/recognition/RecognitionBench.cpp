// recognition_bench [--gray] [pages]: draws kit pages (piano, group, choir,
// single) into one multi-page TIFF file and times the recognition of all of
// them. --gray: the pages as a scanner gives them, blurred 8-bit gray under
// light falling to half its brightness across the page, in an LZW TIFF
// (each page cut to black and white by its own light as it is read).
// recognition_bench [--workers N] [--pairs K] FILE...: the same over every
// page of the given TIFF or BMP files (engraved or scanned pages).
//
// Printed: the stages of one page (loading its images, staff detection,
// barline detection, the whole page driver and its passes) on one worker,
// then the whole job with one worker and with one worker per hardware
// thread (or N), in ms per page, with the CPU time per page and the peak
// memory per worker. Each job runs in a process of its own, so that its
// peak is its own. --pairs: K such pairs in turn, with the median speed-up.
// Each speed-up is also given as it would be if a page cost the workers the
// CPU time it costs one worker alone, with the shares of the workers' time
// lost to the job's own structure: waiting for the last pages, and the merge
// and finish on one thread.
// Last, the machine's own share: the pages dealt to N one-worker processes
// run at once and then one after another. The CPU time they spend at once
// beyond what they spend in turn is what N busy cores cost this machine
// (shared cache and memory), with nothing shared between the workers.
// --steady: the same at length, where each worker's start is a small part:
// N one-worker processes at once, each over all the pages, against one of
// them alone, and against the N-worker job over the pages N times (K rounds
// with --pairs, with the medians), and the speed-up at that length. Every
// worker of both sees the same pages and starts once; the job's CPU time
// beyond the processes' is what its workers cost one another.
#include "Kit.h"

#include "ImageEditor/DibImage.h"
#include "ImageEditor/ImageFiles.h"
#include "ImageEditor/ImageHolders.h"
#include "Recognition/PageStructure/Barlines.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/Job/RecogList.h"
#include "Recognition/PageResult/RecogPageResult.h"
#include "Recognition/RecogThread/PageDriver.h"
#include "Recognition/RecogThread/RecogEngine.h"
#include "ResourceStrings.h"
#include "Score/Model/Score.h"
#include "WinApi/SystemFunctions.h"
#include "WinApp.h"

#include <QProcess>
#include <QElapsedTimer>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace bv;

using PageRef = std::pair<std::string, int>;

double MsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM"); 0 when unknown.
long long StatusKb(const char* pField)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::size_t nLength = std::strlen(pField);
    while (std::getline(status, line))
        if (line.compare(0, nLength, pField) == 0 && line.size() > nLength && line[nLength] == ':')
            return std::atoll(line.c_str() + nLength + 1);
    return 0;
}

// User and system CPU time of this process so far.
double CpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Every page of the files, in order.
std::vector<PageRef> PagesOf(const std::vector<std::string>& files)
{
    std::vector<PageRef> pages;
    for (const std::string& file : files) {
        int nCount = 0;
        if (CountImageFilePages(file.c_str(), &nCount) != 0 || nCount < 1) {
            std::fprintf(stderr, "%s is no readable image file\n", file.c_str());
            return {};
        }
        for (int n = 1; n <= nCount; ++n)
            pages.emplace_back(file, n);
    }
    return pages;
}

// The program's progress without a dialog, noting when each page is done.
class TimedProgress : public CUnattendedWorkerProgress
{
public:
    TimedProgress(int nWorkers, std::chrono::steady_clock::time_point start)
        : CUnattendedWorkerProgress(nWorkers), m_start(start)
    {
    }
    void UnitDone() override
    {
        const std::lock_guard<std::mutex> guard(m_mutex);
        m_done.push_back(MsSince(m_start));
    }
    std::vector<double> Done()
    {
        const std::lock_guard<std::mutex> guard(m_mutex);
        return m_done;
    }

private:
    std::chrono::steady_clock::time_point m_start;
    std::mutex m_mutex;
    std::vector<double> m_done;
};

// Where a job of ms milliseconds loses time to its own structure, as shares
// of nWorkers times its wall time: the workers that wait for the last page
// once the list is handed out (the last nWorkers pages done are every
// worker's last one; a worker without a page waits all along), and the
// merge and finish on one thread after it.
void EndShares(const std::vector<double>& done, int nWorkers, double ms, double& waitShare, double& finishShare)
{
    waitShare = finishShare = 0;
    if (done.empty() || ms <= 0)
        return;
    std::vector<double> ends = done;
    std::sort(ends.begin(), ends.end());
    const double last = ends.back();
    const std::size_t nLast = std::min(ends.size(), std::size_t(nWorkers));
    double waited = 0;
    for (std::size_t i = ends.size() - nLast; i < ends.size(); ++i)
        waited += last - ends[i];
    waited += double(std::size_t(nWorkers) - nLast) * last;
    waitShare = waited / (nWorkers * ms);
    finishShare = (ms - last) * (nWorkers - 1) / (nWorkers * ms);
}

// The job over the pages with nWorkers workers, as the program runs it:
// prints the milliseconds, the pages, the peak growth of the resident
// memory in kB, the CPU milliseconds of the job and the two shares of
// EndShares.
int RunJob(int nWorkers, const std::vector<PageRef>& pages)
{
    CRecogList list;
    list.Append("bench", 0, new CRecogList);
    // As the document prepares a list: page sizes only, no page loaded.
    for (const auto& [path, n] : pages)
        list.NotePageSizeOf(*list.Append(path.c_str(), n));
    CScore score;
    score.UseOwnIdCounter(0);
    // The peak from here on.
    std::ofstream("/proc/self/clear_refs") << "5";
    const long long nBaseKb = StatusKb("VmRSS");
    const double cpuStart = CpuMs();
    const auto start = std::chrono::steady_clock::now();
    std::vector<double> done;
    {
        CRecogJobEngine job(&score, &list, nWorkers);
        TimedProgress progress(nWorkers, start);
        if (!job.Run(&progress)) {
            std::fprintf(stderr, "the job failed with %d workers\n", nWorkers);
            return 1;
        }
        done = progress.Done();
    }
    const double ms = MsSince(start);
    double waitShare = 0, finishShare = 0;
    EndShares(done, nWorkers, ms, waitShare, finishShare);
    std::printf("%.3f %zu %lld %.3f %.5f %.5f\n", ms, pages.size(), StatusKb("VmHWM") - nBaseKb, CpuMs() - cpuStart,
                waitShare, finishShare);
    return 0;
}

// The stages of each page, one worker, page after page.
bool TimeStages(const std::vector<PageRef>& pages)
{
    static std::vector<std::pair<std::string, double>> s_passes;
    SetSignsPassTimer([](const char* pPass, double dMs) {
        for (auto& [name, ms] : s_passes)
            if (name == pPass) {
                ms += dMs;
                return;
            }
        s_passes.emplace_back(pPass, dMs);
    });
    double loadMs = 0, staffMs = 0, barMs = 0, driverMs = 0;
    {
        CRecogThread worker(nullptr, 0);
        CPageRecognizer& rec = worker.Recognizer();
        for (const auto& [path, n] : pages) {
            CRecogPage page(path.c_str(), n);
            auto start = std::chrono::steady_clock::now();
            if (!page.LoadImages(1)) {
                std::fprintf(stderr, "page %d of %s could not be loaded\n", n, path.c_str());
                return false;
            }
            loadMs += MsSince(start);
            const DibImage* pImage = page.GetBilevel().image;
            rec.SetPage(GetImageWidth(pImage), GetImageHeight(pImage), 300);
            start = std::chrono::steady_clock::now();
            FindStaves(rec, GetImageBits(pImage));
            staffMs += MsSince(start);
            start = std::chrono::steady_clock::now();
            GetBarlines(rec);
            barMs += MsSince(start);
            rec.ResetPage();
            rec.FreePageBuffers();

            CScore score;
            score.UseOwnIdCounter(0);
            CRecogPageResult result(&score, nullptr);
            result.StartPart();
            worker.m_pPageResult = &result;
            RecogPageRequest request;
            request.ocrImages.bilevel = page.GetBilevel().GetImageHeader();
            request.ocrImages.gray = page.GetGray().image;
            request.nPageNumber = n;
            request.nFirstAttempt = 0;
            start = std::chrono::steady_clock::now();
            rec.RecognizePage(request, nullptr);
            driverMs += MsSince(start);
            worker.m_pPageResult = nullptr;
            result.EndPart();
        }
    }
    SetSignsPassTimer(nullptr);
    const double nPages = static_cast<double>(pages.size());
    std::printf("%-32s %10s\n", "stage", "ms/page");
    std::printf("%-32s %10.2f\n", "load images", loadMs / nPages);
    std::printf("%-32s %10.2f\n", "staff detection", staffMs / nPages);
    std::printf("%-32s %10.2f\n", "barline detection", barMs / nPages);
    std::printf("%-32s %10.2f\n", "page driver", driverMs / nPages);
    for (const auto& [name, ms] : s_passes)
        std::printf("  %-30s %10.2f\n", name.c_str(), ms / nPages);
    return true;
}

struct JobFigures
{
    double ms = 0;
    int nPages = 0;
    long long nPeakKb = 0;
    double cpuMs = 0;
    double waitShare = 0;
    double finishShare = 0;
};

// The arguments of a job child: nWorkers workers over share k of n of the
// pages (page i when i % n == k).
QStringList JobArguments(int nWorkers, int k, int n, const std::vector<std::string>& files)
{
    QStringList arguments{"--job", QString::number(nWorkers), "--share", QString::number(k), QString::number(n)};
    for (const std::string& file : files)
        arguments << QString::fromStdString(file);
    return arguments;
}

bool ReadJobFigures(QProcess& child, JobFigures& figures)
{
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return false;
    const QByteArray output = child.readAllStandardOutput();
    return std::sscanf(output.constData(), "%lf %d %lld %lf %lf %lf", &figures.ms, &figures.nPages, &figures.nPeakKb,
                       &figures.cpuMs, &figures.waitShare, &figures.finishShare)
               == 6
           && figures.nPages > 0;
}

// The job in a process of its own.
bool TimeJob(const char* pProgram, int nWorkers, const std::vector<std::string>& files, JobFigures& figures)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QString::fromLocal8Bit(pProgram), JobArguments(nWorkers, 0, 1, files));
    return ReadJobFigures(child, figures);
}

// The pages dealt to n one-worker processes (with bWhole all the pages to
// each), all at once or one after another: the summed CPU milliseconds of
// their jobs, the wall time from the first start to the last end, and the
// pages.
bool TimeShares(const char* pProgram, int n, bool bAtOnce, const std::vector<std::string>& files, double& cpuMs,
                double& wallMs, int& nPages, bool bWhole = false)
{
    std::vector<std::unique_ptr<QProcess>> children;
    cpuMs = 0;
    nPages = 0;
    QElapsedTimer clock;
    clock.start();
    auto collect = [&](QProcess& child) {
        JobFigures figures;
        if (!ReadJobFigures(child, figures))
            return false;
        cpuMs += figures.cpuMs;
        nPages += figures.nPages;
        return true;
    };
    bool bOk = true;
    for (int k = 0; k < n; ++k) {
        children.push_back(std::make_unique<QProcess>());
        children.back()->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        children.back()->start(QString::fromLocal8Bit(pProgram),
                               bWhole ? JobArguments(1, 0, 1, files) : JobArguments(1, k, n, files));
        if (!bAtOnce)
            bOk = collect(*children.back()) && bOk;
    }
    if (bAtOnce)
        for (auto& pChild : children)
            bOk = collect(*pChild) && bOk;
    wallMs = double(clock.nsecsElapsed()) / 1e6;
    return bOk && nPages > 0;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("BV_NOT_IMPLEMENTED", "ignore");
    // The program's recognition with the stored settings of a new user.
    QTemporaryDir profile;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, profile.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, profile.path());
    CWinApp app("recognition_bench", argc, argv);
    res::RegisterResourceStringTable();
    InstallRecognitionEngine();

    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 2 && args[0] == "--job") {
        // --job N [--share K M] FILE...
        const bool bShare = args.size() >= 5 && args[2] == "--share";
        const int k = bShare ? std::atoi(args[3].c_str()) : 0, n = bShare ? std::max(1, std::atoi(args[4].c_str())) : 1;
        const std::vector<PageRef> all = PagesOf({args.begin() + (bShare ? 5 : 2), args.end()});
        std::vector<PageRef> pages;
        for (std::size_t i = 0; i < all.size(); ++i)
            if (int(i % std::size_t(n)) == k)
                pages.push_back(all[i]);
        return pages.empty() ? 1 : RunJob(std::max(1, std::atoi(args[1].c_str())), pages);
    }
    int nMany = std::max(1, QThread::idealThreadCount());
    int nPairs = 1;
    bool bSteady = false;
    bool bGray = false;
    for (bool bOption = true; bOption && !args.empty();) {
        bOption = args[0] == "--steady" || args[0] == "--gray"
                  || (args.size() >= 2 && (args[0] == "--workers" || args[0] == "--pairs"));
        if (bOption && (args[0] == "--steady" || args[0] == "--gray")) {
            (args[0] == "--steady" ? bSteady : bGray) = true;
            args.erase(args.begin());
        } else if (bOption) {
            (args[0] == "--workers" ? nMany : nPairs) = std::max(1, std::atoi(args[1].c_str()));
            args.erase(args.begin(), args.begin() + 2);
        }
    }

    QTemporaryDir dir;
    std::vector<std::string> files;
    if (args.empty() || (args.size() == 1 && std::atoi(args[0].c_str()) > 0)) {
        const int nPages = args.empty() ? 16 : std::atoi(args[0].c_str());
        const std::string path = dir.path().toStdString() + "/bench.tif";
        const std::vector<omrkit::PageSpec> specs = omrkit::StandardPages();
        const char* names[] = {"piano", "group", "choir", "single"};
        omrkit::Variant variant;
        variant.name = "bench";
        variant.blur = bGray;
        std::vector<omrkit::DibPtr> grayPages;
        for (int i = 0; i < nPages; ++i) {
            const omrkit::RenderedPage drawn = omrkit::Render(*omrkit::FindPage(specs, names[i % 4]), variant);
            if (bGray) {
                grayPages.push_back(omrkit::GrayImage(drawn.gray, variant.dpi));
                DibImage* pPage = grayPages.back().get();
                if (!pPage)
                    break;
                const int w = GetImageWidth(pPage), h = GetImageHeight(pPage);
                for (int y = 0; y < h; ++y) {
                    unsigned char* pRow = GetImageRow(pPage, y);
                    for (int x = 0; x < w; ++x)
                        pRow[x] = static_cast<unsigned char>(pRow[x] * (2 * w - x) / (2 * w));
                }
                continue;
            }
            CGear gear;
            if (gear.SetImage(drawn.bilevel.get()) != 0
                || gear.SaveImageFile(path.c_str(), kImageFormatSaveG4, i == 0 ? 0 : 1) != 0) {
                std::fprintf(stderr, "the bench file could not be written\n");
                return 1;
            }
        }
        if (bGray) {
            std::vector<DibImage*> raw;
            for (const omrkit::DibPtr& pPage : grayPages)
                raw.push_back(pPage.get());
            if (int(raw.size()) != nPages || std::count(raw.begin(), raw.end(), nullptr) != 0
                || SaveImagePages(path.c_str(), raw.data(), nPages, kImageFormatSaveLzw) != 0) {
                std::fprintf(stderr, "the bench file could not be written\n");
                return 1;
            }
        }
        files.push_back(path);
    } else {
        files = args;
    }
    const std::vector<PageRef> pages = PagesOf(files);
    if (pages.empty() || !TimeStages(pages))
        return 1;

    std::printf("%-32s %10s %12s %16s\n", "job", "ms/page", "CPU ms/page", "peak MB/worker");
    std::vector<double> speedUps;
    for (int nPair = 0; nPair < nPairs; ++nPair) {
        double msOne = 0, cpuOne = 0;
        for (int nWorkers : {1, nMany}) {
            if (nWorkers == 1 && msOne > 0)
                continue;
            JobFigures figures;
            if (!TimeJob(argv[0], nWorkers, files, figures)) {
                std::fprintf(stderr, "the job with %d workers failed\n", nWorkers);
                return 1;
            }
            const double msPage = figures.ms / figures.nPages;
            const double cpuPage = figures.cpuMs / figures.nPages;
            if (nWorkers == 1) {
                msOne = msPage;
                cpuOne = cpuPage;
            }
            char label[64];
            std::snprintf(label, sizeof label, "%d worker(s), %d pages", nWorkers, figures.nPages);
            // Workers beyond the pages take none.
            const int nBusy = std::max(1, std::min(nWorkers, figures.nPages));
            std::printf("%-32s %10.2f %12.2f %16.1f\n", label, msPage, cpuPage, figures.nPeakKb / 1024.0 / nBusy);
            if (nWorkers > 1 && msPage > 0) {
                speedUps.push_back(msOne / msPage);
                std::printf("%-32s %10.2f\n", "speed-up", speedUps.back());
                // What the speed-up would be if a page cost the workers the
                // CPU time it costs one worker alone.
                if (cpuOne > 0)
                    std::printf("%-32s %10.2f\n", "at one worker's CPU per page", speedUps.back() * cpuPage / cpuOne);
                std::printf("%-32s %9.1f%%\n", "  waiting for the last pages", 100.0 * figures.waitShare);
                std::printf("%-32s %9.1f%%\n", "  merge and finish", 100.0 * figures.finishShare);
            }
        }
    }
    if (speedUps.size() > 1)
        std::printf("%-32s %10.2f  (%zu pairs)\n", "median speed-up", Median(speedUps), speedUps.size());

    // A process for each page at most.
    const int nShares = std::min<int>(nMany, int(pages.size()));
    if (nShares > 1) {
        double cpuAtOnce = 0, cpuInTurn = 0, wallAtOnce = 0, wallInTurn = 0;
        int nAtOnce = 0, nInTurn = 0;
        if (!TimeShares(argv[0], nShares, true, files, cpuAtOnce, wallAtOnce, nAtOnce)
            || !TimeShares(argv[0], nShares, false, files, cpuInTurn, wallInTurn, nInTurn)) {
            std::fprintf(stderr, "the one-worker processes failed\n");
            return 1;
        }
        char label[64];
        std::snprintf(label, sizeof label, "%d processes at once", nShares);
        std::printf("%-32s %10.2f %12.2f\n", label, wallAtOnce / nAtOnce, cpuAtOnce / nAtOnce);
        std::printf("%-32s %10.2f %12.2f\n", "the same in turn", wallInTurn / nInTurn, cpuInTurn / nInTurn);
        if (cpuInTurn > 0)
            std::printf("%-32s %+9.1f%%\n", "CPU at once", 100.0 * (cpuAtOnce - cpuInTurn) / cpuInTurn);
    }
    if (bSteady && nMany > 1) {
        std::vector<std::string> repeated;
        for (int k = 0; k < nMany; ++k)
            repeated.insert(repeated.end(), files.begin(), files.end());
        // K rounds in turn, as the pairs: a busy machine's figures vary.
        std::vector<double> machineShares, jobShares;
        for (int nRound = 0; nRound < nPairs; ++nRound) {
            double cpuAtOnce = 0, wallAtOnce = 0;
            int nAtOnce = 0;
            JobFigures alone, job;
            if (!TimeJob(argv[0], 1, files, alone)
                || !TimeShares(argv[0], nMany, true, files, cpuAtOnce, wallAtOnce, nAtOnce, true)
                || !TimeJob(argv[0], nMany, repeated, job)) {
                std::fprintf(stderr, "the steady jobs failed\n");
                return 1;
            }
            const double cpuAlone = alone.cpuMs / alone.nPages, cpuMany = cpuAtOnce / nAtOnce;
            char label[64];
            std::printf("%-32s %10.2f %12.2f\n", "steady, one process alone", alone.ms / alone.nPages, cpuAlone);
            std::snprintf(label, sizeof label, "%d processes at once", nMany);
            std::printf("%-32s %10.2f %12.2f\n", label, wallAtOnce / nAtOnce, cpuMany);
            std::snprintf(label, sizeof label, "%d workers, %d pages", nMany, job.nPages);
            std::printf("%-32s %10.2f %12.2f\n", label, job.ms / job.nPages, job.cpuMs / job.nPages);
            if (job.ms > 0)
                std::printf("%-32s %10.2f\n", "  speed-up at length", alone.ms / alone.nPages / (job.ms / job.nPages));
            if (cpuAlone <= 0 || cpuMany <= 0)
                continue;
            machineShares.push_back(100.0 * (cpuMany / cpuAlone - 1));
            jobShares.push_back(100.0 * (job.cpuMs / job.nPages / cpuMany - 1));
            std::printf("%-32s %+9.1f%%\n", "  the machine's busy cores", machineShares.back());
            std::printf("%-32s %+9.1f%%\n", "  the job against them", jobShares.back());
        }
        if (machineShares.size() > 1) {
            std::printf("%-32s %+9.1f%%  (%zu rounds)\n", "median, the machine's busy cores", Median(machineShares),
                        machineShares.size());
            std::printf("%-32s %+9.1f%%\n", "median, the job against them", Median(jobShares));
        }
    }
    return 0;
}
