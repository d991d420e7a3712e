// Small pages of drawn staves for the recognizer's tests: the stave list
// the staff detection would give, the lines drawn, the run-length page and
// the stave objects set up.
#pragma once

#include "AsciiPage.h"

#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageRecognizer/StaveParams.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace bvtest {

using bv::CPageRecognizer;
using bv::StaveList;
using bv::StaveRecord;
using bv::kSwSpacing;
using bv::kSwColumnBlack;
using bv::kSwLeft;
using bv::kSwRight;
using bv::kSwSampleCount;

// A page with staves (lines 2 rows thick, spacing 20 unless given, from x
// 100 to width - 100) and a recognizer over it.
struct DrawnStaves
{
    DrawnStaves(int w, int h, const std::vector<int>& tops, int nLines = 5, int nSpacing = 20) : width(w), height(h)
    {
        image = BlankPage(w, h);
        staves.count = int(tops.size());
        for (std::size_t i = 0; i < tops.size(); ++i) {
            StaveRecord& r = staves.records[i];
            r.w[kSwSpacing] = nSpacing;
            r.w[kSwColumnBlack] = 2 * nLines;
            r.w[kSwLeft] = 100;
            r.w[kSwRight] = w - 100;
            r.w[kSwSampleCount] = 2;
            for (int k = 0; k < 2; ++k) {
                std::int32_t* p = r.Sample(k);
                p[0] = k == 0 ? 100 : w - 100;
                p[1] = nLines;
                for (int l = 0; l < nLines; ++l)
                    p[2 + l] = tops[i] + l * nSpacing;
            }
            for (int l = 0; l < nLines; ++l)
                Fill(100, tops[i] + l * nSpacing, w - 200, 2);
        }
    }
    ~DrawnStaves()
    {
        rec.ResetPage();
        rec.m_pStaveList = nullptr;
    }
    void Fill(int x, int y, int w, int h)
    {
        for (int yy = y; yy < y + h; ++yy)
            for (int xx = x; xx < x + w; ++xx)
                SetInk(image.get(), xx, yy, true);
    }
    // Encodes the page and sets up the stave objects; every stave takes the
    // page's work buffers with its (still missing) stems, as in the driver.
    void Finish()
    {
        rec.SetPage(width, height, 300);
        ASSERT_EQ(rec.m_runPage.EncodePage(rec.m_pageInfo, image->bits), 1);
        rec.m_pStaveList = &staves;
        workBuffers = std::make_unique<bv::PageWorkBuffers>(width, height);
        for (int i = 0; i < staves.count; ++i) {
            rec.InitStaveParams(i, staves.records[i], rec.m_pPageInfo, 12, 14, 0);
            rec.TakeStaveStems(i, workBuffers->Table());
        }
    }

    int width, height;
    DibPtr image;
    StaveList staves{};
    std::unique_ptr<bv::PageWorkBuffers> workBuffers;
    CPageRecognizer rec;
};

} // namespace bvtest
