#pragma once

#include <QPlainTextEdit>

// The log of one band: one line per block, newest last.
//
// It keeps the newest line in view while the user is at the bottom and leaves the view
// alone while they have scrolled up or are selecting. It holds at most MaxLines lines,
// dropping the oldest in chunks so that a long run keeps a steady footprint.
class BandLog : public QPlainTextEdit {
    Q_OBJECT

public:
    static constexpr int MaxLines = 6000;        // ten minutes of blocks
    static constexpr int TrimChunk = MaxLines / 10;

    explicit BandLog(QWidget* parent = nullptr);

    void appendLevel(int level);
};
