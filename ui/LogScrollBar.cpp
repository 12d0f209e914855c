/*
 * Compares the scroll bar's look with the one last recorded and asks for a repaint only when they
 * differ. Range, value and step changes arrive in sliderChange and are judged at once, or noted
 * while a Batch lives and judged when the outermost one ends.
 */
#include "LogScrollBar.h"

#include <QStyle>
#include <QStyleOptionSlider>

LogScrollBar::LogScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {}

LogScrollBar::Batch::Batch(LogScrollBar& bar) : bar(bar)
{
    ++bar.batchDepth;
}

LogScrollBar::Batch::~Batch()
{
    if (--bar.batchDepth > 0 || !bar.changedInBatch)
        return;
    bar.changedInBatch = false;
    bar.updateIfLookChanged();
}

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

bool LogScrollBar::lookCannotHaveChanged() const
{
    // A slider already at its shortest cannot shrink further as the range grows, so the style need
    // not be asked. A smaller maximum could lengthen it and is judged in full.
    return lastLook && lastAtShortest && lastLook->atMaximum && lastLook->movable && !lastLook->atMinimum &&
           sliderPosition() >= maximum() && minimum() < maximum() && maximum() >= lastMaximum && size() == lastSize &&
           pageStep() == lastPageStep;
}

void LogScrollBar::updateIfLookChanged()
{
    if (lookCannotHaveChanged()) {
        // Must follow the growth: after 1000 and 1500, a fall to 1200 would otherwise pass as
        // growth from 1000.
        lastMaximum = maximum();
        return;
    }
    const Look now = look();
    QStyleOptionSlider option;
    initStyleOption(&option);
    lastAtShortest = now.slider.height() <= style()->pixelMetric(QStyle::PM_ScrollBarSliderMin, &option, this);
    lastSize = size();
    lastPageStep = pageStep();
    lastMaximum = maximum();
    if (lastLook == now)
        return;
    lastLook = now;
    update();
}

void LogScrollBar::sliderChange(SliderChange change)
{
    if (change != SliderRangeChange && change != SliderValueChange && change != SliderStepsChange) {
        QScrollBar::sliderChange(change);
        return;
    }
    // Anything else that alters the picture (size, style, hover, press) repaints by itself.
    if (batchDepth > 0)
        changedInBatch = true;
    else
        updateIfLookChanged();
}
