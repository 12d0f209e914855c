/*
 * Decides for each range, value or step change whether the bar needs painting: sliderChange
 * compares a fresh Look with the last one, or inside a Batch only notes the change, and the end of
 * the outermost Batch compares once.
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
    // Batches may nest: an inner one ending leaves the depth above 0 and the judging to the outer
    // one.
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

void LogScrollBar::updateIfLookChanged()
{
    const Look now = look();
    if (lastLook == now)
        return;
    lastLook = now;
    update();
}

void LogScrollBar::sliderChange(SliderChange change)
{
    // The base class repaints on whatever reaches it, so the three kinds judged here are kept from
    // it.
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
