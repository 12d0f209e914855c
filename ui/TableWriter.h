#pragma once

#include "LevelHistory.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

// Writes a table of levels (LevelTable: the history's blocks as CSV rows) to a file on a thread
// of its own, so that the window's event loop goes on while a long session is written: a day of
// blocks is some 50 MB. The file is written beside its place and renamed onto it when whole;
// cancelled or refused, nothing is left there and a file already there stays as it was. How far
// it has come can be read at any time; the end is told on the thread the writer lives on.
class TableWriter : public QObject {
    Q_OBJECT

public:
    static constexpr std::uint64_t RowsABatch = 8192;  // formatted and written at once, half a MB

    explicit TableWriter(QObject* parent = nullptr);
    // Waits for a write under way to end: a table asked for is written whole.
    ~TableWriter() override;

    // Starts writing the blocks of `levels` to `path`; false while a write is under way.
    bool start(const QString& path, LevelHistory::Snapshot levels);
    // Asks the write under way to stop; it ends (finished) as soon as the batch in hand is written.
    void cancel();

    bool isWriting() const { return writing; }
    std::uint64_t rowsWritten() const { return written.load(std::memory_order_relaxed); }
    std::uint64_t rows() const { return total; }
    QString path() const { return target; }

    // Called on the writing thread after each batch, with the rows written so far: a test holds
    // the write there.
    void setBatchHook(std::function<void(std::uint64_t)> hook) { batchHook = std::move(hook); }

signals:
    // The write has ended: `saved` when the file is whole at its place; otherwise cancelled, or
    // refused with the system's reason.
    void finished(bool saved, bool cancelled, const QString& reason);

private:
    void write(const LevelHistory::Snapshot& levels);
    void end(bool saved, bool cancelled, const QString& reason);

    std::thread thread;
    std::atomic<bool> cancelled{false};
    std::atomic<std::uint64_t> written{0};
    std::uint64_t total = 0;
    QString target;
    bool writing = false;
    std::function<void(std::uint64_t)> batchHook;
};
