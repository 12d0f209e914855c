/*
 * Paints a finished set of level columns into an image, with its title, axis and legend.
 * PictureLayout supplies the rectangles, and one painter passes through the title, levels, time
 * axis and legend in turn, each step changing the pen as it needs. The cells and the legend bar
 * take their colours from the same scale and ramp, so the legend reads true for the picture.
 * Lengths in the title and the legend text are both worded by lengthText.
 */
#include "LevelPicture.h"

#include "BandTable.h"
#include "ColourRamp.h"
#include "LevelScale.h"
#include "PictureLayout.h"
#include "TimeAxis.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <cstdio>

namespace tessaril::LevelPicture {

namespace {

constexpr double BlockSeconds = 0.1;
const QColor Background(255, 255, 255);
const QColor Ink(32, 32, 32);
const QColor Rule(140, 140, 140);
constexpr int MarkLength = 4;
constexpr int LabelWidth = 80;  // wider than any time or level label

QString text(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

// Label centred under x, on one line of the given box's height.
void drawCentred(QPainter& painter, int x, int top, int height, const QString& label)
{
    painter.drawText(QRect(x - LabelWidth / 2, top, LabelWidth, height), Qt::AlignHCenter | Qt::AlignTop, label);
}

// The text is shortened in the middle when too wide, which keeps the start of the name and the
// length or damage note at the end. Saving and restoring the painter confines the bold font to the
// title.
void drawTitle(QPainter& painter, const PictureLayout& layout, const LevelColumns& columns, const Subject& subject)
{
    std::string title = subject.name + " \u2014 " + lengthText(columns.blocks());
    if (subject.damaged)
        title += ", damaged: the blocks before the damage";
    QFont bold = painter.font();
    bold.setBold(true);
    painter.save();
    painter.setFont(bold);
    const QRect box = layout.title();
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetrics(bold).elidedText(text(title), Qt::ElideMiddle, box.width()));
    painter.restore();
}

void drawLevels(QPainter& painter, const PictureLayout& layout, const LevelColumns& columns)
{
    const QRect area = layout.levels();
    painter.setPen(Rule);
    // A one-pixel outline reaches one pixel past its rectangle on the right and bottom, so only
    // the left and top need moving. For an area covering x 10 to 109, the lines fall at 9 and 110.
    painter.drawRect(area.adjusted(-1, -1, 0, 0));  // just outside the cells
    for (int band = 1; band <= BandCount; ++band) {
        painter.setPen(Ink);
        painter.drawText(layout.caption(band), Qt::AlignRight | Qt::AlignVCenter,
                         text(std::string(bandSpec(band).caption)));
        // Cells are laid out over the filled columns alone, so an input that fills only part of
        // them still spans the whole width.
        for (std::size_t c = 0; c < columns.filled(); ++c)
            painter.fillRect(layout.cell(band, c, columns.filled()),
                             ColourRamp::colour(LevelScale::position(columns.column(c)[band])));
    }
}

void drawTimeAxis(QPainter& painter, const PictureLayout& layout, const LevelColumns& columns)
{
    // The axis measures the time the columns stand for, not the blocks read, so marks stay in line
    // with the cells. With 4 columns and a span of 8, 5 blocks fill 3 columns: the axis runs to
    // 0.6 s while the title says 0.5 s.
    const double seconds = columns.drawnBlocks() * BlockSeconds;
    const QRect axis = layout.timeAxis();
    const TimeAxis marks(seconds, axis.width());
    for (const TimeAxis::Mark& mark : marks.marks()) {
        // Holds a mark at the very end of the time on the axis's last pixel.
        const int x = std::min(layout.timeX(mark.seconds, seconds), axis.right());
        painter.setPen(Rule);
        painter.drawLine(x, axis.top() + 1, x, axis.top() + MarkLength);
        painter.setPen(Ink);
        drawCentred(painter, x, axis.top() + MarkLength + 2, axis.height() - MarkLength - 2, text(mark.label));
    }
}

// A span of 10 blocks over 4 columns gives a fewest of 2 and a most of 3, worded as a range of 2
// to 3 blocks and 0.2 s to 0.3 s. An evenly divided span gives a single number.
std::string columnsText(const LevelColumns& columns)
{
    const std::uint64_t fewest = columns.fewestBlocksPerColumn();
    const std::uint64_t most = columns.mostBlocksPerColumn();
    if (most <= 1)
        return "Each column is one block of 100 ms.";
    std::string count = std::to_string(fewest);
    std::string time = lengthText(fewest);
    if (most != fewest) {
        count += "\u2013" + std::to_string(most);
        time += "\u2013" + lengthText(most);
    }
    return "Each column: the loudest level of its " + count + " blocks (" + time
           + ") in each band, never their average.";
}

void drawLegend(QPainter& painter, const PictureLayout& layout, const LevelColumns& columns)
{
    const QRect bar = layout.legendBar();
    const int last = bar.width() - 1;
    for (int x = 0; x <= last; ++x) {
        // Dividing by the last offset, not the width, makes the final pixel reach position 1, the
        // end of the ramp.
        painter.setPen(ColourRamp::colour(static_cast<double>(x) / last));
        painter.drawLine(bar.left() + x, bar.top(), bar.left() + x, bar.bottom());
    }
    const QRect marks = layout.legendMarks();
    for (const int level : LevelScale::LegendLevels) {
        // Scaled by the same last offset as the bar, so each mark stands under its own colour: on
        // a bar 201 pixels wide, position 0.5 is offset 100.
        const int x = bar.left() + static_cast<int>(std::lround(LevelScale::position(level) * last));
        painter.setPen(Rule);
        painter.drawLine(x, marks.top(), x, marks.top() + MarkLength - 1);
        painter.setPen(Ink);
        const std::string label = std::to_string(level) + (level == LevelScale::Top ? "+" : "");
        drawCentred(painter, x, marks.top() + MarkLength, marks.height() - MarkLength, text(label));
    }
    const std::string scale = "Colour: the band level, linear from 1 to " + std::to_string(LevelScale::LinearTop)
                              + " (the meters' full scale), logarithmic above; black is silence.";
    const QRect box = layout.legendText();
    const QFontMetrics metrics(painter.font());
    const int line = box.height() / 2;
    // Both lines of text use the ink pen left set by the last legend mark.
    painter.drawText(QRect(box.left(), box.top(), box.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(text(scale), Qt::ElideRight, box.width()));
    painter.drawText(QRect(box.left(), box.top() + line, box.width(), line), Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(text(columnsText(columns)), Qt::ElideRight, box.width()));
}

} // namespace

QImage draw(const LevelColumns& columns, int levelWidth, const Subject& subject)
{
    const PictureLayout layout(levelWidth);
    QImage image(layout.imageSize(), QImage::Format_RGB32);
    image.fill(Background);
    QPainter painter(&image);
    QFont font = painter.font();
    // A size in pixels keeps the text in proportion to the pixel-based layout, whatever the
    // screen's resolution.
    font.setPixelSize(PictureLayout::FontPixels);
    painter.setFont(font);
    // The title sets no pen itself and relies on this one.
    painter.setPen(Ink);
    drawTitle(painter, layout, columns, subject);
    drawLevels(painter, layout, columns);
    drawTimeAxis(painter, layout, columns);
    drawLegend(painter, layout, columns);
    // Painting ends here so that the image is not returned with a painter still active on it.
    painter.end();
    return image;
}

std::string lengthText(std::uint64_t blocks)
{
    // A block is a tenth of a second: exact in integers at any length.
    const std::uint64_t seconds = blocks / 10;
    // For 1852 blocks the seconds are 185 and the tenth 2, giving 3:05.2. The leading unit is not
    // padded, but those after it take two digits, so 36000 blocks give 1:00:00.0.
    const unsigned tenth = static_cast<unsigned>(blocks % 10);
    char out[48];
    if (seconds < 60)
        std::snprintf(out, sizeof out, "%llu.%u s", static_cast<unsigned long long>(seconds), tenth);
    else if (seconds < 3600)
        std::snprintf(out, sizeof out, "%llu:%02llu.%u", static_cast<unsigned long long>(seconds / 60),
                      static_cast<unsigned long long>(seconds % 60), tenth);
    else
        std::snprintf(out, sizeof out, "%llu:%02llu:%02llu.%u", static_cast<unsigned long long>(seconds / 3600),
                      static_cast<unsigned long long>(seconds / 60 % 60), static_cast<unsigned long long>(seconds % 60),
                      tenth);
    return out;
}

} // namespace tessaril::LevelPicture
