#include "QtAudioInput.h"

#include "BlockQueue.h"

#include <QAudioFormat>
#include <QAudioSource>

#include <array>

namespace {
constexpr int RetryMs = 2000;  // after a loss, while the platform reports no change of inputs
}

std::unique_ptr<SoundInput> makeSoundInput()
{
    return std::make_unique<QtAudioInput>();
}

QtAudioInput::QtAudioInput()
{
    retry.setInterval(RetryMs);
    connect(&retry, &QTimer::timeout, this, [this] {
        if (!source)
            record();
    });
    connect(&devices, &QMediaDevices::audioInputsChanged, this, [this] {
        if (listener && QMediaDevices::defaultAudioInput() != recordingFrom)
            record();  // a new default, or ours went away
    });
}

QtAudioInput::~QtAudioInput()
{
    stop();
}

bool QtAudioInput::start(const CaptureFormat& recorded, const ClientIdentity&, tessaril::BlockQueue& blocks,
                         SoundInputListener& told)
{
    stop();
    if (recorded.sampleRate <= 0 || recorded.channels <= 0)
        return false;
    format = recorded;
    queue = &blocks;
    listener = &told;
    retry.start();
    record();
    return true;
}

void QtAudioInput::stop()
{
    retry.stop();
    if (source) {
        disconnect(source.get(), nullptr, this, nullptr);
        source->stop();
        source.reset();
    }
    listener = nullptr;
    queue = nullptr;
}

// Records from the default input, in place of any source there was: following a new default
// is the same recording going on.
void QtAudioInput::record()
{
    dropSource();
    const QAudioDevice input = QMediaDevices::defaultAudioInput();
    QAudioFormat wanted;
    wanted.setSampleRate(format.sampleRate);
    wanted.setChannelCount(format.channels);
    wanted.setSampleFormat(QAudioFormat::UInt8);
    if (input.isNull() || !input.isFormatSupported(wanted)) {
        endStream();
        return;
    }
    source = std::make_unique<QAudioSource>(input, wanted);
    source->setBufferSize(format.blockBytes);
    connect(source.get(), &QAudioSource::stateChanged, this, &QtAudioInput::onStateChanged);
    io = source->start();
    if (!io) {
        source.reset();
        endStream();
        return;
    }
    recordingFrom = input;
    cutter = std::make_unique<tessaril::BlockCutter>(static_cast<std::size_t>(format.blockBytes));
    connect(io, &QIODevice::readyRead, this, &QtAudioInput::resume);
}

void QtAudioInput::endStream()
{
    dropSource();
    if (std::exchange(started, false))
        listener->recordingLost();
}

void QtAudioInput::dropSource()
{
    if (!source)
        return;
    disconnect(source.get(), nullptr, this, nullptr);
    source.release()->deleteLater();  // we may be inside one of its signals
    io = nullptr;
    recordingFrom = QAudioDevice();
}

void QtAudioInput::resume()
{
    if (!io || !queue)
        return;
    if (!started) {
        started = true;
        listener->recordingStarted();
    }
    bool queued = false;
    const auto push = [&](std::span<const std::uint8_t> block) { queued = queue->push(block) || queued; };
    // Only what the queue has room for is read: the rest waits in Qt's and the platform's buffers.
    std::array<std::uint8_t, 4096> chunk{};
    while (queue->freeBlocks() > 0) {
        const qsizetype room = static_cast<qsizetype>(cutter->blockBytes() - cutter->pending());
        const qint64 got = io->read(reinterpret_cast<char*>(chunk.data()), std::min<qsizetype>(room, chunk.size()));
        if (got <= 0)
            break;
        cutter->feed(std::span<const std::uint8_t>(chunk.data(), static_cast<std::size_t>(got)), 1, push);
    }
    if (queued)
        listener->blocksQueued();
}

void QtAudioInput::onStateChanged()
{
    const QAudio::Error error = source ? source->error() : QAudio::NoError;
    if (source && (source->state() == QAudio::StoppedState || error == QAudio::OpenError || error == QAudio::IOError
                   || error == QAudio::FatalError))
        endStream();  // the retry timer and the platform's change notices bring it back
}
