/*
 * Runs a modal message box with up to three buttons and a check box. The show operations store
 * texts, style and check state in members and mark the box ready; the dialog start then fills the
 * form from those members. A pressed button is handled by its position: the check state is saved
 * first, then button set and position are looked up in a table to give the end code. Destroying
 * the dialog clears the ready mark, so each run has to go through a show operation. The free
 * functions wrap a run around a local box and hand the check state back through a pointer.
 */
#include "CheckedMessageBox.h"

#include "BVQtEvents.h"
#include "BVQtWidgets.h"
#include "Controls/Button.h"
#include "DataExchange.h"
#include "DialogControlMap.h"
#include "WinApi/WindowFunctions.h"

#include "ui_CCheckedMessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace bv {

namespace checkedbox_detail {

constexpr UINT kProductTitleStringId = 128;

// Standard button texts.
constexpr UINT kIdsOk = 24604;
constexpr UINT kIdsCancel = 24603;
constexpr UINT kIdsAbort = 24598;
constexpr UINT kIdsRetry = 24599;
constexpr UINT kIdsIgnore = 24600;
constexpr UINT kIdsYes = 24601;
constexpr UINT kIdsNo = 24602;

// End codes per button set: first, second, third button (0: nothing).
constexpr int kEndCodes[6][3] = {
    {1, 0, 0}, // OK
    {1, 2, 0}, // OK, Cancel
    {3, 4, 5}, // Abort, Retry, Ignore
    {6, 7, 2}, // Yes, No, Cancel
    {6, 7, 0}, // Yes, No
    {4, 2, 0}, // Retry, Cancel
};

// The map is registered once per form name, so building further boxes finds it and returns early.
void ensureControlMap()
{
    const QString form = QStringLiteral("CCheckedMessageBox");
    if (FindDialogControlMap(form))
        return;
    RegisterDialogControlMap(form, {{"label", CCheckedMessageBox::IDC_ICON_LABEL, 0},
                                    {"label2", CCheckedMessageBox::IDC_MESSAGE_LABEL, 0},
                                    {"checkBox1", CCheckedMessageBox::IDC_CHECK, 0},
                                    {"pushButton1", CCheckedMessageBox::IDC_BUTTON3, 0}});
}

// A standard button text through the Win32-style string loader. A wider
// buffer than the classic 16 characters keeps longer translations whole.
CString standardText(UINT nID)
{
    // The buffer starts zeroed, so a load that writes nothing ends as an empty text.
    char buffer[64] = {};
    LoadStringA(nullptr, nID, buffer, static_cast<int>(sizeof(buffer)));
    return CString(buffer);
}

CString loadText(UINT nID)
{
    CString text;
    // The title placeholder 0xE000 is swapped for string 128 here; other ids load unchanged.
    text.LoadString(nID == CMB_PRODUCT_TITLE_ID ? kProductTitleStringId : nID);
    return text;
}

QString toQt(const CString& text)
{
    return QString::fromUtf8(text.GetString());
}

// The button set of a caller's button ids: three, two or one button.
UINT buttonSetOf(UINT nButton2ID, UINT nButton3ID)
{
    // The second id decides first: without it the set is OK and a third id is ignored. Ids (5, 0)
    // give CMB_YESNO with end codes 6 and 7; (5, 6) give CMB_YESNOCANCEL with 6, 7 and 2.
    if (nButton2ID == 0)
        return CMB_OK;
    return nButton3ID != 0 ? CMB_YESNOCANCEL : CMB_YESNO;
}

QStyle::StandardPixmap iconOf(UINT nStyle)
{
    // Only the icon bits count, so style 0x24 gives the question icon, while 0 and 0x30 fall
    // through to the warning.
    switch (nStyle & 0xF0) {
    case CMB_ICONSTOP:
        return QStyle::SP_MessageBoxCritical;
    case CMB_ICONQUESTION:
        return QStyle::SP_MessageBoxQuestion;
    case CMB_ICONINFORMATION:
        return QStyle::SP_MessageBoxInformation;
    default:
        return QStyle::SP_MessageBoxWarning;
    }
}

Ui::CCheckedMessageBox* formOf(const CDialog& dialog)
{
    // Null until the dialog has its widget and form, so callers must test the result. The cast
    // relies on the form type that the constructor registers.
    BVQtDialog* pWidget = dialog.GetDialogWidget();
    if (!pWidget || !pWidget->GetUI())
        return nullptr;
    return static_cast<Ui::CCheckedMessageBox*>(pWidget->GetUI()->GetUi());
}

} // namespace checkedbox_detail

IMPLEMENT_DYNAMIC(CCheckedMessageBox, CDialog)

BEGIN_MESSAGE_MAP(CCheckedMessageBox, CDialog)
    ON_WM_DESTROY()
    ON_COMMAND(1024, OnButton3)
    ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

CCheckedMessageBox::CCheckedMessageBox(CWnd* pParentWnd) : CDialog(IDD, pParentWnd)
{
    checkedbox_detail::ensureControlMap();
    RegisterButtonControls();
    RegisterFormFactory<Ui::CCheckedMessageBox>();
}

int CCheckedMessageBox::EndCodeOf(UINT nStyle, int nButton)
{
    // Guards the table index. A position outside 0 to 2 gets 0, which ends nothing.
    if (nButton < 0 || nButton > 2)
        return 0;
    const UINT nSet = nStyle & 0x0F;
    // Set numbers 6 to 15 have no table row and act like a lone OK button. Otherwise style 0x23
    // with button 2 reads row 3, column 2, and gives 2.
    if (nSet > CMB_RETRYCANCEL)
        return nButton == 0 ? 1 : 0;
    return checkedbox_detail::kEndCodes[nSet][nButton];
}

INT_PTR CCheckedMessageBox::DoModal()
{
    // Refuses before a dialog is started, so -1 tells a box that never ran apart from the button
    // codes.
    if (!m_bReady)
        return -1;
    return CDialog::DoModal();
}

BOOL CCheckedMessageBox::OnInitDialog()
{
    using namespace checkedbox_detail;
    if (!m_bReady) {
        EndDialog(-1);
        return FALSE;
    }
    if (!CDialog::OnInitDialog())
        return FALSE;
    Ui::CCheckedMessageBox* pForm = formOf(*this);
    BVQtDialog* pWidget = GetDialogWidget();
    if (!pForm || !pWidget)
        return FALSE;

    // The show handler needs the widget's show events.
    InstallEventFilter({QEvent::Show});
    // With the widget as context object, Qt drops this connection when the widget is destroyed.
    QObject::connect(pForm->pushButton1, &QAbstractButton::clicked, pWidget,
                     [this]() { RunGuarded([&]() { OnButton3(); }, "third message-box button"); });

    SetWindowText(m_strTitle);

    QStyle* pStyle = pWidget->style();
    const int nIconSize = pStyle->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, pWidget);
    pForm->label->setPixmap(
        pStyle->standardIcon(iconOf(static_cast<UINT>(m_nStyle)), nullptr, pWidget).pixmap(nIconSize, nIconSize));

    // Hiding affects only the display: the state is still set below and read back when the box
    // ends.
    if (!m_bShowCheckBox)
        pForm->checkBox1->hide();
    pForm->label2->setText(toQt(m_strText));
    pForm->checkBox1->setText(toQt(m_strCheckText));
    {
        // Signals are blocked so that setting the initial state does not look like a click by the
        // user.
        SignalBlocker blocker({pForm->checkBox1});
        pForm->checkBox1->setChecked(m_nCheck != 0);
    }

    // The array index is the button position used throughout. The OK and Cancel widgets serve
    // merely as first and second button, whatever text they get; a Yes/No box shows "Yes" on the
    // OK widget.
    QAbstractButton* buttons[3] = {pForm->buttonBox->button(QDialogButtonBox::Ok),
                                   pForm->buttonBox->button(QDialogButtonBox::Cancel), pForm->pushButton1};
    const UINT nSet = static_cast<UINT>(m_nStyle) & 0x0F;
    // A text left empty here has a meaning for the third button, which is hidden further down. The
    // second button is governed by bSecondShown instead and stays visible even with an empty text.
    CString texts[3];
    bool bSecondShown = true;
    if (m_bCustomTexts) {
        texts[0] = m_strButton1;
        if (nSet == CMB_ABORTRETRYIGNORE || nSet == CMB_YESNOCANCEL) {
            texts[1] = m_strButton2;
            texts[2] = m_strButton3;
        } else if (nSet == CMB_OKCANCEL || nSet == CMB_YESNO || nSet == CMB_RETRYCANCEL) {
            texts[1] = m_strButton2;
        } else {
            bSecondShown = false;
        }
    } else {
        switch (nSet) {
        case CMB_OKCANCEL:
            texts[0] = standardText(kIdsOk);
            texts[1] = standardText(kIdsCancel);
            break;
        case CMB_ABORTRETRYIGNORE:
            texts[0] = standardText(kIdsAbort);
            texts[1] = standardText(kIdsRetry);
            texts[2] = standardText(kIdsIgnore);
            break;
        case CMB_YESNOCANCEL:
            texts[0] = standardText(kIdsYes);
            texts[1] = standardText(kIdsNo);
            texts[2] = standardText(kIdsCancel);
            break;
        case CMB_YESNO:
            texts[0] = standardText(kIdsYes);
            texts[1] = standardText(kIdsNo);
            break;
        case CMB_RETRYCANCEL:
            texts[0] = standardText(kIdsRetry);
            texts[1] = standardText(kIdsCancel);
            break;
        // Matches EndCodeOf, where unknown sets also have just a first button.
        default:
            texts[0] = standardText(kIdsOk);
            bSecondShown = false;
            break;
        }
    }
    for (int i = 0; i < 3; ++i) {
        if (buttons[i])
            buttons[i]->setText(toQt(texts[i]));
    }
    if (buttons[1] && !bSecondShown)
        buttons[1]->hide();
    // Covers both a set without a third button and a custom third text that is empty.
    if (buttons[2] && texts[2].IsEmpty())
        buttons[2]->hide();

    // Ordered by button position. A mask of 5 keeps 0x4 and 0x1, so only the second button is
    // disabled.
    const BYTE bits[3] = {0x4, 0x2, 0x1};
    for (int i = 0; i < 3; ++i) {
        if (buttons[i] && (m_nEnabledButtons & bits[i]) == 0)
            buttons[i]->setEnabled(false);
    }
    return TRUE;
}

void CCheckedMessageBox::EndWithButton(int nButton)
{
    // Must come before EndDialog: it copies the check box into m_nCheck, which the callers read
    // once the box has closed.
    UpdateData(TRUE);
    const int nCode = EndCodeOf(static_cast<UINT>(m_nStyle), nButton);
    // With code 0 the box stays open. In an OK-only set the second position gives 0, so Escape
    // does nothing there unless an Escape answer is set.
    if (nCode != 0)
        EndDialog(nCode);
}

void CCheckedMessageBox::OnOK()
{
    // The base handler is not called, so the end code comes from the button set alone.
    EndWithButton(0);
}

void CCheckedMessageBox::OnCancel()
{
    EndWithButton(1);
}

void CCheckedMessageBox::OnClose()
{
    if (m_nEscapeAnswer == 0) {
        OnCancel();
        return;
    }
    // This path skips EndWithButton, so it has to save the check state itself before ending.
    UpdateData(TRUE);
    EndDialog(m_nEscapeAnswer);
}

void CCheckedMessageBox::OnButton3()
{
    EndWithButton(2);
}

void CCheckedMessageBox::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_CHECK, m_nCheck);
}

QWidget* CCheckedMessageBox::ButtonWidget(int nButton) const
{
    Ui::CCheckedMessageBox* pForm = checkedbox_detail::formOf(*this);
    if (!pForm)
        return nullptr;
    switch (nButton) {
    case 0:
        return pForm->buttonBox->button(QDialogButtonBox::Ok);
    case 1:
        return pForm->buttonBox->button(QDialogButtonBox::Cancel);
    case 2:
        return pForm->pushButton1;
    default:
        return nullptr;
    }
}

void CCheckedMessageBox::OnShowWindow(BOOL bShow, UINT nStatus)
{
    CDialog::OnShowWindow(bShow, nStatus);
    // The default button is counted from 1. Values other than 2 and 3, such as the initial -1,
    // leave the form's own default in place.
    if (!bShow || (m_nDefaultButton != 2 && m_nDefaultButton != 3))
        return;
    // Turns the number into a position: 3 becomes 2 and is tested against bit 0x1. A disabled
    // button is not made the default.
    const int nChosen = m_nDefaultButton - 1;
    const BYTE nBit = nChosen == 1 ? 0x2 : 0x1;
    if ((m_nEnabledButtons & nBit) == 0)
        return;
    const int ids[3] = {IDOK, IDCANCEL, IDC_BUTTON3};
    auto* pFirst = dynamic_cast<CButton*>(GetDlgItem(ids[0]));
    auto* pChosen = dynamic_cast<CButton*>(GetDlgItem(ids[nChosen]));
    // The first button gives up the default style before the chosen one takes it, so that two
    // buttons do not both carry it.
    if (pFirst)
        pFirst->SetButtonStyle(BS_PUSHBUTTON);
    if (pChosen)
        pChosen->SetButtonStyle(BS_DEFPUSHBUTTON);
    if (QWidget* pWidget = ButtonWidget(nChosen))
        pWidget->setFocus();
}

void CCheckedMessageBox::OnDestroy()
{
    CDialog::OnDestroy();
    // A second DoModal without a new show operation now returns -1. m_nCheck is left alone because
    // callers read it after the box is gone.
    m_bReady = 0;
    m_bCustomTexts = 0;
    m_strButton1.Empty();
    m_strButton2.Empty();
    m_strButton3.Empty();
}

INT_PTR CCheckedMessageBox::Show(LPCSTR lpszTitle, LPCSTR lpszText, LPCSTR lpszCheckText, UINT nStyle, int nCheck)
{
    m_strTitle = lpszTitle ? lpszTitle : "";
    m_strText = lpszText ? lpszText : "";
    m_strCheckText = lpszCheckText ? lpszCheckText : "";
    m_nStyle = static_cast<int>(nStyle);
    m_nCheck = nCheck;
    m_bReady = 1;
    // Clears what an earlier custom run may have left, so the standard button texts of the set are
    // used.
    m_bCustomTexts = 0;
    m_strButton1.Empty();
    m_strButton2.Empty();
    m_strButton3.Empty();
    return DoModal();
}

INT_PTR CCheckedMessageBox::ShowIds(UINT nTitleID, UINT nTextID, UINT nCheckTextID, UINT nStyle, int nCheck)
{
    using namespace checkedbox_detail;
    const CString title = loadText(nTitleID);
    const CString text = loadText(nTextID);
    const CString check = loadText(nCheckTextID);
    return Show(title, text, check, nStyle, nCheck);
}

INT_PTR CCheckedMessageBox::ShowWithButtons(UINT nTitleID, UINT nTextID, UINT nCheckTextID, UINT nButton1ID,
                                            UINT nButton2ID, UINT nButton3ID, UINT nStyleBits, int nCheck,
                                            int nDefaultButton)
{
    using namespace checkedbox_detail;
    m_strTitle = loadText(nTitleID);
    m_strText = loadText(nTextID);
    m_strCheckText = loadText(nCheckTextID);
    // The set is merged in with OR, so nStyleBits should carry icon bits only. A low bit would
    // change the set: 1 | 4 gives 5, which is Retry, Cancel.
    m_nStyle = static_cast<int>(nStyleBits | buttonSetOf(nButton2ID, nButton3ID));
    m_nCheck = nCheck;
    m_nDefaultButton = nDefaultButton;
    m_bCustomTexts = 1;
    m_strButton1 = loadText(nButton1ID);
    m_strButton2 = nButton2ID ? loadText(nButton2ID) : CString();
    m_strButton3 = nButton3ID ? loadText(nButton3ID) : CString();
    m_bReady = 1;
    return DoModal();
}

INT_PTR CCheckedMessageBox::AskYesNo(UINT nTitleID, LPCSTR lpszText, UINT nButton1ID, UINT nButton2ID)
{
    using namespace checkedbox_detail;
    m_strTitle = loadText(nTitleID);
    m_strText = lpszText ? lpszText : "";
    // No icon bits are set, so the warning icon appears. The first button ends with 6, the second
    // with 7.
    m_nStyle = static_cast<int>(CMB_YESNO);
    m_bCustomTexts = 1;
    m_strButton1 = loadText(nButton1ID);
    m_strButton2 = loadText(nButton2ID);
    m_strButton3.Empty();
    m_bShowCheckBox = 0;
    m_bReady = 1;
    return DoModal();
}

INT_PTR ShowCheckedMessageBox(UINT nTitleID, UINT nTextID, UINT nCheckTextID, UINT nStyle, int* pCheck,
                              CWnd* pParentWnd)
{
    CCheckedMessageBox box(pParentWnd ? pParentWnd : AfxGetMainWnd());
    // Without a pointer the box starts checked.
    const INT_PTR nResult = box.ShowIds(nTitleID, nTextID, nCheckTextID, nStyle, pCheck ? *pCheck : 1);
    // Written back for every result. If the box never ran, m_nCheck still holds the value passed
    // in.
    if (pCheck)
        *pCheck = box.m_nCheck;
    return nResult;
}

INT_PTR ShowCheckedMessageBoxWithButtons(UINT nTitleID, UINT nTextID, UINT nCheckTextID, UINT nButton1ID,
                                         UINT nButton2ID, UINT nButton3ID, UINT nStyleBits, int* pCheck,
                                         int nDefaultButton)
{
    CCheckedMessageBox box(AfxGetMainWnd());
    const INT_PTR nResult = box.ShowWithButtons(nTitleID, nTextID, nCheckTextID, nButton1ID, nButton2ID, nButton3ID,
                                                nStyleBits, pCheck ? *pCheck : 1, nDefaultButton);
    if (pCheck)
        *pCheck = box.m_nCheck;
    return nResult;
}

INT_PTR ShowCheckedMessageBoxWithText(UINT nTitleID, UINT nTextID, UINT nCheckTextID, LPCSTR lpszButton1,
                                      LPCSTR lpszButton2, LPCSTR lpszButton3, int* pCheck, int nEscapeAnswer)
{
    using namespace checkedbox_detail;
    CCheckedMessageBox box(AfxGetMainWnd());
    box.m_strTitle = loadText(nTitleID);
    box.m_strText = loadText(nTextID);
    box.m_strCheckText = loadText(nCheckTextID);
    // The ones only mean "present". A null pointer drops a button from the set, whereas an empty
    // string still counts: an empty third text selects the three-button set, but that button is
    // then hidden.
    box.m_nStyle = static_cast<int>(buttonSetOf(lpszButton2 ? 1 : 0, lpszButton3 ? 1 : 0));
    box.m_nCheck = pCheck ? *pCheck : 1;
    box.m_bCustomTexts = 1;
    box.m_strButton1 = lpszButton1 ? lpszButton1 : "";
    box.m_strButton2 = lpszButton2 ? lpszButton2 : "";
    box.m_strButton3 = lpszButton3 ? lpszButton3 : "";
    // Has to be set before DoModal, since OnClose reads it while the box is running.
    box.m_nEscapeAnswer = nEscapeAnswer;
    box.m_bReady = 1;
    const INT_PTR nResult = box.DoModal();
    if (pCheck)
        *pCheck = box.m_nCheck;
    return nResult;
}

} // namespace bv
