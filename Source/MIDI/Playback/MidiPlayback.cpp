#include "MIDI/Playback/MidiPlayback.h"

#include "MIDI/Midi.h"
#include "MIDI/MidiSeams.h"
#include "MIDI/MidiTempoEvents.h"
#include "MIDI/MidiInstrument.h"
#include "MIDI/MidiNote.h"
#include "MIDI/MidiTrackEvent.h"
#include "MIDI/Playback/MidiPlayEngine.h"
#include "MIDI/Playback/MidiPortManager.h"
#include "MIDI/Timer/Timer16.h"

#include "AfxGlobals.h"
#include "BVQtEvents.h"
#include "Wnd.h"
#include "WinApi/SequencerServices.h"

#include <QTimer>

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

namespace bv {

namespace {

CMidiPlayback* g_pPlayback = nullptr;
CMidiPlayback::Factory g_factory;
std::unique_ptr<RtMidiClients> g_pMidiSystem;

constexpr UINT kMsgPeriod = 1286;
constexpr UINT kMsgTakenEvent = 1287;
constexpr UINT kMsgBufferEmpty = 1288;
constexpr UINT kMsgInputEvent = 1289;
constexpr UINT kMsgTimingChange = 1291;

std::uint32_t PortMask()
{
    return GetMidiPortManager()->GetPortMask();
}

// Runs on the thread that raised the notice; the handler runs on the GUI
// thread.
void PostNotice(const SequencerNotice& notice)
{
    PostTask([notice]() {
        CMidiPlayback* p = CMidiPlayback::Get();
        if (!p)
            return;
        const auto w = WPARAM(notice.first);
        const auto l = LPARAM(notice.second);
        switch (notice.kind) {
        case SequencerNoticeKind::Period:
            p->OnPeriod(w, l);
            break;
        case SequencerNoticeKind::TakenEvent:
            p->OnTakenEvent(w, l);
            break;
        case SequencerNoticeKind::BufferEmpty:
            p->OnBufferEmpty(w, l);
            break;
        case SequencerNoticeKind::InputEvent:
            p->OnInputEvent(w, l);
            break;
        case SequencerNoticeKind::TimingChangeTime:
            p->OnTimingChangeTime(w, l);
            break;
        case SequencerNoticeKind::TimingChange:
            p->OnTimingChange(w, l);
            break;
        }
    });
}

// Makes the MIDI system (kept to application end) and starts the sequencer.
void StartSequencer(QWidget* pMainWnd)
{
    if (!g_pMidiSystem)
        g_pMidiSystem = CreateMidiSystem();
    // Without a MIDI system only the MIDI Mapper (and software devices)
    // are listed; the port functions answer as without one.
    InitializeDll16(pMainWnd);
    MidiPortManager::Instance();
}

IMidiPlayEngine* MakeEngine(CMidi* pMidi)
{
    return new CMidiPlayEngine(pMidi);
}

class PlaybackSink final : public IMidiMessageSink
{
public:
    void SendMessage(DWORD dwWord) override
    {
        if (CMidiPlayback* p = CMidiPlayback::GetOrCreate())
            p->SendMessage(dwWord);
    }
    void SendCommand(DWORD dwWord) override
    {
        if (CMidiPlayback* p = CMidiPlayback::GetOrCreate())
            p->SendCommand(dwWord);
    }
};

} // namespace

bool IsSequencerNotification(UINT message)
{
    return (message >= kMsgPeriod && message <= kMsgInputEvent) || message == kMsgTimingChange;
}

CMidiPlayback::CMidiPlayback()
{
    g_pPlayback = this;
}

CMidiPlayback::~CMidiPlayback()
{
    StopPreviewNote();
    if (m_bPlaying) {
        StopTimer();
        if (m_pEngine)
            m_pEngine->StopEngine();
    }
    CMidiPlayEngine* pEngine = std::exchange(m_pEngine, nullptr);
    if (pEngine)
        pEngine->ReleaseIfDetached();
    if (g_pPlayback == this)
        g_pPlayback = nullptr;
}

BOOL CMidiPlayback::PreTranslateMessage(MSG* pMsg)
{
    if (!pMsg || !IsSequencerNotification(pMsg->message))
        return FALSE;
    switch (pMsg->message) {
    case kMsgPeriod:
        OnPeriod(pMsg->wParam, pMsg->lParam);
        break;
    case kMsgTakenEvent:
        OnTakenEvent(pMsg->wParam, pMsg->lParam);
        break;
    case kMsgBufferEmpty:
        OnBufferEmpty(pMsg->wParam, pMsg->lParam);
        break;
    case kMsgInputEvent:
        OnInputEvent(pMsg->wParam, pMsg->lParam);
        break;
    default:
        OnTimingChange(pMsg->wParam, pMsg->lParam);
        break;
    }
    return TRUE;
}

void CMidiPlayback::Stop()
{
    if (!m_bPlaying)
        return;
    StopTimer();
    if (m_pEngine)
        m_pEngine->StopEngine();
}

BOOL CMidiPlayback::IsPlaying() const
{
    return m_bPlaying ? TRUE : FALSE;
}

BOOL CMidiPlayback::StartSoundOutput(CWnd* pWnd)
{
    m_pWindow = pWnd ? pWnd->m_hWnd : nullptr;
    InitializeSequencer(m_pWindow);
    return TRUE;
}

void CMidiPlayback::SetEngine(CMidiPlayEngine* pEngine)
{
    if (pEngine == m_pEngine)
        return;
    if (m_bPlaying) {
        StopTimer();
        if (m_pEngine)
            m_pEngine->StopEngine();
    }
    CMidiPlayEngine* pOld = std::exchange(m_pEngine, pEngine);
    if (pOld)
        pOld->ReleaseIfDetached();
    if (m_pEngine)
        m_pEngine->Prepare();
}

void CMidiPlayback::ForgetEngine(CMidiPlayEngine* pEngine)
{
    if (!pEngine || pEngine != m_pEngine)
        return;
    if (m_bPlaying)
        StopTimer();
    m_pEngine = nullptr;
}

CMidi* CMidiPlayback::GetMidi() const
{
    return m_pEngine ? m_pEngine->GetMidi() : nullptr;
}

bool CMidiPlayback::Start()
{
    if (!m_pEngine)
        return false;
    m_pEngine->CreateFeeder();
    StopPreviewNote();
    m_bPlaying = true;
    m_pEngine->StartEngine();
    if (!m_bPlaying || !m_pEngine)
        return false; // the piece ended while it was being filled
    const int s = std::max(m_pEngine->GetPlayTime() - 1, 0);
    const bool bStarted = m_pEngine->IsScrubMode() ? ResumeTimer(s) : StartTimer(s);
    if (!bStarted && m_pEngine) {
        m_pEngine->StopEngine();
        m_pEngine->ComputeRange();
    }
    return bStarted;
}

bool CMidiPlayback::StartTimer(int nStartTicks)
{
    const std::uint32_t mask = PortMask();
    EnableSound16(mask);
    for (const MidiOutputDevice& device : BuildMidiOutputDeviceList()) {
        if (device.IsEnabledIn(mask))
            device.SendVolume();
    }
    CMidi* pMidi = GetMidi();
    const int nMeasure = m_pEngine ? m_pEngine->GetCurrentSystemLength() : 480;
    const int nBeat = m_pEngine ? m_pEngine->GetCurrentSystemBeat() : 120;
    const std::uint32_t measureMs = pMidi ? std::uint32_t(std::max(pMidi->TicksToMilliseconds(nMeasure), 0)) : 0;
    const std::uint32_t beatMs = pMidi ? std::uint32_t(std::max(pMidi->TicksToMilliseconds(nBeat), 0)) : 0;
    const std::uint64_t buffer = m_pEngine && m_pEngine->GetFeeder() ? m_pEngine->GetFeeder()->GetPlayBuffer() : 0;
    m_bPlaying = StartTimer16(1, measureMs, beatMs, 0xFFFFFFFFu, nStartTicks, m_pWindow, buffer, 0, mask) != 0;
    NotifyListeners(true, false);
    if (!m_bPlaying)
        StopTimer();
    return m_bPlaying;
}

bool CMidiPlayback::ResumeTimer(int nStartTicks)
{
    const std::uint32_t mask = PortMask();
    EnableSound16(mask);
    CMidi* pMidi = GetMidi();
    const std::uint32_t measureMs =
        pMidi && m_pEngine ? std::uint32_t(std::max(pMidi->TicksToMilliseconds(m_pEngine->GetCurrentSystemLength()), 0))
                           : 0;
    const std::uint32_t beatMs =
        pMidi && m_pEngine ? std::uint32_t(std::max(pMidi->TicksToMilliseconds(m_pEngine->GetCurrentSystemBeat()), 0))
                           : 0;
    const std::uint64_t buffer = m_pEngine && m_pEngine->GetFeeder() ? m_pEngine->GetFeeder()->GetPlayBuffer() : 0;
    m_bPlaying = SetTimerData16(1, measureMs, beatMs, 0xFFFFFFFFu, nStartTicks, m_pWindow, buffer, 0, mask) != 0;
    return m_bPlaying;
}

void CMidiPlayback::StopTimer()
{
    StopTimer16();
    AllNotesOff16();
    m_bPlaying = false;
    NotifyListeners(false, true);
}

void CMidiPlayback::GoToTime(int nTicks)
{
    if (m_bPlaying && m_pEngine && m_pEngine->GetFeeder())
        GoToTime16(nTicks, m_pWindow, m_pEngine->GetFeeder()->GetPlayBuffer(), 0);
}

void CMidiPlayback::SendCommand(DWORD dwWord)
{
    MidiMessage16(dwWord, PortMask());
}

void CMidiPlayback::SendMessage(DWORD dwWord)
{
    MidiMessage16(dwWord, PortMask());
}

void CMidiPlayback::SendEventMessages(CMidiTrackEvent* pEvent, int nStep, int nStart, int nCount)
{
    if (!pEvent || nStep == 0)
        return;
    if (nCount <= 0)
        nCount = pEvent->GetMessageCount();
    int i = nStart != 0 ? nStart : nStep;
    if (nCount < std::abs(i))
        return;
    for (; std::abs(i) <= nCount; i += nStep)
        MidiMessage16(pEvent->GetShortMessage(i), PortMask());
}

bool CMidiPlayback::StartMidiEcho()
{
    return StartEcho16(0, PortMask()) != 0;
}

void CMidiPlayback::StopMidiEcho()
{
    StopEcho16();
}

void CMidiPlayback::AddListener(CMidiPlaybackListener* pListener)
{
    if (pListener)
        m_listeners.push_back(pListener);
}

void CMidiPlayback::RemoveListener(CMidiPlaybackListener* pListener)
{
    m_listeners.erase(std::remove(m_listeners.begin(), m_listeners.end(), pListener), m_listeners.end());
}

void CMidiPlayback::NotifyListeners(bool bStarted, bool bStopped)
{
    const bool bPlaying = m_bPlaying;
    for (CMidiPlaybackListener* pListener : m_listeners) {
        PostTask([this, pListener, bStarted, bStopped, bPlaying]() {
            // A listener that left meanwhile is not called.
            if (g_pPlayback != this ||
                std::find(m_listeners.begin(), m_listeners.end(), pListener) == m_listeners.end())
                return;
            if (bStarted)
                pListener->OnPlaybackStarted(bPlaying);
            if (bStopped)
                pListener->OnPlaybackStopped();
        });
    }
}

void CMidiPlayback::PlayPreviewNote(int nKey, int nDurationTicks, CMidiInstrument* pInstrument, bool bHold)
{
    StopPreviewNote();
    if (nDurationTicks <= 0 && !bHold)
        return;
    auto* pNote = new CMidiNote(0, nKey & 0x7F, 85, -1, std::max(nDurationTicks, 0));
    if (pInstrument) {
        pNote->SetInstrument(pInstrument);
        if (MidiPortManager* pPorts = MidiPortManager::Get()) {
            if (CMidi* pMidi = pInstrument->GetMidi())
                pPorts->ReserveAll(pMidi);
            else
                pPorts->Reserve(pInstrument);
        }
    }
    CMidiDurationEvent::LinkEndEvent(pNote, pNote->CreateEndEvent());
    m_pPreviewNote = pNote;
    if (!bHold) {
        CMidi* pMidi = GetMidi();
        const int nMs = pMidi ? pMidi->TicksToMilliseconds(nDurationTicks)
                              : MidiTicksToMilliseconds(kMidiDefaultDivision, nDurationTicks, 500000);
        if (!m_pPreviewTimer) {
            m_pPreviewTimer = std::make_unique<QTimer>();
            m_pPreviewTimer->setSingleShot(true);
            QObject::connect(m_pPreviewTimer.get(), &QTimer::timeout, [this]() { StopPreviewNote(); });
        }
        m_pPreviewTimer->start(std::max(nMs, 0));
    }
    SendEventMessages(pNote, 1, 0, 0);
}

void CMidiPlayback::StopPreviewNote()
{
    CMidiNote* pNote = std::exchange(m_pPreviewNote, nullptr);
    if (!pNote)
        return;
    if (m_pPreviewTimer)
        m_pPreviewTimer->stop();
    if (CMidiDurationEndEvent* pEnd = pNote->GetOwnEndEvent())
        SendEventMessages(pEnd, 1, 0, 0);
    else
        SendEventMessages(pNote, -1, 0, 0);
    if (CMidiInstrument* pInstrument = pNote->GetInstrument()) {
        if (MidiPortManager* pPorts = MidiPortManager::Get()) {
            if (CMidi* pMidi = pInstrument->GetMidi())
                pPorts->ReleaseAll(pMidi);
            else
                pPorts->Release(pInstrument);
        }
        pNote->SetInstrument(nullptr);
    }
    delete pNote;
}

void CMidiPlayback::StopPreviewNoteFor(CMidi* pMidi)
{
    CMidiInstrument* pInstrument = m_pPreviewNote ? m_pPreviewNote->GetInstrument() : nullptr;
    if (pMidi && pInstrument && pInstrument->GetMidi() == pMidi)
        StopPreviewNote();
}

void PlayPreviewNote(int nKey, int nDurationTicks, CMidiInstrument* pInstrument, bool bHold)
{
    if (CMidiPlayback* p = CMidiPlayback::GetOrCreate())
        p->PlayPreviewNote(nKey, nDurationTicks, pInstrument, bHold);
}

void StopPreviewNote()
{
    if (CMidiPlayback* p = CMidiPlayback::Get())
        p->StopPreviewNote();
}

void StopPreviewNoteFor(CMidi* pMidi)
{
    if (CMidiPlayback* p = CMidiPlayback::Get())
        p->StopPreviewNoteFor(pMidi);
}

int CMidiPlayback::OnPeriod(WPARAM, LPARAM lParam)
{
    if (m_pEngine)
        m_pEngine->OnPeriod(int(lParam));
    return 1;
}

int CMidiPlayback::OnTakenEvent(WPARAM wParam, LPARAM lParam)
{
    if (m_pEngine)
        m_pEngine->OnTakenEvent(int(wParam), std::uint64_t(lParam));
    return 1;
}

int CMidiPlayback::OnBufferEmpty(WPARAM, LPARAM)
{
    if (m_pEngine)
        m_pEngine->OnBufferEmpty();
    else if (m_bPlaying)
        Stop();
    return 1;
}

int CMidiPlayback::OnInputEvent(WPARAM, LPARAM)
{
    if (m_pEngine)
        m_pEngine->OnInputEvent();
    return 1;
}

int CMidiPlayback::OnTimingChangeTime(WPARAM, LPARAM)
{
    return 1;
}

int CMidiPlayback::OnTimingChange(WPARAM, LPARAM)
{
    return 1;
}

CMidiPlayback* CMidiPlayback::Get()
{
    return g_pPlayback;
}

CMidiPlayback* CMidiPlayback::GetOrCreate()
{
    if (!g_pPlayback) {
        CMidiPlayback* pNew = g_factory ? g_factory() : new CMidiPlayback;
        if (pNew)
            g_pPlayback = pNew;
    }
    return g_pPlayback;
}

void CMidiPlayback::DeleteGlobal()
{
    delete g_pPlayback; // the destructor clears the pointer
    g_pPlayback = nullptr;
}

CMidiPlayback::Factory CMidiPlayback::SetFactory(Factory factory)
{
    return std::exchange(g_factory, std::move(factory));
}

void StartMidiEcho()
{
    if (CMidiPlayback* p = CMidiPlayback::GetOrCreate())
        p->StartMidiEcho();
}

void StopMidiEcho()
{
    if (CMidiPlayback* p = CMidiPlayback::GetOrCreate())
        p->StopMidiEcho();
}

void AllNotesOff()
{
    AllNotesOff16();
}

// ---------------------------------------------------------------------------

bool MidiOutputDevice::IsChannelEnabled(int nChannel) const
{
    if (nChannel < 0 || nChannel > 15)
        return false;
    const size_t nConfig = channels[nChannel].configuration;
    return nConfig < configurations.size() && ((configurations[nConfig].drumChannels >> nChannel) & 1u);
}

bool MidiOutputDevice::IsDrumChannel(int nChannel) const
{
    return IsChannelEnabled(nChannel);
}

void MidiOutputDevice::SendVolume() const
{
    const int nPort = GetPort();
    MidiMessage16(MakeSequencerCommand16(0x83, std::uint32_t(nPort), leftVolume), 0);
    MidiMessage16(MakeSequencerCommand16(0x84, std::uint32_t(nPort), rightVolume), 0);
    const std::uint32_t louder = std::max(leftVolume, rightVolume);
    MidiMessage16(MakeSequencerCommand16(0x85, std::uint32_t(nPort), louder * 100 / 65535), 0);
}

std::vector<MidiOutputDevice> BuildMidiOutputDeviceList()
{
    std::vector<MidiOutputDevice> devices;
    auto add = [&](int nId, const MIDIOUTCAPSA& caps) {
        MidiOutputDevice device;
        device.id = nId;
        device.caps = caps;
        MidiChannelConfiguration config;
        config.support = caps.dwSupport & 0xFFFF;
        device.configurations.push_back(config);
        devices.push_back(device);
    };
    MIDIOUTCAPSA mapper{};
    std::strncpy(mapper.szPname, "MIDI Mapper", sizeof mapper.szPname - 1);
    add(-1, mapper);
    const UINT nCount = std::min<UINT>(MidiOutGetNumDevs16(), kSequencerPorts - 1);
    for (UINT i = 0; i < nCount; ++i) {
        MIDIOUTCAPSA caps{};
        if (MidiOutGetDevCapsA16(i, &caps, sizeof caps) != 0)
            caps = MIDIOUTCAPSA{};
        add(int(i), caps);
    }
    return devices;
}

void RegisterPlayback()
{
    static PlaybackSink sink;
    SetInitializeSequencerHook(&StartSequencer);
    SetSequencerNoticePoster(&PostNotice);
    SetMidiPlayEngineFactory(&MakeEngine);
    SetMidiMessageSink(&sink);
    SetMidiSequenceGoneHook(&StopPreviewNoteFor);
}

} // namespace bv
