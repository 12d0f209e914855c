/*
 * Turns a reason and a source into one line of text and shows it in a label laid over its
 * siblings. textFor() picks the words from a table by reason, kind and way of picking, and words a
 * combination that has no row as Trouble::Other. tell() shows the result and alerts assistive
 * tools when it is news; an empty text hides the label instead.
 */
#include "TroubleNotice.h"

#include <QAccessible>

#include <optional>

using tessaril::SourceKind;
using tessaril::Trouble;

TroubleNotice::TroubleNotice(QWidget* parent) : QLabel(parent)
{
    setObjectName(QStringLiteral("TroubleNotice"));
    setAlignment(Qt::AlignCenter);
    setWordWrap(true);
    setFrameShape(QFrame::Box);
    // Without a background of its own, the widgets beneath would show through the words.
    setAutoFillBackground(true);
    setMargin(6);
    // An explicit hide() keeps the label out of sight when its parent is shown, and makes the
    // first text told count as news.
    hide();
}

namespace {

// Which sources a row speaks of: a default, one picked by name, or either.
enum class Picked { Default, ByName, Either };

// Every kind needs Trouble::Other rows that cover both a default and a named source: textFor()
// falls back on them, and without a match there it would call itself with the same arguments
// forever.
struct Words {
    Trouble why;
    std::optional<SourceKind> kind;  // AnyKind: the words hold for every kind of source
    Picked picked;
    const char* text;  // %1: the source's name
};

constexpr std::optional<SourceKind> AnyKind;

// What a user is told, for each reason and kind of source, in that user's words. The first
// row that fits is taken.
constexpr Words Table[] = {
    {Trouble::NoServer, AnyKind, Picked::Either, "Waiting for the sound server to start."},

    {Trouble::NoDevice, SourceKind::Input, Picked::Default, "No sound input: plug in a microphone."},
    {Trouble::NoDevice, SourceKind::Playback, Picked::Default,
     "No sound output to listen to: connect speakers or headphones."},
    {Trouble::NoDevice, SourceKind::Input, Picked::ByName,
     "%1 is not there: plug it in, or right-click to choose another."},
    {Trouble::NoDevice, SourceKind::Playback, Picked::ByName,
     "%1 is not there: plug it in, or right-click to choose another."},
    {Trouble::NoDevice, SourceKind::Program, Picked::Either, "%1 is not playing."},

    {Trouble::AccessDenied, SourceKind::Input, Picked::Either,
     "Microphone access is off: allow it in the system's privacy settings"
     " (Windows: Settings \u203a Privacy & security \u203a Microphone)."},
    {Trouble::AccessDenied, SourceKind::Playback, Picked::Either,
     "The system does not let Tessaril record what is played: allow it in the system's privacy settings."},
    {Trouble::AccessDenied, SourceKind::Program, Picked::Either,
     "The system does not let Tessaril record %1: allow it in the system's privacy settings."},

    {Trouble::DeviceInUse, SourceKind::Input, Picked::Default,
     "The sound input is in use by another program: close it or let go of the device."},
    {Trouble::DeviceInUse, SourceKind::Input, Picked::ByName,
     "%1 is in use by another program: close it or let go of the device."},
    {Trouble::DeviceInUse, SourceKind::Playback, Picked::Either,
     "Another program holds the output for itself: close it to hear what is played."},
    {Trouble::DeviceInUse, SourceKind::Program, Picked::Either,
     "Another program holds the output %1 plays to for itself."},

    {Trouble::PlaybackUnsupported, SourceKind::Playback, Picked::Either,
     "This build cannot record what is played: right-click to choose Microphone."},
    {Trouble::PlaybackUnsupported, SourceKind::Program, Picked::Either,
     "This system cannot record one program's sound: right-click to choose another source."},

    {Trouble::Other, SourceKind::Input, Picked::Default, "The sound input cannot be recorded now; trying again."},
    {Trouble::Other, SourceKind::Input, Picked::ByName, "%1 cannot be recorded now; trying again."},
    {Trouble::Other, SourceKind::Playback, Picked::Either, "What is played cannot be recorded now; trying again."},
    {Trouble::Other, SourceKind::Program, Picked::Either, "%1 cannot be recorded now; trying again."},
};

}  // namespace

// For a named input with NoDevice, the rows for defaults fail on picked, and the input's ByName
// row fits, its %1 becoming the shown name. PlaybackUnsupported has no row for an input, so a
// default input gets the text for Other.
QString TroubleNotice::textFor(Trouble why, const tessaril::SoundSource& source)
{
    // A source is one or the other; Either occurs only in rows.
    const Picked picked = source.followsDefault() ? Picked::Default : Picked::ByName;
    for (const Words& row : Table)
        if (row.why == why && (!row.kind || *row.kind == source.kind)
            && (row.picked == Picked::Either || row.picked == picked)) {
            const QString text = QString::fromUtf8(row.text);
            return text.contains(QLatin1String("%1")) ? text.arg(QString::fromStdString(tessaril::shownName(source)))
                                                      : text;
        }
    // Trouble::None, or a reason a kind cannot have (an input that cannot record what is played).
    return why == Trouble::None ? QString() : textFor(Trouble::Other, source);
}

void TroubleNotice::tell(Trouble why, const tessaril::SoundSource& source)
{
    const QString text = textFor(why, source);
    if (text.isEmpty()) {
        clear();
        return;
    }
    // Worked out before setText() and show(), which would make both tests false. The words are
    // compared, not the reason, so the same reason for another named device is news again if its
    // name is in the text.
    const bool news = isHidden() || text != this->text();
    setText(text);  // also what a screen reader reads
    show();
    raise();
    if (news) {
        // Sent once the text is set and the label shown, so that a screen reader answering the
        // alert finds the new words.
        QAccessibleEvent shown(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&shown);
    }
}

// Hides QLabel's own clear(), which would empty the text but leave the framed box on the screen.
void TroubleNotice::clear()
{
    if (isHidden())
        return;
    hide();
    setText({});
}
