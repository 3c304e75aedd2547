#include "plugins/device_link/packet_queue.h"

#include <gtest/gtest.h>

#include <vector>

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

}  // namespace
}  // namespace mix::device_link
