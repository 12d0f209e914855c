#include "SourceCatalog.h"

#include <QEventLoop>
#include <QTimer>

namespace tessaril {

SourceCatalog::SourceCatalog(QObject* parent) : QObject(parent) {}

SourceCatalog::~SourceCatalog()
{
    stop();
}

bool SourceCatalog::start(const ClientIdentity& identity)
{
    if (watch)
        return true;
    ++session;
    watch = makeListingWatch();
    const bool started = watch->start(identity, [this, s = session](const SourceListing& listing) {
        QMetaObject::invokeMethod(this, [this, s, listing] { take(s, listing); }, Qt::QueuedConnection);
    });
    if (!started)
        watch.reset();
    return started;
}

void SourceCatalog::stop()
{
    if (!watch)
        return;
    watch->stop();  // no report after this; those on their way carry an old session
    watch.reset();
    ++session;
}

void SourceCatalog::take(std::uint64_t from, const SourceListing& listing)
{
    // Session 1 becomes 2 on stop(), so a queued report from 1 is dropped.
    if (from != session)
        return;
    latest = listing;
    answered = true;
    emit changed();
}

std::optional<SoundSource> SourceCatalog::find(const std::string& name) const
{
    for (const SourceKind kind : {SourceKind::Input, SourceKind::Playback, SourceKind::Program})
        for (const SoundSource& source : latest.sources)
            if (source.kind == kind && source.name == name)
                return source;
    return std::nullopt;
}

bool SourceCatalog::waitForAnswer(int limitMs)
{
    if (answered)
        return true;
    // take() arrives as an event, so it can't slip in between the check above and exec().
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(this, &SourceCatalog::changed, &loop, &QEventLoop::quit);
    limit.start(limitMs);
    loop.exec();
    return answered;
}

}  // namespace tessaril
