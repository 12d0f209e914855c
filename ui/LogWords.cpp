#include "LogWords.h"

namespace {

bool isSeparator(QChar c)
{
    static const QString separators = QStringLiteral(".,?!@#$:;-<>[](){}=/+%&^*'\"`~|\\");
    return separators.contains(c);
}

bool isWordCharacter(QChar c)
{
    return !c.isSpace() && !isSeparator(c);
}

}  // namespace

namespace LogWords {

qsizetype nextWordEnd(const QString& line, qsizetype column)
{
    const qsizetype length = line.size();
    while (column < length && isSeparator(line[column]))
        ++column;
    while (column < length && isWordCharacter(line[column]))
        ++column;
    while (column < length && line[column].isSpace())
        ++column;
    return column;
}

qsizetype previousWordStart(const QString& line, qsizetype column)
{
    while (column > 0 && line[column - 1].isSpace())
        --column;
    if (column > 0 && isSeparator(line[column - 1])) {
        while (column > 0 && isSeparator(line[column - 1]))
            --column;
        return column;
    }
    while (column > 0 && isWordCharacter(line[column - 1]))
        --column;
    return column;
}

std::pair<qsizetype, qsizetype> wordAt(const QString& line, qsizetype column)
{
    const qsizetype length = line.size();
    if (length == 0)
        return {0, 0};
    if (column >= length || (!isWordCharacter(line[column]) && column > 0 && isWordCharacter(line[column - 1])))
        --column;  // at a word's end: that word
    qsizetype start = column;
    qsizetype end = column;
    const bool word = isWordCharacter(line[column]);
    auto same = [&](QChar c) { return word ? isWordCharacter(c) : !isWordCharacter(c); };
    while (start > 0 && same(line[start - 1]))
        --start;
    while (end < length && same(line[end]))
        ++end;
    return {start, end};
}

}  // namespace LogWords
