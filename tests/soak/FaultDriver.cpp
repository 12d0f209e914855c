#include "FaultDriver.h"

#include "BlockTally.h"
#include "SoakClock.h"
#include "SoakFeeder.h"

#include <QProcess>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

const char* FaultDriver::nameOf(Kind kind)
{
    switch (kind) {
    case Kind::Kill:
        return "kill";
    case Kind::Hang:
        return "hang";
    case Kind::Terminate:
        return "terminate";
    case Kind::Unplug:
        return "unplug";
    case Kind::DefaultChange:
        return "default";
    }
    return "?";
}

FaultDriver::FaultDriver(Settings settings, SoakFeeder& feeder, const BlockTally& tally)
    : settings(std::move(settings)), feeder(feeder), tally(tally), random(this->settings.seed)
{
}

void FaultDriver::start()
{
    scheduleNext();
}

QString FaultDriver::fifoOf(const QString& source) const
{
    // fifo_src reads DIR/src.fifo, fifo_srcN reads DIR/srcN.fifo.
    const QString number = source.mid(QStringLiteral("fifo_src").size());
    return settings.serverDir + QStringLiteral("/src") + number + QStringLiteral(".fifo");
}

QString FaultDriver::defaultSourceAfterRestart() const
{
    return settings.sources == 1 ? QStringLiteral("fifo_src") : QStringLiteral("fifo_src%1").arg(settings.sources);
}

void FaultDriver::scheduleNext()
{
    const int interval = uniform(MinIntervalMs, MaxIntervalMs);
    if (soakMs() + interval > settings.lastFaultStartMs) {
        if (onFinished)
            onFinished();
        return;
    }
    after(interval, [this] { startWhenSteady(soakMs() + SteadyWaitMs); });
}

// A fault begins only from steady recording, its backlog unchanged for StableSlots blocks: after
// the machine held everything up, blocks still on their way would pass for lost at the fault
// and for found after it.
void FaultDriver::startWhenSteady(std::int64_t deadlineMs)
{
    if (!steady() && soakMs() < deadlineMs)
        return after(PollMs, [this, deadlineMs] { startWhenSteady(deadlineMs); });
    if (bag.empty()) {
        for (int k = 0; k < KindCount; ++k)
            bag.push_back(static_cast<Kind>(k));
        std::shuffle(bag.begin(), bag.end(), random);
    }
    const Kind kind = bag.back();
    bag.pop_back();
    switch (kind) {
    case Kind::Kill:
        return kill("KILL");
    case Kind::Terminate:
        return kill("TERM");
    case Kind::Hang:
        return hang();
    case Kind::Unplug:
        return unplug();
    case Kind::DefaultChange:
        return changeDefault();
    }
}

bool FaultDriver::steady() const
{
    const std::size_t count = feeder.slotCount();
    if (count < StableSlots)
        return false;
    const auto recent = feeder.slotsFrom(count - StableSlots);
    return std::all_of(recent.begin(), recent.end(),
                       [&](const SoakFeeder::Slot& s) { return s.backlog() == recent.front().backlog(); });
}

void FaultDriver::begin(Kind kind)
{
    inFault = true;
    current = Fault{};
    current.kind = kind;
    current.startMs = soakMs();
    current.backlogBefore = settledBacklog();
}

long FaultDriver::currentBacklog() const
{
    const std::size_t count = feeder.slotCount();
    const auto last = feeder.slotsFrom(count > 0 ? count - 1 : 0);
    return last.empty() ? 0 : last.back().backlog();
}

// The backlog of steady recording before a fault: the least of the last StableSlots blocks,
// since a block still on its way raises it for a moment and only a loss raises it for good.
long FaultDriver::settledBacklog() const
{
    const std::size_t count = feeder.slotCount();
    const auto recent = feeder.slotsFrom(count > StableSlots ? count - StableSlots : 0);
    long least = recent.empty() ? 0 : recent.front().backlog();
    for (const auto& slot : recent)
        least = std::min(least, slot.backlog());
    return least;
}

void FaultDriver::fail(const QString& what)
{
    if (!current.problem.empty())
        current.problem += "; ";
    current.problem += what.simplified().toStdString();
}

// A crash (KILL) or an orderly end (TERM), then the server started again after 0–3 s.
void FaultDriver::kill(const char* signal)
{
    begin(QByteArray(signal) == "KILL" ? Kind::Kill : Kind::Terminate);
    soundServer({QStringLiteral("kill"), settings.serverDir, QString::fromLatin1(signal)}, [this] {
        // A restarted server makes the last of its sources the default: feed that one, so no
        // block waits in a source nobody records from.
        feeder.setTarget(fifoOf(defaultSourceAfterRestart()).toStdString());
        const int downMs = uniform(0, MaxDownMs);
        current.detail = "down " + std::to_string(downMs) + " ms";
        after(downMs, [this] {
            soundServer({QStringLiteral("restart"), settings.serverDir}, [this] {
                actionsDone();
                followDefault([this] { awaitRecovery(); });
            });
        });
    });
}

// The server stops answering for 1–6 s and then goes on as if nothing happened.
void FaultDriver::hang()
{
    begin(Kind::Hang);
    const int hangMs = uniform(MinHangMs, MaxHangMs);
    current.detail = "stopped " + std::to_string(hangMs) + " ms";
    soundServer({QStringLiteral("kill"), settings.serverDir, QStringLiteral("STOP")}, [this, hangMs] {
        after(hangMs, [this] {
            soundServer({QStringLiteral("kill"), settings.serverDir, QStringLiteral("CONT")}, [this] {
                actionsDone();
                awaitRecovery();
            });
        });
    });
}

// The default source's module unloaded (a microphone pulled out): the server picks the other
// source meanwhile. After 2–6 s it is loaded again and made the default.
void FaultDriver::unplug()
{
    query({QStringLiteral("get-default-source")}, [this](const QString& out) {
        const QString source = out.trimmed();
        query({QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("modules")},
              [this, source](const QString& modules) { unload(source, moduleOf(source, modules)); });
    });
}

QString FaultDriver::moduleOf(const QString& source, const QString& modules)
{
    const QString wanted = QStringLiteral("source_name=") + source + u' ';
    for (const QString& line : modules.split(u'\n', Qt::SkipEmptyParts))
        if (line.contains(QStringLiteral("module-pipe-source")) && line.contains(wanted))
            return line.section(u'\t', 0, 0);
    return {};
}

void FaultDriver::unload(const QString& source, const QString& module)
{
    begin(Kind::Unplug);
    const int unpluggedMs = uniform(MinUnpluggedMs, MaxUnpluggedMs);
    current.detail = source.toStdString() + " out " + std::to_string(unpluggedMs) + " ms";
    if (module.isEmpty()) {
        fail(QStringLiteral("no pipe source module for '") + source + u'\'');
        actionsDone();
        return awaitRecovery();
    }
    pactl({QStringLiteral("unload-module"), module}, [this, source, unpluggedMs] {
        // Meanwhile the sound goes to the source the server chose instead.
        followDefault([this, source, unpluggedMs] { after(unpluggedMs, [this, source] { plugBack(source); }); });
    });
}

void FaultDriver::plugBack(const QString& source)
{
    const QString number = source.mid(QStringLiteral("fifo_src").size());
    // The feed moves first: until the source is loaded its blocks are refused, and once it is
    // they wait in its FIFO until recording follows, so none is left in the source given up.
    feeder.setTarget(fifoOf(source).toStdString());
    soundServer({QStringLiteral("add-source"), settings.serverDir, number.isEmpty() ? QStringLiteral("1") : number},
                [this] {
                    actionsDone();
                    followDefault([this] { awaitRecovery(); });
                });
}

// The user picks the other source as the default.
void FaultDriver::changeDefault()
{
    query({QStringLiteral("get-default-source")}, [this](const QString& out) {
        const QString from = out.trimmed();
        const QString to =
            from == QStringLiteral("fifo_src") ? defaultSourceAfterRestart() : QStringLiteral("fifo_src");
        begin(Kind::DefaultChange);
        current.detail = from.toStdString() + " -> " + to.toStdString();
        // The feed moves first, as in plugBack: its blocks wait in the new source's FIFO.
        feeder.setTarget(fifoOf(to).toStdString());
        pactl({QStringLiteral("set-default-source"), to}, [this] {
            actionsDone();
            awaitRecovery();
        });
    });
}

void FaultDriver::followDefault(Next next)
{
    query({QStringLiteral("get-default-source")}, [this, next](const QString& out) {
        const QString source = out.trimmed();
        if (source.startsWith(QStringLiteral("fifo_src")))
            feeder.setTarget(fifoOf(source).toStdString());
        else
            fail(QStringLiteral("default source: ") + out);
        next();
    });
}

void FaultDriver::actionsDone()
{
    current.actionEndMs = soakMs();
    firstSlotAfterActions = feeder.slotCount();
}

void FaultDriver::awaitRecovery()
{
    if (current.backMs < 0)
        current.backMs = tally.firstLoggedAfter(current.actionEndMs);
    if (current.backMs >= 0) {
        // Caught up: the backlog unchanged over StableSlots blocks, all after recording was back.
        const auto history = feeder.slotsFrom(firstSlotAfterActions);
        const auto first = std::find_if(history.begin(), history.end(),
                                        [this](const SoakFeeder::Slot& s) { return s.ms > current.backMs; });
        for (auto it = first; history.end() - it >= StableSlots; ++it)
            if (std::all_of(it, it + StableSlots,
                            [&](const SoakFeeder::Slot& s) { return s.backlog() == it->backlog(); })) {
                current.endMs = it->ms;
                current.backlogAfter = it->backlog();
                return finish(true);
            }
    }
    if (soakMs() - current.actionEndMs > RecoveryTimeoutMs) {
        current.endMs = soakMs();
        current.backlogAfter = currentBacklog();
        return finish(false);
    }
    after(PollMs, [this] { awaitRecovery(); });
}

void FaultDriver::finish(bool recovered)
{
    current.recovered = recovered;
    done.push_back(current);
    const Fault& f = done.back();
    std::printf("%8.1f s  %-9s %-24s lost %3ld  back after %5.2f s  %s%s\n", f.startMs / 1000.0, nameOf(f.kind),
                f.detail.c_str(), f.lost(), f.backMs >= 0 ? (f.backMs - f.startMs) / 1000.0 : -1.0,
                recovered ? "" : "NOT RECOVERED ", f.problem.c_str());
    std::fflush(stdout);
    inFault = false;
    scheduleNext();
}

void FaultDriver::run(const QString& program, const QStringList& arguments, Answer answer)
{
    auto* process = new QProcess(this);
    process->setProcessChannelMode(QProcess::MergedChannels);
    auto answered = std::make_shared<bool>(false);
    const auto reply = [process, answer, answered](bool ok) {
        if (*answered)
            return;
        *answered = true;
        const QString output = QString::fromLocal8Bit(process->readAll());
        process->deleteLater();
        answer(ok, output);
    };
    connect(process, &QProcess::finished, this,
            [reply](int code, QProcess::ExitStatus status) { reply(status == QProcess::NormalExit && code == 0); });
    connect(process, &QProcess::errorOccurred, this, [reply](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            reply(false);
    });
    process->start(program, arguments);
}

void FaultDriver::act(const QString& program, const QStringList& arguments, Next next)
{
    run(program, arguments, [this, program, next](bool ok, const QString& output) {
        if (!ok)
            fail(program.section(u'/', -1) + QStringLiteral(": ") + output);
        next();
    });
}

void FaultDriver::soundServer(const QStringList& arguments, Next next)
{
    act(settings.soundServerScript, arguments, std::move(next));
}

void FaultDriver::pactl(const QStringList& arguments, Next next)
{
    act(QStringLiteral("pactl"), arguments, std::move(next));
}

void FaultDriver::query(const QStringList& arguments, std::function<void(const QString&)> answer)
{
    run(QStringLiteral("pactl"), arguments,
        [answer](bool ok, const QString& output) { answer(ok ? output : QString()); });
}

void FaultDriver::after(int ms, Next then)
{
    QTimer::singleShot(ms, this, std::move(then));
}

int FaultDriver::uniform(int low, int high)
{
    return std::uniform_int_distribution<int>(low, high)(random);
}
