// The note and rest "Properties" dialog on free-standing elements through
// the note hook: what it shows, the value bytes and settings it writes.
#include "ElementDialogsTestSupport.h"

#include "Dialogs/ElementDialogServices.h"
#include "Dialogs/StemPropDlg.h"

#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/RestChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Pagging/ScoreEditDialogs.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QSlider>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QTabWidget>

using namespace bv;
using namespace elementdialogtest;

namespace {

// What the dialog shows when it opens. Look() fills it, and Run() takes it before the test's
// action touches a control.
struct Seen
{
    QStringList tabs;
    QString currentTab;
    bool headGroupShown = false;
    bool beamShown = false;
    bool beamEnabled = false;
    bool ornamentShown = false;
    QString ornamentTitle;
    bool upShown = false;
    bool downShown = false;
    bool sliderEnabled = false;
    bool dontUseEnabled = false;
};

Seen Look(CDialog& dialog)
{
    Seen s;
    auto* pTabs = Child<QTabWidget>(dialog, "tabWidget");
    for (int i = 0; i < pTabs->count(); ++i)
        s.tabs << pTabs->tabText(i);
    s.currentTab = pTabs->tabText(pTabs->currentIndex());
    // isHidden() reports the widget's own state, where isVisible() would also be false for a
    // control whose parent or tab page is not showing.
    s.headGroupShown = !Child<QWidget>(dialog, "static1")->isHidden();
    s.beamShown = !Child<QWidget>(dialog, "combo6")->isHidden();
    s.beamEnabled = Child<QWidget>(dialog, "combo6")->isEnabled();
    s.ornamentShown = !Child<QWidget>(dialog, "staticMordent")->isHidden();
    s.ornamentTitle = Child<QGroupBox>(dialog, "staticMordent")->title();
    s.upShown = !Child<QWidget>(dialog, "combo9")->isHidden();
    s.downShown = !Child<QWidget>(dialog, "combo10")->isHidden();
    s.sliderEnabled = Child<QWidget>(dialog, "slider1")->isEnabled();
    s.dontUseEnabled = Child<QWidget>(dialog, "dontuse")->isEnabled();
    return s;
}

class StemPropDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        UseStringTable();
        for (UINT nId : {1064u, 1065u, 1066u, 1068u})
            m_settings.App().RegisterInt(nId, false, 0);
        // 1064 holds the tenuto amount and 1065 the accent amount, stored as the percentage above
        // 100: 30 stands for 130 %.
        m_settings.App().SetSettingInt(1064, 30);
        m_settings.App().SetSettingInt(1065, 15);
        m_settings.App().SetSettingInt(1066, 50);
        m_settings.App().SetSettingInt(1068, 50);
    }

    // Runs the note hook's dialog on the element; the action may change it
    // before OK.
    INT_PTR Run(NoteDialogValues& values, const std::function<void(CDialog&)>& action, Seen* pSeen = nullptr)
    {
        AnswerScope answer([&](CDialog& dialog) {
            if (pSeen)
                *pSeen = Look(dialog);
            if (action)
                action(dialog);
            // OK follows the action in every run, so a test that has to cancel, or to see OK
            // refused, uses its own AnswerScope and calls RunNoteDialog itself.
            Press(dialog, QDialogButtonBox::Ok);
        });
        return RunNoteDialog(values);
    }

    // Builds mark bytes from pairs of index and value; bytes not named keep their StemMarks
    // default. In the tests below a nonzero byte at 0, 1 or 4 sets staccato, accent or tenuto, and
    // at 3, 5 or 6 the turn, mordent or inverted mordent. Bytes 10, 11 and 12 carry the staccato,
    // tenuto and accent amounts.
    static StemMarks Marks(std::initializer_list<std::pair<int, int>> bytes)
    {
        StemMarks marks;
        for (const auto& [index, value] : bytes)
            marks.bytes[static_cast<std::size_t>(index)] = static_cast<std::int8_t>(value);
        return marks;
    }

    bvtest::ScopedGuiApp m_app;
    SettingsScope m_settings;
};

// Selects the page by its exact caption. A caption that is not there changes nothing, so the edits
// that follow would land on the current page.
void SelectTab(CDialog& dialog, const char* pszCaption)
{
    auto* pTabs = Child<QTabWidget>(dialog, "tabWidget");
    for (int i = 0; i < pTabs->count(); ++i)
        if (pTabs->tabText(i) == pszCaption)
            pTabs->setCurrentIndex(i);
}

// One spin box serves whichever page is current, so SelectTab() has to come first. The value is
// the percentage shown, not the stored byte: a tenuto of 130 is stored as 30.
void SetAmount(CDialog& dialog, int nValue)
{
    Child<QSpinBox>(dialog, "spinBox")->setValue(nValue);
}

} // namespace

TEST_F(StemPropDlgTest, ARestShowsOnlyItsFermataPage)
{
    CRestChunk rest(1, 4, 0);
    NoteDialogValues values;
    values.pDuration = &rest;
    Seen seen;
    ASSERT_EQ(Run(values, nullptr, &seen), IDOK);
    EXPECT_EQ(seen.tabs, QStringList{"Fermata"});
    EXPECT_FALSE(seen.sliderEnabled) << "no fermata on the rest";
    EXPECT_FALSE(seen.dontUseEnabled);
    EXPECT_FALSE(seen.headGroupShown);
    EXPECT_FALSE(seen.beamShown);
    EXPECT_FALSE(seen.ornamentShown);
    // params[0] belongs to the fermata. Without one on the rest, OK reports no change for it.
    EXPECT_FALSE(values.params[0].bChanged);
    EXPECT_FALSE(values.params[1].bChanged);

    // The same rest now gets a fermata with a tempo of 40, which enables the slider and comes back
    // unchanged in params[0].
    rest.SetParam(kParamFermata, 1, 0);
    rest.SetParam(kParamFermataTempo, 40, 0);
    NoteDialogValues withFermata;
    withFermata.pDuration = &rest;
    ASSERT_EQ(Run(withFermata, nullptr, &seen), IDOK);
    EXPECT_TRUE(seen.sliderEnabled);
    EXPECT_TRUE(withFermata.params[0].bChanged);
    EXPECT_EQ(withFermata.params[0].nValue, 40);
}

TEST_F(StemPropDlgTest, WhatTheElementShowsFollowsItsValueAndMarks)
{
    struct Case
    {
        const char* name;
        // Kinds 2, 4 and 5 are the whole, quarter and eighth note. The hook reports them one lower
        // in nDuration, so a quarter gives 3.
        int kind;
        StemMarks marks;
        bool head;
        bool beamShown;
        bool beamEnabled;
        bool ornament;
        const char* title;
        bool up;
        bool down;
        const char* firstTab;
    };
    // The page that opens follows the mark: tenuto opens Tenuto, an accent opens Accents, and the
    // other cases open on Staccato. The up and down boxes follow the ornament: a mordent shows up,
    // an inverted mordent down, a turn both. A mordent beside a turn wins, title included.
    const Case cases[] = {
        {"whole note", 2, StemMarks{}, false, false, false, false, "", false, false, "Staccato"},
        {"quarter", 4, Marks({{4, -1}}), true, false, false, false, "", false, false, "Tenuto"},
        {"unbeamed eighth", 5, Marks({{1, 1}}), true, true, false, false, "", false, false, "Accents"},
        {"mordent and turn", 4, Marks({{5, -1}, {3, -1}}), true, false, false, true, "Mordent accidental:", true,
         false, "Staccato"},
        {"inverted mordent", 4, Marks({{6, -1}}), true, false, false, true, "Mordent accidental:", false, true,
         "Staccato"},
        {"turn", 4, Marks({{3, -1}}), true, false, false, true, "Turn accidentals:", true, true, "Staccato"},
    };
    for (const Case& c : cases) {
        CStemChunk stem(1, c.kind, 0);
        stem.SetMarks(c.marks);
        CNoteChunk note(2);
        NoteDialogValues values;
        values.pDuration = &stem;
        values.pStem = &stem;
        values.pNote = &note;
        Seen seen;
        ASSERT_EQ(Run(values, nullptr, &seen), IDOK) << c.name;
        EXPECT_EQ(seen.tabs, (QStringList{"Staccato", "Tenuto", "Accents", "Fermata"})) << c.name;
        EXPECT_EQ(seen.currentTab, QString(c.firstTab)) << c.name;
        EXPECT_EQ(seen.headGroupShown, c.head) << c.name;
        EXPECT_EQ(seen.beamShown, c.beamShown) << c.name;
        if (c.beamShown)
            EXPECT_EQ(seen.beamEnabled, c.beamEnabled) << c.name;
        EXPECT_EQ(seen.ornamentShown, c.ornament) << c.name;
        if (c.ornament) {
            EXPECT_EQ(seen.ornamentTitle, QString(c.title)) << c.name;
            EXPECT_EQ(seen.upShown, c.up) << c.name;
            EXPECT_EQ(seen.downShown, c.down) << c.name;
        }
        EXPECT_EQ(values.nDuration, c.kind - 1) << c.name;
    }
}

TEST_F(StemPropDlgTest, PageValuesBecomeBytesAndFutureFilesWriteTheSetting)
{
    // Staccato, accent and tenuto on one stem.
    CStemChunk stem(1, 4, 0);
    stem.SetMarks(Marks({{0, -1}, {1, -1}, {4, -1}, {10, 50}, {11, 30}, {12, 15}}));
    NoteDialogValues values;
    values.pDuration = &stem;
    values.pStem = &stem;
    ASSERT_EQ(Run(values, [](CDialog& dialog) {
                  // Tenuto is edited first and visited again at the end, because one spin box and
                  // one slider serve the pages in turn: a page's value must be kept on leaving and
                  // put back on return.
                  SelectTab(dialog, "Tenuto");
                  SetAmount(dialog, 130);
                  SelectTab(dialog, "Accents");
                  SetAmount(dialog, 200);
                  SelectTab(dialog, "Staccato");
                  Click(dialog, "dontuse");
                  // The Tenuto page kept its edit while others showed.
                  SelectTab(dialog, "Tenuto");
                  EXPECT_EQ(Child<QSpinBox>(dialog, "spinBox")->value(), 130);
                  EXPECT_EQ(Child<QSlider>(dialog, "slider1")->value(), 130);
              }),
              IDOK);
    // Tenuto and accents keep the part above 100, so 130 becomes 30 and 200 becomes 100. Staccato
    // keeps its 50, and "dontuse" adds the bit 0x80: 128 + 50 = 178.
    EXPECT_EQ(values.params[2].nValue, 30) << "tenuto 130 %";
    EXPECT_EQ(values.params[3].nValue, 100) << "accents 200 %";
    EXPECT_EQ(values.params[1].nValue, 178) << "staccato 50 % not used";
    EXPECT_TRUE(values.params[1].bChanged && values.params[2].bChanged && values.params[3].bChanged);
    EXPECT_EQ(m_settings.App().GetSettingInt(1064), 30) << "no future files: setting unchanged";

    NoteDialogValues future;
    future.pDuration = &stem;
    future.pStem = &stem;
    ASSERT_EQ(Run(future, [](CDialog& dialog) {
                  SelectTab(dialog, "Tenuto");
                  SetAmount(dialog, 140);
                  // applytoall2 is the box for future files: it makes OK write setting 1064, where
                  // 140 becomes 40. applytoall sets bApplyAll for the tenuto page it was ticked
                  // on, and the staccato entry stays without it.
                  Click(dialog, "applytoall2");
                  Click(dialog, "applytoall");
              }),
              IDOK);
    EXPECT_EQ(m_settings.App().GetSettingInt(1064), 40);
    EXPECT_TRUE(future.params[2].bRemember);
    EXPECT_TRUE(future.params[2].bApplyAll);
    EXPECT_FALSE(future.params[1].bApplyAll);
}

TEST_F(StemPropDlgTest, BackToDefaultReadsTheSettingAndResetWritesTheFactoryValue)
{
    // The setting joins the "dontuse" bit with the amount: 0x80 | 40 is 168 and shows as 140 with
    // the box checked and the slider disabled. It differs from the factory value 15, so the effect
    // of each button can be seen.
    m_settings.App().SetSettingInt(1065, 0x80 | 40);
    CStemChunk stem(1, 4, 0);
    stem.SetMarks(Marks({{1, -1}, {12, 15}}));
    NoteDialogValues values;
    values.pDuration = &stem;
    values.pStem = &stem;
    int nShown = 0;
    bool bDontUse = false;
    bool bSliderEnabled = true;
    ASSERT_EQ(Run(values, [&](CDialog& dialog) {
                  SelectTab(dialog, "Accents");
                  Click(dialog, "btnBackToDefault");
                  nShown = Child<QSpinBox>(dialog, "spinBox")->value();
                  bDontUse = Child<QCheckBox>(dialog, "dontuse")->isChecked();
                  bSliderEnabled = Child<QWidget>(dialog, "slider1")->isEnabled();
                  // The reset leaves the page alone. The page keeps what btnBackToDefault loaded,
                  // so OK still returns 168 in params[3] while setting 1065 is back at 15.
                  Click(dialog, "btnResetDefaults");
              }),
              IDOK);
    EXPECT_EQ(nShown, 140);
    EXPECT_TRUE(bDontUse);
    EXPECT_FALSE(bSliderEnabled);
    EXPECT_EQ(values.params[3].nValue, 0x80 | 40);
    EXPECT_EQ(m_settings.App().GetSettingInt(1065), 15) << "reset writes the factory default at once";
}

// An amount the exchange refuses keeps the dialog open and writes no
// setting, though "Apply these settings for all future files." is ticked.
TEST_F(StemPropDlgTest, AnAmountThatIsNoNumberWritesNoFutureFilesSetting)
{
    CStemChunk stem(1, 4, 0);
    stem.SetMarks(Marks({{1, -1}, {11, 30}}));
    NoteDialogValues values;
    values.pDuration = &stem;
    values.pStem = &stem;
    // The prompt of the refused number, if one is shown, is answered.
    const MessageBoxAnswerHook oldBox =
        SetMessageBoxAnswerHook([](QMessageBox&) { return static_cast<int>(QMessageBox::Ok); });
    AnswerScope answer([&](CDialog& dialog) {
        SelectTab(dialog, "Tenuto");
        SetAmount(dialog, 140);
        Click(dialog, "applytoall2");
        // An emptied field: the spin box takes it while editing.
        Child<QSpinBox>(dialog, "spinBox")->findChild<QLineEdit*>()->setText("");
        Press(dialog, QDialogButtonBox::Ok);
        // This Cancel decides the result: had the OK before it been accepted, the dialog would
        // have ended with IDOK. The setting must then still read the 30 from SetUp(), not the 40
        // that an amount of 140 would store.
        Press(dialog, QDialogButtonBox::Cancel);
    });
    EXPECT_EQ(RunNoteDialog(values), IDCANCEL);
    // The earlier hook goes back once the dialog has closed, so that later tests do not have their
    // message boxes answered by this lambda.
    SetMessageBoxAnswerHook(oldBox);
    // The refused OK left the dialog to Cancel.
    EXPECT_EQ(m_settings.App().GetSettingInt(1064), 30);
}
