// The pages whose widgets call the preferences dialog: command and colour
// buttons, the unit and autosave rules, and slider labels.
#include "LayoutDialogs/Preferences/PreferencePages.h"

#include "LayoutDialogs/PropertiesManagerDlg.h"

#include "BVQtWidgets.h"
#include "Controls/SliderCtrl.h"
#include "Wnd.h"

#include "ui_PropertiesAutosavePage.h"
#include "ui_PropertiesChordSymbolsPage.h"
#include "ui_PropertiesColorPage.h"
#include "ui_PropertiesDisplayPage.h"
#include "ui_PropertiesMidiPage.h"
#include "ui_PropertiesPlaybackPage.h"
#include "ui_PropertiesScanningPage.h"
#include "ui_PropertiesTextSymbolsPage.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QPointer>
#include <QRadioButton>
#include <QSlider>

namespace bv {

namespace {

// Companion swatch of a colour item.
constexpr int kSwatchOffset = 0x4000;

// A click of the button runs the dialog's command handler with the id.
void ConnectCommand(QAbstractButton* pButton, CDialogPropertiesManager* pDialog, int nId)
{
    if (pDialog)
        QObject::connect(pButton, &QAbstractButton::clicked, pButton, [pDialog, nId] { pDialog->OnPropertyCommand(nId); });
}

// A colour item's "Change" button at the id and its swatch at id + 0x4000.
void RegisterColorRow(QAbstractButton* pButton, QWidget* pSwatch, CDialogPropertiesManager* pDialog, int nId)
{
    RegisterPageControl(pButton, nId);
    RegisterPageControl(pSwatch, nId + kSwatchOffset);
    ConnectCommand(pButton, pDialog, nId);
}

// Every move of the slider rewrites its value label through the dialog.
void ConnectSliderLabel(QSlider* pSlider, CDialogPropertiesManager* pDialog, int nId)
{
    if (!pDialog)
        return;
    QObject::connect(pSlider, &QSlider::valueChanged, pSlider, [pDialog, nId](int) {
        if (auto* pControl = dynamic_cast<CSliderCtrl*>(pDialog->GetDlgItem(nId)))
            pDialog->UpdateSliderText(pControl);
    });
}

} // namespace

BVQtPropertiesDisplayPage::BVQtPropertiesDisplayPage(CDialogPropertiesManager* pDialog, QWidget* pParent)
    : PreferencePage(pParent)
{
    RegisterPageControl(m_pUi->cbPageUnits, 48);
    RegisterPageControl(m_pUi->lineEditLength, 49);
    // The user measures this line: exactly 440 pixels, centred.
    m_pUi->lineCalibration->setFixedWidth(440);
    m_pUi->verticalLayout_2->setAlignment(m_pUi->lineCalibration, Qt::AlignHCenter | Qt::AlignVCenter);
    if (pDialog)
        QObject::connect(m_pUi->cbPageUnits, &QComboBox::currentIndexChanged, this,
                         [pDialog](int) { pDialog->OnUnitsChanged(); });
}

BVQtPropertiesAutosavePage::BVQtPropertiesAutosavePage(CDialogPropertiesManager* pDialog, QWidget* pParent)
    : PreferencePage(pParent)
{
    Ui::PropertiesAutosavePage& f = *m_pUi;
    // Rules 0 to 3 at 112 to 115; the counts as edits with their spins.
    QRadioButton* const radios[] = {f.radioBtnEveryMins, f.radioBtnEveryActions, f.radioBtnWhatIsFirst,
                                    f.radioBtnNever};
    for (int i = 0; i < 4; ++i) {
        RegisterPageControl(radios[i], 112 + i);
        if (pDialog)
            QObject::connect(radios[i], &QRadioButton::toggled, this,
                             [pDialog, i](bool) { pDialog->OnPropertyChanged(112 + i); });
    }
    RegisterPageSpinBox(f.spinBoxSaveEveryMins, 116);
    RegisterPageSpinBox(f.spinBoxSaveEveryActions, 118);
}

BVQtPropertiesColorPage::BVQtPropertiesColorPage(CDialogPropertiesManager* pDialog, QWidget* pParent)
    : PreferencePage(pParent)
{
    using F = Ui::PropertiesColorPage;
    struct Row
    {
        QPushButton* F::*button;
        BVQtStaticColor* F::*swatch;
        int nId;
    };
    static const Row rows[] = {
        {&F::btnDefColor, &F::colorDefColor, 1552},
        {&F::btnError, &F::colorError, 1553},
        {&F::btn1Voice, &F::color1Voice, 1554},
        {&F::btn2Voice, &F::color2Voice, 1555},
        {&F::btn3Voice, &F::color3Voice, 1556},
        {&F::btn4Voice, &F::color4Voice, 1557},
        {&F::btnHiddenSymbol, &F::colorHiddenSymbol, 1558},
        {&F::btnMargins, &F::colorMargins, 1569},
        {&F::btnSlurs, &F::colorSlurs, 1570},
        {&F::btn1HiddenVoice, &F::color1HiddenVoice, 1559},
        {&F::btn2HiddenVoice, &F::color2HiddenVoice, 1560},
        {&F::btn3HiddenVoice, &F::color3HiddenVoice, 1562},
        {&F::btn4HiddenVoice, &F::color4HiddenVoice, 1563},
        {&F::btnSelected, &F::colorSelected, 1564},
        {&F::btnSelectedMeasure, &F::colorSelectedMeasure, 1568},
        {&F::btnHighlighted, &F::colorHighlighted, 1565},
        {&F::btnHighlightedEvent, &F::colorHighlightedEvent, 1567},
        {&F::btnEnfBackground, &F::colorEnfBackground, 1566},
        {&F::btnImageBackground, &F::colorImageBackground, 1561},
    };
    for (const Row& row : rows)
        RegisterColorRow(m_pUi->*row.button, m_pUi->*row.swatch, pDialog, row.nId);
    RegisterPageControl(m_pUi->chBoxPrintColors, 1539);
}

BVQtPropertiesMidiPage::BVQtPropertiesMidiPage(CDialogPropertiesManager* pDialog, QWidget* pParent)
    : PreferencePage(pParent)
{
    Ui::PropertiesMidiPage& f = *m_pUi;
    QComboBox* const instruments[] = {f.cb1part1staff, f.cb2part1staff, f.cb2part2staff, f.cb3part1staff,
                                      f.cb3part2staff, f.cb3part3staff, f.cb4part1staff, f.cb4part2staff,
                                      f.cb4part3staff, f.cb4part4staff};
    for (int i = 0; i < 10; ++i)
        RegisterPageControl(instruments[i], 1872 + i);
    for (int nChannel = 1; nChannel <= 16; ++nChannel) {
        auto* pButton = findChild<QAbstractButton*>(QStringLiteral("btnChannel%1").arg(nChannel));
        auto* pSwatch = findChild<BVQtStaticColor*>(QStringLiteral("colorChannel%1").arg(nChannel));
        if (pButton && pSwatch)
            RegisterColorRow(pButton, pSwatch, pDialog, 1283 + nChannel);
    }
}

BVQtPropertiesScanningPage::BVQtPropertiesScanningPage(CDialogPropertiesManager* pDialog, QWidget* pParent)
    : PreferencePage(pParent)
{
    RegisterPageControl(m_pUi->btnSelectScanner, 217);
    ConnectCommand(m_pUi->btnSelectScanner, pDialog, 217);
}

BVQtPropertiesPlaybackPage::BVQtPropertiesPlaybackPage(CDialogPropertiesManager* pDialog, QWidget* pParent)
    : PreferencePage(pParent)
{
    Ui::PropertiesPlaybackPage& f = *m_pUi;
    RegisterPageControl(f.comboBoxTimeSignature, 8321);
    RegisterPageControl(f.checkBoxSwingPairs, 8322);
    RegisterPageControl(f.checkBoxModifyRandomly, 8323);
    RegisterPageControl(f.sliderStartTime, 8324);
    RegisterPageControl(f.labelStartTime, 8325);
    ConnectSliderLabel(f.sliderStartTime, pDialog, 8324);
    RegisterPageControl(f.sliderVelocity, 8326);
    RegisterPageControl(f.labelVelocity, 8327);
    ConnectSliderLabel(f.sliderVelocity, pDialog, 8326);
    RegisterPageControl(f.checkApplyDynamics, 8388);
}

BVQtPropertiesTextSymbolsPage::BVQtPropertiesTextSymbolsPage(CDialogPropertiesManager*, QWidget* pParent)
    : PreferencePage(pParent)
{
    using F = Ui::PropertiesTextSymbolsPage;
    struct Row
    {
        int nFirstId;
        QComboBox* F::*face;
        QCheckBox* F::*bold;
        QCheckBox* F::*italic;
        QCheckBox* F::*underline;
        QLineEdit* F::*size;
        QSpinBox* F::*spin;
    };
    static const Row rows[] = {
        {8256, &F::comboBoxMultimeasureRests, &F::checkBoxMultimeasureRestsBold, &F::checkBoxMultimeasureRestsItalic,
         &F::checkBoxMultimeasureRestsUnderline, &F::lineEditMultimeasureRests, &F::spinBoxMultimeasureRests},
        {8262, &F::comboBoxTuplets, &F::checkBoxTupletsBold, &F::checkBoxTupletsItalic, &F::checkBoxTupletsUnderline,
         &F::lineEditTuplets, &F::spinBoxTuplets},
        {8268, &F::comboBoxDynamics, &F::checkBoxDynamicsBold, &F::checkBoxDynamicsItalic,
         &F::checkBoxDynamicsUnderline, &F::lineEditDynamics, &F::spinBoxDynamics},
        {8274, &F::comboBoxCodeMarkings, &F::checkBoxCodaMarkingsBold, &F::checkBoxCodaMarkingsItalic,
         &F::checkBoxCodaMarkingsUnderline, &F::lineEditCodaMarkings, &F::spinBoxCodaMarkings},
        {8280, &F::comboBoxTempo, &F::checkBoxTempoBold, &F::checkBoxTempoItalic, &F::checkBoxTempoUnderline,
         &F::lineEditTempo, &F::spinBoxTempo},
        {8286, &F::comboBoxExpression, &F::checkBoxExpressionBold, &F::checkBoxExpressionItalic,
         &F::checkBoxExpressionUnderline, &F::lineEditExpression, &F::spinBoxExpression},
        {8293, &F::comboBoxMeasureNumbers, &F::checkBoxMeasureNumbersBold, &F::checkBoxMeasureNumbersItalic,
         &F::checkBoxMeasureNumbersUnderline, &F::lineEditMeasureNumbers, &F::spinBoxMeasureNumbers},
    };
    for (const Row& row : rows) {
        RegisterPageControl(m_pUi->*row.face, row.nFirstId);
        RegisterPageControl(m_pUi->*row.bold, row.nFirstId + 1);
        RegisterPageControl(m_pUi->*row.italic, row.nFirstId + 2);
        RegisterPageControl(m_pUi->*row.underline, row.nFirstId + 3);
        RegisterPageControl(m_pUi->*row.size, row.nFirstId + 4);
        RegisterPageControl(m_pUi->*row.spin, row.nFirstId + 5);
        MirrorSpinBoxText(m_pUi->*row.spin, m_pUi->*row.size);
    }
}

BVQtPropertiesChordSymbolsPage::BVQtPropertiesChordSymbolsPage(CDialogPropertiesManager* pDialog, QWidget* pParent)
    : PreferencePage(pParent)
{
    Ui::PropertiesChordSymbolsPage& f = *m_pUi;
    const std::pair<QWidget*, int> controls[] = {
        {f.comboBoxAppearance, 8194}, {f.checkBoxLongTonalityNames, 8196}, {f.lineEditGuitarScale, 8203},
        {f.spinBoxGuitarScale, 8204}, {f.comboBoxFontName, 8197},           {f.btnColor, 8193},
        {f.colorFrame, 8193 + kSwatchOffset}, {f.checkBoxBold, 8200},        {f.checkBoxItalic, 8198},
        {f.lineEditSize, 8201},       {f.spinBoxSize, 8202},
    };
    for (const auto& [pWidget, nId] : controls)
        RegisterPageControl(pWidget, nId);
    MirrorSpinBoxText(f.spinBoxGuitarScale, f.lineEditGuitarScale);
    MirrorSpinBoxText(f.spinBoxSize, f.lineEditSize);
    ConnectCommand(f.btnColor, pDialog, 8193);
}

} // namespace bv
