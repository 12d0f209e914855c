#include "QtAudioInput.h"

#include "CaptureFeed.h"

#include <QAudioFormat>
#include <QAudioSource>

#include <array>
#include <chrono>

namespace tessaril {

namespace {

// What Qt's audio errors mean to a user who hears nothing.
Trouble qtTrouble(QAudio::Error error)
{
    switch (error) {
    case QAudio::OpenError:
        return Trouble::NoDevice;
    case QAudio::FatalError:
        return Trouble::NoServer;
    case QAudio::NoError:
    case QAudio::IOError:
    case QAudio::UnderrunError:
        break;
    }
    return Trouble::Other;
}

} // namespace

std::unique_ptr<SoundInput> makeSoundInput()
{
    return std::make_unique<QtAudioInput>();
}

QtAudioInput::QtAudioInput()
{
    retry.setSingleShot(true);
    connect(&retry, &QTimer::timeout, this, [this] {
        if (!source)
            record();
    });
    silence.setSingleShot(true);
    connect(&silence, &QTimer::timeout, this, [this] {
        if (feed)
            feed->keepTime();
        keepTimeLater();
    });
    const auto changed = [this] {
        if (feed && deviceToRecord() != recordingFrom)
            record();  // a new default, or ours went away
    };
    connect(&devices, &QMediaDevices::audioInputsChanged, this, changed);
    connect(&devices, &QMediaDevices::audioOutputsChanged, this, changed);
}

QtAudioInput::~QtAudioInput()
{
    stop();
}

bool QtAudioInput::start(const SoundSource& what, const ClientIdentity&, CaptureFeed& into)
{
    stop();
    if (into.format().sampleRate <= 0 || into.format().channels <= 0)
        return false;
    chosen = what;
    feed = &into;
    record();
    return true;
}

void QtAudioInput::stop()
{
    retry.stop();
    silence.stop();
    if (source) {
        disconnect(source.get(), nullptr, this, nullptr);
        source->stop();
        source.reset();
    }
    io = nullptr;
    recordingFrom = QAudioDevice();
    feed = nullptr;
}

QAudioDevice QtAudioInput::deviceToRecord() const
{
    if (chosen.kind == SourceKind::Input && chosen.followsDefault())
        return QMediaDevices::defaultAudioInput();
    QByteArray wanted = QByteArray::fromStdString(chosen.name);
    // An output is recorded through its monitor listed as an input: PulseAudio names it after
    // its feed.
    if (chosen.kind == SourceKind::Playback)
        wanted = (chosen.followsDefault() ? QMediaDevices::defaultAudioOutput().id() : wanted) + ".monitor";
    if (chosen.kind == SourceKind::Program)
        return {};
    for (const QAudioDevice& input : QMediaDevices::audioInputs())
        if (input.id() == wanted)
            return input;
    return {};
}

// Records from the device to record, in place of any there was: following a new default is
// the same recording going on.
void QtAudioInput::record()
{
    dropSource();
    const QAudioDevice device = deviceToRecord();
    if (device.isNull()) {
        if (chosen.kind == SourceKind::Program)
            fail(Trouble::PlaybackUnsupported, QStringLiteral("Qt Multimedia cannot record one program's sound"));
        else if (chosen.kind == SourceKind::Playback)
            fail(Trouble::PlaybackUnsupported, QStringLiteral("Qt Multimedia lists no monitor of the output"));
        else if (chosen.followsDefault())
            fail(Trouble::NoDevice, QStringLiteral("Qt Multimedia lists no default input"));
        else
            fail(Trouble::NoDevice, QStringLiteral("Qt Multimedia does not list the input %1")
                                        .arg(QString::fromStdString(chosen.name)));
        return;
    }
    const CaptureFormat& format = feed->format();
    QAudioFormat wanted;
    wanted.setSampleRate(format.sampleRate);
    wanted.setChannelCount(format.channels);
    wanted.setSampleFormat(QAudioFormat::UInt8);
    if (!device.isFormatSupported(wanted)) {
        fail(Trouble::Other, QStringLiteral("%1 does not record unsigned 8-bit sound at %2 Hz")
                                 .arg(device.description())
                                 .arg(format.sampleRate));
        return;
    }
    source = std::make_unique<QAudioSource>(device, wanted);
    source->setBufferSize(format.blockBytes);
    connect(source.get(), &QAudioSource::stateChanged, this, &QtAudioInput::onStateChanged);
    io = source->start();
    if (!io) {
        const QAudio::Error error = source->error();
        source.reset();
        fail(qtTrouble(error), QStringLiteral("Qt Multimedia cannot open %1 (error %2)")
                                   .arg(device.description())
                                   .arg(int(error)));
        return;
    }
    recordingFrom = device;
    streaming = false;
    connect(io, &QIODevice::readyRead, this, [this] {
        if (feed && streaming)
            feed->soundArrived();  // also while the queue is full and the sound waits in Qt
        resume();
    });
}

// No stream: the recording is lost, and the next attempt waits on the backoff.
void QtAudioInput::fail(Trouble why, const QString& detail)
{
    dropSource();
    feed->cannotRecord(why, detail.toStdString());
    // Qt says nothing of a sound server, and records only inputs, which do not keep time.
    feed->gone(false);
    retry.start(feed->retryWaitMs());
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
    if (!io || !feed)
        return;
    // Only what the feed has room for is read: the rest waits in Qt's and the platform's buffers.
    std::array<std::uint8_t, 4096> chunk{};
    for (std::size_t room = feed->room(); room > 0; room = feed->room()) {
        const qint64 got = io->read(reinterpret_cast<char*>(chunk.data()), std::min(room, chunk.size()));
        if (got <= 0)
            break;
        if (!std::exchange(streaming, true)) {
            feed->started();
            keepTimeLater();
        }
        feed->feed(std::span<const std::uint8_t>(chunk.data(), static_cast<std::size_t>(got)));
    }
}

void QtAudioInput::onStateChanged()
{
    const QAudio::Error error = source ? source->error() : QAudio::NoError;
    if (source && (source->state() == QAudio::StoppedState || error == QAudio::OpenError || error == QAudio::IOError
                   || error == QAudio::FatalError))
        fail(qtTrouble(error), QStringLiteral("the recording stopped (Qt Multimedia error %1)").arg(int(error)));
}

// Wakes up when the feed's next block of silence is due, for as long as one can be.
void QtAudioInput::keepTimeLater()
{
    if (!feed || feed->silenceDue() == CaptureFeed::Clock::time_point::max())
        return;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(feed->silenceDue() - CaptureFeed::Clock::now());
    silence.start(std::max<int>(0, static_cast<int>(wait.count())));
}

} // namespace tessaril
