// The MIDI frames: the conversion hint of MIDI-only documents, the
// piano-roll splitter's first share and its limit, the pane coupling and
// the karaoke frame's strip along the top of the MDI area.
#include "MIDI/Views/MidiEditorTestSupport.h"
#include "UI/View/ViewTestSupport.h"

#include "Dialog.h"
#include "support/MessageMapListing.h"
#include "support/SourceTree.h"
#include "MIDI/Views/MidiControllersView.h"
#include "MIDI/Views/MidiEventList.h"
#include "MIDI/Views/MidiFrames.h"
#include "MIDI/Views/MidiKaraokeView.h"
#include "MIDI/Views/MidiOverView.h"
#include "MIDI/Views/MidiPianoRoll.h"

#include <QMdiSubWindow>
#include <QSplitter>
#include <QTranslator>

#include <memory>

using namespace bv;

namespace {

// Opens MIDI frames inside a main window made for each test and checks what they do on opening,
// splitting and zooming. Open loads a frame for a given view class, puts it into the MDI area,
// sizes it and only then runs its first update. Modal dialogs never wait for a user, because a
// hook counts and closes them. That hook and the lower pane class are settings outside the
// fixture, so TearDown puts both back. The plain tests at the end need no window and check message
// maps and translated texts.
class MidiFramesTest : public miditesteditor::MidiEditorTest
{
protected:
    void SetUp() override
    {
        MidiEditorTest::SetUp();
        if (!Started())
            return;
        // The hint starts switched on, so a test that sees no box knows that the frame held it
        // back.
        m_props.RegisterBool(kSettingMidiConversionHint, false, true);
        m_main = std::make_unique<bvtest::MainWindowScope>();
        // Every modal dialog is counted and ended with result 1 at once; without the hook the test
        // would hang in the first box.
        SetDoModalAnswerHook([this](CDialog& dialog) {
            ++m_nBoxes;
            dialog.EndDialog(1);
        });
    }
    void TearDown() override
    {
        if (Started()) {
            // The hook holds this fixture's pointer, so it has to go before the fixture does.
            SetDoModalAnswerHook({});
            SetMidiLowerPaneClass(m_pOldLower);
        }
        m_main.reset();
        MidiEditorTest::TearDown();
    }

    template <class TFrame>
    TFrame* Open(CRuntimeClass* pViewClass, int cx = 700, int cy = 520)
    {
        auto* pFrame = new TFrame;
        CCreateContext context;
        context.m_pNewViewClass = pViewClass;
        context.m_pCurrentDoc = m_pDoc.get();
        if (!pFrame->LoadFrame(0, 0xCF8000, m_main->Main(), &context))
            return nullptr;
        auto* pSub = qobject_cast<QMdiSubWindow*>(pFrame->m_hWnd);
        m_main->Main()->m_pArea->addSubWindow(pSub);
        pSub->showNormal();
        pSub->resize(cx, cy);
        // Lets the window take its size before InitialUpdateFrame, so that the first update, and
        // with it a split by shares, works on the real client height.
        QCoreApplication::processEvents();
        pFrame->InitialUpdateFrame(m_pDoc.get(), TRUE);
        QCoreApplication::processEvents();
        return pFrame;
    }

    std::unique_ptr<bvtest::MainWindowScope> m_main;
    int m_nBoxes = 0;
    // Read when the fixture is built, before a test body can set another class, so TearDown has
    // the former one to restore.
    CRuntimeClass* m_pOldLower = GetMidiLowerPaneClass();
};

} // namespace

TEST_F(MidiFramesTest, TheConversionHintShowsOnceAndNeverForThePianoRoll)
{
    ASSERT_FALSE(m_pDoc->HasOwnScore());
    // The piano roll comes first, while the setting is still on: the count of 0 then shows that
    // this frame skips the hint, not that the hint was already used up.
    ASSERT_NE(Open<CMidiFrame>(RUNTIME_CLASS(CMidiPianoRoll)), nullptr);
    EXPECT_EQ(m_nBoxes, 0);
    ASSERT_NE(Open<CMidiBaseFrame>(RUNTIME_CLASS(CMidiScrView)), nullptr);
    EXPECT_EQ(m_nBoxes, 1);
    // The box starts checked: the hint is off from now on.
    EXPECT_FALSE(m_props.GetSettingBool(kSettingMidiConversionHint));
    ASSERT_NE(Open<CMidiBaseFrame>(RUNTIME_CLASS(CMidiScrView)), nullptr);
    EXPECT_EQ(m_nBoxes, 1);
}

TEST_F(MidiFramesTest, ThePianoRollStartsWithSixTenthsAndASplitStopsAtNinetyFivePercent)
{
    // Set before Open, since the frame takes its lower pane's class from here when it creates the
    // splitter.
    SetMidiLowerPaneClass(RUNTIME_CLASS(CMidiPianoRoll));
    CMidiFrame* pFrame = Open<CMidiFrame>(RUNTIME_CLASS(CMidiPianoRoll));
    ASSERT_NE(pFrame, nullptr);
    CMidiSplitter& splitter = pFrame->GetSplitter();
    ASSERT_EQ(splitter.GetRowCount(), 2);
    QSplitter* pWidget = splitter.GetSplitterWidget();
    ASSERT_NE(pWidget, nullptr);
    CRect rect;
    splitter.GetClientRect(&rect);
    ASSERT_GT(rect.Height(), 100);
    const float share = GetSplitterRatio(pWidget);
    // The tolerance leaves room for the splitter's handle and for rounding to whole pixels.
    EXPECT_NEAR(share, 0.6f, 0.02f);
    // Asks for more than the limit: at a height of 500 this is row 490, but the split stops near
    // 475.
    splitter.SplitRow(rect.Height() * 98 / 100);
    EXPECT_NEAR(GetSplitterRatio(pWidget), 0.95f, 0.01f);
    // Deleting row 0 deletes the lanes; with one row nothing more goes.
    splitter.DeleteRow(0);
    EXPECT_EQ(splitter.GetRowCount(), 1);
    EXPECT_NE(dynamic_cast<CMidiPianoRoll*>(splitter.GetPane(0, 0)), nullptr);
    splitter.DeleteRow(0);
    EXPECT_EQ(splitter.GetRowCount(), 1);
}

TEST_F(MidiFramesTest, AZoomInOnePaneReachesTheOtherWithoutComingBack)
{
    SetMidiLowerPaneClass(RUNTIME_CLASS(CMidiPianoRoll));
    CMidiFrame* pFrame = Open<CMidiFrame>(RUNTIME_CLASS(CMidiPianoRoll));
    ASSERT_NE(pFrame, nullptr);
    auto* pTop = dynamic_cast<CMidiViewBase*>(pFrame->GetSplitter().GetPane(0, 0));
    auto* pLower = dynamic_cast<CMidiViewBase*>(pFrame->GetSplitter().GetPane(1, 0));
    ASSERT_NE(pTop, nullptr);
    ASSERT_NE(pLower, nullptr);
    EXPECT_EQ(pFrame->GetOtherView(pTop), pLower);
    EXPECT_EQ(pFrame->GetOtherView(pLower), pTop);
    // One value is changed from the top pane and another from the lower one, so both directions of
    // the coupling are covered.
    pTop->SetHScale(0.8);
    EXPECT_DOUBLE_EQ(pLower->GetHScale(), 0.8);
    pLower->SetLeftBand(140);
    EXPECT_EQ(pTop->GetLeftBand(), 140);
    // The flag is raised only while a change is being passed on; it has to be down again after
    // both calls for the next change to get through.
    EXPECT_FALSE(pFrame->m_bSyncing);
    // The other pane shows the same track.
    EXPECT_EQ(dynamic_cast<CMidiPerTrackView*>(pLower)->GetTrack(), Track());
}

TEST_F(MidiFramesTest, TheKaraokeFrameOpensAsAStripAlongTheTop)
{
    m_main->Main()->m_pArea->setGeometry(0, 0, 1200, 900);
    CRect area;
    m_main->Main()->GetMDIClientRect(&area);
    ASSERT_EQ(area.Width(), 1200);
    ASSERT_EQ(area.Height(), 900);
    CMidiKaraokeFrame frame;
    // The position starts away from zero, so the zeros expected below must have been written by
    // PreCreateWindow. It is called directly and the frame never gets a window: the width is that
    // of the area, the height a third of it, 900 / 3 = 300.
    CREATESTRUCT cs{};
    cs.x = 40;
    cs.y = 50;
    ASSERT_TRUE(frame.PreCreateWindow(cs));
    EXPECT_EQ(cs.x, 0);
    EXPECT_EQ(cs.y, 0);
    EXPECT_EQ(cs.cx, 1200);
    EXPECT_EQ(cs.cy, 300);
}

TEST(MidiViewMaps, TheMapsMatchTheListing)
{
    using namespace bvtest::maps;
    // The calls below only collect the checks; RunMapChecks at the end compares them all with the
    // listing, so a class added to MidiViewClasses() belongs here too.
    MapChecks checks;
    AddMapCheck<CMidiBaseFrame, CChildFrame>(checks, "CMidiBaseFrame", "CChildFrame");
    AddMapCheck<CMidiFrame, CMidiBaseFrame>(checks, "CMidiFrame", "CMidiBaseFrame");
    AddMapCheck<CMidiSplitter, CSplitterWnd>(checks, "CMidiSplitter", "CSplitterWnd");
    AddBaseMapCheck<CMidiViewBase, CScrView>(checks, "CMidiViewBase");
    AddBaseMapCheck<CMidiPianoRoll, CScrView>(checks, "CMidiPianoRoll");
    AddBaseMapCheck<CMidiControllersView, CScrView>(checks, "CMidiControllersView");
    AddBaseMapCheck<CMidiOverView, CScrView>(checks, "CMidiOverView");
    AddBaseMapCheck<CMidiKaraokeView, CScrView>(checks, "CMidiKaraokeView");
    AddBaseMapCheck<CMidiEventList, CFormView>(checks, "CMidiEventList");
    // The only check with its entries spelled out: message, notification code, command id, class,
    // signature kind, handler type and handler. A handler whose signature changes has to be
    // changed here as well.
    AddMapCheck<CMidiEventListBox, CWnd>(
        checks, "CMidiEventListBox", "CWnd",
        {BV_OWN(WM_COMMAND, 0, 20901, CMidiEventListBox, pfn, void(), OnNewEvent),
         BV_OWN(WM_COMMAND, 0, 20900, CMidiEventListBox, pfn, void(), OnApplyEdit),
         BV_OWN(WM_COMMAND, 0, 20904, CMidiEventListBox, pfn, void(), OnCancelEdit),
         BV_OWN(WM_REFLECT_COMMAND, 1, 0, CMidiEventListBox, pfn_b, BOOL(), OnSelChange),
         BV_OWN(WM_REFLECT_COMMAND, 2, 0, CMidiEventListBox, pfn, void(), OnDblClk),
         BV_OWN(WM_REFLECT_CTLCOLOR, 0, 0, CMidiEventListBox, pfn_hbr_D_u, HBRUSH(CDC*, UINT), CtlColor),
         BV_OWN(0x0464, 0, 0, CMidiEventListBox, pfn_l_w_l, LRESULT(WPARAM, LPARAM), OnParamChanged)});
    AddMapCheck<CGrCtControllerCmb, CWnd>(checks, "CGrCtControllerCmb", "CWnd");
    RunMapChecks(checks, MidiViewClasses());
}

TEST(MidiFrameTexts, TheConversionHintIsTranslated)
{
    QTranslator translator;
    ASSERT_TRUE(translator.load(bv::test::BuildPath("Source/Brevisto4/translations/Brevisto_de.qm")));
    // translate() looks a text up by context and exact source text, line break included, and gives
    // an empty string when there is no entry. Rewording the dialog therefore means changing the
    // text here and in the translation too.
    for (const char* pszText :
         {"Convert MIDI to ENF information",
          "Convert MIDI data to a Brevisto document.\nOr select EDIT > Convert MIDI to ENF",
          "Got it! Never show this dialog again"})
        EXPECT_FALSE(translator.translate("CCheckedMessageBox", pszText).isEmpty()) << pszText;
}
