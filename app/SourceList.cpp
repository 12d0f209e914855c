/*
 * Makes one lookup and prints its listing, with complaints kept to standard error so a script
 * reading standard output gets only source lines.
 */
#include "SourceList.h"

#include "ConsoleOutput.h"
#include "SourceLookup.h"

#include <cstdio>
#include <string>

int printSources(const tessaril::ClientIdentity& identity)
{
    tessaril::SourceLookup lookup;
    if (!lookup.ask(identity)) {
        printText(stderr, "tessaril: the sound server does not answer: no sources can be listed\n");
        return 1;
    }
    for (const tessaril::SoundSource& source : lookup.listing().sources)
        printText(stdout,
                  std::string(tessaril::namesOf(source.kind).word) + "\t" + source.name + "\t" + source.shown + "\n");
    // A kind that is missing does not change the exit status.
    if (!lookup.listing().missing.empty())
        printText(stderr, "tessaril: " + lookup.listing().missing + "\n");
    // Buffered lines may fail only when written out, as on a full disk, so flush before choosing
    // the status.
    return std::fflush(stdout) == 0 ? 0 : 1;
}
