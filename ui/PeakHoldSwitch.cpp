/*
 * Ties one checkable action to a setting that outlasts the program: the action starts from the
 * stored value, and each later toggle is stored first and then announced through switched().
 */
#include "PeakHoldSwitch.h"

#include "ProgramSettings.h"

#include <QSettings>
#include <QWidget>

namespace {

const QString PeakHoldKey = QStringLiteral("meters/peakHold");

}  // namespace

PeakHoldSwitch::PeakHoldSwitch(QWidget& window) : QObject(&window), entry(QStringLiteral("Peak hold"))
{
    setObjectName(QStringLiteral("PeakHoldSwitch"));
    entry.setObjectName(QStringLiteral("PeakHold"));
    entry.setCheckable(true);
    entry.setChecked(kept());
    entry.setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    // Added to the window itself so that the shortcut works while no menu is open.
    window.addAction(&entry);
    // Connected after setChecked(), so restoring the kept value neither writes it back nor emits
    // switched().
    connect(&entry, &QAction::toggled, this, [this](bool on) {
        keep(on);
        emit switched(on);
    });
}

bool PeakHoldSwitch::kept()
{
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope, ProgramSettings::Organisation,
                             ProgramSettings::Application);
    return settings.value(PeakHoldKey, false).toBool();
}

void PeakHoldSwitch::keep(bool on)
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, ProgramSettings::Organisation,
                       ProgramSettings::Application);
    if (on)
        settings.setValue(PeakHoldKey, true);
    else
        settings.remove(PeakHoldKey);  // off is what nothing kept means
}
