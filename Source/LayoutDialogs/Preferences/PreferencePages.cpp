// The page base, the registration helpers and the pages whose widgets call
// no dialog handler.
#include "LayoutDialogs/Preferences/PreferencePages.h"

#include "LanguageManager.h"
#include "Score/Model/Properties.h"

#include "BVQtWidgets.h"
#include "Wnd.h"

#include "ui_PropertiesAutosavePage.h"
#include "ui_PropertiesChordSymbolsPage.h"
#include "ui_PropertiesColorPage.h"
#include "ui_PropertiesDisplayPage.h"
#include "ui_PropertiesDynamicsPage.h"
#include "ui_PropertiesMP3ExportPage.h"
#include "ui_PropertiesMidiPage.h"
#include "ui_PropertiesNotificationsPage.h"
#include "ui_PropertiesPageNumPage.h"
#include "ui_PropertiesPageTypePage.h"
#include "ui_PropertiesPlaybackPage.h"
#include "ui_PropertiesScanningPage.h"
#include "ui_PropertiesScorePage.h"
#include "ui_PropertiesSystemPage.h"
#include "ui_PropertiesTextSymbolsPage.h"
#include "ui_PropertiesUIPage.h"

#include <QSignalBlocker>

namespace bv {

template <class Form>
PreferencePage<Form>::PreferencePage(QWidget* pParent) : QWidget(pParent), m_pUi(new Form)
{
    // setupUi ends with the form's translation (context: the form's name).
    m_pUi->setupUi(this);
}

template <class Form>
PreferencePage<Form>::~PreferencePage()
{
    delete m_pUi;
}

template class PreferencePage<Ui::PropertiesAutosavePage>;
template class PreferencePage<Ui::PropertiesChordSymbolsPage>;
template class PreferencePage<Ui::PropertiesColorPage>;
template class PreferencePage<Ui::PropertiesDisplayPage>;
template class PreferencePage<Ui::PropertiesDynamicsPage>;
template class PreferencePage<Ui::PropertiesMP3ExportPage>;
template class PreferencePage<Ui::PropertiesMidiPage>;
template class PreferencePage<Ui::PropertiesNotificationsPage>;
template class PreferencePage<Ui::PropertiesPageNumPage>;
template class PreferencePage<Ui::PropertiesPageTypePage>;
template class PreferencePage<Ui::PropertiesPlaybackPage>;
template class PreferencePage<Ui::PropertiesScanningPage>;
template class PreferencePage<Ui::PropertiesScorePage>;
template class PreferencePage<Ui::PropertiesSystemPage>;
template class PreferencePage<Ui::PropertiesTextSymbolsPage>;
template class PreferencePage<Ui::PropertiesUIPage>;

void RegisterPageControl(QWidget* pWidget, int nId)
{
    CWnd::RegisterDlgItem(pWidget, nId, 0);
}

void RegisterPageSpinBox(BVQtSpinBox* pSpin, int nId)
{
    RegisterPageControl(pSpin->GetMirrorEdit(), nId);
    RegisterPageControl(pSpin, nId + 1);
}

void MirrorSpinBoxText(QSpinBox* pSpin, QLineEdit* pCarrier)
{
    QObject::connect(pSpin, &QSpinBox::textChanged, pCarrier, &QLineEdit::setText);
}

// ---------------------------------------------------------------------------

BVQtPropertiesUIPage::BVQtPropertiesUIPage(QWidget* pParent) : PreferencePage(pParent)
{
    Ui::PropertiesUIPage& f = *m_pUi;
    const std::pair<QWidget*, int> first[] = {
        {f.chBoxKeepPlaybackOpen, 83}, {f.chBoxFloatingMiniConsole, 8366}, {f.chBoxShowActiveStaff, 65},
        {f.chBoxShowMargins, 66},      {f.chBoxOverlay, 73},               {f.chBoxSuppressAutoOpen, 8377},
        {f.chBoxShowTaskWindow, 67},
    };
    for (const auto& [pWidget, nId] : first)
        RegisterPageControl(pWidget, nId);
    for (QLocale::Language language : LanguageManager::GetSupportedLanguages()) {
        const CString name = LanguageManager::GetLanguageName(language);
        f.comboBoxLanguage->addItem(QIcon(), QString::fromUtf8(name.GetString(), name.GetLength()));
    }
    const std::pair<QWidget*, int> second[] = {
        {f.comboViewMode, 8372},         {f.comboViewPane, 8373},         {f.chBoxShowSummary, 8249},
        {f.chBoxShowSaveAsDialog, 8250}, {f.chBoxLaunchUnifyScore, 530}, {f.chBoxNonStandardStaffsDefault, 8393},
    };
    for (const auto& [pWidget, nId] : second)
        RegisterPageControl(pWidget, nId);
}

void BVQtPropertiesUIPage::SelectLanguage(const CString& strName)
{
    const int nIndex = m_pUi->comboBoxLanguage->findText(QString::fromUtf8(strName.GetString(), strName.GetLength()),
                                                          Qt::MatchExactly);
    if (nIndex < 0)
        return;
    const QSignalBlocker blocker(m_pUi->comboBoxLanguage);
    m_pUi->comboBoxLanguage->setCurrentIndex(nIndex);
}

CString BVQtPropertiesUIPage::GetLanguage() const
{
    const QByteArray text = m_pUi->comboBoxLanguage->currentText().toUtf8();
    return CString(text.constData(), static_cast<int>(text.size()));
}

BVQtPropertiesNotificationsPage::BVQtPropertiesNotificationsPage(QWidget* pParent) : PreferencePage(pParent)
{
    Ui::PropertiesNotificationsPage& f = *m_pUi;
    const std::pair<QWidget*, int> controls[] = {
        {f.cbOnBtnSelected, 769},           {f.chBoxShowWarning, 770},  {f.chBoxShowPasteOptions, 80},
        {f.chBoxShowNotification, 1061},    {f.chBoxNotifyOnChangingStaff, 1063}, {f.cbWriteMidi, 1442},
        {f.chBoxAskAboutMidiFormat, 1443},  {f.chBoxWarnWhileMovingVoice, 81},
    };
    for (const auto& [pWidget, nId] : controls)
        RegisterPageControl(pWidget, nId);
}

BVQtPropertiesPageTypePage::BVQtPropertiesPageTypePage(QWidget* pParent) : PreferencePage(pParent)
{
    RegisterPageControl(m_pUi->cbPageType, 50);
    RegisterPageControl(m_pUi->cbPageOrientation, 51);
    // No setting behind it: its group shows an empty frame.
    m_pUi->chBoxCenterMusic->hide();
}

BVQtPropertiesScorePage::BVQtPropertiesScorePage(QWidget* pParent) : PreferencePage(pParent)
{
    RegisterPageControl(m_pUi->cbTripletAngle, 8208);
    RegisterPageControl(m_pUi->chBoxInsideBracket, 8209);
    RegisterPageControl(m_pUi->cbFontName, 8213);
    RegisterPageSpinBox(m_pUi->spinBoxOctavasSize, 8214);
    RegisterPageControl(m_pUi->chBoxOverlapNotes, 8225);
}

BVQtPropertiesSystemPage::BVQtPropertiesSystemPage(QWidget* pParent) : PreferencePage(pParent)
{
    Ui::PropertiesSystemPage& f = *m_pUi;
    const std::pair<QWidget*, int> controls[] = {
        {f.cbPartNames, 8240},       {f.chBoxNumberFirstMeasure, 8241}, {f.lineEditStartNumber, 8242},
        {f.cbMeasureAppearance, 8243}, {f.cbShowClefs, 8254},           {f.cbLyricAppearance, 8247},
        {f.cbLineStyle, 8248},       {f.chBoxMinimizeReformating, 8251}, {f.checkBoxMeasureWidths, 8352},
        {f.chBoxDisplayRhythmicErr, 8252}, {f.chBoxAutotuplets, 8253},
    };
    for (const auto& [pWidget, nId] : controls)
        RegisterPageControl(pWidget, nId);
}

BVQtPropertiesDynamicsPage::BVQtPropertiesDynamicsPage(QWidget* pParent) : PreferencePage(pParent)
{
    Ui::PropertiesDynamicsPage& f = *m_pUi;
    RegisterPageControl(f.spinBoxCrescendoStart, 1028);
    RegisterPageControl(f.spinBoxCrescendoEnd, 1029);
    RegisterPageControl(f.spinBoxDecrescendoStart, 1024);
    RegisterPageControl(f.spinBoxDecrescendoEnd, 1023);

    // A crescendo never starts above its end, a decrescendo never ends
    // above its start. Loading sets values with signals blocked, so a pair
    // stored out of order opens as stored.
    auto raiseIfBelow = [](QSpinBox* pOther) {
        return [pOther](int nValue) {
            if (pOther->value() < nValue)
                pOther->setValue(nValue);
        };
    };
    auto lowerIfAbove = [](QSpinBox* pOther) {
        return [pOther](int nValue) {
            if (pOther->value() > nValue)
                pOther->setValue(nValue);
        };
    };
    QObject::connect(f.spinBoxCrescendoStart, &QSpinBox::valueChanged, this, raiseIfBelow(f.spinBoxCrescendoEnd));
    QObject::connect(f.spinBoxCrescendoEnd, &QSpinBox::valueChanged, this, lowerIfAbove(f.spinBoxCrescendoStart));
    QObject::connect(f.spinBoxDecrescendoEnd, &QSpinBox::valueChanged, this, raiseIfBelow(f.spinBoxDecrescendoStart));
    QObject::connect(f.spinBoxDecrescendoStart, &QSpinBox::valueChanged, this, lowerIfAbove(f.spinBoxDecrescendoEnd));

    const std::pair<QWidget*, int> marks[] = {
        {f.spinBoxPPPP, 1044}, {f.spinBoxPPP, 1034}, {f.spinBoxPP, 1035},   {f.spinBoxP, 1036},
        {f.spinBoxMP, 1037},   {f.spinBoxFP, 1046},  {f.spinBoxMF, 1038},   {f.spinBoxF, 1039},
        {f.spinBoxFF, 1040},   {f.spinBoxFFF, 1041}, {f.spinBoxFFFF, 1045}, {f.spinBoxSFP, 1042},
        {f.spinBoxSFZ, 1043},  {f.spinBoxCresc, 1032}, {f.spinBoxDecresc, 1033}, {f.spinBoxHidden, 1031},
    };
    for (const auto& [pWidget, nId] : marks)
        RegisterPageControl(pWidget, nId);
    // The kinds without a volume of their own: their settings stay as they
    // are (a hidden spin box limited to 10..200 would turn 0 into 10).
    for (QWidget* pWidget : {static_cast<QWidget*>(f.labelCresc), static_cast<QWidget*>(f.labelDecresc),
                             static_cast<QWidget*>(f.labelHidden), static_cast<QWidget*>(f.spinBoxCresc),
                             static_cast<QWidget*>(f.spinBoxDecresc), static_cast<QWidget*>(f.spinBoxHidden)})
        HidePageWidget(pWidget);
}

BVQtPropertiesPageNumPage::BVQtPropertiesPageNumPage(QWidget* pParent) : PreferencePage(pParent)
{
    RegisterPageControl(m_pUi->cbShow, 8244);
    RegisterPageControl(m_pUi->cbHorizontalPos, 8245);
    RegisterPageControl(m_pUi->cbVerticalPos, 8246);
    RegisterPageSpinBox(m_pUi->spinBoxBeginningPageNum, 8300);
}

BVQtPropertiesMP3ExportPage::BVQtPropertiesMP3ExportPage(QWidget* pParent) : PreferencePage(pParent)
{
    RegisterPageControl(m_pUi->comboBoxChanneling, 8368);
    RegisterPageControl(m_pUi->comboBoxBitrate, 8369);
    RegisterPageControl(m_pUi->comboBoxQuality, 8370);
    RegisterPageControl(m_pUi->spinBoxGain, 8371);
}

} // namespace bv
