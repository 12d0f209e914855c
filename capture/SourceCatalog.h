#pragma once

#include "ClientIdentity.h"
#include "ListingWatch.h"
#include "SoundSource.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tessaril {

// The sources the window's menu and the command line offer, kept current on the thread that
// runs the event loop: the build's ListingWatch, whose reports are carried over to that thread.
class SourceCatalog : public QObject {
    Q_OBJECT

public:
    explicit SourceCatalog(QObject* parent = nullptr);
    ~SourceCatalog() override;

    // Starts watching; false when the watch's thread cannot be made. Calling it again while
    // watching does nothing.
    bool start(const ClientIdentity& identity);
    void stop();

    // The latest list; reachable is false until the sound system answered.
    const SourceListing& listing() const { return latest; }
    // True once the first report came.
    bool hasAnswered() const { return answered; }
    // The listed source `--source` names: its name as --list-sources prints it, an input's
    // first, then an output's, then a program's.
    std::optional<SoundSource> find(const std::string& name) const;
    // Waits, running the event loop, until the first report came or `limitMs` passed.
    bool waitForAnswer(int limitMs);

signals:
    void changed();

private:
    void take(std::uint64_t from, const SourceListing& listing);

    std::unique_ptr<ListingWatch> watch;
    SourceListing latest;
    bool answered = false;
    std::uint64_t session = 0;  // counts start() calls: reports of an earlier watch are stale
};

}  // namespace tessaril
