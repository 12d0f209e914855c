#pragma once

#include "SampleSource.h"

#include <memory>
#include <string>

namespace tessaril {

// Headerless unsigned 8-bit mono samples, taken byte for byte from a file or a descriptor.
class RawSource : public SampleSource {
public:
    // "-" or an empty path reads standard input. Throws InputError if the file cannot be opened.
    static std::unique_ptr<RawSource> open(const std::string& path);

    RawSource(int descriptor, std::string name, bool ownsDescriptor);
    ~RawSource() override;
    RawSource(const RawSource&) = delete;
    RawSource& operator=(const RawSource&) = delete;

    std::size_t read(std::span<std::uint8_t> out) override;
    const std::string& name() const override { return inputName; }
    // A regular file's size; nothing for a pipe or a device.
    std::optional<std::uint64_t> declaredSamples() const override;

private:
    int descriptor;
    std::string inputName;
    bool ownsDescriptor;
};

} // namespace tessaril
