#include "LevelMeter.h"

#include <QPainter>

#include <algorithm>

LevelMeter::LevelMeter(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void LevelMeter::setRange(int minimum, int maximum)
{
    lowest = minimum;
    highest = std::max(minimum, maximum);
    setValue(current);
}

void LevelMeter::setValue(int value)
{
    const int clamped = std::clamp(value, lowest, highest);
    if (clamped == current)
        return;
    current = clamped;
    update();
    emit valueChanged(current);
}

void LevelMeter::stepBy(int delta)
{
    setValue(current + delta);
}

QSize LevelMeter::sizeHint() const
{
    return {17, 225};
}

void LevelMeter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect area = rect();
    painter.fillRect(area, palette().color(QPalette::Base));
    const int span = highest - lowest;
    const int filled = span > 0 ? area.height() * (current - lowest) / span : 0;
    painter.fillRect(QRect(area.left(), area.bottom() - filled + 1, area.width(), filled),
                     palette().color(QPalette::Highlight));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(area.adjusted(0, 0, -1, -1));
}
