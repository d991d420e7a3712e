// The articulation searches and the zigzag-ornament tracer beside each
// note head of the kit's "wholenotes" page at 300 dpi, µs per note.
#include "SymbolBench.h"

#include "Kit.h"

#include "Recognition/Recognizers/Notes/Articulations.h"
#include "Recognition/Recognizers/Marks/MordentTracer.h"
#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageStructure/StaveList.h"
#include "Recognition/PageRecognizer/StaveParams.h"

#include <QJsonArray>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The stave whose lines lie nearest the box's middle row; -1 for none.
int NearestStave(const bv::StaveList& staves, const bv::CRect& box)
{
    // The starting distance is larger than any on a page, so the first stave with lines is taken.
    int best = -1, bestDistance = 1 << 30;
    const int y = (box.top + box.bottom) / 2;
    for (int i = 0; i < staves.count; ++i) {
        const std::int32_t* p = staves.records[i].FirstSample();
        const int n = bv::SampleLineCount(p);
        // With no lines p[1 + n] would not be a line height, so such a stave can't be chosen.
        if (n < 1)
            continue;
        // Measures from the stave's middle: outer lines at 100 and 180 give 140, so a box centred
        // on 150 is 10 away.
        const int d = std::abs(y - (p[2] + p[1 + n]) / 2);
        // On a tie the earlier stave stays.
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

// Collects the whole-note boxes from the drawing, prepares staves and parameters once, then times
// the mark search and the tracer separately for each head.
int MarkSection()
{
    const auto pages = omrkit::StandardPages();
    omrkit::Variant variant;
    variant.name = "bench";
    variant.dpi = 300;
    const omrkit::RenderedPage drawn = omrkit::Render(*omrkit::FindPage(pages, "wholenotes"), variant);
    const bv::DibImage* image = drawn.bilevel.get();
    std::vector<bv::CRect> heads;
    for (const QJsonValue& v : drawn.truth["symbols"].toArray()) {
        const QJsonObject o = v.toObject();
        if (o["code"].toInt() == 97) {
            const QJsonArray b = o["box"].toArray();
            // The truth stores x, y, width and height, while CRect takes edges: x 100 and width 30
            // end at 130.
            heads.emplace_back(b[0].toInt(), b[1].toInt(), b[0].toInt() + b[2].toInt(), b[1].toInt() + b[3].toInt());
        }
    }
    bv::CPageRecognizer rec;
    rec.SetPage(bv::GetImageWidth(image), bv::GetImageHeight(image), 300);
    // The stave search and the run encoding both read the page bits, and the tracer works on the
    // encoded runs, so a failure of either ends the section.
    if (bv::FindStaves(rec, image->bits) != 1 || rec.m_runPage.EncodePage(image->bits) != 1 || !rec.Staves()) {
        std::fprintf(stderr, "staff detection failed\n");
        return 1;
    }
    const bv::StaveList& staves = *rec.Staves();
    std::vector<bv::CStaveParams> params(std::size_t(staves.count));
    // Done before the timing starts. The tracer gets a pointer into this vector, which therefore
    // must not be resized later.
    for (int i = 0; i < staves.count; ++i)
        params[std::size_t(i)].Init(&staves.records[i], rec.m_pPageInfo, 12, 14, 0);
    // Allocated once and shared by all notes, so the timings contain no allocation of these
    // buffers.
    std::vector<std::int16_t> buffer4(8192), buffer5(8192);
    const int rounds = 20;
    double searchMs = 0, tracerMs = 0;
    std::size_t notes = 0;
    for (int r = 0; r < rounds; ++r) {
        for (const bv::CRect& box : heads) {
            const int s = NearestStave(staves, box);
            if (s < 0)
                continue;
            const bv::StaveRecord& st = staves.records[s];
            const std::int32_t* p = st.FirstSample();
            const int lines = bv::SampleLineCount(p);
            bv::NoteMarkInput in;
            bv::SetRect16(in.box, box.left, box.top, box.right, box.bottom);
            // Falls back to half the line spacing when the stave has no positive column value,
            // e.g. 10 for a spacing of 20.
            in.T = st.w[bv::kSwColumnBlack] > 0 ? st.w[bv::kSwColumnBlack] : st.w[bv::kSwSpacing] / 2;
            in.n = box.right - box.left;
            // The outer lines are taken at the stave's first sample, not at the head's own column.
            in.top = p[2];
            in.bottom = p[1 + lines];
            in.pBuffer4 = buffer4.data();
            in.pBuffer5 = buffer5.data();
            // Zeroed for each note, so no mark found at the previous head remains.
            bv::ShortRect rects[bv::kArticulationSlots]{};
            auto start = std::chrono::steady_clock::now();
            bv::SearchNoteMarks(rec, in, true, rects);
            searchMs += symbolbench::MsSince(start);
            start = std::chrono::steady_clock::now();
            // Building the tracer counts as part of its time.
            bv::MordentTracer tracer(&rec.m_runPage, &params[std::size_t(s)]);
            tracer.FindAround(box, 0, false);
            tracerMs += symbolbench::MsSince(start);
            ++notes;
        }
    }
    // notes counts every head once per round: 30 ms over 600 of them gives 50 µs each. Without
    // notes the factor is 0, which avoids a division by zero.
    const double perNote = notes ? 1000.0 / double(notes) : 0.0;
    std::printf("%-8s %8s %14s %14s\n", "dpi", "notes", "searches µs", "tracer µs");
    std::printf("%-8d %8zu %14.2f %14.2f\n", 300, heads.size(), searchMs * perNote, tracerMs * perNote);
    rec.ResetPage();
    return 0;
}

} // namespace

BV_SYMBOL_BENCH_SECTION("marks", MarkSection);
