/*
 * Checks how MIDI packets are joined into complete System Exclusive messages, and how requests
 * wait for, retry and give up on a reply. The reassembly tests call the receiver directly, passing
 * its state from one packet to the next. The service tests send packets through a fake interface
 * with a pair already connected, so bytes travel through the device service and the receiver to
 * the message stream that requests draw their replies from. Time passes only through the
 * scheduler, which makes the one-second retry steps exact.
 */
#include "app_core/providers/midi/midi_message_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "support/service_graph.h"
#include "support/stream_recorder.h"

namespace mix {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using test::ServiceGraphTest;
using Bytes7 = std::vector<int>;

struct ReassemblyCase {
  const char* name;
  std::vector<std::vector<int>> packets;
  // The messages of all packets in one flat list, in the order they were completed; it does not
  // show which packet completed which message.
  std::vector<std::vector<int>> expected;
};

class Reassembly : public ::testing::TestWithParam<ReassemblyCase> {};

TEST_P(Reassembly, PublishesCompleteMessagesOnly) {
  SysExReceiver state;
  std::vector<std::vector<int>> out;
  for (const auto& p : GetParam().packets) {
    // The state is moved in and handed back, which is how an unfinished message survives to the
    // next packet. The completed list must hold only this call's messages: in
    // realTimeOutsideIsDropped a packet follows the finished message, and a list that kept growing
    // would yield that message twice.
    state = SysExReceiver::receive(std::move(state), p);
    for (auto& m : state.completed) out.push_back(m);
  }
  EXPECT_EQ(out, GetParam().expected);
}

// A message runs from 0xF0 to 0xF7, and a new 0xF0 discards what was begun: in
// restartDropsFragment the leading F0 52 vanishes. Bytes outside a message are dropped, and a lone
// F7 completes nothing. Bytes F8 to FF are removed wherever they occur without ending the message
// around them, so F0 F8 F7 gives F0 F7.
INSTANTIATE_TEST_SUITE_P(
    Packets, Reassembly,
    ::testing::Values(
        ReassemblyCase{"splitOverThree", {{0xF0, 0x52, 0x00}, {0x00, 0x31, 0x05}, {0x01, 0xF7}}, {{0xF0, 0x52, 0x00, 0x00, 0x31, 0x05, 0x01, 0xF7}}},
        ReassemblyCase{"twoInOne", {{0xF0, 1, 0xF7, 0xF0, 2, 0xF7}}, {{0xF0, 1, 0xF7}, {0xF0, 2, 0xF7}}},
        ReassemblyCase{"restartDropsFragment", {{0xF0, 0x52, 0xF0, 0x52, 0x00, 0x00, 0x31, 0x05, 0x01, 0xF7}}, {{0xF0, 0x52, 0x00, 0x00, 0x31, 0x05, 0x01, 0xF7}}},
        ReassemblyCase{"channelMessagesOutsideAreDropped", {{0x90, 0x40, 0x7F}, {0xF7}, {0xF0, 3, 0xF7}}, {{0xF0, 3, 0xF7}}},
        ReassemblyCase{"realTimeInsideIsDropped", {{0xF0, 0xF8, 0xF7}}, {{0xF0, 0xF7}}},
        ReassemblyCase{"everyRealTimeByteInsideIsDropped",
                       {{0xF0, 0x52, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF, 0x00, 0xF7}},
                       {{0xF0, 0x52, 0x00, 0xF7}}},
        ReassemblyCase{"realTimePacketsBetweenPieces",
                       {{0xF0, 0x52, 0x00}, {0xFE}, {0x00, 0x31, 0x05}, {0xF8}, {0x01, 0xF7}},
                       {{0xF0, 0x52, 0x00, 0x00, 0x31, 0x05, 0x01, 0xF7}}},
        ReassemblyCase{"realTimeBeforeTheEndInTheSamePacket", {{0xF0, 0x52}, {0xFE, 0xF7}}, {{0xF0, 0x52, 0xF7}}},
        ReassemblyCase{"realTimeOutsideIsDropped", {{0xFE, 0xF8}, {0xF0, 3, 0xF7}, {0xFF}}, {{0xF0, 3, 0xF7}}},
        ReassemblyCase{"emptyPackets", {{}, {0xF0}, {}, {0xF7}}, {{0xF0, 0xF7}}},
        ReassemblyCase{"danglingStartNeverEnds", {{0xF0, 1, 2}}, {}}),
    [](const auto& instance) { return std::string(instance.param.name); });

TEST(ReassemblyBound, AMessageOverTheBoundIsDroppedUntilTheNextStart) {
  std::vector<int> huge = {0xF0};
  // Fills up to 1500 bytes in total, the start byte included, and has no end byte.
  huge.resize(1500, 0x11);
  SysExReceiver state = SysExReceiver::receive({}, huge);
  // One overlong message counts once, however many bytes run past the bound, and what was gathered
  // is freed.
  EXPECT_EQ(state.dropped, 1);
  EXPECT_TRUE(state.pending.empty());
  // The leading 11 F7 is the tail of the dropped message and must not complete anything; only the
  // next F0 starts afresh. The dropped count covers a single call, so it is 0 again here.
  state = SysExReceiver::receive(std::move(state), {0x11, 0xF7, 0xF0, 9, 0xF7});
  EXPECT_EQ(state.dropped, 0);
  ASSERT_EQ(state.completed.size(), 1u);
  EXPECT_EQ(state.completed[0], (std::vector<int>{0xF0, 9, 0xF7}));
}

// Real-time bytes are not part of the message, so they do not bring it
// nearer the bound either.
TEST(ReassemblyBound, RealTimeBytesDoNotCountTowardsTheBound) {
  std::vector<int> msg(SysExReceiver::maxMessageLength, 0x22);
  msg.front() = 0xF0;
  msg.back() = 0xF7;
  // The packet is now 100 bytes longer than the bound, but without the inserted F8 bytes the
  // message is exactly at it and must be kept.
  msg.insert(msg.begin() + 1, 100, 0xF8);
  SysExReceiver state = SysExReceiver::receive({}, msg);
  EXPECT_EQ(state.dropped, 0);
  ASSERT_EQ(state.completed.size(), 1u);
  EXPECT_EQ(state.completed[0].size(), SysExReceiver::maxMessageLength);
}

TEST(ReassemblyBound, TheBoundCountsTheWholeMessage) {
  // Tries both sides of the limit, with the start and end bytes included in the total: a message
  // of exactly the maximum length is kept, one byte more is dropped.
  for (std::size_t total : {SysExReceiver::maxMessageLength, SysExReceiver::maxMessageLength + 1}) {
    std::vector<int> msg(total, 0x22);
    msg.front() = 0xF0;
    msg.back() = 0xF7;
    SysExReceiver state = SysExReceiver::receive({}, msg);
    const bool kept = total <= SysExReceiver::maxMessageLength;
    EXPECT_EQ(state.completed.size(), kept ? 1u : 0u) << total;
    EXPECT_EQ(state.dropped, kept ? 0 : 1) << total;
  }
}

class MidiMessageServiceTest : public ServiceGraphTest {
protected:
  void SetUp() override {
    // The interface is plugged in before the service is first read, so the first search finds the
    // pair. Emptying the log at the end lets the tests compare their own lines exactly.
    fake.plugIn();
    read(MidiMessageService::provider);
    settle();
    takeLog();
  }
  MidiMessageService& service() { return read(MidiMessageService::provider); }
  const std::vector<int> request = {0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7};
};

TEST_F(MidiMessageServiceTest, PublishesReassembledMessagesAndLogsADroppedOverlongOne) {
  test::StreamRecorder<std::vector<int>> r(service().messages());
  settle();
  std::vector<int> huge = {0xF0};
  // 1100 bytes without an end, over the 1024 named in the log line. The F7 that opens the next
  // packet belongs to this dropped message, so only the F0 F7 after it is published.
  huge.resize(1100, 0);
  fake.deliver({0xF0, 0x52, 0x00});
  fake.deliver({0x00, 0x31, 0x05});
  fake.deliver({0x01, 0xF7});
  fake.deliver(huge);
  fake.deliver({0xF7, 0xF0, 0xF7});
  settle();
  EXPECT_THAT(r.values, ElementsAre(Bytes7{0xF0, 0x52, 0x00, 0x00, 0x31, 0x05, 0x01, 0xF7}, Bytes7{0xF0, 0xF7}));
  EXPECT_THAT(takeLog(), ElementsAre("Dropped a System Exclusive message longer than 1024 bytes."));
}

TEST_F(MidiMessageServiceTest, RequestYieldsTheFirstReplyTheHandlerAccepts) {
  int seen = 0;
  // Returning nullopt means "not my reply" and keeps the request waiting. The first message has
  // three bytes and is passed over; the second has four, which gives the value 4.
  test::StreamRecorder<int> r(service().sendRequest<int>(request, [&](const std::vector<int>& m) -> std::optional<int> {
    if (++seen < 2) return std::nullopt;
    return static_cast<int>(m.size());
  }));
  settle();
  EXPECT_EQ(fake.sentCount(request), 1);
  fake.deliver({0xF0, 1, 0xF7});
  fake.deliver({0xF0, 1, 2, 0xF7});
  settle();
  EXPECT_THAT(r.events, ElementsAre("v:4", "done"));
}

// A quick interface answers within the channel's round trip: its reply
// comes before the send's own completion and must still be taken, with no
// second request a second later.
TEST_F(MidiMessageServiceTest, AReplyThatComesBeforeTheSendCompletesIsTaken) {
  // The device answers by itself, so this test delivers nothing; the value 15 is the length of its
  // reply.
  fake.device = test::FakeInterface::Device{.answersBeforeTheSendCompletes = true};
  test::StreamRecorder<int> r(service().sendRequest<int>(
      request, [](const std::vector<int>& m) -> std::optional<int> { return static_cast<int>(m.size()); }));
  settle();
  // Long enough for three more sends if the early reply had been missed, as an unanswered request
  // is repeated every second.
  scheduler.advanceBy(3s);
  EXPECT_THAT(r.events, ElementsAre("v:15", "done"));
  EXPECT_EQ(fake.sentCount(request), 1);
}

// A refused request is sent again after the same second as an unanswered
// one, not at once.
TEST_F(MidiMessageServiceTest, ARefusedRequestIsSentAgainASecondLater) {
  // The handler below would accept any message, so the empty result shows that no reply arrived,
  // not that one was turned down.
  fake.refuseSend = {fake.deviceOutput};
  test::StreamRecorder<int> r(service().sendRequest<int>(request, [](const std::vector<int>&) -> std::optional<int> { return 1; }));
  // Counts calls made to the plug-in, including those it refused.
  auto sends = [&] { return std::count(fake.calls.begin(), fake.calls.end(), "sendMessage 201 -"); };
  std::vector<long> sendsPerSecond;
  settle();
  for (int s = 0; s < 3; ++s) {
    // The count is taken before the clock moves, so the samples belong to 0, 1 and 2 seconds. A
    // retry made at once would already show in the first of them.
    sendsPerSecond.push_back(sends());
    scheduler.advanceBy(1s);
  }
  EXPECT_THAT(sendsPerSecond, ElementsAre(1, 2, 3));
  EXPECT_TRUE(r.values.empty());
}

TEST_F(MidiMessageServiceTest, NoReplyGivesSixSendsOneSecondApartThenSixErrors) {
  test::StreamRecorder<int> r(service().sendRequest<int>(request, [](const std::vector<int>&) -> std::optional<int> { return std::nullopt; }));
  std::vector<int> sendsPerSecond;
  settle();
  // Samples are taken at 0 to 6 seconds. The sixth send goes out at 5 seconds and times out at 6,
  // where the count stays at 6; the stream then carries one timeout for each attempt and closes
  // once.
  for (int s = 0; s < 7; ++s) {
    sendsPerSecond.push_back(fake.sentCount(request));
    scheduler.advanceBy(1s);
  }
  EXPECT_THAT(sendsPerSecond, ElementsAre(1, 2, 3, 4, 5, 6, 6));
  ASSERT_EQ(r.errors.size(), 6u);
  for (const auto& e : r.errors) EXPECT_EQ(e.code, "timeout");
  EXPECT_EQ(r.doneCount, 1);
}

TEST_F(MidiMessageServiceTest, AHandlerThatThrowsFailsTheAttemptAndTheRequestIsSentAgain) {
  test::StreamRecorder<int> r(service().sendRequest<int>(request, [](const std::vector<int>& m) -> std::optional<int> {
    // An exception from the handler ends the current attempt instead of the request.
    if (m.size() == 3) throw std::runtime_error("not ASCII");
    return 7;
  }));
  settle();
  fake.deliver({0xF0, 1, 0xF7});
  settle();
  // The second send comes without the clock being advanced: unlike a refused or unanswered
  // request, a failing handler does not wait out the second.
  EXPECT_EQ(fake.sentCount(request), 2);
  fake.deliver({0xF0, 1, 2, 0xF7});
  settle();
  // The failed attempt leaves no error event, because a later one succeeded.
  EXPECT_THAT(r.events, ElementsAre("v:7", "done"));
}

TEST_F(MidiMessageServiceTest, CancellingDuringTheThirdAttemptStopsFurtherSends) {
  test::StreamRecorder<int> r(service().sendRequest<int>(request, [](const std::vector<int>&) -> std::optional<int> { return std::nullopt; }));
  settle();
  // Sends go out at 0, 1 and 2 seconds, so 2.5 seconds falls inside the third attempt.
  scheduler.advanceBy(2500ms);
  EXPECT_EQ(fake.sentCount(request), 3);
  r.cancel();
  // Well past the three attempts that would have remained.
  scheduler.advanceBy(10s);
  EXPECT_EQ(fake.sentCount(request), 3);
  // Two attempts had already timed out before the cancel, yet nothing was reported: errors are
  // held back until the last attempt has failed.
  EXPECT_TRUE(r.errors.empty());
}

TEST_F(MidiMessageServiceTest, NothingIsSentUntilTheRequestIsListenedTo) {
  // The returned stream is only held, not listened to; building a request must not have any effect
  // on the interface.
  auto cold = service().sendRequest<int>(request, [](const std::vector<int>&) -> std::optional<int> { return 1; });
  settle();
  EXPECT_EQ(fake.sentCount(request), 0);
}

}  // namespace
}  // namespace mix

namespace mix {
namespace {

// Every packet feeds one reassembly state, whatever its source; what was
// pending when the pair changed must not become the head of a message from
// the next pair.
class PendingBytesAcrossAPairChange;

struct PairChangeCase {
  const char* name;
  // A plain function pointer, so the case lambdas cannot capture and get the running test as their
  // argument. The fixture is declared ahead because it and this struct refer to each other.
  void (*change)(PendingBytesAcrossAPairChange&);
  // Handle of the input that delivers after the change; it may equal the old one, so the handle
  // alone does not reveal that the pair changed.
  std::string nextInput;
};

class PendingBytesAcrossAPairChange : public MidiMessageServiceTest,
                                      public ::testing::WithParamInterface<PairChangeCase> {
public:
  // The case lambdas are not members of the fixture, so they reach the clock, the fake and the
  // power watch through these public methods.
  void advance(Duration d) { scheduler.advanceBy(d); }
  test::FakeInterface& plugins() { return fake; }
  test::FakePowerWatch& powerWatch() { return power; }
};

TEST_P(PendingBytesAcrossAPairChange, AreDropped) {
  test::StreamRecorder<std::vector<int>> r(service().messages());
  settle();
  // A message without its last two bytes, which stays pending while the pair changes.
  fake.deliver({0xF0, 0x52, 0x00, 0x00, 0x31, 0x05}, fake.deviceInput);
  settle();
  GetParam().change(*this);
  settle();
  // Joined to the old pending bytes, this tail would make a well-formed message ending in 01 F7.
  // The complete message after it ends in 00 F7, so the result shows which of the two was
  // published.
  fake.deliver({0x01, 0xF7}, GetParam().nextInput);
  fake.deliver({0xF0, 0x52, 0x00, 0x00, 0x31, 0x05, 0x00, 0xF7}, GetParam().nextInput);
  settle();
  EXPECT_THAT(r.values, ElementsAre(Bytes7{0xF0, 0x52, 0x00, 0x00, 0x31, 0x05, 0x00, 0xF7}));
}

INSTANTIATE_TEST_SUITE_P(
    MidiMessageService, PendingBytesAcrossAPairChange,
    ::testing::Values(PairChangeCase{"replugged",
                                     [](PendingBytesAcrossAPairChange& test) {
                                       test.plugins().unplug();
                                       // Lets the loss be handled before the device returns. Both
                                       // changes within one 500 ms wait would lead to a single
                                       // search, which would find the same handles listed again.
                                       test.advance(500ms);
                                       test.plugins().plugIn();
                                       test.advance(500ms);
                                     },
                                     "101"},
                      // The old input stays listed, and connected unless let go.
                      PairChangeCase{"anotherPair",
                                     [](PendingBytesAcrossAPairChange& test) {
                                       // Handle 102 comes first and output 201 is gone, so the
                                       // next search has to give up the old pair and take 102 with
                                       // 202.
                                       test.plugins().inputs = {{"KR-7 Mix Control", "102"},
                                                                {"KR-7 Mix Control", "101"}};
                                       test.plugins().outputs = {{"KR-7 Mix Control", "202"}};
                                       test.plugins().notify(2);
                                       test.advance(500ms);
                                     },
                                     "102"},
                      PairChangeCase{"sleepAndWake",
                                     [](PendingBytesAcrossAPairChange& test) {
                                       // Sleep disconnects the pair and waking connects the same
                                       // handles again, so the pending bytes must go even though
                                       // no endpoint was ever unlisted.
                                       test.powerWatch().sleep();
                                       test.advance(1s);
                                       test.powerWatch().wake();
                                       test.advance(1s);
                                     },
                                     "101"}),
    [](const auto& instance) { return std::string(instance.param.name); });

}  // namespace
}  // namespace mix
