#pragma once

// MIX_THREAD_SANITIZER is defined where the race detector is built in, by
// gcc's macro or clang's feature test: code that hands the detector an
// order it cannot see, or a test that cannot run under it, asks this.
#if defined(__SANITIZE_THREAD__)
#define MIX_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define MIX_THREAD_SANITIZER 1
#endif
#endif
