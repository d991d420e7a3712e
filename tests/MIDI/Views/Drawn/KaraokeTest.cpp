// The karaoke view: the ball's bounce by the division and the ball frequency
// (also for option values that would divide by zero), the fade of sung
// syllables, a line's position at a time, the syllables laid out from the
// linked score measures (verses by pass, extenders, dashes) and where the
// sung position stays in lyrics and ball mode.
#include "MIDI/Views/MidiEditorTestSupport.h"
#include "UI/View/ViewTestSupport.h"

#include "MIDI/MidiHints.h"
#include "MIDI/MidiIterators.h"
#include "MIDI/MidiSeams.h"
#include "MIDI/MidiSystem.h"
#include "MIDI/MidiTextEvents.h"
#include "MIDI/Playback/MidiPlayEngine.h"
#include "MIDI/Views/MidiFrames.h"
#include "MIDI/Views/MidiKaraokeView.h"
#include "Score/Model/Properties.h"
#include "Themes.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QMdiSubWindow>

#include <algorithm>
#include <memory>
#include <vector>

using namespace bv;

namespace {

// Checks the karaoke drawing at two levels: plain tests call the view's static arithmetic and
// KaraokeLine::PositionAt with literal numbers, while the KaraokeTest fixture opens a frame on a
// document and reads back both state and pixels. Lyrics reach the view through score partners:
// MakeBars gives each bar of the track a LyricMeasure, Add fills its columns, and an update or a
// view command then has the view lay out its lines. PaintAt comes after that, since ball position,
// page offset and line offset are read for the time just painted. The theme access is shared state
// that the fixture replaces and gives back.
constexpr std::uint32_t kQuarter = 43008;

// A score measure whose note columns carry lyrics.
class LyricMeasure : public CScoreSyncObject, public IMidiScoreMeasure
{
public:
    void SetKeySignature(EditTransaction*, int, int, int) override {}
    void Relayout(EditTransaction*) override {}
    void MakeRepeatLast(EditTransaction*, bool) override {}
    std::vector<MidiScoreNoteColumn> GetNoteColumns() override { return m_columns; }
    bool IsWholeSelected() const override { return false; }

    // One column a quarter from the start of the bar with a syllable per verse.
    void Add(int nQuarter, std::vector<std::pair<const char*, char>> verses)
    {
        MidiScoreNoteColumn c;
        // Column times count from the start of the bar in score units, not MIDI ticks: nQuarter 2
        // gives 86016, whatever the bar's place in the piece.
        c.time = static_cast<std::uint32_t>(nQuarter) * kQuarter;
        c.shortestDuration = kQuarter;
        for (const auto& [pszText, chKind] : verses) {
            LyricEntry line;
            line.m_strText = pszText;
            line.m_chKind = chKind;
            // The order of the entries is the verse order: the first is verse one, the second
            // verse two.
            c.lyrics.push_back(line);
        }
        m_columns.push_back(c);
    }

    std::vector<MidiScoreNoteColumn> m_columns;
};

// A score part that plays its first bar twice (a repeat).
class RepeatPart : public CScoreSyncObject, public IMidiScorePart
{
public:
    int GetIndexInScore() override { return 0; }
    CString GetName() override { return CString("Voice"); }
    int CountRegularStaves() override { return 1; }
    CMidiTrack* CreateStaffAfter(EditTransaction*, CMidiTrack*, const CString&) override { return nullptr; }
    CMidiSystem* AddSystem(EditTransaction*, int) override { return nullptr; }
    SystemPlayOrder* BuildPlayOrder() override
    {
        // The part keeps no pointer to the order it allocates, so releasing it falls to the
        // caller.
        auto* pOrder = new SystemPlayOrder;
        // Both entries name the same system and differ only in the pass, 0 then 1; the pass is
        // what lets the second time through pick another verse.
        for (int nPass = 0; nPass < 2; ++nPass)
            pOrder->Append(PlayOrderEntry{0, nullptr, nPass, m_pSystem});
        return pOrder;
    }
    void Repaginate() override {}

    // Has to be set before the view asks for the play order, because both entries copy it.
    CMidiSystem* m_pSystem = nullptr;
};

class KaraokeTest : public miditesteditor::ThemedMidiEditorTest
{
protected:
    void SetUp() override
    {
        ThemedMidiEditorTest::SetUp();
        // Without a started base fixture there is no document to open a frame on; TearDown asks
        // Started() again so that it touches the document only when there is one.
        if (!Started())
            return;
        if (!m_props.GetOptionSet())
            m_props.CreateOptionSet(false);
        m_props.GetRegistrar().Reset(m_props.GetOptionSet());
        // The pixel tests search for exact colours, so the red and white registered here have to
        // agree with the ones passed to HasColour.
        m_props.RegisterDword(1445, false, RGB(0, 0, 0));
        m_props.RegisterDword(1446, false, RGB(255, 0, 0));
        m_props.RegisterDword(1447, false, RGB(255, 255, 255));
        m_props.RegisterBool(1448, false, true);
        m_props.RegisterInt(1449, false, 1);
        m_props.RegisterInt(1451, false, 0);
        m_props.RegisterInt(1452, false, 2);
        // The theme reads its karaoke colours from these options, as in the
        // program.
        res::ThemeOptionAccess access;
        // An id without a registered option answers false and leaves the caller's value untouched.
        // Both lambdas hold this fixture's pointer, so they may not stay installed after the test.
        access.getDword = [this](UINT nId, DWORD* pValue) {
            if (!m_props.GetOptionSet() || !m_props.GetOptionSet()->Find(nId))
                return false;
            *pValue = m_props.GetOptionDword(nId);
            return true;
        };
        access.setDword = [this](UINT nId, DWORD dwValue) { m_props.SetOptionDword(nId, dwValue); };
        m_oldAccess = res::SetThemeOptionAccess(std::move(access));
        m_main = std::make_unique<bvtest::MainWindowScope>();
        m_pFrame = new CMidiKaraokeFrame;
        CCreateContext context;
        context.m_pNewViewClass = RUNTIME_CLASS(CMidiKaraokeView);
        context.m_pCurrentDoc = m_pDoc.get();
        // A failed assertion here leaves SetUp with m_pView still null; GoogleTest then skips the
        // test body but still runs TearDown.
        ASSERT_TRUE(m_pFrame->LoadFrame(0, 0xCF8000, m_main->Main(), &context));
        auto* pSub = qobject_cast<QMdiSubWindow*>(m_pFrame->m_hWnd);
        ASSERT_NE(pSub, nullptr);
        m_main->Main()->m_pArea->addSubWindow(pSub);
        pSub->showNormal();
        // Gives the client enough height for the ball: a third of it has to exceed the ball's 32
        // pixels, and the bounce test insists on more than 40.
        pSub->resize(820, 330);
        m_pFrame->InitialUpdateFrame(m_pDoc.get(), TRUE);
        QCoreApplication::processEvents();
        m_pView = dynamic_cast<CMidiKaraokeView*>(m_pFrame->GetActiveView());
        ASSERT_NE(m_pView, nullptr);
    }
    void TearDown() override
    {
        if (Started()) {
            // The partners belong to the test and the bars hold plain pointers to them, so the
            // links are cut while both the document and m_measures still exist.
            for (CMidiMeasure* pMeasure = Track()->GetFirstMeasure(); pMeasure; pMeasure = pMeasure->GetNext())
                pMeasure->SetScorePartner(nullptr);
            Midi()->GetPart(0)->SetScorePartner(nullptr);
        }
        // The windows go first, while the theme can still read its colours from this fixture's
        // options; only then is the former access put back and the document torn down.
        m_main.reset();
        if (Started())
            res::SetThemeOptionAccess(m_oldAccess);
        ThemedMidiEditorTest::TearDown();
    }

    QWidget* Viewport() const
    {
        // A scroll area paints its content on the viewport, so grabbing that widget makes picture
        // coordinates agree with the client coordinates the view reports.
        auto* pArea = qobject_cast<QAbstractScrollArea*>(m_pView->m_hWnd);
        return pArea ? pArea->viewport() : m_pView->m_hWnd;
    }
    // Paints the view at a play time (the engine's report) and answers the
    // picture.
    QImage PaintAt(int nTime)
    {
        CPlayTimeHint hint;
        hint.midi = Midi();
        hint.playTime = nTime;
        hint.partPositions = {nTime};
        m_pView->OnUpdate(nullptr, MIDIHINT_PLAY_TIME, &hint);
        // grab() renders the widget at once, without waiting for the event loop, so the view's
        // state belongs to nTime when this returns.
        return Viewport()->grab().toImage();
    }
    // Bars of the track, each with its own score measure.
    void MakeBars(int nBars)
    {
        // One tick past the start of the last bar lies inside it: for 4 bars of length L the time
        // is 3L + 1, and for a single bar it is 1.
        Recorded(MIDIUNDO_INSERT_MIDI_EVENT, [&](EditTransaction* t) {
            return Track()->GetOrCreateMeasureAt(t, (nBars - 1) * Measure()->GetLength() + 1, 0);
        });
        m_measures.clear();
        for (CMidiMeasure* pMeasure = Track()->GetFirstMeasure(); pMeasure; pMeasure = pMeasure->GetNext()) {
            // Partners are stored in bar order, so m_measures[0] is the first bar. They stay empty
            // until Add is called, and the view has to lay out again afterwards to show the
            // syllables.
            m_measures.push_back(std::make_unique<LyricMeasure>());
            pMeasure->SetScorePartner(m_measures.back().get());
        }
    }
    // Lines are found by the track's global index without a range check, and the result refers
    // into the view's own list; take a copy to change it or to keep it across a new layout.
    const KaraokeLine& TrackLine() const { return m_pView->GetLines()[static_cast<size_t>(Track()->GetGlobalIndex())]; }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const KaraokeSyllable& s : TrackLine().syllables)
            texts.emplace_back(s.text.GetString());
        return texts;
    }

    std::unique_ptr<bvtest::MainWindowScope> m_main;
    CMidiKaraokeFrame* m_pFrame = nullptr;
    CMidiKaraokeView* m_pView = nullptr;
    std::vector<std::unique_ptr<LyricMeasure>> m_measures;
    res::ThemeOptionAccess m_oldAccess;
};

// Whether the picture holds the colour somewhere in the band of rows.
bool HasColour(const QImage& image, int nTop, int nBottom, int nLeft, int nRight, QRgb colour)
{
    // The band is half open and clipped to the picture, so a span partly off screen is fine and an
    // empty one finds nothing. Alpha is masked out, but the colour has to match exactly, so
    // blended glyph edges don't count.
    for (int y = std::max(0, nTop); y < std::min(image.height(), nBottom); ++y)
        for (int x = std::max(0, nLeft); x < std::min(image.width(), nRight); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
                return true;
    return false;
}

} // namespace

TEST(KaraokeBall, BouncesOnTheBeatOfTheChosenFrequency)
{
    struct Case
    {
        int t, divisor, lift;
    };
    // Division 480, client height 300: the ball rises at most 100 - 32.
    const Case cases[] = {
        {0, 1, 0},     {480, 1, 68},  {960, 1, 0},   {1920, 1, 0}, {240, 1, 48}, {1440, 1, 68},
        {240, 4, 0},   {120, 4, 68},  {360, 4, 68},  {480, 4, 0},  {240, 2, 68}, {480, 2, 0},
        // Option values used as divisors: none may divide by zero or run
        // backwards.
        {480, 0, 68},  {960, 0, 0},   {1, 1000, 68}, {2, 1000, 0}, {480, -2, 68},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CMidiKaraokeView::BallLift(c.t, 480, c.divisor, 300), c.lift) << c.t << " / " << c.divisor;
}

TEST(KaraokeBall, OptionsMapToDivisorsAndSizes)
{
    // Options 0, 1 and 2 are choices standing for 1, 2 and 4; the larger values tested here are
    // taken as the divisor itself.
    const std::pair<int, int> divisors[] = {{0, 1}, {1, 2}, {2, 4}, {3, 3}, {8, 8}};
    for (const auto& [nOption, nDivisor] : divisors)
        EXPECT_EQ(CMidiKaraokeView::DivisorFromOption(nOption), nDivisor) << nOption;
    // The same split holds for sizes: 0, 2 and 4 are choices for 20, 40 and 60, while 5 and 72 are
    // used as they are.
    const std::pair<int, int> sizes[] = {{0, 20}, {2, 40}, {4, 60}, {5, 5}, {72, 72}};
    for (const auto& [nOption, nSize] : sizes)
        EXPECT_EQ(CMidiKaraokeView::SizeFromOption(nOption), nSize) << nOption;
}

TEST(KaraokeFade, EarlierSyllablesFadeByTheirPlaceLeftOfTheBall)
{
    struct Case
    {
        int x, ball;
        COLORREF expected;
    };
    const COLORREF background = RGB(0, 0, 0);
    const COLORREF text = RGB(200, 100, 250);
    // Each channel goes from background to text by x / ball: 50 of 100 halves 200, 100, 250 to
    // 100, 50, 125, and 1 of 100 gives 2, 1, 2 because 2.5 is cut to 2.
    const Case cases[] = {
        {50, 100, RGB(100, 50, 125)}, {100, 100, text}, {1, 100, RGB(2, 1, 2)},
        // A centre at or left of 0, and a ball at or left of the edge, give
        // the background without dividing.
        {0, 100, background}, {-20, 100, background}, {50, 0, background}, {50, -5, background},
        // With several lines the ball is an average: a centre right of it
        // stays at the text colour.
        {150, 100, text},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CMidiKaraokeView::FadeColor(background, text, c.x, c.ball), c.expected) << c.x << " / " << c.ball;
}

TEST(KaraokeLinePosition, FollowsTheSyllablesStartsAndGoesOnAfterTheLast)
{
    KaraokeLine line;
    // Only a non-null mark for a line that has a track; there is no object behind it, so
    // PositionAt must not dereference it.
    line.track = reinterpret_cast<CMidiTrack*>(1);
    line.syllables = {{CString("lo"), '-', 0, 100, 0, 50}, {CString("la "), ' ', 200, 100, 50, 120}};
    struct Case
    {
        int t, x, current;
    };
    // Inside the line the position runs from one syllable's start to the next one's, not over its
    // own duration: at 100, halfway from 0 to 200, x is 25. The last syllable has no successor and
    // uses its duration: at 250 x is 50 + 70 * 50 / 100 = 85. At 400 the same slope goes on to
    // 190, and current becomes 2, one past the end; before the first start it is -1.
    const Case cases[] = {{-10, -10, -1}, {0, 0, 0}, {100, 25, 0}, {200, 50, 1}, {250, 85, 1}, {400, 190, 2}};
    for (const Case& c : cases) {
        EXPECT_EQ(line.PositionAt(c.t, true), c.x) << c.t;
        EXPECT_EQ(line.current, c.current) << c.t;
    }
    KaraokeLine empty;
    EXPECT_EQ(empty.PositionAt(100, true), 0);
    EXPECT_EQ(empty.current, 0);
}

TEST_F(KaraokeTest, TheBallTouchesTheLinesOnTheBeatAndIsHighestBetween)
{
    // The case times are in ticks, so they fall on and between the bounces only with this
    // division.
    Midi()->SetDivision(480);
    CRect client;
    m_pView->GetClientRect(&client);
    const int A = client.Height() / 3;
    ASSERT_GT(A, 40);
    struct Case
    {
        int t;
        bool top;
    };
    for (const Case& c : {Case{0, false}, Case{480, true}, Case{960, false}, Case{1920, false}}) {
        const QImage image = PaintAt(c.t);
        const int nLift = c.top ? A - 32 : 0;
        // The position is the top of the ball's 32 pixel box. With A at 100, y is 68 at rest,
        // where the box ends right at the lines' top, and 0 at the full lift of 68.
        EXPECT_EQ(m_pView->GetBallPosition().y, A - nLift - 32) << c.t;
        // The ball's picture covers its box and nothing below the lines'
        // top is touched by it.
        const CPoint ball = m_pView->GetBallPosition();
        bool bBallPainted = false;
        // The pixel at the right edge of the box's top row serves as background; one differing
        // pixel is enough. Columns left of the picture are skipped because the ball may be partly
        // off screen.
        for (int y = ball.y; y < ball.y + 32; ++y)
            for (int x = ball.x; x < ball.x + 32; ++x)
                bBallPainted = bBallPainted || (x >= 0 && image.pixel(x, y) != image.pixel(client.Width() - 1, ball.y));
        EXPECT_TRUE(bBallPainted) << c.t;
    }
}

TEST_F(KaraokeTest, SyllablesComeFromTheScoreWithDashesAndEmptyExtenders)
{
    MakeBars(1);
    m_measures[0]->Add(0, {{"lo", '-'}});
    m_measures[0]->Add(1, {{"ve", ' '}});
    m_measures[0]->Add(2, {{"_", '_'}});
    m_pView->OnUpdate(nullptr, 0, nullptr);
    // With dashes on, a '-' syllable gets a dash and a ' ' syllable two spaces; with them off, as
    // checked below, these shrink to nothing and one space. The extender shows as a single space
    // either way.
    EXPECT_EQ(Texts(), (std::vector<std::string>{"lo-", "ve  ", " "}));
    m_pView->OnShowDashes();
    EXPECT_FALSE(m_pView->IsShowingDashes());
    EXPECT_EQ(Texts(), (std::vector<std::string>{"lo", "ve ", " "}));
    EXPECT_GT(TrackLine().height, 0);
    // The second column's 43008 score units have become a quarter of the bar in ticks, added to
    // the start of the system.
    EXPECT_EQ(TrackLine().syllables[1].time, Measure()->GetSystem()->GetStartTime() + Measure()->GetLength() / 4);
}

TEST_F(KaraokeTest, TheSecondPassOfARepeatSingsTheSecondVerseAndAOneVerseNoteKeepsTheFirst)
{
    MakeBars(1);
    RepeatPart part;
    part.m_pSystem = Measure()->GetSystem();
    Midi()->GetPart(0)->SetScorePartner(&part);
    m_measures[0]->Add(0, {{"one", ' '}, {"two", ' '}});
    m_measures[0]->Add(1, {{"all", ' '}});
    m_measures[0]->Add(2, {{"a", ' '}, {"b", ' '}});
    // Switching the dashes also brings in the columns added above; no separate update is sent.
    m_pView->OnShowDashes();
    ASSERT_FALSE(m_pView->IsShowingDashes());
    // The first pass sings one, all, a. The second starts with verse two, but "all" has a single
    // verse, which puts the choice back to the first for the rest of the bar: the last column
    // gives "a" again, not "b".
    EXPECT_EQ(Texts(), (std::vector<std::string>{"one ", "all ", "a ", "two ", "all ", "a "}));
    // The second pass starts a bar's length later.
    EXPECT_EQ(TrackLine().syllables[3].time, Measure()->GetLength());
}

TEST_F(KaraokeTest, ABarRepeatingThePreviousBarSingsItsLyricsAgain)
{
    MakeBars(2);
    m_measures[0]->Add(0, {{"again", ' '}});
    CMidiMeasure* pSecond = Measure()->GetNext();
    ASSERT_NE(pSecond, nullptr);
    // The second bar's own LyricMeasure stays empty, so its syllable can only come from the bar
    // before; its time is still the second bar's own start.
    pSecond->SetRepeatLastFlag(true);
    m_pView->OnShowDashes();
    ASSERT_FALSE(m_pView->IsShowingDashes());
    EXPECT_EQ(Texts(), (std::vector<std::string>{"again ", "again "}));
    EXPECT_EQ(TrackLine().syllables[1].time, pSecond->GetSystem()->GetStartTime());
}

TEST_F(KaraokeTest, LyricEventsWithoutAScoreShowNoSyllable)
{
    Recorded(MIDIUNDO_INSERT_MIDI_EVENT,
             [&](EditTransaction* t) { return MidiInsertLyric(t, Measure(), 0, CString("sing")); });
    m_pView->OnUpdate(nullptr, 0, nullptr);
    // TrackLine indexes the list unchecked, so the size is confirmed first.
    ASSERT_GE(m_pView->GetLines().size(), 2u);
    const KaraokeLine& line = TrackLine();
    EXPECT_EQ(line.height, 0);
    for (const KaraokeSyllable& s : line.syllables)
        EXPECT_TRUE(s.text.IsEmpty());
    EXPECT_FALSE(line.IsShown());
}

TEST_F(KaraokeTest, InLyricsModeTheSungPositionStaysAtATenthOfTheWidth)
{
    MakeBars(4);
    for (auto& pMeasure : m_measures)
        for (int q = 0; q < 4; ++q)
            pMeasure->Add(q, {{"word", ' '}});
    m_pView->OnScrolling(kCmdKaraokeScrollLyrics);
    ASSERT_FALSE(m_pView->IsScrollBall());
    CRect client;
    m_pView->GetClientRect(&client);
    const int m = client.Width() / 10;
    const int nBar = Measure()->GetLength();
    const int A = client.Height() / 3;
    // The times cover the start, the middle of the first word, a bar line and a point inside the
    // second word of the last bar, which still leaves two words to come for the white check.
    for (int t : {0, nBar / 8, nBar, 3 * nBar + nBar / 3}) {
        const QImage image = PaintAt(t);
        // A copy, because PositionAt writes the line's current syllable, which picks the span
        // searched below.
        KaraokeLine line = TrackLine();
        EXPECT_EQ(line.PositionAt(t, false) - line.offset, m) << t;
        // The sung syllable in red around the tenth, the coming ones in
        // white after it.
        const int nSung = line.syllables[static_cast<size_t>(line.current)].x1 - line.offset;
        const int nSungEnd = line.syllables[static_cast<size_t>(line.current)].x2 - line.offset;
        EXPECT_LE(nSung, m) << t;
        EXPECT_TRUE(HasColour(image, A, A + line.height, nSung, nSungEnd, qRgb(255, 0, 0))) << t;
        EXPECT_TRUE(HasColour(image, A, A + line.height, nSungEnd, client.Width(), qRgb(255, 255, 255))) << t;
        EXPECT_FALSE(HasColour(image, 0, A - 32, 0, client.Width(), qRgb(255, 255, 255))) << t;
    }
}

TEST_F(KaraokeTest, InBallModeTheLinesJumpLeftByNineTenthsOfTheWidth)
{
    MakeBars(8);
    for (auto& pMeasure : m_measures)
        for (int q = 0; q < 4; ++q)
            pMeasure->Add(q, {{"syllable", ' '}});
    m_pView->OnScrolling(kCmdKaraokeScrollBall);
    ASSERT_TRUE(m_pView->IsScrollBall());
    CRect client;
    m_pView->GetClientRect(&client);
    const int W = client.Width();
    const int m = W / 10;
    // The line has to be much wider than the window, or the ball would reach the end without a
    // page jump.
    ASSERT_GT(TrackLine().width, 2 * W);
    PaintAt(0);
    const int nFirst = m_pView->GetPageOffset();
    // The offset is subtracted from line positions, so -m puts the start of the line a tenth into
    // the window.
    EXPECT_EQ(nFirst, -m);
    // Step through the piece until the ball passes the last tenth.
    const int nEnd = 8 * Measure()->GetLength();
    int nJumps = 0;
    int nPrevious = nFirst;
    // Small steps keep two jumps from falling between two paints, which would break the check of a
    // single distance.
    for (int t = 0; t < nEnd; t += 10) {
        PaintAt(t);
        const int P = m_pView->GetPageOffset();
        const int xBall = m_pView->GetBallPosition().x;
        if (P != nPrevious) {
            // With W 800 the page goes from -80 to 640: the line position 640, seen at 720 before
            // the jump, is seen at 0 after it.
            EXPECT_EQ(P - nPrevious, W - m) << t;
            ++nJumps;
        }
        // Before the first jump the page starts a tenth left of the line;
        // after a jump the ball goes on from the left edge.
        EXPECT_GE(xBall, nJumps == 0 ? m : 0) << t;
        EXPECT_LE(xBall, W - m) << t;
        nPrevious = P;
    }
    // Without this the loop would also pass if the page never moved.
    EXPECT_GT(nJumps, 0);
}
