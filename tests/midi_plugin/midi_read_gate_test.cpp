#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "plugins/device_link/system/common/midi_read_gate.h"

namespace mix {
namespace {

using namespace std::chrono_literals;

const MidiPacketList packets = MidiPacketList::single(std::vector<std::uint8_t>{0x90, 0x40, 0x7F});

TEST(MidiReadGateTest, DeliversOnlyWhileOpenWithThePacketsAndTheReference) {
  MidiReadGate gate;
  std::vector<MidiConnectionRef> reads;
  auto read = [&](const MidiPacketList& got, const MidiConnectionRef& connRef) {
    EXPECT_EQ(got.numPackets(), 1u);
    reads.push_back(connRef);
  };
  auto connRef = std::make_shared<const std::uint32_t>(7);

  gate.deliver(packets, connRef);
  gate.open(read);
  gate.deliver(packets, connRef);
  gate.close();
  gate.deliver(packets, connRef);
  gate.open(read);
  gate.deliver(packets, nullptr);

  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(reads[0], connRef);
  EXPECT_EQ(reads[1], nullptr);
}

// The promise the input port's disposal keeps: once close() returns, no
// read is running, not even one that began before it.
TEST(MidiReadGateTest, CloseWaitsForADeliveryInProgress) {
  MidiReadGate gate;
  std::promise<void> entered;
  std::promise<void> release;
  std::atomic<bool> closed{false};
  std::atomic<bool> closedDuringRead{false};
  gate.open([&](const MidiPacketList&, const MidiConnectionRef&) {
    entered.set_value();
    release.get_future().wait();
    closedDuringRead = closed.load();
  });

  std::thread reader([&] { gate.deliver(packets, nullptr); });
  entered.get_future().wait();
  std::thread closer([&] {
    gate.close();
    closed = true;
  });
  // A close that does not wait returns at once; give it the chance.
  auto until = std::chrono::steady_clock::now() + 50ms;
  while (!closed && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(1ms);
  EXPECT_FALSE(closed);
  release.set_value();
  reader.join();
  closer.join();

  EXPECT_FALSE(closedDuringRead);
  EXPECT_TRUE(closed);
}

}  // namespace
}  // namespace mix
