/*
 * Formats a snapshot of levels in batches on a worker thread and reports the end on the object's
 * own thread. start() sets the path and counters before it makes the thread; after that, progress
 * and the wish to cancel pass through atomics, and a queued call from end() clears writing and
 * emits finished().
 */
#include "TableWriter.h"

#include "LevelTable.h"

#include <QSaveFile>

#include <algorithm>

TableWriter::TableWriter(QObject* parent) : QObject(parent) {}

TableWriter::~TableWriter()
{
    // The thread uses this object's members, so it must be over before they go.
    if (thread.joinable())
        thread.join();
}

bool TableWriter::start(const QString& path, LevelHistory::Snapshot levels)
{
    if (writing)
        return false;
    // A thread that has run out stays joinable until joined, and assigning over a joinable
    // std::thread ends the program.
    if (thread.joinable())
        thread.join();  // the last one has told its end already
    writing = true;
    target = path;
    total = levels.end() - levels.first();
    written.store(0, std::memory_order_relaxed);
    cancelled.store(false, std::memory_order_relaxed);
    thread = std::thread([this, levels = std::move(levels)] { write(levels); });
    return true;
}

void TableWriter::cancel()
{
    cancelled.store(true, std::memory_order_relaxed);
}

void TableWriter::write(const LevelHistory::Snapshot& levels)
{
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        end(false, false, file.errorString());
        return;
    }
    std::string text = LevelTable::header();
    text.reserve(RowsABatch * LevelTable::RowBytes);
    // The header is still in text on the first pass and goes out with the first batch. For 20000
    // blocks the batches end after 8192, 16384 and 20000 rows.
    for (std::uint64_t block = levels.first(); block < levels.end();) {
        const std::uint64_t to = std::min(levels.end(), block + RowsABatch);
        LevelTable::appendRows(text, levels, block, to);
        if (file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()))
            break;  // the file says why when it is committed
        text.clear();
        block = to;
        written.store(block - levels.first(), std::memory_order_relaxed);
        if (batchHook)
            batchHook(block - levels.first());
        // Looked at after the last batch too, so a cancel seen there discards a table whose rows
        // are all written.
        if (cancelled.load(std::memory_order_relaxed)) {
            file.cancelWriting();
            end(false, true, QString());
            return;
        }
    }
    if (levels.first() == levels.end())
        file.write(text.data(), static_cast<qint64>(text.size()));  // the header alone
    const bool saved = file.commit();
    end(saved, false, saved ? QString() : file.errorString());
}

// Told on the writer's own thread, where the write is seen as ended.
void TableWriter::end(bool saved, bool wasCancelled, const QString& reason)
{
    QMetaObject::invokeMethod(
        this,
        [this, saved, wasCancelled, reason] {
            // Cleared before the signal, so a receiver of finished() can call start() again at
            // once.
            writing = false;
            emit finished(saved, wasCancelled, reason);
        },
        Qt::QueuedConnection);
}
