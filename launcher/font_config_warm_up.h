#pragma once

#include <functional>
#include <thread>

namespace mix {

// Reads fontconfig's configuration and its caches (FcInit) on a thread of
// its own, begun as the program starts, so that the parse runs beside the
// session bus, the X connection and the window icon rather than after
// them; Qt's font database, which asks fontconfig for the same when the
// first font is needed, then finds it done. join() is the one point where
// the program waits for it, before anything of the window is made. A
// warm-up that fails leaves nothing behind: Qt's own call reads the
// configuration again, as it did before there was a warm-up.
class FontConfigWarmUp {
public:
  using Work = std::function<void()>;

  // fontconfig's own initialisation.
  static void readConfiguration();

  // Begins `work` on a thread; where none can start, does it at once (and
  // says so in the debug log).
  explicit FontConfigWarmUp(Work work = readConfiguration);
  // Joins, if join() has not.
  ~FontConfigWarmUp();
  FontConfigWarmUp(const FontConfigWarmUp&) = delete;
  FontConfigWarmUp& operator=(const FontConfigWarmUp&) = delete;

  // Returns once the work is over; at once after the first time.
  void join();

private:
  std::thread thread_;
};

}  // namespace mix
