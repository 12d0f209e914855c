/*
 * Words the messages of a run and works out its exit status.
 */
#include "RunEnd.h"

#include "Errors.h"
#include "StopSignals.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

namespace tessaril {

void complain(const std::string& message)
{
    std::fprintf(stderr, "tessaril-analyze: %s\n", message.c_str());
}

int endOfRun(LevelWriter& writer, bool allInputsRead)
{
    // Flushing comes first because buffered lines may fail only now, and error() has to include
    // that. A stop signal outranks a write error: signal 15 gives 143 even if the flush failed.
    writer.flush();
    if (const int signal = StopSignals::received(); signal != 0)
        return ExitStatus::SignalBase + signal;
    // The reader went away (head): ended as SIGPIPE would have ended it, quietly.
    if (writer.error() == EPIPE)
        return ExitStatus::SignalBase + SIGPIPE;
    if (writer.error() != 0) {
        complain(std::string("write error: ") + std::strerror(writer.error()));
        return ExitStatus::OutputFailed;
    }
    return allInputsRead ? ExitStatus::Done : ExitStatus::InputFailed;
}

}  // namespace tessaril
