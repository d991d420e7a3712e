// "Tempo" through the modal hook: base-note conversion, clamping, slider
// and edit, the opening selection, and the preview's mark.
#include "ElementDialogsTestSupport.h"

#include "UI/ScoreDrawTestSupport.h"

#include "Dialogs/ElementDialogServices.h"
#include "Dialogs/TempoDlg.h"

#include "UI/Drawing/NotationGlyphs.h"
#include "UI/Fonts/NotationFont.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSlider>

using namespace bv;
using namespace elementdialogtest;

namespace {

// Gives the line edit behind the spin box, so a test can enter text that is no number, such as
// "x". The result is null when the spin box is not found.
QLineEdit* TempoEdit(CDialog& dialog)
{
    auto* pSpin = Child<BVQtSpinBox>(dialog, "spinBox");
    return pSpin ? pSpin->GetMirrorEdit() : nullptr;
}

// shown, slider and comboIndex are read from the open dialog before OK; unit, dotted and tempo
// come from its members after DoModal() returns.
struct Outcome
{
    int unit = 0;
    int dotted = 0;
    int tempo = 0;
    QString shown;
    int slider = 0;
    int comboIndex = -1;
};

// Opens the dialog on the values, lets the action change it, reads what it
// shows and presses OK.
Outcome RunTempo(int nUnit, int bDotted, int nTempo, const std::function<void(CDialog&)>& action)
{
    Outcome out;
    AnswerScope answer([&](CDialog& dialog) {
        if (action)
            action(dialog);
        out.shown = TempoEdit(dialog)->text();
        out.slider = Child<QSlider>(dialog, "slider")->value();
        out.comboIndex = Child<QComboBox>(dialog, "comboBox")->currentIndex();
        Press(dialog, QDialogButtonBox::Ok);
    });
    CTempoDlg dialog;
    dialog.m_nUnit = nUnit;
    dialog.m_bDotted = bDotted;
    dialog.m_nTempo = nTempo;
    EXPECT_EQ(dialog.DoModal(), IDOK);
    out.unit = dialog.m_nUnit;
    out.dotted = dialog.m_bDotted;
    out.tempo = dialog.m_nTempo;
    return out;
}

class TempoDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UseStringTable();
        // A failed ASSERT in SetUp() makes googletest skip the test body, so no test runs without
        // the notation fonts.
        ASSERT_TRUE(RegisterNotationFonts());
    }
    bvtest::ScopedGuiApp m_app;
};

} // namespace

TEST_F(TempoDlgTest, AnotherBaseNoteKeepsTheSpeed)
{
    struct Case
    {
        int index;
        const char* shown;
        int unit;
        int dotted;
        int tempo;
    };
    // 120 quarters a minute are 120 * 2 / 3 = 80 dotted quarters, 60 halves or 240 eighths, and
    // the last is cut to the top tempo of 200. Units 3, 4 and 5 are half, quarter and eighth. The
    // dot is kept apart in m_bDotted, so index 2 is unit 4 with a dot.
    for (const Case& c : {Case{2, "80", 4, 1, 80}, Case{3, "60", 3, 0, 60}, Case{0, "200", 5, 0, 200}}) {
        const Outcome out = RunTempo(4, 0, 120, [&](CDialog& dialog) { Child<QComboBox>(dialog, "comboBox")->setCurrentIndex(c.index); });
        EXPECT_EQ(out.shown, QString(c.shown)) << c.index;
        EXPECT_EQ(out.unit, c.unit) << c.index;
        EXPECT_EQ(out.dotted, c.dotted) << c.index;
        EXPECT_EQ(out.tempo, c.tempo) << c.index;
    }
    // Dotted quarter 80 back to eighth: 240, shown as 200.
    const Outcome back = RunTempo(4, 1, 80, [](CDialog& dialog) { Child<QComboBox>(dialog, "comboBox")->setCurrentIndex(0); });
    EXPECT_EQ(back.tempo, 200);
}

TEST_F(TempoDlgTest, TypedTemposAreClampedAndMoveTheSlider)
{
    struct Case
    {
        const char* typed;
        int slider;
        int tempo;
    };
    // Tempos run from 30 to 200, and text that is no number ends at the lowest. The slider counts
    // in tens and rounds: 125 gives 13, while 25 is raised to 30 and gives 3.
    for (const Case& c : {Case{"25", 3, 30}, Case{"125", 13, 125}, Case{"x", 3, 30}, Case{"201", 20, 200}}) {
        const Outcome out = RunTempo(4, 0, 120, [&](CDialog& dialog) { TempoEdit(dialog)->setText(c.typed); });
        EXPECT_EQ(out.slider, c.slider) << c.typed;
        EXPECT_EQ(out.tempo, c.tempo) << c.typed;
    }
    // A stored tempo out of range comes back clamped.
    EXPECT_EQ(RunTempo(4, 0, 250, nullptr).tempo, 200);
}

TEST_F(TempoDlgTest, MovingTheSliderPutsTensIntoTheEdit)
{
    const Outcome out = RunTempo(4, 0, 120, [](CDialog& dialog) {
        auto* pSlider = Child<QSlider>(dialog, "slider");
        // The slider is held down, moved and let go, as in a drag, so that Qt sends its pressed,
        // moved and released signals. Position 7 becomes tempo 70.
        pSlider->setSliderDown(true);
        pSlider->setSliderPosition(7);
        pSlider->setSliderDown(false);
    });
    EXPECT_EQ(out.shown, QString("70"));
    EXPECT_EQ(out.tempo, 70);
}

TEST_F(TempoDlgTest, AWholeNoteUnitOpensOnQuarterAndLeavesAsQuarter)
{
    // Unit 2, the whole note, opens as index 1, the quarter. The number stays as it was: a
    // conversion would turn 100 whole notes into 400 quarters and end at 200.
    const Outcome out = RunTempo(2, 0, 100, nullptr);
    EXPECT_EQ(out.comboIndex, 1);
    EXPECT_EQ(out.shown, QString("100"));
    EXPECT_EQ(out.unit, 4);
    EXPECT_EQ(out.dotted, 0);
    EXPECT_EQ(out.tempo, 100);
}

TEST_F(TempoDlgTest, ThePreviewDrawsTheNoteItsDotAndTheValue)
{
    CTempoDlg dialog;
    dialog.m_nUnit = 4;
    dialog.m_bDotted = 1;
    dialog.m_nTempo = 80;
    QImage shown;
    AnswerScope answer([&](CDialog& d) {
        QWidget* pFrame = Child<QWidget>(d, "paintFrame");
        ASSERT_NE(pFrame, nullptr);
        // The picture has to be taken while the dialog is open, before Cancel ends it.
        shown = pFrame->grab().toImage();
        Press(d, QDialogButtonBox::Cancel);
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(dialog.m_wndPreview.m_nTempo, 80);
    EXPECT_EQ(dialog.m_wndPreview.m_bDotted, 1);
    // The frame shows ink from its left part (the note) to beyond the
    // middle (the value).
    ASSERT_FALSE(shown.isNull());
    const QRect ink = bvtest::InkBox(shown, shown.rect());
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_LT(ink.left(), 40);
    EXPECT_GT(ink.width(), 60);

    // What the control draws, recorded.
    bvtest::Canvas canvas(300, 100);
    // The preview keeps its values after DoModal(), so it can draw once more into a recording
    // canvas. The dot is a text of its own between the note and the value, which makes three
    // texts.
    dialog.m_wndPreview.OnDraw(&canvas.dc());
    const std::vector<bvtest::DrawnText>& texts = canvas.dc().texts;
    ASSERT_EQ(texts.size(), 3u);
    EXPECT_EQ(texts[0].bytes, std::string(1, static_cast<char>(kMetronomeQuarterCode)));
    EXPECT_EQ(texts[1].bytes, std::string(1, static_cast<char>(NotationGlyphCode(52))));
    EXPECT_EQ(texts[2].bytes, " = 80  ");
    EXPECT_EQ(texts[0].x, 20);
}
