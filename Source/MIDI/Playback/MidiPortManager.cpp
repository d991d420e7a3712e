#include "MIDI/Playback/MidiPortManager.h"

#include "MIDI/Midi.h"
#include "MIDI/MidiInstrument.h"
#include "MIDI/MidiTempoEvents.h"
#include "MIDI/Timer/Timer16.h"
#include "Score/Model/Properties.h"

#include "Logging.h"
#include "WinApp.h"

#include <algorithm>
#include <utility>

namespace bv {

namespace {

MidiPortManager* g_pManager = nullptr;
DeviceMapHook g_updateScoreMeasures = nullptr;
DeviceMapHook g_reopenMidiConsole = nullptr;
DefaultOutputNamesSource g_defaultOutputNames;

// The first of the sixteen base colours of the preferences.
constexpr int kOptionChannelColor = 1284;
constexpr int kCodeVolume = 15;
constexpr int kCodePan = 16;
constexpr int kCodeTransposition = 17;
constexpr int kCodeProgram = 18;

std::vector<CMidiInstrument*> InstrumentsOf(CMidi* pMidi)
{
    MidiInstrumentList* pList = pMidi ? pMidi->GetInstrumentList() : nullptr;
    if (!pList)
        return {};
    return {pList->GetInstruments().begin(), pList->GetInstruments().end()};
}

bool InUse(const CMidiInstrument* p)
{
    return p->GetUseCount() > 0;
}

// The model counts channel events per instrument, not notes apart; an
// instrument in use counts as one with notes.
bool HasNotes(const CMidiInstrument* p)
{
    return InUse(p);
}

bool IsTaken(const std::multiset<std::tuple<int, int, CMidiInstrument*>>& taken, int nPort, int nChannel)
{
    auto it = taken.lower_bound({nPort, nChannel, nullptr});
    return it != taken.end() && std::get<0>(*it) == nPort && std::get<1>(*it) == nChannel;
}

} // namespace

DefaultOutputNamesSource SetDefaultOutputNamesSource(DefaultOutputNamesSource source)
{
    return std::exchange(g_defaultOutputNames, std::move(source));
}

std::uint32_t ReadEnabledPorts(const std::vector<MidiOutputDevice>& devices, const CString& strSaved)
{
    std::string value = strSaved.GetString();
    if (value.empty() && g_defaultOutputNames) {
        const std::vector<CString> defaults = g_defaultOutputNames();
        for (const MidiOutputDevice& device : devices) {
            const std::string name = device.GetName();
            if (std::any_of(defaults.begin(), defaults.end(),
                            [&](const CString& d) { return name == d.GetString(); }))
                value += name + "\n";
        }
    }
    std::uint32_t mask = 0;
    size_t start = 0;
    while (start < value.size()) {
        size_t end = value.find('\n', start);
        if (end == std::string::npos)
            end = value.size();
        const std::string piece = value.substr(start, end - start);
        start = end + 1;
        if (piece.empty())
            continue;
        auto it = std::find_if(devices.begin(), devices.end(),
                               [&](const MidiOutputDevice& device) { return device.GetName() == piece; });
        if (it != devices.end() && it->GetPort() < 32)
            mask |= it->PortMaskBit();
        else if (logging::ShouldCreateLogMessage(logging::kLogWarning))
            logging::LogMessage(__FILE__, __LINE__, logging::kLogWarning).stream()
                << "Output device \"" << piece << "\" is not present";
    }
    if (mask != 0 || devices.empty())
        return mask;
    return devices.back().GetPort() < 32 ? devices.back().PortMaskBit() : 0;
}

std::uint32_t LoadSavedOutputPorts(const std::vector<MidiOutputDevice>& devices)
{
    CString strNames;
    if (CWinApp* pApp = AfxGetApp())
        strNames = pApp->GetProfileString("Midi Devs", "OutDevNames", "");
    return ReadEnabledPorts(devices, strNames);
}

MidiPortManager::MidiPortManager()
{
    g_pManager = this;
    SetMidiPortManager(this);
    m_devices = BuildMidiOutputDeviceList();
    m_portMask = LoadSavedOutputPorts(m_devices);
    if (m_portMask == 0)
        m_portMask = 1;
    EnableSound16(m_portMask);
    if (CMidiPlayback* pPlayback = CMidiPlayback::GetOrCreate())
        pPlayback->StartMidiEcho();
}

MidiPortManager::MidiPortManager(std::vector<MidiOutputDevice> devices, std::uint32_t portMask)
    : m_devices(std::move(devices)), m_portMask(portMask)
{
    g_pManager = this;
    SetMidiPortManager(this);
}

MidiPortManager::~MidiPortManager()
{
    if (g_pManager == this)
        g_pManager = nullptr;
    if (GetMidiPortManager() == this)
        SetMidiPortManager(nullptr);
}

MidiPortManager* MidiPortManager::Instance()
{
    if (!g_pManager)
        new MidiPortManager; // sets the global pointer first
    return g_pManager;
}

MidiPortManager* MidiPortManager::Get()
{
    return g_pManager;
}

void MidiPortManager::DeleteInstance()
{
    delete g_pManager;
}

int MidiPortManager::GetFirstPort()
{
    for (int bit = 0; bit < 32; ++bit) {
        if (m_portMask & (1u << bit))
            return bit;
    }
    return -1;
}

std::uint32_t MidiPortManager::GetChannelColor(int nChannel) const
{
    IPropertiesOwner* pApp = GetGlobalApp();
    return pApp ? pApp->GetOptionDword(UINT(kOptionChannelColor + ((nChannel % 16) + 16) % 16)) : 0;
}

bool MidiPortManager::IsDeviceEnabled(int nPort) const
{
    return nPort >= 0 && nPort < int(m_devices.size()) && nPort < 32 && ((m_portMask >> nPort) & 1u);
}

bool MidiPortManager::IsDrum(int nPort, int nChannel) const
{
    return nPort >= 0 && nPort < int(m_devices.size()) && m_devices[size_t(nPort)].IsDrumChannel(nChannel);
}

bool MidiPortManager::IsPercussionChannel(int nPort, int nChannel)
{
    return IsDrum(nPort, nChannel);
}

MidiChannelSettings* MidiPortManager::GetChannelSettings(int nPort, int nChannel)
{
    if (nPort < 0 || nPort >= int(m_devices.size()) || nChannel < 0 || nChannel > 15)
        return nullptr;
    return &m_devices[size_t(nPort)].channels[nChannel];
}

MidiPortManager::Taken MidiPortManager::CollectFixedChannels(bool bDrum, CMidi* pMidi)
{
    Taken taken;
    for (CMidiInstrument* p : InstrumentsOf(pMidi)) {
        if (!InUse(p) || !p->IsFixedChannel() || p->IsPercussion() != bDrum)
            continue;
        int nPort = p->GetPort();
        // A port outside the device list counts as a disabled one.
        if (!IsDeviceEnabled(nPort))
            nPort = GetFirstPort();
        if (nPort < 0 || nPort >= int(m_devices.size()))
            continue;
        int nChannel = p->GetChannel();
        if (nChannel >= 16) {
            nChannel = bDrum ? 9 : 0;
            for (int c = 0; c < 16; ++c) {
                if (IsDrum(nPort, c) == bDrum) {
                    nChannel = c;
                    break;
                }
            }
        }
        p->SetPort(nPort);
        p->SetChannel(nChannel);
        taken.insert({nPort, nChannel, p});
    }
    return taken;
}

bool MidiPortManager::FindNextFreeChannel(int& nPort, int& nChannel, bool bDrum, const Taken& taken) const
{
    for (int p = std::max(nPort, 0); p < int(m_devices.size()) && p < 32; ++p) {
        if (!IsDeviceEnabled(p))
            continue;
        for (int c = p == nPort ? nChannel + 1 : 0; c < 16; ++c) {
            if (IsDrum(p, c) != bDrum || IsTaken(taken, p, c))
                continue;
            nPort = p;
            nChannel = c;
            return true;
        }
    }
    nPort = 0;
    nChannel = 0;
    return false;
}

void MidiPortManager::StartChannel(int& nPort, int& nChannel, bool bDrum, const Taken& taken) const
{
    for (int p = 0; p < int(m_devices.size()) && p < 32; ++p) {
        if (!IsDeviceEnabled(p))
            continue;
        for (int c = 0; c < 16; ++c) {
            if (IsDrum(p, c) != bDrum)
                continue;
            nPort = p;
            nChannel = c;
            if (IsTaken(taken, p, c))
                FindNextFreeChannel(nPort, nChannel, bDrum, taken);
            return;
        }
    }
    nPort = 0;
    nChannel = 0;
}

bool MidiPortManager::AllocateGrouped(CMidi* pMidi, const Taken& taken)
{
    int nAvailable = 0;
    for (int p = 0; p < int(m_devices.size()) && p < 32; ++p) {
        for (int c = 0; IsDeviceEnabled(p) && c < 16; ++c)
            nAvailable += IsDrum(p, c) ? 0 : 1;
    }
    nAvailable -= int(taken.size());

    struct Member
    {
        int s, p, t;
        CMidiInstrument* instrument;
    };
    std::vector<Member> members;
    std::set<int> programs;
    for (CMidiInstrument* p : InstrumentsOf(pMidi)) {
        if (p->IsPercussion() || p->IsFixedChannel() || !HasNotes(p))
            continue;
        int s = -p->GetProgram();
        if (IMidiScoreStaff* pStaff = p->GetStaff(); pStaff && pStaff->GetStaffIndex() >= 0)
            s = pStaff->GetStaffIndex();
        members.push_back({s, p->GetProgram(), p->GetTransposition(), p});
        programs.insert(p->GetProgram());
    }
    const int c = std::max(nAvailable / std::max(int(programs.size()), 1), 1);
    using Key = std::pair<int, int>;
    auto grouping = [&](int nKind) {
        std::vector<std::pair<Key, CMidiInstrument*>> g;
        for (const Member& m : members) {
            Key key;
            switch (nKind) {
            case 0: key = {m.s, m.p}; break;
            case 1: key = {m.s % c, m.p}; break;
            case 2: key = {m.s, 0}; break;
            case 3: key = {m.p, m.t}; break;
            default: key = {m.p, 0}; break;
            }
            g.push_back({key, m.instrument});
        }
        std::stable_sort(g.begin(), g.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        return g;
    };
    auto distinct = [](const std::vector<std::pair<Key, CMidiInstrument*>>& g) {
        int n = 0;
        for (size_t i = 0; i < g.size(); ++i)
            n += i == 0 || g[i].first != g[i - 1].first ? 1 : 0;
        return n;
    };
    auto chosen = grouping(0);
    for (int nKind = 0; nKind < 5; ++nKind) {
        auto g = grouping(nKind);
        if (distinct(g) <= nAvailable) {
            chosen = std::move(g);
            break;
        }
    }
    int nPort = 0;
    int nChannel = 0;
    StartChannel(nPort, nChannel, false, taken);
    bool bResult = true;
    for (size_t i = 0; i < chosen.size(); ++i) {
        if (i > 0 && chosen[i].first != chosen[i - 1].first && !FindNextFreeChannel(nPort, nChannel, false, taken)) {
            bResult = false;
            break;
        }
        chosen[i].second->SetPort(nPort);
        chosen[i].second->SetChannel(nChannel);
    }
    if (bResult)
        FindNextFreeChannel(nPort, nChannel, false, taken);
    for (CMidiInstrument* p : InstrumentsOf(pMidi)) {
        if (!p->IsPercussion() && !p->IsFixedChannel() && InUse(p) && !HasNotes(p)) {
            p->SetPort(nPort);
            p->SetChannel(nChannel);
        }
    }
    return bResult;
}

bool MidiPortManager::AllocateKind(CMidi* pMidi, bool bDrum)
{
    const Taken taken = CollectFixedChannels(bDrum, pMidi);
    int nChannels = 0;
    for (int p = 0; p < int(m_devices.size()) && p < 32; ++p) {
        for (int c = 0; IsDeviceEnabled(p) && c < 16; ++c)
            nChannels += IsDrum(p, c) == bDrum ? 1 : 0;
    }
    int nUsed = 0;
    int nWithNotes = 0;
    for (CMidiInstrument* p : InstrumentsOf(pMidi)) {
        if (p->IsPercussion() != bDrum)
            continue;
        nUsed += InUse(p) ? 1 : 0;
        nWithNotes += HasNotes(p) ? 1 : 0;
    }
    auto ownChannels = [&](bool bNotesOnly) {
        int nPort = 0;
        int nChannel = 0;
        StartChannel(nPort, nChannel, bDrum, taken);
        for (CMidiInstrument* p : InstrumentsOf(pMidi)) {
            if (p->IsPercussion() != bDrum || p->IsFixedChannel() || !InUse(p) || (bNotesOnly && !HasNotes(p)))
                continue;
            p->SetPort(nPort);
            p->SetChannel(nChannel);
            FindNextFreeChannel(nPort, nChannel, bDrum, taken);
        }
        if (!bNotesOnly)
            return;
        for (CMidiInstrument* p : InstrumentsOf(pMidi)) {
            if (p->IsPercussion() == bDrum && !p->IsFixedChannel() && InUse(p) && !HasNotes(p)) {
                p->SetPort(nPort);
                p->SetChannel(nChannel);
            }
        }
    };
    if (nUsed <= nChannels) {
        ownChannels(false);
        return true;
    }
    if (nWithNotes + (nUsed > nWithNotes ? 1 : 0) <= nChannels) {
        ownChannels(true);
        return true;
    }
    if (!bDrum)
        return AllocateGrouped(pMidi, taken);
    int nPort = -1;
    int nChannel = -1;
    if (!taken.empty()) {
        nPort = std::get<0>(*taken.begin());
        nChannel = std::get<1>(*taken.begin());
    } else {
        for (int p = 0; p < int(m_devices.size()) && p < 32 && nPort < 0; ++p) {
            for (int c = 0; IsDeviceEnabled(p) && c < 16; ++c) {
                if (IsDrum(p, c)) {
                    nPort = p;
                    nChannel = c;
                    break;
                }
            }
        }
    }
    if (nPort < 0)
        return false;
    for (CMidiInstrument* p : InstrumentsOf(pMidi)) {
        if (p->IsPercussion() && !p->IsFixedChannel() && InUse(p)) {
            p->SetPort(nPort);
            p->SetChannel(nChannel);
        }
    }
    return true;
}

bool MidiPortManager::AssignChannels(CMidi* pMidi)
{
    // An empty mask has no channel to give.
    if (m_portMask == 0 || GetFirstPort() >= int(m_devices.size()))
        return false;
    const bool bMelodic = AllocateKind(pMidi, false);
    const bool bDrum = AllocateKind(pMidi, true);
    return bMelodic && bDrum;
}

bool MidiPortManager::IsReserved(CMidiInstrument* pInstrument) const
{
    return pInstrument && m_reservations.count(pInstrument) != 0;
}

int MidiPortManager::GetReservationCount(CMidiInstrument* pInstrument) const
{
    auto it = m_reservations.find(pInstrument);
    return it == m_reservations.end() ? 0 : int(it->second);
}

bool MidiPortManager::Claim(int nPort, int nChannel, CMidiInstrument* pInstrument)
{
    MidiChannelSettings* pRecord = GetChannelSettings(nPort, nChannel);
    if (!pRecord)
        return false;
    if (!pInstrument) {
        pRecord->program = 255;
        return true;
    }
    pInstrument->SetPort(nPort);
    pInstrument->SetChannel(nChannel);
    pRecord->program = std::uint8_t(pInstrument->GetProgram());
    pRecord->transposition = std::int8_t(pInstrument->GetTransposition());
    pRecord->pan = pInstrument->GetPan();
    pRecord->volume = pInstrument->GetVolume();
    RemoveUser(pInstrument);
    m_reservations[pInstrument] = 1;
    m_users.insert({{nPort, nChannel}, pInstrument});
    pInstrument->SendSetup();
    return true;
}

bool MidiPortManager::Reserve(CMidiInstrument* pInstrument)
{
    if (!pInstrument)
        return false;
    auto it = m_reservations.find(pInstrument);
    if (it != m_reservations.end()) {
        ++it->second;
        return true;
    }
    if (pInstrument->IsFixedChannel()) {
        int nPort = pInstrument->GetPort();
        if (!IsDeviceEnabled(nPort))
            nPort = GetFirstPort();
        return Claim(nPort, std::min(int(pInstrument->GetChannel()), 15), pInstrument);
    }
    const bool bDrum = pInstrument->IsPercussion();
    for (int p = 0; p < int(m_devices.size()) && p < 32; ++p) {
        for (int c = 0; IsDeviceEnabled(p) && c < 16; ++c) {
            if (IsDrum(p, c) == bDrum && m_devices[size_t(p)].channels[c].program == 255)
                return Claim(p, c, pInstrument);
        }
    }
    return Claim(0, 0, pInstrument);
}

bool MidiPortManager::ReserveAll(CMidi* pMidi)
{
    if (!pMidi)
        return false;
    bool bResult = pMidi->AssignChannelsIfNeeded();
    for (CMidiInstrument* p : InstrumentsOf(pMidi)) {
        if (!InUse(p) || IsReserved(p))
            continue;
        int nPort = p->GetPort();
        if (nPort < 0 || nPort >= int(m_devices.size()))
            nPort = std::max(GetFirstPort(), 0);
        bResult = Claim(nPort, std::min(int(p->GetChannel()), 15), p) && bResult;
    }
    return bResult;
}

void MidiPortManager::RemoveUser(CMidiInstrument* pInstrument)
{
    for (auto it = m_users.begin(); it != m_users.end();) {
        if (it->second == pInstrument)
            it = m_users.erase(it);
        else
            ++it;
    }
}

void MidiPortManager::Release(CMidiInstrument* pInstrument)
{
    auto it = pInstrument ? m_reservations.find(pInstrument) : m_reservations.end();
    if (it == m_reservations.end())
        return;
    if (--it->second > 0)
        return;
    m_reservations.erase(it);
    std::pair<int, int> key{-1, -1};
    for (const auto& [pair, p] : m_users) {
        if (p == pInstrument)
            key = pair;
    }
    RemoveUser(pInstrument);
    if (key.first >= 0 && m_users.count(key) == 0) {
        if (MidiChannelSettings* pRecord = GetChannelSettings(key.first, key.second))
            pRecord->program = 255;
    }
}

void MidiPortManager::ReleaseAll(CMidi* pMidi)
{
    for (CMidiInstrument* p : InstrumentsOf(pMidi))
        Release(p);
}

bool MidiPortManager::SetInstrumentOutput(CMidiInstrument* pInstrument, int nPort, int nChannel)
{
    if (!pInstrument || nPort < 0 || nPort >= int(m_devices.size()) || nChannel < 0 || nChannel > 15)
        return false;
    const bool bReserved = IsReserved(pInstrument);
    if (bReserved) {
        const std::uint32_t oldPair = PortChannelIndex(std::uint32_t(pInstrument->GetPort()), pInstrument->GetChannel());
        const std::uint32_t newPair = PortChannelIndex(std::uint32_t(nPort), std::uint32_t(nChannel));
        if (oldPair != newPair)
            MidiMessage16(MakeSequencerCommand12(0x9C, oldPair, newPair), 0);
        pInstrument->SendAllNotesOff();
        RemoveUser(pInstrument);
        m_users.insert({{nPort, nChannel}, pInstrument});
    }
    pInstrument->SetPercussion(IsDrum(nPort, nChannel));
    pInstrument->SetPort(nPort);
    pInstrument->SetChannel(nChannel);
    if (bReserved)
        pInstrument->SendSetup();
    MidiConsoleNotifier::Notify(nullptr, kCodeProgram, 0);
    return true;
}

void MidiPortManager::SendDeviceVolumes()
{
    for (const MidiOutputDevice& device : m_devices) {
        if (device.IsEnabledIn(m_portMask))
            device.SendVolume();
    }
}

void MidiPortManager::SetChannelProgram(int nProgram, CMidiInstrument* pInstrument)
{
    if (IsReserved(pInstrument)) {
        if (MidiChannelSettings* pRecord = GetChannelSettings(pInstrument->GetPort(), pInstrument->GetChannel()))
            pRecord->program = std::uint8_t(nProgram);
        RefreshChannelUsers(pInstrument->GetPort(), pInstrument->GetChannel());
    } else if (CMidi* pMidi = pInstrument ? pInstrument->GetMidi() : nullptr) {
        AssignChannels(pMidi);
    }
    MidiConsoleNotifier::Notify(nullptr, kCodeProgram, 0);
}

void MidiPortManager::SetChannelVolume(int nVolume, CMidiInstrument* pInstrument)
{
    if (!IsReserved(pInstrument))
        return;
    if (MidiChannelSettings* pRecord = GetChannelSettings(pInstrument->GetPort(), pInstrument->GetChannel()))
        pRecord->volume = nVolume;
    RefreshChannelUsers(pInstrument->GetPort(), pInstrument->GetChannel());
    MidiConsoleNotifier::Notify(nullptr, kCodeVolume, 0);
}

void MidiPortManager::SetChannelPan(int nPan, CMidiInstrument* pInstrument)
{
    if (!IsReserved(pInstrument))
        return;
    if (MidiChannelSettings* pRecord = GetChannelSettings(pInstrument->GetPort(), pInstrument->GetChannel()))
        pRecord->pan = nPan;
    RefreshChannelUsers(pInstrument->GetPort(), pInstrument->GetChannel());
    MidiConsoleNotifier::Notify(nullptr, kCodePan, 0);
}

void MidiPortManager::SetChannelTransposition(int nTransposition, CMidiInstrument* pInstrument)
{
    if (!IsReserved(pInstrument))
        return;
    if (MidiChannelSettings* pRecord = GetChannelSettings(pInstrument->GetPort(), pInstrument->GetChannel()))
        pRecord->transposition = std::int8_t(nTransposition);
    RefreshChannelUsers(pInstrument->GetPort(), pInstrument->GetChannel());
    MidiConsoleNotifier::Notify(nullptr, kCodeTransposition, 0);
}

void MidiPortManager::UpdatePan(CMidiInstrument* pInstrument)
{
    if (pInstrument)
        SetChannelPan(pInstrument->GetPan(), pInstrument);
}

void MidiPortManager::UpdateVolume(CMidiInstrument* pInstrument)
{
    if (pInstrument)
        SetChannelVolume(pInstrument->GetVolume(), pInstrument);
}

void MidiPortManager::RefreshChannelUsers(int nPort, int nChannel)
{
    auto range = m_users.equal_range({nPort, nChannel});
    std::vector<CMidiInstrument*> users;
    for (auto it = range.first; it != range.second; ++it)
        users.push_back(it->second);
    for (CMidiInstrument* p : users)
        p->ReloadFromChannelEntry();
}

bool MidiPortManager::ReadChannelEntry(CMidiInstrument* pInstrument, int& nProgram, int& nPan, int& nVolume,
                                       int& nTransposition)
{
    if (!IsReserved(pInstrument))
        return false;
    const MidiChannelSettings* pRecord = GetChannelSettings(pInstrument->GetPort(), pInstrument->GetChannel());
    if (!pRecord)
        return false;
    nProgram = pRecord->program;
    nPan = pRecord->pan;
    nVolume = pRecord->volume;
    nTransposition = pRecord->transposition;
    return true;
}

DeviceMapHook SetScoreMeasuresUpdateHook(DeviceMapHook hook)
{
    return std::exchange(g_updateScoreMeasures, hook);
}

DeviceMapHook SetMidiConsoleReopenHook(DeviceMapHook hook)
{
    return std::exchange(g_reopenMidiConsole, hook);
}

bool MidiPortManager::ApplyDeviceMap(const std::vector<MidiOutputDevice>& devices, std::uint32_t portMask)
{
    if (g_updateScoreMeasures)
        g_updateScoreMeasures();
    m_devices = devices;
    CMidiPlayback* pPlayback = CMidiPlayback::GetOrCreate();
    if (!pPlayback)
        return false;
    pPlayback->StopMidiEcho();
    m_portMask = portMask;
    EnableSound16(portMask);
    if (!pPlayback->StartMidiEcho())
        return false;
    if (g_reopenMidiConsole)
        g_reopenMidiConsole();
    return true;
}

namespace portmanager {

std::function<bool()>& VstOpenQuery()
{
    static std::function<bool()> s_query;
    return s_query;
}

} // namespace portmanager

void SetVstDeviceOpenQuery(std::function<bool()> query)
{
    portmanager::VstOpenQuery() = std::move(query);
}

bool MidiPortManager::IsVstDeviceOpen()
{
    const std::function<bool()>& query = portmanager::VstOpenQuery();
    return query && query();
}

} // namespace bv
