#include "StemPropDlg.h"

#include "DialogForms.h"

#include "Controls/TabCtrl.h"
#include "DataExchange.h"
#include "Score/Chunks/NoteChunk.h"
#include "Score/Chunks/StemChunk.h"
#include "Score/Model/Properties.h"
#include "Score/Pagging/ScoreEditDialogs.h"

#include "ui_CStemPropDlg.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace bv {

namespace stemdlg_detail {

constexpr UINT kTitleTurn = 52038;
constexpr UINT kTitleMordent = 52039;

struct KindInfo
{
    UINT captionId;
    int min;
    int max;
    int offset; // shown = amount + offset
    int factory;
    const char* info;
    const char* dontUse;
    const char* applyAll;
};

// By kind: staccato, tenuto, fermata, accents.
const KindInfo kKinds[4] = {
    {63010, 25, 90, 0, 50, QT_TRANSLATE_NOOP("CStemPropDlg", "Shorten note duration of associated note."),
     QT_TRANSLATE_NOOP("CStemPropDlg", "Do not shorten note duration."),
     QT_TRANSLATE_NOOP("CStemPropDlg", "Apply these setting to all staccatos.")},
    {63011, 105, 150, 100, 30, QT_TRANSLATE_NOOP("CStemPropDlg", "Lengthen note duration of associated note."),
     QT_TRANSLATE_NOOP("CStemPropDlg", "Do not lengthen note duration."),
     QT_TRANSLATE_NOOP("CStemPropDlg", "Apply these setting to all tenutos.")},
    {63012, 25, 90, 0, 50,
     QT_TRANSLATE_NOOP("CStemPropDlg", "Reduce tempo for the duration of this note\u2019s value."),
     QT_TRANSLATE_NOOP("CStemPropDlg", "Do not reduce tempo."),
     QT_TRANSLATE_NOOP("CStemPropDlg", "Apply these setting to all fermatas.")},
    {63013, 110, 200, 100, 15, QT_TRANSLATE_NOOP("CStemPropDlg", "Increase velocity of associated note."),
     QT_TRANSLATE_NOOP("CStemPropDlg", "Do not increase velocity."),
     QT_TRANSLATE_NOOP("CStemPropDlg", "Apply these setting to all accents.")},
};

const KindInfo& Info(int nKind)
{
    return kKinds[std::clamp(nKind, 0, 3)];
}

CString Translated(const char* pszText)
{
    return CString(QCoreApplication::translate("CStemPropDlg", pszText).toUtf8().constData());
}

int IndexOfAccidental(int nCode)
{
    switch (nCode & 0xFF) {
    case 8:
        return 3;
    case 32:
        return 2;
    case 128:
        return 1;
    default:
        return 0;
    }
}

} // namespace stemdlg_detail

using stemdlg_detail::Info;

IMPLEMENT_DYNAMIC(CStemPropDlg, CDialog)

BEGIN_MESSAGE_MAP(CStemPropDlg, CDialog)
    ON_COMMAND(IDC_BACK_TO_DEFAULT, OnBackToDefault)
    ON_COMMAND(IDC_DONT_USE, OnDontUse)
    ON_COMMAND(IDC_RESET_DEFAULTS, OnResetDefaults)
    ON_NOTIFY(TCN_SELCHANGE, IDC_TABS, OnSelChangeTab)
    ON_WM_HSCROLL()
END_MESSAGE_MAP()

CStemPropDlg::CStemPropDlg(CWnd* pParent) : CDialog(IDD, pParent)
{
    elementdialogs::EnsureControlMap("CStemPropDlg", {
                                                         {"static3", 2093, ControlKind::STTC},
                                                         {"combo7", IDC_DURATION, ControlKind::Comb},
                                                         {"static4", 2094, ControlKind::STTC},
                                                         {"combo8", IDC_DOTS, ControlKind::Comb},
                                                         {"static1", IDC_HEAD_GROUP, ControlKind::GBut},
                                                         {"combo1", IDC_NOTE_HEAD, ControlKind::Comb},
                                                         {"check1", IDC_APPLY_SIMILAR, ControlKind::CBox},
                                                         {"check2", IDC_APPLY_SELECTED, ControlKind::CBox},
                                                         {"static2", IDC_BEAM_LABEL, ControlKind::STTC},
                                                         {"combo6", IDC_BEAM_SIDE, ControlKind::Comb},
                                                         {"staticMordent", IDC_ORNAMENT_GROUP, ControlKind::GBut},
                                                         {"staticUp", IDC_UP_LABEL, ControlKind::STTC},
                                                         {"combo9", IDC_UP_ACCIDENTAL, ControlKind::Comb},
                                                         {"staticDown", IDC_DOWN_LABEL, ControlKind::STTC},
                                                         {"combo10", IDC_DOWN_ACCIDENTAL, ControlKind::Comb},
                                                         {"tabWidget", IDC_TABS, ControlKind::Tabs},
                                                         {"infotext", IDC_INFO, ControlKind::STTC},
                                                         {"slider1", IDC_SLIDER, ControlKind::Slid},
                                                         {"percent", IDC_PERCENT, ControlKind::STTC},
                                                         {"dontuse", IDC_DONT_USE, ControlKind::CBox},
                                                         {"applytoall", IDC_APPLY_ALL, ControlKind::CBox},
                                                         {"applytoall2", IDC_FUTURE_FILES, ControlKind::CBox},
                                                         {"btnBackToDefault", IDC_BACK_TO_DEFAULT, ControlKind::Bton},
                                                         {"btnResetDefaults", IDC_RESET_DEFAULTS, ControlKind::Bton},
                                                     });
    RegisterDataExchange();
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

CStemPropDlg::~CStemPropDlg() = default;

BVQtDialog* CStemPropDlg::CreateDialogUI()
{
    BVQtDialog* pWidget = CreateFormDialog<Ui::CStemPropDlg>(this);
    auto* pUI = pWidget && pWidget->GetUI() ? static_cast<Ui::CStemPropDlg*>(pWidget->GetUI()->GetUi()) : nullptr;
    if (!pUI)
        return pWidget;
    elementdialogs::RegisterSpinEdit(pUI->spinBox, IDC_AMOUNT);
    auto command = [this](int nID) { OnCmdMsg(static_cast<UINT>(nID), 0, nullptr, nullptr); };
    QObject::connect(pUI->btnBackToDefault, &QPushButton::clicked, pWidget, [command]() { command(IDC_BACK_TO_DEFAULT); });
    QObject::connect(pUI->btnResetDefaults, &QPushButton::clicked, pWidget, [command]() { command(IDC_RESET_DEFAULTS); });
    QObject::connect(pUI->dontuse, &QCheckBox::clicked, pWidget, [command]() { command(IDC_DONT_USE); });
    QObject::connect(pUI->spinBox, &QSpinBox::valueChanged, pWidget, [this](int nValue) { OnSpinChanged(nValue); });
    QObject::connect(pUI->slider1, &QSlider::valueChanged, pWidget, [this](int nValue) { OnSliderMoved(nValue); });
    QObject::connect(pUI->tabWidget, &QTabWidget::currentChanged, pWidget, [this](int nIndex) { ShowPage(nIndex); });
    return pWidget;
}

void CStemPropDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_SLIDER, m_slider);
    DDX_CBIndex(pDX, IDC_NOTE_HEAD, m_nNoteHead);
    DDX_CBIndex(pDX, IDC_BEAM_SIDE, m_nBeamSide);
    DDX_CBIndex(pDX, IDC_DURATION, m_nDuration);
    DDX_CBIndex(pDX, IDC_DOTS, m_nDots);
    DDX_CBIndex(pDX, IDC_UP_ACCIDENTAL, m_nUpAccidental);
    DDX_CBIndex(pDX, IDC_DOWN_ACCIDENTAL, m_nDownAccidental);
    DDX_Check(pDX, IDC_APPLY_SIMILAR, m_bApplyToSimilar);
    DDX_Check(pDX, IDC_APPLY_SELECTED, m_bApplyToSelected);
    if (!pDX->m_bSaveAndValidate) {
        if (auto* pUI = elementdialogs::FormOf<Ui::CStemPropDlg>(*this))
            pUI->staticMordent->setTitle(QString::fromUtf8(static_cast<const char*>(m_strOrnamentTitle)));
    }
    DDX_Text(pDX, IDC_INFO, m_strInfo);
    if (m_nShownPage >= 0) {
        DDX_Slider(pDX, IDC_SLIDER, m_nSliderValue);
        DDX_Text(pDX, IDC_AMOUNT, m_nSpinValue);
        DDX_Check(pDX, IDC_DONT_USE, m_bPageDontUse);
        DDX_Check(pDX, IDC_APPLY_ALL, m_bPageApplyAll);
        DDX_Check(pDX, IDC_FUTURE_FILES, m_bPageFuture);
    }
}

std::uint8_t CStemPropDlg::AccidentalCode(int nIndex)
{
    switch (nIndex) {
    case 1:
        return 128;
    case 2:
        return 32;
    case 3:
        return 8;
    default:
        return 0;
    }
}

UINT CStemPropDlg::SettingOfKind(int nKind)
{
    static constexpr UINT kSettings[4] = {1068, 1064, 1066, 1065};
    return kSettings[std::clamp(nKind, 0, 3)];
}

int CStemPropDlg::GetPageFlag(int nKind, int nWhich) const
{
    if (nWhich < 0 || nWhich > 2)
        return 0;
    for (int i = 0; i < m_nPageCount; ++i) {
        if (m_pages[static_cast<std::size_t>(i)].kind == nKind)
            return m_pages[static_cast<std::size_t>(i)].flags[static_cast<std::size_t>(nWhich)];
    }
    return 0;
}

void CStemPropDlg::ShowItem(int nID, bool bShow)
{
    elementdialogs::ShowItem(*this, nID, bShow);
}

void CStemPropDlg::AddPage(int nKind, std::uint8_t byValue, bool bPresent)
{
    if (m_nPageCount >= static_cast<int>(m_pages.size()))
        return;
    const stemdlg_detail::KindInfo& info = Info(nKind);
    Page& page = m_pages[static_cast<std::size_t>(m_nPageCount++)];
    page.kind = nKind;
    page.min = info.min;
    page.max = info.max;
    page.value = std::clamp((byValue & 0x7F) + info.offset, info.min, info.max);
    page.flags = {(byValue & 0x80) ? 1 : 0, 0, 0};
    page.present = bPresent;
    if (auto* pUI = elementdialogs::FormOf<Ui::CStemPropDlg>(*this)) {
        auto* pTab = new QWidget;
        new QVBoxLayout(pTab);
        QSignalBlocker block(pUI->tabWidget);
        pUI->tabWidget->addTab(pTab, QString::fromUtf8(static_cast<const char*>(elementdialogs::LoadText(info.captionId))));
    }
}

BOOL CStemPropDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_nPageCount = 0;
    m_nShownPage = -1;
    if (auto* pUI = elementdialogs::FormOf<Ui::CStemPropDlg>(*this)) {
        QSignalBlocker block(pUI->tabWidget);
        while (pUI->tabWidget->count() > 0) {
            QWidget* pPage = pUI->tabWidget->widget(0);
            pUI->tabWidget->removeTab(0);
            if (pPage != pUI->widgetTabContent->parentWidget())
                delete pPage;
        }
        pUI->widgetTabContent->hide();
    }

    // Note head.
    if (!m_pNote) {
        for (int nID : {IDC_HEAD_GROUP, IDC_NOTE_HEAD, IDC_APPLY_SIMILAR, IDC_APPLY_SELECTED})
            ShowItem(nID, false);
    } else {
        m_bApplyToSelected = m_pNote->IsSelected() ? TRUE : FALSE;
        elementdialogs::EnableItem(*this, IDC_APPLY_SELECTED, m_pNote->IsSelected());
    }

    if (m_pStem) {
        if (m_pStem->GetDurationKind() < 5) {
            ShowItem(IDC_BEAM_SIDE, false);
            ShowItem(IDC_BEAM_LABEL, false);
        } else {
            elementdialogs::EnableItem(*this, IDC_BEAM_SIDE, m_pStem->IsBeamed());
        }
        const StemMarks& marks = m_pStem->GetMarks();
        if (marks.bytes[5] != 0) {
            m_strOrnamentTitle = elementdialogs::LoadText(stemdlg_detail::kTitleMordent);
            ShowItem(IDC_DOWN_LABEL, false);
            ShowItem(IDC_DOWN_ACCIDENTAL, false);
        } else if (marks.bytes[6] != 0) {
            m_strOrnamentTitle = elementdialogs::LoadText(stemdlg_detail::kTitleMordent);
            ShowItem(IDC_UP_LABEL, false);
            ShowItem(IDC_UP_ACCIDENTAL, false);
        } else if (marks.bytes[3] != 0) {
            m_strOrnamentTitle = elementdialogs::LoadText(stemdlg_detail::kTitleTurn);
        } else {
            for (int nID : {IDC_ORNAMENT_GROUP, IDC_UP_LABEL, IDC_UP_ACCIDENTAL, IDC_DOWN_LABEL, IDC_DOWN_ACCIDENTAL})
                ShowItem(nID, false);
        }
        m_nUpAccidental = stemdlg_detail::IndexOfAccidental(marks.bytes[13]);
        m_nDownAccidental = stemdlg_detail::IndexOfAccidental(marks.bytes[14]);
        m_bStaccato = marks.bytes[0] != 0;
        m_bTenuto = marks.bytes[4] != 0;
        m_bAccent = marks.bytes[1] != 0 || marks.bytes[2] != 0;
        m_byStaccato = static_cast<std::uint8_t>(m_pStem->GetParam(kParamStaccatoLength));
        m_byTenuto = static_cast<std::uint8_t>(m_pStem->GetParam(kParamTenutoLength));
        m_byAccent = static_cast<std::uint8_t>(m_pStem->GetParam(kParamAccentStrength));
        AddPage(kStaccato, m_byStaccato, m_bStaccato);
        AddPage(kTenuto, m_byTenuto, m_bTenuto);
        AddPage(kAccents, m_byAccent, m_bAccent);
    } else {
        for (int nID : {IDC_HEAD_GROUP, IDC_NOTE_HEAD, IDC_APPLY_SIMILAR, IDC_APPLY_SELECTED, IDC_BEAM_SIDE,
                        IDC_BEAM_LABEL, IDC_ORNAMENT_GROUP, IDC_UP_LABEL, IDC_UP_ACCIDENTAL, IDC_DOWN_LABEL,
                        IDC_DOWN_ACCIDENTAL})
            ShowItem(nID, false);
        m_byStaccato = 50;
        m_byTenuto = 30;
        m_byAccent = 15;
    }
    if (m_pDurationChunk) {
        m_bFermata = m_pDurationChunk->GetFermataValue() != 0;
        m_byFermata = static_cast<std::uint8_t>(m_pDurationChunk->GetFermataTempo());
        m_nDuration = m_pDurationChunk->GetDurationKind() - 1;
        m_nDots = m_pDurationChunk->GetDots();
        AddPage(kFermata, m_byFermata, m_bFermata);
    }
    UpdateData(FALSE);

    int nFirst = 0;
    for (int i = 0; i < m_nPageCount; ++i) {
        if (m_pages[static_cast<std::size_t>(i)].present) {
            nFirst = i;
            break;
        }
    }
    if (m_nPageCount > 0) {
        if (auto* pUI = elementdialogs::FormOf<Ui::CStemPropDlg>(*this)) {
            QSignalBlocker block(pUI->tabWidget);
            pUI->tabWidget->setCurrentIndex(nFirst);
        }
        ShowPage(nFirst);
    }
    return TRUE;
}

void CStemPropDlg::StoreShownPage()
{
    if (m_nShownPage < 0 || m_nShownPage >= m_nPageCount)
        return;
    Page& page = m_pages[static_cast<std::size_t>(m_nShownPage)];
    if (auto* pUI = elementdialogs::FormOf<Ui::CStemPropDlg>(*this)) {
        page.value = std::clamp(pUI->spinBox->value(), page.min, page.max);
        page.flags = {pUI->dontuse->isChecked() ? 1 : 0, pUI->applytoall->isChecked() ? 1 : 0,
                      pUI->applytoall2->isChecked() ? 1 : 0};
    }
}

void CStemPropDlg::ShowPage(int nIndex)
{
    if (nIndex < 0 || nIndex >= m_nPageCount)
        return;
    StoreShownPage();
    m_nShownPage = nIndex;
    const Page& page = m_pages[static_cast<std::size_t>(nIndex)];
    const stemdlg_detail::KindInfo& info = Info(page.kind);
    auto* pUI = elementdialogs::FormOf<Ui::CStemPropDlg>(*this);
    if (pUI) {
        // The one panel moves into the shown page.
        QWidget* pTab = pUI->tabWidget->widget(nIndex);
        if (pTab && pTab->layout() && pUI->widgetTabContent->parentWidget() != pTab)
            pTab->layout()->addWidget(pUI->widgetTabContent);
        pUI->widgetTabContent->show();
        pUI->dontuse->setText(QCoreApplication::translate("CStemPropDlg", info.dontUse));
        pUI->applytoall->setText(QCoreApplication::translate("CStemPropDlg", info.applyAll));
        const QSignalBlocker blockSpin(pUI->spinBox);
        const QSignalBlocker blockSlider(pUI->slider1);
        pUI->slider1->setRange(page.min, page.max);
        pUI->spinBox->setRange(page.min, page.max);
        pUI->slider1->setInvertedAppearance(page.kind == kFermata);
    }
    m_strInfo = stemdlg_detail::Translated(info.info);
    m_nSpinValue = page.value;
    m_nSliderValue = page.value;
    m_bPageDontUse = page.flags[kDontUse];
    m_bPageApplyAll = page.flags[kApplyAll];
    m_bPageFuture = page.flags[kFutureFiles];
    UpdateData(FALSE);
    if (pUI) {
        const QSignalBlocker blockSpin(pUI->spinBox);
        pUI->spinBox->setValue(page.value);
    }
    EnablePageControls();
    Invalidate();
}

void CStemPropDlg::EnablePageControls()
{
    if (m_nShownPage < 0)
        return;
    const bool bPresent = m_pages[static_cast<std::size_t>(m_nShownPage)].present;
    const bool bDontUse = IsDlgButtonChecked(IDC_DONT_USE) != 0;
    for (int nID : {IDC_SLIDER, IDC_AMOUNT, IDC_PERCENT, IDC_INFO, IDC_DONT_USE, IDC_APPLY_ALL, IDC_FUTURE_FILES,
                    IDC_BACK_TO_DEFAULT, IDC_RESET_DEFAULTS})
        elementdialogs::EnableItem(*this, nID, bPresent);
    if (auto* pUI = elementdialogs::FormOf<Ui::CStemPropDlg>(*this))
        pUI->spinBox->setEnabled(bPresent && !bDontUse);
    for (int nID : {IDC_SLIDER, IDC_AMOUNT, IDC_PERCENT})
        elementdialogs::EnableItem(*this, nID, bPresent && !bDontUse);
}

void CStemPropDlg::OnSelChangeTab(NMHDR*, LRESULT* pResult)
{
    if (auto* pUI = elementdialogs::FormOf<Ui::CStemPropDlg>(*this))
        ShowPage(pUI->tabWidget->currentIndex());
    if (pResult)
        *pResult = 0;
}

void CStemPropDlg::OnHScroll(int nSBCode, int nPos, CWnd* pScrollBar)
{
    if (pScrollBar == &m_slider) {
        OnSliderMoved(m_slider.GetPos());
        return;
    }
    CDialog::OnHScroll(nSBCode, nPos, pScrollBar);
}

void CStemPropDlg::OnSliderMoved(int nPosition)
{
    if (m_nShownPage < 0)
        return;
    m_nSliderValue = nPosition;
    m_nSpinValue = nPosition;
    if (auto* pUI = elementdialogs::FormOf<Ui::CStemPropDlg>(*this)) {
        const QSignalBlocker block(pUI->spinBox);
        pUI->spinBox->setValue(nPosition);
    }
}

void CStemPropDlg::OnSpinChanged(int nValue)
{
    if (m_nShownPage < 0)
        return;
    auto* pUI = elementdialogs::FormOf<Ui::CStemPropDlg>(*this);
    if (!pUI)
        return;
    {
        const QSignalBlocker block(pUI->slider1);
        pUI->slider1->setValue(nValue);
    }
    m_nSliderValue = pUI->slider1->value();
    m_nSpinValue = m_nSliderValue;
}

void CStemPropDlg::OnDontUse()
{
    UpdateData(TRUE);
    EnablePageControls();
}

void CStemPropDlg::OnBackToDefault()
{
    if (m_nShownPage < 0 || !UpdateData(TRUE))
        return;
    Page& page = m_pages[static_cast<std::size_t>(m_nShownPage)];
    page.flags[kApplyAll] = m_bPageApplyAll;
    page.flags[kFutureFiles] = m_bPageFuture;
    const stemdlg_detail::KindInfo& info = Info(page.kind);
    IPropertiesOwner* pApp = GetGlobalApp();
    const int nStored = pApp ? pApp->GetSettingInt(SettingOfKind(page.kind)) : info.factory;
    const int nByte = nStored < 0 ? info.factory : nStored;
    page.value = std::clamp((nByte & 0x7F) + info.offset, page.min, page.max);
    page.flags[kDontUse] = (nByte & 0x80) ? 1 : 0;
    // Shown again from the record, not from the controls.
    m_nShownPage = -1;
    ShowPage(static_cast<int>(&page - m_pages.data()));
}

void CStemPropDlg::OnResetDefaults()
{
    if (m_nShownPage < 0)
        return;
    const int nKind = m_pages[static_cast<std::size_t>(m_nShownPage)].kind;
    if (IPropertiesOwner* pApp = GetGlobalApp())
        pApp->SetSettingInt(SettingOfKind(nKind), Info(nKind).factory);
}

void CStemPropDlg::OnOK()
{
    // A value the exchange refuses keeps the dialog open and writes nothing.
    if (!UpdateData(TRUE))
        return;
    StoreShownPage();
    IPropertiesOwner* pApp = GetGlobalApp();
    for (int i = 0; i < m_nPageCount; ++i) {
        const Page& page = m_pages[static_cast<std::size_t>(i)];
        const int nAmount = std::clamp(page.value - Info(page.kind).offset, 0, 0x7F);
        const auto byValue = static_cast<std::uint8_t>(nAmount | (page.flags[kDontUse] ? 0x80 : 0));
        switch (page.kind) {
        case kStaccato:
            m_byStaccato = byValue;
            break;
        case kTenuto:
            m_byTenuto = byValue;
            break;
        case kFermata:
            m_byFermata = byValue;
            break;
        default:
            m_byAccent = byValue;
            break;
        }
        if (page.flags[kFutureFiles] && pApp)
            pApp->SetSettingInt(SettingOfKind(page.kind), byValue);
    }
    CDialog::OnOK();
}

INT_PTR RunNoteDialog(NoteDialogValues& values)
{
    if (!values.pDuration)
        return IDCANCEL;
    CStemPropDlg dialog(AfxGetMainWnd());
    dialog.m_pDurationChunk = values.pDuration;
    dialog.m_pStem = values.pStem;
    // The head type only for halves and shorter values.
    dialog.m_pNote = values.pStem && values.pStem->GetDurationKind() >= 3 ? values.pNote : nullptr;
    dialog.m_nNoteHead = values.nHead;
    dialog.m_nBeamSide = values.nStemFlag != 0 ? 1 : 0;
    const INT_PTR nAnswer = dialog.DoModal();
    if (nAnswer != IDOK)
        return nAnswer;
    values.nHead = dialog.m_nNoteHead;
    values.bHeadToAll = dialog.m_bApplyToSimilar != 0;
    values.bHeadToPart = dialog.m_bApplyToSelected != 0;
    values.nStemFlag = dialog.m_nBeamSide;
    values.nDuration = dialog.m_nDuration;
    values.nDots = dialog.m_nDots;
    // Parameters 4 (fermata), 6 (staccato), 7 (tenuto) and 8 (accents).
    const struct
    {
        BOOL present;
        std::uint8_t value;
        int kind;
    } marks[4] = {{dialog.m_bFermata, dialog.m_byFermata, CStemPropDlg::kFermata},
                  {dialog.m_bStaccato, dialog.m_byStaccato, CStemPropDlg::kStaccato},
                  {dialog.m_bTenuto, dialog.m_byTenuto, CStemPropDlg::kTenuto},
                  {dialog.m_bAccent, dialog.m_byAccent, CStemPropDlg::kAccents}};
    for (std::size_t i = 0; i < 4; ++i) {
        NoteDialogValues::Param& param = values.params[i];
        param.nValue = marks[i].value;
        param.bChanged = marks[i].present != FALSE;
        param.bApplyAll = dialog.GetPageFlag(marks[i].kind, CStemPropDlg::kApplyAll) != 0;
        param.bRemember = dialog.GetPageFlag(marks[i].kind, CStemPropDlg::kFutureFiles) != 0;
    }
    values.nOrnamentUp = dialog.m_nUpAccidental;
    values.nOrnamentDown = dialog.m_nDownAccidental;
    return nAnswer;
}

} // namespace bv
