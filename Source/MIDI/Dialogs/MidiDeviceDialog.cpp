#include "MidiDeviceDialog.h"

#include "ui_CMidiDeviceDlg.h"

#include "AfxGlobals.h"
#include "DataExchange.h"
#include "MIDI/Dialogs/MidiDialogSupport.h"
#include "MIDI/NativeSounds/PlaybackSetupWidgets.h"
#include "MIDI/NativeSounds/VstPluginsModel.h"
#include "MIDI/Playback/MidiPortManager.h"
#include "WinApi/WindowFunctions.h"
#include "WinApp.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>

#include <algorithm>
#include <utility>

namespace bv {

namespace devicedlg_detail {

constexpr int kVstDeviceId = 4;
constexpr int kFluidSynthDevices = 4;
// Settings and soundfont-list property ids of the FluidSynth devices 0 to 3.
constexpr std::pair<int, int> kFluidSynthSettings[kFluidSynthDevices] = {
    {8364, 8363}, {8380, 8379}, {8382, 8381}, {8384, 8383}};

PlaybackSetupAppliedHook& AppliedHook()
{
    static PlaybackSetupAppliedHook s_hook;
    return s_hook;
}

// The rows' tab stop follows the name header on every resize.
class TabStopFollower : public QObject
{
public:
    TabStopFollower(CMidiDeviceDialog* pDialog, QLabel* pName, QObject* pParent)
        : QObject(pParent), m_pDialog(pDialog), m_pName(pName)
    {
    }
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        if (pEvent->type() == QEvent::Resize && m_pName && m_pDialog->m_deviceList.m_hWnd) {
            int nStop = m_pName->x();
            m_pDialog->m_deviceList.SetTabStops(1, &nStop);
        }
        return QObject::eventFilter(pWatched, pEvent);
    }

private:
    CMidiDeviceDialog* m_pDialog;
    QPointer<QLabel> m_pName;
};

} // namespace devicedlg_detail

PlaybackSetupAppliedHook SetPlaybackSetupAppliedHook(PlaybackSetupAppliedHook hook)
{
    return std::exchange(devicedlg_detail::AppliedHook(), std::move(hook));
}

CMidiDeviceDialog::CMidiDeviceDialog(CWnd* pParent) : CDialog(IDD, pParent)
{
    LoadDevices();
    RegisterDataExchange();
    mididlg::EnsureControlMap("CMidiDeviceDlg", {{"listOutput", IDC_LIST_OUTPUT, ControlKind::LBox}});
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

CMidiDeviceDialog::~CMidiDeviceDialog() = default;

Ui::CMidiDeviceDlg* CMidiDeviceDialog::Form() const
{
    return mididlg::FormOf<Ui::CMidiDeviceDlg>(GetDialogWidget());
}

BVQtDialog* CMidiDeviceDialog::CreateDialogUI()
{
    BVQtDialog* pWidget = CreateFormDialog<Ui::CMidiDeviceDlg>(this);
    auto* pUI = mididlg::FormOf<Ui::CMidiDeviceDlg>(pWidget);
    if (!pUI)
        return pWidget;
    connect(pUI->btnRefresh, &QAbstractButton::clicked, this, [this]() { OnRefresh(); });
    connect(pUI->listOutput, &QListWidget::itemSelectionChanged, this, [this]() { OnSelectionChanged(); });
    if (QPushButton* pApply = pUI->buttonBox->button(QDialogButtonBox::Apply))
        connect(pApply, &QAbstractButton::clicked, this, [this]() { ApplySettings(); });
    pUI->listWidget->installEventFilter(new devicedlg_detail::TabStopFollower(this, pUI->labelName, pWidget));
    QSizePolicy policy = pUI->checkBox->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    pUI->checkBox->setSizePolicy(policy);
    pUI->checkBox->hide();
    pUI->labelSettings->setStyleSheet(QStringLiteral(
        "QLabel { background-color : rgb(0,0,168); color: rgb(255,255,255); padding-top: 8px; "
        "padding-bottom: 8px; padding-left: 9px;}"));
    m_pFluidPage = new CFluidSynthPlaybackSetupWidget(pUI->settingsWidget);
    pUI->settingsWidget->addWidget(m_pFluidPage);
    pUI->settingsWidget->addWidget(new CVstPluginsManageWidget(pUI->settingsWidget));
    pUI->settingsWidget->addWidget(new QWidget(pUI->settingsWidget));
    return pWidget;
}

void CMidiDeviceDialog::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_LIST_OUTPUT, m_deviceList);
}

BOOL CMidiDeviceDialog::OnInitDialog()
{
    CDialog::OnInitDialog();
    if (Ui::CMidiDeviceDlg* pUI = Form()) {
        for (int i = 0; i < pUI->settingsWidget->count(); ++i) {
            if (auto* pPage = dynamic_cast<IPlaybackSetupWidget*>(pUI->settingsWidget->widget(i)))
                pPage->Load();
        }
    }
    m_deviceList.InstallItemDelegate();
    FillDeviceList();
    return TRUE;
}

void CMidiDeviceDialog::OnOK()
{
    ApplySettings();
    CDialog::OnOK();
}

void CMidiDeviceDialog::LoadDevices()
{
    m_devices = BuildMidiOutputDeviceList();
    m_portMask = LoadSavedOutputPorts(m_devices);
}

std::uint32_t CMidiDeviceDialog::ReadEnabledPorts()
{
    return LoadSavedOutputPorts(BuildMidiOutputDeviceList());
}

void CMidiDeviceDialog::FillDeviceList()
{
    if (!m_deviceList.m_hWnd)
        return;
    const int nRecords = std::min(static_cast<int>(m_devices.size()), kMaxRecords);
    for (int i = 1; i < nRecords; ++i) {
        const MidiOutputDevice& device = m_devices[static_cast<size_t>(i)];
        const char cLetter = static_cast<char>(i <= 26 ? 'A' + i - 1 : 'Z');
        std::string strName = device.GetName();
        if (strName.size() >= 9 && strName.find("Soundfont") != std::string::npos)
            strName = "Soundfont";
        CString strRow;
        strRow.Format("%c\t%s", cLetter, strName.c_str());
        const int nRow = m_deviceList.AddString(strRow);
        m_deviceList.SetItemData(nRow, static_cast<DWORD_PTR>(static_cast<std::intptr_t>(device.id)));
    }
    for (int nRow = 0; nRow < m_deviceList.GetCount(); ++nRow) {
        const int nId = static_cast<int>(static_cast<std::intptr_t>(m_deviceList.GetItemData(nRow)));
        m_deviceList.SetCheck(nRow, (m_portMask >> (nId + 1)) & 1u ? TRUE : FALSE);
    }
    if (Ui::CMidiDeviceDlg* pUI = Form(); pUI && m_deviceList.GetCount() > 0) {
        const QSignalBlocker blocker(pUI->listOutput);
        m_deviceList.SetCurSel(0);
    }
    UpdateSettingsPage();
}

BOOL CMidiDeviceDialog::IsDeviceSelected(int nDeviceId) const
{
    for (int nRow = 0; nRow < m_deviceList.GetCount(); ++nRow) {
        if (m_deviceList.GetSel(nRow) > 0 &&
            static_cast<int>(static_cast<std::intptr_t>(m_deviceList.GetItemData(nRow))) == nDeviceId)
            return TRUE;
    }
    return FALSE;
}

void CMidiDeviceDialog::UpdateSettingsPage()
{
    Ui::CMidiDeviceDlg* pUI = Form();
    if (!pUI)
        return;
    using namespace devicedlg_detail;
    int nFluid = -1;
    for (int nId = 0; nId < kFluidSynthDevices && nFluid < 0; ++nId) {
        if (IsDeviceSelected(nId))
            nFluid = nId;
    }
    if (nFluid >= 0) {
        pUI->settingsWidget->setCurrentIndex(0);
        if (m_pFluidPage) {
            m_pFluidPage->Apply();
            m_pFluidPage->SetDevice(kFluidSynthSettings[nFluid].first, kFluidSynthSettings[nFluid].second);
        }
    } else if (IsDeviceSelected(kVstDeviceId)) {
        pUI->settingsWidget->setCurrentIndex(1);
    } else {
        pUI->settingsWidget->setCurrentIndex(pUI->settingsWidget->count() - 1);
    }
    const int nSel = m_deviceList.GetCurSel();
    if (nSel < 0) {
        pUI->labelSettings->hide();
        return;
    }
    CString strRow;
    m_deviceList.GetText(nSel, strRow);
    const QStringList pieces = QString::fromUtf8(strRow.GetString()).split(QLatin1Char('\t'));
    pUI->labelSettings->setText(pieces.size() < 2 ? QString()
                                                   : pieces[1] + QStringLiteral(" (Port ") + pieces[0] +
                                                         QStringLiteral(")"));
    pUI->labelSettings->show();
}

void CMidiDeviceDialog::ApplySettings()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (Ui::CMidiDeviceDlg* pUI = Form()) {
        for (int i = 0; i < pUI->settingsWidget->count(); ++i) {
            if (auto* pPage = dynamic_cast<IPlaybackSetupWidget*>(pUI->settingsWidget->widget(i)))
                pPage->Apply();
        }
    }
    m_portMask = 0;
    if (m_deviceList.m_hWnd && m_deviceList.GetCheckedCount() == 0 && m_deviceList.GetCount() > 0)
        m_deviceList.SetCheck(0, TRUE);
    CString strNames;
    for (int nRow = 0; nRow < m_deviceList.GetCount(); ++nRow) {
        if (!m_deviceList.GetCheck(nRow))
            continue;
        const int nId = static_cast<int>(static_cast<std::intptr_t>(m_deviceList.GetItemData(nRow)));
        // Rows stop at 32 records, so every id owns a bit.
        if (nId >= -1 && nId < kMaxRecords - 1)
            m_portMask |= 1u << (nId + 1);
        const size_t nRecord = static_cast<size_t>(nRow) + 1;
        if (nRecord < m_devices.size())
            strNames += CString(m_devices[nRecord].GetName().c_str()) + "\n";
    }
    if (CWinApp* pApp = AfxGetApp())
        pApp->WriteProfileString("Midi Devs", "OutDevNames", strNames);
    const PlaybackSetupAppliedHook& applied = devicedlg_detail::AppliedHook();
    if (!MidiPortManager::Get()) {
        MidiPortManager::Instance();
        if (applied)
            applied();
    } else if (MidiPortManager::Get()->ApplyDeviceMap(m_devices, m_portMask)) {
        if (applied)
            applied();
    } else if (IsDeviceSelected(devicedlg_detail::kVstDeviceId)) {
        AfxMessageBox("The plug-in you selected didn\u2019t work for some reason. Pleased try another plug-in. "
                      "There are lots of them out there.",
                      MB_OK);
    }
    QApplication::restoreOverrideCursor();
}

void CMidiDeviceDialog::OnRefresh()
{
    m_deviceList.ResetContent();
    LoadDevices();
    FillDeviceList();
}

void CMidiDeviceDialog::OnSelectionChanged()
{
    UpdateSettingsPage();
}

INT_PTR DoMidiDeviceDialog()
{
    CMidiDeviceDialog dialog(nullptr);
    return dialog.DoModal();
}

} // namespace bv
