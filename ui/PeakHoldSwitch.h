#pragma once

#include <QAction>
#include <QObject>

class QWidget;

// The user's choice of peak hold on the meters: an entry of the window's context menu, checked
// while it is on, and a key (Ctrl+H, for hold) wherever the focus is in the window, the logs too.
// Off unless chosen; the choice is kept for the next start beside the chosen source.
class PeakHoldSwitch : public QObject {
    Q_OBJECT

public:
    // Works in `window` (its parent); starts as the choice kept from before.
    explicit PeakHoldSwitch(QWidget& window);

    QAction* action() { return &entry; }
    bool isOn() const { return entry.isChecked(); }

    // The choice as kept for the next start, and keeping one.
    static bool kept();
    static void keep(bool on);

signals:
    void switched(bool on);

private:
    QAction entry;
};
