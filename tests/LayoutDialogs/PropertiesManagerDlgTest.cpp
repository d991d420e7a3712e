// The preferences dialog over the program's and a document's option sets:
// the binding of every kind of item, the units and autosave rules, Apply,
// Cancel, Restore Defaults, the language, the colours and the dynamics.
#include "LayoutDialogs/PreferencesFixture.h"

#include "BVQtWidgets.h"
#include "WinApi/TextEncoding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>

#include <algorithm>

namespace {

using namespace bv;
using prefstest::PreferencesTest;

const CRect kNoRect(0, 0, 10, 10);

bool IsInstalledFamily(const char* pszFace)
{
    FontFamilyList families;
    families.Load();
    const auto& list = families.Families();
    return std::find(list.begin(), list.end(), CString(pszFace)) != list.end();
}

QColor SwatchColor(QWidget* pSwatch)
{
    return pSwatch ? pSwatch->palette().color(QPalette::Window) : QColor();
}

// One item of each kind and type on pages that carry their widgets.
TEST_F(PreferencesTest, EveryKindOfItemIsLoadedSavedAndStopsAtAValueThatDoesNotParse)
{
    IPropertiesOwner owner;
    owner.CreateOptionSet(false);
    owner.BeginPropertyPage(kPageAutosave);
    owner.RegisterInt(112, false, 2); // two radio buttons, value 2
    owner.AddRadioButton(0, kNoRect, 1, 0);
    owner.AddRadioButton(0, kNoRect, 1, 1);
    owner.BeginPropertyPage(kPageScoreSymbols);
    owner.RegisterString(8213, false, CString("zzz"), false);
    owner.AddComboBoxText({CString("one"), CString("two")}, kNoRect, 1, 0);
    owner.BeginPropertyPage(kPageSystems);
    owner.RegisterInt(8242, false, 5);
    owner.AddEdit(kNoRect, 1, 0, 0, 0, nullptr, 0);
    owner.BeginPropertyPage(kPagePageNumbers);
    owner.RegisterInt(8244, false, 7); // out of its three entries
    owner.AddComboBoxText({CString("a"), CString("b"), CString("c")}, kNoRect, 1, 0);
    owner.RegisterInt(8300, false, 42);
    owner.AddEdit(kNoRect, 1, PROPCTRL_SPIN, 1, 10000, nullptr, 0);
    owner.BeginPropertyPage(kPagePlayback);
    owner.RegisterInt(8324, false, 50);
    owner.AddSlider(kNoRect, 1, 100, 1, 1, &kNoRect, "%d%%");

    const int nCode = Run(owner, false, [this](CDialogPropertiesManager& d) {
        auto* pMins = Find<QRadioButton>(d, "radioBtnEveryMins");
        auto* pActions = Find<QRadioButton>(d, "radioBtnEveryActions");
        auto* pFace = Find<QComboBox>(d, "cbFontName");
        auto* pShow = Find<QComboBox>(d, "cbShow");
        auto* pStart = Find<QLineEdit>(d, "lineEditStartNumber");
        auto* pPageNumber = Find<BVQtSpinBox>(d, "spinBoxBeginningPageNum");
        if (!pMins || !pActions || !pFace || !pShow || !pStart || !pPageNumber)
            return;
        EXPECT_FALSE(pMins->isChecked());
        EXPECT_FALSE(pActions->isChecked());
        EXPECT_EQ(pFace->currentText(), "one") << "no match: the first entry";
        EXPECT_EQ(pShow->currentIndex(), 0) << "out of range: the first entry";
        EXPECT_EQ(pStart->text(), "5");
        EXPECT_EQ(pPageNumber->value(), 42);
        EXPECT_EQ(Find<QLabel>(d, "labelStartTime")->text(), "50%");

        pPageNumber->setValue(77);
        pStart->setText("abc");
        Press(d, QDialogButtonBox::Ok);
        EXPECT_EQ(m_boxes, std::vector<std::string>{"Please enter an integer"});
        EXPECT_TRUE(IsOpen(d)) << "OK keeps the dialog open";

        // Apply commits what was exchanged before the bad value.
        Press(d, QDialogButtonBox::Apply);
        EXPECT_EQ(m_boxes.size(), 2u);
        PropertySet& set = *d.GetPropertySet();
        EXPECT_EQ(set.GetInt(112), 2) << "no button checked: the count of buttons";
        EXPECT_STREQ(set.GetString(8213), "one");
        EXPECT_EQ(set.GetInt(8244), 7) << "after the bad value: not exchanged";
        EXPECT_EQ(set.GetInt(8300), 42);

        pStart->setText("9");
        Press(d, QDialogButtonBox::Apply);
        EXPECT_EQ(set.GetInt(8242), 9);
        EXPECT_EQ(set.GetInt(8244), 0);
        EXPECT_EQ(set.GetInt(8300), 77) << "the typed value";
        EXPECT_EQ(set.GetInt(8324), 50);
        Press(d, QDialogButtonBox::Cancel);
    });
    EXPECT_EQ(nCode, 2);
    EXPECT_EQ(owner.GetOptionInt(8300), 77) << "Cancel keeps what Apply committed";
}

TEST_F(PreferencesTest, UnitsConvertTheCalibrationAndTheAutosaveRuleEnablesItsCounts)
{
    RunProgram([this](CDialogPropertiesManager& d) {
        auto* pUnits = Find<QComboBox>(d, "cbPageUnits");
        auto* pLength = Find<QLineEdit>(d, "lineEditLength");
        auto* pMinutes = Find<BVQtSpinBox>(d, "spinBoxSaveEveryMins");
        auto* pActions = Find<BVQtSpinBox>(d, "spinBoxSaveEveryActions");
        if (!pUnits || !pLength || !pMinutes || !pActions)
            return;
        EXPECT_EQ(pUnits->currentText(), "inches");
        EXPECT_EQ(pLength->text(), "4.30");
        EXPECT_TRUE(Find<QRadioButton>(d, "radioBtnEveryMins")->isChecked());
        EXPECT_EQ(pMinutes->value(), 5);
        EXPECT_TRUE(pMinutes->isEnabled());
        EXPECT_EQ(pActions->value(), 30);
        EXPECT_FALSE(pActions->isEnabled());

        pUnits->setCurrentIndex(1);
        EXPECT_EQ(pLength->text(), "10.92");
        pUnits->setCurrentIndex(0);
        EXPECT_EQ(pLength->text(), "4.30");
        pUnits->setCurrentIndex(1);

        Find<QRadioButton>(d, "radioBtnEveryActions")->click();
        EXPECT_FALSE(pMinutes->isEnabled());
        EXPECT_TRUE(pActions->isEnabled());
        Find<QRadioButton>(d, "radioBtnWhatIsFirst")->click();
        EXPECT_TRUE(pMinutes->isEnabled());
        EXPECT_TRUE(pActions->isEnabled());
        Press(d, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(m_app->GetOptionInt(48), 1);
    EXPECT_DOUBLE_EQ(m_app->GetOptionDouble(49), 10.92);
    EXPECT_EQ(ProfileSetting(0x31), 1092);
    EXPECT_EQ(ProfileSetting(48), 1);
    EXPECT_EQ(m_app->GetOptionInt(112), 2) << "the rule of its own button";

    RunProgram([this](CDialogPropertiesManager& d) {
        EXPECT_TRUE(Find<QRadioButton>(d, "radioBtnWhatIsFirst")->isChecked());
        Find<QComboBox>(d, "cbPageUnits")->setCurrentIndex(0);
        EXPECT_EQ(Find<QLineEdit>(d, "lineEditLength")->text(), "4.30");
        Press(d, QDialogButtonBox::Cancel);
    });
    EXPECT_EQ(m_app->GetOptionInt(48), 1);
    EXPECT_EQ(ProfileSetting(0x31), 1092);
}

TEST_F(PreferencesTest, ApplyCommitsCancelKeepsItAndTheLanguageAsksForARestartOnce)
{
    RunProgram([this](CDialogPropertiesManager& d) {
        EXPECT_EQ(d.GetDialogWidget()->windowTitle(), "Program Preferences");
        Find<QComboBox>(d, "cbPartNames")->setCurrentIndex(0);
        Find<QComboBox>(d, "comboBoxLanguage")->setCurrentText("Deutsch");
        Press(d, QDialogButtonBox::Apply);
        EXPECT_EQ(m_boxes, std::vector<std::string>{"The language change will take effect after restart."});
        Press(d, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(m_boxes.size(), 1u) << "OK after the change asks nothing";
    EXPECT_EQ(m_app->GetLanguageManager()->GetCurrentLanguage(), QLocale::German);
    EXPECT_EQ(m_app->GetOptionInt(8240), 0);

    RunProgram([](CDialogPropertiesManager& d) {
        EXPECT_EQ(Find<QComboBox>(d, "comboBoxLanguage")->currentText(), "Deutsch");
        Find<QComboBox>(d, "cbPartNames")->setCurrentIndex(3);
        Press(d, QDialogButtonBox::Apply);
        Press(d, QDialogButtonBox::Cancel);
    });
    EXPECT_EQ(m_app->GetOptionInt(8240), 3);
    EXPECT_EQ(ProfileSetting(8240), 3);
}

TEST_F(PreferencesTest, ADocumentsDialogListsItsPagesAndRestoresTheProgramWideValues)
{
    // The program-wide page numbering: all pages.
    m_app->SetOptionInt(8244, 0);
    m_app->GetOptionSet()->SaveAllToRegistry();
    std::unique_ptr<IPropertiesOwner> pDoc = NewDocumentOptions();
    pDoc->SetOptionInt(8244, 1);
    pDoc->SetOptionInt(8208, 2);
    const int nCode = Run(*pDoc, true, [](CDialogPropertiesManager& d) {
        EXPECT_EQ(d.GetDialogWidget()->windowTitle(), "Document Preferences");
        EXPECT_EQ(ListedTitles(d), (std::vector<std::string>{"Text symbols", "Systems", "Score symbols",
                                                             "Page numbers", "Playback"}));
        auto* pShow = Find<QComboBox>(d, "cbShow");
        auto* pAngle = Find<QComboBox>(d, "cbTripletAngle");
        EXPECT_EQ(pShow->currentText(), "Without first page");
        EXPECT_EQ(pAngle->currentText(), "Round");
        Press(d, QDialogButtonBox::RestoreDefaults);
        EXPECT_EQ(pShow->currentText(), "All pages") << "the profile's value";
        EXPECT_EQ(pAngle->currentText(), "Flat") << "the factory default";
        Press(d, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(nCode, 1);
    EXPECT_EQ(pDoc->GetOptionInt(8244), 0);
    EXPECT_EQ(pDoc->GetOptionInt(8208), 0);

    // The program's own dialog restores the factory defaults.
    RunProgram([](CDialogPropertiesManager& d) {
        EXPECT_EQ(ListedTitles(d),
                  (std::vector<std::string>{"User Interface", "Page Type & Printing", "Units & zoom", "Color settings",
                                            "Midi", "Autosave", "Notifications", "Scanning", "MP3 Export",
                                            "Dynamics", "Systems", "Score symbols", "Page numbers"}));
        auto* pShow = Find<QComboBox>(d, "cbShow");
        EXPECT_EQ(pShow->currentText(), "All pages");
        Press(d, QDialogButtonBox::RestoreDefaults);
        EXPECT_EQ(pShow->currentText(), "None");
        Press(d, QDialogButtonBox::Cancel);
    });
    EXPECT_EQ(m_app->GetOptionInt(8244), 0);
}

TEST_F(PreferencesTest, AChosenColourShowsAtOnceAndGoesWithCancel)
{
    RunProgram([this](CDialogPropertiesManager& d) {
        QWidget* pSwatch = Find<QWidget>(d, "color2Voice");
        EXPECT_EQ(SwatchColor(pSwatch), QColor(204, 0, 0));
        EXPECT_EQ(SwatchColor(Find<QWidget>(d, "colorChannel5")), QColor(0, 255, 255)) << "channel 5 cyan";
        m_chosenColor = QColor(10, 20, 30);
        Find<QPushButton>(d, "btn2Voice")->click();
        EXPECT_EQ(m_nColorDialogs, 1);
        EXPECT_EQ(SwatchColor(pSwatch), QColor(10, 20, 30));
        // A cancelled colour dialog changes nothing.
        m_chosenColor = QColor();
        Find<QPushButton>(d, "btn2Voice")->click();
        EXPECT_EQ(SwatchColor(pSwatch), QColor(10, 20, 30));
        Press(d, QDialogButtonBox::Cancel);
    });
    EXPECT_EQ(m_app->GetOptionDword(1555), 0x0000CCu);

    RunProgram([this](CDialogPropertiesManager& d) {
        QWidget* pSwatch = Find<QWidget>(d, "color2Voice");
        m_chosenColor = QColor(10, 20, 30);
        Find<QPushButton>(d, "btn2Voice")->click();
        Press(d, QDialogButtonBox::RestoreDefaults);
        EXPECT_EQ(SwatchColor(pSwatch), QColor(204, 0, 0));
        m_chosenColor = QColor(1, 2, 3);
        Find<QPushButton>(d, "btnChannel16")->click();
        EXPECT_EQ(SwatchColor(Find<QWidget>(d, "colorChannel16")), QColor(1, 2, 3));
        Press(d, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(m_app->GetOptionDword(1299), 0x030201u);
    EXPECT_EQ(m_app->GetOptionDword(1555), 0x0000CCu);
}

TEST_F(PreferencesTest, HairpinsKeepTheirOrderAndHiddenSettingsAndFacesSurviveOk)
{
    m_app->SetOptionInt(1028, 180);
    m_app->SetOptionInt(1029, 100);
    RunProgram([](CDialogPropertiesManager& d) {
        auto* pCrescStart = Find<QSpinBox>(d, "spinBoxCrescendoStart");
        auto* pCrescEnd = Find<QSpinBox>(d, "spinBoxCrescendoEnd");
        auto* pDecStart = Find<QSpinBox>(d, "spinBoxDecrescendoStart");
        auto* pDecEnd = Find<QSpinBox>(d, "spinBoxDecrescendoEnd");
        EXPECT_EQ(pCrescStart->value(), 180) << "a stored pair opens as stored";
        EXPECT_EQ(pCrescEnd->value(), 100);
        EXPECT_EQ(pCrescStart->minimum(), 10);
        EXPECT_EQ(pCrescStart->maximum(), 200);
        pCrescEnd->setValue(130);
        EXPECT_EQ(pCrescStart->value(), 130);
        pCrescStart->setValue(150);
        EXPECT_EQ(pCrescEnd->value(), 150);
        pDecEnd->setValue(140);
        EXPECT_EQ(pDecStart->value(), 140);
        pDecStart->setValue(50);
        EXPECT_EQ(pDecEnd->value(), 50);
        EXPECT_FALSE(Find<QSpinBox>(d, "spinBoxHidden")->isVisibleTo(d.GetDialogWidget()));
        Press(d, QDialogButtonBox::Ok);
    });
    for (UINT nId : {1031u, 1032u, 1033u})
        EXPECT_EQ(m_app->GetOptionInt(nId), 0) << nId;
    EXPECT_EQ(m_app->GetOptionInt(1028), 150);
    EXPECT_EQ(m_app->GetOptionInt(1023), 50);
    EXPECT_STREQ(m_app->GetOptionString(8213), "Times New Roman") << "the octave-sign face";

    // A document's faces: an absent family stays what it was.
    std::unique_ptr<IPropertiesOwner> pDoc = NewDocumentOptions();
    auto* pTuplets = static_cast<CPropertyItem_string*>(pDoc->GetOptionSet()->Find(8262));
    pTuplets->m_strCurrent = "No Such Family 7";
    Run(*pDoc, true, [](CDialogPropertiesManager& d) {
        auto* pCombo = Find<QComboBox>(d, "comboBoxTuplets");
        EXPECT_EQ(pCombo->currentIndex(), 0);
        EXPECT_EQ(pCombo->currentText(), "No Such Family 7");
        Press(d, QDialogButtonBox::RestoreDefaults);
        EXPECT_EQ(pCombo->currentText(), "Times New Roman");
        Press(d, QDialogButtonBox::Ok);
    });
    EXPECT_STREQ(pDoc->GetOptionString(8262), "Times New Roman");
    EXPECT_STREQ(pDoc->GetOptionString(8256), "Times New Roman");
    EXPECT_STREQ(pDoc->GetOptionString(8293), "Arial");
    EXPECT_STREQ(NewDocumentOptions()->GetOptionString(8213), "Times New Roman");
    if (!IsInstalledFamily("Times New Roman"))
        SUCCEED() << "Times New Roman is not installed: kept as an extra entry";
}

// A file path shown in an edit with its "Browse" button at id + 1: a chosen
// file becomes the pending path, a cancelled choice keeps it.
TEST_F(PreferencesTest, BrowseTakesAChosenPathAndACancelledOneKeepsThePath)
{
    IPropertiesOwner owner;
    owner.CreateOptionSet(false);
    owner.BeginPropertyPage(kPageSystems);
    owner.GetRegistrar().AddItem(new CPropertyItem_filepath(8242));
    static_cast<CPropertyItem_string*>(owner.GetOptionSet()->Find(8242))->m_strCurrent = "/old/plugin.so";
    owner.AddEdit(kNoRect, 1, 0, 0, 0, nullptr, 0);
    std::vector<QString> filters;
    QString answer;
    const FileDialogAnswerHook old = SetFileDialogAnswerHook([&](FileDialogRequest& request) {
        filters.push_back(request.selectedFilter);
        if (!answer.isEmpty())
            request.chosen = QStringList{answer};
    });
    Run(owner, false, [&](CDialogPropertiesManager& d) {
        auto* pEdit = Find<QLineEdit>(d, "lineEditStartNumber");
        EXPECT_EQ(pEdit->text(), "/old/plugin.so");
        d.OnPropertyCommand(8243); // the companion of 8242
        EXPECT_EQ(pEdit->text(), "/old/plugin.so") << "cancelled: the path stays";
        answer = "/new/plugin.so";
        d.OnPropertyCommand(8243);
        EXPECT_EQ(pEdit->text(), "/new/plugin.so");
        Press(d, QDialogButtonBox::Ok);
    });
    SetFileDialogAnswerHook(old);
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_TRUE(filters[0].startsWith("VST plugins")) << filters[0].toStdString();
    EXPECT_STREQ(static_cast<CPropertyItem_string*>(owner.GetOptionSet()->Find(8242))->m_strCurrent,
                 "/new/plugin.so");
}

} // namespace
