// Symbol recognition of a drawn page: its 15 progress steps and cancel
// checks, cancelling at a check, the out-of-memory messages, a page
// without staves and a page without a text engine, and the reset on every
// exit.
#include "Recognition/RecogThread/PageDriver.h"
#include "Recognition/RecogThread/RecogEngine.h"

#include "../AsciiPage.h"
#include "../ScopedRecogSettings.h"
#include "Harness.h"
#include "Kit.h"
#include "Recognition/PageRecognizer/LocExc.h"
#include "Recognition/Passes/MeasureWork.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageResult/RecogPageResult.h"
#include "Recognition/Passes/SignPasses.h"
#include "Recognition/ocr/TextOcr.h"
#include "ResourceStrings.h"
#include "Score/Chunks/FrameChunks.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/ScoreServices.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"
#include "support/ScopedGuiApp.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace signsdrivertest {

using namespace bv;

// Records the calls; cancelled from the k-th cancel check on (0: never).
class RecordingProgress : public IScoreProgress
{
public:
    explicit RecordingProgress(int nCancelAt = 0) : m_nCancelAt(nCancelAt) {}
    void BeginSubRange(int nParts) override
    {
        ++depth;
        if (depth == 1)
            parts = nParts;
        ++begun;
    }
    void Step(int nParts) override
    {
        if (depth == 1)
            steps += nParts;
    }
    void EndSubRange() override
    {
        --depth;
        ++ended;
    }
    bool IsCancelled() const override
    {
        if (depth == 1)
            ++checks;
        // A check is the first question after a step.
        if (depth == 1 && steps != m_nLastStep) {
            m_nLastStep = steps;
            ++stepChecks;
        }
        return m_nCancelAt > 0 && stepChecks >= m_nCancelAt;
    }

    int depth = 0, parts = 0, begun = 0, ended = 0, steps = 0;
    mutable int checks = 0, stepChecks = 0;

private:
    int m_nCancelAt;
    mutable int m_nLastStep = 0;
};

// The drawn piano page ready for symbol recognition, and a request over
// its images.
class SignsDriver : public ::testing::Test
{
protected:
    void SetUp() override { Load("piano"); }
    void Load(const char* page)
    {
        res::RegisterResourceStringTable();
        h.reset(); // its settings go before the next one sets its own
        h = std::make_unique<omrkit::Harness>(*omrkit::FindPage(omrkit::StandardPages(), page));
        ASSERT_TRUE(h->Ok()) << h->Error();
        request.ocrImages.bilevel = h->Drawn().bilevel->header;
        request.nPageNumber = 1;
        request.strFileName = "piano";
    }
    void TearDown() override { SetResourceStringProvider(nullptr); }

    int Run(IScoreProgress* pProgress) { return RecognizeSigns(h->Rec(), request, pProgress, &h->Result()); }

    // Nothing of the page is left in the recognizer.
    void ExpectReset()
    {
        CPageRecognizer& rec = h->Rec();
        EXPECT_EQ(rec.m_pOcr, nullptr);
        EXPECT_EQ(rec.m_pNets, nullptr);
        EXPECT_EQ(rec.StaveCount(), 0);
        for (int k = 0; k < CPageRecognizer::kManagers; ++k)
            if (CLocMgr* p = rec.Manager(k))
                EXPECT_EQ(p->GetCount(), 0) << "manager " << k;
    }

    bvtest::ScopedGuiApp app;
    std::unique_ptr<omrkit::Harness> h;
    RecogPageRequest request;
};

TEST_F(SignsDriver, APageRunsFifteenStepsWithTheirCancelChecksAndIsReset)
{
    RecordingProgress progress;
    EXPECT_EQ(Run(&progress), 1);
    EXPECT_EQ(progress.parts, 15);
    EXPECT_EQ(progress.steps, 15);
    EXPECT_EQ(progress.begun, progress.ended);
    EXPECT_EQ(progress.depth, 0);
    // Steps 3 to 14 are each followed by a check.
    EXPECT_EQ(progress.stepChecks, 12);
    ExpectReset();
}

// The kinds of the clefs the page wrote into the score, bar by bar and
// stave by stave.
std::vector<int> ClefKinds(const CScore& score)
{
    std::vector<int> kinds;
    const CSystemManager* pManager = score.GetPart(0) ? score.GetPart(0)->GetManager() : nullptr;
    for (int b = 0; pManager && b < pManager->GetSystemCount(); ++b) {
        const CSystem* pBar = pManager->GetSystem(b);
        for (int m = 0; m < pBar->GetMeasureCount(); ++m)
            if (const CMeasure* pMeasure = pBar->GetMeasure(m))
                for (const CMeasureChunk* pChunk : pMeasure->GetChunks())
                    if (const auto* pClef = dynamic_cast<const CClefChunk*>(pChunk))
                        kinds.push_back(pClef->GetKind());
    }
    return kinds;
}

TEST_F(SignsDriver, TheStaveStartsGiveTheDrawnClefs)
{
    Load("clefs-start");
    ASSERT_EQ(h->StaveCount(), 10);
    EXPECT_EQ(Run(nullptr), 1);
    // In page order: treble, bass, the C clefs on lines 3, 4 and 2, then
    // the piano pair, a C clef after an opening barline and a treble clef
    // reaching left of the lines. The percussion clef of stave 5 (its bars
    // as tall as the recogniser's upper bound) is not found.
    EXPECT_EQ(ClefKinds(h->Score()), (std::vector<int>{1, 2, 4, 5, 3, 1, 2, 4, 1}));
    ExpectReset();
}

TEST_F(SignsDriver, CancellingAtACheckFailsThePageWithoutItsItems)
{
    const std::string before = h->ScoreText();
    for (int k : {1, 6, 12}) {
        SCOPED_TRACE(k);
        SetUp();
        RecordingProgress progress(k);
        EXPECT_EQ(Run(&progress), 0);
        // Check k follows step k + 2; nothing runs after it.
        EXPECT_EQ(progress.steps, k + 2);
        EXPECT_EQ(progress.depth, 0);
        EXPECT_EQ(h->ScoreText(), before);
        ExpectReset();
    }
}

TEST_F(SignsDriver, AnAllocationFailureShowsItsMessageAndFailsThePage)
{
    struct Case
    {
        const char* name;
        bool (*fail)(SIZE_T bytes);
        std::string box;
        int steps;
    };
    const Case cases[] = {
        {"measure work area", [](SIZE_T n) { return n % kMeasureColumnBytes == 0; },
         "ERROR: RecognizeSigns: Not enough memory.", 1},
        {"work block", [](SIZE_T n) { return n == 204800; }, "ERROR: RecognizeChords: Not enough memory.", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const std::string before = h->ScoreText();
        RecordingProgress progress;
        bvtest::BoxRecorder boxes;
        static bool (*s_fail)(SIZE_T) = nullptr;
        s_fail = c.fail;
        {
            bvtest::AllocFailure fail([](SIZE_T bytes, bool realloc) { return !realloc && s_fail(bytes); });
            EXPECT_EQ(Run(&progress), 0);
        }
        EXPECT_EQ(boxes.boxes, std::vector<std::string>{c.box});
        EXPECT_EQ(progress.steps, c.steps);
        EXPECT_EQ(progress.depth, 0);
        EXPECT_EQ(h->ScoreText(), before);
        ExpectReset();
    }
}

TEST_F(SignsDriver, APageWithoutStavesFailsBeforeAnyStep)
{
    h->Rec().Staves()->count = 0;
    RecordingProgress progress;
    EXPECT_EQ(Run(&progress), 0);
    EXPECT_EQ(progress.begun, 0);
    EXPECT_EQ(progress.steps, 0);
    ExpectReset();
}

TEST_F(SignsDriver, APageWithoutATextEngineFailsAndIsStillReset)
{
    const TextOcrFactory previous = SetTextOcrFactory(
        [](noveral::Noveral*, IOcrPageResult*) { return std::unique_ptr<CTextOcr>(); });
    RecordingProgress progress;
    EXPECT_EQ(Run(&progress), 0);
    SetTextOcrFactory(previous);
    EXPECT_EQ(progress.steps, 0);
    EXPECT_EQ(progress.depth, 0);
    ExpectReset();
}

// The page driver on the kit's ossia page: the ossia staff reaches the
// page's score only with the ossia setting.
TEST(PageDriverOssias, TheOssiaSettingAddsTheOssiaStaff)
{
    bvtest::ScopedGuiApp app;
    res::RegisterResourceStringTable();
    omrkit::Variant variant = omrkit::CleanVariant();
    const omrkit::RenderedPage drawn = omrkit::Render(*omrkit::FindPage(omrkit::StandardPages(), "ossia"), variant);
    for (bool bOssias : {true, false}) {
        SCOPED_TRACE(bOssias);
        recogtest::ScopedSettings settings;
        settings.Values().values[kSettingRecogniseOssias] = bOssias ? 1 : 0;
        CRecogThread worker(nullptr, 0);
        CScore score;
        score.UseOwnIdCounter(0);
        CRecogPageResult result(&score, nullptr);
        result.StartPart();
        worker.m_pPageResult = &result;
        RecogPageRequest request;
        request.ocrImages.bilevel = drawn.bilevel->header;
        request.nPageNumber = 1;
        request.nFirstAttempt = 0;
        EXPECT_EQ(worker.Recognizer().RecognizePage(request, nullptr), 1);
        worker.m_pPageResult = nullptr;
        result.EndPart();
        const std::string text = PageScoreText(score);
        EXPECT_EQ(text.find("ossia 1") != std::string::npos, bOssias) << text;
    }
    SetResourceStringProvider(nullptr);
}

} // namespace signsdrivertest
