// Window timers: CWndTimer and the CWnd timer members.
#include "Timers.h"

#include "BVQtEvents.h"
#include "Wnd.h"

#include <QTimer>

namespace bv {

CWndTimer::CWndTimer(CWnd* pWnd, int nID)
    : QObject(nullptr), m_pWnd(pWnd), m_nID(nID), m_token(std::make_shared<CWnd*>(pWnd))
{
}

CWndTimer::~CWndTimer()
{
    // The QTimer is created without a parent, so the QObject base would not free it.
    delete m_pTimer;
    m_pTimer = nullptr;
    // Every timeout still queued for this timer becomes a no-op.
    m_token.reset();
}

BOOL CWndTimer::Start(UINT /*nFirstDelay*/, UINT nPeriod)
{
    // Starting again replaces the QTimer, which also drops the old connection, so one period gives
    // one timeout.
    delete m_pTimer;
    m_pTimer = new QTimer();
    QObject::connect(m_pTimer, &QTimer::timeout, this, &CWndTimer::OnTimeout);
    // QTimer takes a signed int, so longer periods are capped: 0x80000000 becomes 0x7FFFFFFF
    // instead of turning negative.
    m_pTimer->start(static_cast<int>(nPeriod > 0x7FFFFFFFu ? 0x7FFFFFFFu : nPeriod));
    return TRUE;
}

BOOL CWndTimer::Stop()
{
    delete m_pTimer;
    m_pTimer = nullptr;
    return TRUE;
}

int CWndTimer::GetPeriod() const
{
    return m_pTimer ? m_pTimer->interval() : 0;
}

void CWndTimer::OnTimeout()
{
    if (!m_pWnd)
        return;
    // The posted task may run after this timer is gone. It therefore holds only a weak reference,
    // which no longer locks once the destructor has reset the token.
    std::weak_ptr<CWnd*> token = m_token;
    const auto id = static_cast<UINT_PTR>(static_cast<INT_PTR>(m_nID));
    PostTask([token, id]() {
        std::shared_ptr<CWnd*> alive = token.lock();
        if (!alive || !*alive)
            return;
        CWnd* pWnd = *alive;
        // Nothing of the timer is used from here on, so OnTimer may kill or replace the timer that
        // called it.
        alive.reset();
        pWnd->OnTimer(id);
    });
}

// ---------------------------------------------------------------------------

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer)
{
    const int id = static_cast<int>(nIDEvent);
    // An id has at most one timer: setting it again removes the old one first, and with it any
    // timeouts still queued.
    if (m_pTimers) {
        auto it = m_pTimers->find(id);
        if (it != m_pTimers->end()) {
            CWndTimer* old = it->second;
            m_pTimers->erase(it);
            delete old;
            if (m_pTimers->empty()) {
                delete m_pTimers;
                m_pTimers = nullptr;
            }
        }
    }

    auto* timer = new CWndTimer(this, id);
    timer->SetTimerProc(lpfnTimer);
    if (!timer->Start(nElapse)) {
        delete timer;
        return 0;
    }
    if (!m_pTimers)
        m_pTimers = new std::map<int, CWndTimer*>();
    (*m_pTimers)[id] = timer;
    return nIDEvent;
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent)
{
    if (!m_pTimers)
        return FALSE;
    auto it = m_pTimers->find(static_cast<int>(nIDEvent));
    if (it == m_pTimers->end())
        return FALSE;
    CWndTimer* timer = it->second;
    // Erased before the delete, so the map never holds a dangling pointer.
    m_pTimers->erase(it);
    delete timer;
    return TRUE;
}

void CWnd::DeleteAllTimers()
{
    if (!m_pTimers)
        return;
    std::map<int, CWndTimer*>* timers = m_pTimers;
    // The member is cleared first, so the window already shows no timers while they are being
    // deleted.
    m_pTimers = nullptr;
    for (auto& entry : *timers)
        delete entry.second;
    delete timers;
}

} // namespace bv
