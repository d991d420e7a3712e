/*
 * Wraps RtMidi's output and input objects in the program's own client interfaces and turns
 * RtMidi's exceptions into MidiBackendError. Calls go straight through to the wrapped object,
 * except for input callbacks. Those arrive on RtMidi's input thread in a static function, which
 * copies the registered callback under a mutex and runs it unlocked. Cancelling waits until no
 * callback is running, so the receiver can be destroyed afterwards, unless the cancel came from
 * inside the callback.
 */
#include "WinApi/RtMidiBackend.h"

#include <RtMidi.h>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace bv {

namespace {

// Prefers ALSA on Linux when the library was built with it, even if other APIs were compiled in as
// well. UNSPECIFIED leaves the choice to RtMidi.
RtMidi::Api RtMidiPlatformApi()
{
    std::vector<RtMidi::Api> apis;
    RtMidi::getCompiledApi(apis);
#if defined(__linux__)
    for (RtMidi::Api api : apis) {
        if (api == RtMidi::LINUX_ALSA)
            return api;
    }
#endif
    return RtMidi::UNSPECIFIED;
}

// Runs f and passes on its result, void included. Only RtMidiError is translated; other exceptions
// leave unchanged.
template <class F>
auto RtMidiGuarded(F&& f) -> decltype(f())
{
    try {
        return f();
    } catch (const RtMidiError& e) {
        throw MidiBackendError(e.getMessage());
    }
}

class RtMidiOutClient : public MidiOutClient
{
public:
    explicit RtMidiOutClient(const std::string& clientName)
        : m_out(RtMidiGuarded([&] { return std::make_unique<RtMidiOut>(RtMidiPlatformApi(), clientName); }))
    {
    }
    unsigned GetPortCount() override
    {
        return RtMidiGuarded([&] { return m_out->getPortCount(); });
    }
    std::string GetPortName(unsigned nPort) override
    {
        return RtMidiGuarded([&] { return m_out->getPortName(nPort); });
    }
    void OpenPort(unsigned nPort, const std::string& portName) override
    {
        RtMidiGuarded([&] { m_out->openPort(nPort, portName); });
    }
    void ClosePort() override
    {
        RtMidiGuarded([&] { m_out->closePort(); });
    }
    bool IsPortOpen() const override { return m_out->isPortOpen(); }
    void SendMessage(const std::vector<unsigned char>& bytes) override
    {
        RtMidiGuarded([&] { m_out->sendMessage(bytes.data(), bytes.size()); });
    }

private:
    std::unique_ptr<RtMidiOut> m_out;
};

class RtMidiInClient : public MidiInClient
{
public:
    RtMidiInClient(const std::string& clientName, unsigned queueLimit)
        : m_in(RtMidiGuarded(
              [&] { return std::make_unique<RtMidiIn>(RtMidiPlatformApi(), clientName, queueLimit); }))
    {
    }
    ~RtMidiInClient() override
    {
        try {
            CancelCallback();
        } catch (const std::exception&) {
        }
        // RtMidiIn's destructor closes the port and joins its input thread.
        m_in.reset();
    }
    unsigned GetPortCount() override
    {
        return RtMidiGuarded([&] { return m_in->getPortCount(); });
    }
    std::string GetPortName(unsigned nPort) override
    {
        return RtMidiGuarded([&] { return m_in->getPortName(nPort); });
    }
    void OpenPort(unsigned nPort, const std::string& portName) override
    {
        RtMidiGuarded([&] { m_in->openPort(nPort, portName); });
    }
    void ClosePort() override
    {
        RtMidiGuarded([&] { m_in->closePort(); });
    }
    bool IsPortOpen() const override { return m_in->isPortOpen(); }
    void SetCallback(Callback callback) override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_callback = std::move(callback);
        }
        RtMidiGuarded([&] { m_in->setCallback(&RtMidiInClient::Trampoline, this); });
    }
    // Stops new messages first, clears the callback so that a late trampoline call returns early,
    // then waits for one that is under way. A callback that cancels itself must not wait, as
    // m_running could not reach 0 before it returns.
    void CancelCallback() override
    {
        RtMidiGuarded([&] { m_in->cancelCallback(); });
        std::unique_lock<std::mutex> lock(m_mutex);
        m_callback = nullptr;
        // RtMidi does not wait for a callback already running; wait here,
        // unless the callback itself is cancelling.
        if (m_callbackThread != std::this_thread::get_id())
            m_idle.wait(lock, [this] { return m_running == 0; });
    }

private:
    static void Trampoline(double timeStamp, std::vector<unsigned char>* message, void* userData)
    {
        auto* self = static_cast<RtMidiInClient*>(userData);
        std::unique_lock<std::mutex> lock(self->m_mutex);
        if (!self->m_callback || !message)
            return;
        // The copy keeps the callable alive if CancelCallback clears the member meanwhile. Running
        // it unlocked lets the callback call CancelCallback or SetCallback without a deadlock on
        // m_mutex.
        Callback callback = self->m_callback;
        ++self->m_running;
        self->m_callbackThread = std::this_thread::get_id();
        lock.unlock();
        // No exception may leave through RtMidi's input thread, and the bookkeeping below must run
        // in any case.
        try {
            callback(timeStamp, *message);
        } catch (...) {
        }
        lock.lock();
        --self->m_running;
        // A default id matches no running thread, so later cancels wait as usual.
        self->m_callbackThread = std::thread::id();
        self->m_idle.notify_all();
    }

    // Declared before the mutex and the condition, so it would be destroyed after them. The
    // destructor resets it by hand to end the input thread while they still exist.
    std::unique_ptr<RtMidiIn> m_in;
    std::mutex m_mutex;
    std::condition_variable m_idle;
    Callback m_callback;
    int m_running = 0;
    std::thread::id m_callbackThread;
};

} // namespace

std::unique_ptr<MidiOutClient> RtMidiBackend::CreateOutClient(const std::string& clientName)
{
    return std::make_unique<RtMidiOutClient>(clientName);
}

std::unique_ptr<MidiInClient> RtMidiBackend::CreateInClient(const std::string& clientName,
                                                            unsigned queueLimit)
{
    return std::make_unique<RtMidiInClient>(clientName, queueLimit);
}

} // namespace bv
