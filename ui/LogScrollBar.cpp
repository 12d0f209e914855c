#include "LogScrollBar.h"

#include <QStyle>
#include <QStyleOptionSlider>

LogScrollBar::LogScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {}

LogScrollBar::Look LogScrollBar::look() const
{
    QStyleOptionSlider option;
    initStyleOption(&option);
    Look now;
    now.slider = style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
    now.atMinimum = option.sliderPosition <= option.minimum;
    now.atMaximum = option.sliderPosition >= option.maximum;
    now.movable = option.maximum > option.minimum;
    return now;
}

void LogScrollBar::sliderChange(SliderChange change)
{
    if (change != SliderRangeChange && change != SliderValueChange && change != SliderStepsChange) {
        QScrollBar::sliderChange(change);
        return;
    }
    // Anything else that alters the picture (size, style, hover, press) repaints by itself.
    const Look now = look();
    if (lastLook == now)
        return;
    lastLook = now;
    QScrollBar::sliderChange(change);
}
