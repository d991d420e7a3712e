/*
 * Runs the scan dialog: a low-resolution preview, the choice of an area on it, and the final scans
 * collected in m_pages, which RunScanDialog hands to its caller. Device signals enable the
 * buttons. OnPreview and ProcessPreview keep a raw and a straightened preview and the skew angle;
 * OnFinalScan sends the selected area to the device, and AcquirePage corrects each page and
 * decides whether the run goes on. Steps that could end the dialog or start another scan are often
 * posted, so the running handler returns first. A small dialog for the choice after scanning
 * follows at the end.
 */
#include "ScanDlg.h"

#include "ScanSelectSourceDlg.h"
#include "ScannerDeviceManager.h"
#include "StaffSpacing.h"

#include "AfxGlobals.h"
#include "BVQtEvents.h"
#include "BVQtWidgets.h"
#include "CheckedMessageBox.h"
#include "DataExchange.h"
#include "DialogControlMap.h"
#include "ImageEditor/DibImage.h"
#include "Logging.h"
#include "Score/Model/Properties.h"
#include "WinApi/WindowFunctions.h"

#include "ui_CPostScanDlg.h"
#include "ui_CScanDlg.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QCursor>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>

#include <algorithm>

#define SCANDLG_VLOG(level) BV_VLOG_FILE("Source/ImageEditor/Scanning/ScanDlg", level)

namespace bv {

namespace scandlg_detail {

constexpr UINT kSettingFlags = 208;
constexpr UINT kSettingResolution = 209;
constexpr UINT kSettingBrightness = 210;
constexpr UINT kSettingBitsPerPixel = 216;
// These bits share the one value stored under kSettingFlags. SaveSettings changes only the bits
// that have a control here and leaves the others as stored.
constexpr DWORD kFlagDeskew = 2;
constexpr DWORD kFlagAutoPreview = 4;
constexpr DWORD kFlagCropping = 16;
constexpr DWORD kFlagInvert = 32;
constexpr DWORD kFlagAutoResolution = 128;
constexpr DWORD kFlagNextPagePrompt = 256;
constexpr UINT kStatusAnimationMs = 500;
constexpr UINT kPreviewRetryMs = 250;
constexpr int kMinResolution = 150;
constexpr int kMaxResolution = 600;
constexpr int kDefaultResolution = 300;
constexpr int kDefaultBrightness = -25;
constexpr int kPreviewResolution = 100;
// Used as the right and bottom limit when no area restricts the scan.
constexpr double kWholeArea = 32767.0;
constexpr UINT kIdsResolutionQuestion = 306;
constexpr UINT kIdsScanning = 333;
constexpr UINT kIdsIgnore = 24600;
constexpr UINT kIdsInitializing = 24624;
constexpr UINT kIdsScanningPageOf = 24631;
constexpr UINT kIdsScanningImage = 24632;
constexpr UINT kIdsNotReady = 24633;
constexpr UINT kIdsPrescanning = 24635;
constexpr UINT kIdsDeskewing = 24685;
constexpr UINT kIdsReset = 24748;
constexpr UINT kMbInformation = 0x40;
constexpr UINT kMbRetryCancel = 0x05;
constexpr int kIdRetry = 4;
constexpr int kAnswerFirstButton = 6;
constexpr int kStatusDotsModulus = 6;
// Cross, west-east, north-south, northwest-southeast, northeast-southwest.
constexpr int kCursorIds[5] = {32515, 32644, 32645, 32642, 32643};
constexpr int kArrowCursor = 32512;

const QString& FormName()
{
    static const QString name = QStringLiteral("CScanDlg");
    return name;
}

// The map is registered once per form name. The constructor calls this before the widget exists,
// because CreateDialogUI applies the map to it.
void EnsureControlMap()
{
    if (FindDialogControlMap(FormName()))
        return;
    RegisterDialogControlMap(FormName(), {
                                             {"pushButton1", CScanDlg::IDC_FINAL_SCAN, ControlKind::Bton},
                                             {"pushButton2", CScanDlg::IDC_PREVIEW, ControlKind::Bton},
                                             {"pushButton3", CScanDlg::IDC_RESET, ControlKind::Bton},
                                             {"selectScanner", CScanDlg::IDC_SELECT_SCANNER, ControlKind::Bton},
                                             {"checkBox1", CScanDlg::IDC_DESKEW, ControlKind::CBox},
                                             {"checkBox2", CScanDlg::IDC_AUTO_PREVIEW, ControlKind::CBox},
                                             {"checkBox3", CScanDlg::IDC_CROPPING, ControlKind::CBox},
                                             {"checkBox4", CScanDlg::IDC_INVERT, ControlKind::CBox},
                                             {"checkBox6", CScanDlg::IDC_AUTO_RESOLUTION, ControlKind::CBox},
                                             {"scrollBar2", CScanDlg::IDC_RESOLUTION_BAR, ControlKind::Scrl},
                                             {"label2", CScanDlg::IDC_RESOLUTION_LABEL, ControlKind::STTC},
                                             {"scrollBarBrightness", CScanDlg::IDC_BRIGHTNESS_BAR, ControlKind::Scrl},
                                             {"labelBrightnessValue", CScanDlg::IDC_BRIGHTNESS_VALUE, ControlKind::STTC},
                                             {"labelBrightness", CScanDlg::IDC_BRIGHTNESS_ICON, ControlKind::STTC},
                                             {"labelDarkness", CScanDlg::IDC_DARKNESS_ICON, ControlKind::STTC},
                                             {"label9", CScanDlg::IDC_SCANNER_GROUP, ControlKind::GBox},
                                             {"labelStatus", CScanDlg::IDC_STATUS, ControlKind::STTC},
                                         });
}

// Gives null while the widget or its form is missing, which is why the callers test the result
// before they touch a control.
Ui::CScanDlg* ScanFormOf(BVQtDialog* pWidget)
{
    return pWidget && pWidget->GetUI() ? static_cast<Ui::CScanDlg*>(pWidget->GetUI()->GetUi()) : nullptr;
}

IPropertiesOwner* SettingsOwner()
{
    return GetGlobalApp();
}

CString LoadText(UINT nID)
{
    CString text;
    text.LoadString(nID);
    return text;
}

QString Translated(const char* pszText)
{
    return QCoreApplication::translate("CScanDlg", pszText);
}

CString DpiText(UINT nDpi)
{
    CString text;
    text.Format("%u dpi", nDpi);
    return text;
}

CString BrightnessText(int nBrightness)
{
    // Zero is written without sign or unit; other values look like "-25 %" or "+10 %".
    if (nBrightness == 0)
        return CString("0");
    CString text;
    text.Format("%+d %%", nBrightness);
    return text;
}

// Routes the mouse over the dialog and its preview frame to the dialog's
// handlers, in dialog client coordinates.
class MouseRouter : public QObject
{
public:
    MouseRouter(CScanDlg* pDialog, QWidget* pDialogWidget, QObject* pParent)
        : QObject(pParent), m_pDialog(pDialog), m_pDialogWidget(pDialogWidget)
    {
    }

    // The filter only listens: it returns false on each path, so the watched widget still handles
    // the event itself.
    bool eventFilter(QObject* pWatched, QEvent* pEvent) override
    {
        const QEvent::Type type = pEvent->type();
        if (type != QEvent::MouseMove && type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease)
            return false;
        auto* pWidget = qobject_cast<QWidget*>(pWatched);
        auto* pMouse = static_cast<QMouseEvent*>(pEvent);
        if (!pWidget || !m_pDialogWidget)
            return false;
        // Events from the frame carry frame positions. With the frame at (30, 40), a press at (10,
        // 20) in it reaches the dialog as (40, 60).
        const QPoint at = pWidget->mapTo(m_pDialogWidget, pMouse->position().toPoint());
        const CPoint point(at.x(), at.y());
        UINT nFlags = 0;
        // On release Qt no longer lists the button among buttons(), so OnLButtonUp gets no button
        // flag and must not depend on one.
        if (pMouse->buttons() & Qt::LeftButton)
            nFlags |= 0x0001; // MK_LBUTTON
        if (type == QEvent::MouseMove) {
            m_pDialog->OnMouseMove(nFlags, point);
            // This has to follow OnMouseMove, which decides the cursor that OnSetCursor puts on
            // the widget.
            m_pDialog->OnSetCursor(m_pDialog, 1, 0x0200);
        } else if (pMouse->button() == Qt::LeftButton) {
            if (type == QEvent::MouseButtonPress)
                m_pDialog->OnLButtonDown(nFlags, point);
            else
                m_pDialog->OnLButtonUp(nFlags, point);
        }
        return false;
    }

private:
    CScanDlg* m_pDialog;
    QWidget* m_pDialogWidget;
};

} // namespace scandlg_detail

using namespace scandlg_detail;

// The dialog widget: follows its size with the preview.
class CScanDlg::BVQtScanDlg : public BVQtDialog
{
public:
    BVQtScanDlg(BVQtUI* pUI, QWidget* pParent, CScanDlg* pOwner) : BVQtDialog(pUI, pParent, pOwner), m_pScanDlg(pOwner)
    {
    }

protected:
    // The base class handles the new size first; the dialog then measures the preview frame and
    // rebuilds the picture to fit.
    void resizeEvent(QResizeEvent* pEvent) override
    {
        BVQtDialog::resizeEvent(pEvent);
        if (m_pScanDlg)
            m_pScanDlg->OnDialogResized();
    }

private:
    CScanDlg* m_pScanDlg;
};

IMPLEMENT_DYNAMIC(CScanDlg, CDialog)

// The buttons and boxes also reach their handlers by WM_COMMAND; the window
// is destroyed through its virtual OnDestroy.
BEGIN_MESSAGE_MAP(CScanDlg, CDialog)
    ON_COMMAND(IDC_FINAL_SCAN, OnFinalScan)
    ON_COMMAND(IDC_PREVIEW, OnPreview)
    ON_COMMAND(IDC_RESET, OnResetToDefault)
    ON_COMMAND(IDC_DESKEW, OnDeskew)
    ON_COMMAND(IDC_CROPPING, OnCropping)
    ON_COMMAND(IDC_INVERT, OnInvert)
    ON_COMMAND(IDC_AUTO_RESOLUTION, OnAutoResolution)
    ON_COMMAND(IDC_SELECT_SCANNER, OnSelectScanner)
    ON_WM_HSCROLL()
    ON_WM_MOUSEMOVE()
    ON_WM_SETCURSOR()
    ON_WM_LBUTTONDOWN()
    ON_WM_LBUTTONUP()
    ON_WM_ACTIVATE()
    ON_WM_PAINT()
    ON_WM_SHOWWINDOW()
    ON_WM_TIMER()
END_MESSAGE_MAP()

CScanDlg::CScanDlg(CWnd* pParent, CScannerDeviceManager* pManager)
    : CDialog(IDD, pParent ? pParent : AfxGetMainWnd()),
      m_pSelf(std::make_shared<CScanDlg*>(this)),
      m_pManager(pManager ? pManager : &CScannerDeviceManager::Instance())
{
    EnsureControlMap();
    RegisterDataExchange();
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

CScanDlg::~CScanDlg()
{
    // Dropping the shared pointer first makes tasks that are still queued by PostToSelf do
    // nothing.
    m_pSelf.reset();
    // These connections use the signal object, not the dialog widget, as their context. Qt
    // therefore does not end them with the widget, and their lambdas would go on using this
    // dialog.
    for (const QMetaObject::Connection& connection : m_connections)
        QObject::disconnect(connection);
    m_pManager->ReleaseDevice();
}

// Queues fn to run after the current handler has returned. The task holds only a weak reference:
// if the dialog is destroyed before the task runs, lock() gives null and fn is not called.
template <class F>
void CScanDlg::PostToSelf(F fn)
{
    std::weak_ptr<CScanDlg*> self = m_pSelf;
    PostTask([self, fn]() {
        if (std::shared_ptr<CScanDlg*> pSelf = self.lock())
            fn(**pSelf);
    });
}

BVQtDialog* CScanDlg::CreateDialogUI()
{
    auto* pFormUI = new BVQtDialogUIImpl<Ui::CScanDlg>();
    CWnd* pParent = GetParentOrMainWnd(GetDialogParent());
    auto* pWidget = new BVQtScanDlg(pFormUI, pParent ? pParent->m_hWnd : nullptr, this);
    ApplyDialogControlMap(pWidget);
    Ui::CScanDlg* pUI = ScanFormOf(pWidget);
    if (!pUI)
        return pWidget;
    // The preview frame is not in the control map, so it is registered here for DDX_Control to
    // find under its id.
    RegisterDlgItem(pUI->previewFrame, IDC_PREVIEW_FRAME, 0);
    pUI->scrollBar2->setRange(kMinResolution, kMaxResolution);
    pUI->scrollBarBrightness->setRange(-100, 100);
    QObject::connect(pUI->pushButton1, &QPushButton::clicked, pWidget, [this]() { OnFinalScan(); });
    QObject::connect(pUI->pushButton2, &QPushButton::clicked, pWidget, [this]() { OnPreview(); });
    QObject::connect(pUI->pushButton3, &QPushButton::clicked, pWidget, [this]() { OnResetToDefault(); });
    QObject::connect(pUI->selectScanner, &QPushButton::clicked, pWidget, [this]() { OnSelectScanner(); });
    QObject::connect(pUI->checkBox1, &QCheckBox::toggled, pWidget, [this]() { OnDeskew(); });
    QObject::connect(pUI->checkBox3, &QCheckBox::toggled, pWidget, [this]() { OnCropping(); });
    QObject::connect(pUI->checkBox4, &QCheckBox::toggled, pWidget, [this]() { OnInvert(); });
    QObject::connect(pUI->checkBox6, &QCheckBox::toggled, pWidget, [this]() { OnAutoResolution(); });

    // The device's signals arrive on the GUI thread through their object.
    if (CScannerSignals* pSignals = m_pManager->GetSignals()) {
        m_connections.push_back(QObject::connect(pSignals, &CScannerSignals::status, pSignals, [this](CString text) {
            if (Ui::CScanDlg* pForm = ScanFormOf(GetDialogWidget()))
                pForm->labelStatus->setText(text.ToQString());
            SCANDLG_VLOG(2) << "Status: " << text.GetString();
        }));
        // A device that becomes ready turns the buttons on and, with auto preview ticked, starts a
        // preview. This can happen again whenever the device reports ready, for instance after
        // another one is selected.
        m_connections.push_back(QObject::connect(pSignals, &CScannerSignals::ready, pSignals, [this]() {
            EnableScanButtons(true);
            if (IsChecked(IDC_AUTO_PREVIEW))
                PostToSelf([](CScanDlg& dialog) { dialog.OnPreview(); });
        }));
        m_connections.push_back(QObject::connect(pSignals, &CScannerSignals::unready, pSignals,
                                                 [this]() { EnableScanButtons(false); }));
        m_connections.push_back(QObject::connect(pSignals, &CScannerSignals::deviceChanged, pSignals,
                                                 [this](CString id) { UpdateDeviceLabel(id); }));
        // The scanner cannot be changed between a request to the device and its answer.
        m_connections.push_back(QObject::connect(pSignals, &CScannerSignals::deviceRequested, pSignals,
                                                 [this](CScannerSignals::Request request) {
                                                     SCANDLG_VLOG(3) << "Device requested [" << int(request) << "]";
                                                     EnableControl(IDC_SELECT_SCANNER, false);
                                                 }));
        m_connections.push_back(QObject::connect(pSignals, &CScannerSignals::deviceAnswered, pSignals,
                                                 [this](CScannerSignals::Request request) {
                                                     SCANDLG_VLOG(3) << "Device answered [" << int(request) << "]";
                                                     EnableControl(IDC_SELECT_SCANNER, true);
                                                 }));
    }
    // The brightness controls are hidden, yet m_nBrightness is still loaded, sent to the device by
    // ApplyScanSettings and saved.
    for (QWidget* pHidden : {static_cast<QWidget*>(pUI->scrollBarBrightness),
                             static_cast<QWidget*>(pUI->labelBrightnessValue),
                             static_cast<QWidget*>(pUI->labelBrightness), static_cast<QWidget*>(pUI->labelDarkness),
                             static_cast<QWidget*>(pUI->staticBrightness)})
        pHidden->hide();
    return pWidget;
}

void CScanDlg::PreSubclassWidget()
{
    if (Ui::CScanDlg* pUI = ScanFormOf(GetDialogWidget()))
        pUI->previewFrame->SetOwner(&m_preview);
    CDialog::PreSubclassWidget();
}

void CScanDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_BRIGHTNESS_BAR, m_brightnessBar);
    DDX_Control(pDX, IDC_PREVIEW_FRAME, m_preview);
    DDX_Control(pDX, IDC_RESOLUTION_BAR, m_resolutionBar);
    // This is how a moved resolution bar reaches m_nResolution: OnHScroll changes only the shown
    // value, and the next UpdateData(TRUE) reads it from the bar. The auto preview, cropping and
    // invert boxes are not exchanged at all; IsChecked reads them from the form.
    DDX_Scroll(pDX, IDC_RESOLUTION_BAR, m_nResolution);
    DDX_Check(pDX, IDC_DESKEW, m_bDeskew);
    DDX_Check(pDX, IDC_AUTO_RESOLUTION, m_bAutoResolution);
    DDX_Scroll(pDX, IDC_BRIGHTNESS_BAR, m_nBrightness);
}

// ---------------------------------------------------------------------------
// Small helpers

bool CScanDlg::IsChecked(int nID) const
{
    Ui::CScanDlg* pUI = ScanFormOf(GetDialogWidget());
    if (!pUI)
        return false;
    switch (nID) {
    case IDC_DESKEW:
        return pUI->checkBox1->isChecked();
    case IDC_AUTO_PREVIEW:
        return pUI->checkBox2->isChecked();
    case IDC_CROPPING:
        return pUI->checkBox3->isChecked();
    case IDC_INVERT:
        return pUI->checkBox4->isChecked();
    case IDC_AUTO_RESOLUTION:
        return pUI->checkBox6->isChecked();
    default:
        return false;
    }
}

void CScanDlg::SetChecked(int nID, bool bChecked)
{
    if (CWnd* pBox = GetDlgItem(nID); pBox && pBox->m_hWnd)
        if (auto* pButton = qobject_cast<QAbstractButton*>(pBox->m_hWnd)) {
            // Setting a box from code must not set off its toggled handler. Callers that want the
            // effect call the handler themselves, as OnResetToDefault does.
            const QSignalBlocker blocker(pButton);
            pButton->setChecked(bChecked);
        }
}

void CScanDlg::EnableControl(int nID, bool bEnable)
{
    if (CWnd* pControl = GetDlgItem(nID); pControl && pControl->m_hWnd)
        pControl->m_hWnd->setEnabled(bEnable);
}

void CScanDlg::SetStatus(const CString& text, int nLevel)
{
    SetDlgItemText(IDC_STATUS, text);
    SCANDLG_VLOG(nLevel) << text.GetString();
}

void CScanDlg::ShowResolution()
{
    if (m_resolutionBar.m_hWnd)
        m_resolutionBar.SetScrollPos(static_cast<int>(m_nShownResolution));
    SetDlgItemText(IDC_RESOLUTION_LABEL, DpiText(m_nShownResolution));
}

void CScanDlg::ShowBrightness()
{
    if (m_brightnessBar.m_hWnd)
        m_brightnessBar.SetScrollPos(m_nBrightness);
    SetDlgItemText(IDC_BRIGHTNESS_VALUE, BrightnessText(m_nBrightness));
}

CPoint CScanDlg::MouseInDialog() const
{
    BVQtDialog* pWidget = GetDialogWidget();
    if (!pWidget)
        return CPoint(-1, -1);
    const QPoint at = pWidget->mapFromGlobal(QCursor::pos());
    return CPoint(at.x(), at.y());
}

// ---------------------------------------------------------------------------
// Start and device

BOOL CScanDlg::OnInitDialog()
{
    // The stored values go into the members before the base class initialises the dialog, so that
    // the data exchange starts from them and not from the defaults.
    IPropertiesOwner* pSettings = SettingsOwner();
    const int nResolution = pSettings ? pSettings->GetSettingInt(kSettingResolution) : kDefaultResolution;
    m_nResolution = nResolution;
    // The manual value is kept apart from m_nResolution, which a suggested resolution can replace.
    // Turning automatic resolution off goes back to it.
    m_nManualResolution = static_cast<UINT>(nResolution);
    m_nBrightness = pSettings ? pSettings->GetSettingInt(kSettingBrightness) : kDefaultBrightness;
    // The default 406 is 256 + 128 + 16 + 4 + 2: next-page prompt, automatic resolution, cropping,
    // auto preview and deskew are on, and invert is off.
    const DWORD dwFlags = pSettings ? pSettings->GetSettingDword(kSettingFlags) : 406;
    m_bDeskew = (dwFlags & kFlagDeskew) ? 1 : 0;
    m_bAutoResolution = (dwFlags & kFlagAutoResolution) ? 1 : 0;
    m_bNextPagePrompt = (dwFlags & kFlagNextPagePrompt) ? 1 : 0;
    m_nPagesToScan = 1;
    // Nothing asked yet: with the prompt off each page ends the run.
    m_nPagesWanted = 0;
    m_nShownResolution = static_cast<UINT>(std::clamp(nResolution, kMinResolution, kMaxResolution));
    m_pRawPreview.reset();
    m_pStraightPreview.reset();
    m_pCurrentPreview.reset();
    m_dSkewAngle = 0.0;
    m_pages.clear();

    CDialog::OnInitDialog();
    SetChecked(IDC_AUTO_PREVIEW, dwFlags & kFlagAutoPreview);
    SetChecked(IDC_CROPPING, dwFlags & kFlagCropping);
    SetChecked(IDC_INVERT, dwFlags & kFlagInvert);
    SetChecked(IDC_AUTO_RESOLUTION, m_bAutoResolution);

    // The first show may start a preview.
    InstallEventFilter({QEvent::Show});
    BVQtDialog* pWidget = GetDialogWidget();
    Ui::CScanDlg* pUI = ScanFormOf(pWidget);
    if (pWidget && pUI) {
        // Without tracking, Qt reports moves only while a button is held, and the cursor could not
        // change over the selection edges.
        pWidget->setMouseTracking(true);
        pUI->previewFrame->setMouseTracking(true);
        // One router serves both widgets and belongs to the dialog widget, which deletes it.
        auto* pRouter = new MouseRouter(this, pWidget, pWidget);
        pWidget->installEventFilter(pRouter);
        pUI->previewFrame->installEventFilter(pRouter);
    }
    SetTimer(kAnimationTimer, kStatusAnimationMs);

    ShowResolution();
    if (m_brightnessBar.m_hWnd)
        m_brightnessBar.SetScrollRange(-100, 100);
    ShowBrightness();
    SetChecked(IDC_DESKEW, m_bDeskew);
    QObject::connect(&m_resolutionBar, &CScrollBar::scrollActionTriggered, pWidget,
                     [this](UINT nCode, UINT nPos, CScrollBar* pBar) { OnHScroll(int(nCode), int(nPos), pBar); });
    QObject::connect(&m_brightnessBar, &CScrollBar::scrollActionTriggered, pWidget,
                     [this](UINT nCode, UINT nPos, CScrollBar* pBar) { OnHScroll(int(nCode), int(nPos), pBar); });

    // Sets m_previewRect, on which the mouse handlers rely to tell whether a point lies over the
    // preview.
    OnDialogResized();
    m_bPreviewPresent = 0;
    m_selection.SetRectEmpty();
    m_bDragging = 0;
    m_nDragEdges = 0;
    for (int i = 0; i < 5; ++i)
        m_cursors[i] = LoadCursorA(nullptr, kCursorIds[i]);

    OnDeskew();
    // Cropping needs a picture to search, so ProcessPreview enables the box once there is one.
    EnableControl(IDC_CROPPING, false);
    m_bFirstShow = 1;
    m_bPageRun = 0;
    if (m_resolutionBar.m_hWnd)
        m_resolutionBar.SetScrollRange(kMinResolution, kMaxResolution);
    ShowResolution();
    OnAutoResolution();
    // The buttons, Cancel included, stay off until the device reports ready or a failed attempt
    // turns them on again.
    EnableScanButtons(false);
    // If no device is stored, or the stored one cannot be selected, the user is asked for one
    // straight away.
    if (!SelectStoredDevice())
        ShowSelectSourceDialog();
    return TRUE;
}

bool CScanDlg::SelectStoredDevice()
{
    // The text goes out as a status signal, so it reaches the label the same way as the device's
    // own messages.
    if (CScannerSignals* pSignals = m_pManager->GetSignals())
        emit pSignals->status(CString(Translated("Selecting device...")));
    const ScannerDeviceInfo device = CScannerDeviceManager::GetStoredDevice();
    Ui::CScanDlg* pUI = ScanFormOf(GetDialogWidget());
    // True only when an id is stored and the manager accepts it. The name is shown as soon as
    // selection was tried and is cleared again if it failed.
    if (!device.Id.IsEmpty()) {
        const bool bSelected = m_pManager->SelectDevice(device.Id);
        if (pUI)
            pUI->labelDevice->setText(device.Name.ToQString());
        if (bSelected)
            return true;
    }
    if (pUI)
        pUI->labelDevice->setText(QString());
    return false;
}

void CScanDlg::ShowSelectSourceDialog()
{
    // The choice is not returned directly: the stored device is read again after the source dialog
    // reports success.
    if (CScanSelectSourceDlg::RunSelectSourceDialog())
        SelectStoredDevice();
}

void CScanDlg::OnSelectScanner()
{
    ShowSelectSourceDialog();
}

void CScanDlg::UpdateDeviceLabel(const CString& id)
{
    // An id that is not in the device list leaves the name empty and so clears the label. Long
    // names are shortened to the label's current width.
    CString name;
    for (const ScannerDeviceInfo& device : m_pManager->GetDeviceList())
        if (device.Id == id)
            name = device.Name;
    SCANDLG_VLOG(3) << "Device is changed. New device: [" << id.GetString() << "][" << name.GetString() << "]";
    if (Ui::CScanDlg* pUI = ScanFormOf(GetDialogWidget()))
        pUI->labelDevice->setText(
            pUI->labelDevice->fontMetrics().elidedText(name.ToQString(), Qt::ElideRight, pUI->labelDevice->width()));
}

void CScanDlg::EnableScanButtons(bool bEnable)
{
    for (int nID : {IDC_PREVIEW, IDC_FINAL_SCAN, IDC_RESET})
        EnableControl(nID, bEnable);
    // Cancel belongs to the button box, not to the control map, so it is switched separately. It
    // cannot be used while the other scan buttons are off.
    if (Ui::CScanDlg* pUI = ScanFormOf(GetDialogWidget()))
        if (QPushButton* pCancel = pUI->buttonBox->button(QDialogButtonBox::Cancel))
            pCancel->setEnabled(bEnable);
}

void CScanDlg::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CDialog::OnShowWindow(bShow, nStatus);
    // The flag is cleared only when a preview is really posted. If auto preview is off at the
    // first show, a later show can still start one.
    if (m_bFirstShow == 1 && bShow && IsChecked(IDC_AUTO_PREVIEW)) {
        PostToSelf([](CScanDlg& dialog) { dialog.OnPreview(); });
        m_bFirstShow = 0;
    }
}

void CScanDlg::OnTimer(UINT_PTR nIDEvent)
{
    if (nIDEvent == kAnimationTimer) {
        if (Ui::CScanDlg* pUI = ScanFormOf(GetDialogWidget()))
            pUI->labelStatus->setText(
                CycleTrailingDots(CString(pUI->labelStatus->text()), kStatusDotsModulus).ToQString());
        return;
    }
    if (nIDEvent == kFinalScanTimer || nIDEvent == kPreviewTimer) {
        // Until the device is ready the timer keeps running and tries again at its next tick.
        if (!m_pManager->IsTransferReady())
            return;
        // The timer is stopped before the scan starts, because OnPreview may set it again and that
        // new timer must survive.
        KillTimer(nIDEvent);
        if (nIDEvent == kFinalScanTimer)
            OnFinalScan();
        else
            OnPreview();
        return;
    }
    CDialog::OnTimer(nIDEvent);
}

void CScanDlg::OnDestroy()
{
    CDialog::OnDestroy();
    KillTimer(kAnimationTimer);
    KillTimer(kPreviewTimer);
}

// FinishPageRun calls this, so a cancelled dialog leaves the settings as they were. The manual
// resolution is stored, not a suggested one.
void CScanDlg::SaveSettings()
{
    IPropertiesOwner* pSettings = SettingsOwner();
    if (!pSettings)
        return;
    pSettings->SetSettingInt(kSettingResolution, static_cast<int>(m_nManualResolution));
    pSettings->SetSettingInt(kSettingBrightness, m_nBrightness);
    // Starting from the stored value keeps bits without a control here, such as the next-page
    // prompt. Stored flags of 406 with cropping unticked become 390.
    DWORD dwFlags = pSettings->GetSettingDword(kSettingFlags);
    auto put = [&dwFlags](DWORD dwBit, bool bOn) { dwFlags = bOn ? (dwFlags | dwBit) : (dwFlags & ~dwBit); };
    put(kFlagDeskew, m_bDeskew != 0);
    put(kFlagAutoPreview, IsChecked(IDC_AUTO_PREVIEW));
    put(kFlagCropping, IsChecked(IDC_CROPPING));
    put(kFlagInvert, IsChecked(IDC_INVERT));
    put(kFlagAutoResolution, m_bAutoResolution != 0);
    pSettings->SetSettingDword(kSettingFlags, dwFlags);
}

// ---------------------------------------------------------------------------
// Resolution, brightness and the toggles

void CScanDlg::OnHScroll(int nSBCode, int nPos, CWnd* pScrollBar)
{
    const int nID = pScrollBar ? pScrollBar->GetDlgCtrlID() : 0;
    if (nID != IDC_RESOLUTION_BAR && nID != IDC_BRIGHTNESS_BAR) {
        CDialog::OnHScroll(nSBCode, nPos, pScrollBar);
        return;
    }
    const bool bResolution = nID == IDC_RESOLUTION_BAR;
    // Both bars use the same steps but differ in page size. The resolution starts from the shown
    // value, which may be newer than m_nResolution.
    int v = bResolution ? static_cast<int>(m_nShownResolution) : m_nBrightness;
    switch (nSBCode) {
    case 0:
    case 6:
        v -= 1;
        break;
    case 1:
    case 7:
        v += 1;
        break;
    case 2:
        // A page step moves to the next multiple of 25 in its direction: going down, 310 gives 300
        // and 300 gives 275; going up, both give 325. Brightness moves by 10.
        v = bResolution ? (v + 24) / 25 * 25 - 25 : v - 10;
        break;
    case 3:
        v = bResolution ? (v / 25 + 1) * 25 : v + 10;
        break;
    case 4:
    case 5:
        v = nPos;
        break;
    default:
        break;
    }
    if (bResolution) {
        // Steps past either end stop at the limit, so the shown value stays between 150 and 600.
        m_nShownResolution = static_cast<UINT>(std::clamp(v, kMinResolution, kMaxResolution));
        ShowResolution();
    } else {
        m_nBrightness = std::clamp(v, -100, 100);
        ShowBrightness();
    }
}

void CScanDlg::OnAutoResolution()
{
    // Reads the box into m_bAutoResolution first, as the choice below depends on it. The bar's
    // value is read as well but is replaced by that choice.
    UpdateData(TRUE);
    // The suggestion counts only after a preview has produced one; until then the manual value is
    // used even with the box ticked.
    const UINT nResolution = m_bAutoResolution && m_nSuggestedResolution > 0
                                 ? static_cast<UINT>(m_nSuggestedResolution)
                                 : m_nManualResolution;
    m_nResolution = static_cast<int>(nResolution);
    m_nShownResolution = nResolution;
    ShowResolution();
    UpdateData(FALSE);
    // In automatic mode the bar only displays the value.
    EnableControl(IDC_RESOLUTION_BAR, !m_bAutoResolution);
    EnableControl(IDC_RESOLUTION_LABEL, !m_bAutoResolution);
}

void CScanDlg::OnResetToDefault()
{
    // The manual resolution too: OnAutoResolution below shows it.
    m_nManualResolution = kDefaultResolution;
    m_nResolution = kDefaultResolution;
    m_nShownResolution = kDefaultResolution;
    ShowResolution();
    m_nBrightness = kDefaultBrightness;
    ShowBrightness();
    m_bDeskew = 1;
    // OnDeskew takes its state from the box, so the box has to be set before the call.
    SetChecked(IDC_DESKEW, true);
    OnDeskew();
    SetChecked(IDC_CROPPING, true);
    OnCropping();
    m_bNextPagePrompt = 1;
    // The members must be written to the controls here, because OnAutoResolution begins by reading
    // them back and would otherwise bring old values in again.
    UpdateData(FALSE);
    OnAutoResolution();
}

void CScanDlg::OnDeskew()
{
    // Before the first preview only the choice is noted. Afterwards the two kept versions are
    // exchanged, so no new scan is needed.
    m_bDeskew = IsChecked(IDC_DESKEW) ? 1 : 0;
    if (!m_bPreviewPresent)
        return;
    m_pCurrentPreview = m_bDeskew ? m_pStraightPreview : m_pRawPreview;
    if (m_pCurrentPreview && m_pCurrentPreview->image) {
        // The copy is renewed together with the picture, so a later content search sees the
        // version that is shown.
        m_preview.ShowImage(m_pCurrentPreview->image, true);
        if (m_selection.IsRectNull())
            m_preview.DrawnRect.SetRectEmpty();
        else
            ShowSelection();
        Invalidate();
    } else {
        m_preview.ShowImage(nullptr, false);
    }
}

void CScanDlg::OnCropping()
{
    // The old area goes in either case. Unticking the box therefore leaves no selection, and the
    // final scan covers the whole page.
    m_selection.SetRectEmpty();
    if (m_bPreviewPresent && IsChecked(IDC_CROPPING)) {
        CRect content;
        if (m_preview.FindContentRect(content))
            m_selection = content;
    }
    Invalidate();
    ShowSelection();
}

void CScanDlg::OnInvert()
{
    if (!m_bPreviewPresent)
        return;
    m_preview.InvertDisplay = !m_preview.InvertDisplay;
    if (m_preview.m_hWnd)
        m_preview.Invalidate();
    Invalidate();
}

void CScanDlg::OnCancel()
{
    // The pages go too: nothing scanned in this dialog survives a cancel.
    ReleasePreview();
    ResizePageList(0);
    CDialog::OnCancel();
}

// ---------------------------------------------------------------------------
// Preview and scan area

void CScanDlg::ReleasePreview()
{
    if (!m_bPreviewPresent)
        return;
    m_preview.ShowImage(nullptr, false);
    // ShowImage with a null image clears the picture only; the kept copy has to be freed on its
    // own.
    m_preview.Holder.FreeImages();
    m_pRawPreview.reset();
    m_pStraightPreview.reset();
}

void CScanDlg::ResizePageList(size_t nCount)
{
    if (nCount < m_pages.size()) {
        while (m_pages.size() > nCount)
            m_pages.pop_back();
        return;
    }
    while (m_pages.size() < nCount)
        m_pages.emplace_back();
}

void CScanDlg::ShowSelection()
{
    m_preview.DrawnRect = m_selection;
    if (m_preview.m_hWnd)
        m_preview.Invalidate();
}

void CScanDlg::OnDialogResized()
{
    Ui::CScanDlg* pUI = ScanFormOf(GetDialogWidget());
    BVQtDialog* pWidget = GetDialogWidget();
    if (!pUI || !pWidget)
        return;
    // The frame's rectangle is kept in dialog coordinates, the same ones in which MouseRouter
    // delivers mouse points.
    const QPoint origin = pUI->previewFrame->mapTo(pWidget, QPoint(0, 0));
    m_previewRect = CRect(origin.x(), origin.y(), origin.x() + pUI->previewFrame->width(),
                          origin.y() + pUI->previewFrame->height());
    if (!m_bPreviewPresent)
        return;
    // The reduction factor depends on the frame's size, so the picture is built again from the
    // full preview image and not stretched.
    m_pCurrentPreview = m_bDeskew ? m_pStraightPreview : m_pRawPreview;
    if (m_pCurrentPreview && m_pCurrentPreview->image)
        m_preview.ShowImage(m_pCurrentPreview->image, true);
    else
        m_preview.ShowImage(nullptr, false);
}

void CScanDlg::ApplyScanSettings(bool bPreview, bool bWholeArea)
{
    // Starts from the manager's current settings, so fields not assigned here keep their values.
    ScanSettings settings = m_pManager->GetSettings();
    settings.Brightness = static_cast<float>(std::clamp(m_nBrightness, -100, 100));
    settings.Contrast = 0;
    // A preview is made at 100 dpi whatever resolution is chosen. m_nResolution must be up to date
    // before a final scan, which is why OnFinalScan reads the controls first.
    const float fResolution = static_cast<float>(bPreview ? kPreviewResolution : m_nResolution);
    settings.XResolution = fResolution;
    settings.YResolution = fResolution;
    IPropertiesOwner* pSettings = SettingsOwner();
    const int nBits = pSettings ? pSettings->GetSettingInt(kSettingBitsPerPixel) : 8;
    if (nBits > 1)
        settings.Mode = 1;
    settings.BitDepth = nBits;
    // A preview covers the whole area even when a selection exists, because a new selection is
    // made on it.
    if (bPreview || bWholeArea) {
        settings.Left = settings.Top = 0;
        settings.Right = settings.Bottom = kWholeArea;
    } else {
        GetScanArea(settings.Left, settings.Top, settings.Right, settings.Bottom);
    }
    m_pManager->SetSettings(settings);
    m_pManager->ApplySettings();
}

// Converts the selection from picture pixels to the device's length unit; with D in dots per inch
// that is inches. Without a preview or a selection with positive size it gives the whole area and
// returns false.
bool CScanDlg::GetScanArea(double& dLeft, double& dTop, double& dRight, double& dBottom)
{
    if (!m_bPreviewPresent || m_selection.Width() <= 0 || m_selection.Height() <= 0) {
        dLeft = dTop = 0;
        dRight = dBottom = kWholeArea;
        return false;
    }
    const int w = m_preview.DisplayWidth;
    const int h = m_preview.DisplayHeight;
    const double s = m_preview.ReductionFactor;
    const double D = m_pManager->GetResolution();
    if (w <= 0 || h <= 0 || s <= 0 || D <= 0) {
        dLeft = dTop = 0;
        dRight = dBottom = kWholeArea;
        return false;
    }
    // Wi and Hi are the size of the scanned sheet, and ppx and ppy are picture pixels per unit. At
    // D = 100, s = 3 and w = 280, Wi is 8.4 and ppx is 33.33.
    const double Wi = s * w / D;
    const double Hi = s * h / D;
    const double ppx = w / Wi;
    const double ppy = h / Hi;
    // Measured from the picture's centre: with the values above, a left edge at 40 gives (40 -
    // 140) / 33.33 + 4.2 = 1.2. The limits catch areas dragged beyond the picture and the half
    // pixel that (w + 1) / 2 adds for odd sizes.
    dLeft = std::max(0.0, (m_selection.left - (w + 1) / 2) / ppx + Wi * 0.5);
    dTop = std::max(0.0, (m_selection.top - (h + 1) / 2) / ppy + Hi * 0.5);
    dRight = std::min(Wi, (m_selection.right - (w + 1) / 2) / ppx + Wi * 0.5);
    dBottom = std::min(Hi, (m_selection.bottom - (h + 1) / 2) / ppy + Hi * 0.5);
    return true;
}

void CScanDlg::OnPreview()
{
    SCANDLG_VLOG(6) << "Starting scan preview";
    // Runs in two rounds. If the device is not ready, the settings are sent and a timer calls this
    // method again; when it is ready, this branch fetches the image.
    if (m_pManager->IsTransferReady()) {
        ApplyScanSettings(true, true);
        SCANDLG_VLOG(6) << "Acquire image";
        m_pCurrentPreview = std::make_shared<CImage>(m_pManager->AcquireImage());
        // A failed acquisition still leaves a CImage object, so its image pointer is what tells
        // success. The buttons go on again for another try.
        if (!m_pCurrentPreview->image) {
            SCANDLG_VLOG(6) << "Image acquisition failed";
            EnableScanButtons(true);
            return;
        }
        ConvertImageToGray(m_pCurrentPreview->image);
        SCANDLG_VLOG(6) << "Image acquisition successfull";
        IPropertiesOwner* pSettings = SettingsOwner();
        // The preview window draws 1-bit images only and shows clear bits as dark. Gray scans are
        // therefore reduced to two levels and then inverted, so that ink ends up in the clear
        // bits.
        if (pSettings && pSettings->GetSettingInt(kSettingBitsPerPixel) == 8) {
            BeginWaitCursor();
            ConvertImageToBilevel(m_pCurrentPreview->image, kAutomaticGrayLevel);
            InvertImage(m_pCurrentPreview->image);
            EndWaitCursor();
        }
        EnableScanButtons(true);
        ProcessPreview();
        return;
    }
    SCANDLG_VLOG(6) << "Transfer is not ready";
    UpdateData(TRUE);
    // Nothing of the earlier preview may remain while the new one is awaited. The angle is reset
    // too, since AcquirePage would turn the pages by it.
    m_pRawPreview.reset();
    m_pStraightPreview.reset();
    m_dSkewAngle = 0.0;
    if (m_pCurrentPreview) {
        m_pCurrentPreview.reset();
        m_preview.ShowImage(nullptr, false);
    }
    SetStatus(LoadText(kIdsInitializing), 4);
    SetStatus(LoadText(kIdsPrescanning), 4);
    EnableScanButtons(false);
    ApplyScanSettings(true, true);
    // With a device selected, only its readiness is missing, and OnTimer asks for that every 250
    // ms.
    if (m_pManager->IsDeviceSelected()) {
        SetTimer(kPreviewTimer, kPreviewRetryMs);
        return;
    }
    m_pCurrentPreview.reset();
    SCANDLG_VLOG(6) << "Device is not selected";
    // A user who cancelled knows why there is no image; only other causes get the message.
    if (m_pManager->WasCancelled()) {
        SCANDLG_VLOG(6) << "Transfer was cancelled";
    } else {
        AfxMessageBox(kIdsNotReady, kMbInformation);
        SCANDLG_VLOG(6) << "Transfer was not cancelled";
    }
    EnableScanButtons(true);
}

void CScanDlg::ProcessPreview()
{
    if (!m_pCurrentPreview || !m_pCurrentPreview->image)
        return;
    // Both versions first point to the same image, so switching deskew has something to show even
    // if the copy below cannot be made.
    m_pRawPreview = m_pCurrentPreview;
    m_pStraightPreview = m_pCurrentPreview;
    DibImage* pSource = m_pCurrentPreview->image;
    DibImage* pCopy = nullptr;
    // Measuring and turning are done on a copy, which keeps the raw preview as scanned.
    if (pSource->header
        && CreateImageFromDibOrBlank(GetImageHeight(pSource), GetImageWidth(pSource), pSource->header, &pCopy) == 0
        && pCopy) {
        m_nSuggestedResolution = m_nResolution;
        int nSpacing = 0;
        // The measured angle turns the straightened preview and the pages.
        const double dAngle = MeasureStaffSpacingAndSkew(pCopy, false, nSpacing);
        const int nCandidate = SuggestScanResolution(pCopy);
        // A suggestion equal to the scanned resolution offers nothing to choose, so the box is
        // disabled and automatic mode ends. Any other value enables the box and is kept for
        // OnAutoResolution.
        if (nCandidate != GetImageYDpi(pCopy)) {
            m_nSuggestedResolution = nCandidate;
            EnableControl(IDC_AUTO_RESOLUTION, true);
        } else {
            EnableControl(IDC_AUTO_RESOLUTION, false);
            m_bAutoResolution = 0;
        }
        // m_bAutoResolution may just have changed. It must reach the box before OnAutoResolution
        // reads the box again.
        UpdateData(FALSE);
        if (m_bAutoResolution)
            OnAutoResolution();
        // Kept beyond the preview: AcquirePage turns the final pages by this angle and does not
        // measure them again.
        m_dSkewAngle = dAngle;
        if (m_dSkewAngle != 0.0)
            RotateTargetImage(pCopy, m_dSkewAngle);
        // The copy now belongs to the CImage object. On the other branch no object takes it over,
        // so it is freed by hand.
        m_pStraightPreview = std::make_shared<CImage>(pCopy);
    } else if (pCopy) {
        FreeDibImage(pCopy);
    }
    m_pCurrentPreview = m_bDeskew ? m_pStraightPreview : m_pRawPreview;
    m_preview.ShowImage(m_pCurrentPreview->image, true);
    // This and the copy made by ShowImage have to come before OnCropping, which searches for
    // content only when a preview is present.
    m_bPreviewPresent = 1;
    // No mouse move announces the new picture, so the cursor is set here for a mouse that already
    // rests over it.
    const CPoint mouse = MouseInDialog();
    m_bOverPreview = m_previewRect.PtInRect(mouse) ? 1 : 0;
    if (m_bOverPreview)
        SetCursor(m_cursors[0], GetDialogWidget());
    m_selection.SetRectEmpty();
    EnableControl(IDC_CROPPING, true);
    OnCropping();
}

// Returns the edges near p as bits: 1 left, 2 top, 4 right and 8 bottom. Two neighbouring edges
// meet at a corner, so the top left corner gives 3. Zero means that p is away from the edges or
// that there is no area; p is in picture coordinates.
BYTE CScanDlg::HitTestSelection(CPoint p) const
{
    const CRect& s = m_selection;
    if (s.Width() <= 0 || s.Height() <= 0)
        return 0;
    const int m = std::min(s.Width(), s.Height());
    // The band reaches 8 pixels to each side of an edge, or a quarter of the shorter side for
    // small areas: 5 for a side of 20. Opposite bands thus cannot overlap. With a side below 4 the
    // bands are empty and no edge can be caught.
    const int e = (m & ~3) >= 32 ? 8 : m / 4;
    CRect client(0, 0, 0, 0);
    if (m_preview.m_hWnd)
        m_preview.GetClientRect(&client);
    auto in = [&client, &p](CRect band) {
        band.left = std::max(band.left, client.left);
        band.top = std::max(band.top, client.top);
        band.right = std::min(band.right, client.right);
        band.bottom = std::min(band.bottom, client.bottom);
        return p.x >= band.left && p.x < band.right && p.y >= band.top && p.y < band.bottom;
    };
    BYTE nEdges = 0;
    if (in(CRect(s.left - e, s.top - e, s.left + e, s.bottom + e)))
        nEdges |= 1;
    if (in(CRect(s.left - e, s.top - e, s.right + e, s.top + e)))
        nEdges |= 2;
    if (in(CRect(s.right - e, s.top - e, s.right + e, s.bottom + e)))
        nEdges |= 4;
    if (in(CRect(s.left - e, s.bottom - e, s.right + e, s.bottom + e)))
        nEdges |= 8;
    return nEdges;
}

HCURSOR CScanDlg::GetTrackingCursor(BYTE nEdges) const
{
    // The two diagonals follow from the sums: 3 and 12 are top left and bottom right, 6 and 9 top
    // right and bottom left. The cross stands for no edge, where a press starts a new area.
    switch (nEdges) {
    case 1:
    case 4:
        return m_cursors[1];
    case 2:
    case 8:
        return m_cursors[2];
    case 3:
    case 12:
        return m_cursors[3];
    case 6:
    case 9:
        return m_cursors[4];
    default:
        return m_cursors[0];
    }
}

void CScanDlg::ToImagePoint(CPoint& point) const
{
    // The point is held inside the frame, so a drag that leaves the frame follows its border. The
    // inner std::max is needed because std::clamp requires an upper bound not below the lower one.
    point.x = std::clamp(point.x, m_previewRect.left, std::max(m_previewRect.left, m_previewRect.right));
    point.y = std::clamp(point.y, m_previewRect.top, std::max(m_previewRect.top, m_previewRect.bottom));
    // With the frame at 20 and the picture offset by 12, x = 100 becomes 68. A point in the margin
    // left of the picture comes out negative, and GetScanArea limits that later.
    point.x -= m_previewRect.left + m_preview.ImageOffset.x;
    point.y -= m_previewRect.top + m_preview.ImageOffset.y;
}

namespace scandlg_detail {

// The selection with the dragged edges (or the far corner) at p.
CRect Dragged(const CRect& selection, BYTE nEdges, CPoint p)
{
    CRect r = selection;
    // With no edge caught, left and top stay where the button went down and the opposite corner
    // follows the mouse. The result can have crossed edges until the button is released.
    if (nEdges == 0) {
        r.right = p.x;
        r.bottom = p.y;
        return r;
    }
    if (nEdges & 1)
        r.left = p.x;
    if (nEdges & 4)
        r.right = p.x;
    if (nEdges & 2)
        r.top = p.y;
    if (nEdges & 8)
        r.bottom = p.y;
    return r;
}

} // namespace scandlg_detail

void CScanDlg::OnLButtonDown(UINT nFlags, CPoint point)
{
    m_bOverPreview = m_previewRect.PtInRect(point) ? 1 : 0;
    if (m_bOverPreview && (nFlags & 0x0001) && m_bPreviewPresent && !m_bDragging) {
        CPoint p = point;
        ToImagePoint(p);
        m_nDragEdges = HitTestSelection(p);
        // A press away from the edges starts a new area of zero size. If the button is released
        // without a move, the area stays empty and GetScanArea falls back to the whole sheet.
        if (m_nDragEdges == 0) {
            if (m_selection.IsRectNull())
                m_preview.DrawnRect.SetRectEmpty();
            else
                m_preview.DrawnRect = m_selection;
            m_selection = CRect(p.x, p.y, p.x, p.y);
        }
        m_bDragging = 1;
    }
    CDialog::OnLButtonDown(nFlags, point);
}

void CScanDlg::OnMouseMove(UINT nFlags, CPoint point)
{
    m_bOverPreview = m_previewRect.PtInRect(point) ? 1 : 0;
    if (m_bPreviewPresent) {
        CPoint p = point;
        ToImagePoint(p);
        // A drag continues when the mouse leaves the frame; only the cursor stops changing there.
        if ((nFlags & 0x0001) && m_bDragging) {
            if (m_bOverPreview)
                m_hTrackingCursor = GetTrackingCursor(m_nDragEdges);
            m_selection = Dragged(m_selection, m_nDragEdges, p);
            ShowSelection();
        } else if (m_bOverPreview) {
            // With no drag going on, the cursor shows what a press at this point would do.
            m_hTrackingCursor = GetTrackingCursor(HitTestSelection(p));
        }
    }
    CDialog::OnMouseMove(nFlags, point);
}

void CScanDlg::OnLButtonUp(UINT nFlags, CPoint point)
{
    m_bOverPreview = m_previewRect.PtInRect(point) ? 1 : 0;
    if (m_bPreviewPresent && m_bDragging) {
        CPoint p = point;
        ToImagePoint(p);
        m_selection = Dragged(m_selection, m_nDragEdges, p);
        // Dragging an edge past its opposite one leaves a negative width or height. Without this
        // step GetScanArea and HitTestSelection would take the area for an empty one.
        m_selection.NormalizeRect();
        ShowSelection();
    }
    m_bDragging = 0;
    CDialog::OnLButtonUp(nFlags, point);
}

BOOL CScanDlg::OnSetCursor(CWnd* pWnd, UINT nHitTest, UINT message)
{
    // The cursor chosen by the last mouse move applies only over a present preview; elsewhere the
    // arrow returns.
    if (m_bOverPreview && m_bPreviewPresent && m_hTrackingCursor) {
        SetCursor(m_hTrackingCursor, GetDialogWidget());
        return TRUE;
    }
    SetCursor(LoadCursorA(nullptr, kArrowCursor), GetDialogWidget());
    return CDialog::OnSetCursor(pWnd, nHitTest, message);
}

void CScanDlg::OnActivate(UINT nState, CWnd* pWndOther, BOOL bMinimized)
{
    CDialog::OnActivate(nState, pWndOther, bMinimized);
    if (nState != 1 && nState != 2)
        return;
    // Activation does not have to come with a mouse move, so the cursor is worked out from the
    // current mouse position.
    const CPoint mouse = MouseInDialog();
    if (m_previewRect.PtInRect(mouse) && m_bPreviewPresent) {
        CPoint p = mouse;
        ToImagePoint(p);
        SetCursor(GetTrackingCursor(HitTestSelection(p)), GetDialogWidget());
    }
}

void CScanDlg::OnPaint()
{
    // The dialog itself draws nothing here. It hands the selection to the preview window, so the
    // Invalidate calls of the other handlers also refresh the drawn area.
    if (m_bPreviewPresent && !m_selection.IsRectNull()) {
        ShowSelection();
    } else {
        m_preview.DrawnRect.SetRectEmpty();
        if (m_preview.m_hWnd)
            m_preview.Invalidate();
    }
}

// ---------------------------------------------------------------------------
// Final scans and the page run

void CScanDlg::OnFinalScan()
{
    // Brings the position of the resolution bar into m_nResolution, which ApplyScanSettings sends
    // to the device.
    UpdateData(TRUE);
    SCANDLG_VLOG(6) << "Starting scan...";
    if (m_nPagesToScan < 1 || m_nPagesToScan > kMaxPages) {
        SCANDLG_VLOG(1) << "Invalid page number";
        return;
    }
    SetStatus(LoadText(kIdsInitializing), 4);
    ApplyScanSettings(false, false);
    // A ready device delivers the page at once. The rest of the method prepares the run and asks
    // the user whether to try again.
    if (m_pManager->IsTransferReady()) {
        AcquirePage();
        return;
    }
    EnableScanButtons(false);
    // Only the start of a run empties the page list; a retry within the run keeps the pages
    // already scanned.
    if (!m_bPageRun) {
        ResizePageList(0);
        m_nPagesWanted = m_nPagesToScan;
        m_bPageRun = 1;
    }
    const int nHave = static_cast<int>(m_pages.size());
    // The total grows from what is there: with 2 pages scanned and 1 to go it is 3, and the status
    // names page 3 of 3. The limit kMaxPages may reduce the number still to scan.
    m_nPagesWanted = std::min(nHave + m_nPagesToScan, kMaxPages);
    m_nPagesToScan = m_nPagesWanted - nHave;
    CString status;
    if (m_nPagesWanted > 1)
        status.Format(LoadText(kIdsScanningPageOf).GetString(), static_cast<unsigned>(nHave + 1),
                      static_cast<unsigned>(m_nPagesWanted));
    else
        status = LoadText(kIdsScanningImage);
    SetStatus(status, 4);
    ApplyScanSettings(false, false);
    EnableControl(IDC_CROPPING, m_bPreviewPresent != 0);
    AskRetryFinalScan();
}

bool CScanDlg::AskRetryFinalScan()
{
    if (AfxMessageBox(kIdsNotReady, kMbInformation | kMbRetryCancel) == kIdRetry) {
        EnableScanButtons(true);
        // The retry is posted, not called, so repeated retries do not nest inside each other.
        PostToSelf([](CScanDlg& dialog) { dialog.OnFinalScan(); });
        return true;
    }
    EndRunKeepingPages();
    return false;
}

void CScanDlg::EndRunKeepingPages()
{
    // The pages already scanned stay: the dialog ends with them (1), or is
    // cancelled (2) when there are none.
    m_bPageRun = 0;
    EnableScanButtons(true);
    if (!m_pages.empty())
        PostToSelf([](CScanDlg& dialog) { dialog.FinishPageRun(); });
    else
        PostToSelf([](CScanDlg& dialog) { dialog.OnCancel(); });
}

void CScanDlg::DiscardPageRun()
{
    m_bPageRun = 0;
    ResizePageList(0);
}

void CScanDlg::FinishPageRun()
{
    if (m_bPreviewPresent) {
        m_preview.ShowImage(nullptr, false);
        m_pRawPreview.reset();
        m_pStraightPreview.reset();
    }
    // Settings are saved only on this successful way out. IDOK is also what makes RunScanDialog
    // pass the pages on.
    SaveSettings();
    EndDialog(IDOK);
}

void CScanDlg::AcquirePage()
{
    SCANDLG_VLOG(6) << "Acquire Image";
    m_pages.push_back(m_pManager->AcquireImage());
    // The reference is valid as long as the list is not changed; the failure branch below removes
    // this entry and must not use it afterwards.
    CImage& page = m_pages.back();
    if (page.image)
        ConvertImageToGray(page.image);

    if (page.image) {
        BeginWaitCursor();
        CGear gear;
        gear.SetImage(page.image);
        IPropertiesOwner* pSettings = SettingsOwner();
        if (gear.image && pSettings && pSettings->GetSettingInt(kSettingBitsPerPixel) == 8)
            ConvertImageType(&gear.image, kAutomaticGrayLevel);
        // With automatic mode off, the resolution just used becomes the manual one, which
        // SaveSettings stores.
        if (!m_bAutoResolution)
            m_nManualResolution = static_cast<UINT>(m_nResolution);
        EndWaitCursor();
        if (gear.image) {
            const int nCandidate = SuggestScanResolution(gear.image);
            const int y = GetImageYDpi(gear.image);
            // A difference of up to 10 dpi is not worth a question. After two accepted suggestions
            // the next one is skipped and the count starts again, so changing suggestions cannot
            // keep the user scanning for ever. A page at 200 dpi with a suggestion of 300 does
            // ask.
            if (std::abs(nCandidate - y) <= 10 || m_nSuggestionsAccepted >= 2) {
                m_nSuggestionsAccepted = 0;
            } else {
                CString text;
                text.Format(LoadText(kIdsResolutionQuestion).GetString(), nCandidate);
                CCheckedMessageBox box(AfxGetMainWnd());
                if (box.AskYesNo(kIdsScanning, text.GetString(), kIdsReset, kIdsIgnore) == kAnswerFirstButton) {
                    m_nResolution = nCandidate;
                    m_nShownResolution = static_cast<UINT>(nCandidate);
                    ++m_nSuggestionsAccepted;
                    // The bar has to take the new value now, because the posted OnFinalScan begins
                    // by reading the bar into m_nResolution.
                    UpdateData(FALSE);
                    SetDlgItemText(IDC_RESOLUTION_LABEL, DpiText(m_nShownResolution));
                    PostToSelf([](CScanDlg& dialog) { dialog.OnFinalScan(); });
                    return;
                }
            }
        }
    }
    EnableControl(IDC_CROPPING, m_bPreviewPresent != 0);

    // The entry is removed before the run is ended, since EndRunKeepingPages looks at whether the
    // list is empty to choose between finishing and cancelling.
    if (!page.image) {
        // The empty entry of the failed acquisition goes.
        m_pages.pop_back();
        if (!m_pManager->WasCancelled()) {
            AskRetryFinalScan();
            return;
        }
        EndRunKeepingPages();
        return;
    }

    // The preview belongs to the page just scanned. With it gone, GetScanArea gives the whole
    // sheet until a new preview is made.
    m_preview.ShowImage(nullptr, false);
    m_bPreviewPresent = 0;
    if (m_bDeskew) {
        SetStatus(LoadText(kIdsDeskewing), 4);
        // The angle comes from the last preview; without one it is 0 and the page is not turned.
        if (m_dSkewAngle != 0.0) {
            // The turn brings black into the uncovered corners of a gray
            // page; turned as a negative they come out white.
            const bool bGray = GetDibImageType(page.image) == DIB_GRAY8;
            if (bGray)
                InvertDibImage(page.image);
            RotateTargetImage(page.image, m_dSkewAngle);
            if (bGray)
                InvertDibImage(page.image);
        }
    }
    if (IsChecked(IDC_INVERT))
        InvertImage(page.image);
    // The header stores pixels per metre, so the page's dpi is converted: 300 dpi is about 11811.
    SetImageXPelsPerMeter(page.image, DpiToPelsPerMeter(GetImageXDpi(page.image)));
    SetImageYPelsPerMeter(page.image, DpiToPelsPerMeter(GetImageYDpi(page.image)));

    // With the prompt on, the count is not used up, so OnFinalScan keeps accepting further pages
    // until the user finishes.
    if (!m_bNextPagePrompt)
        --m_nPagesToScan;
    UpdateData(FALSE);
    // Only a run without the prompt ends by count; otherwise the user decides in the box below
    // after each page.
    if (static_cast<int>(m_pages.size()) >= m_nPagesWanted && !m_bNextPagePrompt) {
        m_bPageRun = 0;
        FinishPageRun();
        return;
    }

    QMessageBox box(QMessageBox::Warning, Translated("Scan"),
                    Translated("Place next page into scanner.\nNumber of pages scanned: %1")
                        .arg(static_cast<qulonglong>(m_pages.size())),
                    QMessageBox::NoButton, AfxGetMainWnd() ? AfxGetMainWnd()->m_hWnd : nullptr);
    QPushButton* pNext = box.addButton(Translated("Next Page"), QMessageBox::AcceptRole);
    box.addButton(Translated("Finish"), QMessageBox::ActionRole);
    QPushButton* pCancel = box.addButton(Translated("Cancel"), QMessageBox::RejectRole);
    // Setting a hook returns the one before it. The current hook is read by putting an empty one
    // in its place and then setting it back; if there is one, it answers the box instead of the
    // user.
    MessageBoxAnswerHook hook = SetMessageBoxAnswerHook({});
    SetMessageBoxAnswerHook(hook);
    if (hook)
        hook(box);
    else
        box.exec();
    QAbstractButton* pClicked = box.clickedButton();
    if (pClicked == pNext) {
        // The next sheet gets its own preview if auto preview is on. Otherwise the buttons are
        // freed and the user starts the next step.
        if (IsChecked(IDC_AUTO_PREVIEW))
            OnPreview();
        else
            EnableScanButtons(true);
        return;
    }
    m_bPageRun = 0;
    EnableScanButtons(true);
    SetDlgItemText(IDC_STATUS, CString());
    if (pClicked == pCancel) {
        // Cancel throws away the pages of the run but leaves the dialog open for a new start.
        DiscardPageRun();
        return;
    }
    FinishPageRun();
}

// ---------------------------------------------------------------------------

int RunScanDialog(CWnd* pParent, std::vector<DibImage*>& pages, CScannerDeviceManager* pManager)
{
    CScanDlg dialog(pParent, pManager);
    const int nResult = static_cast<int>(dialog.DoModal());
    // Pages are passed on only after IDOK. Detach takes each image out of the dialog's list, so it
    // outlives the dialog and then belongs to the caller; entries without an image are skipped.
    // The pages are added behind those already in the vector.
    if (nResult == IDOK)
        for (CImage& page : dialog.m_pages)
            if (DibImage* pPage = page.Detach())
                pages.push_back(pPage);
    return nResult;
}

// ---------------------------------------------------------------------------
// After-scan dialog

IMPLEMENT_DYNAMIC(CPostScanDlg, CDialog)

BEGIN_MESSAGE_MAP(CPostScanDlg, CDialog)
    ON_COMMAND(IDC_OPEN, OnOpenInImageEditor)
END_MESSAGE_MAP()

CPostScanDlg::CPostScanDlg(CWnd* pParent) : CDialog(IDD, pParent ? pParent : AfxGetMainWnd())
{
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

CPostScanDlg::~CPostScanDlg() = default;

BVQtDialog* CPostScanDlg::CreateDialogUI()
{
    BVQtDialog* pWidget = CreateFormDialog<Ui::CPostScanDlg>(this);
    pWidget->setWindowFlag(Qt::FramelessWindowHint, true);
    auto* pUI = pWidget->GetUI() ? static_cast<Ui::CPostScanDlg*>(pWidget->GetUI()->GetUi()) : nullptr;
    if (!pUI)
        return pWidget;
    // The form's own buttons are put into the button box with roles, so that Qt arranges them in
    // the order usual on the platform.
    pUI->buttonBox->addButton(pUI->btnSaveAs, QDialogButtonBox::AcceptRole);
    pUI->buttonBox->addButton(pUI->btnOpen, QDialogButtonBox::ActionRole);
    pUI->buttonBox->addButton(pUI->btnCancel, QDialogButtonBox::RejectRole);
    RegisterDlgItem(pUI->btnSaveAs, IDOK, ControlKind::Bton);
    RegisterDlgItem(pUI->btnOpen, IDC_OPEN, ControlKind::Bton);
    RegisterDlgItem(pUI->btnCancel, IDCANCEL, ControlKind::Bton);
    // OK and Cancel reach OnOK and OnCancel through their ids.
    QObject::connect(pUI->btnOpen, &QPushButton::clicked, pWidget, [this]() { OnOpenInImageEditor(); });
    return pWidget;
}

void CPostScanDlg::OnOpenInImageEditor()
{
    // The control's id serves as the dialog's result, a third answer beside IDOK and IDCANCEL.
    EndDialog(IDC_OPEN);
}

} // namespace bv
