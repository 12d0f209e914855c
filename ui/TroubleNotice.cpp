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

QString TroubleNotice::textFor(Trouble why, SourceKind source)
{
    const bool playback = source == SourceKind::Playback;
    switch (why) {
    case Trouble::None:
        return {};
    case Trouble::NoServer:
        return QStringLiteral("Waiting for the sound server to start.");
    case Trouble::NoDevice:
        return playback ? QStringLiteral("No sound output to listen to: connect speakers or headphones.")
                        : QStringLiteral("No sound input: plug in a microphone.");
    case Trouble::AccessDenied:
        return QStringLiteral("Microphone access is off: allow it in the system's privacy settings"
                              " (Windows: Settings \u203a Privacy & security \u203a Microphone).");
    case Trouble::DeviceInUse:
        return QStringLiteral("The sound input is in use by another program: close it or let go of the device.");
    case Trouble::PlaybackUnsupported:
        return QStringLiteral("This build cannot record what is played: right-click to choose Microphone.");
    case Trouble::Other:
        break;
    }
    return playback ? QStringLiteral("What is played cannot be recorded now; trying again.")
                    : QStringLiteral("The sound input cannot be recorded now; trying again.");
}

void TroubleNotice::tell(Trouble why, SourceKind source)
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
