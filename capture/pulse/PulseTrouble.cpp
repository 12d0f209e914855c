/*
 * Sorts libpulse's error codes into the program's own kinds of trouble with a fixed table.
 */
#include "PulseTrouble.h"

#include <pulse/def.h>

#include <array>
#include <utility>

namespace tessaril {

Trouble pulseTrouble(int error)
{
    // The size must match the pairs: a larger one would add zeroed pairs, and code 0 would match
    // them.
    static constexpr std::array<std::pair<int, Trouble>, 9> Table{{
        {PA_ERR_CONNECTIONREFUSED, Trouble::NoServer},
        {PA_ERR_CONNECTIONTERMINATED, Trouble::NoServer},
        {PA_ERR_TIMEOUT, Trouble::NoServer},
        {PA_ERR_KILLED, Trouble::NoDevice},  // the server ended the stream: its source went
        {PA_ERR_INVALIDSERVER, Trouble::NoServer},
        {PA_ERR_NOENTITY, Trouble::NoDevice},  // the source was never there
        {PA_ERR_ACCESS, Trouble::AccessDenied},
        {PA_ERR_AUTHKEY, Trouble::AccessDenied},
        {PA_ERR_BUSY, Trouble::DeviceInUse},
    }};
    for (const auto& [code, trouble] : Table)
        if (code == error)
            return trouble;
    // Codes without an entry end here, PA_OK among them.
    return Trouble::Other;
}

}  // namespace tessaril
