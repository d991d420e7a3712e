// Applying a document's preferences refreshes the score of the active score
// view: its playback styles and the measure lengths of its MIDI systems.
#include "LayoutDialogs/PropertiesManagerDlg.h"

#include "Score/Pagging/ScoreWindow/ScoreWindowFixture.h"

#include "IO/Document/ScoreDocumentCommands.h"
#include "IO/DocumentProperties.h"
#include "MIDI/Conversion/MidiPerformanceGroups.h"
#include "IO/Document/ScoreMidiConversionScope.h"
#include "MIDI/MidiStylesGroup.h"
#include "MIDI/MidiSystem.h"
#include "Score/Pagging/ScoreWindow/Brevisto4ViewCommands.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>

#include <functional>

namespace {

using namespace bv;

class PreferencesApplyTest : public scoreviewtest::ScoreWindowTest
{
protected:
    void SetUp() override
    {
        ScoreWindowTest::SetUp();
        if (!Started())
            return;
        m_oldFactory = SetPropertiesManagerDialogFactory({});
        m_oldPainter = SetPropertyColorSwatchPainter({});
        InstallPropertiesManagerDialog();
        m_oldCommands = GetScoreDocumentCommandHooks();
        ScoreDocumentCommandHooks hooks = m_oldCommands;
        hooks.newSwingStyle = &NewSwingStyle;
        hooks.newRandomStyle = &NewRandomStyle;
        SetScoreDocumentCommandHooks(hooks);
        // Scores build their MIDI systems through the program's conversion.
        m_pConversion = std::make_unique<scoredoctest::ScoreMidiConversionScope>();
    }
    void TearDown() override
    {
        if (Started()) {
            SetDoModalAnswerHook({});
            m_pConversion.reset();
            SetScoreDocumentCommandHooks(m_oldCommands);
            SetPropertyColorSwatchPainter(m_oldPainter);
            SetPropertiesManagerDialogFactory(m_oldFactory);
        }
        ScoreWindowTest::TearDown();
    }

    // The view's Document Preferences command with the action in place of
    // the user.
    void RunDocumentPreferences(CBrevisto4View& view, const std::function<void(CDialogPropertiesManager&)>& act)
    {
        SetDoModalAnswerHook([act](CDialog& dialog) {
            auto* pManager = dynamic_cast<CDialogPropertiesManager*>(&dialog);
            ASSERT_NE(pManager, nullptr);
            act(*pManager);
        });
        ScoreViewCommands::DocumentPreferences(view, 35024);
        SetDoModalAnswerHook({});
    }

    static QWidget* Child(CDialogPropertiesManager& d, const char* pszName)
    {
        QWidget* pWidget = d.GetDialogWidget()->findChild<QWidget*>(QString::fromLatin1(pszName));
        EXPECT_NE(pWidget, nullptr) << pszName;
        return pWidget;
    }
    static void Apply(CDialogPropertiesManager& d)
    {
        static_cast<QDialogButtonBox*>(Child(d, "buttonBox"))->button(QDialogButtonBox::Apply)->click();
    }

    // MIDI systems of the score's bars, and how many take their length from
    // the time signature.
    static std::pair<int, int> LockedMidiSystems(CScore& score)
    {
        int nSystems = 0;
        int nLocked = 0;
        for (int p = 0; p < score.GetPartCount(); ++p) {
            CSystemManager* pGrid = score.GetPart(p)->GetManager();
            for (int i = 0; i < pGrid->GetSystemCount(); ++i) {
                if (CMidiSystem* pMidi = pGrid->GetSystem(i)->GetMidiSystem()) {
                    ++nSystems;
                    nLocked += pMidi->IsLengthFromTimeSignature() ? 1 : 0;
                }
            }
        }
        return {nSystems, nLocked};
    }

    PropertiesManagerDialogFactory m_oldFactory;
    PropertyColorSwatchPainter m_oldPainter;
    ScoreDocumentCommandHooks m_oldCommands;
    std::unique_ptr<scoredoctest::ScoreMidiConversionScope> m_pConversion;
};

TEST_F(PreferencesApplyTest, SwingAndMeasureLengthsFollowEveryApplyOfTheActiveDocument)
{
    Window w = OpenNew("IDR_ST_SYSTEM_PIANO");
    ASSERT_TRUE(w.IsOpen());
    // The main window's active score view is the one refreshed.
    const PropertiesManagerServices oldServices = SetPropertiesManagerServices({});
    CMidiStylesGroup& styles = w.pDoc->GetMidi()->GetStyles();
    const std::pair<int, int> before = LockedMidiSystems(*w.pDoc->GetScore());
    ASSERT_GT(before.first, 0);
    ASSERT_EQ(before.second, before.first) << "new bars keep to their time signature";

    RunDocumentPreferences(*w.pScore, [&](CDialogPropertiesManager& d) {
        EXPECT_TRUE(d.IsDocumentDialog());
        auto* pSwing = static_cast<QCheckBox*>(Child(d, "checkBoxSwingPairs"));
        pSwing->setChecked(true);
        Apply(d);
        Apply(d);
        EXPECT_EQ(styles.GetStyleCount(), 1);
        EXPECT_NE(styles.FindStyle(MIDIGROUP_STYLE_SWING), nullptr);
        pSwing->setChecked(false);
        Apply(d);
        EXPECT_EQ(styles.FindStyle(MIDIGROUP_STYLE_SWING), nullptr);

        static_cast<QComboBox*>(Child(d, "comboBoxTimeSignature"))->setCurrentIndex(1);
        Apply(d);
        EXPECT_EQ(LockedMidiSystems(*w.pDoc->GetScore()).second, 0) << "every measure as written";
        static_cast<QComboBox*>(Child(d, "comboBoxTimeSignature"))->setCurrentIndex(0);
        static_cast<QDialogButtonBox*>(Child(d, "buttonBox"))->button(QDialogButtonBox::Ok)->click();
    });
    EXPECT_EQ(LockedMidiSystems(*w.pDoc->GetScore()), before);
    EXPECT_EQ(w.pDoc->GetOptionInt(docprop::kLockToTimeSignature), 0);
    SetPropertiesManagerServices(oldServices);
}

} // namespace
