#include "WaveInput.h"

#include <QAudioFormat>
#include <QAudioSource>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QScopeGuard>

#include <utility>

#ifdef TESSARIL_HAVE_PULSE
#include "PulseSources.h"
#endif

// Off unless asked for, e.g. QT_LOGGING_RULES="tessaril.input.debug=true": a capture that
// cannot be opened is not the user's concern, but a developer may want to know why.
Q_LOGGING_CATEGORY(lcInput, "tessaril.input", QtWarningMsg)

namespace {
// Qt notices new sound every 50 ms; ten blocks (1 s of sound) per notice is twenty times
// real time, so a stall is soon caught up.
constexpr int MaxBlocksPerNotice = 10;
// A live source delivers every 100 ms or so; silence from it this long is worth a question.
constexpr int StallCheckMs = 1000;
}

WaveInput::WaveInput(QObject* parent) : QObject(parent)
{
    stallCheck.setInterval(StallCheckMs);
    connect(&stallCheck, &QTimer::timeout, this, &WaveInput::checkStall);
}

WaveInput::~WaveInput()
{
    close();
}

bool WaveInput::open()
{
    if (source)
        return true;
    if (BufferSize <= 0 || samples <= 0 || channels <= 0 || MaxBuffers < 1 || MaxBuffers > 9) {
        qCInfo(lcInput) << "unusable settings";
        return false;
    }

    QAudioFormat format;
    format.setSampleRate(samples);
    format.setChannelCount(channels);
    switch (SampleBits) {
    case 8:
        format.setSampleFormat(QAudioFormat::UInt8);
        break;
    case 16:
        format.setSampleFormat(QAudioFormat::Int16);
        break;
    default:
        qCInfo(lcInput) << "no sample format of" << SampleBits << "bits";
        return false;
    }

    const QAudioDevice input = chosenDevice();
    if (input.isNull()) {
        qCInfo(lcInput) << "no sound input device";
        return false;
    }
    if (!input.isFormatSupported(format)) {
        qCInfo(lcInput) << input.id() << "refuses" << format;
        return false;
    }

    auto started = std::make_unique<QAudioSource>(input, format);
    // Qt hands the buffer size to the server as the record fragment: one block makes the
    // server send each block as soon as it is full. Two (BufferSize * MaxBuffers) made a
    // clocked source deliver pairs of blocks every 200 ms.
    started->setBufferSize(BufferSize);
    connect(started.get(), &QAudioSource::stateChanged, this, &WaveInput::onStateChanged);

    blockBytes = BufferSize;
    if (pending.size() != blockBytes)
        pending.resize(blockBytes);
    pendingFill = 0;

    QIODevice* io = started->start();
    if (!io || started->error() != QAudio::NoError) {
        qCInfo(lcInput) << "could not start recording from" << input.id() << started->error();
        disconnect(started.get(), nullptr, this, nullptr);
        return false;
    }
    source = std::move(started);
    stream = io;
    recordingFrom = input.id();
    heardSinceCheck = true;
    stallCheck.start();
    connect(stream, &QIODevice::readyRead, this, &WaveInput::readAvailable);

    sinceOpen.start();
    lastBlockMs = 0;
    blocksDelivered = 0;
    qCDebug(lcInput) << "recording from" << input.id() << format;
    return true;
}

void WaveInput::close()
{
    if (!source)
        return;
    release();
    qCDebug(lcInput) << "closed after" << blocksDelivered << "blocks";
}

bool WaveInput::isOpen() const
{
    return source != nullptr;
}

QAudioDevice WaveInput::chosenDevice() const
{
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    if (device != wvMapper)
        return device >= 0 && device < inputs.size() ? inputs[device] : QAudioDevice();
#ifdef TESSARIL_HAVE_PULSE
    // Qt's default is simply the first source it found; the user's choice is the server's.
    if (!inputs.isEmpty()) {
        const QByteArray name = PulseSources::defaultName();
        for (const QAudioDevice& candidate : inputs)
            if (!name.isEmpty() && candidate.id() == name)
                return candidate;
        qCDebug(lcInput) << "the server's default source" << name << "is not among Qt's inputs";
    }
#endif
    return QMediaDevices::defaultAudioInput();
}

// Stops recording and lets go of the source. No signal of it reaches us afterwards, and
// the bytes of an unfinished buffer are dropped.
void WaveInput::release()
{
    std::unique_ptr<QAudioSource> old = std::move(source);
    if (!old)
        return;
    if (QIODevice* io = stream.data())
        disconnect(io, nullptr, this, nullptr);
    stream = nullptr;
    disconnect(old.get(), nullptr, this, nullptr);
    stallCheck.stop();
    pendingFill = 0;

    if (signalDepth == 0) {
        old->stop();
        return;
    }
    // We are inside one of the source's own signals (OnData called close(), or the server
    // went away): the source's code still runs after we return, so delete it afterwards.
    // Its destructor stops the recording.
    retired.push_back(std::move(old));
    QMetaObject::invokeMethod(this, [this] { retired.clear(); }, Qt::QueuedConnection);
}

void WaveInput::readAvailable()
{
    QIODevice* const from = stream.data();
    if (!from || sender() != from)
        return;  // a notice from a stream we have already let go of
    if (sourceFailed()) {
        lose();  // Qt goes on ticking a failed stream until its stop notice arrives
        return;
    }
    ++signalDepth;
    const auto leave = qScopeGuard([this] { --signalDepth; });

    // Read straight into the buffer being filled, however the server chunks the sound. A
    // bounded amount per notice: sound arriving faster than OnData handles it (a pipe source
    // fed flat out) must not keep the event loop from everything else. The rest waits for
    // the next notice.
    qint64 budget = qint64(blockBytes) * MaxBlocksPerNotice;
    while (stream == from && budget > 0) {
        const qint64 got = from->read(pending.data() + pendingFill, std::min<qint64>(blockBytes - pendingFill, budget));
        if (got <= 0)
            break;
        heardSinceCheck = true;
        budget -= got;
        pendingFill += got;
        if (pendingFill < blockBytes)
            continue;
        pendingFill = 0;
        noteBlock();
        if (OnData)
            OnData(this, reinterpret_cast<const std::uint8_t*>(pending.constData()), blockBytes);
        // OnData may have closed (or reopened) the input: then `stream != from` and we stop.
    }
}

void WaveInput::onStateChanged()
{
    if (!source || sender() != source.get())
        return;
    if (source->state() == QAudio::StoppedState || sourceFailed())
        lose();
}

void WaveInput::checkStall()
{
    if (!source || std::exchange(heardSinceCheck, false))
        return;
#ifdef TESSARIL_HAVE_PULSE
    if (PulseSources::isPresent(recordingFrom) == false)
        lose();
#endif
}

bool WaveInput::sourceFailed() const
{
    const QAudio::Error error = source->error();
    return error == QAudio::OpenError || error == QAudio::IOError || error == QAudio::FatalError;
}

// The server or the device went away under us: let go of the source and say so.
void WaveInput::lose()
{
    qCInfo(lcInput) << "recording ended by itself:" << source->state() << source->error();
    ++signalDepth;
    release();
    --signalDepth;
    emit lost();
}

void WaveInput::noteBlock()
{
    if (!lcInput().isDebugEnabled()) {
        ++blocksDelivered;
        return;
    }
    const qint64 now = sinceOpen.elapsed();
    if (blocksDelivered == 0)
        qCDebug(lcInput) << "first block" << now << "ms after open";
    else
        qCDebug(lcInput) << "block" << blocksDelivered + 1 << "at" << now << "ms, +" << now - lastBlockMs << "ms";
    lastBlockMs = now;
    ++blocksDelivered;
}
