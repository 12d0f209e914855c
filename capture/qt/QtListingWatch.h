#pragma once

#include "ListingWatch.h"

#include <QMediaDevices>
#include <QObject>

namespace tessaril {

// The inputs Qt Multimedia lists, by their ids, told again whenever Qt's list changes. Qt
// offers no outputs' sound and no programs': the listing says so.
class QtListingWatch final : public QObject, public ListingWatch {
public:
    bool start(const ClientIdentity& identity, Changed changed) override;
    void stop() override;

private:
    void tell();

    QMediaDevices devices;
    Changed changed;
};

}  // namespace tessaril
