/*
 * Lays out single lines and keeps the results for reuse, levels in a vector by number and other
 * text in a hash. Each layout is built with the current font and device, so changing either one
 * drops both caches and the measures taken from them. New layouts come from make, which also
 * widens the recorded width.
 */
#include "LineLayouts.h"

#include <QTextLine>
#include <QWidget>

#include <climits>
#include <cmath>

void LineLayouts::setDevice(QWidget* widget)
{
    device = widget;
    clear();
}

void LineLayouts::setFont(const QFont& to)
{
    font = to;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTabStopDistance(80);  // the text document's own
    clear();
}

void LineLayouts::clear()
{
    levels.clear();
    texts.clear();
    widestSeen = 0;
    levelLineHeight.reset();
}

qreal LineLayouts::levelHeight()
{
    if (!levelLineHeight)
        levelLineHeight = height(*level(0));  // digits share the font's line: any level will do
    return *levelLineHeight;
}

LineLayouts::Layout LineLayouts::make(const QString& text)
{
    auto laid = std::make_shared<QTextLayout>(text, font, device.data());
    laid->setTextOption(option);
    laid->setCacheEnabled(true);
    laid->beginLayout();
    QTextLine line = laid->createLine();
    if (line.isValid()) {
        line.setLeadingIncluded(true);
        line.setLineWidth(qreal(INT_MAX) - 2 * Margin);  // no width: nothing wraps
        line.setPosition(QPointF(Margin, 0));
        widestSeen = std::max(widestSeen, line.naturalTextWidth() + 2 * Margin);
    }
    laid->endLayout();
    return laid;
}

LineLayouts::Layout LineLayouts::level(std::int32_t level)
{
    // Levels such as -1 or 512 are kept by their digits among the texts instead.
    if (level < 0 || level >= KeptLevels)
        return text(QString::number(level));
    const auto at = static_cast<std::size_t>(level);
    // Asking for level 7 first makes eight slots, seven of them null, so a slot's existence does
    // not mean a layout.
    if (levels.size() <= at)
        levels.resize(at + 1);
    if (!levels[at])
        levels[at] = make(QString::number(level));
    return levels[at];
}

LineLayouts::Layout LineLayouts::text(const QString& text)
{
    if (auto kept = texts.constFind(text); kept != texts.constEnd())
        return *kept;
    // Cleared before the insert, so that the new entry stays; layouts already handed out live on
    // through their shared pointers.
    if (texts.size() >= KeptTexts)
        texts.clear();
    return *texts.insert(text, make(text));
}
qreal LineLayouts::height(const QTextLayout& layout)
{
    if (layout.lineCount() == 0)
        return 0;
    const QTextLine line = layout.lineAt(0);
    qreal height = line.height();
    // Qt's line height leaves out a negative leading, so it is added here: 20 with a leading of
    // -1.5 gives 19.
    if (line.leading() < 0)
        height += std::ceil(line.leading());
    return height;
}
