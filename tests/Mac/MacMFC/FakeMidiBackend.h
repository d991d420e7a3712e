// A MIDI back end for tests: a fixed list of port names, clients that record
// what they open and send, input that a test injects, and switches that make
// creating clients or opening ports fail as the MIDI library would.
#pragma once

#include "WinApi/MidiBackend.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace bvtest {

// Each client shares its ClientState with the list kept here, so a test can still read what a
// client did after the client is gone. One mutex guards the list and the changes that clients make
// to their states. The port names and the throw switches are read without it, so set them while no
// other thread uses the back end.
class FakeMidiBackend : public bv::MidiBackend
{
public:
    struct ClientState
    {
        std::string clientName;
        bool input = false;
        // Recorded for the test to read and not enforced; output clients get 0.
        unsigned queueLimit = 0;
        bool open = false;
        unsigned port = 0;
        std::string portName;
        // One entry for each successful SendMessage call, in call order.
        std::vector<std::vector<unsigned char>> sent;
        bv::MidiInClient::Callback callback;
        bool destroyed = false;
    };

    // A port number is an index into these lists.
    std::vector<std::string> outPortNames;
    std::vector<std::string> inPortNames;
    // Each switch is tested before its call changes anything, so a failed call leaves no new
    // client, open port, message or callback behind.
    bool throwOnCreate = false;
    bool throwOnOpen = false;
    bool throwOnSend = false;
    bool throwOnCallback = false;

    // Every client made so far, in order of making.
    std::vector<std::shared_ptr<ClientState>> Clients() const
    {
        // The list is copied, so callers can loop without holding the lock, but the states in it
        // are still the shared ones.
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_clients;
    }
    // Clients with an open port (output or input).
    int OpenClientCount(bool input) const
    {
        int n = 0;
        for (const auto& c : Clients())
            n += (c->input == input && c->open && !c->destroyed) ? 1 : 0;
        return n;
    }
    // Delivers bytes to every input client open on the port whose callback is set.
    // Runs the callbacks on the calling thread.
    int Inject(unsigned port, const std::vector<unsigned char>& bytes, double timeStamp = 0.0)
    {
        int delivered = 0;
        for (const auto& c : Clients()) {
            bv::MidiInClient::Callback callback;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (!c->input || !c->open || c->destroyed || c->port != port || !c->callback)
                    continue;
                // The callback is copied under the lock and run after the lock is released. The
                // mutex is not recursive, so a callback that sends or closes a port through this
                // back end would otherwise deadlock.
                callback = c->callback;
            }
            callback(timeStamp, bytes);
            ++delivered;
        }
        // Counts callbacks run: with two input clients open on port 1 and a callback on just one
        // of them, the result is 1.
        return delivered;
    }

    std::unique_ptr<bv::MidiOutClient> CreateOutClient(const std::string& clientName) override
    {
        if (throwOnCreate)
            throw bv::MidiBackendError("fake: cannot create output client");
        return std::make_unique<OutClient>(*this, Add(clientName, false, 0));
    }
    std::unique_ptr<bv::MidiInClient> CreateInClient(const std::string& clientName,
                                                     unsigned queueLimit) override
    {
        if (throwOnCreate)
            throw bv::MidiBackendError("fake: cannot create input client");
        return std::make_unique<InClient>(*this, Add(clientName, true, queueLimit));
    }

private:
    std::shared_ptr<ClientState> Add(const std::string& name, bool input, unsigned queueLimit)
    {
        auto state = std::make_shared<ClientState>();
        state->clientName = name;
        state->input = input;
        state->queueLimit = queueLimit;
        // The state is filled in before the lock is taken, as no other thread can reach it until
        // it is in the list.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_clients.push_back(state);
        return state;
    }

    // Holds the port handling that both directions share; Base supplies the interface to
    // implement.
    template <class Base>
    class Client : public Base
    {
    public:
        // The owner is held by reference and its mutex is locked even in the destructor, so the
        // back end must outlive its clients.
        Client(FakeMidiBackend& owner, std::shared_ptr<ClientState> state)
            : m_owner(owner), m_state(std::move(state))
        {
        }
        ~Client() override
        {
            std::lock_guard<std::mutex> lock(m_owner.m_mutex);
            m_state->open = false;
            // Dropping the callback also releases whatever it captured, although the state itself
            // stays in the list.
            m_state->callback = nullptr;
            m_state->destroyed = true;
        }
        unsigned GetPortCount() override { return static_cast<unsigned>(Names().size()); }
        std::string GetPortName(unsigned nPort) override
        {
            // A number past the end gives an empty name, while OpenPort throws for the same
            // number.
            return nPort < Names().size() ? Names()[nPort] : std::string();
        }
        void OpenPort(unsigned nPort, const std::string& portName) override
        {
            if (m_owner.throwOnOpen || nPort >= Names().size())
                throw bv::MidiBackendError("fake: cannot open port");
            std::lock_guard<std::mutex> lock(m_owner.m_mutex);
            m_state->open = true;
            m_state->port = nPort;
            // Keeps the name the caller passed, which need not match the port list.
            m_state->portName = portName;
        }
        void ClosePort() override
        {
            std::lock_guard<std::mutex> lock(m_owner.m_mutex);
            // The port number, its name and the callback stay, so reopening an input port resumes
            // delivery with the same callback.
            m_state->open = false;
        }
        bool IsPortOpen() const override
        {
            std::lock_guard<std::mutex> lock(m_owner.m_mutex);
            return m_state->open;
        }

    protected:
        const std::vector<std::string>& Names() const
        {
            // Looked up on each call, so a test can add or remove ports while a client exists.
            return m_state->input ? m_owner.inPortNames : m_owner.outPortNames;
        }
        FakeMidiBackend& m_owner;
        std::shared_ptr<ClientState> m_state;
    };

    class OutClient : public Client<bv::MidiOutClient>
    {
    public:
        using Client::Client;
        void SendMessage(const std::vector<unsigned char>& bytes) override
        {
            if (m_owner.throwOnSend)
                throw bv::MidiBackendError("fake: cannot send");
            std::lock_guard<std::mutex> lock(m_owner.m_mutex);
            // Recorded whether or not a port is open.
            m_state->sent.push_back(bytes);
        }
    };

    class InClient : public Client<bv::MidiInClient>
    {
    public:
        using Client::Client;
        void SetCallback(Callback callback) override
        {
            if (m_owner.throwOnCallback)
                throw bv::MidiBackendError("fake: cannot set callback");
            std::lock_guard<std::mutex> lock(m_owner.m_mutex);
            // May be set before or after the port is opened, since Inject checks both at delivery.
            m_state->callback = std::move(callback);
        }
        void CancelCallback() override
        {
            std::lock_guard<std::mutex> lock(m_owner.m_mutex);
            m_state->callback = nullptr;
        }
    };

    // Mutable so that const methods can lock it.
    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<ClientState>> m_clients;
};

} // namespace bvtest
