#include "plugins/device_link/packet_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "runtime/scheduling/virtual_scheduler.h"

namespace mix::device_link {
namespace {

Bytes numbered(std::uint32_t n, std::size_t size = 3) {
  Bytes b(size, 0);
  b[0] = static_cast<std::uint8_t>(n);
  b[1] = static_cast<std::uint8_t>(n >> 8);
  b[2] = static_cast<std::uint8_t>(n >> 16);
  return b;
}

std::uint32_t numberOf(const Bytes& b) { return b[0] | (b[1] << 8) | (b[2] << 16); }

// Either bound lets the oldest give way, whole, and keeps the order of the
// rest; a burst far above a real device's rate reaches neither.
TEST(PacketQueueTest, KeepsTheNewestWithinBothBounds) {
  struct Case {
    const char* what;
    std::uint32_t count;
    std::size_t size;
    std::size_t kept;
  };
  const std::vector<Case> cases{
      {"a burst of peak messages", 1000, 17, 1000},
      {"just the packet bound", PacketQueue::maxPackets, 3, PacketQueue::maxPackets},
      {"beyond the packet bound", 20000, 3, PacketQueue::maxPackets},
      {"beyond the byte bound", 5000, 1024, PacketQueue::maxBytes / 1024},
      {"one byte beyond the byte bound", 2, PacketQueue::maxBytes / 2 + 1, 1},
  };
  for (const auto& c : cases) {
    PacketQueue queue;
    for (std::uint32_t i = 0; i < c.count; ++i) queue.push(7, numbered(i, c.size));
    PacketQueue::Batch batch = queue.take();
    ASSERT_EQ(batch.packets.size(), c.kept) << c.what;
    EXPECT_EQ(batch.dropped, c.count - c.kept) << c.what;
    for (std::size_t i = 0; i < c.kept; ++i) {
      ASSERT_EQ(numberOf(batch.packets[i].bytes), c.count - c.kept + i) << c.what;
      ASSERT_EQ(batch.packets[i].bytes.size(), c.size) << c.what;
      ASSERT_EQ(batch.packets[i].source, 7u) << c.what;
    }
  }
}

// A batch kept from take to take holds each time exactly what waited then,
// with the drops since the take before, whatever it held before.
TEST(PacketQueueTest, ATakeIntoAKeptBatchReplacesWhatItHeld) {
  PacketQueue queue;
  PacketQueue::Batch kept;
  for (std::uint32_t i = 0; i < 5; ++i) queue.push(1, numbered(i));
  queue.take(kept);
  ASSERT_EQ(kept.packets.size(), 5u);
  for (std::uint32_t i = 0; i < PacketQueue::maxPackets + 2; ++i) queue.push(2, numbered(100 + i));
  queue.take(kept);
  ASSERT_EQ(kept.packets.size(), PacketQueue::maxPackets);
  EXPECT_EQ(kept.dropped, 2u);
  EXPECT_EQ(numberOf(kept.packets.front().bytes), 102u);
  EXPECT_EQ(kept.packets.front().source, 2u);
  queue.push(3, numbered(9));
  queue.take(kept);
  ASSERT_EQ(kept.packets.size(), 1u);
  EXPECT_EQ(kept.dropped, 0u);
  EXPECT_EQ(numberOf(kept.packets[0].bytes), 9u);
  queue.take(kept);
  EXPECT_TRUE(kept.packets.empty());
}

TEST(PacketQueueTest, APacketLargerThanTheByteBoundGivesWayAloneAndEmptyPacketsCount) {
  PacketQueue queue;
  queue.push(1, {});
  queue.push(1, Bytes{0xF8});
  queue.push(1, Bytes(PacketQueue::maxBytes + 1, 0));
  PacketQueue::Batch batch = queue.take();
  ASSERT_EQ(batch.packets.size(), 2u);
  EXPECT_TRUE(batch.packets[0].bytes.empty());
  EXPECT_EQ(batch.dropped, 1u);
}

// One take is arranged for everything that piles up before it, and the
// next push after a take arranges the next.
TEST(PacketQueueTest, AsksForOneTakeUntilItIsTaken) {
  PacketQueue queue;
  EXPECT_TRUE(queue.push(1, Bytes{1}));
  EXPECT_FALSE(queue.push(1, Bytes{2}));
  EXPECT_EQ(queue.take().packets.size(), 2u);
  EXPECT_TRUE(queue.take().packets.empty());
  EXPECT_TRUE(queue.push(1, Bytes{3}));
  EXPECT_FALSE(queue.push(1, Bytes{4}));
}

// What a cancel clears is not a drop, but drops before it are still told.
TEST(PacketQueueTest, ClearForgetsWhatWaitsAndGivesTheUntoldDrops) {
  PacketQueue queue;
  for (std::uint32_t i = 0; i < PacketQueue::maxPackets + 5; ++i) queue.push(1, numbered(i));
  EXPECT_EQ(queue.clear(), 5u);
  EXPECT_TRUE(queue.push(1, numbered(0))) << "a take is due again";
  PacketQueue::Batch batch = queue.take();
  EXPECT_EQ(batch.packets.size(), 1u);
  EXPECT_EQ(batch.dropped, 0u);
}


// ---- Holds, on virtual time ----

using namespace std::chrono_literals;

// The event loop as the plug-in drives the queue: a push that asks for a
// take, and a hold's end, each post one task that takes. Pushes run as
// tasks of the loop at the arrival times given (the receive thread's
// part), each packet numbered in arrival order. The queue's holds are
// started through a scheduler that notes when they end, so that a hold
// that ends with nothing to take counts as the wake-up of the loop it is.
class HeldTakesTest : public ::testing::Test {
protected:
  class NotingScheduler : public Scheduler {
  public:
    explicit NotingScheduler(VirtualScheduler& loop) : loop_(loop) {}
    void post(InlineTask task) override { loop_.post(std::move(task)); }
    TimerId startTimer(Duration delay, Task task) override {
      holdEnds.push_back(loop_.now() + delay);
      return loop_.startTimer(delay, std::move(task));
    }
    void cancelTimer(TimerId id) override { loop_.cancelTimer(id); }
    Duration now() const override { return loop_.now(); }
    std::unique_ptr<ReadableWatch> watchReadable(int fd, std::function<void()> onReadable) override {
      return loop_.watchReadable(fd, std::move(onReadable));
    }
    std::vector<Duration> holdEnds;

  private:
    VirtualScheduler& loop_;
  };

  struct Arrival {
    Duration at;
    std::uint32_t number;
  };

  void SetUp() override { restart(); }

  // A new queue, with holds on, after a quiet spell.
  void restart() {
    pending.clear();
    queue = std::make_unique<PacketQueue>();
    queue->holdTakes(holds, [this] { arrangeTake(); });
    holds.holdEnds.clear();
    arrivals.clear();
    taken.clear();
    takeTimes.clear();
    scheduler.advanceBy(1000ms);
  }

  void arrangeTake() {
    ++arranged;
    scheduler.post([this] { takeNow(); });
  }

  void takeNow() {
    PacketQueue::Batch batch = queue->take();
    takeTimes.push_back(scheduler.now());
    for (const auto& packet : batch.packets) taken.push_back({scheduler.now(), numberOf(packet.bytes)});
  }

  void push(std::uint32_t number) {
    if (queue->push(1, numbered(number))) arrangeTake();
  }

  // Packets arriving `at` from now, numbered from `first` on.
  void arriveAt(const std::vector<Duration>& at, std::uint32_t first = 0) {
    for (std::size_t i = 0; i < at.size(); ++i) {
      const auto number = first + static_cast<std::uint32_t>(i);
      arrivals.push_back({scheduler.now() + at[i], number});
      pending.emplace_back(scheduler, at[i], [this, number] { push(number); });
    }
  }

  // Distinct times the loop woke for the queue: takes and holds' ends.
  std::size_t wakeUps() const {
    std::set<Duration> times(takeTimes.begin(), takeTimes.end());
    times.insert(holds.holdEnds.begin(), holds.holdEnds.end());
    return times.size();
  }

  // Every packet taken once, in order; the longest any waited.
  Duration checkEveryPacketInOrder(const char* what) {
    Duration longest{0};
    EXPECT_EQ(taken.size(), arrivals.size()) << what;
    for (std::size_t i = 0; i < std::min(taken.size(), arrivals.size()); ++i) {
      EXPECT_EQ(taken[i].number, arrivals[i].number) << what << ", packet " << i;
      EXPECT_GE(taken[i].at, arrivals[i].at) << what << ", packet " << i;
      longest = std::max(longest, taken[i].at - arrivals[i].at);
    }
    return longest;
  }

  VirtualScheduler scheduler;
  NotingScheduler holds{scheduler};
  std::unique_ptr<PacketQueue> queue = std::make_unique<PacketQueue>();
  std::vector<Timer> pending;
  std::vector<Arrival> arrivals;
  std::vector<Arrival> taken;
  std::vector<Duration> takeTimes;
  int arranged = 0;
};

// The arrival times of packets on JACK at 256 frames and 48 kHz: each in
// the first cycle (5.33 ms) that begins at or after it is sent, `rate` a
// second for a second, on whole milliseconds.
std::vector<Duration> jackArrivals(int rate) {
  std::vector<Duration> at;
  for (int i = 0; i < rate; ++i) {
    const long sent = i * 1000L / rate;
    const long cycle = (sent * 3 + 15) / 16;  // ceil(sent / (16/3))
    at.push_back(Duration(cycle * 16 / 3));
  }
  return at;
}

// Holds while packets keep coming, none while they come apart, and never
// longer than holdTime for any packet: each pattern of arrivals as an
// interface sends it, with the most wake-ups of the loop it may cost.
TEST_F(HeldTakesTest, EveryPacketInOrderWithinAHoldAndFewerWakeUpsForAStream) {
  struct Case {
    const char* what;
    std::vector<Duration> at;
    std::size_t maxWakeUps;
    Duration maxWait;
  };
  std::vector<Duration> burst(40, 3ms);
  // A second of stream: a hold's end each holdTime, the two takes before
  // the first hold, and the last hold's end, with nothing left to take.
  const std::size_t perHold = 1000 / PacketQueue::holdTime.count() + 4;
  const std::vector<Case> cases{
      {"a lone packet", {0ms}, 1, 0ms},
      // The second is taken at once too; the hold it starts ends empty.
      {"a reply after a reply", {0ms, 10ms}, 3, 0ms},
      {"replies 10 ms apart", {0ms, 10ms, 20ms, 30ms}, 5, PacketQueue::holdTime},
      {"a burst in one millisecond after a quiet spell", burst, 1, 0ms},
      // Three and four cycles apart: no hold, so none ends empty.
      {"50 peak messages a second", jackArrivals(50), 50, 0ms},
      {"100 peak messages a second", jackArrivals(100), perHold, PacketQueue::holdTime},
      {"500 peak messages a second", jackArrivals(500), perHold, PacketQueue::holdTime},
  };
  for (const auto& c : cases) {
    restart();
    arriveAt(c.at);
    scheduler.advanceBy(1100ms);
    EXPECT_LE(checkEveryPacketInOrder(c.what), c.maxWait) << c.what;
    EXPECT_LE(wakeUps(), c.maxWakeUps) << c.what;
  }
}

// Whatever holds were doing, a packet that comes within replyTime of a
// send (the answer the loop waits for, or one beside it) is taken as it
// comes, and one waiting in a hold when the send goes out is taken then.
// After that, a stream is held again.
TEST_F(HeldTakesTest, WhatComesAfterASendIsTakenAtOnce) {
  struct Case {
    const char* what;
    std::vector<Duration> at;
    std::vector<Duration> sends;
  };
  const std::vector<Case> cases{
      // The reply's take starts a hold: the peak message came 6 ms before it.
      {"the setting dump after the identity reply, a peak message before both", {0ms, 6ms, 18ms}, {7ms}},
      {"answers amid 500 peak messages a second", jackArrivals(500), {300ms, 700ms}},
      {"an answer amid 100 peak messages a second", jackArrivals(100), {301ms}},
  };
  for (const auto& c : cases) {
    restart();
    const Duration start = scheduler.now();
    arriveAt(c.at);
    for (Duration send : c.sends) pending.emplace_back(scheduler, send, [this] { queue->awaitReply(); });
    scheduler.advanceBy(1100ms);
    checkEveryPacketInOrder(c.what);
    ASSERT_EQ(taken.size(), arrivals.size()) << c.what;
    for (std::size_t i = 0; i < taken.size(); ++i) {
      const Duration arrived = arrivals[i].at - start;
      for (Duration send : c.sends) {
        if (arrived >= send && arrived < send + PacketQueue::replyTime) {
          EXPECT_EQ(taken[i].at, arrivals[i].at) << c.what << ", packet " << i << " came after a send";
        } else if (arrived < send && taken[i].at > start + send) {
          EXPECT_EQ(taken[i].at, start + send) << c.what << ", packet " << i << " waited when the send went out";
        }
      }
    }
    if (c.sends.size() > 1) {
      // Held again between the answers: fewer takes than packets there.
      const Duration from = start + c.sends[0] + PacketQueue::replyTime + PacketQueue::holdTime;
      const Duration to = start + c.sends[1];
      const auto takes = std::count_if(takeTimes.begin(), takeTimes.end(), [&](Duration t) { return t >= from && t < to; });
      const auto packets = std::count_if(arrivals.begin(), arrivals.end(), [&](const Arrival& a) { return a.at >= from && a.at < to; });
      EXPECT_LT(takes * 2, packets) << c.what;
    }
  }
}

// A push at the very time a hold ends, just before the end runs or just
// after: either way the packet is taken then, by one take.
TEST_F(HeldTakesTest, APushAsTheHoldEndsIsTakenOnceAtTheEnd) {
  for (const bool beforeTheEnd : {true, false}) {
    const char* what = beforeTheEnd ? "pushed before the end runs" : "pushed after the end ran";
    restart();
    const Duration start = scheduler.now();
    // Two packets 5 ms apart: the second take starts a hold. At equal
    // times the loop runs timers in the order they were started, and the
    // hold's starts at the second take.
    arriveAt({0ms, 5ms}, 0);
    if (beforeTheEnd) arriveAt({5ms + PacketQueue::holdTime}, 2);
    scheduler.advanceBy(5ms);
    ASSERT_EQ(holds.holdEnds.size(), 1u) << what;
    if (!beforeTheEnd) arriveAt({PacketQueue::holdTime}, 2);
    const int arrangedBefore = arranged;
    scheduler.advanceBy(PacketQueue::holdTime);
    scheduler.runUntilIdle();

    checkEveryPacketInOrder(what);
    ASSERT_EQ(taken.size(), 3u) << what;
    EXPECT_EQ(taken[2].at, start + 5ms + PacketQueue::holdTime) << what;
    EXPECT_EQ(arranged - arrangedBefore, 1) << what << ": one take for it";
  }
}

// The receive thread pushes as fast as it can while the loop's time moves
// a millisecond at a time: every packet is taken once, in order, and none
// is left behind once a hold has passed.
TEST_F(HeldTakesTest, PushesFromAnotherThreadWhileHoldsEndLoseNothing) {
  constexpr std::uint32_t count = 20000;
  std::atomic<bool> done{false};
  std::atomic<int> asked{0};
  std::thread receiver([&] {
    for (std::uint32_t i = 0; i < count; ++i) {
      if (queue->push(1, numbered(i))) ++asked;
    }
    done = true;
  });
  std::uint64_t dropped = 0;
  std::vector<std::uint32_t> numbers;
  auto takeAll = [&] {
    PacketQueue::Batch batch = queue->take();
    dropped += batch.dropped;
    for (const auto& p : batch.packets) numbers.push_back(numberOf(p.bytes));
  };
  // The plug-in's arrangement: the receive thread's asks and the holds'
  // ends both become takes of the loop.
  queue->holdTakes(holds, [&] { scheduler.post(takeAll); });
  int served = 0;
  while (!done.load() || served < asked.load()) {
    for (; served < asked.load(); ++served) scheduler.post(takeAll);
    scheduler.advanceBy(1ms);
  }
  receiver.join();
  scheduler.advanceBy(PacketQueue::holdTime);
  scheduler.runUntilIdle();

  ASSERT_FALSE(numbers.empty());
  for (std::size_t i = 1; i < numbers.size(); ++i) ASSERT_LT(numbers[i - 1], numbers[i]);
  EXPECT_EQ(numbers.back(), count - 1);
  EXPECT_EQ(numbers.size() + dropped, count);
}

// Holds stop with the listen: one in progress ends without a take, and the
// next packet asks for its take at once.
TEST_F(HeldTakesTest, StoppingEndsAHoldInProgress) {
  arriveAt({0ms, 5ms});
  scheduler.advanceBy(5ms);
  ASSERT_EQ(holds.holdEnds.size(), 1u) << "the second take starts a hold";
  EXPECT_FALSE(queue->push(1, numbered(2))) << "held off";
  queue->clear();
  queue->stopHolding();
  EXPECT_TRUE(queue->push(1, numbered(3)));
  const int arrangedBefore = arranged;
  scheduler.advanceBy(100ms);
  EXPECT_EQ(arranged, arrangedBefore) << "the stopped hold's end arranges nothing";
}

// The hold's timer may fire after the queue has gone away.
TEST_F(HeldTakesTest, AHoldOutlivesItsQueueHarmlessly) {
  arriveAt({0ms, 5ms});
  scheduler.advanceBy(5ms);
  ASSERT_EQ(holds.holdEnds.size(), 1u);
  queue->push(1, numbered(2));
  queue.reset();
  pending.clear();
  const int arrangedBefore = arranged;
  scheduler.advanceBy(100ms);
  EXPECT_EQ(arranged, arrangedBefore);
}

}  // namespace
}  // namespace mix::device_link
