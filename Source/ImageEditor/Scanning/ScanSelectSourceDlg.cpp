#include "ScanSelectSourceDlg.h"

#include "ScanDlg.h"
#include "ScannerDeviceManager.h"

#include "AfxGlobals.h"
#include "AppServices.h"
#include "Score/Model/Properties.h"

#include "ui_CScanSelectSourceDlg.h"

#include <QCoreApplication>
#include <QListWidget>

namespace bv {

namespace selectsource_detail {

constexpr UINT kSettingScanBitsPerPixel = 216;
constexpr UINT kAnimationMs = 500;
constexpr int kDotsModulus = 6;

Ui::CScanSelectSourceDlg* FormOf(BVQtDialog* pWidget)
{
    return pWidget && pWidget->GetUI() ? static_cast<Ui::CScanSelectSourceDlg*>(pWidget->GetUI()->GetUi())
                                       : nullptr;
}

QString ListText(const char* pszText)
{
    return QCoreApplication::translate("QObject", pszText);
}

} // namespace selectsource_detail

using namespace selectsource_detail;

IMPLEMENT_DYNAMIC(CScanSelectSourceDlg, CDialog)

CScanSelectSourceDlg::CScanSelectSourceDlg(CWnd* pParent) : CDialog(pParent ? pParent : AfxGetMainWnd())
{
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

CScanSelectSourceDlg::~CScanSelectSourceDlg() = default;

BVQtDialog* CScanSelectSourceDlg::CreateDialogUI()
{
    return CreateFormDialog<Ui::CScanSelectSourceDlg>(this);
}

BOOL CScanSelectSourceDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    SetTimer(kAnimationTimer, kAnimationMs);
    CScannerDeviceManager& manager = CScannerDeviceManager::Instance();
    Ui::CScanSelectSourceDlg* pUI = FormOf(GetDialogWidget());
    if (CScannerSignals* pSignals = manager.GetSignals())
        QObject::connect(pSignals, &CScannerSignals::deviceListRefreshed, GetDialogWidget(),
                         [this]() { OnDeviceListRefreshed(); });
    if (pUI)
        QObject::connect(pUI->btnRefresh, &QPushButton::clicked, GetDialogWidget(), [this]() { RefreshList(); });
    if (manager.IsDeviceListStale())
        RefreshList();
    FillDeviceList();
    return TRUE;
}

void CScanSelectSourceDlg::RefreshList()
{
    if (Ui::CScanSelectSourceDlg* pUI = FormOf(GetDialogWidget())) {
        pUI->status->setText(ListText("Refreshing device list."));
        pUI->btnRefresh->setEnabled(false);
    }
    CScannerDeviceManager::Instance().RefreshDeviceList();
}

void CScanSelectSourceDlg::FillDeviceList()
{
    Ui::CScanSelectSourceDlg* pUI = FormOf(GetDialogWidget());
    if (!pUI)
        return;
    pUI->listWidget->clear();
    CScannerDeviceManager& manager = CScannerDeviceManager::Instance();
    const std::vector<ScannerDeviceInfo> devices = manager.GetDeviceList();
    const CString current = manager.GetCurrentDeviceId();
    QListWidgetItem* pSelected = nullptr;
    for (const ScannerDeviceInfo& device : devices) {
        auto* pItem = new QListWidgetItem(device.Name.ToQString(), pUI->listWidget);
        pItem->setData(Qt::UserRole, device.Id.ToQString());
        pItem->setData(Qt::ToolTipRole, device.Description.ToQString());
        if (device.Id == current)
            pSelected = pItem;
    }
    if (pSelected)
        pSelected->setSelected(true);
}

void CScanSelectSourceDlg::OnDeviceListRefreshed()
{
    FillDeviceList();
    if (Ui::CScanSelectSourceDlg* pUI = FormOf(GetDialogWidget())) {
        pUI->status->setText(ListText("Device list refreshed"));
        pUI->btnRefresh->setEnabled(true);
    }
}

void CScanSelectSourceDlg::OnOK()
{
    if (Ui::CScanSelectSourceDlg* pUI = FormOf(GetDialogWidget())) {
        const QList<QListWidgetItem*> selected = pUI->listWidget->selectedItems();
        QListWidgetItem* pItem = !selected.isEmpty() ? selected.first() : pUI->listWidget->item(0);
        if (pItem) {
            ScannerDeviceInfo device;
            device.Id = CString(pItem->data(Qt::UserRole).toString());
            device.Name = CString(pItem->text());
            device.Description = CString(pItem->data(Qt::ToolTipRole).toString());
            CScannerDeviceManager::StoreDevice(device);
        }
    }
    CDialog::OnOK();
}

void CScanSelectSourceDlg::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent != kAnimationTimer) {
        CDialog::OnTimer(nIDEvent);
        return;
    }
    if (Ui::CScanSelectSourceDlg* pUI = FormOf(GetDialogWidget()))
        pUI->status->setText(CycleTrailingDots(CString(pUI->status->text()), kDotsModulus).ToQString());
}

void CScanSelectSourceDlg::OnDestroy()
{
    CDialog::OnDestroy();
    KillTimer(kAnimationTimer);
}

bool CScanSelectSourceDlg::RunSelectSourceDialog()
{
    if (IPropertiesOwner* pSettings = GetGlobalApp())
        pSettings->SetSettingInt(kSettingScanBitsPerPixel, 8);
    CScanSelectSourceDlg dialog(AfxGetMainWnd());
    return dialog.DoModal() == 1;
}

CString CycleTrailingDots(const CString& text, int n)
{
    const QByteArray bytes(text.GetString());
    if (bytes.isEmpty() || !bytes.endsWith('.'))
        return text;
    const int k = static_cast<int>(bytes.count('.'));
    QByteArray result = bytes;
    result.replace(".", "");
    const int nDots = n != 0 ? std::max(1, (k + 1) % n) : 1;
    result.append(QByteArray(nDots, '.'));
    return CString(result.constData());
}

bool IsScanningAvailable()
{
    return CScannerDeviceManager::Instance().IsAvailable();
}

void RegisterScanningServices()
{
    ScanDialogHooks hooks = SetScanDialogHooks({});
    hooks.isAvailable = []() { return IsScanningAvailable(); };
    hooks.release = []() { CScannerDeviceManager::Instance().Release(); };
    hooks.selectSource = []() { return CScanSelectSourceDlg::RunSelectSourceDialog(); };
    hooks.scan = [](CWnd* pParent, std::vector<DibImage*>& pages) { return RunScanDialog(pParent, pages, nullptr); };
    hooks.postScan = [](CWnd* pParent, std::vector<DibImage*>&) {
        CPostScanDlg dialog(pParent);
        return static_cast<int>(dialog.DoModal());
    };
    SetScanDialogHooks(std::move(hooks));
}

} // namespace bv
