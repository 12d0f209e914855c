#pragma once

#include <cstdlib>
#include <cstring>

// Whether a case checks its wall-clock bounds (how soon sound is heard after a change, how long
// the event loop may go unanswered). A test must pass on a machine many times slower than this
// one, so every case checks its behaviour in full, prints its timings, and holds them to their
// bounds only when asked to, as bench/timing-bounds.sh does: TESSARIL_TIMING_BOUNDS=1. Even then
// not where the sanitizers slow every thread of ours several times over (ThreadSanitizer most).
namespace tessaril::test {

// Which sanitizers' slowdown a bound is too tight for.
enum class SlowedBy { ThreadSanitizer, EitherSanitizer };

#if defined(__SANITIZE_THREAD__)
inline constexpr bool UnderThreadSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
inline constexpr bool UnderThreadSanitizer = true;
#else
inline constexpr bool UnderThreadSanitizer = false;
#endif
#else
inline constexpr bool UnderThreadSanitizer = false;
#endif

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool UnderAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool UnderAddressSanitizer = true;
#else
inline constexpr bool UnderAddressSanitizer = false;
#endif
#else
inline constexpr bool UnderAddressSanitizer = false;
#endif

inline bool timingsMeaningful(SlowedBy slowedBy = SlowedBy::ThreadSanitizer)
{
    const char* asked = std::getenv("TESSARIL_TIMING_BOUNDS");
    if (!asked || std::strcmp(asked, "1") != 0)
        return false;
    return !UnderThreadSanitizer && !(slowedBy == SlowedBy::EitherSanitizer && UnderAddressSanitizer);
}

}  // namespace tessaril::test
