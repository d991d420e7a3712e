// The kit's recognition harness: drawn staves into stave records and
// parameters, a bound eraser, the nets' page, the page result's systems,
// and net answers scripted from the ground truth by overlap.
#include "Harness.h"

#include "Recognition/PageRecognizer/PageRecognizer.h"
#include "Recognition/PageResult/RecogPageResult.h"
#include "support/ScopedGuiApp.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace kitharness {

using noveral::NetId;

// Checks what the other tests take for granted on an unrotated page: the records hold the drawn
// line rows exactly, the measures derived from them fit, the eraser is bound, and the page result
// has one system for each pair of staves.
TEST(KitHarness, PianoPageGivesDrawnStavesParametersAndSystems)
{
    bvtest::ScopedGuiApp app;
    // FindPage points into the temporary list of pages. That list lives until the end of this
    // declaration, long enough for the constructor to read the page, but the pointer must not be
    // kept for later.
    omrkit::Harness h(*omrkit::FindPage(omrkit::StandardPages(), "piano"));
    ASSERT_TRUE(h.Ok()) << h.Error();
    ASSERT_EQ(h.StaveCount(), 10);
    for (int k = 0; k < h.StaveCount(); ++k) {
        const bv::StaveRecord& r = h.Rec().Staves()->records[k];
        const std::vector<int> rows = h.LineRows(k);
        ASSERT_EQ(rows.size(), 5u);
        // Words 2 to 6 of a sample are the rows of the five lines. The page is not turned, so
        // every sample along the stave must give the same rows.
        for (int s = 0; s < r.SampleCount(); ++s)
            for (int l = 0; l < 5; ++l)
                EXPECT_EQ(r.Sample(s)[2 + l], rows[l]) << k << " " << s << " " << l;
        EXPECT_EQ(r.w[bv::kSwSpacing], 22);
        EXPECT_EQ(r.w[bv::kSwColumnBlack], 10) << "five lines of two rows";
        EXPECT_EQ(h.Params(k).m_nHeight, rows.back() - rows.front());
        EXPECT_GT(h.Params(k).m_nHeadWidthA, 22) << "a head is wider than a space";
        EXPECT_LT(h.Params(k).m_nHeadWidthA, 44);
        EXPECT_NE(h.Params(k).TransformBuffer(4), nullptr);
        // The two transform buffers must be separate storage, or filling one would overwrite the
        // other.
        EXPECT_NE(h.Params(k).TransformBuffer(5), h.Params(k).TransformBuffer(4));
    }
    EXPECT_TRUE(h.Rec().m_pEraser->IsBound());
    ASSERT_NE(h.Nets().PageImage(), nullptr);
    EXPECT_EQ(h.Nets().PageImage()->Width(), h.Rec().PageWidth());
    // The first line's row is ink, the row above it paper.
    const int x = 1000, y = h.LineRows(0)[0];
    // In the nets' page image 0 is ink and 255 is paper. Three rows above the line is clear of it,
    // since a line is two rows thick.
    EXPECT_EQ(h.Nets().PageImage()->At(x, y), 0);
    EXPECT_EQ(h.Nets().PageImage()->At(x, y - 3), 255);
    EXPECT_EQ(h.Result().SystemCount(), 5);
    EXPECT_NE(h.ScoreText().find("part 0 staves 2 bars 5"), std::string::npos) << h.ScoreText();
    // The two cursors read next are where this call leaves them, so it has to succeed first.
    ASSERT_TRUE(h.Result().SeekMeasure(0, 3));
    EXPECT_EQ(h.Result().GetSystemCursor(0), 1);
    EXPECT_EQ(h.Result().GetMeasureCursor(0), 1);
}

// On a turned page a line has no single row, so each sample is compared with the straight line
// between the drawn ends at the sample's own column.
TEST(KitHarness, RotatedPageStavesFollowTheDrawnLines)
{
    bvtest::ScopedGuiApp app;
    omrkit::Variant variant = omrkit::CleanVariant();
    variant.rotation = 0.3;
    omrkit::Harness h(*omrkit::FindPage(omrkit::StandardPages(), "piano"), variant);
    ASSERT_TRUE(h.Ok()) << h.Error();
    const QJsonArray truth = h.Drawn().truth["staves"].toArray();
    for (int k = 0; k < h.StaveCount(); ++k) {
        const bv::StaveRecord& r = h.Rec().Staves()->records[k];
        const QJsonArray ends = truth[k].toObject()["lineEnds"].toArray();
        const QJsonArray e = ends[0].toArray();
        const double x0 = e[0].toDouble(), y0 = e[1].toDouble(), x1 = e[2].toDouble(), y1 = e[3].toDouble();
        for (int s = 0; s < r.SampleCount(); ++s) {
            // Word 0 of a sample is its column. The row there is interpolated between the two
            // drawn ends of the first line.
            const double yc = y0 + (r.Sample(s)[0] - x0) * (y1 - y0) / (x1 - x0);
            // The drawn ends give the middle of a line two rows thick, while the record holds its
            // upper row, hence the 1 taken off. The margin of 0.51 allows for rounding to a whole
            // row.
            EXPECT_NEAR(r.Sample(s)[2], yc - 1, 0.51) << k << " " << s;
        }
        // The tangent of 0.3 degrees is about 0.0052, so the limit leaves some room below the true
        // slope.
        EXPECT_GT(h.Params(k).m_dSlope, 0.004) << "the slope of a 0.3 degree turn";
    }
}

// Turns a corner and a size into edges. The right and bottom edges lie just outside the box, so
// boxes that merely touch share no area.
bv::CRect Box(int x, int y, int w, int h)
{
    return bv::CRect(x, y, x + w, y + h);
}

// The provider looks only at entries of the asked net, takes the one with the largest shared area
// and wants at least 500 per mille of the smaller area to be shared. The first and third entries
// have the same box, which shows that the net alone can separate them.
TEST(KitHarness, OverlapAnswersTakeTheLargestSharedAreaOfTheAskedNet)
{
    std::vector<omrkit::TruthAnswer> answers(3);
    answers[0] = {NetId::RestsNet, Box(100, 100, 20, 40), {114, 1.0f, {}}};
    answers[1] = {NetId::RestsNet, Box(115, 100, 20, 40), {115, 0.5f, {}}};
    answers[2] = {NetId::DotNet, Box(100, 100, 20, 40), {1, 1.0f, {}}};
    const noveral::AnswerProvider provider = omrkit::OverlapAnswers(answers, 500);
    struct Case
    {
        const char* what;
        NetId net;
        noveral::Rect rect;
        int code; // -1: no answer
    };
    // The second case covers columns 114 to 133: it shares 6 columns with the first box and 19
    // with the second, so 115 wins. Starting at 90 it shares 10 of 20 columns, exactly half, and
    // is accepted; starting at 89 it shares 9, or 450 per mille, and is not. The last rectangle
    // ends where the first box begins.
    const Case cases[] = {
        {"inside the first", NetId::RestsNet, {102, 105, 10, 30}, 114},
        {"more on the second", NetId::RestsNet, {114, 100, 20, 40}, 115},
        {"another net", NetId::DotNet, {102, 105, 10, 30}, 1},
        {"a net without entries", NetId::TrillNet, {102, 105, 10, 30}, -1},
        {"half of the smaller area shared", NetId::RestsNet, {90, 100, 20, 40}, 114},
        {"less than half shared", NetId::RestsNet, {89, 100, 20, 40}, -1},
        {"no area", NetId::RestsNet, {105, 105, 0, 10}, -1},
        {"beside", NetId::RestsNet, {60, 100, 40, 40}, -1},
    };
    for (const Case& c : cases) {
        const std::optional<noveral::ScriptedAnswer> a = provider(c.net, c.rect);
        if (c.code < 0) {
            EXPECT_FALSE(a.has_value()) << c.what;
        } else {
            ASSERT_TRUE(a.has_value()) << c.what;
            EXPECT_EQ(a->code, c.code) << c.what;
        }
    }
}

TEST(KitHarness, NetsAnswerFromTheDrawnSymbolsAndOtherwiseThemselves)
{
    bvtest::ScopedGuiApp app;
    omrkit::Harness h(*omrkit::FindPage(omrkit::StandardPages(), "barzoo"));
    ASSERT_TRUE(h.Ok()) << h.Error();
    // Two made-up symbols of the truth, answered by box.
    QJsonObject truth;
    // Truth boxes are a corner and a size. The questions below lie two pixels inside them, so the
    // overlap is complete and only the label table decides whether there is an answer.
    truth["symbols"] = QJsonArray{QJsonObject{{"stave", 0}, {"code", 7}, {"glyph", 0}, {"box", QJsonArray{500, 300, 20, 30}}},
                                  QJsonObject{{"stave", 0}, {"code", 8}, {"glyph", 0}, {"box", QJsonArray{600, 300, 20, 30}}}};
    h.AnswerNets(omrkit::AnswersForSymbols(truth, NetId::RestsNet, {{7, 117}}));
    noveral::SymbolData out;
    h.Nets().ClassifyRest({502, 302, 16, 26}, out);
    EXPECT_EQ(out.code, 117);
    h.Nets().ClassifyRest({602, 302, 16, 26}, out);
    EXPECT_EQ(out.code, 0) << "a code without a label: the unloaded net answers zeros";
    // An empty provider takes the scripted answers away again, and the box that gave 117 now falls
    // through to the net itself.
    h.AnswerNets({});
    h.Nets().ClassifyRest({502, 302, 16, 26}, out);
    EXPECT_EQ(out.code, 0);
}

} // namespace kitharness

namespace kitharness {

// Ink rows of column x within [top, bottom).
std::vector<int> InkRows(const omrkit::Harness& h, int x, int top, int bottom)
{
    // The rows come out in rising order, so front() is the top of the ink and back() its bottom. A
    // column without ink gives an empty list, which callers must rule out before using either. The
    // cast is there because Nets() is called on a const harness; the image is only read.
    std::vector<int> rows;
    const auto& image = *const_cast<omrkit::Harness&>(h).Nets().PageImage();
    for (int y = top; y < bottom; ++y)
        if (image.At(x, y) == 0)
            rows.push_back(y);
    return rows;
}

TEST(KitHarness, SlantedBeamsAndCurvesAreDrawnWhereTheManifestSays)
{
    bvtest::ScopedGuiApp app;
    omrkit::Harness h(*omrkit::FindPage(omrkit::StandardPages(), "stems"));
    ASSERT_TRUE(h.Ok()) << h.Error();
    std::vector<bv::CRect> ink;
    for (const omrkit::TruthInk& k : omrkit::TruthInkOf(h.Drawn().truth)) {
        EXPECT_EQ(k.stave, 0);
        ink.push_back(k.box);
    }
    // The fixed indices 12, 13 and 14 below hold only while the page draws exactly these fifteen
    // marks, so a changed page must stop here.
    ASSERT_EQ(ink.size(), 15u);
    EXPECT_TRUE(omrkit::TruthInkOf(h.Drawn().truth)[1].ellipse) << "the first head";
    const bv::CRect beam = ink[12], tie = ink[13], slur = ink[14];
    // The beam: 9 rows thick, its right end 30 rows lower than its left.
    const std::vector<int> left = InkRows(h, beam.left + 2, beam.top, beam.bottom);
    const std::vector<int> right = InkRows(h, beam.right - 3, beam.top, beam.bottom);
    ASSERT_FALSE(left.empty());
    ASSERT_FALSE(right.empty());
    EXPECT_NEAR(int(left.size()), 9, 1);
    EXPECT_NEAR(right.front() - left.front(), 30, 2);
    // Thickness and fall add up: 9 rows at one end plus 30 rows of slope make 39.
    EXPECT_NEAR(beam.Height(), 39, 2);
    // The tie bows down: ink at the bottom of its middle, at the top of its ends.
    const int mid = (tie.left + tie.right) / 2;
    const std::vector<int> tieMid = InkRows(h, mid, tie.top, tie.bottom);
    ASSERT_FALSE(tieMid.empty());
    // The bottom edge lies outside the box, so its last row is bottom - 1. The middle must end in
    // one of the last two rows and start between 7 and 3 rows above the edge; a curve bowing up
    // would have its ink near the top instead.
    EXPECT_GE(tieMid.back(), tie.bottom - 2);
    EXPECT_LE(tieMid.front(), tie.bottom - 3) << "about 4 rows thick";
    EXPECT_GE(tieMid.front(), tie.bottom - 7);
    const std::vector<int> tieEnd = InkRows(h, tie.left + 3, tie.top, tie.bottom);
    ASSERT_FALSE(tieEnd.empty());
    EXPECT_LE(tieEnd.front(), tie.top + 3);
    // The slur bows up.
    const std::vector<int> slurMid = InkRows(h, (slur.left + slur.right) / 2, slur.top, slur.bottom);
    ASSERT_FALSE(slurMid.empty());
    EXPECT_LE(slurMid.front(), slur.top + 1);
    EXPECT_LE(slurMid.back(), slur.top + 7);
}

} // namespace kitharness

namespace kitharness {

// Runs the harness with staves found in the image and not copied from the drawing. The first
// sample may therefore be one row off, where the exact mode demands equality. Nine staves in three
// systems make three to a system.
TEST(KitHarness, DetectedStavesAndFailures)
{
    bvtest::ScopedGuiApp app;
    omrkit::HarnessOptions detected;
    detected.exactStaves = false;
    omrkit::Harness h(*omrkit::FindPage(omrkit::StandardPages(), "group"), omrkit::CleanVariant(), detected);
    ASSERT_TRUE(h.Ok()) << h.Error();
    EXPECT_EQ(h.StaveCount(), 9);
    EXPECT_EQ(h.Result().SystemCount(), 3);
    for (int k = 0; k < h.StaveCount(); ++k)
        EXPECT_NEAR(h.Rec().Staves()->records[k].Sample(0)[2], h.LineRows(k)[0], 1) << k;

    // A page without staves: the harness says why.
    omrkit::PageSpec empty;
    empty.name = "empty";
    empty.width = 600;
    empty.height = 400;
    // Nothing is drawn on this page, so the constructor must finish and report through Ok() and
    // Error(). Code using a harness has to ask Ok() before it touches any stave.
    omrkit::Harness none(empty);
    EXPECT_FALSE(none.Ok());
    EXPECT_FALSE(none.Error().empty());
}

} // namespace kitharness
