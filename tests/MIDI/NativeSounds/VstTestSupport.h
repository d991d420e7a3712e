// Support of the VST tests: the test instrument libraries built beside the
// tests, their recorded state, the null wave output, the counting loader
// and the log lines.
#pragma once

#include "NativeSoundsTestSupport.h"
#include "VstPlugins/TestInstrumentState.h"

#include "Logging.h"
#include "MIDI/NativeSounds/Vst/VstDevice.h"
#include "MIDI/NativeSounds/Vst/VstHost.h"
#include "MIDI/Playback/MidiPortManager.h"
#include "WinApi/DynamicLibrary.h"
#include "WinApi/WaveOut.h"

#include <dlfcn.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace vsttest {

inline std::string PluginPath(const char* pszName)
{
    return bv::test::BuildPath("tests/MIDI/NativeSounds/vst").toStdString() + "/" + pszName + ".so";
}

// Keeps a test instrument loaded so its recorded state outlives the host's
// unloading; the state starts empty.
class InstrumentState
{
public:
    // Opening the same file twice gives the same loaded library with a higher reference count, so
    // the state seen here is the one the host's copy writes to. RTLD_NOW makes unresolved symbols
    // fail here and not at a later call.
    explicit InstrumentState(const char* pszName) : handle(dlopen(PluginPath(pszName).c_str(), RTLD_NOW))
    {
        // On failure the state pointer stays null, so a test has to check the object as a bool
        // before using the arrow or Calls.
        if (!handle)
            return;
        auto fn = reinterpret_cast<TestInstrumentStateFn>(dlsym(handle, "TestInstrumentStateOf"));
        state = fn ? fn() : nullptr;
        // The library may already have been loaded with earlier records in it, so finding the
        // state is not enough to start from zero.
        if (state)
            *state = TestInstrumentState{};
    }
    ~InstrumentState()
    {
        if (handle)
            dlclose(handle);
    }
    // A copy would close the same handle a second time.
    InstrumentState(const InstrumentState&) = delete;
    InstrumentState& operator=(const InstrumentState&) = delete;

    TestInstrumentState* operator->() const { return state; }
    explicit operator bool() const { return state != nullptr; }
    // The recorded calls of these opcodes, as "opcode:value".
    std::vector<std::string> Calls(std::initializer_list<int> opcodes) const
    {
        // The result keeps the order in which the calls were recorded, not the order of the
        // opcodes given: a call with opcode 8 and value 3 becomes "8:3".
        std::vector<std::string> found;
        for (int i = 0; i < state->callCount; ++i)
            for (int nOpcode : opcodes)
                if (state->calls[i].opcode == nOpcode)
                    found.push_back(std::to_string(nOpcode) + ":" + std::to_string(state->calls[i].value));
        return found;
    }

private:
    void* handle;
    TestInstrumentState* state = nullptr;
};

// A wave output without devices.
class NoWaveDevices : public bv::WaveOutBackend
{
public:
    bv::UINT GetDeviceCount() override { return 0; }
    std::string GetDeviceName(bv::UINT) override { return {}; }
    std::unique_ptr<bv::WaveOutStream> Open(bv::UINT, const bv::WAVEFORMATEX&) override { return nullptr; }
};

// A wave output that keeps every buffer until the test lets go.
class HoldingWaveDevice : public bv::WaveOutBackend
{
public:
    bv::UINT GetDeviceCount() override { return 1; }
    std::string GetDeviceName(bv::UINT) override { return "holding"; }
    std::unique_ptr<bv::WaveOutStream> Open(bv::UINT, const bv::WAVEFORMATEX&) override
    {
        return std::make_unique<Stream>(*this);
    }
    // Release is one-way: the flag is never reset, so a Play that comes later returns at once.
    // Setting it under the mutex keeps a waiting thread from missing the wake-up.
    void Release()
    {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        wake.notify_all();
    }

private:
    class Stream : public bv::WaveOutStream
    {
    public:
        // The stream keeps a reference to the device and uses its mutex, so the device has to
        // outlive every stream it opened.
        explicit Stream(HoldingWaveDevice& owner) : m_owner(owner) {}
        bool Play(const void*, std::size_t) override
        {
            std::unique_lock<std::mutex> lock(m_owner.mutex);
            // The predicate covers both a release that came before the wait and a wake-up without
            // one.
            m_owner.wake.wait(lock, [this] { return m_owner.released; });
            return true;
        }
        void Drop() override {}

    private:
        HoldingWaveDevice& m_owner;
    };
    std::mutex mutex;
    std::condition_variable wake;
    bool released = false;
};

// The system loader, counting what is opened and freed through it.
class CountingLibraries : public bv::DynamicLibraryBackend
{
public:
    // Installing and restoring form a stack, so two of these must be destroyed in the reverse
    // order of their making. Calls go to the system loader and not to the saved backend, so an
    // outer counter does not see them.
    CountingLibraries() : m_old(bv::SetDynamicLibraryBackend(this)) {}
    ~CountingLibraries() override { bv::SetDynamicLibraryBackend(m_old); }
    void* Open(const std::string& strPath) override
    {
        void* p = bv::SystemDynamicLibraries().Open(strPath);
        // A failed open has nothing to close, so it is left out to keep Held at zero when each
        // opened library has been freed.
        opened += p ? 1 : 0;
        return p;
    }
    void* Symbol(void* pLibrary, const char* pszName) override
    {
        return bv::SystemDynamicLibraries().Symbol(pLibrary, pszName);
    }
    bool Close(void* pLibrary) override
    {
        ++closed;
        return bv::SystemDynamicLibraries().Close(pLibrary);
    }
    int Held() const { return opened - closed; }

    int opened = 0;
    int closed = 0;

private:
    bv::DynamicLibraryBackend* m_old;
};

class VstTest : public soundtest::SoundTest
{
protected:
    void SetUp() override
    {
        SoundTest::SetUp();
        m_oldBackend = bv::SetWaveOutBackend(&m_null);
        // Drops the prefix that ends at nStart and the closing newlines, then puts the severity in
        // front: severity 1 with the text "Failed" is kept as "1 Failed". The handler captures the
        // fixture, so it must be removed before the fixture dies.
        m_oldHandler = bv::logging::SetLogMessageHandler(
            [this](int nSeverity, const char*, int, size_t nStart, const std::string& strText) {
                std::string strMessage = strText.substr(nStart);
                while (!strMessage.empty() && strMessage.back() == '\n')
                    strMessage.pop_back();
                // Messages may come from a thread other than the test's, so the log is written and
                // searched under one mutex.
                std::lock_guard<std::mutex> lock(m_logMutex);
                m_log.push_back(std::to_string(nSeverity) + " " + strMessage);
                return true;
            });
    }
    void TearDown() override
    {
        // The base goes first, while the null output and the log handler are still in place for
        // whatever its teardown does.
        SoundTest::TearDown();
        bv::logging::SetLogMessageHandler(std::move(m_oldHandler));
        bv::SetWaveOutBackend(m_oldBackend);
        bv::SetVstDeviceFactory(nullptr);
        bv::SetVstDeviceOpenQuery(nullptr);
    }
    // The active list of these plug-ins, the first one chosen.
    static std::string ActiveList(const std::vector<const char*>& names)
    {
        std::string strList;
        // The right side is worked out before the append, so both checks see the list as it was.
        // Names A and B give A with type 3, a semicolon, then B with type 2.
        for (const char* pszName : names)
            strList += (strList.empty() ? "" : ";") + std::string(pszName) + "|" + vsttest::PluginPath(pszName) +
                       (strList.empty() ? "|3" : "|2");
        return strList;
    }
    void SetActive(const std::vector<const char*>& names) { SetString(1824, ActiveList(names)); }
    bool Logged(const std::string& strLine)
    {
        std::lock_guard<std::mutex> lock(m_logMutex);
        // Only a whole line matches, severity included; part of a message is not found.
        return std::find(m_log.begin(), m_log.end(), strLine) != m_log.end();
    }

    bv::ClockedNullWaveBackend m_null;
    bv::WaveOutBackend* m_oldBackend = nullptr;
    std::mutex m_logMutex;
    std::vector<std::string> m_log;
    bv::logging::LogMessageHandler m_oldHandler;
};

} // namespace vsttest
