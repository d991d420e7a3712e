// recognition_bench [pages]: draws kit pages (piano, group, choir, single)
// into one multi-page TIFF file and times the recognition of all of them:
// the stages of one page (loading its images, staff detection, barline
// detection, the whole page driver) and the whole job with one worker and
// with one worker per core, in ms per page.
#include "Kit.h"

#include "ImageEditor/DibImage.h"
#include "ImageEditor/ImageFiles.h"
#include "ImageEditor/ImageHolders.h"
#include "Recognition/Barlines.h"
#include "Recognition/PageRecognizer.h"
#include "Recognition/RecogList.h"
#include "Recognition/RecogPageResult.h"
#include "Recognition/RecogThread/PageDriver.h"
#include "Recognition/RecogThread/RecogEngine.h"
#include "ResourceStrings.h"
#include "Score/Model/Score.h"
#include "WinApi/SystemFunctions.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QThread>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace bv;

double MsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The dialog's slots without a dialog.
class BenchProgress : public IRecogWorkerProgress
{
public:
    explicit BenchProgress(int nWorkers) : m_nWorkers(nWorkers) {}
    int GetWorkerCount() const override { return m_nWorkers; }
    IScoreProgress* GetWorker(int) override { return nullptr; }
    void SetWorkerText(int, const CString&) override {}
    void UnitDone() override {}
    bool IsCancelled() const override { return false; }
    void CancelAll() override {}
    void ResetWorker(int) override {}
    void SetTextId(UINT) override {}
    void BeginFinishing() override {}
    int Ask(const CString&, const CString&) override { return 1; }

private:
    int m_nWorkers;
};

CRecogList* NewList(const std::string& path, int nPages)
{
    auto* pList = new CRecogList;
    pList->Append("bench", 0, new CRecogList);
    for (int n = 1; n <= nPages; ++n)
        pList->Append(path.c_str(), n);
    return pList;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("BV_NOT_IMPLEMENTED", "ignore");
    QApplication app(argc, argv);
    res::RegisterResourceStringTable();
    const int nPages = argc > 1 ? std::max(1, std::atoi(argv[1])) : 16;
    QTemporaryDir dir;
    const std::string path = dir.path().toStdString() + "/bench.tif";

    const std::vector<omrkit::PageSpec> specs = omrkit::StandardPages();
    const char* names[] = {"piano", "group", "choir", "single"};
    omrkit::Variant variant;
    variant.name = "bench";
    for (int i = 0; i < nPages; ++i) {
        const omrkit::RenderedPage drawn = omrkit::Render(*omrkit::FindPage(specs, names[i % 4]), variant);
        CGear gear;
        if (gear.SetImage(drawn.bilevel.get()) != 0
            || gear.SaveImageFile(path.c_str(), kImageFormatSaveG4, i == 0 ? 0 : 1) != 0) {
            std::fprintf(stderr, "the bench file could not be written\n");
            return 1;
        }
    }

    // Symbol recognition per pass, in the driver's order.
    static std::vector<std::pair<std::string, double>> s_passes;
    SetSignsPassTimer([](const char* pPass, double dMs) {
        for (auto& [name, ms] : s_passes)
            if (name == pPass) {
                ms += dMs;
                return;
            }
        s_passes.emplace_back(pPass, dMs);
    });

    // The stages, one worker, page after page.
    double loadMs = 0, staffMs = 0, barMs = 0, driverMs = 0;
    {
        CRecogThread worker(nullptr, 0);
        CPageRecognizer& rec = worker.Recognizer();
        for (int n = 1; n <= nPages; ++n) {
            CRecogPage page(path.c_str(), n);
            auto start = std::chrono::steady_clock::now();
            if (!page.LoadImages(1)) {
                std::fprintf(stderr, "page %d could not be loaded\n", n);
                return 1;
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
    std::printf("%-28s %10s\n", "stage", "ms/page");
    std::printf("%-28s %10.2f\n", "load images", loadMs / nPages);
    std::printf("%-28s %10.2f\n", "staff detection", staffMs / nPages);
    std::printf("%-28s %10.2f\n", "barline detection", barMs / nPages);
    std::printf("%-28s %10.2f\n", "page driver", driverMs / nPages);
    SetSignsPassTimer(nullptr);
    for (const auto& [name, ms] : s_passes)
        std::printf("  %-32s %10.2f\n", name.c_str(), ms / nPages);

    // The whole job.
    const int nCores = std::max(1, QThread::idealThreadCount());
    for (int nWorkers : {1, nCores}) {
        CRecogList* pList = NewList(path, nPages);
        CScore score;
        score.UseOwnIdCounter(0);
        BenchProgress progress(nWorkers);
        const auto start = std::chrono::steady_clock::now();
        {
            CRecogJobEngine job(&score, pList, nWorkers);
            if (!job.Run(&progress)) {
                std::fprintf(stderr, "the job failed with %d workers\n", nWorkers);
                return 1;
            }
        }
        const double ms = MsSince(start);
        delete pList;
        std::printf("job, %2d worker(s)%11s %10.2f\n", nWorkers, "", ms / nPages);
    }
    return 0;
}
