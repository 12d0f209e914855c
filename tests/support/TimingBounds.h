#pragma once

// Whether a wall-clock bound on the program's threads means something in this build. The
// sanitizers slow every thread of ours several times over (ThreadSanitizer most), so there a
// case checks its behaviour in full and leaves its timings to the release build.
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

constexpr bool timingsMeaningful(SlowedBy slowedBy = SlowedBy::ThreadSanitizer)
{
    return !UnderThreadSanitizer && !(slowedBy == SlowedBy::EitherSanitizer && UnderAddressSanitizer);
}

}  // namespace tessaril::test
