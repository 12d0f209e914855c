#pragma once

#include <cstddef>
#include <cstdint>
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

    // Fills out with as many samples as the input still holds, up to out.size(), and
    // returns how many; fewer than asked only at the end of the input, 0 once it is over.
    // Throws InputError when the input cannot be read further.
    virtual std::size_t read(std::span<std::uint8_t> out) = 0;

    // The input as the user named it, for messages ("standard input" for stdin).
    virtual const std::string& name() const = 0;
};

} // namespace tessaril
