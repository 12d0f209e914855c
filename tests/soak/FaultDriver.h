#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

class BlockTally;
class SoakFeeder;

// Does to a private PulseAudio what a desktop's life does to it, one fault at a time at random
// intervals: kills it and starts it again, hangs it for a while, ends it and starts it again,
// unplugs the default source and plugs it back, makes the other source the default. Every
// command runs as an asynchronous process, so the window's thread never waits on one.
//
// A fault's window runs from just before it begins until recording is back and has caught
// up: a block was logged after the fault's last action and the feeder's backlog (blocks fed
// less blocks logged) has stayed the same for StableSlots blocks. The step of the backlog
// over the window is the blocks lost to that fault. The next fault comes a random 10–60 s
// after the window closed, so windows never overlap.
class FaultDriver : public QObject {
public:
    enum class Kind { Kill, Hang, Terminate, Unplug, DefaultChange };
    static constexpr int KindCount = 5;
    static const char* nameOf(Kind kind);

    struct Fault {
        Kind kind = Kind::Kill;
        std::string detail;             // what exactly was done: how long down, which source
        std::string problem;            // a command that failed, if any
        std::int64_t startMs = -1;      // just before the first action
        std::int64_t actionEndMs = -1;  // the server is back, the source plugged in, the default set
        std::int64_t backMs = -1;       // the first block logged after actionEndMs
        std::int64_t endMs = -1;        // caught up: the backlog steady again
        long backlogBefore = 0;
        long backlogAfter = 0;
        bool recovered = false;
        long lost() const { return backlogAfter - backlogBefore; }
    };

    struct Settings {
        QString soundServerScript;  // scripts/sound-server.sh
        QString serverDir;          // the server's folder
        int sources = 2;            // pipe sources the server was started with; the last is the default after a restart
        std::uint32_t seed = 0;
        std::int64_t lastFaultStartMs = 0;  // no fault begins after this
    };

    static constexpr int MinIntervalMs = 10'000;
    static constexpr int MaxIntervalMs = 60'000;
    static constexpr int MinHangMs = 1'000;
    static constexpr int MaxHangMs = 6'000;
    static constexpr int MaxDownMs = 3'000;  // a crashed or ended server is back after 0–3 s
    static constexpr int MinUnpluggedMs = 2'000;
    static constexpr int MaxUnpluggedMs = 6'000;
    static constexpr int StableSlots = 10;  // one second of blocks with the backlog unchanged
    static constexpr int RecoveryTimeoutMs = 60'000;
    static constexpr int PollMs = 100;
    static constexpr int SteadyWaitMs = 10'000;  // a fault waits at most this long for steady recording

    FaultDriver(Settings settings, SoakFeeder& feeder, const BlockTally& tally);

    // Schedules the first fault.
    void start();
    // Called once the last fault's window has closed and no other will begin.
    std::function<void()> onFinished;

    const std::vector<Fault>& faults() const { return done; }
    bool busy() const { return inFault; }
    QString fifoOf(const QString& source) const;
    QString defaultSourceAfterRestart() const;

private:
    using Next = std::function<void()>;
    using Answer = std::function<void(bool ok, const QString& output)>;

    void scheduleNext();
    void startWhenSteady(std::int64_t deadlineMs);
    bool steady() const;
    void begin(Kind kind);
    // The fault's last action is done: from here recording must come back.
    void actionsDone();
    // Checks every PollMs whether recording is back and has caught up, then closes the window.
    void awaitRecovery();
    void finish(bool recovered);
    void fail(const QString& what);

    void kill(const char* signal);
    void hang();
    void unplug();
    static QString moduleOf(const QString& source, const QString& modules);
    void unload(const QString& source, const QString& module);
    void plugBack(const QString& source);
    void changeDefault();
    // Asks the server for its default source and feeds that one; then `next`.
    void followDefault(Next next);

    void run(const QString& program, const QStringList& arguments, Answer answer);
    // Runs a command whose failure is noted in the fault, then `next` either way.
    void act(const QString& program, const QStringList& arguments, Next next);
    void soundServer(const QStringList& arguments, Next next);
    void pactl(const QStringList& arguments, Next next);
    // pactl's answer, empty when it failed.
    void query(const QStringList& arguments, std::function<void(const QString&)> answer);
    void after(int ms, Next then);
    int uniform(int low, int high);
    long currentBacklog() const;
    long settledBacklog() const;

    const Settings settings;
    SoakFeeder& feeder;
    const BlockTally& tally;
    std::mt19937 random;
    std::vector<Kind> bag;  // every kind once, in random order, before any comes again

    bool inFault = false;
    Fault current;
    std::size_t firstSlotAfterActions = 0;
    std::vector<Fault> done;
};
