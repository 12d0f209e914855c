#pragma once

#include "ClientIdentity.h"
#include "ListingWatch.h"
#include "SoundSource.h"
#include "SourceCatalog.h"

#include <string>

namespace tessaril {

// What a program started from the command line asks the sound system once: the list of what
// can be recorded (--list-sources), and the source a name picks from it (--source NAME).
class SourceLookup {
public:
    // How long the sound system is given to list its sources.
    static constexpr int ListingLimitMs = 5000;

    enum class Outcome { Found, NoAnswer, Unknown };
    struct Result {
        Outcome outcome = Outcome::NoAnswer;
        SoundSource source;  // the source found
        std::string why;     // otherwise why not: a line for standard error, without the program's name
    };

    // Asks for the list and waits for it, running the event loop; false when the sound system
    // did not answer within ListingLimitMs.
    bool ask(const ClientIdentity& identity);
    const SourceListing& listing() const { return catalog.listing(); }

    // The listed source `name` names, as --list-sources prints it.
    static Result find(const std::string& name, const ClientIdentity& identity);

private:
    SourceCatalog catalog;
};

}  // namespace tessaril
