// The notice's words: every reason has words for every kind of source, a source picked by name
// is named, and a source's words are its kind's own.

#include "TroubleNotice.h"

#include <QTest>

using tessaril::SoundSource;
using tessaril::SourceKind;
using tessaril::Trouble;

// Asks the static TroubleNotice::textFor for its words directly, with no notice on screen. One
// test runs through the reasons and sources for rules that hold throughout, the other pins down
// wording that depends on the kind of source.
class TroubleNoticeTest : public QObject {
    Q_OBJECT

private slots:
    void everyReasonHasWords();
    void eachKindHasItsOwnWords();
};

void TroubleNoticeTest::everyReasonHasWords()
{
    // Two sources given by kind alone and three with a name: with the six reasons below, 30 texts
    // are checked.
    const SoundSource sources[] = {SoundSource(SourceKind::Input), SoundSource(SourceKind::Playback),
                                   SoundSource(SourceKind::Input, "usb", "USB Microphone"),
                                   SoundSource(SourceKind::Playback, "hdmi", "HDMI Output"),
                                   SoundSource(SourceKind::Program, "firefox", "Firefox")};
    for (const SoundSource& source : sources) {
        QVERIFY(TroubleNotice::textFor(Trouble::None, source).isEmpty());
        // This list is written by hand, so a new Trouble value is covered only once it is added
        // here.
        for (const Trouble why : {Trouble::NoServer, Trouble::NoDevice, Trouble::AccessDenied, Trouble::DeviceInUse,
                                  Trouble::PlaybackUnsupported, Trouble::Other}) {
            const QString text = TroubleNotice::textFor(why, source);
            // A "%1" left in the text would mean that a name was never filled in.
            QVERIFY2(!text.isEmpty() && !text.contains(QLatin1String("%1")), qPrintable(text));
            // For example, the notice for the "usb" source must begin with "USB Microphone", the
            // shown text and not the name.
            if (why == Trouble::NoDevice && !source.followsDefault())
                QVERIFY2(text.startsWith(QString::fromStdString(source.shown)), qPrintable(text));
        }
    }
}

// The microphone's words are not said of what is played, nor an output's of a program.
void TroubleNoticeTest::eachKindHasItsOwnWords()
{
    const SoundSource firefox(SourceKind::Program, "firefox", "Firefox");
    QCOMPARE(TroubleNotice::textFor(Trouble::NoDevice, firefox), QStringLiteral("Firefox is not playing."));
    for (const SoundSource& played : {SoundSource(SourceKind::Playback), firefox}) {
        for (const Trouble why : {Trouble::AccessDenied, Trouble::DeviceInUse, Trouble::PlaybackUnsupported}) {
            const QString text = TroubleNotice::textFor(why, played);
            // The first letter is left off because contains() is case-sensitive: this way both
            // "Microphone access" and "microphone access" are caught.
            QVERIFY2(!text.contains(QLatin1String("icrophone access")) && !text.contains(QLatin1String("sound input")),
                     qPrintable(text));
        }
    }
    QVERIFY(TroubleNotice::textFor(Trouble::PlaybackUnsupported, firefox).contains(QLatin1String("one program")));
}

QTEST_MAIN(TroubleNoticeTest)
#include "TroubleNoticeTest.moc"
