// The progress dialog: polls the worker's position, message and flags every
// 500 ms and shows the elapsed, remaining and total time.
#include "ProgressDlg.h"

#include "DataExchange.h"
#include "WinApi/SystemFunctions.h"

#include "ui_CProgressDlg.h"

#include <QDialogButtonBox>
#include <QPushButton>

#include <cmath>
#include <limits>

namespace bv {

namespace progressdlg_detail {

constexpr int kShowCommand = 5;        // ShowWindow: show
constexpr UINT kShowWindowFlag = 0x40; // window position: show the window
constexpr int kCancelId = 2;

// Atomic because Restart reads the clock from any thread. It never holds null: SetTickSource puts
// GetTickCount in its place, which lets CurrentTick call it unchecked.
std::atomic<CProgressDlg::TickSource> g_tickSource{&GetTickCount};

void ensureControlMap()
{
    const QString form = QStringLiteral("CProgressDlg");
    // The map is registered under the form's name, so later dialogs find the first one's entry and
    // leave it.
    if (FindDialogControlMap(form))
        return;
    RegisterDialogControlMap(form, {{"messageLabel", CProgressDlg::IDC_MESSAGE, 0},
                                    {"progressBar", CProgressDlg::IDC_PROGRESS, 0},
                                    {"time1Label", CProgressDlg::IDC_ELAPSED, 0},
                                    {"time2Label", CProgressDlg::IDC_REMAINING, 0},
                                    {"time3Label", CProgressDlg::IDC_TOTAL, 0}});
}

// Qt's dialogs press their default push button on Enter; here that would be
// Cancel, and Enter must not stop the job.
void dropDefaultButtons(BVQtDialog* pWidget)
{
    if (!pWidget || !pWidget->GetUI())
        return;
    QDialogButtonBox* pBox = pWidget->GetUI()->GetButtonBox();
    if (!pBox)
        return;
    for (QAbstractButton* pButton : pBox->buttons()) {
        if (auto* pPush = qobject_cast<QPushButton*>(pButton)) {
            // Both flags are cleared, since an auto-default button becomes the default again when
            // it gets the focus.
            pPush->setAutoDefault(false);
            pPush->setDefault(false);
        }
    }
}

// Truncation toward zero that stays defined for values no int holds.
long long truncateToLong(double value)
{
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value))
        return 0;
    // Slightly under 2^63 (about 9.22e18), so the limit itself converts to long long without
    // overflow.
    constexpr double kLimit = 9.0e18;
    if (value >= kLimit)
        return static_cast<long long>(kLimit);
    if (value <= -kLimit)
        return -static_cast<long long>(kLimit);
    return static_cast<long long>(value);
}

int clampToInt(long long value)
{
    if (value > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

// Hours, minutes and seconds, each at least two digits: 3725 gives 1, (3725 - 3600) / 60 = 2 and
// 5, shown as 01:02:05. From 100 hours on the first field grows wider.
CString formatClock(long long seconds)
{
    CString text;
    text.Format("%02i:%02i:%02i", clampToInt(seconds / 3600), clampToInt((seconds - 3600 * (seconds / 3600)) / 60),
                clampToInt(seconds % 60));
    return text;
}

} // namespace progressdlg_detail

// ---------------------------------------------------------------------------
// CProgressDlg

IMPLEMENT_DYNAMIC(CProgressDlg, CDialog)

BEGIN_MESSAGE_MAP(CProgressDlg, CDialog)
    ON_WM_TIMER()
    ON_WM_WINDOWPOSCHANGING()
END_MESSAGE_MAP()

CProgressDlg::CProgressDlg(CWnd* pParentWnd) : CDialog(IDD, pParentWnd), m_dwStartTime(CurrentTick())
{
    progressdlg_detail::ensureControlMap();
    RegisterButtonControls();
    RegisterFormFactory<Ui::CProgressDlg>();
}

CProgressDlg::~CProgressDlg() = default;

BOOL CProgressDlg::OnInitDialog()
{
    if (!CDialog::OnInitDialog())
        return FALSE;
    progressdlg_detail::dropDefaultButtons(GetDialogWidget());
    // The timer starts even while the window is held back, because the tick is what later shows it
    // or ends the dialog.
    SetTimer(kProgressTimer, kProgressPeriod);
    if (!m_bDelayShow)
        ShowWindow(progressdlg_detail::kShowCommand);
    // Matches the factor 1000 that OnProgressTimer applies to the position.
    m_progress.SetRange(0, 1000);
    return TRUE;
}

void CProgressDlg::DoDataExchange(CDataExchange* pDX)
{
    DDX_Control(pDX, IDC_PROGRESS, m_progress);
    DDX_Text(pDX, IDC_ELAPSED, m_strElapsed);
    DDX_Text(pDX, IDC_REMAINING, m_strRemaining);
    DDX_Text(pDX, IDC_TOTAL, m_strTotal);
    DDX_Text(pDX, IDC_MESSAGE, m_strMessage);
    DDX_Control(pDX, progressdlg_detail::kCancelId, m_btnCancel);
}

void CProgressDlg::OnTimer(UINT_PTR nIDEvent)
{
    OnProgressTimer();
    CDialog::OnTimer(nIDEvent);
}

// The message, position and times are gathered first and pushed to the controls by one UpdateData.
// The done flag is tested last, so a finished job gets its final state written before the dialog
// ends, and that tick does not ask for the window to be shown.
void CProgressDlg::OnProgressTimer()
{
    using namespace progressdlg_detail;
    TakeProgressMessage();

    const double dPosition = m_dPosition.load();
    m_progress.SetPos(clampToInt(truncateToLong(dPosition * 1000.0)));

    // Unsigned subtraction stays right when the millisecond clock wraps: from 0xFFFFFF00 to
    // 0x00000100 gives 0x200, or 512 ms.
    const DWORD dwElapsed = CurrentTick() - m_dwStartTime.load();
    const long long s = static_cast<long long>(dwElapsed / 1000u);
    m_strElapsed = formatClock(s);
    // Up to 1 percent there is no estimate, which also rules out dividing by 0; the two strings
    // keep what they held. After 30 s at 0.25 the total is 120 s and the remainder 90 s.
    if (dPosition > 0.01) {
        const long long t = truncateToLong(static_cast<double>(s) / dPosition);
        m_strTotal = formatClock(t);
        m_strRemaining = formatClock(t - s);
    }

    UpdateData(FALSE);

    if (m_bDone.load())
        EndDialog(0);
    else
        ShowWindow(kShowCommand);
}

void CProgressDlg::OnCancel()
{
    // Only asks the worker to stop. The dialog is not ended here but in OnProgressTimer, once
    // m_bDone is set.
    m_bCancelled.store(true);
    // The member is used when it is attached to a window; otherwise the button is fetched by its
    // id.
    if (m_btnCancel.m_hWnd)
        m_btnCancel.EnableWindow(FALSE);
    else if (CWnd* pButton = GetDlgItem(progressdlg_detail::kCancelId))
        pButton->EnableWindow(FALSE);
}

void CProgressDlg::OnWindowPosChanging(WINDOWPOS* lpwndpos)
{
    CDialog::OnWindowPosChanging(lpwndpos);
    // Swallows one show request and then clears the delay, so the next request, such as the one a
    // tick makes, gets through.
    if (lpwndpos && (lpwndpos->flags & progressdlg_detail::kShowWindowFlag) && m_bDelayShow) {
        lpwndpos->flags &= ~progressdlg_detail::kShowWindowFlag;
        m_bDelayShow = false;
    }
}

BOOL CProgressDlg::DestroyWindow()
{
    KillTimer(kProgressTimer);
    return CDialog::DestroyWindow();
}

// Leaves m_bDone, m_bCancelled and any waiting message as they are, so a cancel already raised
// stays raised.
void CProgressDlg::Restart()
{
    m_dwStartTime.store(CurrentTick());
    m_dPosition.store(0.0);
}

CProgressDlg::TickSource CProgressDlg::SetTickSource(TickSource source)
{
    return progressdlg_detail::g_tickSource.exchange(source ? source : &GetTickCount);
}

DWORD CProgressDlg::CurrentTick()
{
    return progressdlg_detail::g_tickSource.load()();
}

void CProgressDlg::SetProgressMessage(LPCSTR lpszMessage)
{
    // The copy is made before the lock is taken, which is then held just for a swap. A second
    // message before the next tick replaces the first. Null counts as empty text, and the separate
    // flag lets an empty message wait too, to blank the line.
    std::string text = lpszMessage ? lpszMessage : "";
    std::lock_guard<std::mutex> lock(m_messageLock);
    m_pendingMessage.swap(text);
    m_bMessagePending = true;
}

BOOL CProgressDlg::PeekProgressMessage(std::string& text) const
{
    std::lock_guard<std::mutex> lock(m_messageLock);
    if (!m_bMessagePending)
        return FALSE;
    text = m_pendingMessage;
    return TRUE;
}

void CProgressDlg::TakeProgressMessage()
{
    std::string text;
    {
        // The inner scope releases the lock before m_strMessage is assigned, so a worker handing
        // over text does not wait for that.
        std::lock_guard<std::mutex> lock(m_messageLock);
        if (!m_bMessagePending)
            return;
        text.swap(m_pendingMessage);
        m_bMessagePending = false;
    }
    m_strMessage = text.c_str();
}

// ---------------------------------------------------------------------------
// CMultithreadProgressDlg

IMPLEMENT_DYNAMIC(CMultithreadProgressDlg, CProgressDlg)

CMultithreadProgressDlg::CMultithreadProgressDlg(int nWorkerCount, CWnd* pParentWnd)
    : CProgressDlg(pParentWnd), m_workerSlots(static_cast<size_t>(nWorkerCount > 0 ? nWorkerCount : 0), nullptr)
{
}

CMultithreadProgressDlg::~CMultithreadProgressDlg() = default;

void CMultithreadProgressDlg::OnCancel()
{
    CProgressDlg::OnCancel();
    if (m_pOwner)
        m_pOwner->CancelAll();
}

void CMultithreadProgressDlg::OnProgressTimer()
{
    // Must come before the base tick, which displays m_dPosition. While an owner is set, its
    // figure overwrites at each tick whatever else was stored there.
    if (m_pOwner)
        m_dPosition.store(m_pOwner->GetOverallPosition());
    CProgressDlg::OnProgressTimer();
}

} // namespace bv
