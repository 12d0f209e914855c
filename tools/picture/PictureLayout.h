#pragma once

#include <QRect>
#include <QSize>

namespace tessaril {

// Where everything sits on a picture of band levels, in pixels: the title line on top, the
// band captions left of the level area (one row a band, 64 Hz at the bottom), the time axis
// under it and the colour legend at the bottom. Fixed sizes, so the same width always gives
// the same picture.
class PictureLayout {
public:
    static constexpr int RowHeight = 16;      // one band
    static constexpr int FontPixels = 12;
    static constexpr int MinimumWidth = 800;  // room for the legend text under a narrow level area

    // levelWidth: the width of the level area, in pixels.
    explicit PictureLayout(int levelWidth);

    QSize imageSize() const { return size; }
    QRect title() const;
    // The level area, every band and column together.
    QRect levels() const { return levelArea; }
    // Band 1..20's caption, beside its row.
    QRect caption(int band) const;
    // Column 0..columns-1 of the band's row, the columns spread evenly over the level area.
    QRect cell(int band, std::size_t column, std::size_t columns) const;
    // The x of a time, given the time the level area spans.
    int timeX(double seconds, double totalSeconds) const;
    // The marks and their labels under the level area.
    QRect timeAxis() const;
    // The colour bar, lowest level on the left, and its marks' labels under it.
    QRect legendBar() const;
    QRect legendMarks() const;
    // Two lines saying what the colours and the columns are.
    QRect legendText() const;

private:
    QSize size;
    QRect levelArea;
};

} // namespace tessaril
