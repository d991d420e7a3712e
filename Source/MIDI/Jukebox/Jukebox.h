// The jukebox: plays a playlist of files one after another, each opened
// into a score document of its own that is not shown, with a pause between
// files; the next file is opened while one plays.
#pragma once

#include "MIDI/Playback/MidiPlayback.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QTimer;

namespace bv {

class CBrevisto4Doc;

// Notification codes 1026-1031 reach these six operations in order.
class CJukeboxListener
{
public:
    virtual ~CJukeboxListener() = default;
    virtual void OnJukebox1026() {}
    virtual void OnJukebox1027() {}
    virtual void OnJukebox1028() {}
    // Playback of the current entry started, or nothing more can be played.
    virtual void OnJukebox1029() {}
    // An entry is about to be opened.
    virtual void OnJukebox1030() {}
    // An entry has been opened (successfully or not).
    virtual void OnJukebox1031() {}
};

class CJukebox : public CMidiPlaybackListener
{
public:
    ~CJukebox() override;
    CJukebox(const CJukebox&) = delete;
    CJukebox& operator=(const CJukebox&) = delete;

    // The jukebox, made when missing and bCreate is set; null otherwise.
    static CJukebox* Instance(bool bCreate);
    static void DeleteInstance();
    // The jukebox exists, has a current document and playback plays.
    static bool IsPlaying();

    std::vector<std::string>& Playlist() { return m_playlist; }
    std::string GetEntryName(std::uint32_t nIndex) const;
    void SetPauseSeconds(int nSeconds) { m_nPauseSeconds = nSeconds; }
    int GetPauseSeconds() const { return m_nPauseSeconds; }
    CBrevisto4Doc* GetCurrent() const { return m_pCurrent; }
    CBrevisto4Doc* GetNext() const { return m_pNext; }
    std::uint32_t GetCurrentIndex() const { return m_nCurrentIndex; }
    bool IsHeld() const { return m_hold.has_value() && *m_hold == 1; }
    // The interval (ms) of the pause between files when one is running;
    // -1 when none is.
    int GetRunningPauseMs() const;

    // Posted member calls.
    void AddListenerAndStart(CJukeboxListener* pListener);
    void RemoveListenerAndStop(CJukeboxListener* pListener);
    bool RequestPause();

    virtual void Start();
    virtual void Stop();
    virtual void Pause();
    void OnPlaybackStarted(bool bStarted) override;
    void OnPlaybackStopped() override;
    // Timer 23: the pause between files has elapsed.
    void OnPauseTimer();

    // Opens a document quietly; tests replace it. Null when it failed.
    using DocumentOpener = CBrevisto4Doc* (*)(const std::string& strPath);
    static DocumentOpener SetDocumentOpener(DocumentOpener opener);

private:
    CJukebox();
    CBrevisto4Doc* LoadNext();
    void Advance();
    void Notify(int nCode);
    void Play(CBrevisto4Doc* pDoc);
    static void CloseDocument(CBrevisto4Doc*& pDoc);

    std::vector<std::string> m_playlist;
    std::uint32_t m_nLoadIndex = 0;
    std::uint32_t m_nCurrentIndex = 0;
    CBrevisto4Doc* m_pCurrent = nullptr;
    CBrevisto4Doc* m_pNext = nullptr;
    std::vector<CJukeboxListener*> m_listeners;
    bool m_bLoading = false;
    int m_nPauseSeconds = 2;
    std::optional<std::uint8_t> m_hold;
    std::shared_ptr<CJukebox*> m_self;
    std::unique_ptr<QTimer> m_pTimer;
};

} // namespace bv
