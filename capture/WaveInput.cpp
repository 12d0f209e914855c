#include "WaveInput.h"

#include "CaptureLog.h"

namespace tessaril {

namespace {
constexpr int MaxMaxBuffers = 9;
constexpr int Mono = 1;

// The source as the log names it.
std::string describe(const SoundSource& source)
{
    if (source.followsDefault())
        return source.kind == SourceKind::Playback ? "the default output" : "the default input";
    return std::string(namesOf(source.kind).word) + " '" + source.name + "'";
}
} // namespace

// Carries the recording's reports, made on its own thread, over to the event loop's thread.
class WaveInput::Reports final : public CaptureFeed::Listener {
public:
    Reports(WaveInput* owner, std::uint64_t session) : owner(owner), session(session) {}

    void blocksQueued() override
    {
        if (!owner->deliveryPosted.exchange(true))
            QMetaObject::invokeMethod(owner, [o = owner, s = session] { o->deliver(s); }, Qt::QueuedConnection);
    }
    void recordingStarted() override
    {
        QMetaObject::invokeMethod(owner, [o = owner, s = session] { o->onStarted(s); }, Qt::QueuedConnection);
    }
    void recordingLost() override
    {
        QMetaObject::invokeMethod(owner, [o = owner, s = session] { o->onLost(s); }, Qt::QueuedConnection);
    }
    void cannotRecord(Trouble why, const std::string& detail) override
    {
        QMetaObject::invokeMethod(
            owner, [o = owner, s = session, why, d = QString::fromStdString(detail)] { o->onTrouble(s, why, d); },
            Qt::QueuedConnection);
    }
    void retrying(int waitMs) override { qCDebug(lcCapture) << "trying again in" << waitMs << "ms"; }

private:
    WaveInput* const owner;
    const std::uint64_t session;
};

WaveInput::WaveInput(QObject* parent) : QObject(parent) {}

WaveInput::~WaveInput()
{
    close();
}

bool WaveInput::open()
{
    if (input)
        return true;
    if (BufferSize <= 0 || samples <= 0 || MaxBuffers < 1 || MaxBuffers > MaxMaxBuffers) {
        qCInfo(lcCapture) << "cannot record with these settings";
        return false;
    }
    ++session;
    block.resize(static_cast<std::size_t>(BufferSize));
    reports = std::make_unique<Reports>(this, session);
    feed = std::make_unique<CaptureFeed>(source.kind, CaptureFormat{samples, Mono, BufferSize, MaxBuffers}, *reports);
    deliveryPosted = false;
    input = makeSoundInput();
    ClientIdentity named = client;
    if (named.streamName.empty())
        named.streamName = streamName(source);
    if (!input->start(source, named, *feed)) {
        qCInfo(lcCapture) << "cannot record: these settings are refused, or no thread could be made for it";
        input.reset();
        feed.reset();
        reports.reset();
        ++session;
        return false;
    }
    qCDebug(lcCapture) << "waiting for" << describe(source).c_str();
    return true;
}

void WaveInput::close()
{
    if (!input)
        return;
    // Reports on their way, and any the event loop runs while the sound system stops (Qt
    // Multimedia runs it inside a source's destructor), carry an old session from here on.
    ++session;
    input->stop();  // no report is made after this
    input.reset();
    feed.reset();
    reports.reset();
    recording = false;
    qCDebug(lcCapture) << "closed";
}

void WaveInput::deliver(std::uint64_t from)
{
    if (from != session)
        return;
    deliveryPosted = false;
    // Only the blocks queued now: sound arriving faster than OnData takes it (a source fed
    // flat out) then waits for the next turn of the event loop, behind the user's input.
    BlockQueue& queue = feed->queue();
    for (std::size_t n = queue.queuedBlocks(); n > 0 && queue.pop(block); --n) {
        if (OnData)
            OnData(this, block.data(), static_cast<int>(block.size()));
        if (from != session)
            return;  // OnData closed the input
    }
    input->resume();
}

void WaveInput::onStarted(std::uint64_t from)
{
    if (from != session)
        return;
    recording = true;
    qCDebug(lcCapture) << "recording";
    emit recordingStarted();
}

void WaveInput::onLost(std::uint64_t from)
{
    if (from != session)
        return;
    deliver(from);  // the whole blocks recorded before the loss come first
    if (from != session)
        return;
    recording = false;
    qCDebug(lcCapture) << "recording lost; waiting for a device";
    emit lost();
}

void WaveInput::onTrouble(std::uint64_t from, Trouble why, const QString& detail)
{
    if (from != session)
        return;
    if (why == Trouble::None)
        qCDebug(lcCapture).noquote() << "sound is heard again from" << describe(source).c_str();
    else
        qCWarning(lcCapture).noquote() << "cannot record" << describe(source).c_str() << "-" << detail;
    emit cannotRecord(why);
}

} // namespace tessaril
