#pragma once

#include <QPlainTextEdit>

class LogScrollBar;

// The log of one band: one line per block, newest last, each the level in plain decimal.
//
// It keeps the newest line in view while the user is at the bottom and leaves the view
// alone while they have scrolled up or are selecting. It holds at most MaxLines lines,
// dropping the oldest TrimChunk at once when the next line would pass the bound, so that
// a long run keeps a steady footprint without paying for a trim on every line. It stays
// an ordinary editable text view: the user may type into it and copy from it; Tab moves on
// to the next control. A screen reader hears each new line once.
class BandLog : public QPlainTextEdit {
    Q_OBJECT

public:
    static constexpr int MaxLines = 6000;        // ten minutes of blocks
    static constexpr int TrimChunk = MaxLines / 10;

    explicit BandLog(QWidget* parent = nullptr);

    // Adds the level as a new last line, also after text the user typed.
    void appendLevel(int level);
    int lineCount() const;

private:
    struct Appended {
        int at = 0;            // where the line went in the text
        int droppedChars = 0;  // oldest text dropped to make room, from the start
    };
    Appended append(const QString& line);
    bool isFollowing() const;
    int dropOldestLines(int count);  // returns the characters dropped

    LogScrollBar* scrollBar;  // owned by the log; repaints only when its slider's look changes
};
