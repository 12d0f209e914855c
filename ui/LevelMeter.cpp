#include "LevelMeter.h"

#include "LevelMeterAccessible.h"

#include <QAccessible>
#include <QPainter>
#include <QTimerEvent>

#include <algorithm>

LevelMeter::LevelMeter(QWidget* parent) : QWidget(parent)
{
    LevelMeterAccessible::registerFactory();
    setAttribute(Qt::WA_OpaquePaintEvent);  // every pixel is painted, nothing underneath is drawn first
}

void LevelMeter::setRange(int minimum, int maximum)
{
    lowest = minimum;
    highest = std::max(minimum, maximum);
    setValue(current);
    update();  // the same value may now fill a different height
}

void LevelMeter::setValue(int value)
{
    const int clamped = std::clamp(value, lowest, highest);
    if (clamped == current)
        return;
    current = clamped;
    // Painted with the next frame, together with every other meter a tick moved: the
    // twenty frame timers start in the same tick and so expire in the same pass.
    if (isVisible() && !nextFrame.isActive())  // a meter being shown is painted whole anyway
        nextFrame.start(FrameIntervalMs, Qt::CoarseTimer, this);
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, current);
        QAccessible::updateAccessibility(&event);
    }
    emit valueChanged(current);
}

void LevelMeter::stepBy(int delta)
{
    setValue(current + delta);
}

void LevelMeter::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != nextFrame.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    nextFrame.stop();
    update();
}

QSize LevelMeter::sizeHint() const
{
    return {17, 225};
}

int LevelMeter::filledHeight(int innerHeight) const
{
    const int span = highest - lowest;
    return span > 0 ? innerHeight * (current - lowest) / span : 0;
}

// A sunken frame (shadow top and left, light bottom and right), the empty part in the
// base colour and the level in the highlight colour: only filled rectangles, no text.
void LevelMeter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPalette& colours = palette();
    const int w = width();
    const int h = height();

    painter.fillRect(0, 0, w, 1, colours.color(QPalette::Dark));
    painter.fillRect(0, 1, 1, h - 1, colours.color(QPalette::Dark));
    painter.fillRect(1, h - 1, w - 1, 1, colours.color(QPalette::Light));
    painter.fillRect(w - 1, 1, 1, h - 2, colours.color(QPalette::Light));

    const QRect inner(1, 1, w - 2, h - 2);
    const int filled = filledHeight(inner.height());
    painter.fillRect(inner.adjusted(0, 0, 0, -filled), colours.color(QPalette::Base));
    painter.fillRect(QRect(inner.left(), inner.bottom() - filled + 1, inner.width(), filled),
                     colours.color(QPalette::Highlight));
}
