/*
 * Hands the callback given to start() a complete new list of Qt's inputs, once before start()
 * returns and again at each change Qt reports.
 */
#include "QtListingWatch.h"

#include <QAudioDevice>

namespace tessaril {

std::unique_ptr<ListingWatch> makeListingWatch()
{
    return std::make_unique<QtListingWatch>();
}

bool QtListingWatch::start(const ClientIdentity&, Changed told)
{
    // Drops the connection of an earlier start; with two connections each change would be told
    // twice.
    stop();
    changed = std::move(told);
    connect(&devices, &QMediaDevices::audioInputsChanged, this, &QtListingWatch::tell);
    tell();
    return true;
}

void QtListingWatch::stop()
{
    disconnect(&devices, nullptr, this, nullptr);
    changed = nullptr;
}

void QtListingWatch::tell()
{
    // No callback is held before start() or after stop().
    if (!changed)
        return;
    SourceListing listing;
    const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
    // Qt lists nothing when it cannot reach the sound system, as when there is no input.
    listing.reachable = !inputs.isEmpty();
    for (const QAudioDevice& input : inputs)
        listing.sources.emplace_back(SourceKind::Input, input.id().toStdString(), input.description().toStdString());
    listing.missing = "Qt Multimedia cannot record what an output or a program plays";
    changed(listing);
}

}  // namespace tessaril
