// Drawn kit pages through the recognition job, as the program opens a
// file: the page is written as a Group 4 TIFF and recognised into a score
// with the passes installed as at the program's start.
#pragma once

#include "Recognition/RecogThread/RecogEngine.h"

#include "ImageEditor/ImageFiles.h"
#include "ImageEditor/ImageHolders.h"
#include "Kit.h"
#include "Recognition/RecogList.h"
#include "ResourceStrings.h"
#include "Score/Model/Score.h"
#include "UI/Fonts/NotationFont.h"
#include "support/ScopedGuiApp.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace recogtest {

class DrawnJobTest : public ::testing::Test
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

    void RecognizeInto(const omrkit::PageSpec& spec, bv::CScore& score)
    {
        omrkit::Variant variant;
        variant.name = "clean";
        const omrkit::RenderedPage drawn = omrkit::Render(spec, variant);
        const std::string path = m_dir.path().toStdString() + "/" + spec.name + ".tif";
        bv::CGear gear;
        ASSERT_EQ(gear.SetImage(drawn.bilevel.get()), 0);
        ASSERT_EQ(gear.SaveImageFile(path.c_str(), bv::kImageFormatSaveG4, 0), 0);
        bv::CRecogList list;
        list.Append(path.c_str(), 1);
        bv::CRecogJobEngine job(&score, &list, 1);
        ASSERT_TRUE(job.Run(nullptr));
    }

    bvtest::ScopedGuiApp m_app;
    QTemporaryDir m_dir;
};

} // namespace recogtest
