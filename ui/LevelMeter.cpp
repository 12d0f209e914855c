#include "LevelMeter.h"

#include "LevelMeterAccessible.h"
#include "FrameClock.h"

#include <QAccessible>
#include <QFocusEvent>
#include <QTimerEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>

LevelMeter::LevelMeter(QWidget* parent) : QWidget(parent)
{
    LevelMeterAccessible::registerFactory();
    setAttribute(Qt::WA_OpaquePaintEvent);  // every pixel is painted, nothing underneath is drawn first
    setFocusPolicy(Qt::TabFocus);           // reachable from the keyboard, so a screen reader can read it
}

void LevelMeter::setFrameClock(FrameClock* clock)
{
    frameClock = clock;
}

void LevelMeter::setBeforeRead(std::function<void()> bringUpToDate)
{
    beforeRead = std::move(bringUpToDate);
}

void LevelMeter::setBeforePeakRead(std::function<void()> bringUpToDate)
{
    beforePeakRead = std::move(bringUpToDate);
}

QString LevelMeter::peakDescription()
{
    if (beforePeakRead)
        beforePeakRead();
    return peakLevel ? QStringLiteral("peak %1").arg(*peakLevel) : QString();
}

void LevelMeter::drawWithNextFrame()
{
    if (drawScheduled)
        return;
    drawScheduled = true;
    (frameClock ? *frameClock : FrameClock::shared()).schedule(this, this);
}

void LevelMeter::setPeak(std::optional<int> peak)
{
    if (peak)
        peak = std::clamp(*peak, lowest, highest);
    if (peak == peakLevel)
        return;
    peakLevel = peak;
    if (!isVisible())
        shownPeak = peakLevel;
    else
        drawWithNextFrame();
    if (!unannounced && QAccessible::isActive())
        announceValue();
}

int LevelMeter::valueNow()
{
    if (beforeRead)
        beforeRead();
    return current;
}

void LevelMeter::setRange(int minimum, int maximum)
{
    lowest = minimum;
    highest = std::max(minimum, maximum);
    setValue(current);
    shown = current;
    update();  // the same value may now fill a different height
}

void LevelMeter::setValue(int value)
{
    const int clamped = std::clamp(value, lowest, highest);
    if (clamped == current)
        return;
    current = clamped;
    if (!isVisible())
        shown = current;  // a meter being shown is painted whole anyway
    else
        drawWithNextFrame();
    if (!unannounced && QAccessible::isActive())
        announceValue();
    emit valueChanged(current);
}

void LevelMeter::setAnnounced(bool announced)
{
    if (announced != unannounced)
        return;
    unannounced = !announced;
    if (unannounced)
        announceLater.stop();
    else if (QAccessible::isActive())
        announceValue();
}

// A meter on its way moves at every frame; a screen reader hears its value (and its peak) at
// most once per AnnounceIntervalMs, and always the value it comes to rest at.
void LevelMeter::announceValue()
{
    if (announceLater.isActive())
        return;  // the value is announced when the interval is over
    const qint64 since = sinceAnnounced.isValid() ? sinceAnnounced.elapsed() : AnnounceIntervalMs;
    if (since >= AnnounceIntervalMs)
        announceNow();
    else
        announceLater.start(static_cast<int>(AnnounceIntervalMs - since), this);
}

void LevelMeter::announceNow()
{
    announceLater.stop();
    sinceAnnounced.start();
    if (current != announced) {
        announced = current;
        QAccessibleValueChangeEvent event(this, current);
        QAccessible::updateAccessibility(&event);
    }
    if (peakLevel != announcedPeak) {
        announcedPeak = peakLevel;
        QAccessibleEvent event(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void LevelMeter::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == announceLater.timerId()) {
        if (QAccessible::isActive())
            announceNow();
        else
            announceLater.stop();
        return;
    }
    QWidget::timerEvent(event);
}

void LevelMeter::focusInEvent(QFocusEvent* event)
{
    update();  // the frame shows the focus
    QWidget::focusInEvent(event);
}

void LevelMeter::focusOutEvent(QFocusEvent* event)
{
    update();
    QWidget::focusOutEvent(event);
}

void LevelMeter::stepBy(int delta)
{
    setValue(current + delta);
}

void LevelMeter::drawFrame()
{
    drawScheduled = false;
    if (shownPeak != peakLevel) {
        if (shownPeak)
            update(markRect(*shownPeak));
        shownPeak = peakLevel;
        if (shownPeak)
            update(markRect(*shownPeak));
    }
    if (shown == current)
        return;  // moved and came back within the frame
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    const int before = filledHeight(shown, inner.height());
    const int after = filledHeight(current, inner.height());
    shown = current;
    const int rows = std::abs(after - before);
    if (rows > 0)
        update(inner.left(), inner.bottom() + 1 - std::max(before, after), inner.width(), rows);
}

int LevelMeter::filledHeight(int level, int innerHeight) const
{
    const int span = highest - lowest;
    return span > 0 ? innerHeight * (level - lowest) / span : 0;
}

// Across the bar, from the top of where the level would fill it down; none at the bottom.
QRect LevelMeter::markRect(int peak) const
{
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    const int filled = filledHeight(peak, inner.height());
    if (filled <= 0)
        return {};
    return QRect(inner.left(), inner.bottom() + 1 - filled, inner.width(), PeakMarkRows) & inner;
}

// A sunken frame (shadow top and left, light bottom and right), the empty part in the
// base colour and the level in the highlight colour, a peak mark in the text colour: only
// filled rectangles, no text. A
// frame's change touches only rows inside the frame, and only those are filled again.
void LevelMeter::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QPalette& colours = palette();
    const int w = width();
    const int h = height();
    const QRect inner(1, 1, w - 2, h - 2);
    const QRect dirty = event->rect();

    if (!inner.contains(dirty)) {
        // With the keyboard focus the whole frame is drawn in the text colour.
        const bool focused = hasFocus();
        const QColor shadow = colours.color(focused ? QPalette::WindowText : QPalette::Dark);
        const QColor light = colours.color(focused ? QPalette::WindowText : QPalette::Light);
        painter.fillRect(0, 0, w, 1, shadow);
        painter.fillRect(0, 1, 1, h - 1, shadow);
        painter.fillRect(1, h - 1, w - 1, 1, light);
        painter.fillRect(w - 1, 1, 1, h - 2, light);
    }

    const int filled = filledHeight(shown, inner.height());
    const QRect empty = inner.adjusted(0, 0, 0, -filled) & dirty;
    const QRect level = QRect(inner.left(), inner.bottom() - filled + 1, inner.width(), filled) & dirty;
    if (!empty.isEmpty())
        painter.fillRect(empty, colours.color(QPalette::Base));
    if (!level.isEmpty())
        painter.fillRect(level, colours.color(QPalette::Highlight));
    if (shownPeak) {
        if (const QRect mark = markRect(*shownPeak) & dirty; !mark.isEmpty())
            painter.fillRect(mark, colours.color(QPalette::WindowText));
    }
}
