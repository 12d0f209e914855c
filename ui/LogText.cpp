/*
 * Holds a log's text as a list of pieces: runs of consecutive blocks, whose digits are read from
 * the history on demand, and typed lines, stored as they are. Two parallel tables give the line
 * and the character each piece starts at, so places are found by binary search; the character
 * table is filled only when needed. Edits split pieces at line borders and put typed lines between
 * them, takeNew appends the history's new blocks, and dropGone removes those it has let go. No
 * pieces at all stands for the empty text, which still counts as one line.
 */
#include "LogText.h"

#include "LevelHistory.h"

#include <algorithm>
#include <charconv>

namespace {

void appendLevel(QString& text, std::int32_t level)
{
    // The longest value, -2147483648, takes 11 characters, so to_chars cannot run out of room. It
    // writes no terminator; the length comes from the returned pointer.
    char digits[12];
    const auto written = std::to_chars(digits, digits + sizeof digits, level);
    text.append(QLatin1StringView(digits, written.ptr - digits));
}

std::int64_t levelLength(std::int32_t level)
{
    char digits[12];
    return std::to_chars(digits, digits + sizeof digits, level).ptr - digits;
}

// Every way of ending a line the user may type or paste, as one.
QString withPlainLineEnds(const QString& typed)
{
    QString plain = typed;
    // Pairs go first: the loop below would otherwise turn "a\r\nb" into three lines instead of
    // two.
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QChar& c : plain)
        if (c == u'\r' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = u'\n';
    return plain;
}

}  // namespace

// Taking starts at the history's present end, so blocks logged before this log existed do not
// appear in it.
LogText::LogText(const LevelHistory& history, int band) : history(history), band(band), taken(history.end()) {}

std::int64_t LogText::lineCount() const
{
    return pieces.empty() ? 1 : firstLines.back() + pieces.back().lines();
}

LogText::Found LogText::find(std::int64_t line) const
{
    const auto after = std::upper_bound(firstLines.begin(), firstLines.end(), line);
    const auto piece = static_cast<std::size_t>(std::max<std::ptrdiff_t>(after - firstLines.begin() - 1, 0));
    return {piece, line - firstLines[piece]};
}

QString LogText::line(std::int64_t number) const
{
    if (pieces.empty() || number < 0 || number >= lineCount())
        return {};
    const Found found = find(number);
    const Piece& piece = pieces[found.piece];
    if (!piece.isRun())
        return piece.typed[found.within];
    QString text;
    appendLevel(text, history.level(piece.first + static_cast<std::uint64_t>(found.within), band));
    return text;
}

std::int64_t LogText::lineLength(std::int64_t number) const
{
    if (pieces.empty() || number < 0 || number >= lineCount())
        return 0;
    const Found found = find(number);
    const Piece& piece = pieces[found.piece];
    if (!piece.isRun())
        return piece.typed[found.within].size();
    return levelLength(history.level(piece.first + static_cast<std::uint64_t>(found.within), band));
}

std::optional<std::int32_t> LogText::levelOf(std::int64_t number) const
{
    if (pieces.empty() || number < 0 || number >= lineCount())
        return std::nullopt;
    const Found found = find(number);
    const Piece& piece = pieces[found.piece];
    if (!piece.isRun())
        return std::nullopt;
    return history.level(piece.first + static_cast<std::uint64_t>(found.within), band);
}

bool LogText::isTyped(std::int64_t number) const
{
    // The count of typed pieces spares the search in a log nobody has typed in.
    if (typedPieces == 0 || number < 0 || number >= lineCount())
        return false;
    return !pieces[find(number).piece].isRun();
}

LogPlace LogText::end() const
{
    const std::int64_t last = lineCount() - 1;
    return {last, lineLength(last)};
}

LogPlace LogText::clamped(LogPlace place) const
{
    // A line above the text gives its start and one below gives its end, whatever the column.
    if (place.line < 0)
        return {};
    if (place.line >= lineCount())
        return end();
    return {place.line, std::clamp<std::int64_t>(place.column, 0, lineLength(place.line))};
}

QString LogText::text(LogPlace from, LogPlace to) const
{
    from = clamped(from);
    to = clamped(to);
    if (to < from)
        std::swap(from, to);
    if (from.line == to.line)
        return line(from.line).mid(from.column, to.column - from.column);

    QString text;
    // Guesses four characters a line and caps the reservation at 2^26; a longer text still grows
    // as needed.
    text.reserve(static_cast<qsizetype>(std::min<std::int64_t>((to.line - from.line + 1) * 4, 1 << 26)));
    text += line(from.line).mid(from.column);
    std::int64_t number = from.line + 1;
    while (number < to.line) {
        // Whole lines, a piece at a time; a run's levels straight from the history.
        const Found found = find(number);
        const Piece& piece = pieces[found.piece];
        // Stops at the end of the piece or before the last line, which is cut at its column and
        // added separately. Searching once a piece keeps long runs quick.
        const std::int64_t stop = std::min(to.line, firstLines[found.piece] + piece.lines());
        for (std::int64_t within = found.within; number < stop; ++number, ++within) {
            text += u'\n';
            if (piece.isRun())
                appendLevel(text, history.level(piece.first + static_cast<std::uint64_t>(within), band));
            else
                text += piece.typed[within];
        }
    }
    text += u'\n';
    text += line(to.line).left(to.column);
    return text;
}

// Counts the first `lines` lines of a piece, each with one character for its line end. Offsets
// only work out if runs and typed lines are counted alike.
std::int64_t LogText::pieceCharacters(std::size_t index, std::int64_t lines) const
{
    const Piece& piece = pieces[index];
    if (piece.isRun())
        return static_cast<std::int64_t>(
            history.lineCharacters(band, piece.first, piece.first + static_cast<std::uint64_t>(lines)));
    std::int64_t count = 0;
    for (qsizetype i = 0; i < lines; ++i)
        count += piece.typed[i].size() + 1;
    return count;
}

void LogText::countCharacters() const
{
    if (charactersCounted)
        return;
    firstCharacters.resize(pieces.size());
    std::int64_t count = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        firstCharacters[i] = count;
        // The last piece's length is in no entry of the table, which is why takeNew can lengthen
        // it without a recount.
        if (i + 1 < pieces.size())
            count += pieceCharacters(i, pieces[i].lines());
    }
    charactersCounted = true;
}

std::int64_t LogText::characterCount() const
{
    if (pieces.empty())
        return 0;
    countCharacters();
    // The last line has no line end after it: "5" and "12" make 2 + 3 - 1 = 4 characters.
    return firstCharacters.back() + pieceCharacters(pieces.size() - 1, pieces.back().lines()) - 1;
}

std::int64_t LogText::offsetOf(LogPlace place) const
{
    place = clamped(place);
    if (pieces.empty())
        return 0;
    countCharacters();
    const Found found = find(place.line);
    return firstCharacters[found.piece] + pieceCharacters(found.piece, found.within) + place.column;
}

LogPlace LogText::placeAt(std::int64_t offset) const
{
    if (pieces.empty() || offset <= 0)
        return {};
    if (offset >= characterCount())
        return end();
    countCharacters();
    const auto after = std::upper_bound(firstCharacters.begin(), firstCharacters.end(), offset);
    const auto index = static_cast<std::size_t>(after - firstCharacters.begin() - 1);
    const Piece& piece = pieces[index];
    std::int64_t rest = offset - firstCharacters[index];
    std::int64_t within = 0;
    if (piece.isRun()) {
        const std::uint64_t block =
            history.blockAtCharacter(band, piece.first, piece.first + piece.count, static_cast<std::uint64_t>(rest));
        within = static_cast<std::int64_t>(block - piece.first);
        // Taking off the lines before the block leaves the column in its line.
        rest -= static_cast<std::int64_t>(history.lineCharacters(band, piece.first, block));
    } else {
        // An offset equal to the line's length stays on that line, after its last character. With
        // "ab" and "c", offset 2 is column 2 of the first line and offset 3 is column 0 of the
        // second.
        while (within + 1 < piece.typed.size() && rest > piece.typed[within].size()) {
            rest -= piece.typed[within].size() + 1;
            ++within;
        }
    }
    return {firstLines[index] + within, rest};
}

LogPlace LogText::replace(LogPlace from, LogPlace to, const QString& typed)
{
    from = clamped(from);
    to = clamped(to);
    if (to < from)
        std::swap(from, to);
    const QString prefix = line(from.line).left(from.column);
    const QString suffix = line(to.line).mid(to.column);
    // What stays of the first and last lines is joined to the typed text, so that whole lines are
    // replaced and levels touched become typed lines. Typing "a\nb" in the middle of "12" gives
    // "1a" and "b2", and the place returned is column 1 of the second, just after the typed text.
    const QStringList lines = (prefix + withPlainLineEnds(typed) + suffix).split(u'\n');
    replaceLines(from.line, to.line + 1, lines);
    return clamped({from.line + lines.size() - 1, lines.last().size() - suffix.size()});
}

std::size_t LogText::splitAt(std::int64_t line)
{
    if (line >= lineCount())
        return pieces.size();
    const Found found = find(line);
    if (found.within == 0)
        return found.piece;
    Piece& piece = pieces[found.piece];
    Piece rest;
    if (piece.isRun()) {
        const auto before = static_cast<std::uint64_t>(found.within);
        rest.first = piece.first + before;
        rest.count = piece.count - before;
        piece.count = before;
    } else {
        rest.typed = piece.typed.mid(found.within);
        piece.typed.resize(found.within);
    }
    // The insertion may move the pieces in memory, so `piece` must not be used after it.
    pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(found.piece + 1), std::move(rest));
    // replaceLines splits twice in a row, and the second search needs the new starts.
    renumber();
    return found.piece + 1;
}

void LogText::replaceLines(std::int64_t from, std::int64_t to, const QStringList& lines)
{
    if (!pieces.empty()) {
        const std::size_t start = splitAt(from);
        const std::size_t stop = splitAt(to);
        pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(start),
                     pieces.begin() + static_cast<std::ptrdiff_t>(stop));
        Piece added;
        added.typed = lines;
        auto at = pieces.insert(pieces.begin() + static_cast<std::ptrdiff_t>(start), std::move(added));
        // Typed lines beside typed lines are one piece.
        if (auto next = at + 1; next != pieces.end() && !next->isRun()) {
            at->typed += next->typed;
            at = pieces.erase(next) - 1;
        }
        // Joined to the piece before last of all, because that erases the new piece itself.
        if (at != pieces.begin() && !(at - 1)->isRun()) {
            (at - 1)->typed += at->typed;
            pieces.erase(at);
        }
    } else {
        Piece added;
        added.typed = lines;
        pieces.push_back(std::move(added));
    }
    if (pieces.size() == 1 && !pieces.front().isRun() && pieces.front().typed == QStringList{QString()})
        pieces.clear();  // nothing left: the empty text
    renumber();
}

// Rebuilds the starts after pieces were split, removed or merged; until then find works on stale
// numbers. The character table is only marked stale and is rebuilt on the next use.
void LogText::renumber()
{
    firstLines.resize(pieces.size());
    std::int64_t line = 0;
    typedPieces = 0;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        firstLines[i] = line;
        line += pieces[i].lines();
        typedPieces += pieces[i].isRun() ? 0 : 1;
    }
    charactersCounted = false;
}

std::int64_t LogText::takeNew()
{
    // Blocks the history let go before they were taken are skipped: with 100 next to take and 150
    // the oldest kept, lines go on from 150.
    const std::uint64_t from = std::max(taken, history.first());
    const std::uint64_t to = history.end();
    taken = to;
    if (from >= to)
        return 0;
    const std::uint64_t count = to - from;
    // After typed lines at the end, or a gap in the blocks, a new run has to begin instead.
    if (!pieces.empty() && pieces.back().isRun() && pieces.back().first + pieces.back().count == from) {
        pieces.back().count += count;  // the run the newest lines are in goes on
    } else {
        // Goes before the piece is added: lineCount pairs the last start with the last piece, so
        // the two must still match.
        firstLines.push_back(pieces.empty() ? 0 : lineCount());
        pieces.push_back({from, count, {}});
        charactersCounted = false;
    }
    return static_cast<std::int64_t>(count);
}

std::vector<LogText::Dropped> LogText::dropGone()
{
    std::vector<Dropped> dropped;
    const std::uint64_t kept = history.first();
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        Piece& piece = pieces[i];
        if (!piece.isRun() || piece.first >= kept)
            continue;
        // A run from block 90 with 20 blocks loses 10 when the history now starts at 100; one
        // wholly older loses all it has and is erased below. Typed lines stay.
        const std::uint64_t gone = std::min(piece.count, kept - piece.first);
        // The line is numbered as before this call dropped anything, which afterDropping relies
        // on.
        dropped.push_back({firstLines[i], static_cast<std::int64_t>(gone)});
        piece.first += gone;
        piece.count -= gone;
    }
    if (dropped.empty())
        return dropped;
    std::erase_if(pieces, [](const Piece& piece) { return piece.isRun() && piece.count == 0; });
    renumber();
    return dropped;
}

LogPlace LogText::afterDropping(LogPlace place, const std::vector<Dropped>& dropped)
{
    std::int64_t before = 0;  // lines dropped above the place
    for (const Dropped& gone : dropped) {
        if (place.line < gone.line)
            break;
        if (place.line < gone.line + gone.count)
            return {gone.line - before, 0};
        before += gone.count;
    }
    return {place.line - before, place.column};
}
