#include "AccessibilityGate.h"

#include <QAccessible>

namespace {
QAccessible::UpdateHandler passOn = nullptr;  // the handler before ours, if any
QAccessible::UpdateHandler ours = nullptr;
} // namespace

AccessibilityGate::Hold::Hold()
{
    install();
    ++holds;
}

AccessibilityGate::Hold::~Hold()
{
    --holds;
}

void AccessibilityGate::install()
{
    if (ours)
        return;
    ours = &AccessibilityGate::filter;
    passOn = QAccessible::installUpdateHandler(ours);
}

void AccessibilityGate::filter(QAccessibleEvent* event)
{
    if (holds > 0)
        return;
    if (passOn) {
        passOn(event);
        return;
    }
    // No handler before ours: Qt hands the event to the platform's bridge (AT-SPI) when no
    // handler is installed, so step aside for this one event.
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(ours);
}
