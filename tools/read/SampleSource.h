#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tessaril {

// How messages name standard input.
inline constexpr std::string_view StandardInputName = "standard input";

// A stream of unsigned 8-bit mono samples at 44,100 Hz, 128 being the zero line.
class SampleSource {
public:
    virtual ~SampleSource() = default;

    // Puts the next samples into out and returns how many: at least one while the input
    // holds more, possibly fewer than out.size() (a pipe hands out what it has), and 0 once
    // the input is over. BlockReader gathers them into whole blocks.
    // Throws InputError when the input cannot be read further or turns out damaged.
    virtual std::size_t read(std::span<std::uint8_t> out) = 0;

    // The input as the user named it, for messages ("standard input" for stdin).
    virtual const std::string& name() const = 0;

    // How many samples the input says it holds before it is read, when it says so (a file's
    // header or size); a guide for laying out a picture, never trusted to be exact.
    virtual std::optional<std::uint64_t> declaredSamples() const { return std::nullopt; }
};

} // namespace tessaril
