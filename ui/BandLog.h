#pragma once

#include "LoggedLevels.h"

#include <QPlainTextEdit>

#include <vector>

class LogScrollBar;

// The log of one band: one line per block, newest last, each the level in plain decimal.
//
// It keeps the newest line in view while the user is at the bottom and leaves the view
// alone while they have scrolled up or are selecting. It holds at most MaxLines lines,
// dropping the oldest TrimChunk at once when the next line would pass the bound, so that
// a long run keeps a steady footprint without paying for a trim on every line. The chunk is
// small because the window's twenty logs fill together and trim on the same block: each
// dropped line costs some microseconds, and the block's trims together must not hold the
// event loop for tens of milliseconds. It stays
// an ordinary editable text view: the user may type into it and copy from it; Tab moves on
// to the next control. A screen reader hears each new line once.
//
// While its window cannot be seen the log can be held: new lines are kept aside, not laid
// out, painted or announced, and released they go into the text in one edit, with the same
// text, bound, view and selection as had each been added on its own.
//
// Beside its text it keeps the levels it was given, held ones too, by the same bound: what the
// window saves. The user's typing changes the text, never these levels or their numbering.
class BandLog : public QPlainTextEdit {
    Q_OBJECT

public:
    static constexpr int MaxLines = 6000;        // ten minutes of blocks
    static constexpr int TrimChunk = MaxLines / 100;  // 60 lines, six seconds of blocks

    explicit BandLog(QWidget* parent = nullptr);

    // Adds the level as a new last line, also after text the user typed.
    void appendLevel(int level);
    // The lines in the text; those held back are not counted until released.
    int lineCount() const;

    // The levels given, held ones too, numbered from the first; those kept are its lines, as
    // long as nobody typed into it.
    const LoggedLevels& levels() const { return logged; }

    // Holds new lines back (true) or releases those held into the text at once (false).
    void setHeld(bool held);
    bool isHeld() const { return held; }

private:
    struct Appended {
        int at = 0;            // where the new lines went in the text
        int droppedChars = 0;  // oldest text dropped to make room, from the start
    };
    // Drops the oldest `dropped` lines (all of the text if it has no more), then adds `lines`,
    // one or more lines joined by newlines, at the end; a screen reader hears both once.
    void addLines(const QString& lines, int dropped);
    Appended append(const QString& lines, int dropped);
    bool isFollowing() const;
    int dropOldestLines(int count);  // returns the characters dropped
    void releaseHeld();

    LogScrollBar* scrollBar;  // owned by the log; repaints only when its slider's look changes
    bool held = false;
    std::vector<int> heldLevels;  // the newest of the lines held back, oldest first
    qint64 heldCount = 0;         // every line held back since the log was held
    LoggedLevels logged{MaxLines, TrimChunk};
};
