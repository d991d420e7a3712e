#include "LayoutDialogs/PropertiesManagerDlg.h"

#include "LayoutDialogs/Preferences/PreferencePages.h"

#include "IO/Document/ScoreDocument.h"
#include "LanguageManager.h"
#include "Score/Model/Properties.h"
#include "Score/Model/Score.h"
#include "Score/Pagging/ScoreEditingContext.h"
#include "Score/Pagging/ScoreWindow/Brevisto4View.h"

#include "BVQtActionManager.h"
#include "BVQtWidgets.h"
#include "ColorDialog.h"
#include "CommonDialogs.h"
#include "Controls/Button.h"
#include "Controls/ComboBox.h"
#include "Controls/ListBox.h"
#include "Controls/Edit.h"
#include "Controls/SliderCtrl.h"
#include "Controls/SpinButtonCtrl.h"
#include "DataExchange.h"
#include "FrameWnd.h"
#include "GDI/DC.h"
#include "MDIFrameWnd.h"
#include "View.h"

#include "ui_CPropertiesManagerDlg.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>

#include <cstdlib>
#include <cstring>

namespace bv {

namespace propdlg_detail {

const char kTitleStyle[] = "QLabel { background-color : rgb(0,0,168); color: rgb(255,255,255); border: 2px solid "
                           "rgb(0,0,0); padding-top: 8px; padding-bottom: 8px; padding-left: 9px;}";

constexpr std::uint32_t kTitleStripKind = KindTag("CTTS");

// Controls of the cross-page rules.
constexpr int kUnitCombo = 48;
constexpr int kCalibrationEdit = 49;
constexpr int kFirstAutosaveRadio = 112;
constexpr int kMinutesEdit = 116;
constexpr int kActionsEdit = 118;

PropertiesManagerServices& Services()
{
    static PropertiesManagerServices s_services;
    return s_services;
}

LanguageManager* Languages()
{
    if (Services().languageManager)
        if (LanguageManager* pManager = Services().languageManager())
            return pManager;
    static LanguageManager s_manager;
    return &s_manager;
}

// The score view of the main window's active child frame.
CBrevisto4View* MainWindowScoreView()
{
    auto* pMain = dynamic_cast<CMDIFrameWnd*>(AfxGetMainWnd());
    CFrameWnd* pChild = pMain ? pMain->MDIGetActive() : nullptr;
    return pChild ? dynamic_cast<CBrevisto4View*>(pChild->GetActiveView()) : nullptr;
}

CBrevisto4View* ActiveScoreView()
{
    return Services().activeScoreView ? Services().activeScoreView() : MainWindowScoreView();
}

Ui::CPropertiesManagerDlg* FormOf(BVQtDialog* pWidget)
{
    return pWidget && pWidget->GetUI() ? static_cast<Ui::CPropertiesManagerDlg*>(pWidget->GetUI()->GetUi()) : nullptr;
}

bool IsChecked(CWnd* pDialog, int nId)
{
    auto* pButton = dynamic_cast<CButton*>(pDialog->GetDlgItem(nId));
    return pButton && pButton->GetCheck() != 0;
}

// Index of the last checked autosave radio button, -1 when none is.
int CheckedAutosaveMode(CWnd* pDialog)
{
    int nMode = -1;
    for (int i = 0; i < 4; ++i)
        if (IsChecked(pDialog, kFirstAutosaveRadio + i))
            nMode = i;
    return nMode;
}

void EnableControl(CWnd* pDialog, int nId, bool bEnable)
{
    if (CWnd* pWnd = pDialog->GetDlgItem(nId))
        pWnd->EnableWindow(bEnable ? TRUE : FALSE);
}

// Runs the preferences dialog for RunManagerDialog.
class ManagerDialogAdapter : public IPropertiesManagerDialog
{
public:
    ManagerDialogAdapter(bool bDocument, int nFirstPageId) : m_dialog(bDocument, nFirstPageId) {}
    void SetPropertySet(PropertySet* pSet) override { m_dialog.SetPropertySet(pSet); }
    void SetView(CView* pView) override { m_dialog.SetView(pView); }
    void SetCaption(const CString& strCaption) override { m_dialog.SetTitle(strCaption); }
    int DoModal() override { return static_cast<int>(m_dialog.DoModal()); }

private:
    CDialogPropertiesManager m_dialog;
};

} // namespace propdlg_detail

PropertiesManagerServices SetPropertiesManagerServices(PropertiesManagerServices services)
{
    return std::exchange(propdlg_detail::Services(), std::move(services));
}

void InstallPropertiesManagerDialog()
{
    SetPropertiesManagerDialogFactory([](bool bDocument, int nFirstPageId) -> std::unique_ptr<IPropertiesManagerDialog> {
        return std::make_unique<propdlg_detail::ManagerDialogAdapter>(bDocument, nFirstPageId);
    });
    SetPropertyColorSwatchPainter([](CWnd* pDialog, CPropertyItem* pItem, PropertyControl* pControl) {
        if (auto* pManager = dynamic_cast<CDialogPropertiesManager*>(pDialog))
            pManager->UpdateColorSwatch(pItem, pControl);
    });
}

// ---------------------------------------------------------------------------
// Title strip

BEGIN_MESSAGE_MAP(CPropertiesManagerCtrl, CStatic)
    ON_WM_PAINT()
END_MESSAGE_MAP()

CPropertiesManagerCtrl::CPropertiesManagerCtrl()
{
    m_nKind = propdlg_detail::kTitleStripKind;
}

CPropertiesManagerCtrl::~CPropertiesManagerCtrl() = default;

void CPropertiesManagerCtrl::OnDraw(CDC* pDC)
{
    CStatic::OnDraw(pDC);
    if (!m_pList || !pDC)
        return;
    CRect rect;
    GetClientRect(&rect);
    pDC->FillSolidRect(&rect, 0x800000);
    CBrush black(0x000000);
    pDC->FrameRect(&rect, &black);
    CString strTitle;
    const int nRow = m_pList->GetCurSel();
    if (nRow >= 0)
        m_pList->GetText(nRow, strTitle);
    pDC->SetTextColor(0xffffff);
    pDC->SetBkColor(0x800000);
    pDC->TextOut(9, 8, strTitle);
}

// ---------------------------------------------------------------------------
// Cross-page rules

void CDPMExceptionalBehavior::Update(bool bInitial)
{
    using namespace propdlg_detail;
    CWnd* pDialog = m_pDialog;
    if (!bInitial) {
        auto* pUnits = dynamic_cast<CComboBox*>(pDialog->GetDlgItem(kUnitCombo));
        CWnd* pLength = pDialog->GetDlgItem(kCalibrationEdit);
        const int nUnit = pUnits ? pUnits->GetCurSel() : m_nUnit;
        if (pUnits && pLength && nUnit != m_nUnit) {
            CString strText;
            pLength->GetWindowText(strText);
            // The number the text begins with; 0 without one.
            double dLength = std::strtod(strText.GetString(), nullptr);
            if (nUnit == 1 && m_nUnit == 0)
                dLength *= 2.54;
            else if (nUnit == 0 && m_nUnit == 1)
                dLength /= 2.54;
            CString strLength;
            strLength.Format("%.2lf", dLength);
            pLength->SetWindowText(strLength);
        }
    }
    const int nMode = CheckedAutosaveMode(pDialog);
    if (nMode == -1 || (!bInitial && nMode == m_nMode))
        return;
    const bool bMinutes = nMode == 0 || nMode == 2;
    const bool bActions = nMode == 1 || nMode == 2;
    EnableControl(pDialog, kMinutesEdit, bMinutes);
    EnableControl(pDialog, kMinutesEdit + 1, bMinutes);
    EnableControl(pDialog, kActionsEdit, bActions);
    EnableControl(pDialog, kActionsEdit + 1, bActions);
}

void CDPMExceptionalBehavior::SaveState()
{
    using namespace propdlg_detail;
    if (auto* pUnits = dynamic_cast<CComboBox*>(m_pDialog->GetDlgItem(kUnitCombo)))
        m_nUnit = pUnits->GetCurSel();
    if (const int nMode = CheckedAutosaveMode(m_pDialog); nMode != -1)
        m_nMode = nMode;
}

// ---------------------------------------------------------------------------
// The dialog

CDialogPropertiesManager::CDialogPropertiesManager(bool bDocument, int nInitialPageId, CWnd* pParent)
    : CDialog(IDD, pParent), m_bDocument(bDocument ? 1 : 0), m_nInitialPageId(nInitialPageId), m_behavior(this)
{
    RegisterDataExchange();
    // The control wrappers that GetDlgItem hands out for the pages' widgets.
    RegisterButtonControls();
    RegisterEditControls();
    RegisterStaticControls();
    CSpinButtonCtrl::RegisterControlClass();
    CSliderCtrl::RegisterControlClass();
    m_titleFont.CreateFont(-18, 0, 0, 0, 400, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, "Geneva");
    RegisterUIFactory([this]() { return CreateDialogUI(); });
    BuildPages();
}

CDialogPropertiesManager::~CDialogPropertiesManager()
{
    // No item keeps a window of this dialog.
    if (m_pSet)
        m_pSet->ReleaseControlWindows();
    for (auto& [nId, pPage] : m_pages)
        delete pPage.data();
    m_pages.clear();
}

void CDialogPropertiesManager::BuildPages()
{
    auto file = [this](int nId, QWidget* pPage) { m_pages[nId] = pPage; };
    file(kPageAutosave, new BVQtPropertiesAutosavePage(this));
    file(kPageColors, new BVQtPropertiesColorPage(this));
    file(kPageChordSymbols, new BVQtPropertiesChordSymbolsPage(this));
    file(kPageUnitsZoom, new BVQtPropertiesDisplayPage(this));
    file(kPageDynamics, new BVQtPropertiesDynamicsPage());
    file(kPageMidi, new BVQtPropertiesMidiPage(this));
    file(kPageNotifications, new BVQtPropertiesNotificationsPage());
    file(kPagePageNumbers, new BVQtPropertiesPageNumPage());
    file(kPagePageType, new BVQtPropertiesPageTypePage());
    file(kPagePlayback, new BVQtPropertiesPlaybackPage(this));
    file(kPageScanning, new BVQtPropertiesScanningPage(this));
    file(kPageScoreSymbols, new BVQtPropertiesScorePage());
    file(kPageSystems, new BVQtPropertiesSystemPage());
    file(kPageTextSymbols, new BVQtPropertiesTextSymbolsPage(this));
    file(kPageUserInterface, new BVQtPropertiesUIPage());
    file(kPageMp3Export, new BVQtPropertiesMP3ExportPage());
}

BVQtDialog* CDialogPropertiesManager::CreateDialogUI()
{
    BVQtDialog* pWidget = CreateFormDialog<Ui::CPropertiesManagerDlg>(this);
    Ui::CPropertiesManagerDlg* pUI = propdlg_detail::FormOf(pWidget);
    if (!pUI)
        return pWidget;
    pUI->label->setStyleSheet(QString::fromLatin1(propdlg_detail::kTitleStyle));
    CWnd::RegisterDlgItem(pUI->label, IDC_TITLE_STRIP, propdlg_detail::kTitleStripKind);
    CWnd::RegisterDlgItem(pUI->listWidget, IDC_PAGE_LIST, 0);
    m_pStack = pUI->stackedWidget;
    QObject::connect(pUI->listWidget, &QListWidget::currentRowChanged, pWidget, [this](int) { OnSelectPage(); });
    if (QPushButton* pApply = pUI->buttonBox->button(QDialogButtonBox::Apply))
        QObject::connect(pApply, &QPushButton::clicked, pWidget, [this] { OnApply(); });
    if (QPushButton* pRestore = pUI->buttonBox->button(QDialogButtonBox::RestoreDefaults))
        QObject::connect(pRestore, &QPushButton::clicked, pWidget, [this] { OnRestoreDefaults(); });
    return pWidget;
}

void CDialogPropertiesManager::SetPropertySet(PropertySet* pSet)
{
    m_pSet = pSet;
    m_pItems = pSet ? &pSet->GetItems() : nullptr;
}

QWidget* CDialogPropertiesManager::GetPage(int nPageId) const
{
    auto it = m_pages.find(nPageId);
    return it != m_pages.end() ? it->second.data() : nullptr;
}

BVQtPropertiesUIPage* CDialogPropertiesManager::GetUIPage() const
{
    return static_cast<BVQtPropertiesUIPage*>(GetPage(kPageUserInterface));
}

BOOL CDialogPropertiesManager::OnInitDialog()
{
    CDialog::OnInitDialog();
    LanguageManager* pLanguages = propdlg_detail::Languages();
    const CString strLanguage = LanguageManager::GetLanguageName(pLanguages->GetCurrentLanguage());
    if (!strLanguage.IsEmpty() && GetUIPage())
        GetUIPage()->SelectLanguage(strLanguage);
    SetWindowText(m_strTitle);

    auto* pList = dynamic_cast<CListBox*>(GetDlgItem(IDC_PAGE_LIST));
    m_titleStrip.SetList(pList);
    m_titleStrip.SetFont(&m_titleFont);
    if (m_pSet && pList && m_pStack) {
        std::map<int, QWidget*> forms;
        for (const auto& [nId, pPage] : m_pages)
            forms[nId] = pPage.data();
        FillManagerPages(*m_pSet, pList, m_pStack, forms);
        for (const auto& [nId, pItem] : *m_pItems)
            pItem->SetupControls(this);
    }
    if (pList) {
        pList->SetCurSel(0);
        if (m_nInitialPageId > 0) {
            CString strPage;
            strPage.LoadString(static_cast<UINT>(m_nInitialPageId));
            for (int i = 0; i < pList->GetCount(); ++i) {
                CString strRow;
                pList->GetText(i, strRow);
                if (strRow == strPage) {
                    pList->SetCurSel(i);
                    break;
                }
            }
        }
    }
    ShowSelectedPage();
    if (m_pSet)
        m_pSet->UpdateColorSwatches(this);
    UpdateData(FALSE);
    m_behavior.Update(true);
    m_behavior.SaveState();
    return TRUE;
}

void CDialogPropertiesManager::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_TITLE_STRIP, m_titleStrip);
    if (m_pSet)
        m_pSet->ExchangeControls(pDX);
}

void CDialogPropertiesManager::ShowSelectedPage()
{
    auto* pList = dynamic_cast<CListBox*>(GetDlgItem(IDC_PAGE_LIST));
    const int nRow = pList ? pList->GetCurSel() : -1;
    CString strTitle;
    if (nRow >= 0)
        pList->GetText(nRow, strTitle);
    SetDlgItemText(IDC_TITLE_STRIP, strTitle);
    if (m_pStack)
        m_pStack->setCurrentIndex(nRow);
    Invalidate();
}

void CDialogPropertiesManager::OnSelectPage()
{
    ShowSelectedPage();
}

void CDialogPropertiesManager::OnOK()
{
    if (m_pSet)
        m_pSet->UpdateColorSwatches(this);
    if (!UpdateData(TRUE))
        return;
    ApplyChanges();
    EndDialog(IDOK);
}

void CDialogPropertiesManager::OnApply()
{
    if (m_pSet)
        m_pSet->UpdateColorSwatches(this);
    // What was exchanged before a value that did not parse is applied too.
    UpdateData(TRUE);
    ApplyChanges();
}

void CDialogPropertiesManager::OnRestoreDefaults()
{
    if (!m_pSet)
        return;
    m_pSet->ResetAllToDefault();
    // A document starts from the program-wide values of its settings.
    if (m_bDocument)
        m_pSet->LoadAllFromRegistry(true);
    m_pSet->UpdateColorSwatches(this);
    m_pSet->UpdateColorSwatches(this);
    UpdateData(FALSE);
    Invalidate();
}

void CDialogPropertiesManager::ApplyChanges()
{
    LanguageManager* pLanguages = propdlg_detail::Languages();
    const QLocale::Language before = pLanguages->GetCurrentLanguage();
    if (BVQtPropertiesUIPage* pPage = GetUIPage())
        pLanguages->SetCurrentLanguageByName(pPage->GetLanguage());
    if (static_cast<std::uint16_t>(pLanguages->GetCurrentLanguage()) != static_cast<std::uint16_t>(before)) {
        const QByteArray text =
            QCoreApplication::translate("CDialogPropertiesManager", "The language change will take effect after restart.")
                .toUtf8();
        AfxMessageBox(text.constData(), MB_OK, 0);
    }
    if (m_pSet) {
        m_pSet->CommitAll(true);
        m_pSet->SaveAllToRegistry();
    }
    if (CBrevisto4View* pView = propdlg_detail::ActiveScoreView()) {
        CBrevisto4Doc* pDoc = pView->GetDocument();
        if (CScore* pScore = pView->GetScore()) {
            pScore->RenumberAll();
            pScore->RefreshMidiSystemLengths();
            pScore->UpdateAllLayouts();
            pScore->RefreshVerticalEvents();
        }
        if (pDoc)
            pDoc->ApplyPlaybackStyles();
        if (ScoreEditingContext* pContext = pView->GetContext())
            pContext->SyncWithScore();
        if (pDoc)
            pDoc->UpdateAllViews(nullptr, 0, nullptr);
    }
    if (CWnd* pMain = AfxGetMainWnd())
        pMain->InvalidateRect(nullptr);
}

void CDialogPropertiesManager::OnPropertyCommand(int nId)
{
    if (!m_pSet)
        return;
    CPropertyItem* pItem = m_pSet->Find(static_cast<UINT>(nId));
    const bool bCompanion = pItem == nullptr;
    if (bCompanion)
        pItem = m_pSet->Find(static_cast<UINT>(nId - 1));
    if (!pItem) {
        SetDefaultProcessing(FALSE); // Qt handles the event too
        return;
    }
    const int nKind = pItem->GetBoundKind();
    const int nType = pItem->GetTypeCode();
    if (!bCompanion) {
        if (nKind == PROPCTRL_COMBOBOX || nKind == 5)
            SetDefaultProcessing(FALSE); // Qt handles the event too
        if (nKind == kPropertyKindButton) {
            if (nType == 'f') {
                auto* pFont = static_cast<CPropertyItem_font*>(pItem);
                LOGFONT font;
                static_assert(sizeof(font) == sizeof(pFont->m_pending));
                std::memcpy(&font, &pFont->m_pending, sizeof(font));
                CFontDialog dialog(&font, 0x1, nullptr, this);
                if (dialog.DoModal() == IDOK)
                    std::memcpy(&pFont->m_pending, &font, sizeof(font));
            } else if (nType == '2') {
                auto* pColor = static_cast<CPropertyItem_int*>(pItem);
                CBVColorDlg dialog(static_cast<COLORREF>(pColor->m_nPending));
                if (dialog.DoModal() == IDOK)
                    pColor->m_nPending = static_cast<std::int32_t>(dialog.GetColor() & 0x00ffffff);
            } else if (nType == 'c') {
                m_pSet->UpdateColorSwatches(this);
                UpdateData(TRUE);
                BVQtActionManager* pActions = BVQtActionManager::Instance();
                if (BVQtAction* pAction =
                        pActions ? pActions->FindAction(static_cast<CPropertyItem_command*>(pItem)->m_nCommandId)
                                 : nullptr)
                    pAction->Execute();
            }
        }
    } else if (nKind == PROPCTRL_EDIT && nType == 'p') {
        // The "Browse" button of a file path; a cancelled choice keeps the path.
        const QString path = ShowOpenFileDialog(0x8000 | 1, 0x8000, QString());
        if (!path.isEmpty()) {
            const QByteArray bytes = path.toUtf8();
            static_cast<CPropertyItem_string*>(pItem)->m_strPending =
                CString(bytes.constData(), static_cast<int>(bytes.size()));
        }
        m_pSet->UpdateColorSwatches(this);
        UpdateData(FALSE);
    }
    m_pSet->UpdateColorSwatches(this);
    Invalidate();
}

void CDialogPropertiesManager::OnUnitsChanged()
{
    m_behavior.Update(false);
    m_behavior.SaveState();
}

void CDialogPropertiesManager::OnPropertyChanged(int nId)
{
    OnPropertyCommand(nId);
    m_behavior.Update(false);
    m_behavior.SaveState();
}

bool CDialogPropertiesManager::UpdateSliderText(CSliderCtrl* pSlider)
{
    if (!pSlider || !m_pSet)
        return false;
    const int nId = pSlider->GetDlgCtrlID();
    CPropertyItem* pItem = m_pSet->Find(static_cast<UINT>(nId));
    if (!pItem)
        return false;
    for (const auto& c : pItem->GetControls()) {
        if (c->m_nControlId != nId)
            continue;
        if (c->m_nKind != PROPCTRL_SLIDER || c->m_nExtra != 1 || c->m_texts.empty())
            return false;
        CWnd* pLabel = GetDlgItem(nId + 1);
        if (!pLabel)
            return false;
        pLabel->SetWindowText(proppages::FormatSliderValue(c->m_texts.front(), pSlider->GetPos()));
        return true;
    }
    return false;
}

void CDialogPropertiesManager::OnHScroll(int nSBCode, int nPos, CWnd* pScrollBar)
{
    if (!UpdateSliderText(dynamic_cast<CSliderCtrl*>(pScrollBar)))
        CDialog::OnHScroll(nSBCode, nPos, pScrollBar);
}

void CDialogPropertiesManager::UpdateColorSwatch(CPropertyItem* pItem, PropertyControl* pControl)
{
    if (!pItem || !pControl || pItem->GetTypeCode() != '2')
        return;
    if (auto* pSwatch = dynamic_cast<CStaticColor*>(GetDlgItem(pControl->m_nControlId)))
        pSwatch->SetColor(static_cast<COLORREF>(static_cast<CPropertyItem_int*>(pItem)->m_nPending));
}

} // namespace bv
