#pragma once

#include <algorithm>

namespace tessaril {

// When to try again after a recording could not be made or was lost: soon at first (a server
// restarting is usually back within a tenth of a second), then at doubling intervals up to
// one a second, so that an input that is not there costs little.
class RetryBackoff {
public:
    static constexpr int FirstMs = 100;
    static constexpr int LastMs = 1000;

    // The wait before the next attempt; each call doubles the one after it.
    int next()
    {
        const int wait = waitMs;
        waitMs = std::min(waitMs * 2, LastMs);
        return wait;
    }
    // An attempt succeeded: the next failure starts again from the shortest wait.
    void reset() { waitMs = FirstMs; }

private:
    int waitMs = FirstMs;
};

} // namespace tessaril
