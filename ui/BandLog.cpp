#include "BandLog.h"

#include "AccessibilityGate.h"
#include "BandLogAccessible.h"
#include "LevelHistory.h"
#include "LogScrollBar.h"
#include "LogWords.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>
#include <QStyleHints>
#include <QStyleOption>
#include <QTextLayout>
#include <QTextLine>

#include <algorithm>
#include <utility>

namespace {

// Lines walked one by one to find where a line is; further away, the rest are taken to be as
// high as the last one walked (the text view, too, only estimates lines far out of view).
constexpr std::int64_t ExactWalk = 64;
constexpr int AutoScrollStartMs = 100;  // the text view's first wait before scrolling a drag

// A key that edits text, as the text view takes it: printable characters, without Control.
bool isTyping(const QKeyEvent* event)
{
    const QString text = event->text();
    if (text.isEmpty())
        return false;
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (mods == Qt::ControlModifier || mods == (Qt::ShiftModifier | Qt::ControlModifier))
        return false;
    const QChar first = text.front();
    return first.isPrint() || first == u'\t' || first.category() == QChar::Other_Format;
}

// The keys that move the caret, and whether they select on the way.
struct KeyMove {
    QKeySequence::StandardKey key;
    BandLog::Move move;
    bool select;
};
constexpr KeyMove KeyMoves[] = {
    {QKeySequence::MoveToNextChar, BandLog::Move::NextCharacter, false},
    {QKeySequence::MoveToPreviousChar, BandLog::Move::PreviousCharacter, false},
    {QKeySequence::MoveToNextWord, BandLog::Move::NextWord, false},
    {QKeySequence::MoveToPreviousWord, BandLog::Move::PreviousWord, false},
    {QKeySequence::MoveToStartOfLine, BandLog::Move::StartOfLine, false},
    {QKeySequence::MoveToStartOfBlock, BandLog::Move::StartOfLine, false},
    {QKeySequence::MoveToEndOfLine, BandLog::Move::EndOfLine, false},
    {QKeySequence::MoveToEndOfBlock, BandLog::Move::EndOfLine, false},
    {QKeySequence::MoveToStartOfDocument, BandLog::Move::Start, false},
    {QKeySequence::MoveToEndOfDocument, BandLog::Move::End, false},
    {QKeySequence::MoveToNextLine, BandLog::Move::NextLine, false},
    {QKeySequence::MoveToPreviousLine, BandLog::Move::PreviousLine, false},
    {QKeySequence::SelectNextChar, BandLog::Move::NextCharacter, true},
    {QKeySequence::SelectPreviousChar, BandLog::Move::PreviousCharacter, true},
    {QKeySequence::SelectNextWord, BandLog::Move::NextWord, true},
    {QKeySequence::SelectPreviousWord, BandLog::Move::PreviousWord, true},
    {QKeySequence::SelectStartOfLine, BandLog::Move::StartOfLine, true},
    {QKeySequence::SelectStartOfBlock, BandLog::Move::StartOfLine, true},
    {QKeySequence::SelectEndOfLine, BandLog::Move::EndOfLine, true},
    {QKeySequence::SelectEndOfBlock, BandLog::Move::EndOfLine, true},
    {QKeySequence::SelectStartOfDocument, BandLog::Move::Start, true},
    {QKeySequence::SelectEndOfDocument, BandLog::Move::End, true},
    {QKeySequence::SelectNextLine, BandLog::Move::NextLine, true},
    {QKeySequence::SelectPreviousLine, BandLog::Move::PreviousLine, true},
};

const KeyMove* keyMove(QKeyEvent* event)
{
    for (const KeyMove& move : KeyMoves)
        if (event == move.key)
            return &move;
    return nullptr;
}

}  // namespace

BandLog::BandLog(const LevelHistory& history, int band, QWidget* parent)
    : QAbstractScrollArea(parent), history(history), logText(history, band), scrollBar(new LogScrollBar),
      keptFrom(history.first())
{
    BandLogAccessible::registerFactory();
    setVerticalScrollBar(scrollBar);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollBar->setSingleStep(1);
    horizontalScrollBar()->setSingleStep(20);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setCursor(Qt::IBeamCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_KeyCompression);
    setAttribute(Qt::WA_InputMethodEnabled);
    setInputMethodHints(Qt::ImhMultiLine);

    // Plain digits need no text shaping: each line is laid out and drawn without it. Only this
    // property is set, so family and size still come from the window.
    QFont digits;
    digits.setStyleStrategy(QFont::PreferNoShaping);
    setFont(digits);
    layouts.setDevice(viewport());
    layouts.setFont(font());

    // The bar is always shown, so a change of its range never shows or hides it; yet the
    // scroll area queues a relayout for every such change, i.e. for every line.
    if (metaObject()->indexOfSlot("_q_showOrHideScrollBars()") >= 0)
        disconnect(scrollBar, SIGNAL(rangeChanged(int, int)), this, SLOT(_q_showOrHideScrollBars()));

    logText.takeNew();
    caretAt = anchorAt = {};
    adjustScrollBars();
}

BandLog::~BandLog() = default;

std::int64_t BandLog::lineCount() const
{
    return logText.isEmpty() ? 0 : logText.lineCount();
}

LineLayouts::Layout BandLog::layoutOf(std::int64_t line) const
{
    if (const auto level = logText.levelOf(line))
        return layouts.level(*level);
    return layouts.text(logText.line(line));
}

qreal BandLog::heightOf(std::int64_t line) const
{
    if (!logText.isTyped(line))
        return layouts.levelHeight();
    return LineLayouts::height(*layoutOf(line));
}

qreal BandLog::lineTop(std::int64_t line) const
{
    qreal y = topMargin();
    qreal last = 0;
    if (line >= top) {
        std::int64_t at = top;
        for (; at < line && at - top < ExactWalk; ++at)
            y += last = heightOf(at);
        return y + static_cast<qreal>(line - at) * (last > 0 ? last : heightOf(line));
    }
    std::int64_t at = top - 1;
    for (; at >= line && top - at <= ExactWalk; --at)
        y -= last = heightOf(at);
    return y - static_cast<qreal>(at - line + 1) * last;
}

bool BandLog::isFollowing() const
{
    return scrollBar->value() >= scrollBar->maximum() && !hasSelection();
}

// ---- New blocks, and blocks the history let go ----------------------------------------------

void BandLog::blockAdded()
{
    const bool following = isFollowing();
    if (history.first() != keptFrom)
        dropGoneLines();
    if (held)
        return;
    const std::int64_t firstNew = logText.isEmpty() ? 0 : logText.lineCount();
    const bool wasEmpty = logText.isEmpty();
    const std::int64_t offset = QAccessible::isActive() ? logText.characterCount() : 0;
    {
        // A screen reader hears the new lines once (below), not the scroll bar that moves along
        // with them.
        const AccessibilityGate::Hold quiet;
        const QScopedValueRollback taking(takingBlock, true);  // its move may wait for the frame
        // The range grows with the new lines, then the value follows it: one look to judge.
        const LogScrollBar::Batch barChange(*scrollBar);
        // A caret at the very end goes on with it; a selection stays as it was.
        const bool caretAtEnd = !hasSelection() && caretAt == logText.end();
        if (logText.takeNew() == 0)
            return;
        // The last page's new lines are laid out now, as the text view lays them out to work out
        // its range: a line wider than any before widens what the view can be scrolled across.
        const std::int64_t count = logText.lineCount();
        const std::int64_t before = firstNew;  // the lines there were
        for (std::int64_t line = std::max(firstNew, count - scrollBar->pageStep() - 1); line < count; ++line)
            if (const auto level = logText.levelOf(line); !level || !layouts.hasLevel(*level))
                layoutOf(line);
        if (caretAtEnd) {
            updateCaret();
            caretAt = anchorAt = logText.end();
            updateCaret();
        }
        adjustScrollBars();
        const std::int64_t newTop = following ? scrollBar->maximum() : top;
        if (newTop != top && showsTheSame(top, before, newTop)) {
            // The view moves on to lines that look as those it showed (a silent room logs zeros):
            // what is on screen stays as it is, and nothing is drawn.
            const QSignalBlocker quiet(scrollBar);
            scrollBar->setValue(static_cast<int>(newTop));
            top = newTop;
        } else {
            setTopLine(newTop);
            if (scrollWaiting != 0)
                linesWaitingFrom = std::min(linesWaitingFrom.value_or(firstNew), firstNew);
            else
                updateLines(firstNew, logText.lineCount());
        }
    }
    if (QAccessible::isActive())
        announceInserted(offset,
                         (wasEmpty ? QString() : QStringLiteral("\n")) + logText.text({firstNew, 0}, logText.end()));
}

// Whether the view with `to` as its first line shows what it showed with `from` when the text had
// `before` lines: every line in it the same level at the same height, no typed line, caret or
// selection among them, both off the top margin, nothing scrolled across.
bool BandLog::showsTheSame(std::int64_t from, std::int64_t before, std::int64_t to) const
{
    if (from == 0 || to == 0 || caretShown || hasSelection() || horizontalScrollBar()->value() != 0)
        return false;
    const qreal height = layouts.levelHeight();
    const auto inView = static_cast<std::int64_t>(viewport()->height() / height) + 2;
    const std::int64_t count = logText.lineCount();
    for (std::int64_t i = 0; i < inView; ++i) {
        const std::int64_t was = from + i;
        const std::int64_t is = to + i;
        if (was >= before || is >= count)
            return was >= before && is >= count;  // below the last line, both blank
        if (logText.isTyped(was) || logText.isTyped(is) || logText.levelOf(was) != logText.levelOf(is))
            return false;
    }
    return true;
}

void BandLog::dropGoneLines()
{
    keptFrom = history.first();
    const std::int64_t before = logText.characterCount();
    const auto dropped = logText.dropGone();
    if (dropped.empty())
        return;
    top = LogText::afterDropping({top, 0}, dropped).line;
    caretAt = logText.clamped(LogText::afterDropping(caretAt, dropped));
    anchorAt = logText.clamped(LogText::afterDropping(anchorAt, dropped));
    caretX.reset();
    {
        const AccessibilityGate::Hold quiet;  // told once, below
        adjustScrollBars();
    }
    updateView();
    if (QAccessible::isActive()) {
        // The text's oldest lines went; told as characters taken from its start.
        QAccessibleTextRemoveEvent removed(this, 0, QString(before - logText.characterCount(), u' '));
        QAccessible::updateAccessibility(&removed);
    }
}

void BandLog::setHeld(bool hold)
{
    if (hold == held)
        return;
    held = hold;
    if (!held)
        blockAdded();
}

void BandLog::announceInserted(std::int64_t offset, const QString& text)
{
    QAccessibleTextInsertEvent added(this, static_cast<int>(offset), text);
    QAccessible::updateAccessibility(&added);
}

// ---- Scrolling, as the text view scrolls ---------------------------------------------------

// The range counts lines: the first line in view is the value, and the maximum leaves the last
// page's worth of lines that fit whole above the bottom margin. Until the log is shown its size
// is not known: then the last line may be the first in view, so that a view that follows the
// newest line still does once the range is known.
void BandLog::adjustScrollBars()
{
    const std::int64_t count = logText.lineCount();
    std::int64_t fromBottom = 0;
    std::int64_t maximumLine = count - 1;
    if (isVisible()) {
        const qreal visible = viewport()->height() - LineLayouts::Margin - 1;
        const bool typed = logText.hasTyped();
        const qreal levelHeight = layouts.levelHeight();
        qreal y = 0;
        for (std::int64_t line = count - 1; line >= 0; --line) {
            y += (typed ? heightOf(line) : levelHeight) + (line == count - 1 ? LineLayouts::Margin : 0);
            if (y > visible)
                break;
            ++fromBottom;
        }
        maximumLine = count - fromBottom;
    } else if (const int spacing = fontMetrics().lineSpacing(); spacing > 0) {
        fromBottom = viewport()->height() / spacing;
    }
    const auto maximum = static_cast<int>(std::max<std::int64_t>(0, maximumLine));
    {
        const QSignalBlocker quiet(scrollBar);
        scrollBar->setRange(0, maximum);
        scrollBar->setPageStep(static_cast<int>(fromBottom));
        scrollBar->setValue(static_cast<int>(top));
    }
    adjustWidth();
    setTopLine(scrollBar->value());
}

// The view can be scrolled across as far as the widest line laid out reaches past it.
void BandLog::adjustWidth()
{
    QScrollBar* across = horizontalScrollBar();
    across->setRange(0, static_cast<int>(layouts.widest()) - viewport()->width());
    across->setPageStep(viewport()->width());
}

void BandLog::setTopLine(std::int64_t line, bool force)
{
    line = std::clamp<std::int64_t>(line, 0, scrollBar->maximum());
    {
        const QSignalBlocker quiet(scrollBar);
        scrollBar->setValue(static_cast<int>(line));
    }
    if (line == top && !force)
        return;
    const qreal movedBy = (line == 0 ? LineLayouts::Margin : 0) - lineTop(line);
    top = line;
    if (!viewport()->updatesEnabled() || !viewport()->isVisible())
        return;
    if (const int dy = static_cast<int>(movedBy); dy != 0)
        scrollView(dy);
    else
        updateView();
}

void BandLog::scrollContentsBy(int dx, int)
{
    if (dx != 0 && viewport()->isVisible()) {
        scrollWaitingNow();
        viewport()->scroll(dx, 0);
    }
    setTopLine(scrollBar->value());
}

void BandLog::setFrameClock(FrameClock* clock)
{
    scrollWaitingNow();
    frames = clock;
}

// The view's pixels move by `dy` rows: at once, or with the next frame while the window is
// painted at frames and the move comes with a new block.
void BandLog::scrollView(int dy)
{
    if (!frames || !takingBlock) {
        scrollWaitingNow();
        viewport()->scroll(0, dy);
        return;
    }
    scrollWaiting += dy;
    if (!frameAsked) {
        frameAsked = true;
        frames->schedule(this, this);
    }
}

// A repaint asked for in the view as it is now comes after the move still waiting for the frame.
void BandLog::scrollWaitingNow()
{
    const int dy = std::exchange(scrollWaiting, 0);
    const std::optional<std::int64_t> from = std::exchange(linesWaitingFrom, std::nullopt);
    if (dy != 0 && viewport()->isVisible())
        viewport()->scroll(0, dy);
    if (from)
        updateLines(*from, logText.lineCount());
}

void BandLog::drawFrame()
{
    frameAsked = false;
    scrollWaitingNow();
}

void BandLog::updateView()
{
    scrollWaitingNow();
    viewport()->update();
}

void BandLog::ensureLineVisible(std::int64_t line)
{
    const qreal height = viewport()->height();
    const qreal lineTopInContent = lineTop(line) - topMargin();
    const qreal lineHeight = layoutOf(line)->lineAt(0).height();
    if (lineTopInContent + lineHeight >= height - topMargin()) {
        // Scrolled so that the line's bottom is in view, with as many lines above it as fit.
        qreal h = lineHeight;
        std::int64_t first = line;
        std::int64_t previous = line;
        while (h < height && first > 0) {
            previous = first;
            --first;
            h += heightOf(first);
        }
        if (h + (first == 0 ? LineLayouts::Margin : 0) > height)
            first = previous;
        setTopLine(first);
    } else if (lineTopInContent < -topMargin()) {
        setTopLine(line);
    }
}

void BandLog::ensureCaretVisible()
{
    const QRect visible = viewport()->rect();
    QRect caret = caretRect();
    if (caret.top() < visible.top() || caret.bottom() > visible.bottom()) {
        ensureLineVisible(caretAt.line);
        caret = caretRect();
    }
    adjustWidth();
    if (caret.left() < visible.left() || caret.right() > visible.right())
        horizontalScrollBar()->setValue(caret.center().x() + horizontalScrollBar()->value() - visible.width() / 2);
}

// ---- Painting, as the text view paints ------------------------------------------------------

void BandLog::paintEvent(QPaintEvent* event)
{
    if (scrollWaiting != 0 || linesWaitingFrom) {
        // Painted before the frame came (shown again, or grabbed): the pixels waiting to be
        // moved cannot be moved from inside a paint, so all of the view is painted anew instead.
        scrollWaiting = 0;
        linesWaitingFrom.reset();
        viewport()->update();
    }
    QPainter painter(viewport());
    const QRect viewRect = viewport()->rect();
    const qreal left = -horizontalScrollBar()->value();
    QRect dirty = event->rect();

    // The lines in view that need painting, laid out first: the widest line laid out counts for
    // the right edge below.
    struct Shown {
        std::int64_t line;
        qreal y;
        LineLayouts::Layout layout;
    };
    std::vector<Shown> shown;
    const std::int64_t count = logText.lineCount();
    qreal y = topMargin();
    for (std::int64_t line = top; line < count; ++line) {
        const qreal height = heightOf(line) + (line == count - 1 ? LineLayouts::Margin : 0);
        if (y + height >= dirty.top() && y <= dirty.bottom())
            shown.push_back({line, y, layoutOf(line)});
        y += height;
        if (y > viewRect.height())
            break;
    }

    // Selections and the caret are kept clear of the right margin.
    const int maxX =
        static_cast<int>(left + std::max<qreal>(viewRect.width(), layouts.widest()) - LineLayouts::Margin + caretWidth);
    dirty.setRight(std::min(dirty.right(), maxX));
    painter.setClipRect(dirty);
    painter.setBrushOrigin(QPointF(left, topMargin()));
    painter.setPen(palette().text().color());

    QTextLayout::FormatRange selected;
    const LogPlace from = std::min(caretAt, anchorAt);
    const LogPlace to = std::max(caretAt, anchorAt);
    if (hasSelection()) {
        const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
        selected.format.setBackground(palette().brush(group, QPalette::Highlight));
        selected.format.setForeground(palette().brush(group, QPalette::HighlightedText));
        QStyleOption option;
        option.initFrom(viewport());
        if (style()->styleHint(QStyle::SH_RichText_FullWidthSelection, &option, viewport()))
            selected.format.setProperty(QTextFormat::FullWidthSelection, true);
    }

    for (const Shown& line : shown) {
        const QPointF at(left, line.y);
        QList<QTextLayout::FormatRange> selections;
        if (hasSelection() && from.line <= line.line && to.line >= line.line) {
            // As the text view gives a line its part of the selection: a line end counts as a
            // character, and a selection that goes on past it covers it.
            const std::int64_t length = line.layout->text().size();
            const std::int64_t start = from.line < line.line ? -1 : from.column;
            const std::int64_t end = to.line > line.line ? length + 1 : to.column;
            if (end > start) {
                selected.start = static_cast<int>(start);
                selected.length = static_cast<int>(end - start);
                selections.append(selected);
            }
        }
        line.layout->draw(&painter, at, selections, dirty);
        if (caretOn && caretShown && caretAt.line == line.line)
            line.layout->drawCursor(&painter, at, static_cast<int>(caretAt.column), caretWidth);
    }
}

void BandLog::updateLines(std::int64_t from, std::int64_t to)
{
    scrollWaitingNow();
    from = std::max(from, top);
    const int height = viewport()->height();
    qreal y = lineTop(from);
    for (std::int64_t line = from; line < to && y <= height; ++line) {
        const qreal h = heightOf(line);
        viewport()->update(QRectF(0, y - 1, viewport()->width(), h + 2).toAlignedRect());
        y += h;
    }
}

// Only a caret that is drawn has anything to repaint.
void BandLog::updateCaret()
{
    if (caretShown && caretAt.line >= top)
        updateLines(caretAt.line, caretAt.line + 1);
}

void BandLog::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    adjustScrollBars();
}

void BandLog::showEvent(QShowEvent* event)
{
    QAbstractScrollArea::showEvent(event);
    adjustScrollBars();
}

void BandLog::changeEvent(QEvent* event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange) {
        layouts.setFont(font());
        adjustScrollBars();
        updateView();
    }
}

void BandLog::setCursorWidth(int width)
{
    caretWidth = width;
    updateCaret();
}

// ---- The caret and the selection -----------------------------------------------------------

QRect BandLog::caretRect() const
{
    const LineLayouts::Layout layout = layoutOf(caretAt.line);  // held while its line is read
    const QTextLine line = layout->lineAt(0);
    const qreal x = line.cursorToX(static_cast<int>(caretAt.column));
    QRect rect = QRectF(x, lineTop(caretAt.line) - topMargin(), caretWidth, line.height()).toRect();
    rect.translate(-horizontalScrollBar()->value(), static_cast<int>(topMargin()));
    return rect;
}

QRect BandLog::characterRect(LogPlace place) const
{
    place = logText.clamped(place);
    const LineLayouts::Layout layout = layoutOf(place.line);
    const QTextLine line = layout->lineAt(0);
    const qreal x = line.cursorToX(static_cast<int>(place.column));
    const qreal next = place.column < logText.lineLength(place.line)
                           ? line.cursorToX(static_cast<int>(place.column + 1))
                           : x + QFontMetricsF(font()).horizontalAdvance(u' ');
    return QRectF(x - horizontalScrollBar()->value(), lineTop(place.line), next - x, line.height()).toAlignedRect();
}

LogPlace BandLog::placeAt(const QPoint& point) const
{
    // Found as the text view finds it: the line whose height holds the point, then the
    // character nearest to it on that line.
    const qreal y = point.y() - topMargin();
    const std::int64_t count = logText.lineCount();
    auto blockHeight = [&](std::int64_t line) {
        return heightOf(line) + (line == count - 1 ? LineLayouts::Margin : 0);
    };
    std::int64_t line = std::min(top, count - 1);
    qreal lineY = 0;
    qreal height = blockHeight(line);
    while (line + 1 < count && lineY + height <= y) {
        lineY += height;
        ++line;
        height = blockHeight(line);
    }
    while (line > 0 && lineY > y) {
        --line;
        height = blockHeight(line);
        lineY -= height;
    }
    const LineLayouts::Layout layout = layoutOf(line);
    const QTextLine textLine = layout->lineAt(0);
    const qreal within = y - lineY;
    if (within < 0)
        return {line, 0};
    if (textLine.height() <= within)
        return {line, logText.lineLength(line)};
    const int column =
        textLine.xToCursor(point.x() + horizontalScrollBar()->value(), QTextLine::CursorBetweenCharacters);
    return logText.clamped({line, column});
}

QString BandLog::selectedText() const
{
    return logText.text(std::min(caretAt, anchorAt), std::max(caretAt, anchorAt));
}

void BandLog::setCaret(LogPlace place, std::optional<LogPlace> anchor)
{
    const LogPlace oldCaret = caretAt;
    const LogPlace oldAnchor = anchorAt;
    caretAt = logText.clamped(place);
    anchorAt = anchor ? logText.clamped(*anchor) : caretAt;
    caretX.reset();
    caretOn = caretShown;
    ensureCaretVisible();
    caretMoved(oldCaret, oldAnchor);
}

void BandLog::moveCaret(LogPlace place, bool keepAnchor)
{
    const LogPlace oldCaret = caretAt;
    const LogPlace oldAnchor = anchorAt;
    caretAt = logText.clamped(place);
    if (!keepAnchor)
        anchorAt = caretAt;
    caretMoved(oldCaret, oldAnchor);
}

// Repaints what the move changed and tells of it: the two caret places, a selection's lines.
void BandLog::caretMoved(LogPlace oldCaret, LogPlace oldAnchor)
{
    if (oldCaret == caretAt && oldAnchor == anchorAt)
        return;
    pageCaretY.reset();
    if (oldCaret != oldAnchor || caretAt != anchorAt) {
        updateView();
    } else {
        updateLines(oldCaret.line, oldCaret.line + 1);
        updateCaret();
    }
    if (caretShown) {
        caretOn = true;
        blink.stop();
        if (const int flash = QGuiApplication::styleHints()->cursorFlashTime(); flash >= 2)
            blink.start(flash / 2, this);
    }
    if (QAccessible::isActive()) {
        if (oldCaret != caretAt) {
            QAccessibleTextCursorEvent moved(this, static_cast<int>(logText.offsetOf(caretAt)));
            QAccessible::updateAccessibility(&moved);
        }
        if (oldCaret != oldAnchor || caretAt != anchorAt) {
            QAccessibleTextSelectionEvent selection(this, static_cast<int>(logText.offsetOf(anchorAt)),
                                                    static_cast<int>(logText.offsetOf(caretAt)));
            QAccessible::updateAccessibility(&selection);
        }
    }
    if (oldCaret != caretAt)
        emit cursorPositionChanged();
    if (oldCaret != oldAnchor || caretAt != anchorAt)
        emit selectionChanged();
}

void BandLog::selectAll()
{
    const LogPlace oldCaret = caretAt;
    const LogPlace oldAnchor = anchorAt;
    anchorAt = {};
    caretAt = logText.end();
    caretMoved(oldCaret, oldAnchor);
}

QMimeData* BandLog::selectionAsMimeData() const
{
    auto* data = new QMimeData;
    data->setText(selectedText());
    return data;
}

void BandLog::copy() const
{
    if (hasSelection())
        QGuiApplication::clipboard()->setMimeData(selectionAsMimeData());
}

void BandLog::setClipboardSelection() const
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (hasSelection() && clipboard->supportsSelection())
        clipboard->setMimeData(selectionAsMimeData(), QClipboard::Selection);
}

// ---- Editing ---------------------------------------------------------------------------------

void BandLog::edit(LogPlace from, LogPlace to, const QString& typed)
{
    from = logText.clamped(from);
    to = logText.clamped(to);
    if (to < from)
        std::swap(from, to);
    if (from == to && typed.isEmpty())
        return;
    const std::int64_t offset = logText.offsetOf(from);
    const std::int64_t removed = logText.offsetOf(to) - offset;
    const LogPlace oldCaret = caretAt;
    const LogPlace oldAnchor = anchorAt;
    const LogPlace after = logText.replace(from, to, typed);
    caretAt = anchorAt = after;
    caretX.reset();
    {
        const AccessibilityGate::Hold quiet;  // told once, below
        adjustScrollBars();
    }
    updateView();
    if (QAccessible::isActive()) {
        const QString added = logText.text(from, after);
        if (removed == 0) {
            announceInserted(offset, added);
        } else if (added.isEmpty()) {
            QAccessibleTextRemoveEvent gone(this, static_cast<int>(offset), QString(removed, u' '));
            QAccessible::updateAccessibility(&gone);
        } else {
            QAccessibleTextUpdateEvent changed(this, static_cast<int>(offset), QString(removed, u' '), added);
            QAccessible::updateAccessibility(&changed);
        }
    }
    ensureCaretVisible();
    caretMoved(oldCaret, oldAnchor);
}

void BandLog::insertText(const QString& typed)
{
    edit(std::min(caretAt, anchorAt), std::max(caretAt, anchorAt), typed);
}

void BandLog::removeSelectedText()
{
    if (hasSelection())
        insertText(QString());
}

void BandLog::cut()
{
    if (!hasSelection())
        return;
    copy();
    removeSelectedText();
}

void BandLog::paste()
{
    if (const QMimeData* data = QGuiApplication::clipboard()->mimeData(); data && data->hasText())
        insertText(data->text());
}

QMenu* BandLog::createStandardContextMenu()
{
    // The entries, names and states of the text view's own menu; undo is not kept.
    auto* menu = new QMenu(this);
    auto accel = [](QKeySequence::StandardKey key) {
        return QCoreApplication::testAttribute(Qt::AA_DontShowShortcutsInContextMenus)
                   ? QString()
                   : u'\t' + QKeySequence(key).toString(QKeySequence::NativeText);
    };
    auto add = [&](const QString& text, const char* name, bool enabled, auto slot) {
        QAction* action = menu->addAction(text, this, slot);
        action->setEnabled(enabled);
        action->setObjectName(QString::fromLatin1(name));
        return action;
    };
    add(tr("&Undo") + accel(QKeySequence::Undo), "edit-undo", false, [] {});
    add(tr("&Redo") + accel(QKeySequence::Redo), "edit-redo", false, [] {});
    menu->addSeparator();
    add(tr("Cu&t") + accel(QKeySequence::Cut), "edit-cut", hasSelection(), [this] { cut(); });
    add(tr("&Copy") + accel(QKeySequence::Copy), "edit-copy", hasSelection(), [this] { copy(); });
    const QMimeData* clipboard = QGuiApplication::clipboard()->mimeData();
    add(tr("&Paste") + accel(QKeySequence::Paste), "edit-paste", clipboard && clipboard->hasText(),
        [this] { paste(); });
    add(tr("Delete"), "edit-delete", hasSelection(), [this] { removeSelectedText(); });
    menu->addSeparator();
    add(tr("Select All") + accel(QKeySequence::SelectAll), "select-all", !logText.isEmpty(), [this] {
        selectAll();
        setClipboardSelection();
    });
    return menu;
}

void BandLog::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = createStandardContextMenu();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// ---- The keyboard ----------------------------------------------------------------------------

bool BandLog::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        // Keys the log acts on itself go to it, not to a shortcut of the window's.
        auto* key = static_cast<QKeyEvent*>(event);
        if (isTyping(key) || keyMove(key) || key == QKeySequence::Copy || key == QKeySequence::Cut
            || key == QKeySequence::Paste || key == QKeySequence::SelectAll || key == QKeySequence::Delete
            || key == QKeySequence::Backspace || key == QKeySequence::Undo || key == QKeySequence::Redo
            || key == QKeySequence::DeleteStartOfWord || key == QKeySequence::DeleteEndOfWord
            || key == QKeySequence::DeleteEndOfLine || key == QKeySequence::InsertParagraphSeparator
            || key == QKeySequence::InsertLineSeparator || key == QKeySequence::MoveToNextPage
            || key == QKeySequence::MoveToPreviousPage || key == QKeySequence::SelectNextPage
            || key == QKeySequence::SelectPreviousPage) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

LogPlace BandLog::nextCharacter(LogPlace at) const
{
    const QString line = logText.line(at.line);
    if (at.column < line.size()) {
        qsizetype column = at.column + 1;
        if (column < line.size() && line[column - 1].isHighSurrogate() && line[column].isLowSurrogate())
            ++column;
        return {at.line, column};
    }
    return at.line + 1 < logText.lineCount() ? LogPlace{at.line + 1, 0} : at;
}

LogPlace BandLog::previousCharacter(LogPlace at) const
{
    if (at.column > 0) {
        const QString line = logText.line(at.line);
        qsizetype column = at.column - 1;
        if (column > 0 && line[column].isLowSurrogate() && line[column - 1].isHighSurrogate())
            --column;
        return {at.line, column};
    }
    return at.line > 0 ? LogPlace{at.line - 1, logText.lineLength(at.line - 1)} : at;
}

LogPlace BandLog::nextWord(LogPlace at) const
{
    const QString line = logText.line(at.line);
    if (at.column >= line.size())
        return nextCharacter(at);
    return {at.line, LogWords::nextWordEnd(line, at.column)};
}

LogPlace BandLog::previousWord(LogPlace at) const
{
    if (at.column == 0)
        return previousCharacter(at);
    return {at.line, LogWords::previousWordStart(logText.line(at.line), at.column)};
}

// Where a move takes the caret; `select` when it extends the selection.
LogPlace BandLog::moved(Move move, bool select)
{
    const LogPlace at = caretAt;
    switch (move) {
    case Move::NextCharacter:
        // Without Shift, a selection's end is where the caret goes (its start, going back).
        return hasSelection() && !select ? std::max(caretAt, anchorAt) : nextCharacter(at);
    case Move::PreviousCharacter:
        return hasSelection() && !select ? std::min(caretAt, anchorAt) : previousCharacter(at);
    case Move::NextWord:
        return nextWord(at);
    case Move::PreviousWord:
        return previousWord(at);
    case Move::StartOfLine:
        return {at.line, 0};
    case Move::EndOfLine:
        return {at.line, logText.lineLength(at.line)};
    case Move::Start:
        return {};
    case Move::End:
        return logText.end();
    case Move::NextLine:
        // On the last line, Shift with the arrow selects to the end.
        if (select && at.line + 1 >= logText.lineCount())
            return logText.end();
        return verticalMove(at, +1);
    case Move::PreviousLine:
        if (select && at.line == 0)
            return {};
        return verticalMove(at, -1);
    }
    return at;
}

// Up or down by lines, keeping the caret where it was across the line when the move began.
LogPlace BandLog::verticalMove(LogPlace from, std::int64_t lines)
{
    const std::int64_t to = from.line + lines;
    if (to < 0 || to >= logText.lineCount())
        return from;
    if (!caretX)
        caretX = layoutOf(from.line)->lineAt(0).cursorToX(static_cast<int>(from.column));
    const LineLayouts::Layout layout = layoutOf(to);
    const int column = layout->lineAt(0).xToCursor(*caretX);
    return logText.clamped({to, column});
}

void BandLog::pageUpDown(bool down, bool select)
{
    // A page as the text view turns one: the view moves on by the lines that fit whole (back by
    // a view's height), and the caret by lines until it is as high in the view as it was before
    // the first of the pages turned; at either end, it goes to the first or the last line.
    ensureCaretVisible();
    if (!pageCaretY)
        pageCaretY = caretRect().top();
    qreal lastY = *pageCaretY;
    const std::int64_t count = logText.lineCount();
    auto blockHeight = [&](std::int64_t line) {
        return heightOf(line) + (line == count - 1 ? LineLayouts::Margin : 0);
    };
    const qreal height = viewport()->height();
    if (down) {
        const qreal bottom = height - topMargin();
        std::int64_t line = top;
        qreal h = 0;
        bool atEnd = false;
        while (h + blockHeight(line) <= bottom) {
            if (line + 1 >= count) {
                atEnd = true;
                lastY = bottom;
                break;
            }
            h += blockHeight(line);
            ++line;
        }
        if (!atEnd)
            setTopLine(line);
    } else {
        const qreal visibleTop = -topMargin() - height;
        std::int64_t line = top;
        qreal h = 0;
        while (h >= visibleTop) {
            if (line == 0) {
                if (top == 0)
                    lastY = 0;
                break;
            }
            --line;
            h -= blockHeight(line);
        }
        if (!(0 >= visibleTop - h) && line + 1 < count && line + 1 != top)
            ++line;
        setTopLine(line);
    }
    lastY -= topMargin();  // from the view's top to the top line's
    LogPlace place = caretAt;
    const auto contentTop = [&](std::int64_t line) { return lineTop(line) - topMargin(); };
    for (;;) {
        const LogPlace next = verticalMove(place, down ? +1 : -1);
        if (next == place)
            break;
        place = next;
        if (down ? contentTop(place.line) >= lastY : contentTop(place.line) <= lastY)
            break;
    }
    const qreal keptY = *pageCaretY;
    moveCaret(place, select);
    ensureCaretVisible();
    pageCaretY = keptY;
    if (select)
        setClipboardSelection();
}

// The keys that change the text; false for any other.
bool BandLog::editKey(QKeyEvent* event)
{
    const LogPlace start = std::min(caretAt, anchorAt);
    const LogPlace end = std::max(caretAt, anchorAt);
    auto previousPlace = [&] { return previousCharacter(caretAt); };
    auto nextPlace = [&] { return nextCharacter(caretAt); };

    if ((event->key() == Qt::Key_Backspace && !(event->modifiers() & ~(Qt::ShiftModifier | Qt::GroupSwitchModifier)))
        || event == QKeySequence::Backspace) {
        edit(hasSelection() ? start : previousPlace(), hasSelection() ? end : caretAt, QString());
    } else if (event == QKeySequence::InsertParagraphSeparator || event == QKeySequence::InsertLineSeparator) {
        insertText(QStringLiteral("\n"));
    } else if (event == QKeySequence::Undo || event == QKeySequence::Redo) {
        // Nothing is kept to undo: an undo stack of every line would grow without end.
    } else if (event == QKeySequence::Cut) {
        cut();
    } else if (event == QKeySequence::Paste) {
        paste();
    } else if (event == QKeySequence::Delete) {
        edit(hasSelection() ? start : caretAt, hasSelection() ? end : nextPlace(), QString());
    } else if (event == QKeySequence::DeleteEndOfWord) {
        const QString line = logText.line(caretAt.line);
        edit(hasSelection() ? start : caretAt,
             hasSelection() ? end
                            : (caretAt.column >= line.size()
                                   ? nextPlace()
                                   : LogPlace{caretAt.line, LogWords::nextWordEnd(line, caretAt.column)}),
             QString());
    } else if (event == QKeySequence::DeleteStartOfWord) {
        const QString line = logText.line(caretAt.line);
        edit(hasSelection()
                 ? start
                 : (caretAt.column == 0 ? previousPlace()
                                        : LogPlace{caretAt.line, LogWords::previousWordStart(line, caretAt.column)}),
             hasSelection() ? end : caretAt, QString());
    } else if (event == QKeySequence::DeleteEndOfLine) {
        const std::int64_t length = logText.lineLength(caretAt.line);
        edit(caretAt, caretAt.column >= length ? nextPlace() : LogPlace{caretAt.line, length}, QString());
    } else if (isTyping(event)) {
        insertText(event->text());
    } else {
        return false;
    }
    return true;
}

void BandLog::keyPressEvent(QKeyEvent* event)
{
    if (event == QKeySequence::SelectAll) {
        selectAll();
        setClipboardSelection();
        event->accept();
        return;
    }
    if (event == QKeySequence::Copy) {
        copy();
        event->accept();
        return;
    }
    if (event == QKeySequence::MoveToNextPage || event == QKeySequence::SelectNextPage
        || event == QKeySequence::MoveToPreviousPage || event == QKeySequence::SelectPreviousPage) {
        pageUpDown(event == QKeySequence::MoveToNextPage || event == QKeySequence::SelectNextPage,
                   event == QKeySequence::SelectNextPage || event == QKeySequence::SelectPreviousPage);
        event->accept();
        return;
    }
    if (const KeyMove* move = keyMove(event)) {
        const bool vertical = move->move == Move::NextLine || move->move == Move::PreviousLine;
        if (!vertical)
            caretX.reset();
        moveCaret(moved(move->move, move->select), move->select);
        ensureCaretVisible();
        setClipboardSelection();
        event->accept();
        return;
    }
    if (editKey(event)) {
        setClipboardSelection();
        event->accept();
        return;
    }
    event->ignore();
}

void BandLog::inputMethodEvent(QInputMethodEvent* event)
{
    if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
        LogPlace from = std::min(caretAt, anchorAt);
        LogPlace to = std::max(caretAt, anchorAt);
        if (event->replacementLength() > 0) {
            from = logText.clamped({from.line, from.column + event->replacementStart()});
            to = logText.clamped({from.line, from.column + event->replacementLength()});
        }
        edit(from, to, event->commitString());
    }
    event->accept();
}

QVariant BandLog::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
        return caretRect().translated(viewport()->pos());
    case Qt::ImHints:
        return static_cast<int>(inputMethodHints());
    case Qt::ImSurroundingText:
        return logText.line(caretAt.line);
    case Qt::ImCursorPosition:
        return static_cast<int>(caretAt.column);
    case Qt::ImAnchorPosition:
        return static_cast<int>(anchorAt.line == caretAt.line ? anchorAt.column : caretAt.column);
    case Qt::ImCurrentSelection:
        return anchorAt.line == caretAt.line ? selectedText() : QString();
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// ---- The mouse -------------------------------------------------------------------------------

void BandLog::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    const LogPlace place = placeAt(point);
    wordClicked.reset();
    if (tripleClick.isActive() && (point - tripleClickAt).manhattanLength() < QApplication::startDragDistance()) {
        // A third click: the whole line, its line end too.
        tripleClick.stop();
        const LogPlace lineEnd{place.line, logText.lineLength(place.line)};
        const LogPlace next = place.line + 1 < logText.lineCount() ? LogPlace{place.line + 1, 0} : lineEnd;
        anchorAt = {place.line, 0};
        moveCaret(next, true);
    } else {
        moveCaret(place, event->modifiers() & Qt::ShiftModifier);
    }
    caretX.reset();
    mouseSelecting = true;
    ensureCaretVisible();
    event->accept();
}

void BandLog::mouseMoveEvent(QMouseEvent* event)
{
    if (!mouseSelecting || !(event->buttons() & Qt::LeftButton))
        return;
    const QPoint point = event->position().toPoint();
    LogPlace place = placeAt(point);
    if (wordClicked) {
        // Extended by whole words, keeping the word double-clicked.
        const auto [start, end] = LogWords::wordAt(logText.line(place.line), place.column);
        if (place < wordClicked->first) {
            anchorAt = wordClicked->second;
            place = {place.line, start};
        } else {
            anchorAt = wordClicked->first;
            place = std::max(LogPlace{place.line, end}, wordClicked->second);
        }
    }
    moveCaret(place, true);
    if (viewport()->rect().contains(point))
        autoScroll.stop();
    else if (!autoScroll.isActive())
        autoScroll.start(AutoScrollStartMs, this);
}

void BandLog::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        mouseSelecting = false;
        if (autoScroll.isActive()) {
            autoScroll.stop();
            ensureCaretVisible();
        }
        setClipboardSelection();
    } else if (event->button() == Qt::MiddleButton && QGuiApplication::clipboard()->supportsSelection()) {
        // Pasting what is selected anywhere on the desktop, at the click.
        moveCaret(placeAt(event->position().toPoint()), false);
        if (const QMimeData* data = QGuiApplication::clipboard()->mimeData(QClipboard::Selection);
            data && data->hasText())
            insertText(data->text());
    }
    event->accept();
}

void BandLog::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    const QPoint point = event->position().toPoint();
    const LogPlace place = placeAt(point);
    const auto [start, end] = LogWords::wordAt(logText.line(place.line), place.column);
    wordClicked = std::pair{LogPlace{place.line, start}, LogPlace{place.line, end}};
    anchorAt = wordClicked->first;
    moveCaret(wordClicked->second, true);
    mouseSelecting = true;
    tripleClickAt = point;
    tripleClick.start(QApplication::doubleClickInterval(), this);
    setClipboardSelection();
    event->accept();
}

void BandLog::timerEvent(QTimerEvent* event)
{
    if (event->timerId() == blink.timerId()) {
        caretOn = !caretOn;
        updateCaret();
        return;
    }
    if (event->timerId() == tripleClick.timerId()) {
        tripleClick.stop();
        return;
    }
    if (event->timerId() == autoScroll.timerId()) {
        // A drag past the edge goes on selecting, faster the further the pointer is.
        const QRect visible = viewport()->rect();
        const QPoint point = viewport()->mapFromGlobal(QCursor::pos());
        const int deltaY = std::max(point.y() - visible.top(), visible.bottom() - point.y()) - visible.height();
        if (deltaY >= 0) {
            const int delta = std::max(deltaY, 7);
            autoScroll.start(4900 / (delta * delta), this);
            scrollBar->triggerAction(point.y() < visible.center().y() ? QAbstractSlider::SliderSingleStepSub
                                                                      : QAbstractSlider::SliderSingleStepAdd);
        }
        moveCaret(placeAt(point), true);
        return;
    }
    QAbstractScrollArea::timerEvent(event);
}

// ---- The focus --------------------------------------------------------------------------------

void BandLog::setCaretShown(bool shown)
{
    caretShown = shown;
    caretOn = shown;
    blink.stop();
    if (shown) {
        if (const int flash = QGuiApplication::styleHints()->cursorFlashTime(); flash >= 2)
            blink.start(flash / 2, this);
    }
    if (caretAt.line >= top)
        updateLines(caretAt.line, caretAt.line + 1);  // drawn or taken away
}

void BandLog::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    setCaretShown(true);
    if (hasSelection())
        updateView();  // the selection in the colours of a focused view
}

void BandLog::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    setCaretShown(false);
    mouseSelecting = false;
    autoScroll.stop();
    if (hasSelection())
        updateView();
}
