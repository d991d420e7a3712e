// A drawn kit page through the recognition job, as the program opens a
// file: the page is saved as a G4 TIFF, queued and recognised with the
// passes the program installs at start-up. Nothing of the recognizer is set
// by the tests.
#pragma once

#include "Recognition/RecogThread/RecogEngine.h"

#include "ImageEditor/DibImage.h"
#include "ImageEditor/ImageFiles.h"
#include "ImageEditor/ImageHolders.h"
#include "Kit.h"
#include "Recognition/RecogList.h"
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

namespace bvtest {

// Every voice chunk (stem or rest) of the score in score order: part, bar,
// measure (staff), event, voice.
template <class Fn>
void ForEachVoiceChunk(const bv::CScore& score, Fn&& fn)
{
    for (int p = 0; p < score.GetPartCount(); ++p) {
        const bv::CSystemManager* pManager = score.GetPart(p)->GetManager();
        for (int b = 0; pManager && b < pManager->GetSystemCount(); ++b) {
            const bv::CSystem* pBar = pManager->GetSystem(b);
            for (int m = 0; m < pBar->GetMeasureCount(); ++m) {
                const bv::CMeasure* pMeasure = pBar->GetMeasure(m);
                if (!pMeasure)
                    continue;
                for (const bv::CMeasureChunk* pChunk : pMeasure->GetChunks()) {
                    const auto* pEvent = dynamic_cast<const bv::CVerticalEventChunk*>(pChunk);
                    for (int nSlot = 0; pEvent && nSlot < 4; ++nSlot) {
                        if (const bv::CDurationChunk* pVoice = pEvent->GetVoiceChunk(nSlot))
                            fn(*pMeasure, *pVoice);
                    }
                }
            }
        }
    }
}

class JobPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(bv::RegisterNotationFonts());
        bv::res::RegisterResourceStringTable();
        bv::InstallRecognitionEngine();
    }
    void TearDown() override { bv::SetRecogJobEngineFactory({}); }

    // The clean 300 dpi drawing of the page recognised into the score.
    void Recognize(const omrkit::PageSpec& spec, bv::CScore& score)
    {
        omrkit::Variant variant;
        variant.name = "clean";
        const omrkit::RenderedPage drawn = omrkit::Render(spec, variant);
        const std::string path = m_dir.path().toStdString() + "/" + spec.name + ".tif";
        bv::CGear gear;
        EXPECT_EQ(gear.SetImage(drawn.bilevel.get()), 0);
        EXPECT_EQ(gear.SaveImageFile(path.c_str(), bv::kImageFormatSaveG4, 0), 0);
        bv::CRecogList list;
        list.Append(path.c_str(), 1);
        bv::CRecogJobEngine job(&score, &list, 1);
        EXPECT_TRUE(job.Run(nullptr));
    }

    ScopedGuiApp m_app;
    QTemporaryDir m_dir;
};

} // namespace bvtest
