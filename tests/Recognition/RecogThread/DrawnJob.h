// Pages the tests draw, recognised by the recognition job as the program
// runs it: the page saved as a Group 4 file, queued like a file the
// program opens, one worker, the score read back. Nothing of the
// recognizer is set by the tests.
#pragma once

#include "Recognition/RecogThread/RecogEngine.h"

#include "ImageEditor/ImageFiles.h"
#include "ImageEditor/ImageHolders.h"
#include "Kit.h"
#include "NotationDraw.h"
#include "Recognition/Job/RecogList.h"
#include "ResourceStrings.h"
#include "Score/Chunks/DurationChunk.h"
#include "Score/Chunks/VerticalEventChunk.h"
#include "Score/Model/Measure.h"
#include "Score/Model/Part.h"
#include "Score/Model/Score.h"
#include "Score/Model/System.h"
#include "Score/Model/SystemManager.h"
#include "UI/Fonts/NotationFont.h"
#include "support/ScopedGuiApp.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace drawnjob {

constexpr double kSpace = 22;
constexpr double kHeadW = 29, kHeadH = 21, kStem = 3.5;

// y of a staff position (half spaces down from the top line).
inline double Y(double p)
{
    return p * kSpace / 2;
}

// One system of drawn notes; x is a head's left edge.
struct Notes
{
    omrkit::SystemSpec s;

    explicit Notes(double top)
    {
        s.top = top;
        s.space = kSpace;
    }
    void Head(double x, double p) { s.ink.push_back(omrkit::InkSpec{0, x, Y(p) - kHeadH / 2, kHeadW, kHeadH, true}); }
    void StemUp(double x, double p, double top, double w = kHeadW)
    {
        s.ink.push_back(omrkit::InkSpec{0, x + w - kStem, top, kStem, Y(p) - 4 - top, false});
    }
    void StemDown(double x, double p, double bottom)
    {
        s.ink.push_back(omrkit::InkSpec{0, x, Y(p) + 4, kStem, bottom - Y(p) - 4, false});
    }
};

// Every measure, part by part, bar by bar, staff by staff.
template <class F>
void ForEachMeasure(const bv::CScore& score, F f)
{
    for (int p = 0; p < score.GetPartCount(); ++p) {
        const bv::CSystemManager* pManager = score.GetPart(p)->GetManager();
        for (int b = 0; pManager && b < pManager->GetSystemCount(); ++b) {
            const bv::CSystem* pBar = pManager->GetSystem(b);
            for (int m = 0; m < pBar->GetMeasureCount(); ++m)
                if (const bv::CMeasure* pMeasure = pBar->GetMeasure(m))
                    f(*pMeasure);
        }
    }
}

// Every chunk of every measure, in that order.
template <class F>
void ForEachMeasureChunk(const bv::CScore& score, F f)
{
    ForEachMeasure(score, [&f](const bv::CMeasure& measure) {
        for (const bv::CMeasureChunk* pChunk : measure.GetChunks())
            f(*pChunk);
    });
}

// Every voice chunk (stem or rest) of the score in score order: part, bar,
// measure (staff), event, voice.
template <class Fn>
void ForEachVoiceChunk(const bv::CScore& score, Fn&& fn)
{
    ForEachMeasure(score, [&fn](const bv::CMeasure& measure) {
        for (const bv::CMeasureChunk* pChunk : measure.GetChunks()) {
            const auto* pEvent = dynamic_cast<const bv::CVerticalEventChunk*>(pChunk);
            for (int nSlot = 0; pEvent && nSlot < 4; ++nSlot) {
                if (const bv::CDurationChunk* pVoice = pEvent->GetVoiceChunk(nSlot))
                    fn(measure, *pVoice);
            }
        }
    });
}

class DrawnJobTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(bv::RegisterNotationFonts());
        bv::res::RegisterResourceStringTable();
        // The passes as the program installs them at start-up.
        bv::InstallRecognitionEngine();
    }
    void TearDown() override { bv::SetRecogJobEngineFactory({}); }

    // The clean page, drawn at dpi, as a Group 4 file; its path.
    std::string Save(const omrkit::PageSpec& spec, int dpi = 300)
    {
        omrkit::Variant variant;
        variant.name = "clean";
        variant.dpi = dpi;
        const omrkit::RenderedPage drawn = omrkit::Render(spec, variant);
        const std::string path = m_dir.path().toStdString() + "/" + spec.name + ".tif";
        bv::CGear gear;
        EXPECT_EQ(gear.SetImage(drawn.bilevel.get()), 0);
        EXPECT_EQ(gear.SaveImageFile(path.c_str(), bv::kImageFormatSaveG4, 0), 0);
        return path;
    }

    // The clean page through the job into the score.
    void Recognize(const omrkit::PageSpec& spec, bv::CScore& score, int dpi = 300)
    {
        const std::string path = Save(spec, dpi);
        bv::CRecogList list;
        list.Append(path.c_str(), 1);
        bv::CRecogJobEngine job(&score, &list, 1);
        EXPECT_TRUE(job.Run(nullptr));
    }

    bvtest::ScopedGuiApp m_app;
    QTemporaryDir m_dir;
};

} // namespace drawnjob
