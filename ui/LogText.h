#pragma once

#include "LogPlace.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

class LevelHistory;

// The text of one band's log, line by line, as stretches of two kinds: runs of the band's levels
// in the history, each block a line with its level in decimal, and lines the user typed or
// changed, kept as typed. A log nobody typed into is a single run; the levels are never copied
// into it, so a line costs the log nothing.
//
// The text takes the history's new blocks when asked (takeNew), each as a new last line, also
// after text the user typed; into an empty text the first comes without a line end before it.
// Lines of blocks the history no longer keeps go when asked (dropGone); nothing else is dropped.
class LogText {
public:
    // Lines that went from the text: `count` lines from `line` on, as it was numbered before.
    struct Dropped {
        std::int64_t line = 0;
        std::int64_t count = 0;
    };

    LogText(const LevelHistory& history, int band);

    // Lines of text; an empty text is one empty line.
    std::int64_t lineCount() const;
    bool isEmpty() const { return pieces.empty(); }
    QString line(std::int64_t number) const;
    std::int64_t lineLength(std::int64_t number) const;
    // The level a line shows, when it is a block's line as logged; none for a line of typed text.
    std::optional<std::int32_t> levelOf(std::int64_t number) const;
    // Whether the line is one the user typed or changed; and whether any is.
    bool isTyped(std::int64_t number) const;
    bool hasTyped() const { return typedPieces > 0; }

    LogPlace end() const;
    // A place inside the text: lines and columns past the end are brought back to it.
    LogPlace clamped(LogPlace place) const;

    // The characters between two places, lines joined by '\n'.
    QString text(LogPlace from, LogPlace to) const;
    QString toPlainText() const { return text({}, end()); }
    // Characters in the text, a line end counting one; and a place as such a count from the start.
    std::int64_t characterCount() const;
    std::int64_t offsetOf(LogPlace place) const;
    LogPlace placeAt(std::int64_t offset) const;

    // Replaces what lies between two places with `typed` (which may hold line ends, '\n' or
    // U+2029); returns the place just after it.
    LogPlace replace(LogPlace from, LogPlace to, const QString& typed);

    // Takes the blocks the history added since last asked, each as a new last line; returns
    // how many lines came.
    std::int64_t takeNew();
    // Drops the lines of blocks the history no longer keeps, oldest first.
    std::vector<Dropped> dropGone();
    // Where a place is after those lines went: on the same character, or where the lines it was
    // on were, at the start of the line that follows them.
    static LogPlace afterDropping(LogPlace place, const std::vector<Dropped>& dropped);

private:
    struct Piece {
        std::uint64_t first = 0;  // a run: its first block and how many
        std::uint64_t count = 0;
        QStringList typed;  // typed lines, when not a run
        bool isRun() const { return typed.isEmpty(); }
        std::int64_t lines() const { return isRun() ? static_cast<std::int64_t>(count) : typed.size(); }
    };
    struct Found {
        std::size_t piece;
        std::int64_t within;  // the line's number inside the piece
    };

    Found find(std::int64_t line) const;
    std::size_t splitAt(std::int64_t line);
    void replaceLines(std::int64_t from, std::int64_t to, const QStringList& lines);
    void renumber();
    std::int64_t pieceCharacters(std::size_t piece, std::int64_t lines) const;  // of its first `lines` lines
    void countCharacters() const;

    const LevelHistory& history;
    int band;
    std::vector<Piece> pieces;
    std::vector<std::int64_t> firstLines;               // the number of each piece's first line
    mutable std::vector<std::int64_t> firstCharacters;  // where each piece starts, but for the last
    mutable bool charactersCounted = false;
    std::uint64_t taken = 0;  // the blocks before this one have been offered to the text
    std::size_t typedPieces = 0;
};
