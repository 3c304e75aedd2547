#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "plugins/device_link/system/common/midi_event_ring.h"

namespace mix {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Event n: `size` bytes, each the low byte of n plus its place, so that a
// record read half old and half new shows.
Bytes numbered(std::uint32_t n, std::size_t size) {
  Bytes b(size);
  for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(n + i);
  return b;
}

struct Popped {
  std::uint32_t slot;
  Bytes bytes;
  bool operator==(const Popped&) const = default;
};

std::vector<Popped> popAll(MidiEventRing& ring) {
  std::vector<Popped> all;
  Popped p{};
  while (ring.pop(p.slot, p.bytes)) all.push_back(p);
  return all;
}

TEST(MidiEventRingTest, HandsOnEachEventWholeInOrderAcrossTheEnd) {
  MidiEventRing ring(16);
  std::vector<Popped> pushed, popped;
  // Sizes from empty to six words, so that records start and end at every
  // place of the ring, and straddle its end.
  for (std::uint32_t n = 0; n < 200; ++n) {
    Popped e{n % 4, numbered(n, n % 49)};
    ring.push(e.slot, e.bytes);
    pushed.push_back(e);
    for (auto& p : popAll(ring)) popped.push_back(p);
  }
  EXPECT_EQ(popped, pushed);
  EXPECT_EQ(ring.dropped(), 0u);
  EXPECT_TRUE(ring.empty());
}

TEST(MidiEventRingTest, AFullRingDropsTheOldestWholeToTakeTheNewest) {
  struct Case {
    const char* what;
    std::size_t words;
    std::size_t size;
    std::uint32_t count;
    // The first event kept, and how many went.
    std::uint32_t firstKept;
    std::uint64_t dropped;
  };
  const std::vector<Case> cases{
      // Three bytes take two words: 32 words hold 16 events.
      {"events of one size", 32, 3, 40, 24, 24},
      // Seventeen bytes, four words: 64 words hold 16.
      {"peak-sized events", 64, 17, 100, 84, 84},
      {"nothing beyond the room", 64, 17, 16, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MidiEventRing ring(c.words);
    for (std::uint32_t n = 0; n < c.count; ++n) ring.push(0, numbered(n, c.size));
    EXPECT_EQ(ring.dropped(), c.dropped);
    const auto kept = popAll(ring);
    ASSERT_EQ(kept.size(), c.count - c.firstKept);
    for (std::size_t i = 0; i < kept.size(); ++i) {
      ASSERT_EQ(kept[i].bytes, numbered(c.firstKept + static_cast<std::uint32_t>(i), c.size)) << "event " << i;
    }
  }
}

TEST(MidiEventRingTest, AnEventLargerThanTheRingIsDroppedItselfAndTheRestStay) {
  MidiEventRing ring(8);
  ring.push(1, numbered(1, 3));
  ring.push(2, numbered(2, 64));
  EXPECT_EQ(ring.dropped(), 1u);
  EXPECT_EQ(popAll(ring), (std::vector<Popped>{{1, numbered(1, 3)}}));
}

// Event n of a flood: n in its first four bytes, then the pattern, on
// slot n % 4, its size varying with n.
Popped floodEvent(std::uint32_t n) {
  Bytes b = numbered(n, 4 + n % 29);
  for (int i = 0; i < 4; ++i) b[i] = static_cast<std::uint8_t>(n >> (8 * i));
  return {n % 4, b};
}

// A writer that floods a small ring while the reader takes: every event
// read is whole and newer than the one before, and every event is either
// read or counted.
TEST(MidiEventRingTest, AFloodWhileTheReaderTakesLosesNothingUncountedAndReadsNothingTorn) {
  constexpr std::uint32_t count = 200000;
  MidiEventRing ring(64);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (std::uint32_t n = 0; n < count; ++n) {
      const Popped e = floodEvent(n);
      ring.push(e.slot, e.bytes);
    }
    done = true;
  });
  std::uint64_t read = 0;
  std::int64_t last = -1;
  bool torn = false, backwards = false;
  Popped p{};
  for (;;) {
    const bool finished = done.load();
    while (ring.pop(p.slot, p.bytes)) {
      ++read;
      if (p.bytes.size() < 4) {
        torn = true;
        continue;
      }
      const std::uint32_t n = p.bytes[0] | p.bytes[1] << 8 | p.bytes[2] << 16 | static_cast<std::uint32_t>(p.bytes[3]) << 24;
      if (p != floodEvent(n)) torn = true;
      if (static_cast<std::int64_t>(n) <= last) backwards = true;
      last = n;
    }
    if (finished) break;
  }
  writer.join();
  EXPECT_FALSE(torn);
  EXPECT_FALSE(backwards);
  EXPECT_EQ(last, count - 1) << "the newest is never the one that goes";
  EXPECT_EQ(read + ring.dropped(), count);
}

}  // namespace
}  // namespace mix
