#include "WaveInput.h"

#include <QLoggingCategory>

// Off unless asked for, e.g. QT_LOGGING_RULES="tessaril.input.debug=true": a capture that
// cannot record is not the user's concern, but a developer may want to know why.
Q_LOGGING_CATEGORY(lcInput, "tessaril.input", QtWarningMsg)

namespace {
constexpr int MaxMaxBuffers = 9;
}

// Carries the recording's reports, made on its own thread, over to the event loop's thread.
class WaveInput::Reports final : public SoundInputListener {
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
    if (BufferSize <= 0 || samples <= 0 || channels != 1 || SampleBits != 8 || MaxBuffers < 1
        || MaxBuffers > MaxMaxBuffers) {
        qCInfo(lcInput) << "cannot record with these settings";
        return false;
    }
    const CaptureFormat format{samples, channels, BufferSize, MaxBuffers};
    ++session;
    queue = std::make_unique<tessaril::BlockQueue>(static_cast<std::size_t>(MaxBuffers),
                                                   static_cast<std::size_t>(BufferSize));
    block.resize(static_cast<std::size_t>(BufferSize));
    reports = std::make_unique<Reports>(this, session);
    deliveryPosted = false;
    input = makeSoundInput();
    if (!input->start(format, client, *queue, *reports)) {
        qCInfo(lcInput) << "cannot record: these settings are refused, or no thread could be made for it";
        input.reset();
        reports.reset();
        queue.reset();
        ++session;
        return false;
    }
    qCDebug(lcInput) << "waiting for the default input";
    return true;
}

void WaveInput::close()
{
    if (!input)
        return;
    input->stop();  // no report is made after this; those on their way carry an old session
    input.reset();
    reports.reset();
    queue.reset();
    recording = false;
    ++session;
    qCDebug(lcInput) << "closed";
}

void WaveInput::deliver(std::uint64_t from)
{
    if (from != session)
        return;
    deliveryPosted = false;
    // Only the blocks queued now: sound arriving faster than OnData takes it (a source fed
    // flat out) then waits for the next turn of the event loop, behind the user's input.
    for (std::size_t n = queue->queuedBlocks(); n > 0 && queue->pop(block); --n) {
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
    qCDebug(lcInput) << "recording";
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
    qCDebug(lcInput) << "recording lost; waiting for an input";
    emit lost();
}
