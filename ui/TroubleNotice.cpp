#include "TroubleNotice.h"

#include <QAccessible>

using tessaril::SourceKind;
using tessaril::Trouble;

TroubleNotice::TroubleNotice(QWidget* parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("TroubleNotice"));
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    setMargin(6);
    hide();
}

QString TroubleNotice::textFor(Trouble why, const tessaril::Source& source)
{
    const QString name = QString::fromStdString(tessaril::shownName(source));
    const bool named = !source.followsDefault();
    switch (source.kind) {
    case SourceKind::Input:
        switch (why) {
        case Trouble::None:
            return {};
        case Trouble::NoServer:
            break;
        case Trouble::NoDevice:
            return named ? QStringLiteral("%1 is not there: plug it in, or right-click to choose another.").arg(name)
                         : QStringLiteral("No sound input: plug in a microphone.");
        case Trouble::AccessDenied:
            return QStringLiteral("Microphone access is off: allow it in the system's privacy settings"
                                  " (Windows: Settings \u203a Privacy & security \u203a Microphone).");
        case Trouble::DeviceInUse:
            return named ? QStringLiteral("%1 is in use by another program: close it or let go of the device.").arg(name)
                         : QStringLiteral("The sound input is in use by another program: close it or let go of the device.");
        case Trouble::PlaybackUnsupported:
        case Trouble::Other:
            return named ? QStringLiteral("%1 cannot be recorded now; trying again.").arg(name)
                         : QStringLiteral("The sound input cannot be recorded now; trying again.");
        }
        break;
    case SourceKind::Playback:
        switch (why) {
        case Trouble::None:
            return {};
        case Trouble::NoServer:
            break;
        case Trouble::NoDevice:
            return named ? QStringLiteral("%1 is not there: plug it in, or right-click to choose another.").arg(name)
                         : QStringLiteral("No sound output to listen to: connect speakers or headphones.");
        case Trouble::AccessDenied:
            return QStringLiteral("The system does not let Tessaril record what is played: allow it in the"
                                  " system's privacy settings.");
        case Trouble::DeviceInUse:
            return QStringLiteral("Another program holds the output for itself: close it to hear what is played.");
        case Trouble::PlaybackUnsupported:
            return QStringLiteral("This build cannot record what is played: right-click to choose Microphone.");
        case Trouble::Other:
            return QStringLiteral("What is played cannot be recorded now; trying again.");
        }
        break;
    case SourceKind::Program:
        switch (why) {
        case Trouble::None:
            return {};
        case Trouble::NoServer:
            break;
        case Trouble::NoDevice:
            return QStringLiteral("%1 is not playing.").arg(name);
        case Trouble::AccessDenied:
            return QStringLiteral("The system does not let Tessaril record %1: allow it in the system's privacy"
                                  " settings.").arg(name);
        case Trouble::DeviceInUse:
            return QStringLiteral("Another program holds the output %1 plays to for itself.").arg(name);
        case Trouble::PlaybackUnsupported:
            return QStringLiteral("This system cannot record one program's sound: right-click to choose another"
                                  " source.");
        case Trouble::Other:
            return QStringLiteral("%1 cannot be recorded now; trying again.").arg(name);
        }
        break;
    }
    return QStringLiteral("Waiting for the sound server to start.");
}

void TroubleNotice::tell(Trouble why, const tessaril::Source& source)
{
    const QString text = textFor(why, source);
    if (text.isEmpty()) {
        clear();
        return;
    }
    const bool news = isHidden() || text != this->text();
    setText(text);  // also what a screen reader reads
    show();
    raise();
    if (news) {
        QAccessibleEvent shown(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&shown);
    }
}

void TroubleNotice::clear()
{
    if (isHidden())
        return;
    hide();
    setText({});
}
