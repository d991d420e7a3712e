// A small drawn page with one five-line stave for the symbol recognisers'
// tests, held by a recognizer context.
#pragma once

#include "AsciiPage.h"

#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageStructure/StaveList.h"

#include <gtest/gtest.h>

namespace drawntest {

using namespace bv;

constexpr int kM = 20; // line spacing of the drawn staves

// A recognizer over a drawn page with one five-line stave (top line at
// staveTop, spacing kM) whose lines are not drawn unless asked.
struct DrawnPage
{
    explicit DrawnPage(int width = 600, int height = 400, int staveTop = 100, bool bDrawLines = false)
        : page(bvtest::BlankPage(width, height))
    {
        staves = StaveList{};
        staves.count = 1;
        StaveRecord& r = staves.records[0];
        r.w[kSwSpacing] = kM;
        r.w[kSwLeft] = 0;
        r.w[kSwRight] = width - 1;
        r.w[kSwSampleCount] = 2;
        for (int k = 0; k < 2; ++k) {
            std::int32_t* p = r.Sample(k);
            p[0] = k == 0 ? 0 : width - 1;
            p[1] = 5;
            for (int l = 0; l < 5; ++l)
                p[2 + l] = staveTop + l * kM;
        }
        if (bDrawLines) {
            for (int l = 0; l < 5; ++l)
                Fill(0, staveTop + l * kM, width, 2);
        }
        rec.SetPage(width, height, 300);
        rec.m_pStaveList = &staves;
    }
    ~DrawnPage()
    {
        rec.ResetPage();
        rec.m_pStaveList = nullptr;
    }

    void Set(int x, int y, bool ink = true)
    {
        if (x >= 0 && y >= 0 && x < bv::GetImageWidth(page.get()) && y < bv::GetImageHeight(page.get()))
            bvtest::SetInk(page.get(), x, y, ink);
    }
    void Fill(int x, int y, int w, int h, bool ink = true)
    {
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i)
                Set(x + i, y + j, ink);
    }
    // A ring between two axis-parallel ellipses.
    void Ring(int cx, int cy, double rx, double ry, double t)
    {
        for (int y = int(cy - ry - 1); y <= cy + ry + 1; ++y)
            for (int x = int(cx - rx - 1); x <= cx + rx + 1; ++x) {
                const double dx = x - cx, dy = y - cy;
                const double outer = dx * dx / (rx * rx) + dy * dy / (ry * ry);
                const double inner = dx * dx / ((rx - t) * (rx - t)) + dy * dy / ((ry - t) * (ry - t));
                if (outer <= 1.0 && inner > 1.0)
                    Set(x, y);
            }
    }
    // A whole note: an oval 31 wide and 19 tall centred at (cx, cy) with a
    // hole 17 x 13 (sides 7 thick, top and bottom 3); solid without hole.
    // Its box.
    CRect WholeNote(int cx, int cy, bool bHole = true)
    {
        const double rx = 15.5, ry = 9.5, hx = 8.5, hy = 6.5;
        for (int y = cy - 10; y <= cy + 10; ++y)
            for (int x = cx - 16; x <= cx + 16; ++x) {
                const double dx = x - cx, dy = y - cy;
                const bool bOuter = dx * dx / (rx * rx) + dy * dy / (ry * ry) <= 1.0;
                const bool bInner = dx * dx / (hx * hx) + dy * dy / (hy * hy) < 1.0;
                if (bOuter && (!bHole || !bInner))
                    Set(x, y);
            }
        return CRect(cx - 16, cy - 10, cx + 17, cy + 11);
    }
    bool Encode() { return rec.m_runPage.EncodePage(page->bits) == 1; }

    bvtest::DibPtr page;
    StaveList staves;
    CPageRecognizer rec;
};

} // namespace drawntest
