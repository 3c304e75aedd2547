/*
 * Builds packet lists and reads them back by stepping from first() with midiPacketNext, checking
 * order, contents and time stamps, the step past the end, and the longest packet add() takes.
 */
#include <gtest/gtest.h>

#include <vector>

#include "plugins/device_link/system/common/midi_packet_list.h"

namespace mix {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The count ends the loop, not valid(), so the step beyond the last packet is also taken, though
// its result is not read.
std::vector<Bytes> walk(const MidiPacketList& list) {
  std::vector<Bytes> packets;
  MidiPacket p = list.first();
  for (std::uint32_t i = 0; i < list.numPackets(); ++i, p = midiPacketNext(p)) {
    packets.emplace_back(p.data().begin(), p.data().end());
  }
  return packets;
}

TEST(MidiPacketListTest, WalksPacketsInOrderWithTheirOwnLengthsAndTimeStamps) {
  // 300 does not fit in one byte: a length cut to 8 bits would come back as 44.
  Bytes big(300);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i);
  MidiPacketList list;
  ASSERT_TRUE(list.add(7, Bytes{0x90, 60, 100}));
  // A packet without data still counts, and the walk must step over it to reach the third.
  ASSERT_TRUE(list.add(8, Bytes{}));
  ASSERT_TRUE(list.add(9, big));

  EXPECT_EQ(list.numPackets(), 3u);
  EXPECT_EQ(walk(list), (std::vector<Bytes>{{0x90, 60, 100}, {}, big}));
  MidiPacket third = midiPacketNext(midiPacketNext(list.first()));
  EXPECT_EQ(third.timeStamp(), 9u);
  EXPECT_EQ(third.length(), 300);
}

TEST(MidiPacketListTest, WalkingPastTheEndGivesAnInvalidEmptyPacket) {
  MidiPacketList empty;
  EXPECT_FALSE(empty.first().valid());

  MidiPacketList list = MidiPacketList::single(Bytes{1, 2, 3});
  MidiPacket past = midiPacketNext(list.first());
  EXPECT_FALSE(past.valid());
  EXPECT_TRUE(past.data().empty());
  EXPECT_FALSE(midiPacketNext(past).valid());
}

TEST(MidiPacketListTest, RefusesAPacketLongerThanItsLengthFieldCarries) {
  MidiPacketList list;
  EXPECT_TRUE(list.add(0, Bytes(MidiPacketList::maxPacketLength)));
  // One byte too many is refused whole, not truncated, so the count stays at 1.
  EXPECT_FALSE(list.add(0, Bytes(MidiPacketList::maxPacketLength + 1)));
  EXPECT_EQ(list.numPackets(), 1u);
  EXPECT_EQ(list.first().length(), MidiPacketList::maxPacketLength);
}

}  // namespace
}  // namespace mix
