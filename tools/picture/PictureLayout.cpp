/*
 * Computes the picture's rectangles from one input, the level area's width. The constructor fixes
 * the level area and then the image size; the other rectangles are derived from these two on each
 * call. Below the level area each part is placed from the bottom of the one above it, so a changed
 * height moves everything beneath it and the image grows to match.
 */
#include "PictureLayout.h"

#include "BandTable.h"

#include <algorithm>
#include <cmath>

namespace tessaril {

namespace {

constexpr int Margin = 12;
constexpr int TitleHeight = 20;
constexpr int CaptionWidth = 50;       // "1,6KHz" and the like, right-aligned
constexpr int CaptionGap = 6;
constexpr int RightMargin = 36;        // half a time label may stand out right of the level area
constexpr int AxisHeight = 24;         // mark lines and their labels
constexpr int LegendGap = 8;
constexpr int LegendBarWidth = 400;
constexpr int LegendBarHeight = 14;
constexpr int LegendMarksHeight = 16;
constexpr int LegendTextHeight = 34;   // two lines

} // namespace

PictureLayout::PictureLayout(int levelWidth)
{
    const int left = Margin + CaptionWidth + CaptionGap;
    const int top = Margin + TitleHeight + 8;
    levelArea = QRect(left, top, std::max(levelWidth, 1), BandCount * RowHeight);
    // QRect::right() is the last pixel inside, hence the + 1. A level area under 696 pixels leaves
    // the image at 800. The height stays 0 until legendText(), which needs only the width and
    // levelArea, can give it.
    size = QSize(std::max(levelArea.right() + 1 + RightMargin, MinimumWidth), 0);
    size.setHeight(legendText().bottom() + 1 + Margin);
}

QRect PictureLayout::title() const
{
    return QRect(Margin, Margin, size.width() - 2 * Margin, TitleHeight);
}

QRect PictureLayout::caption(int band) const
{
    // Rows count down from the top: band BandCount gets the first, band 1 the last.
    return QRect(Margin, levelArea.top() + (BandCount - band) * RowHeight, CaptionWidth, RowHeight);
}

QRect PictureLayout::cell(int band, std::size_t column, std::size_t columns) const
{
    // Neighbours share an edge, so rounding leaves no gaps: 3 columns over 1000 pixels start at 0,
    // 333 and 666. columns must not be 0.
    const auto edge = [&](std::size_t c) {
        return levelArea.left() + static_cast<int>(c * static_cast<std::size_t>(levelArea.width()) / columns);
    };
    const int x = edge(column);
    // With more columns than pixels some edges coincide; such a column still gets one pixel,
    // overlapping the next.
    return QRect(x, levelArea.top() + (BandCount - band) * RowHeight, std::max(edge(column + 1) - x, 1), RowHeight);
}

int PictureLayout::timeX(double seconds, double totalSeconds) const
{
    const double share = totalSeconds > 0 ? seconds / totalSeconds : 0.0;
    // The full time lands one pixel right of the level area's last column.
    return levelArea.left() + static_cast<int>(std::lround(share * levelArea.width()));
}

QRect PictureLayout::timeAxis() const
{
    return QRect(levelArea.left(), levelArea.bottom() + 1, levelArea.width(), AxisHeight);
}

QRect PictureLayout::legendBar() const
{
    return QRect(levelArea.left(), timeAxis().bottom() + 1 + LegendGap, LegendBarWidth, LegendBarHeight);
}

QRect PictureLayout::legendMarks() const
{
    const QRect bar = legendBar();
    return QRect(bar.left(), bar.bottom() + 1, bar.width(), LegendMarksHeight);
}

QRect PictureLayout::legendText() const
{
    const int top = legendMarks().bottom() + 1 + 4;
    return QRect(Margin, top, size.width() - 2 * Margin, LegendTextHeight);
}

} // namespace tessaril
