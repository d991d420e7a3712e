// The MIDI library behind the Win32-style MIDI port functions: clients that
// enumerate, open and drive hardware ports. RtMidiBackend serves the program;
// tests put a fake in its place.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace bv {

// Every failure of a back end is reported by throwing this.
class MidiBackendError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One client of the MIDI library; it opens at most one port at a time.
class MidiClient
{
public:
    virtual ~MidiClient() = default;
    virtual unsigned GetPortCount() = 0;
    // Empty when the port does not exist.
    virtual std::string GetPortName(unsigned nPort) = 0;
    virtual void OpenPort(unsigned nPort, const std::string& portName) = 0;
    virtual void ClosePort() = 0;
    virtual bool IsPortOpen() const = 0;
};

class MidiOutClient : public MidiClient
{
public:
    virtual void SendMessage(const std::vector<unsigned char>& bytes) = 0;
};

class MidiInClient : public MidiClient
{
public:
    // Time stamp in seconds since the previous message, and the bytes.
    using Callback = std::function<void(double, const std::vector<unsigned char>&)>;
    // Called on the library's input thread. After CancelCallback or
    // ClosePort returns, the callback is no longer running nor called.
    virtual void SetCallback(Callback callback) = 0;
    virtual void CancelCallback() = 0;
};

class MidiBackend
{
public:
    virtual ~MidiBackend() = default;
    virtual std::unique_ptr<MidiOutClient> CreateOutClient(const std::string& clientName) = 0;
    virtual std::unique_ptr<MidiInClient> CreateInClient(const std::string& clientName,
                                                         unsigned queueLimit) = 0;
};

} // namespace bv
