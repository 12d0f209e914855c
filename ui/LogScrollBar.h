#pragma once

#include <QRect>
#include <QScrollBar>

#include <optional>

// The vertical scroll bar of a band log. It repaints only when what it shows changes:
// the slider's place and length, or whether the slider sits at an end or can move at all.
//
// A log that follows its newest line grows its range and then its value by one line a
// block; once the log is longer than a few pages the slider has its shortest length and
// stays at the bottom, so most blocks change nothing on screen (and nothing needs working out).
// A plain QScrollBar
// repaints on every change, and so does everything beneath it, as a scroll bar is not
// opaque. Such a change in steps is made inside a Batch, so that the step between (range
// grown, value not yet) does not count as a change of its own.
class LogScrollBar : public QScrollBar {
    Q_OBJECT

public:
    explicit LogScrollBar(QWidget* parent = nullptr);

    // Range, value and page step changes made while a Batch lives are judged together
    // when it ends.
    class Batch {
    public:
        explicit Batch(LogScrollBar& bar);
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        LogScrollBar& bar;
    };

protected:
    void sliderChange(SliderChange change) override;

private:
    struct Look {
        QRect slider;
        bool atMinimum = false;
        bool atMaximum = false;
        bool movable = false;
        bool operator==(const Look&) const = default;
    };
    Look look() const;
    bool lookCannotHaveChanged() const;
    void updateIfLookChanged();

    std::optional<Look> lastLook;  // as of the latest judged change, painted or waiting to be
    // Where the last look was judged: a slider at its shortest at the bottom of a bar of this
    // size and page stays so as the range grows.
    bool lastAtShortest = false;
    QSize lastSize;
    int lastPageStep = 0;
    int lastMaximum = 0;
    int batchDepth = 0;
    bool changedInBatch = false;
};
