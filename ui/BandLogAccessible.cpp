/*
 * Lets assistive tools read and edit a BandLog through Qt's accessibility interfaces.
 * registerFactory installs a function that Qt asks for an interface when it meets a log. The
 * methods here keep no copy of text, caret or selection: they ask the widget each time. Qt speaks
 * in character offsets and the log in LogPlace, so calls convert with LogText's placeAt on the way
 * in and offsetOf on the way out. Reading by unit goes through boundaries, and changes to the text
 * go through replaceText.
 */
#include "BandLogAccessible.h"

#include "BandLog.h"
#include "LogWords.h"

#include <QScrollBar>

#include <algorithm>

namespace {

QAccessibleInterface* createForBandLog(const QString& className, QObject* object)
{
    // Qt tries the class names up an object's inheritance chain, so a subclass of BandLog matches
    // here as well. The name match is what makes the static_cast below valid.
    if (className == QLatin1String(BandLog::staticMetaObject.className()) && object && object->isWidgetType())
        return new BandLogAccessible(static_cast<BandLog*>(object));
    // Null tells Qt to go on to other factories.
    return nullptr;
}

}  // namespace

BandLogAccessible::BandLogAccessible(BandLog* log) : QAccessibleWidget(log, QAccessible::EditableText) {}

void BandLogAccessible::registerFactory()
{
    // The initialiser of a static local runs on the first call only, so later calls do nothing.
    static const bool registered = [] {
        QAccessible::installFactory(createForBandLog);
        return true;
    }();
    (void)registered;
}

BandLog* BandLogAccessible::log() const
{
    return static_cast<BandLog*>(widget());
}

QString BandLogAccessible::text(QAccessible::Text t) const
{
    if (t == QAccessible::Value)
        return log()->toPlainText();
    return QAccessibleWidget::text(t);
}

void BandLogAccessible::setText(QAccessible::Text t, const QString& text)
{
    if (t != QAccessible::Value) {
        QAccessibleWidget::setText(t, text);
        return;
    }
    // The whole text is the range 0 to characterCount(), so setting the value is one replacement.
    replaceText(0, characterCount(), text);
}

QAccessible::State BandLogAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.selectableText = true;
    state.multiLine = true;
    state.editable = true;
    return state;
}

// The caller casts the void pointer straight back to the interface type, so each cast must first
// pick the matching base subobject; returning a plain `this` could give the wrong address.
void* BandLogAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

// The caret may stand before the anchor after a backward selection, so the two are put in order:
// caret 2 and anchor 5 give 2 and 5. With no selection, or an index other than 0, both offsets are
// 0.
void BandLogAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = 0;
    if (selectionIndex != 0 || !log()->hasSelection())
        return;
    const LogText& text = log()->text();
    *startOffset = static_cast<int>(text.offsetOf(std::min(log()->caret(), log()->anchor())));
    *endOffset = static_cast<int>(text.offsetOf(std::max(log()->caret(), log()->anchor())));
}

int BandLogAccessible::selectionCount() const
{
    return log()->hasSelection() ? 1 : 0;
}

void BandLogAccessible::addSelection(int startOffset, int endOffset)
{
    setSelection(0, startOffset, endOffset);
}

void BandLogAccessible::removeSelection(int selectionIndex)
{
    // Setting the caret where it already is, without an anchor, drops the selection and leaves the
    // caret in place.
    if (selectionIndex == 0)
        log()->setCaret(log()->caret());
}

void BandLogAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    if (selectionIndex != 0)
        return;
    const LogText& text = log()->text();
    // The end becomes the caret and the start the anchor: offsets 2 and 5 leave the caret at 5.
    log()->setCaret(text.placeAt(endOffset), text.placeAt(startOffset));
}

int BandLogAccessible::cursorPosition() const
{
    return static_cast<int>(log()->text().offsetOf(log()->caret()));
}

void BandLogAccessible::setCursorPosition(int position)
{
    log()->setCaret(log()->text().placeAt(position));
}

QString BandLogAccessible::text(int startOffset, int endOffset) const
{
    const LogText& text = log()->text();
    return text.text(text.placeAt(startOffset), text.placeAt(endOffset));
}

std::pair<int, int> BandLogAccessible::boundaries(int offset, QAccessible::TextBoundaryType boundaryType) const
{
    const LogText& text = log()->text();
    const int count = characterCount();
    // textBeforeOffset passes the start of a unit less one, which is -1 at the start of the text.
    offset = std::clamp(offset, 0, count);
    const LogPlace place = text.placeAt(offset);
    // Turns a column of the line at `place` into an offset in the whole text.
    auto at = [&](std::int64_t column) { return static_cast<int>(text.offsetOf({place.line, column})); };
    switch (boundaryType) {
    case QAccessible::CharBoundary:
        // At the very end both are `count`, an empty range.
        return {offset, std::min(offset + 1, count)};
    case QAccessible::WordBoundary: {
        // Words are looked up within one line, so the result is in columns and needs `at`.
        const auto [start, end] = LogWords::wordAt(text.line(place.line), place.column);
        return {at(start), at(end)};
    }
    case QAccessible::SentenceBoundary:
    case QAccessible::ParagraphBoundary:
    case QAccessible::LineBoundary:
        // Sentence and paragraph mean the line here. A line of 3 characters starting at offset 10
        // gives 10 and 13.
        return {at(0), at(text.lineLength(place.line))};
    case QAccessible::NoBoundary:
        break;
    }
    return {0, count};
}

QString BandLogAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                            int* endOffset) const
{
    // The inner call finds the unit at `offset`, and the character just before its start lies in
    // the unit wanted. By character, offset 5 gives 5 to 6, then 4, hence 4 to 5.
    const auto [start, end] = boundaries(boundaries(offset, boundaryType).first - 1, boundaryType);
    *startOffset = start;
    *endOffset = end;
    return text(start, end);
}

QString BandLogAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                           int* endOffset) const
{
    // By character, offset 5 in a text of 10 gives 5 to 6, and the second lookup at 6 gives 6 to
    // 7.
    const auto [start, end] = boundaries(boundaries(offset, boundaryType).second, boundaryType);
    *startOffset = start;
    *endOffset = end;
    return text(start, end);
}

QString BandLogAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                        int* endOffset) const
{
    const auto [start, end] = boundaries(offset, boundaryType);
    *startOffset = start;
    *endOffset = end;
    return text(start, end);
}

int BandLogAccessible::characterCount() const
{
    return static_cast<int>(log()->text().characterCount());
}

QRect BandLogAccessible::characterRect(int offset) const
{
    // The log answers in viewport coordinates while Qt expects screen ones; only the corner needs
    // mapping, as the size stays the same.
    const QRect rect = log()->characterRect(log()->text().placeAt(offset));
    return QRect(log()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
}

int BandLogAccessible::offsetAtPoint(const QPoint& point) const
{
    BandLog* view = log();
    const QPoint inView = view->viewport()->mapFromGlobal(point);
    // A point outside the viewport, over the scroll bar for instance, is on no character.
    if (!view->viewport()->rect().contains(inView))
        return -1;
    return static_cast<int>(view->text().offsetOf(view->placeAt(inView)));
}

void BandLogAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    (void)startIndex;
    (void)endIndex;  // the text view does not scroll for a screen reader either
}

QString BandLogAccessible::attributes(int offset, int* startOffset, int* endOffset) const
{
    // One font and colour throughout: no stretch has attributes of its own.
    (void)offset;
    *startOffset = 0;
    *endOffset = characterCount();
    return {};
}

void BandLogAccessible::deleteText(int startOffset, int endOffset)
{
    replaceText(startOffset, endOffset, QString());
}

void BandLogAccessible::insertText(int offset, const QString& text)
{
    replaceText(offset, offset, text);
}

// insertText takes no position and works at the caret, so the range has to be selected first.
// Equal offsets select nothing and make a pure insertion; an empty `text` makes a deletion. The
// user's earlier caret and selection are not restored.
void BandLogAccessible::replaceText(int startOffset, int endOffset, const QString& text)
{
    const LogText& logText = log()->text();
    log()->setCaret(logText.placeAt(endOffset), logText.placeAt(startOffset));
    log()->insertText(text);
}
