#pragma once

#include "ClientIdentity.h"
#include "PulseConnection.h"
#include "PulseState.h"
#include "PulseThread.h"
#include "PulseTimer.h"

#include <pulse/introspect.h>
#include <pulse/thread-mainloop.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tessaril {

// The process's one picture of the sound server, as pavucontrol keeps one: one connection,
// under the program's name and icon, and one subscription to the server's events, on the
// process's libpulse thread (PulseThread). An event fetches the source, sink or playback
// stream it names again by its index into PulseState, or drops the one removed; a server event
// asks for the defaults again. Its observers (a recording, a list of sources) are told once the
// answers to a burst of events are all in, and each works out from the state what it needs. A
// connection that cannot be made or is lost is tried again after the shortest wait one of its
// observers asks for. Made on first use and let go with its last user. Every call, and every
// call to an observer, happens with the loop's lock held (LoopLock), but acquire() and the
// destructor, which are never called with it held nor on the loop's own thread.
class PulseServer final : private PulseConnection::Listener {
public:
    class Observer {
    public:
        // The state changed, or the server answered askAgain(): state() has it.
        virtual void serverChanged() = 0;
        // There is no connection: it could not be made or was lost, and why, in the log's words.
        virtual void serverGone(const std::string& why) = 0;
        // The wait this observer would have before the next attempt to connect.
        virtual int retryWaitMs() = 0;

    protected:
        ~Observer() = default;
    };

    // The process's picture, made and connecting under `identity` if there is none; null if
    // libpulse cannot make or start its thread.
    static std::shared_ptr<PulseServer> acquire(const ClientIdentity& identity);
    ~PulseServer();
    PulseServer(const PulseServer&) = delete;
    PulseServer& operator=(const PulseServer&) = delete;

    pa_threaded_mainloop* loop() const { return thread->loop(); }

    // `observer` is told from now on, until it leaves: at once what is known already (the
    // state, or why there is no server), else once the server answered.
    void join(Observer& observer);
    void leave(Observer& observer);

    const PulseState& state() const { return known; }
    pa_context* context() const { return connection->readyContext(); }  // null while not connected
    // Asks the server for everything again, for a server that changes without telling; the
    // observers are told once it answered, whether anything changed or not.
    void askAgain();

private:
    PulseServer(std::shared_ptr<PulseThread> thread, const ClientIdentity& identity);

    // PulseConnection::Listener
    void serverReady() override;
    void serverGone(const std::string& why) override;
    void serverEvent(pa_subscription_event_type_t type, std::uint32_t index) override;

    void attempt();
    void lose(const std::string& why);
    void retryLater();
    void askDefaults();
    void asked(pa_operation* operation);
    void answered();
    void tell();

    static void onDefaults(pa_context* context, const pa_server_info* info, void* self);
    // What an event of a source, sink or playback stream (`Kind` the map it is kept in) does.
    template <typename Info, auto Kind, auto Fetch> void update(std::uint32_t index, bool removed);
    // The answer for one source, sink or playback stream (`Kind` the map it goes in), and for a
    // whole list of them.
    template <typename Info, auto Kind> static void onOne(pa_context* context, const Info* info, int last, void* self);
    template <typename Info, auto Kind> static void onList(pa_context* context, const Info* info, int last, void* self);

    const std::shared_ptr<PulseThread> thread;  // outlives everything below
    std::unique_ptr<PulseConnection> connection;
    std::vector<Observer*> observers;
    PulseTimer retry{[this] { attempt(); }};  // the next attempt to connect, while one waits
    std::string lastFailure;                  // why there is no connection, for an observer that joins

    PulseState known;    // what the server has told
    PulseState listed;   // the lists asked for again, as they come in
    bool told = false;   // the first answers after the connection are all in
    int answersDue = 0;  // questions on their way
    bool askingDefaults = false;
    bool defaultsAgain = false;  // a server event came while the defaults were asked for
};

}  // namespace tessaril
