#pragma once

#include <QString>

#include <utility>

// Where words are in a line of a log, as Qt's text cursor finds them: a word is a run of
// characters that are neither white space nor one of the separators a text editor stops at
// (punctuation such as . , ; - ( ) and the like). Columns count characters from the line's start.
namespace LogWords {

// Where a move one word on ends: past the word (or separators) at `column` and the white space after it.
qsizetype nextWordEnd(const QString& line, qsizetype column);
// Where a move one word back ends: the start of the word (or separators) before `column`.
qsizetype previousWordStart(const QString& line, qsizetype column);
// The word at `column`, as a double click selects it: its start and end.
std::pair<qsizetype, qsizetype> wordAt(const QString& line, qsizetype column);

}  // namespace LogWords
