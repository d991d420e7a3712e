// Every page's bound widgets carry the control id and kind of their
// setting, the BVQtSpinBoxes' line edits one id below their spins.
#include "LayoutDialogs/PreferencesFixture.h"

#include "BVQtWidgets.h"

#include <QLineEdit>

namespace {

using namespace bv;
using prefstest::PreferencesTest;

struct BoundWidget
{
    int nPage;
    const char* pszObject;
    int nId;
    const char* pszKind;
};

const BoundWidget kBoundWidgets[] = {
    {kPageUnitsZoom, "cbPageUnits", 48, "Comb"},
    {kPageUnitsZoom, "lineEditLength", 49, "Edit"},
    {kPageAutosave, "radioBtnEveryMins", 112, "RBut"},
    {kPageAutosave, "radioBtnEveryActions", 113, "RBut"},
    {kPageAutosave, "radioBtnWhatIsFirst", 114, "RBut"},
    {kPageAutosave, "radioBtnNever", 115, "RBut"},
    {kPageAutosave, "spinBoxSaveEveryMins", 117, "Spin"},
    {kPageAutosave, "spinBoxSaveEveryActions", 119, "Spin"},
    {kPageColors, "btnDefColor", 1552, "Bton"},
    {kPageColors, "colorDefColor", 17936, "StCr"},
    {kPageColors, "btnError", 1553, "Bton"},
    {kPageColors, "colorError", 17937, "StCr"},
    {kPageColors, "btn1Voice", 1554, "Bton"},
    {kPageColors, "color1Voice", 17938, "StCr"},
    {kPageColors, "btn2Voice", 1555, "Bton"},
    {kPageColors, "color2Voice", 17939, "StCr"},
    {kPageColors, "btn3Voice", 1556, "Bton"},
    {kPageColors, "color3Voice", 17940, "StCr"},
    {kPageColors, "btn4Voice", 1557, "Bton"},
    {kPageColors, "color4Voice", 17941, "StCr"},
    {kPageColors, "btnHiddenSymbol", 1558, "Bton"},
    {kPageColors, "colorHiddenSymbol", 17942, "StCr"},
    {kPageColors, "btnMargins", 1569, "Bton"},
    {kPageColors, "colorMargins", 17953, "StCr"},
    {kPageColors, "btnSlurs", 1570, "Bton"},
    {kPageColors, "colorSlurs", 17954, "StCr"},
    {kPageColors, "btn1HiddenVoice", 1559, "Bton"},
    {kPageColors, "color1HiddenVoice", 17943, "StCr"},
    {kPageColors, "btn2HiddenVoice", 1560, "Bton"},
    {kPageColors, "color2HiddenVoice", 17944, "StCr"},
    {kPageColors, "btn3HiddenVoice", 1562, "Bton"},
    {kPageColors, "color3HiddenVoice", 17946, "StCr"},
    {kPageColors, "btn4HiddenVoice", 1563, "Bton"},
    {kPageColors, "color4HiddenVoice", 17947, "StCr"},
    {kPageColors, "btnSelected", 1564, "Bton"},
    {kPageColors, "colorSelected", 17948, "StCr"},
    {kPageColors, "btnSelectedMeasure", 1568, "Bton"},
    {kPageColors, "colorSelectedMeasure", 17952, "StCr"},
    {kPageColors, "btnHighlighted", 1565, "Bton"},
    {kPageColors, "colorHighlighted", 17949, "StCr"},
    {kPageColors, "btnHighlightedEvent", 1567, "Bton"},
    {kPageColors, "colorHighlightedEvent", 17951, "StCr"},
    {kPageColors, "btnEnfBackground", 1566, "Bton"},
    {kPageColors, "colorEnfBackground", 17950, "StCr"},
    {kPageColors, "btnImageBackground", 1561, "Bton"},
    {kPageColors, "colorImageBackground", 17945, "StCr"},
    {kPageColors, "chBoxPrintColors", 1539, "CBox"},
    {kPageChordSymbols, "comboBoxAppearance", 8194, "Comb"},
    {kPageChordSymbols, "checkBoxLongTonalityNames", 8196, "CBox"},
    {kPageChordSymbols, "lineEditGuitarScale", 8203, "Edit"},
    {kPageChordSymbols, "spinBoxGuitarScale", 8204, "Spin"},
    {kPageChordSymbols, "comboBoxFontName", 8197, "Comb"},
    {kPageChordSymbols, "btnColor", 8193, "Bton"},
    {kPageChordSymbols, "colorFrame", 24577, "StCr"},
    {kPageChordSymbols, "checkBoxBold", 8200, "CBox"},
    {kPageChordSymbols, "checkBoxItalic", 8198, "CBox"},
    {kPageChordSymbols, "lineEditSize", 8201, "Edit"},
    {kPageChordSymbols, "spinBoxSize", 8202, "Spin"},
    {kPageDynamics, "spinBoxCrescendoStart", 1028, "Spin"},
    {kPageDynamics, "spinBoxCrescendoEnd", 1029, "Spin"},
    {kPageDynamics, "spinBoxDecrescendoStart", 1024, "Spin"},
    {kPageDynamics, "spinBoxDecrescendoEnd", 1023, "Spin"},
    {kPageDynamics, "spinBoxHidden", 1031, "Spin"},
    {kPageDynamics, "spinBoxCresc", 1032, "Spin"},
    {kPageDynamics, "spinBoxDecresc", 1033, "Spin"},
    {kPageDynamics, "spinBoxPPP", 1034, "Spin"},
    {kPageDynamics, "spinBoxPP", 1035, "Spin"},
    {kPageDynamics, "spinBoxP", 1036, "Spin"},
    {kPageDynamics, "spinBoxMP", 1037, "Spin"},
    {kPageDynamics, "spinBoxMF", 1038, "Spin"},
    {kPageDynamics, "spinBoxF", 1039, "Spin"},
    {kPageDynamics, "spinBoxFF", 1040, "Spin"},
    {kPageDynamics, "spinBoxFFF", 1041, "Spin"},
    {kPageDynamics, "spinBoxSFP", 1042, "Spin"},
    {kPageDynamics, "spinBoxSFZ", 1043, "Spin"},
    {kPageDynamics, "spinBoxPPPP", 1044, "Spin"},
    {kPageDynamics, "spinBoxFFFF", 1045, "Spin"},
    {kPageDynamics, "spinBoxFP", 1046, "Spin"},
    {kPageMidi, "cb1part1staff", 1872, "Comb"},
    {kPageMidi, "cb2part1staff", 1873, "Comb"},
    {kPageMidi, "cb2part2staff", 1874, "Comb"},
    {kPageMidi, "cb3part1staff", 1875, "Comb"},
    {kPageMidi, "cb3part2staff", 1876, "Comb"},
    {kPageMidi, "cb3part3staff", 1877, "Comb"},
    {kPageMidi, "cb4part1staff", 1878, "Comb"},
    {kPageMidi, "cb4part2staff", 1879, "Comb"},
    {kPageMidi, "cb4part3staff", 1880, "Comb"},
    {kPageMidi, "cb4part4staff", 1881, "Comb"},
    {kPageMidi, "btnChannel1", 1284, "Bton"},
    {kPageMidi, "colorChannel1", 17668, "StCr"},
    {kPageMidi, "btnChannel2", 1285, "Bton"},
    {kPageMidi, "colorChannel2", 17669, "StCr"},
    {kPageMidi, "btnChannel3", 1286, "Bton"},
    {kPageMidi, "colorChannel3", 17670, "StCr"},
    {kPageMidi, "btnChannel4", 1287, "Bton"},
    {kPageMidi, "colorChannel4", 17671, "StCr"},
    {kPageMidi, "btnChannel5", 1288, "Bton"},
    {kPageMidi, "colorChannel5", 17672, "StCr"},
    {kPageMidi, "btnChannel6", 1289, "Bton"},
    {kPageMidi, "colorChannel6", 17673, "StCr"},
    {kPageMidi, "btnChannel7", 1290, "Bton"},
    {kPageMidi, "colorChannel7", 17674, "StCr"},
    {kPageMidi, "btnChannel8", 1291, "Bton"},
    {kPageMidi, "colorChannel8", 17675, "StCr"},
    {kPageMidi, "btnChannel9", 1292, "Bton"},
    {kPageMidi, "colorChannel9", 17676, "StCr"},
    {kPageMidi, "btnChannel10", 1293, "Bton"},
    {kPageMidi, "colorChannel10", 17677, "StCr"},
    {kPageMidi, "btnChannel11", 1294, "Bton"},
    {kPageMidi, "colorChannel11", 17678, "StCr"},
    {kPageMidi, "btnChannel12", 1295, "Bton"},
    {kPageMidi, "colorChannel12", 17679, "StCr"},
    {kPageMidi, "btnChannel13", 1296, "Bton"},
    {kPageMidi, "colorChannel13", 17680, "StCr"},
    {kPageMidi, "btnChannel14", 1297, "Bton"},
    {kPageMidi, "colorChannel14", 17681, "StCr"},
    {kPageMidi, "btnChannel15", 1298, "Bton"},
    {kPageMidi, "colorChannel15", 17682, "StCr"},
    {kPageMidi, "btnChannel16", 1299, "Bton"},
    {kPageMidi, "colorChannel16", 17683, "StCr"},
    {kPageMp3Export, "comboBoxChanneling", 8368, "Comb"},
    {kPageMp3Export, "comboBoxBitrate", 8369, "Comb"},
    {kPageMp3Export, "comboBoxQuality", 8370, "Comb"},
    {kPageMp3Export, "spinBoxGain", 8371, "SpiD"},
    {kPageNotifications, "cbOnBtnSelected", 769, "Comb"},
    {kPageNotifications, "chBoxShowWarning", 770, "CBox"},
    {kPageNotifications, "chBoxShowPasteOptions", 80, "CBox"},
    {kPageNotifications, "chBoxShowNotification", 1061, "CBox"},
    {kPageNotifications, "chBoxNotifyOnChangingStaff", 1063, "CBox"},
    {kPageNotifications, "cbWriteMidi", 1442, "Comb"},
    {kPageNotifications, "chBoxAskAboutMidiFormat", 1443, "CBox"},
    {kPageNotifications, "chBoxWarnWhileMovingVoice", 81, "CBox"},
    {kPagePageNumbers, "cbShow", 8244, "Comb"},
    {kPagePageNumbers, "cbHorizontalPos", 8245, "Comb"},
    {kPagePageNumbers, "cbVerticalPos", 8246, "Comb"},
    {kPagePageNumbers, "spinBoxBeginningPageNum", 8301, "Spin"},
    {kPagePageType, "cbPageType", 50, "Comb"},
    {kPagePageType, "cbPageOrientation", 51, "Comb"},
    {kPagePlayback, "comboBoxTimeSignature", 8321, "Comb"},
    {kPagePlayback, "checkBoxSwingPairs", 8322, "CBox"},
    {kPagePlayback, "checkBoxModifyRandomly", 8323, "CBox"},
    {kPagePlayback, "sliderStartTime", 8324, "Slid"},
    {kPagePlayback, "labelStartTime", 8325, "STTC"},
    {kPagePlayback, "sliderVelocity", 8326, "Slid"},
    {kPagePlayback, "labelVelocity", 8327, "STTC"},
    {kPagePlayback, "checkApplyDynamics", 8388, "CBox"},
    {kPageScanning, "btnSelectScanner", 217, "Bton"},
    {kPageScoreSymbols, "cbTripletAngle", 8208, "Comb"},
    {kPageScoreSymbols, "chBoxInsideBracket", 8209, "CBox"},
    {kPageScoreSymbols, "cbFontName", 8213, "Comb"},
    {kPageScoreSymbols, "spinBoxOctavasSize", 8215, "Spin"},
    {kPageScoreSymbols, "chBoxOverlapNotes", 8225, "CBox"},
    {kPageSystems, "cbPartNames", 8240, "Comb"},
    {kPageSystems, "chBoxNumberFirstMeasure", 8241, "CBox"},
    {kPageSystems, "lineEditStartNumber", 8242, "Edit"},
    {kPageSystems, "cbMeasureAppearance", 8243, "Comb"},
    {kPageSystems, "cbShowClefs", 8254, "Comb"},
    {kPageSystems, "cbLyricAppearance", 8247, "Comb"},
    {kPageSystems, "cbLineStyle", 8248, "Comb"},
    {kPageSystems, "checkBoxMeasureWidths", 8352, "CBox"},
    {kPageSystems, "chBoxMinimizeReformating", 8251, "CBox"},
    {kPageSystems, "chBoxDisplayRhythmicErr", 8252, "CBox"},
    {kPageSystems, "chBoxAutotuplets", 8253, "CBox"},
    {kPageTextSymbols, "comboBoxMultimeasureRests", 8256, "Comb"},
    {kPageTextSymbols, "checkBoxMultimeasureRestsBold", 8257, "CBox"},
    {kPageTextSymbols, "checkBoxMultimeasureRestsItalic", 8258, "CBox"},
    {kPageTextSymbols, "checkBoxMultimeasureRestsUnderline", 8259, "CBox"},
    {kPageTextSymbols, "lineEditMultimeasureRests", 8260, "Edit"},
    {kPageTextSymbols, "spinBoxMultimeasureRests", 8261, "Spin"},
    {kPageTextSymbols, "comboBoxTuplets", 8262, "Comb"},
    {kPageTextSymbols, "checkBoxTupletsBold", 8263, "CBox"},
    {kPageTextSymbols, "checkBoxTupletsItalic", 8264, "CBox"},
    {kPageTextSymbols, "checkBoxTupletsUnderline", 8265, "CBox"},
    {kPageTextSymbols, "lineEditTuplets", 8266, "Edit"},
    {kPageTextSymbols, "spinBoxTuplets", 8267, "Spin"},
    {kPageTextSymbols, "comboBoxDynamics", 8268, "Comb"},
    {kPageTextSymbols, "checkBoxDynamicsBold", 8269, "CBox"},
    {kPageTextSymbols, "checkBoxDynamicsItalic", 8270, "CBox"},
    {kPageTextSymbols, "checkBoxDynamicsUnderline", 8271, "CBox"},
    {kPageTextSymbols, "lineEditDynamics", 8272, "Edit"},
    {kPageTextSymbols, "spinBoxDynamics", 8273, "Spin"},
    {kPageTextSymbols, "comboBoxCodeMarkings", 8274, "Comb"},
    {kPageTextSymbols, "checkBoxCodaMarkingsBold", 8275, "CBox"},
    {kPageTextSymbols, "checkBoxCodaMarkingsItalic", 8276, "CBox"},
    {kPageTextSymbols, "checkBoxCodaMarkingsUnderline", 8277, "CBox"},
    {kPageTextSymbols, "lineEditCodaMarkings", 8278, "Edit"},
    {kPageTextSymbols, "spinBoxCodaMarkings", 8279, "Spin"},
    {kPageTextSymbols, "comboBoxTempo", 8280, "Comb"},
    {kPageTextSymbols, "checkBoxTempoBold", 8281, "CBox"},
    {kPageTextSymbols, "checkBoxTempoItalic", 8282, "CBox"},
    {kPageTextSymbols, "checkBoxTempoUnderline", 8283, "CBox"},
    {kPageTextSymbols, "lineEditTempo", 8284, "Edit"},
    {kPageTextSymbols, "spinBoxTempo", 8285, "Spin"},
    {kPageTextSymbols, "comboBoxExpression", 8286, "Comb"},
    {kPageTextSymbols, "checkBoxExpressionBold", 8287, "CBox"},
    {kPageTextSymbols, "checkBoxExpressionItalic", 8288, "CBox"},
    {kPageTextSymbols, "checkBoxExpressionUnderline", 8289, "CBox"},
    {kPageTextSymbols, "lineEditExpression", 8290, "Edit"},
    {kPageTextSymbols, "spinBoxExpression", 8291, "Spin"},
    {kPageTextSymbols, "comboBoxMeasureNumbers", 8293, "Comb"},
    {kPageTextSymbols, "checkBoxMeasureNumbersBold", 8294, "CBox"},
    {kPageTextSymbols, "checkBoxMeasureNumbersItalic", 8295, "CBox"},
    {kPageTextSymbols, "checkBoxMeasureNumbersUnderline", 8296, "CBox"},
    {kPageTextSymbols, "lineEditMeasureNumbers", 8297, "Edit"},
    {kPageTextSymbols, "spinBoxMeasureNumbers", 8298, "Spin"},
    {kPageUserInterface, "chBoxKeepPlaybackOpen", 83, "CBox"},
    {kPageUserInterface, "chBoxFloatingMiniConsole", 8366, "CBox"},
    {kPageUserInterface, "chBoxShowActiveStaff", 65, "CBox"},
    {kPageUserInterface, "chBoxShowMargins", 66, "CBox"},
    {kPageUserInterface, "chBoxOverlay", 73, "CBox"},
    {kPageUserInterface, "chBoxSuppressAutoOpen", 8377, "CBox"},
    {kPageUserInterface, "chBoxShowTaskWindow", 67, "CBox"},
    {kPageUserInterface, "comboViewMode", 8372, "Comb"},
    {kPageUserInterface, "comboViewPane", 8373, "Comb"},
    {kPageUserInterface, "chBoxShowSummary", 8249, "CBox"},
    {kPageUserInterface, "chBoxShowSaveAsDialog", 8250, "CBox"},
    {kPageUserInterface, "chBoxLaunchUnifyScore", 530, "CBox"},
    {kPageUserInterface, "chBoxNonStandardStaffsDefault", 8393, "CBox"},
};

std::string KindText(std::uint32_t nKind)
{
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8)
        s += static_cast<char>((nKind >> shift) & 0xff);
    return s;
}

TEST_F(PreferencesTest, EveryPageWidgetCarriesTheIdAndKindOfItsSetting)
{
    CDialogPropertiesManager dialog(false, -1);
    std::map<int, int> perPage;
    for (const BoundWidget& w : kBoundWidgets) {
        SCOPED_TRACE(w.pszObject);
        QWidget* pPage = dialog.GetPage(w.nPage);
        ASSERT_NE(pPage, nullptr) << w.nPage;
        ++perPage[w.nPage];
        auto* pWidget = pPage->findChild<QWidget*>(QString::fromLatin1(w.pszObject));
        ASSERT_NE(pWidget, nullptr);
        ControlID id;
        ASSERT_EQ(GetControlID(pWidget, id), 0);
        EXPECT_EQ(static_cast<int>(id.id), w.nId);
        EXPECT_EQ(KindText(id.kind), w.pszKind);
        if (auto* pSpin = qobject_cast<BVQtSpinBox*>(pWidget)) {
            ControlID edit;
            ASSERT_EQ(GetControlID(pSpin->GetMirrorEdit(), edit), 0);
            EXPECT_EQ(static_cast<int>(edit.id), w.nId - 1);
            EXPECT_EQ(KindText(edit.kind), "Edit");
        }
    }
    EXPECT_EQ(perPage.size(), 16u) << "every page has bound widgets";
}

TEST_F(PreferencesTest, TheChordSymbolsPageIsBuiltButNeverListed)
{
    CDialogPropertiesManager dialog(false, -1);
    EXPECT_NE(dialog.GetPage(kPageChordSymbols), nullptr);
    std::unique_ptr<IPropertiesOwner> pDoc = NewDocumentOptions();
    for (IPropertiesOwner* pOwner : {static_cast<IPropertiesOwner*>(m_app.get()), pDoc.get()}) {
        Run(*pOwner, pOwner == pDoc.get(), [](CDialogPropertiesManager& d) {
            const std::vector<std::string> titles = ListedTitles(d);
            EXPECT_EQ(std::count(titles.begin(), titles.end(), "Chord symbols"), 0);
            EXPECT_EQ(titles.size(), d.IsDocumentDialog() ? 5u : 13u);
        });
    }
}

} // namespace
