#pragma once

#include "RetryBackoff.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QString>

#include <mutex>
#include <vector>

// The capture's attempts to record, as its log tells them ("trying again in N ms", one line
// an attempt that failed), each with the time it was told, while the log lives. Only one at a
// time: it takes over the process's message handler.
class RetryLog {
public:
    struct Retry {
        qint64 atMs;  // since the log was made
        int waitMs;   // the wait the capture chose
    };

    RetryLog()
    {
        current() = this;
        clock.start();
        QLoggingCategory::setFilterRules(QStringLiteral("tessaril.capture.debug=true"));
        previous = qInstallMessageHandler(&RetryLog::handle);
    }
    ~RetryLog()
    {
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        current() = nullptr;
    }
    RetryLog(const RetryLog&) = delete;
    RetryLog& operator=(const RetryLog&) = delete;

    std::vector<Retry> retries() const
    {
        const std::lock_guard<std::mutex> hold(lock);
        return told;
    }

    // Empty when the first `count` waits are RetryBackoff's, from its shortest, and each
    // attempt came no sooner than the wait before it (a timer may fire up to 5 % early);
    // otherwise what went wrong, with every retry seen.
    QString backsOff(std::size_t count) const
    {
        const auto seen = retries();
        QString all;
        for (const Retry& r : seen)
            all += QStringLiteral(" %1 ms (waits %2)").arg(r.atMs).arg(r.waitMs);
        if (seen.size() < count)
            return QStringLiteral("%1 of %2 retries:%3").arg(seen.size()).arg(count).arg(all);
        tessaril::RetryBackoff backoff;
        for (std::size_t i = 0; i < count; ++i) {
            if (seen[i].waitMs != backoff.next())
                return QStringLiteral("retry %1 is not the backoff's wait:%2").arg(i + 1).arg(all);
            if (i > 0 && seen[i].atMs - seen[i - 1].atMs < seen[i - 1].waitMs * 95 / 100 - 2)
                return QStringLiteral("retry %1 came before its wait was over:%2").arg(i + 1).arg(all);
        }
        return {};
    }

private:
    static RetryLog*& current()
    {
        static RetryLog* log = nullptr;
        return log;
    }
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        static const QRegularExpression retry(QStringLiteral("^trying again in (\\d+) ms$"));
        RetryLog* log = current();
        if (const auto match = retry.match(message); log && match.hasMatch()) {
            const std::lock_guard<std::mutex> hold(log->lock);
            log->told.push_back({log->clock.elapsed(), match.captured(1).toInt()});
        }
        if (log && log->previous)
            log->previous(type, context, message);
    }

    QElapsedTimer clock;
    QtMessageHandler previous = nullptr;
    mutable std::mutex lock;
    std::vector<Retry> told;
};
