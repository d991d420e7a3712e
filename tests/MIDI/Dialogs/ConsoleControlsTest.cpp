// The console's small controls over real widgets: the voice box's colours
// and number, image buttons and check boxes following their state, and the
// faders driving a form's scroll bar without reporting their own moves.
#include "MIDI/Views/MidiEditorTestSupport.h"

#include "MIDI/Dialogs/ConsoleControls.h"
#include "StyleSheets.h"
#include "WinApi/WindowFunctions.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolButton>

#include <memory>

using namespace bv;

namespace miditesteditor {

// Gives each test a bare form to hold its controls. When the base fixture has not started, no form
// is made, so a test has to check Started() and skip before it calls Child.
class ConsoleControlsTest : public MidiEditorTest
{
protected:
    void SetUp() override
    {
        MidiEditorTest::SetUp();
        if (!Started())
            return;
        m_pForm = std::make_unique<QWidget>();
        m_form.Attach(m_pForm.get());
    }
    void TearDown() override
    {
        if (Started()) {
            // The wrapper lets go before the widget is destroyed, and the form goes before the
            // base tears down what it runs on.
            m_form.Detach();
            m_pForm.reset();
        }
        MidiEditorTest::TearDown();
    }

    // A child of the form registered under an id, as a form's widgets are.
    template <class W>
    W* Child(int nID, std::uint32_t kind = 0)
    {
        // The form owns the widget, and Qt deletes it together with the form; callers only borrow
        // the pointer and detach their controls before the test ends.
        auto* pWidget = new W(m_pForm.get());
        CWnd::RegisterDlgItem(pWidget, nID, kind);
        return pWidget;
    }

    std::unique_ptr<QWidget> m_pForm;
    CWnd m_form;
};

// Text turns black when red + 2 * green + blue exceeds 384, otherwise white; the table walks both
// sides of that limit.
TEST_F(ConsoleControlsTest, VoiceBoxPicksReadableTextAndShowsOneBasedNumbers)
{
    if (!Started())
        GTEST_SKIP();
    CChanBox box;
    box.Attach(Child<QPushButton>(21201));
    struct Case
    {
        COLORREF color;
        COLORREF text;
    } cases[] = {
        {0x808080, 0x000000}, // 128 + 256 + 128 = 512: light
        {0x404040, 0xFFFFFF}, // 256: dark
        {0x600060, 0xFFFFFF}, // 96 + 0 + 96 = 192
        {0x804080, 0xFFFFFF}, // the limit 384 itself counts as dark
        {0x814080, 0x000000}, // 385
        {0x00FF00, 0x000000}, // green weighs double: 510
    };
    for (const Case& c : cases) {
        EXPECT_EQ(box.SetNumberAndColor(3, c.color), 0);
        EXPECT_EQ(box.GetTextColor(), c.text) << std::hex << c.color;
    }
    box.SetColor(0x0000FF);
    // A COLORREF keeps red in its low byte, so 0x0000FF is pure red, and its weight of 255 gives
    // white text. The doubled semicolons arise because FormatCssRgb already ends its text with
    // one.
    EXPECT_EQ(box.m_hWnd->styleSheet(),
              "QPushButton { border: none; background: rgb(255, 0, 0);; color: rgb(255, 255, 255);; width: 30}\n");
    EXPECT_EQ(FormatCssRgb(0x123456), "rgb(86, 52, 18);");

    auto* pButton = static_cast<QPushButton*>(box.m_hWnd);
    // Numbers are stored from 0 and shown from 1, padded to two characters; -1 shows nothing but
    // is still returned by GetNumber.
    box.SetNumber(0);
    EXPECT_EQ(pButton->text(), " 1");
    box.SetNumber(15);
    EXPECT_EQ(pButton->text(), "16");
    box.SetNumber(-1);
    EXPECT_EQ(pButton->text(), "");
    EXPECT_EQ(box.GetNumber(), -1);
    box.Detach();
}

TEST_F(ConsoleControlsTest, ImageButtonShowsThePicturesOfItsStateOnly)
{
    if (!Started())
        GTEST_SKIP();
    CMCButton button;
    // No widget is registered under the id yet, so subclassing fails; the same call succeeds once
    // Child has made one.
    EXPECT_FALSE(button.SubclassDlgItem(20985, &m_form));
    auto* pTool = Child<QToolButton>(20985);
    ASSERT_TRUE(button.SubclassDlgItem(20985, &m_form));
    EXPECT_EQ(button.m_hWnd, pTool);
    EXPECT_EQ(button.GetButtonStyle() & BS_TYPEMASK, BS_OWNERDRAW);

    // Play: state 0 up/down/hover, state 1 hover/down, state 2 down/down.
    button.SetImages(11, 12, 13, 12, 12, 12);
    // SetImages takes an up and down pair for each state, SetHoverImages one picture for each.
    // State 2 has hover 0, so its style sheet below carries none.
    button.SetHoverImages(13, 0, 0);
    EXPECT_EQ(pTool->styleSheet(), res::ToolButtonImageStyleSheet(11, 12, 13, 0));
    button.SetState(2);
    EXPECT_EQ(button.GetState(), 2);
    EXPECT_EQ(pTool->styleSheet(), res::ToolButtonImageStyleSheet(12, 12, 0, 0));

    // Out of range or unchanged: nothing happens.
    pTool->setStyleSheet("marker");
    for (int nState : {3, -1, 2}) {
        button.SetState(nState);
        EXPECT_EQ(button.GetState(), 2) << nState;
        EXPECT_EQ(pTool->styleSheet(), "marker") << nState;
    }

    // A state without a plain picture keeps the looks it has.
    CMCButton rewind;
    auto* pRewind = Child<QToolButton>(20983);
    ASSERT_TRUE(rewind.SubclassDlgItem(20983, &m_form));
    rewind.SetImages(21, 22, 0, 0, 0, 0);
    const QString looks = pRewind->styleSheet();
    EXPECT_EQ(looks, res::ToolButtonImageStyleSheet(21, 22, 0, 0));
    // State 1 has 0 for its up picture: the state changes, but the style sheet of state 0 stays.
    rewind.SetState(1);
    EXPECT_EQ(rewind.GetState(), 1);
    EXPECT_EQ(pRewind->styleSheet(), looks);
    button.Detach();
    rewind.Detach();
}

TEST_F(ConsoleControlsTest, ImageCheckBoxUsesCheckBoxRulesWithDisabledPictures)
{
    if (!Started())
        GTEST_SKIP();
    CMCCheckBox box;
    auto* pCheck = Child<QCheckBox>(21209, ControlKind::CBox);
    box.Attach(pCheck);
    box.SetImages(31, 33, 31, 33, 31, 33);
    box.SetHoverImages(32, 32, 32);
    box.SetDisabledImages(34, 0, 0);
    // Picture 34 belongs to state 0 only, so the last argument drops to 0 once the state is 1.
    EXPECT_EQ(pCheck->styleSheet(), res::CheckBoxStyleSheet(31, 33, 32, 34));
    box.SetState(1);
    EXPECT_EQ(pCheck->styleSheet(), res::CheckBoxStyleSheet(31, 33, 32, 0));
    box.Detach();
}

TEST_F(ConsoleControlsTest, FaderDoublesTheHostIdAndMovesItSilently)
{
    if (!Started())
        GTEST_SKIP();
    // Without a host everything is harmless.
    CMCScrollBar lonely;
    EXPECT_FALSE(lonely.Attach(nullptr));
    EXPECT_EQ(lonely.GetPos(), 0);
    EXPECT_EQ(lonely.SetPos(5), 0);
    EXPECT_FALSE(lonely.SetPageSize(4));
    EXPECT_FALSE(lonely.SetLineSize(4));
    // The odd start value shows that GetRange leaves its arguments untouched without a host, so
    // callers must set them first.
    int nMin = -7, nMax = -7;
    lonely.GetRange(nMin, nMax);
    EXPECT_EQ(nMin, -7);
    EXPECT_EQ(nMax, -7);

    auto* pBar = Child<QScrollBar>(20888, ControlKind::Scrl);
    pBar->setOrientation(Qt::Horizontal);
    CScrollBar host;
    host.Attach(pBar);
    host.OnWidgetAttached(); // as the data exchange binds it
    CLScroll fader;
    ASSERT_TRUE(fader.Attach(&host));
    // Attaching the fader changes the host's own id: 2 * 20888 = 41776.
    EXPECT_EQ(host.GetDlgCtrlID(), 41776);
    EXPECT_EQ(fader.GetHost(), &host);
    EXPECT_FALSE(fader.IsVertical());

    fader.SetRange(0, 100);
    fader.SetLineSize(120);
    fader.SetPageSize(960);
    fader.GetRange(nMin, nMax);
    EXPECT_EQ(nMin, 0);
    EXPECT_EQ(nMax, 100);
    EXPECT_EQ(pBar->singleStep(), 120);
    EXPECT_EQ(pBar->pageStep(), 960);

    // The spy listens to the host's signal: SetPos must move the widget without raising it, while
    // a step triggered on the widget itself must raise it.
    QSignalSpy spy(&host, &CScrollBar::scrollActionTriggered);
    fader.SetPos(40);
    EXPECT_EQ(fader.GetPos(), 40);
    EXPECT_EQ(pBar->value(), 40);
    EXPECT_EQ(spy.count(), 0);
    // A user's step is reported.
    pBar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_GE(spy.count(), 1);

    // A vertical host gives a vertical fader.
    auto* pVertical = Child<QScrollBar>(21103, ControlKind::Scrl);
    CScrollBar upright;
    upright.Attach(pVertical);
    // The style is set before the fader attaches, as the fader takes its direction from the host.
    SetWindowLongA(pVertical, GWL_STYLE, static_cast<LONG>(upright.GetStyle() | SBS_VERT));
    CMCScrollBar tall;
    ASSERT_TRUE(tall.Attach(&upright));
    EXPECT_TRUE(tall.IsVertical());
    EXPECT_EQ(upright.GetDlgCtrlID(), 42206);
    host.Detach();
    upright.Detach();
}

} // namespace miditesteditor
