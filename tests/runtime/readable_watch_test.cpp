// A descriptor watched by each of the three loops: its callback runs on the
// loop while there is something to read, and never once the watch is gone.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>

#include "runtime/scheduling/loop_scheduler.h"
#include "runtime/scheduling/qt_scheduler.h"
#include "runtime/scheduling/virtual_scheduler.h"

namespace mix {
namespace {

using namespace std::chrono_literals;

QCoreApplication& application() {
  static int argc = 1;
  static char name[] = "runtime_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

// A pair of connected datagram sockets: the test writes to one, the loop
// reads the other.
class Pair {
public:
  Pair() { EXPECT_EQ(::socketpair(AF_UNIX, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds_), 0); }
  ~Pair() {
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  int watched() const { return fds_[0]; }
  void write(int count) {
    for (int i = 0; i < count; ++i) ASSERT_EQ(::send(fds_[1], "x", 1, 0), 1);
  }
  // Reads what is there without waiting; how many datagrams.
  int drain() const {
    int n = 0;
    char c;
    while (::recv(fds_[0], &c, 1, 0) == 1) ++n;
    return n;
  }

private:
  int fds_[2] = {-1, -1};
};

// Three datagrams are read by the callback, on the loop; once the watch has
// gone, three more are left unread. `turn` runs the loop for a while.
void watchesAndStops(Scheduler& loop, const std::function<void(const std::function<bool()>&)>& turn) {
  Pair pair;
  int read = 0;
  int calls = 0;
  auto watch = loop.watchReadable(pair.watched(), [&] {
    ++calls;
    read += pair.drain();
  });
  pair.write(3);
  turn([&] { return read == 3; });
  EXPECT_EQ(read, 3);
  EXPECT_GE(calls, 1);
  watch.reset();
  const int callsBefore = calls;
  pair.write(3);
  turn([] { return false; });
  EXPECT_EQ(calls, callsBefore);
  EXPECT_EQ(pair.drain(), 3);
}

TEST(ReadableWatch, OnVirtualTimeADescriptorIsReadWhenTheLoopIsIdle) {
  VirtualScheduler loop;
  watchesAndStops(loop, [&](const std::function<bool()>&) { loop.runUntilIdle(); });
}

TEST(ReadableWatch, ThePlainLoopWaitsOnItsDescriptorsAndItsPosts) {
  LoopScheduler loop;
  SchedulerScope scope(loop);
  watchesAndStops(loop, [&](const std::function<bool()>& done) {
    // Runs until the reads are done, or for 300 ms; the timers go with the
    // turn.
    Timer poll;
    std::function<void()> check = [&] {
      if (done()) loop.quit();
      else poll = Timer(loop, 5ms, [&] { check(); });
    };
    Timer safety(loop, 300ms, [&] { loop.quit(); });
    loop.post([&] { check(); });
    loop.run();
  });
}

TEST(ReadableWatch, TheQtLoopWatchesWithASocketNotifier) {
  application();
  QtScheduler loop;
  SchedulerScope scope(loop);
  watchesAndStops(loop, [](const std::function<bool()>& done) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  });
}

}  // namespace
}  // namespace mix
