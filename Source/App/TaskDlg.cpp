/*
 * Builds the Task Window and keeps track of the one that is open. The constructor registers a
 * factory that creates the form, wires its picture buttons from a single table and installs this
 * dialog as their event filter; the same table later supplies the hint for a hovered button. A
 * file-wide pointer is set once initialization succeeds and cleared on every closing path here, so
 * the static functions can reach the window without owning it.
 */
#include "TaskDlg.h"

#include "FormHolders.h"

#include "BVQtActionManager.h"
#include "BVToolBtn.h"
#include "StyleSheets.h"
#include "SvgPictureWidget.h"

#include "ui_CTaskDlg.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QScreen>
#include <QToolButton>


namespace bv {

namespace taskdlg_detail {

struct TaskButton
{
    // A pointer to member lets the table be constant: it names a field of the form, and `pUI->*`
    // picks the actual button once a form exists.
    CBVToolBtn* Ui::CTaskDlg::*pButton;
    UINT nCommand;
    UINT nHint; // resource string of the hint line
};

// In binding order.
constexpr TaskButton kTaskButtons[] = {
    {&Ui::CTaskDlg::btnOpenRecent, 63529, 63534},  {&Ui::CTaskDlg::btnScanMusic, 32867, 63531},
    {&Ui::CTaskDlg::btnBrowseFiles, 32914, 63535}, {&Ui::CTaskDlg::btnRecognition, 32863, 63532},
    {&Ui::CTaskDlg::btnImageEditor, 63528, 63533}, {&Ui::CTaskDlg::btnNewScore, 57600, 63536},
    {&Ui::CTaskDlg::btnViewMidi, 63530, 63538},
};

constexpr int kIconSet = 2;
constexpr const char* kTitleBarPicture = ":/icons/task_window/TaskWindowTitleBar.svg";

CTaskDlg* g_pOpenTaskDlg = nullptr;

// Null until the widget and its form exist, so callers must check. The cast is unchecked and
// relies on CreateFormDialog having built this same form type.
Ui::CTaskDlg* FormOf(BVQtDialog* pWidget)
{
    return pWidget && pWidget->GetUI() ? static_cast<Ui::CTaskDlg*>(pWidget->GetUI()->GetUi()) : nullptr;
}

} // namespace taskdlg_detail

CTaskDlg::CTaskDlg(CWnd* pParent) : CDialog(IDD, pParent)
{
    RegisterUIFactory([this]() { return CreateDialogUI(); });
}

// Compares first, so destroying one instance does not forget another that has since become the
// open one.
CTaskDlg::~CTaskDlg()
{
    if (taskdlg_detail::g_pOpenTaskDlg == this)
        taskdlg_detail::g_pOpenTaskDlg = nullptr;
}

QString CTaskDlg::BuildDefaultHint()
{
    // Stays empty when the action is not registered or has no shortcut; the hint then ends after
    // "with ".
    QString keys;
    if (BVQtAction* pAction = BVQtActionManager::Instance()->FindAction(static_cast<int>(ID_TASK_WINDOW)))
        keys = pAction->shortcut().toString(QKeySequence::NativeText);
    return QCoreApplication::translate("CTaskDlg", "Open at any time with ") + keys;
}

BVQtDialog* CTaskDlg::CreateDialogUI()
{
    using namespace taskdlg_detail;
    BVQtDialog* pWidget = CreateFormDialog<Ui::CTaskDlg>(this);
    Ui::CTaskDlg* pUI = FormOf(pWidget);
    if (!pUI || !pUI->labelInfo)
        return pWidget;

    pWidget->setWindowFlag(Qt::FramelessWindowHint, true);

    // Computed once per window; the event filter puts this stored text back whenever the pointer
    // leaves a button.
    m_strDefaultHint = BuildDefaultHint();
    pUI->labelInfo->setText(m_strDefaultHint);

    for (const TaskButton& button : kTaskButtons) {
        CBVToolBtn* pButton = pUI->*button.pButton;
        pButton->SetIconVariant(kIconSet);
        pButton->SetCommand(button.nCommand);
        pButton->setAttribute(Qt::WA_Hover, true);
        pButton->installEventFilter(this);
        // The default action has run by the time the click is reported.
        QObject::connect(pButton, &QToolButton::clicked, pWidget, [this]() { OnButtonClicked(); });
    }

    pUI->btnClose->setStyleSheet(res::ToolButtonImageStyleSheet(64245, 64246, 64247, 64247));
    QObject::connect(pUI->btnClose, &QToolButton::clicked, pWidget, []() { CloseIfOpen(); });

    pUI->titleBarBackgroundWidget->load(QString::fromLatin1(kTitleBarPicture));
    return pWidget;
}

void CTaskDlg::OnButtonClicked()
{
    if (taskdlg_detail::g_pOpenTaskDlg == this)
        taskdlg_detail::g_pOpenTaskDlg = nullptr;
    EndDialog(0);
}

BOOL CTaskDlg::OnInitDialog()
{
    if (!CDialog::OnInitDialog())
        return FALSE;
    CentreDialogOnScreen(*this);
    // Set only after the base class succeeded, so GetOpen does not report a window that failed to
    // start.
    taskdlg_detail::g_pOpenTaskDlg = this;
    return TRUE;
}

bool CTaskDlg::eventFilter(QObject* pWatched, QEvent* pEvent)
{
    using namespace taskdlg_detail;
    Ui::CTaskDlg* pUI = FormOf(GetDialogWidget());
    if (!pUI || !pUI->labelInfo)
        return false;
    switch (pEvent->type()) {
    case QEvent::HoverEnter: {
        QString hint;
        // The hint stays empty if the watched object is not in the table, which blanks the line.
        for (const TaskButton& button : kTaskButtons) {
            if (pWatched == pUI->*button.pButton) {
                CString text;
                text.LoadString(button.nHint);
                hint = QString::fromUtf8(static_cast<const char*>(text));
                break;
            }
        }
        pUI->labelInfo->setText(hint);
        return true;
    }
    case QEvent::HoverLeave:
        pUI->labelInfo->setText(m_strDefaultHint);
        return false;
    default:
        return false;
    }
}

CTaskDlg* CTaskDlg::GetOpen()
{
    return taskdlg_detail::g_pOpenTaskDlg;
}

void CTaskDlg::CloseIfOpen()
{
    CTaskDlg* pOpen = taskdlg_detail::g_pOpenTaskDlg;
    if (!pOpen)
        return;
    // Cleared before close(), so a repeated call during closing finds nothing to do.
    taskdlg_detail::g_pOpenTaskDlg = nullptr;
    // A window close, which the dialog turns into a cancel.
    if (BVQtDialog* pWidget = pOpen->GetDialogWidget())
        pWidget->close();
}

} // namespace bv
