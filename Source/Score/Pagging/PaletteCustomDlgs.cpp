/*
 * Runs three small dialogs whose spin boxes set the values of the custom multiple-measure rest,
 * time signature and rhythmic group. Each constructor registers the control ids and a factory that
 * builds the Qt form and links its spins; OnInitDialog then gives the spins their ranges and
 * edits. A spin change is read into the members through DoDataExchange and passed to
 * PaletteToolManager when the dialog is the manager's own pop-up. DoDataExchange silences the
 * spins meanwhile, so filling the form does not count as a change by the user.
 */
#include "PaletteCustomDlgs.h"

#include "PaletteToolManager.h"

#include "BVQtWidgets.h"
#include "DataExchange.h"
#include "DialogControlMap.h"
#include "WinApi/WindowFunctions.h"

#include "ui_CPalCustomRestDlg.h"
#include "ui_CPalCustomRhytmicGroupDlg.h"
#include "ui_CPalCustomTimeSignatureDlg.h"

#include <QLineEdit>
#include <QSpinBox>

namespace bv {

namespace palcustom_detail {

template <class Form>
Form* FormOf(BVQtDialog* pWidget)
{
    // The cast is not checked at run time, so Form must be the type the dialog's factory created.
    // A missing widget or form gives null.
    return pWidget && pWidget->GetUI() ? static_cast<Form*>(pWidget->GetUI()->GetUi()) : nullptr;
}

template <class Form>
Form* FormOf(const CDialog& dialog)
{
    return FormOf<Form>(dialog.GetDialogWidget());
}

// The spin boxes of a form: scrollBar1 is spin 1168 with its line edit
// 1152, scrollBar2 spin 1169 with its line edit 1153.
void RegisterSpinControls(const char* pszForm, bool bTwoSpins)
{
    const QString form = QString::fromLatin1(pszForm);
    // The map is kept under the form's name, so a second dialog of the same class finds it here
    // and does not register it again.
    if (FindDialogControlMap(form))
        return;
    std::vector<DialogControlEntry> entries = {{"scrollBar1", kPopupFirstSpin, ControlKind::Spin}};
    if (bTwoSpins)
        entries.push_back({"scrollBar2", kPopupSecondSpin, ControlKind::Spin});
    RegisterDialogControlMap(form, std::move(entries));
}

// The spin box's line edit is the edit control of the spin.
void RegisterSpinEdit(BVQtSpinBox* pSpin, int nEditID)
{
    // Registered under the edit id that DDX_Text and SetUpSpin's GetDlgItem use for this spin.
    if (pSpin)
        CWnd::RegisterDlgItem(pSpin->GetMirrorEdit(), nEditID, ControlKind::Edit);
}

// Tool window; the spin's range and its line edit as buddy.
void SetUpSpin(CDialog& dialog, CSpinButtonCtrl& spin, int nEditID, int nUpper)
{
    // The spin gets its window through DDX_Control, so this has to run after
    // CDialog::OnInitDialog, which does the first data exchange. A spin that was not attached is
    // left alone.
    if (!spin.m_hWnd)
        return;
    spin.SetRange32(1, nUpper);
    spin.SetBuddy(dialog.GetDlgItem(nEditID));
}

void MakeToolWindow(CDialog& dialog)
{
    // Changing window flags makes Qt hide a visible window, so this belongs in OnInitDialog,
    // before the dialog is shown.
    if (QWidget* pWidget = dialog.GetDialogWidget())
        pWidget->setWindowFlag(Qt::Tool, true);
}

// The manager's own pop-up of a custom tool passes its values on, unless a
// state is being restored.
template <class Dialog>
void PassValuesOn(const Dialog* pDialog, Dialog* pManagersPopup, UINT nTool)
{
    PaletteToolManager* pManager = PaletteToolManager::Instance();
    // The mode is a set of bits, so restoring is tested with a mask, whatever other modes are on.
    if (pManager->GetMode() & kModeRestoring)
        return;
    // Another instance of the same dialog class only changes its own members and leaves the
    // manager as it is.
    if (pDialog == pManagersPopup)
        pManager->CopyPopupValues(nTool);
}

} // namespace palcustom_detail

// ---------------------------------------------------------------------------
// Multiple-measure rest

IMPLEMENT_DYNAMIC(CPalCustomRestDlg, CDialog)

// An empty map of its own: its class name is not used.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-local-typedefs"
BEGIN_MESSAGE_MAP(CPalCustomRestDlg, CDialog)
END_MESSAGE_MAP()
#pragma GCC diagnostic pop

CPalCustomRestDlg::CPalCustomRestDlg(CWnd* pParent) : CDialog(IDD, pParent)
{
    m_spinCount.m_nKind = ControlKind::Spin;
    RegisterDataExchange();
    palcustom_detail::RegisterSpinControls("CPalCustomRestDlg", false);
    // The factory registers the spin's edit and links its signal right after the form is built. If
    // the form or its spin is missing, the widget is still returned, without the links.
    RegisterUIFactory([this]() {
        BVQtDialog* pWidget = CreateFormDialog<Ui::CPalCustomRestDlg>(this);
        if (auto* pUI = palcustom_detail::FormOf<Ui::CPalCustomRestDlg>(pWidget); pUI && pUI->scrollBar1) {
            palcustom_detail::RegisterSpinEdit(pUI->scrollBar1, kPopupFirstEdit);
            QObject::connect(pUI->scrollBar1, &QSpinBox::valueChanged, this, [this](int n) { OnValueChanged(n); });
        }
        return pWidget;
    });
}

CPalCustomRestDlg::~CPalCustomRestDlg() = default;

QSpinBox* CPalCustomRestDlg::GetSpinBox() const
{
    auto* pUI = palcustom_detail::FormOf<Ui::CPalCustomRestDlg>(*this);
    return pUI ? pUI->scrollBar1 : nullptr;
}

void CPalCustomRestDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // Held until the function returns. Without it, writing m_nCount to the form could raise
    // valueChanged, and OnValueChanged would start a second UpdateData in the middle of this one.
    SignalBlocker blocker(GetSpinBox());
    DDX_Control(pDX, kPopupFirstSpin, m_spinCount);
    DDX_Text(pDX, kPopupFirstEdit, m_nCount);
}

BOOL CPalCustomRestDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    palcustom_detail::MakeToolWindow(*this);
    // The count runs from 1 to 127.
    palcustom_detail::SetUpSpin(*this, m_spinCount, kPopupFirstEdit, 127);
    return TRUE;
}

// The new number is not taken from the argument: UpdateData reads it from the edit into m_nCount.
// That must come before PassValuesOn, which has the manager copy the pop-up's values.
void CPalCustomRestDlg::OnValueChanged(int)
{
    UpdateData(TRUE);
    palcustom_detail::PassValuesOn(this, PaletteToolManager::Instance()->GetRestPopup(), kToolMultiRest);
}

// ---------------------------------------------------------------------------
// Time signature

IMPLEMENT_DYNAMIC(CPalCustomTimeSignatureDlg, CDialog)

// An empty map of its own: its class name is not used.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-local-typedefs"
BEGIN_MESSAGE_MAP(CPalCustomTimeSignatureDlg, CDialog)
END_MESSAGE_MAP()
#pragma GCC diagnostic pop

CPalCustomTimeSignatureDlg::CPalCustomTimeSignatureDlg(CWnd* pParent) : CDialog(IDD, pParent)
{
    m_spinNumerator.m_nKind = ControlKind::Spin;
    m_spinDenominator.m_nKind = ControlKind::Spin;
    RegisterDataExchange();
    palcustom_detail::RegisterSpinControls("CPalCustomTimeSignatureDlg", true);
    RegisterUIFactory([this]() {
        BVQtDialog* pWidget = CreateFormDialog<Ui::CPalCustomTimeSignatureDlg>(this);
        if (auto* pUI = palcustom_detail::FormOf<Ui::CPalCustomTimeSignatureDlg>(pWidget); pUI && pUI->scrollBar1) {
            palcustom_detail::RegisterSpinEdit(pUI->scrollBar1, kPopupFirstEdit);
            palcustom_detail::RegisterSpinEdit(pUI->scrollBar2, kPopupSecondEdit);
            // The index tells OnValueChanged which spin moved, since only the denominator, spin 1,
            // has a rule of its own.
            QObject::connect(pUI->scrollBar1, &QSpinBox::valueChanged, this, [this](int n) { OnValueChanged(0, n); });
            QObject::connect(pUI->scrollBar2, &QSpinBox::valueChanged, this, [this](int n) { OnValueChanged(1, n); });
        }
        return pWidget;
    });
}

CPalCustomTimeSignatureDlg::~CPalCustomTimeSignatureDlg() = default;

QSpinBox* CPalCustomTimeSignatureDlg::GetSpinBox(int nSpin) const
{
    auto* pUI = palcustom_detail::FormOf<Ui::CPalCustomTimeSignatureDlg>(*this);
    if (!pUI)
        return nullptr;
    // Index 0 is the numerator; any other index gives the denominator.
    return nSpin == 0 ? pUI->scrollBar1 : pUI->scrollBar2;
}

void CPalCustomTimeSignatureDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // Both spins are silenced, as the exchange may write to either of them.
    SignalBlocker blocker({GetSpinBox(0), GetSpinBox(1)});
    DDX_Control(pDX, kPopupFirstSpin, m_spinNumerator);
    DDX_Control(pDX, kPopupSecondSpin, m_spinDenominator);
    DDX_Text(pDX, kPopupFirstEdit, m_nNumerator);
    DDX_Text(pDX, kPopupSecondEdit, m_nDenominator);
}

BOOL CPalCustomTimeSignatureDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    palcustom_detail::MakeToolWindow(*this);
    palcustom_detail::SetUpSpin(*this, m_spinNumerator, kPopupFirstEdit, 64);
    palcustom_detail::SetUpSpin(*this, m_spinDenominator, kPopupSecondEdit, 64);
    return TRUE;
}

// m_nDenominator still holds the last accepted value and so shows the direction. From 4 up to 5, 4
// > 5 is false and the spin moves on to 6; from 4 down to 3 it moves on to 2. From 2 down to 1 the
// value is accepted as it is. The step stays within 1 to 64, since the odd values it handles run
// from 3 to 63.
void CPalCustomTimeSignatureDlg::OnValueChanged(int nSpin, int nValue)
{
    // Denominators are 1 or even: an odd value moves on in its direction,
    // and that change comes back here by itself.
    if (nSpin == 1 && nValue != 1 && (nValue % 2) != 0) {
        if (QSpinBox* pSpin = GetSpinBox(1)) {
            pSpin->setValue(m_nDenominator > nValue ? nValue - 1 : nValue + 1);
            // setValue emits its signal before it returns, so the nested call has already stored
            // and passed on the even value. Going on here would do the same work twice.
            return;
        }
    }
    // Reads both spins, so a change of one passes the numerator and the denominator on together.
    UpdateData(TRUE);
    palcustom_detail::PassValuesOn(this, PaletteToolManager::Instance()->GetTimeSignaturePopup(), kToolCustomTime);
}

// ---------------------------------------------------------------------------
// Rhythmic group

IMPLEMENT_DYNAMIC(CPalCustomRhytmicGroupDlg, CDialog)

// An empty map of its own: its class name is not used.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-local-typedefs"
BEGIN_MESSAGE_MAP(CPalCustomRhytmicGroupDlg, CDialog)
END_MESSAGE_MAP()
#pragma GCC diagnostic pop

CPalCustomRhytmicGroupDlg::CPalCustomRhytmicGroupDlg(CWnd* pParent) : CDialog(IDD, pParent)
{
    m_spinDivisions.m_nKind = ControlKind::Spin;
    m_spinValue.m_nKind = ControlKind::Spin;
    RegisterDataExchange();
    palcustom_detail::RegisterSpinControls("CPalCustomRhytmicGroupDlg", true);
    RegisterUIFactory([this]() {
        BVQtDialog* pWidget = CreateFormDialog<Ui::CPalCustomRhytmicGroupDlg>(this);
        if (auto* pUI = palcustom_detail::FormOf<Ui::CPalCustomRhytmicGroupDlg>(pWidget); pUI && pUI->scrollBar1) {
            palcustom_detail::RegisterSpinEdit(pUI->scrollBar1, kPopupFirstEdit);
            palcustom_detail::RegisterSpinEdit(pUI->scrollBar2, kPopupSecondEdit);
            // Both spins share one handler, because neither value has a rule that depends on which
            // spin moved.
            for (QSpinBox* pSpin : {static_cast<QSpinBox*>(pUI->scrollBar1), static_cast<QSpinBox*>(pUI->scrollBar2)})
                QObject::connect(pSpin, &QSpinBox::valueChanged, this, [this](int n) { OnValueChanged(n); });
        }
        return pWidget;
    });
}

CPalCustomRhytmicGroupDlg::~CPalCustomRhytmicGroupDlg() = default;

QSpinBox* CPalCustomRhytmicGroupDlg::GetSpinBox(int nSpin) const
{
    auto* pUI = palcustom_detail::FormOf<Ui::CPalCustomRhytmicGroupDlg>(*this);
    if (!pUI)
        return nullptr;
    // Index 0 is the divisions spin; any other index gives the value spin.
    return nSpin == 0 ? pUI->scrollBar1 : pUI->scrollBar2;
}

void CPalCustomRhytmicGroupDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    // As in the other dialogs, this keeps values written to the form from coming back through
    // OnValueChanged.
    SignalBlocker blocker({GetSpinBox(0), GetSpinBox(1)});
    DDX_Control(pDX, kPopupFirstSpin, m_spinDivisions);
    DDX_Control(pDX, kPopupSecondSpin, m_spinValue);
    DDX_Text(pDX, kPopupFirstEdit, m_nDivisions);
    // As in MFC, a range check belongs directly after the DDX_Text of its control, because a
    // failure refers to the control exchanged last. It also ends the exchange, so the second value
    // is not read when the first one fails.
    DDV_MinMaxInt(pDX, m_nDivisions, 1, 64);
    DDX_Text(pDX, kPopupSecondEdit, m_nValue);
    DDV_MinMaxInt(pDX, m_nValue, 1, 64);
}

BOOL CPalCustomRhytmicGroupDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    palcustom_detail::MakeToolWindow(*this);
    // The limits 1 to 64 are the same as in the range checks of DoDataExchange; change them
    // together, or the spins would offer values that the exchange rejects.
    palcustom_detail::SetUpSpin(*this, m_spinDivisions, kPopupFirstEdit, 64);
    palcustom_detail::SetUpSpin(*this, m_spinValue, kPopupSecondEdit, 64);
    return TRUE;
}

void CPalCustomRhytmicGroupDlg::OnValueChanged(int)
{
    // Brings both members up to date before the manager copies them from its pop-up.
    UpdateData(TRUE);
    palcustom_detail::PassValuesOn(this, PaletteToolManager::Instance()->GetRhythmicGroupPopup(), kToolCustomGroup);
}

} // namespace bv
