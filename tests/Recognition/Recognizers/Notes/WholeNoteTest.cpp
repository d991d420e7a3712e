// The whole-note classifier and the ledger-line counter on drawn staves.
#include "DrawnPage.h"

#include "Recognition/Neural/Noveral.h"
#include "Recognition/Recognizers/Notes/WholeNoteClassifier.h"

#include <gtest/gtest.h>

#include <sstream>

namespace wholetest {

using namespace bv;
using drawntest::kM;

// With kM = 20 between lines, code 136 is the top line at row 150, and the code drops by one for
// each half space (10 rows) going down. The cases below follow from this.
constexpr int kTop = 150; // lines at 150, 170, 190, 210, 230, two rows thick

// A test draws its notes first, then calls Net and Classifier, because Classifier encodes the page
// as it stands. The classifier works on members of this fixture, so the reference it returns is
// good only while the fixture lives.
struct WholeFixture : drawntest::DrawnPage
{
    WholeFixture() : drawntest::DrawnPage(600, 400, kTop, true) { staves.records[0].w[kSwColumnBlack] = 10; }

    // Scripted whole-notes net: label for every window.
    void Net(int nLabel)
    {
        // The label is captured by value, since the provider runs later, when the classifier asks
        // the net.
        nets.SetAnswerProvider([nLabel](noveral::NetId id, const noveral::Rect&) -> std::optional<noveral::ScriptedAnswer> {
            // Label 0 stands for a net that gives no answer: the provider returns nothing, just as
            // it does for nets other than WholeNotesNet.
            if (id != noveral::NetId::WholeNotesNet || nLabel == 0)
                return std::nullopt;
            noveral::ScriptedAnswer a;
            a.code = nLabel;
            a.confidence = 1.0f;
            return a;
        });
        rec.m_pNets = &nets;
    }
    CWholeNoteClassifier& Classifier()
    {
        // Ink added after this point would not be in the runs the classifier is given.
        EXPECT_TRUE(Encode());
        // A second call would destroy the first classifier and leave earlier references to it
        // dangling.
        classifier = std::make_unique<CWholeNoteClassifier>(&rec.m_runPage, &staves, profile.data(),
                                                            int(profile.size()), &rec);
        return *classifier;
    }
    // nets belongs to this derived class and is destroyed before the base part that holds rec, so
    // the pointer is cleared while both still exist.
    ~WholeFixture() { rec.m_pNets = nullptr; }

    noveral::Noveral nets;
    std::vector<std::int16_t> profile = std::vector<std::int16_t>(4096);
    std::unique_ptr<CWholeNoteClassifier> classifier;
};

// Formats the fields left by the latest measurement. gtest evaluates a streamed message only after
// its check has failed, so the text shows the state after the call under test.
std::string Measures(const CWholeNoteClassifier& c)
{
    std::ostringstream s;
    s << "code " << c.m_nCode << " crossings " << c.m_nCrossings << " w " << c.m_nWidth << " h " << c.m_nHeight
      << " hole " << c.m_nHoleWidth << "x" << c.m_nHoleHeight << " ratio " << c.m_dHoleRatio << " meanHole "
      << c.m_nMeanHoleWidth << " onLine " << int(c.m_bOnLine) << " lineY " << c.m_nLineY << " i1 "
      << c.m_dInvariant1 << " i2 " << c.m_dInvariant2 << " result " << c.m_nResult;
    return s.str();
}

TEST(WholeNoteClassifier, NotesInASpaceAndOnALineGetTheirPositionCodes)
{
    struct Case
    {
        const char* name;
        // Lines are two rows thick, hence the + 1. The space between rows 170-171 and 190-191 has
        // its middle at 181, which is 30 rows or three half spaces below the top line's middle at
        // 151: 136 - 3 = 133.
        int cy;
        int code;
    } cases[] = {
        {"space between lines 2 and 3", kTop + kM + kM / 2 + 1, 133},
        {"on the middle line", kTop + 2 * kM + 1, 132},
        {"space below the stave", kTop + 4 * kM + kM / 2 + 1, 127},
    };
    for (const Case& c : cases) {
        WholeFixture f;
        const CRect box = f.WholeNote(300, c.cy);
        f.Net(97);
        CWholeNoteClassifier& wn = f.Classifier();
        // Starts at -1 so that the 0 expected below proves the call wrote it.
        int out = -1;
        EXPECT_TRUE(wn.ClassifyCandidate(box, 0, out, nullptr)) << c.name << ": " << Measures(wn);
        EXPECT_EQ(out, 0);
        // Must stop the test here, because FoundAt(0) is read next.
        ASSERT_EQ(wn.FoundCount(), 1) << c.name << ": " << Measures(wn);
        EXPECT_EQ(wn.FoundAt(0).code, c.code) << c.name;
        // A head is 31 columns wide around column 300: 285 up to, but not including, 316. Two
        // columns of slack are allowed on either side.
        EXPECT_NEAR(wn.FoundAt(0).rect.left, 300 - 15, 2) << c.name;
        EXPECT_NEAR(wn.FoundAt(0).rect.right, 300 + 16, 2) << c.name;
    }
}

TEST(WholeNoteClassifier, RefusesSolidOvalsInnerBlobsAndRepeatedCodes)
{
    {
        WholeFixture f;
        // The last argument leaves the oval without a hole. The net still answers 97, so the
        // refusal has to come from the measurements and not from the net.
        const CRect box = f.WholeNote(300, kTop + kM + kM / 2 + 1, false);
        f.Net(97);
        CWholeNoteClassifier& wn = f.Classifier();
        int out = 0;
        EXPECT_FALSE(wn.ClassifyCandidate(box, 0, out, nullptr)) << Measures(wn);
        // Rows 172 to 189, the clear space between the two stave lines, so no line ink is in the
        // rectangle.
        CRect r(300 - 15, kTop + kM + 2, 300 + 16, kTop + 2 * kM);
        double ratio = 0;
        EXPECT_EQ(wn.HoleHeight(r, ratio), 0) << "no white below the middle row";
    }
    {
        WholeFixture f;
        const int cy = kTop + kM + kM / 2 + 1;
        const CRect box = f.WholeNote(300, cy);
        // Covers columns 303-306 and rows 179-183, centred on the note's middle row 181 and wholly
        // to the right of column 300.
        f.Fill(303, cy - 2, 4, 5); // a blob right of the centre inside the hole
        f.Net(97);
        CWholeNoteClassifier& wn = f.Classifier();
        // CountCrossings is called directly here, before any ClassifyCandidate, so the stave has
        // to be chosen by hand.
        ASSERT_TRUE(wn.SetStave(0));
        EXPECT_EQ(wn.CountCrossings(CRect(285, cy - 9, 316, cy + 10)), 9);
        int out = 0;
        EXPECT_FALSE(wn.ClassifyCandidate(box, 0, out, nullptr)) << Measures(wn);
    }
    {
        WholeFixture f;
        const CRect box = f.WholeNote(300, kTop + kM + kM / 2 + 1);
        f.Net(97);
        CWholeNoteClassifier& wn = f.Classifier();
        ASSERT_TRUE(wn.SetStave(0));
        const CRect note(285, kTop + kM + 2, 316, kTop + 2 * kM);
        // The result of TestWholeNote depends on the notes already in the found list, so the first
        // call must start from an empty one.
        wn.ClearFound();
        EXPECT_NE(wn.TestWholeNote(note), 0) << Measures(wn);
        // Enters the note under the code that TestWholeNote has just left in m_nCode. The same
        // rectangle is then refused only because that code is taken.
        wn.AddFound(note, wn.m_nCode);
        EXPECT_EQ(wn.TestWholeNote(note), 0) << "a second note at the same code";
        (void)box;
    }
}

// A second: the upper note beside the lower one, half a height higher, is
// found as a chord neighbour of the first.
TEST(WholeNoteClassifier, ChordNeighbours)
{
    WholeFixture f;
    const CRect lower = f.WholeNote(300, kTop + 2 * kM + kM / 2 + 1); // space below the middle line
    // Heads are 31 columns wide, so centres at 300 and 331 put them side by side without overlap.
    // The middle rows 201 and 191 give codes 131 and 132.
    const CRect upper = f.WholeNote(331, kTop + 2 * kM + 1);          // on the middle line, to the right
    f.Net(97);
    CWholeNoteClassifier& wn = f.Classifier();
    CRect box = lower;
    // One candidate box covers both heads, and the classifier has to separate them.
    box.UnionRect(box, upper);
    int out = 0;
    EXPECT_TRUE(wn.ClassifyCandidate(box, 0, out, nullptr)) << Measures(wn);
    std::vector<int> codes;
    for (int i = 0; i < wn.FoundCount(); ++i)
        codes.push_back(wn.FoundAt(i).code);
    // Sorted so that the test does not depend on the order in which the two heads are found.
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<int>{131, 132})) << Measures(wn);
}

// The drawing is the same in each case and only the net's answer changes. Good measurements alone
// are not enough: another label, or no answer, leaves the found list empty.
TEST(WholeNoteClassifier, TheNetDecides)
{
    struct Case
    {
        const char* name;
        int label;
        int found;
    } cases[] = {{"whole note", 97, 1}, {"no symbol", 171, 0}, {"net not loaded", 0, 0}};
    for (const Case& c : cases) {
        WholeFixture f;
        const CRect box = f.WholeNote(300, kTop + kM + kM / 2 + 1);
        f.Net(c.label);
        CWholeNoteClassifier& wn = f.Classifier();
        int out = 0;
        EXPECT_EQ(wn.ClassifyCandidate(box, 0, out, nullptr), c.found > 0) << c.name;
        EXPECT_EQ(wn.FoundCount(), c.found) << c.name;
    }
    // Stave 36 and later are refused.
    WholeFixture f;
    const CRect box = f.WholeNote(300, kTop + kM + kM / 2 + 1);
    f.Net(97);
    CWholeNoteClassifier& wn = f.Classifier();
    int out = 0;
    // The same drawing and label were accepted on stave 0 above, so the index 36 alone causes the
    // refusal.
    EXPECT_FALSE(wn.ClassifyCandidate(box, 36, out, nullptr));
}

TEST(WholeNoteClassifier, TwoLedgerLinesAboveForCode140)
{
    struct Case
    {
        const char* name;
        std::vector<int> ledgers; // drawn ledger lines above the stave
        bool bFound;
    } cases[] = {{"both ledger lines", {1, 2}, true}, {"only the note's own ledger line", {2}, false}};
    for (const Case& c : cases) {
        WholeFixture f;
        // Middle row 111, the centre of the second ledger line (rows 110-111). That is 40 rows or
        // four half spaces above the top line: 136 + 4 = 140.
        const int cy = kTop - 2 * kM + 1;
        const CRect box = f.WholeNote(300, cy);
        // Each stroke covers columns 280-320, so it sticks out five columns on both sides of the
        // head. k = 1 gives row 130 and k = 2 gives row 110.
        for (int k : c.ledgers)
            f.Fill(280, kTop - k * kM, 41, 2);
        f.Net(97);
        CWholeNoteClassifier& wn = f.Classifier();
        int out = 0;
        // The box is widened by four columns on each side so that it takes in the ends of the
        // ledger strokes.
        EXPECT_EQ(wn.ClassifyCandidate(CRect(box.left - 4, box.top, box.right + 4, box.bottom), 0, out, nullptr),
                  c.bFound)
            << c.name << ": " << Measures(wn);
        if (c.bFound && wn.FoundCount() == 1)
            EXPECT_EQ(wn.FoundAt(0).code, 140);
    }
}

TEST(LedgerLines, LinePositionsAboveTheStave)
{
    WholeFixture f;
    f.Fill(280, kTop - kM, 41, 2);
    f.Fill(280, kTop - 2 * kM, 41, 2);
    ASSERT_TRUE(f.Encode());
    LinesAtX lines{};
    // Column 300 is the middle of the ledger strokes drawn above. It is set before GetStaveLinesAt
    // completes the structure.
    lines.w[0] = 300;
    lines.w[1] = 5;
    GetStaveLinesAt(lines, f.staves.records[0]);
    int list[32] = {};
    int count = 0, first = 0;
    CRect ledger(0, 0, 0, 0);
    // Rows 105 to 154 hold the lines at 110, 130 and 150. The next line, at 170, is below the
    // window but still listed, which makes four.
    const CRect window(285, kTop - 2 * kM - 5, 316, kTop + 5);
    const int seen = FindLinePositions(f.rec, window, lines, list, 32, count, first, ledger, 0, 0);
    EXPECT_EQ(seen, 2);
    ASSERT_EQ(count, 4) << "two ledger lines, the top line and the first line below the window";
    EXPECT_EQ(first, 140);
    EXPECT_NEAR(list[0], kTop - 2 * kM, 1);
    EXPECT_NEAR(list[1], kTop - kM, 1);
    EXPECT_EQ(list[2], kTop);
    EXPECT_EQ(list[3], kTop + kM);
    // A beam band over the ledger lines: listed, not seen.
    const int inBand =
        FindLinePositions(f.rec, window, lines, list, 32, count, first, ledger, kTop - 2 * kM - 5, kTop - kM + 5);
    EXPECT_EQ(inBand, 0);
    EXPECT_EQ(count, 4);
    // Above the window's top no line is listed, though assumed lines go on.
    FindLinePositions(f.rec, CRect(285, kTop - kM - 5, 316, kTop + 5), lines, list, 32, count, first, ledger, 0, 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(first, 138);
    // A window lower than 4 rows lists nothing.
    EXPECT_EQ(FindLinePositions(f.rec, CRect(285, 100, 316, 103), lines, list, 32, count, first, ledger, 0, 0), 0);
    // The call before left 3 in count, so this also shows that count is reset when nothing is
    // listed.
    EXPECT_EQ(count, 0);
}

TEST(LedgerLines, NoteNetWindowIsCentredOnTheNote)
{
    // The centre is taken in whole pixels: 100 + 31 / 2 = 115 and 50 + 19 / 2 = 59. The side of 60
    // is three times the spacing of 20, so the window starts at 85, 29.
    const RectXYWH w = NoteNetWindow(RectXYWH(100, 50, 31, 19), 20);
    EXPECT_EQ(w.width, 60);
    EXPECT_EQ(w.height, 60);
    EXPECT_EQ(w.left, 115 - 30);
    EXPECT_EQ(w.top, 59 - 30);
}

} // namespace wholetest

// --- engraved heads on a kit page ------------------------------------------------

#include "Kit.h"

#include "Recognition/Recognizers/Marks/DynamicRecognizer.h"
#include "Score/Model/Properties.h"
#include "UI/Fonts/NotationFont.h"
#include "support/ScopedGuiApp.h"

#include <QJsonArray>
#include <map>

namespace wholekit {

using namespace bv;

// Renders the "wholenotes" page at 300 dpi, finds its single stave and encodes its runs, so the
// recognisers meet engraved symbols. Boxes gives the drawn positions from the page's truth data,
// and Net scripts one chosen net.
struct KitPage
{
    KitPage()
    {
        EXPECT_TRUE(RegisterNotationFonts());
        omrkit::Variant variant;
        variant.name = "test";
        variant.dpi = 300;
        drawn = omrkit::Render(*omrkit::FindPage(omrkit::StandardPages(), "wholenotes"), variant);
        rec.SetPage(GetImageWidth(drawn.bilevel.get()), GetImageHeight(drawn.bilevel.get()), 300);
        EXPECT_EQ(FindStaves(rec, drawn.bilevel->bits), 1);
        EXPECT_EQ(rec.m_runPage.EncodePage(drawn.bilevel->bits), 1);
    }
    ~KitPage()
    {
        // nets is declared after rec and so destroyed before it. The pointer must not outlast it.
        rec.m_pNets = nullptr;
        rec.ResetPage();
    }
    // The drawn symbols of a code: boxes (left, top, right, bottom).
    std::vector<CRect> Boxes(int code) const
    {
        std::vector<CRect> out;
        for (const QJsonValue& v : drawn.truth["symbols"].toArray()) {
            const QJsonObject o = v.toObject();
            if (o["code"].toInt() != code)
                continue;
            const QJsonArray b = o["box"].toArray();
            // The truth data stores left, top, width and height, so right and bottom are sums:
            // left 100 and width 31 give right 131.
            out.emplace_back(b[0].toInt(), b[1].toInt(), b[0].toInt() + b[2].toInt(), b[1].toInt() + b[3].toInt());
        }
        return out;
    }
    void Net(noveral::NetId net, int label)
    {
        nets.SetAnswerProvider([net, label](noveral::NetId id, const noveral::Rect&) -> std::optional<noveral::ScriptedAnswer> {
            if (id != net)
                return std::nullopt;
            noveral::ScriptedAnswer a;
            a.code = label;
            a.confidence = 1.0f;
            return a;
        });
        rec.m_pNets = &nets;
    }

    // Declared first, so the application object exists before the other members and is destroyed
    // after them.
    bvtest::ScopedGuiApp app;
    omrkit::RenderedPage drawn;
    CPageRecognizer rec;
    noveral::Noveral nets;
    std::vector<std::int16_t> profile = std::vector<std::int16_t>(4096);
};

TEST(WholeNotesOnAKitPage, EngravedHeadsGetTheirPositionCodes)
{
    KitPage k;
    ASSERT_EQ(k.rec.Staves()->count, 1);
    k.Net(noveral::NetId::WholeNotesNet, 97);
    // One classifier serves all the candidates, so the comparisons below also show that heads
    // found for one do not stay in the list for the next.
    CWholeNoteClassifier wn(&k.rec.m_runPage, k.rec.Staves(), k.profile.data(), int(k.profile.size()), &k.rec);
    // Heads by column: x -> their boxes (the chord's three share one).
    std::map<int, CRect> candidates;
    for (const CRect& b : k.Boxes(97)) {
        // Heads whose left edges fall in the same 20-pixel step share a key and are merged into
        // one box. The map's ascending keys then give the columns from left to right, the order of
        // the codes table.
        auto [it, fresh] = candidates.try_emplace(b.left / 20, b);
        if (!fresh)
            it->second.UnionRect(it->second, b);
    }
    // Seven heads make five columns. The test must stop on any other number, because codes is
    // indexed by column below.
    ASSERT_EQ(candidates.size(), 5u);
    const std::vector<std::vector<int>> codes = {{133}, {132}, {140}, {135, 133, 131}, {127}};
    int k2 = 0;
    for (const auto& [x, box] : candidates) {
        SCOPED_TRACE(k2);
        CRect r = box;
        // A margin of two pixels on each side, so the candidate is not cut exactly at the ink.
        r.InflateRect(2, 2);
        int out = 0;
        const bool bFound = wn.ClassifyCandidate(r, 0, out, nullptr);
        EXPECT_TRUE(bFound) << wholetest::Measures(wn);
        std::vector<int> got;
        for (int i = 0; i < wn.FoundCount(); ++i)
            got.push_back(wn.FoundAt(i).code);
        std::vector<int> want = codes[std::size_t(k2)];
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << wholetest::Measures(wn);
        ++k2;
    }
}

// The engraved release star: matched by its features and confirmed by the
// pedals net's label 159 only, with setting 522 on.
TEST(WholeNotesOnAKitPage, EngravedReleaseStar)
{
    struct Case
    {
        const char* name;
        bool bSetting;
        int label;
        bool bAdded;
    } cases[] = {{"star label", true, 159, true}, {"Ped. label", true, 158, false}, {"setting off", false, 159, false}};
    // Each refused case differs from the accepted one in a single point: the second only in the
    // label, the third only in the setting.
    for (const Case& c : cases) {
        KitPage k;
        ASSERT_EQ(k.rec.Staves()->count, 1);
        IPropertiesOwner owner;
        owner.CreateSettingSet(false);
        // The recogniser finds the setting through the global owner, so it is registered and the
        // owner installed before anything is classified.
        owner.RegisterBool(kSettingRecognizePedals, false, c.bSetting);
        IPropertiesOwner* pOld = GetGlobalApp();
        GetGlobalApp() = &owner;
        k.Net(noveral::NetId::PedalsNet, c.label);
        CDynamicRecognizer dyn(&k.rec.m_runPage, nullptr, k.rec.Staves(), k.profile.data(), int(k.profile.size()),
                               &k.rec);
        const std::vector<CRect> box = k.Boxes(159);
        ASSERT_EQ(box.size(), 1u);
        CRect r = box[0];
        EXPECT_EQ(dyn.ClassifyComponent(r, 0), c.bAdded) << c.name;
        EXPECT_EQ(k.rec.m_pPedalStar->GetCount(), c.bAdded ? 1 : 0) << c.name;
        // Label 158 on a star's shape must not be entered as a Ped. mark either.
        EXPECT_EQ(k.rec.m_pPedalPed->GetCount(), 0) << c.name;
        GetGlobalApp() = pOld;
    }
}

} // namespace wholekit
