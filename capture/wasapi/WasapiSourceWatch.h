#pragma once

#include "SourceWatch.h"

namespace tessaril {

// The endpoints and programs WASAPI can record.
class WasapiSourceWatch final : public SourceWatch {
public:
    bool start(const ClientIdentity& identity, Changed changed) override;
    void stop() override;
};

}  // namespace tessaril
