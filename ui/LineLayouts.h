#pragma once

#include <QFont>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QTextLayout>
#include <QTextOption>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QPaintDevice;
class QWidget;

// A log's lines laid out as Qt's plain text view lays out its own (one QTextLayout a line, at the
// document margin, no wrapping, its leading included), so that they look the same to the pixel.
// A line's layout depends on its text alone and is kept for the next line with the same text:
// levels repeat, and a log in view lays out nothing new for most blocks. Kept layouts are let go
// when there are many of them.
class LineLayouts {
public:
    static constexpr qreal Margin = 4;      // the text document's own margin around its text
    static constexpr int KeptLevels = 512;  // levels 0..511 keep their layouts by number
    static constexpr int KeptTexts = 256;   // other lines (typed text), by text

    // Lays out in `device`'s resolution (the view's viewport, not owned) with `font`.
    void setDevice(QWidget* device);
    void setFont(const QFont& font);

    using Layout = std::shared_ptr<const QTextLayout>;
    // The layout of a line showing a level, and of any other line.
    Layout level(std::int32_t level);
    bool hasLevel(std::int32_t level) const
    {
        return level >= 0 && static_cast<std::size_t>(level) < levels.size() && levels[static_cast<std::size_t>(level)];
    }
    Layout text(const QString& text);
    // A line's height in the view, as the text view stacks its lines; the same for every line
    // that shows a level.
    static qreal height(const QTextLayout& layout);
    qreal levelHeight();
    // As wide as the widest line laid out so far, with the margins: the text view's width.
    qreal widest() const { return widestSeen; }
    // Forgets every layout (a change of font or resolution), and the width laid out.
    void clear();

private:
    Layout make(const QString& text);

    QPointer<QWidget> device;
    QFont font;
    QTextOption option;
    std::vector<Layout> levels;  // by level, where laid out
    QHash<QString, Layout> texts;
    qreal widestSeen = 0;
    std::optional<qreal> levelLineHeight;
};
