#include "plugins/device_link/system/jack/jack_wake_pacer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugins/device_link/packet_queue.h"

namespace mix {
namespace {

using device_link::PacketQueue;

constexpr std::int64_t micros(Duration d) { return std::chrono::duration_cast<std::chrono::microseconds>(d).count(); }

// The program's timing, the plug-in queue's: a hold of 17 ms, a stream
// below 12 ms, the answer to a send within 34 ms.
JackWakePacer::Timing programTiming() {
  return {micros(PacketQueue::holdTime), micros(PacketQueue::streamGap), micros(PacketQueue::replyTime)};
}

enum class Step { data, quiet, send };

struct Moment {
  double ms;  // on the clock the callback reads
  Step step;
  bool rings = false;  // for data and quiet cycles
};

struct PacerCase {
  const char* what;
  std::vector<Moment> moments;
};

// Each cycle's answer, in the order of the moments.
TEST(JackWakePacerTest, RingsAtOnceAfterQuietOrASendAndOtherwiseOnceAHold) {
  using enum Step;
  const std::vector<PacerCase> cases{
      {"the first data rings at once", {{0, data, true}}},
      {"cycles with nothing held never ring", {{0, quiet, false}, {100, quiet, false}}},
      {"data a stream gap or more after the last ring rings at once",
       {{0, data, true}, {12, data, true}, {40, data, true}}},
      {"data closer than a stream gap waits for the first cycle a hold after the last ring",
       {{0, data, true}, {2, data, false}, {5, quiet, false}, {16.9, quiet, false}, {17, quiet, true},
        {20, quiet, false}}},
      {"data at the hold's end rings with what was held", {{0, data, true}, {5, data, false}, {17.5, data, true}}},
      {"a stream stays held a hold at a time",
       {{0, data, true}, {5, data, false}, {17, data, true}, {22, data, false}, {33, data, false}, {34, data, true}}},
      {"for a reply time after a send data rings at once, then holds again",
       {{0, data, true},
        {1, send},
        {2, data, true},
        {3, data, true},
        {30, data, true},
        {36, data, false},
        {46.9, quiet, false},
        {47, quiet, true}}},
      {"a send ends a hold in progress at the next cycle",
       {{0, data, true}, {2, data, false}, {5, send}, {5.3, quiet, true}, {6, quiet, false}}},
      {"a send long ago holds nothing off", {{0, send}, {100, data, true}, {101, data, false}}},
  };
  for (const auto& c : cases) {
    JackWakePacer pacer(programTiming());
    for (const Moment& m : c.moments) {
      const auto at = static_cast<std::int64_t>(m.ms * 1000);
      if (m.step == send) {
        pacer.sent(at);
        continue;
      }
      EXPECT_EQ(pacer.cycle(at, m.step == data), m.rings) << c.what << ", at " << m.ms << " ms";
    }
  }
}

// Data in every cycle of 256 frames at 48 kHz (5.33 ms), as a flood comes
// in: the first cycle rings, then every fourth, the first one a hold or
// more after the ring before; never later than a period past the hold.
TEST(JackWakePacerTest, AStreamInEveryCycleRingsOnceAHoldAndAtMostAPeriodLate) {
  JackWakePacer pacer(programTiming());
  const std::int64_t period = 256'000'000 / 48'000;
  const std::int64_t hold = micros(PacketQueue::holdTime);
  std::vector<std::int64_t> rings;
  for (std::int64_t at = 0; at < 1'000'000; at += period) {
    if (pacer.cycle(at, true)) rings.push_back(at);
  }
  ASSERT_GT(rings.size(), 1u);
  EXPECT_EQ(rings.front(), 0);
  for (std::size_t i = 1; i < rings.size(); ++i) {
    EXPECT_GE(rings[i] - rings[i - 1], hold);
    EXPECT_LT(rings[i] - rings[i - 1], hold + period);
  }
}

}  // namespace
}  // namespace mix
