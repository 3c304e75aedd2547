#pragma once

namespace mix {

// `linux` alone is a predefined macro in GNU modes, hence linuxOS.
enum class Platform { android, iOS, linuxOS, macOS, windows, fuchsia };

// The platform this build runs on. A Linux build only ever takes the
// linuxOS branch; the other platforms stay in the enumeration because the
// window-sizing rules and the lifecycle service are written for every
// platform the app's design names (their tests pass each one explicitly),
// and nothing else in the tree branches on them.
constexpr Platform currentPlatform() {
#if defined(__APPLE__)
  return Platform::macOS;
#elif defined(_WIN32)
  return Platform::windows;
#else
  return Platform::linuxOS;
#endif
}

// Platforms with a desktop window that the app sizes and titles itself.
// Linux counts as one, beside Windows and macOS.
constexpr bool hasDesktopWindow(Platform p) {
  return p == Platform::windows || p == Platform::macOS || p == Platform::linuxOS;
}

// Platforms whose lifecycle comes from the UI runtime rather than from system
// sleep and wake.
constexpr bool isMobile(Platform p) { return p == Platform::android || p == Platform::iOS; }

}  // namespace mix
