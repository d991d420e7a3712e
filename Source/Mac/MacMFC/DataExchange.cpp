/*
 * Moves values between dialog members and form widgets, in the direction given by
 * m_bSaveAndValidate. Each DDX function finds its widget by control id and a list of accepted
 * kinds, then either reads it into the reference or loads it under a signal blocker; a missing
 * widget leaves the value as it was. Most exchanges record their id in m_idLastControl, which Fail
 * uses for the focus and DDV_MaxChars for its lookup, so a DDV call belongs right after the DDX
 * call of the same control. Fail leaves by exception, so nothing after it in the same pass runs
 * unless the exception is caught on the way.
 */
#include "DataExchange.h"

#include "AfxExceptions.h"
#include "AfxGlobals.h"
#include "BVQtWidgets.h"
#include "WinApi/WindowFunctions.h"
#include "Wnd.h"
#include "WndOperations.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include <charconv>
#include <climits>
#include <cstdint>
#include <initializer_list>

namespace bv {

namespace ddx_detail {

constexpr int kSbCtl = 2;

QString ToQString(const CString& s)
{
    return QString::fromUtf8(s.GetString(), s.GetLength());
}

CString FromQString(const QString& s)
{
    // The string holds UTF-8, so its length counts bytes: a text of one "é" has length 2.
    const QByteArray bytes = s.toUtf8();
    return CString(bytes.constData(), static_cast<int>(bytes.size()));
}

// Gives null for a missing exchange, a missing dialog or a dialog without a widget, so FindControl
// needs just one test.
QWidget* DialogWidget(const CDataExchange* pDX)
{
    return (pDX && pDX->m_pDlgWnd) ? pDX->m_pDlgWnd->m_hWnd : nullptr;
}

// The first form widget with the id and one of the kinds (in order).
QWidget* FindControl(const CDataExchange* pDX, int nIDC, std::initializer_list<std::uint32_t> kinds,
                     std::uint32_t* pFoundKind = nullptr)
{
    QWidget* pDlg = DialogWidget(pDX);
    if (!pDlg)
        return nullptr;
    // The order of the kinds is the priority: if two widgets share an id, the one whose kind is
    // listed first wins. FindDlgItem reports success with 0.
    for (std::uint32_t kind : kinds) {
        QWidget* pFound = nullptr;
        if (FindDlgItem(pDlg, ControlID{static_cast<std::uint32_t>(nIDC), kind}, pFound) == 0 && pFound) {
            if (pFoundKind)
                *pFoundKind = kind;
            return pFound;
        }
    }
    return nullptr;
}

// Text of a line edit or a label; false for any other widget.
bool ReadText(QWidget* pWidget, QString& text)
{
    if (auto* pEdit = qobject_cast<QLineEdit*>(pWidget)) {
        text = pEdit->text();
        return true;
    }
    if (auto* pLabel = qobject_cast<QLabel*>(pWidget)) {
        text = pLabel->text();
        return true;
    }
    return false;
}

// Every character a digit (or one of the extra characters), a '-' only first.
bool IsNumberText(const CString& text, bool bReal)
{
    const char* p = text.GetString();
    for (int i = 0; i < text.GetLength(); ++i) {
        const char c = p[i];
        if (c >= '0' && c <= '9')
            continue;
        if (c == '-' && i == 0)
            continue;
        if (bReal && (c == '.' || c == ','))
            continue;
        return false;
    }
    return true;
}

// atoi over an accepted text, saturated to the int range.
int ToInt(const CString& text)
{
    const char* p = text.GetString();
    const char* end = p + text.GetLength();
    bool bNegative = false;
    if (p < end && *p == '-') {
        bNegative = true;
        ++p;
    }
    long long value = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        // Clamping after each digit keeps the product far below the long long limit, however long
        // the text is. The ceiling is INT_MAX + 1 so that "-2147483648" still comes out exactly; a
        // positive "2147483648" is cut to 2147483647 below.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (bNegative)
        value = -value;
    if (value > INT_MAX)
        value = INT_MAX;
    return static_cast<int>(value);
}

// atof over an accepted text, independent of the C locale: stops at the
// first character it cannot use.
double ToDouble(const CString& text)
{
    const char* p = text.GetString();
    double value = 0.0;
    // The fixed format takes no exponent. An empty text, a lone "-" or a value out of range sets
    // an error code and yields 0.0.
    const auto result = std::from_chars(p, p + text.GetLength(), value, std::chars_format::fixed);
    return result.ec == std::errc() ? value : 0.0;
}

// Reads the control's text as a number; shows the prompt and fails when it
// is not one. False when the control is missing.
bool ReadNumberText(CDataExchange* pDX, int nIDC, bool bReal, UINT nIDPrompt, CString& text)
{
    QWidget* pWidget = FindControl(pDX, nIDC, {ControlKind::Edit, ControlKind::STTC});
    QString qText;
    if (!pWidget || !ReadText(pWidget, qText))
        return false;
    text = FromQString(qText);
    if (!IsNumberText(text, bReal)) {
        // The message box comes first because Fail doesn't return. The caller's value is therefore
        // still unchanged when the exception leaves.
        AfxMessageBox(nIDPrompt, 0, nIDPrompt);
        pDX->Fail();
    }
    return true;
}

// Replaces the first two "%d" of the text by the two values, literally.
CString ReplaceTwoPlaceholders(const CString& format, const CString& first, const CString& second)
{
    std::string out(format.GetString(), static_cast<std::size_t>(format.GetLength()));
    std::size_t from = 0;
    for (const CString* pValue : {&first, &second}) {
        const std::size_t at = out.find("%d", from);
        if (at == std::string::npos)
            break;
        out.replace(at, 2, pValue->GetString(), static_cast<std::size_t>(pValue->GetLength()));
        // The search resumes behind the inserted value, so a "%d" inside it wouldn't be replaced.
        // With "from %d to %d", 1 and 10, the first hit is at 5, the search goes on at 6 and the
        // result is "from 1 to 10". A format with fewer placeholders drops the surplus values.
        from = at + static_cast<std::size_t>(pValue->GetLength());
    }
    return CString(out.c_str(), static_cast<int>(out.size()));
}

CDataExchange* CreateExchange(CWnd* pWnd, BOOL bSaveAndValidate)
{
    return new CDataExchange(pWnd, bSaveAndValidate);
}

void DestroyExchange(CDataExchange* pDX)
{
    delete pDX;
}

// Installs the hooks during static initialization, so that CWnd can create and destroy exchanges
// without a direct call to this code.
const bool g_registered = (RegisterDataExchange(), true);

} // namespace ddx_detail

void RegisterDataExchange()
{
    DataExchangeHooks hooks;
    hooks.create = &ddx_detail::CreateExchange;
    hooks.destroy = &ddx_detail::DestroyExchange;
    SetDataExchangeHooks(hooks);
}

// ---------------------------------------------------------------------------

CDataExchange::CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd)
{
}

void CDataExchange::Fail()
{
    // The id 0 means that no control has been exchanged yet. The exception is thrown in every
    // case, even when there is nothing to focus.
    if (m_bSaveAndValidate && m_idLastControl != 0) {
        if (QWidget* pDlg = ddx_detail::DialogWidget(this)) {
            if (QWidget* pControl = bv::GetDlgItem(pDlg, m_idLastControl))
                bv::SetFocus(pControl);
        }
    }
    AfxThrowUserException();
}

// ---------------------------------------------------------------------------
// Texts and numbers

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value)
{
    if (!pDX)
        return;
    // Recorded before the lookup, so the id is set even if the form has no such widget.
    pDX->m_idLastControl = nIDC;
    std::uint32_t kind = 0;
    QWidget* pWidget = ddx_detail::FindControl(
        pDX, nIDC, {ControlKind::Edit, ControlKind::STTC, ControlKind::GBox, ControlKind::Bton}, &kind);
    if (!pWidget)
        return;
    if (pDX->m_bSaveAndValidate) {
        QString text;
        // ReadText knows only line edits and labels. For a group box or a button the value stays
        // unchanged on save, although the load below does set their text.
        if (ddx_detail::ReadText(pWidget, text))
            value = ddx_detail::FromQString(text);
        return;
    }
    const QString text = ddx_detail::ToQString(value);
    // Without the blocker, setText would emit change signals as if the user had typed, and
    // connected handlers would run in the middle of the load.
    SignalBlocker blocker(pWidget);
    if (auto* pEdit = qobject_cast<QLineEdit*>(pWidget))
        pEdit->setText(text);
    else if (auto* pLabel = qobject_cast<QLabel*>(pWidget))
        pLabel->setText(text);
    else if (auto* pButton = qobject_cast<QAbstractButton*>(pWidget))
        pButton->setText(text);
    else if (auto* pGroup = qobject_cast<QGroupBox*>(pWidget))
        pGroup->setTitle(text);
}

namespace ddx_detail {

// The load half of the number exchanges: the formatted value into a line
// edit or a label.
void LoadNumberText(CDataExchange* pDX, int nIDC, const CString& text)
{
    QWidget* pWidget = FindControl(pDX, nIDC, {ControlKind::Edit, ControlKind::STTC});
    if (!pWidget)
        return;
    SignalBlocker blocker(pWidget);
    if (auto* pEdit = qobject_cast<QLineEdit*>(pWidget))
        pEdit->setText(ToQString(text));
    else if (auto* pLabel = qobject_cast<QLabel*>(pWidget))
        pLabel->setText(ToQString(text));
}

} // namespace ddx_detail

namespace ddx_detail {

// The whole-number exchanges: parse with the prompt of the given id on save,
// format with the given conversion on load.
template <class T>
void ExchangeWholeNumber(CDataExchange* pDX, int nIDC, T& value, UINT nIDPrompt, const char* pszFormat)
{
    if (!pDX)
        return;
    pDX->m_idLastControl = nIDC;
    CString text;
    if (pDX->m_bSaveAndValidate) {
        // ReadNumberText returns false only for a missing or unreadable widget, and value is then
        // kept. A text that isn't a number never gets back here, as Fail throws.
        if (ReadNumberText(pDX, nIDC, false, nIDPrompt, text))
            value = static_cast<T>(ToInt(text));
        return;
    }
    // The conversion in pszFormat has to match T, as in "%ld" for long.
    text.Format(pszFormat, value);
    LoadNumberText(pDX, nIDC, text);
}

} // namespace ddx_detail

void DDX_Text(CDataExchange* pDX, int nIDC, int& value)
{
    ddx_detail::ExchangeWholeNumber(pDX, nIDC, value, AFX_IDP_PARSE_INT, "%d");
}

void DDX_Text(CDataExchange* pDX, int nIDC, unsigned int& value)
{
    ddx_detail::ExchangeWholeNumber(pDX, nIDC, value, AFX_IDP_PARSE_UINT, "%u");
}

void DDX_Text(CDataExchange* pDX, int nIDC, long& value)
{
    ddx_detail::ExchangeWholeNumber(pDX, nIDC, value, AFX_IDP_PARSE_INT, "%ld");
}

void DDX_Text(CDataExchange* pDX, int nIDC, double& value)
{
    if (!pDX)
        return;
    pDX->m_idLastControl = nIDC;
    CString text;
    if (pDX->m_bSaveAndValidate) {
        if (ddx_detail::ReadNumberText(pDX, nIDC, true, AFX_IDP_PARSE_REAL, text))
            value = ddx_detail::ToDouble(text);
        return;
    }
    // Two decimals with '.', whatever the C locale.
    char buffer[400];
    // For example, 3.14159 becomes "3.14". The largest double has 309 digits before the point, so
    // with sign, point and two decimals it needs 313 characters and fits the buffer.
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 2);
    if (result.ec != std::errc())
        return;
    ddx_detail::LoadNumberText(pDX, nIDC, CString(buffer, static_cast<int>(result.ptr - buffer)));
}

// ---------------------------------------------------------------------------
// Buttons

void DDX_Check(CDataExchange* pDX, int nIDC, int& value)
{
    if (!pDX)
        return;
    pDX->m_idLastControl = nIDC;
    QWidget* pWidget = ddx_detail::FindControl(pDX, nIDC, {ControlKind::CBox, ControlKind::RBut});
    auto* pButton = qobject_cast<QAbstractButton*>(pWidget);
    if (!pButton)
        return;
    // Only a QCheckBox has the third, partially checked state. Other buttons go through isChecked
    // and setChecked and know just 0 and 1.
    auto* pCheck = qobject_cast<QCheckBox*>(pButton);
    if (pDX->m_bSaveAndValidate) {
        if (pCheck) {
            switch (pCheck->checkState()) {
            case Qt::Checked: value = 1; break;
            case Qt::PartiallyChecked: value = 2; break;
            default: value = 0; break;
            }
        } else {
            value = pButton->isChecked() ? 1 : 0;
        }
        return;
    }
    // Values above 2 are loaded as unchecked, and the caller's variable is changed to 0 as well. A
    // negative value also unchecks but is left as it is.
    if (value > 2)
        value = 0;
    SignalBlocker blocker(pButton);
    if (pCheck) {
        pCheck->setCheckState(value == 1 ? Qt::Checked : value == 2 ? Qt::PartiallyChecked : Qt::Unchecked);
    } else {
        pButton->setChecked(value > 0);
    }
}

void DDX_Radio(CDataExchange* pDX, int nIDC, int& value)
{
    if (!pDX)
        return;
    pDX->m_idLastControl = nIDC;
    std::uint32_t kind = 0;
    QWidget* pWidget = ddx_detail::FindControl(pDX, nIDC, {ControlKind::RBut, ControlKind::GBut}, &kind);
    auto* pButton = qobject_cast<QAbstractButton*>(pWidget);
    if (!pButton)
        return;
    // The kind found decides what value means: for RBut it is the state of this one button, for
    // GBut it is an index into the button group.
    if (kind == ControlKind::RBut) {
        if (pDX->m_bSaveAndValidate) {
            value = pButton->isChecked() ? 1 : 0;
            return;
        }
        if (value > 2)
            value = 0;
        SignalBlocker blocker(pButton);
        pButton->setChecked(value != 0);
        return;
    }
    if (pDX->m_bSaveAndValidate) {
        value = GetGroupCheckedIndex(pButton);
        return;
    }
    QButtonGroup* pGroup = pButton->group();
    if (!pGroup)
        return;
    const QList<QAbstractButton*> buttons = pGroup->buttons();
    // An index outside the group, such as -1, leaves the present choice untouched.
    if (value < 0 || value >= buttons.size())
        return;
    // Checking one button of an exclusive group unchecks another.
    QList<QObject*> blocked{pGroup};
    for (QAbstractButton* p : buttons)
        blocked.append(p);
    SignalBlocker blocker(blocked);
    SetGroupCheckedIndex(pButton, value);
}

// ---------------------------------------------------------------------------
// Combo boxes, sliders, scroll bars

void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index)
{
    if (!pDX)
        return;
    pDX->m_idLastControl = nIDC;
    // Only the Comb kind is accepted here, while DDX_CBString also takes ComE.
    auto* pCombo = qobject_cast<QComboBox*>(ddx_detail::FindControl(pDX, nIDC, {ControlKind::Comb}));
    if (!pCombo)
        return;
    if (pDX->m_bSaveAndValidate) {
        index = pCombo->currentIndex();
        return;
    }
    // As the combo-box control's SetCurSel: out-of-range indexes are refused,
    // -1 clears the selection.
    if (index < -1 || index >= pCombo->count())
        return;
    SignalBlocker blocker(pCombo);
    pCombo->setCurrentIndex(index);
}

void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value)
{
    if (!pDX)
        return;
    pDX->m_idLastControl = nIDC;
    auto* pCombo =
        qobject_cast<QComboBox*>(ddx_detail::FindControl(pDX, nIDC, {ControlKind::Comb, ControlKind::ComE}));
    if (!pCombo)
        return;
    if (pDX->m_bSaveAndValidate) {
        value = ddx_detail::FromQString(pCombo->currentText());
        return;
    }
    SignalBlocker blocker(pCombo);
    // An editable combo box takes any text. One that isn't editable selects the matching entry,
    // and keeps its selection if there is none.
    pCombo->setCurrentText(ddx_detail::ToQString(value));
}

void DDX_Slider(CDataExchange* pDX, int nIDC, int& value)
{
    if (!pDX)
        return;
    pDX->m_idLastControl = nIDC;
    auto* pSlider = qobject_cast<QAbstractSlider*>(ddx_detail::FindControl(pDX, nIDC, {ControlKind::Slid}));
    if (!pSlider)
        return;
    if (pDX->m_bSaveAndValidate) {
        value = pSlider->value();
        return;
    }
    SignalBlocker blocker(pSlider);
    // Qt limits the value to the slider's range, so a later save can return a different number
    // from the one loaded.
    pSlider->setValue(value);
}

void DDX_Scroll(CDataExchange* pDX, int nIDC, int& value)
{
    if (!pDX || !pDX->m_pDlgWnd)
        return;
    // The scroll bar is reached through the dialog's window object rather than FindControl, and
    // m_idLastControl isn't updated.
    CWnd* pControl = pDX->m_pDlgWnd->GetDlgItem(nIDC);
    QWidget* pWidget = pControl ? pControl->m_hWnd : nullptr;
    if (!pWidget)
        return;
    if (pDX->m_bSaveAndValidate) {
        value = bv::GetScrollPos(pWidget, ddx_detail::kSbCtl);
        return;
    }
    SignalBlocker blocker(pWidget);
    bv::SetScrollPos(pWidget, ddx_detail::kSbCtl, value, TRUE);
}

// ---------------------------------------------------------------------------
// Control objects

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl)
{
    if (!pDX || !pDX->m_pDlgWnd)
        return;
    // The save flag isn't consulted: the binding is made in whichever direction the exchange runs
    // first.
    CWnd* pDlg = pDX->m_pDlgWnd;
    if (!pDlg->m_pOuterWidget || !IsFrameworkWindow(pDlg->m_pOuterWidget))
        return;
    pDX->m_idLastControl = nIDC;
    // The control's own m_nKind is half of the lookup key, so it must be set before this call, as
    // CStatic does in its constructor.
    QWidget* pWidget = nullptr;
    if (FindDlgItem(pDlg->m_pOuterWidget, ControlID{static_cast<std::uint32_t>(nIDC), rControl.m_nKind}, pWidget) !=
            0 ||
        !pWidget)
        return;
    // Later passes stop here, so the attach hooks below don't run again for a control that is
    // already bound.
    if (rControl.m_hWnd == pWidget && pDlg->GetDlgItemIfRegistered(nIDC) == &rControl)
        return; // bound already

    // A temporary wrapper made earlier for this widget gives way.
    auto it = pDlg->m_mapChildren.find(nIDC);
    if (it != pDlg->m_mapChildren.end() && it->second != &rControl && it->second && it->second->m_bTemporary) {
        // The pointer is saved before erase makes the iterator invalid. Detach has to precede
        // delete, because a control's destructor may destroy the window it still holds, and
        // rControl is about to take over that widget.
        CWnd* pOld = it->second;
        pDlg->m_mapChildren.erase(it);
        pOld->Detach();
        pOld->m_pParentWnd = nullptr;
        delete pOld;
    }

    // The handle and the widget, outer widget and parent pointers are all set before the two hooks
    // run, because overrides rely on them: CTabCtrl::OnWidgetAttached looks up its tab widget
    // through m_pInnerWidget.
    rControl.Attach(pWidget);
    rControl.m_pInnerWidget = pWidget;
    rControl.m_pOuterWidget = pDlg->m_pOuterWidget;
    rControl.m_pParentWnd = pDlg;
    rControl.PreSubclassWidget();
    rControl.OnWidgetAttached();
    CWnd::AddChild(pDlg, nIDC, &rControl);
}

// ---------------------------------------------------------------------------
// Validation

void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal)
{
    if (!pDX || !pDX->m_bSaveAndValidate)
        return;
    // Both bounds are inclusive: with limits 1 and 10, the values 1 and 10 pass and 11 fails.
    if (value >= minVal && value <= maxVal)
        return;
    CString strMin;
    CString strMax;
    strMin.Format("%d", minVal);
    strMax.Format("%d", maxVal);
    CString format;
    // If the prompt can't be loaded, the box appears with an empty text and the validation still
    // fails.
    if (!format.LoadString(AFX_IDP_PARSE_INT_RANGE))
        format.Empty();
    const CString prompt = ddx_detail::ReplaceTwoPlaceholders(format, strMin, strMax);
    AfxMessageBox(prompt.GetString(), MB_ICONEXCLAMATION, AFX_IDP_PARSE_INT_RANGE);
    pDX->Fail();
}

void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars)
{
    if (!pDX)
        return;
    // The control checked is the one of the latest exchange. If that is neither an edit nor a
    // label, no limit applies.
    if (!ddx_detail::FindControl(pDX, pDX->m_idLastControl, {ControlKind::Edit, ControlKind::STTC}))
        return;
    // A text of exactly nChars is accepted. Loads are never checked.
    if (!pDX->m_bSaveAndValidate || value.GetLength() <= nChars)
        return;
    CString strCount;
    strCount.Format("%d", nChars);
    CString prompt;
    AfxFormatString1(prompt, AFX_IDP_PARSE_STRING_SIZE, strCount.GetString());
    AfxMessageBox(prompt.GetString(), MB_ICONEXCLAMATION, AFX_IDP_PARSE_STRING_SIZE);
    pDX->Fail();
}

} // namespace bv
