/*
 * Plays the playlist one document at a time and opens the following document while the current one
 * plays. Start opens the first entry; after that the playback callbacks drive the sequence:
 * OnPlaybackStarted loads the next document, OnPlaybackStopped closes the finished one, and
 * Advance waits out the pause and makes the next document current. The state in m_hold decides
 * whether a reported stop counts as the end of a file. Notifications and requests are posted with
 * a weak guard on m_self, so a task that outlives the jukebox does nothing.
 */
#include "MIDI/Jukebox/Jukebox.h"

#include "BVQtEvents.h"
#include "IO/Document/DocumentSeams.h"
#include "IO/Document/ScoreDocument.h"

#include <QTimer>

#include <algorithm>
#include <utility>

namespace bv {

namespace {

CJukebox* g_pJukebox = nullptr;

// Opens the file into a new score document with the application's quiet
// flag set (no questions, no recent-file entry), restoring it afterwards.
CBrevisto4Doc* OpenQuietly(const std::string& strPath)
{
    // Either hook may be unset; the flags are then not read or not changed. They are put back
    // before the result is looked at, so a failed open restores them too.
    const ScoreDocumentAppHooks& hooks = GetScoreDocumentAppHooks();
    const DWORD dwOld = hooks.getLaunchFlags ? hooks.getLaunchFlags() : 0;
    if (hooks.setLaunchFlags)
        hooks.setLaunchFlags(dwOld | kLaunchQuiet);
    auto* pDoc = new CBrevisto4Doc;
    const BOOL bOpened = pDoc->OnOpenDocument(strPath.c_str());
    if (hooks.setLaunchFlags)
        hooks.setLaunchFlags(dwOld);
    if (!bOpened) {
        delete pDoc;
        return nullptr;
    }
    return pDoc;
}

CJukebox::DocumentOpener g_opener = &OpenQuietly;

} // namespace

CJukebox::CJukebox() : m_self(std::make_shared<CJukebox*>(this)) {}

CJukebox::~CJukebox()
{
    // Stop closes both documents and leaves the playback's listeners; resetting m_self then turns
    // tasks still queued into no-ops.
    Stop();
    m_self.reset();
    if (g_pJukebox == this)
        g_pJukebox = nullptr;
}

CJukebox* CJukebox::Instance(bool bCreate)
{
    if (!g_pJukebox && bCreate)
        g_pJukebox = new CJukebox;
    return g_pJukebox;
}

void CJukebox::DeleteInstance()
{
    // The destructor clears g_pJukebox, so a later Instance(true) makes a new jukebox.
    delete g_pJukebox;
}

bool CJukebox::IsPlaying()
{
    CMidiPlayback* pPlayback = CMidiPlayback::Get();
    return g_pJukebox && g_pJukebox->m_pCurrent && pPlayback && pPlayback->IsPlaying();
}

CJukebox::DocumentOpener CJukebox::SetDocumentOpener(DocumentOpener opener)
{
    // Null puts OpenQuietly back; the previous opener is returned so that the caller can restore
    // it.
    return std::exchange(g_opener, opener ? opener : &OpenQuietly);
}

std::string CJukebox::GetEntryName(std::uint32_t nIndex) const
{
    if (nIndex >= m_playlist.size())
        return {};
    const std::string& strPath = m_playlist[nIndex];
    // "a/b.mid" gives "b.mid"; a path without a slash, or ending in one, is returned whole.
    const size_t nSlash = strPath.find_last_of('/');
    if (nSlash == std::string::npos || nSlash + 1 == strPath.size())
        return strPath;
    return strPath.substr(nSlash + 1);
}

void CJukebox::AddListenerAndStart(CJukeboxListener* pListener)
{
    if (pListener)
        m_listeners.push_back(pListener);
    std::weak_ptr<CJukebox*> guard = m_self;
    PostTask([guard]() {
        if (auto p = guard.lock())
            (*p)->Start();
    });
}

void CJukebox::RemoveListenerAndStop(CJukeboxListener* pListener)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), pListener), m_listeners.end());
    std::weak_ptr<CJukebox*> guard = m_self;
    PostTask([guard]() {
        if (auto p = guard.lock())
            (*p)->Stop();
    });
}

bool CJukebox::RequestPause()
{
    std::weak_ptr<CJukebox*> guard = m_self;
    PostTask([guard]() {
        if (auto p = guard.lock())
            (*p)->Pause();
    });
    // Read before the posted Pause toggles the hold, so true means that the jukebox is about to be
    // held.
    return !IsHeld();
}

void CJukebox::Notify(int nCode)
{
    std::weak_ptr<CJukebox*> guard = m_self;
    for (CJukeboxListener* pListener : m_listeners) {
        PostTask([guard, pListener, nCode]() {
            auto p = guard.lock();
            if (!p)
                return;
            // The listener may have been removed since the task was posted, so its pointer is used
            // only while it is still in the list.
            const auto& listeners = (*p)->m_listeners;
            if (std::find(listeners.begin(), listeners.end(), pListener) == listeners.end())
                return;
            switch (nCode) {
            case 1026: pListener->OnJukebox1026(); break;
            case 1027: pListener->OnJukebox1027(); break;
            case 1028: pListener->OnJukebox1028(); break;
            case 1029: pListener->OnJukebox1029(); break;
            case 1030: pListener->OnJukebox1030(); break;
            default: pListener->OnJukebox1031(); break;
            }
        });
    }
}

CBrevisto4Doc* CJukebox::LoadNext()
{
    m_bLoading = true;
    // Entries that fail to open are skipped: if entry 1 of three fails, the index moves on to 2
    // and that document is returned. Past the end the result is null.
    while (m_nLoadIndex < m_playlist.size()) {
        if (CBrevisto4Doc* pDoc = g_opener(m_playlist[m_nLoadIndex])) {
            m_bLoading = false;
            return pDoc;
        }
        ++m_nLoadIndex;
    }
    m_bLoading = false;
    return nullptr;
}

void CJukebox::CloseDocument(CBrevisto4Doc*& pDoc)
{
    // The caller's pointer is cleared before the document is stopped, so a stop reported meanwhile
    // finds nothing to close a second time.
    CBrevisto4Doc* p = std::exchange(pDoc, nullptr);
    if (!p)
        return;
    p->StopPlayback();
    delete p;
}

void CJukebox::Play(CBrevisto4Doc* pDoc)
{
    if (pDoc)
        pDoc->StartPlayback();
}

void CJukebox::Start()
{
    if (m_pCurrent)
        return;
    if (CMidiPlayback* pPlayback = CMidiPlayback::GetOrCreate()) {
        pPlayback->RemoveListener(this);
        pPlayback->AddListener(this);
    }
    m_hold.reset();
    m_nLoadIndex = m_nCurrentIndex = 0;
    Notify(1030);
    m_pCurrent = LoadNext();
    m_nCurrentIndex = m_nLoadIndex;
    Notify(1031);
    if (m_pCurrent) {
        Play(m_pCurrent);
    } else {
        Stop();
        Notify(1029);
    }
}

void CJukebox::OnPlaybackStarted(bool bStarted)
{
    if (!bStarted) {
        OnPlaybackStopped();
        return;
    }
    Notify(1029);
    if (m_pNext)
        return;
    // Only the load index moves here; m_nCurrentIndex stays on the playing entry until Advance.
    ++m_nLoadIndex;
    m_pNext = LoadNext();
    Notify(1031);
    // The current document may have ended while LoadNext was running.
    if (m_pNext && !m_pCurrent)
        Advance();
}

void CJukebox::OnPlaybackStopped()
{
    if (IsHeld())
        return;
    CloseDocument(m_pCurrent);
    if (m_bLoading)
        Notify(1030);
    Advance();
}

void CJukebox::Advance()
{
    if (m_pCurrent)
        return;
    if (m_nPauseSeconds != 0) {
        // An empty m_hold means the pause has not begun, 1 that it is running, and 0 that
        // OnPauseTimer has ended it. Only 0 falls through to the swap below; a pause of 2 seconds
        // starts the timer with 2000.
        if (!m_hold.has_value()) {
            m_hold = 1;
            if (!m_pTimer) {
                m_pTimer = std::make_unique<QTimer>();
                m_pTimer->setSingleShot(true);
                std::weak_ptr<CJukebox*> guard = m_self;
                QObject::connect(m_pTimer.get(), &QTimer::timeout, [guard]() {
                    if (auto p = guard.lock())
                        (*p)->OnPauseTimer();
                });
            }
            m_pTimer->start(m_nPauseSeconds * 1000);
            return;
        }
        if (*m_hold == 1)
            return;
    }
    m_hold.reset();
    m_pCurrent = std::exchange(m_pNext, nullptr);
    m_nCurrentIndex = m_nLoadIndex;
    if (m_pCurrent) {
        Play(m_pCurrent);
    } else {
        Stop();
        Notify(1029);
    }
}

int CJukebox::GetRunningPauseMs() const
{
    return m_pTimer && m_pTimer->isActive() ? m_pTimer->interval() : -1;
}

void CJukebox::OnPauseTimer()
{
    if (m_pTimer)
        m_pTimer->stop();
    m_hold = 0;
    Advance();
}

void CJukebox::Pause()
{
    if (IsHeld()) {
        m_hold.reset();
        if (m_pTimer)
            m_pTimer->stop();
    } else {
        // Set before OnPlayPause, so a stop reported by the pausing is not taken for the end of
        // the file.
        m_hold = 1;
    }
    if (m_pCurrent)
        m_pCurrent->OnPlayPause();
}

void CJukebox::Stop()
{
    if (m_pTimer)
        m_pTimer->stop();
    m_hold.reset();
    // Leaving the listeners first keeps the stops below from reaching OnPlaybackStopped and
    // starting another file.
    if (CMidiPlayback* pPlayback = CMidiPlayback::Get())
        pPlayback->RemoveListener(this);
    CloseDocument(m_pNext);
    if (m_pCurrent) {
        CMidiPlayback* pPlayback = CMidiPlayback::Get();
        if (pPlayback && pPlayback->IsPlaying())
            m_pCurrent->StopPlayback();
        CloseDocument(m_pCurrent);
    }
}

} // namespace bv
