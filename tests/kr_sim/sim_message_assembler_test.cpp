/*
 * Feeds raw MIDI packets to a SimMessageAssembler and checks which complete messages come back. A
 * table covers messages that are split, joined or surrounded by other bytes, and two further tests
 * cover the length bound. One assembler takes the packets of a case in order, because it has to
 * carry an unfinished message from one feed to the next.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tools/kr_sim/sim_message_assembler.h"

namespace mix {
namespace {

using Packet = std::vector<std::uint8_t>;

struct AssemblyCase {
  const char* what;
  std::vector<Packet> packets;
  std::vector<MidiBytes> messages;
};

class SimMessageAssemblerTest : public ::testing::TestWithParam<AssemblyCase> {};

TEST_P(SimMessageAssemblerTest, JoinsPacketsIntoCompleteMessages) {
  SimMessageAssembler assembler;
  std::vector<MidiBytes> messages;
  for (const auto& p : GetParam().packets) {
    for (auto& m : assembler.feed(p)) messages.push_back(std::move(m));
  }
  EXPECT_EQ(messages, GetParam().messages) << GetParam().what;
}

const MidiBytes keepAlive{0xF0, 0x52, 0x00, 0x00, 0x31, 0x0B, 0xF7};

// A real-time byte (0xF8) inside a message is left out and the message goes on. Another status
// byte (0x90) abandons it, so the 0xF7 in the next packet completes nothing. A second 0xF0 drops
// what was collected, here 0x7E, and starts afresh.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimMessageAssemblerTest,
    ::testing::Values(
        AssemblyCase{"one packet", {{0xF0, 0x52, 0x00, 0x00, 0x31, 0x0B, 0xF7}}, {keepAlive}},
        AssemblyCase{"split over packets", {{0xF0, 0x52}, {0x00, 0x00, 0x31}, {0x0B, 0xF7}}, {keepAlive}},
        AssemblyCase{"two in one packet",
                     {{0xF0, 0x52, 0x00, 0x00, 0x31, 0x0B, 0xF7, 0xF0, 0x52, 0x00, 0x00, 0x31, 0x0B, 0xF7}},
                     {keepAlive, keepAlive}},
        AssemblyCase{"bytes around messages", {{0x01, 0x90, 60, 0xF0, 0x52, 0x00, 0x00, 0x31, 0x0B, 0xF7, 0x05}},
                     {keepAlive}},
        AssemblyCase{"real-time byte inside", {{0xF0, 0x52, 0x00, 0xF8, 0x00, 0x31, 0x0B, 0xF7}}, {keepAlive}},
        AssemblyCase{"cut short by a status byte", {{0xF0, 0x52, 0x90, 0x00}, {0xF7}}, {}},
        AssemblyCase{"restarted by a new start", {{0xF0, 0x7E, 0xF0, 0x52, 0x00, 0x00, 0x31, 0x0B, 0xF7}},
                     {keepAlive}},
        AssemblyCase{"end without start", {{0xF7}}, {}}));

TEST(SimMessageAssemblerBoundTest, DropsAMessageThatOutgrowsTheBoundAndWaitsForTheNextStart) {
  SimMessageAssembler assembler;
  Packet huge{0xF0};
  // The start byte counts, so this is maxLength + 10 bytes in total with no end byte: the bound is
  // passed while the message is still open.
  huge.resize(SimMessageAssembler::maxLength + 10, 0x01);
  EXPECT_TRUE(assembler.feed(huge).empty());
  EXPECT_TRUE(assembler.feed(Packet{0x01, 0xF7}).empty()) << "the rest of the long message";
  EXPECT_EQ(assembler.feed(Packet{0xF0, 0x52, 0x00, 0x00, 0x31, 0x0B, 0xF7}), (std::vector<MidiBytes>{keepAlive}));
}

// The bound counts the whole message, start and end bytes included.
TEST(SimMessageAssemblerBoundTest, TakesAMessageOfExactlyTheBoundAndDropsOneByteMore) {
  auto messageOf = [](std::size_t length) {
    MidiBytes message(length, 0x01);
    message.front() = 0xF0;
    message.back() = 0xF7;
    return message;
  };
  for (std::size_t length : {SimMessageAssembler::maxLength, SimMessageAssembler::maxLength + 1}) {
    SimMessageAssembler assembler;
    MidiBytes message = messageOf(length);
    std::vector<MidiBytes> expected;
    if (length <= SimMessageAssembler::maxLength) expected.push_back(message);
    EXPECT_EQ(assembler.feed(Packet(message.begin(), message.end())), expected) << length << " bytes";
    // The same assembler must still take a normal message, whether the one before was delivered or
    // dropped.
    EXPECT_EQ(assembler.feed(Packet(keepAlive.begin(), keepAlive.end())), (std::vector<MidiBytes>{keepAlive}))
        << "after " << length << " bytes";
  }
}

}  // namespace
}  // namespace mix
