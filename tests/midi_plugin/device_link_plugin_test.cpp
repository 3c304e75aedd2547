/*
 * Tests the device link plug-in at two levels: its static argument readers and packet encoder
 * directly, and the plug-in as a whole behind its method and event channels. The channel fixtures
 * register the plug-in on a messenger driven by a virtual scheduler, over an in-memory MIDI system
 * that records calls and injects packets, notifications and failures. Replies and events appear
 * once the test runs that scheduler, so what a test does between runs decides what the plug-in
 * finds queued. Some tests deliver from a real second thread to check order and loss accounting,
 * and a last group registers the plug-in before its manager exists.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "plugins/device_link/device_link_plugin.h"
#include "plugins/device_link/system/alsa/alsa_sequencer_node.h"
#include "support/midi/in_memory_midi_system.h"
#include "runtime/channels/binary_messenger.h"
#include "runtime/channels/event_channel.h"
#include "runtime/channels/method_channel.h"
#include "runtime/channels/method_codec.h"
#include "runtime/debug_log.h"
#include "runtime/scheduling/virtual_scheduler.h"

namespace mix::device_link {
namespace {

using mix::test::InMemoryMidiSystem;

using Direction = DeviceLinkPlugin::Direction;

// ---- Argument readers ----

struct HandleCase {
  // Also becomes the test's name, with characters other than letters and digits turned into
  // underscores, so two cases must still differ after that replacement.
  const char* what;
  Value value;  // null: key missing
  // An empty optional means the reader must reject the argument. It is distinct from handle 0,
  // which is a valid result.
  std::optional<std::uint32_t> handle;
};

class ExtractHandleIdTest : public ::testing::TestWithParam<HandleCase> {};

TEST_P(ExtractHandleIdTest, ReadsAnUnsigned32BitDecimalText) {
  const auto& c = GetParam();
  Value::Map arguments;
  // A null value leaves the key out altogether, so the "missing" case exercises an absent key and
  // not a key that holds null.
  if (!c.value.isNull()) arguments["handleId"] = c.value;
  EXPECT_EQ(DeviceLinkPlugin::extractHandleId(arguments), c.handle) << c.what;
}

// One leading sign is allowed, and the range is checked on the value, not on the text: "-0" reads
// as 0 while "-1" is refused, and 30 characters of zero-padded 4294967295 still fit, while
// 4294967296 is one past the 32-bit range. Blanks, other notations and non-text values are refused
// rather than partly read, so "5-" does not give 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExtractHandleIdTest,
    ::testing::Values(HandleCase{"plain", "5", 5u}, HandleCase{"plus sign", "+5", 5u},
                      HandleCase{"zero", "0", 0u}, HandleCase{"minus zero", "-0", 0u},
                      HandleCase{"plus zero", "+0", 0u}, HandleCase{"largest", "4294967295", 4294967295u},
                      HandleCase{"leading zeros", "0005", 5u},
                      HandleCase{"leading zeros before the largest", "000000000000000000004294967295", 4294967295u},
                      HandleCase{"one above the largest", "4294967296", std::nullopt},
                      HandleCase{"far above the largest", "99999999999999999999999999999", std::nullopt},
                      HandleCase{"negative", "-1", std::nullopt}, HandleCase{"empty", "", std::nullopt},
                      HandleCase{"sign only", "+", std::nullopt}, HandleCase{"minus only", "-", std::nullopt},
                      HandleCase{"two signs", "+-5", std::nullopt}, HandleCase{"doubled sign", "++5", std::nullopt},
                      HandleCase{"blank before", " 5", std::nullopt}, HandleCase{"blank after", "5 ", std::nullopt},
                      HandleCase{"hexadecimal", "0x10", std::nullopt}, HandleCase{"exponent", "1e3", std::nullopt},
                      HandleCase{"inner sign", "5-", std::nullopt},
                      HandleCase{"integer instead of text", Value(5), std::nullopt},
                      HandleCase{"bytes instead of text", Value(Bytes{'5'}), std::nullopt},
                      HandleCase{"missing", Value(), std::nullopt}),
    [](const auto& instance) {
      // googletest accepts only letters, digits and underscores in a parameterized test's name, so
      // "plus sign" is registered as plus_sign.
      std::string name = instance.param.what;
      for (char& ch : name) {
        // The cast matters because std::isalnum is undefined for a negative char, which a plain
        // char above 0x7F can be.
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

TEST(ExtractDirectionTest, AcceptsOnlyTheIntegersZeroAndOne) {
  struct Case {
    Value value;
    std::optional<Direction> direction;
  };
  // The type must match as well as the number: true, 0.0 and "0" are not converted to an integer
  // direction. The null entry stands for a missing key, as the loop below leaves it out.
  const std::vector<Case> cases{{Value(0), Direction::input},   {Value(1), Direction::output},
                                {Value(2), std::nullopt},       {Value(-1), std::nullopt},
                                {Value("0"), std::nullopt},     {Value(true), std::nullopt},
                                {Value(0.0), std::nullopt},     {Value(), std::nullopt}};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Value::Map arguments;
    if (!cases[i].value.isNull()) arguments["direction"] = cases[i].value;
    EXPECT_EQ(DeviceLinkPlugin::extractDirection(arguments), cases[i].direction) << "case " << i;
  }
}

// A packet's event is written without a Value, but must read as the map
// the app side expects, byte for byte what the general encoder gives.
TEST(PacketEventTest, IsTheMapTheGeneralEncoderWrites) {
  struct Case {
    const char* name;
    std::uint32_t source;
    Bytes bytes;
  };
  // 300 bytes do not fit a size written in one byte, so this case takes the encoder through its
  // longer size form. The contents count 0 to 255 and then 0 to 43, so a shifted or cut copy shows
  // up.
  Bytes long_(300);
  for (std::size_t i = 0; i < long_.size(); ++i) long_[i] = static_cast<std::uint8_t>(i);
  const std::vector<Case> cases = {
      {"empty packet", 0, {}},
      {"peak message", 0x10203, {0xF0, 0x52, 0x00, 0x00, 0x31, 0x0A, 0x12, 0x34, 0xF7}},
      {"longer than a one-byte size", 0xFFFFFFFFu, long_},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes written = MessageEventStreamHandler::encodePacketEvent(c.source, c.bytes);
    // The handle goes out as decimal text, not as a number: source 0x10203 must read "66051", and
    // 0xFFFFFFFF must read "4294967295". Comparing whole envelopes also pins the order of the two
    // keys.
    EXPECT_EQ(written, encodeSuccessEnvelope(Value::Map{{"handleId", std::to_string(c.source)}, {"msg", c.bytes}}));
    // Reading the bytes back checks them on their own, so the test does not rest only on the two
    // encoders agreeing.
    const Envelope read = decodeEnvelope(written);
    ASSERT_EQ(read.kind, Envelope::Kind::success);
    ASSERT_NE(read.value.find("msg"), nullptr);
    EXPECT_EQ(read.value.find("msg")->asBytes(), c.bytes);
  }
}

TEST(ExtractMessageTest, AcceptsOnlyAByteArray) {
  struct Case {
    Value value;
    std::optional<Bytes> message;
  };
  // An empty byte array is a valid, empty message and differs from no message at all. A list of
  // the integers 240 and 247 is refused even though the numbers equal the bytes F0 F7.
  const std::vector<Case> cases{{Value(Bytes{0xF0, 0xF7}), Bytes{0xF0, 0xF7}},
                                {Value(Bytes{}), Bytes{}},
                                {Value(Value::List{Value(240), Value(247)}), std::nullopt},
                                {Value("F0F7"), std::nullopt},
                                {Value(), std::nullopt}};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    Value::Map arguments;
    if (!cases[i].value.isNull()) arguments["msg"] = cases[i].value;
    EXPECT_EQ(DeviceLinkPlugin::extractMessage(arguments), cases[i].message) << "case " << i;
  }
}

// ---- The plug-in behind its channels, as the app side calls it ----

struct Reply {
  // One of the two is set once the call is answered. If both stay empty, the plug-in sent no reply
  // while the loop ran.
  std::optional<Value> value;
  std::optional<Error> error;
};

// The fixture is itself the registrar the plug-in registers with, handing it the plug-in end of
// the messenger while the test's channels use the app end. Members are destroyed in reverse order,
// so the scheduler, declared first, outlives what refers to it.
class DeviceLinkPluginChannelTest : public ::testing::Test, private PluginRegistrar {
protected:
  void SetUp() override {
    // The machine's MIDI services as the test sets them: "/" stands in for
    // the sequencer node, as a path whose group is known.
    MidiServiceProbe probe(
        {[this] { return AlsaSequencerNode::state("/", [this](const std::string&) { return sequencerOpenError; }); },
         [this] { return MidiServiceState{jackAnswers ? "ready" : "noServer", {}}; }});
    DeviceLinkPlugin::registerWith(*this, manager, std::move(probe));
  }

  Reply call(const std::string& method, const Value& arguments) {
    // The reply is shared with the callbacks, so they still write to live memory if an answer
    // comes after this function has returned.
    auto reply = std::make_shared<Reply>();
    methods.invokeMethod(method, arguments)
        .then([reply](Value v) { reply->value = std::move(v); }, [reply](Error e) { reply->error = std::move(e); });
    // Nothing crosses the channel until the loop runs. This runs what is due now without moving
    // virtual time, so a hold in progress is not ended by the clock here.
    scheduler.runUntilIdle();
    return *reply;
  }

  Value callForValue(const std::string& method, const Value& arguments) {
    Reply reply = call(method, arguments);
    // An error reply is recorded as a failure here, and the null value returned then keeps the
    // caller going instead of throwing on an empty optional.
    EXPECT_FALSE(reply.error) << method << ": " << (reply.error ? reply.error->code : "");
    return reply.value.value_or(Value());
  }

  void listen(const EventChannel& channel, std::vector<Value>& into) {
    // The vector is captured by reference, so it must outlive later loop runs that can still
    // deliver to this listener. Running the loop afterwards makes the listen take effect before
    // the test goes on.
    channel.listen({[&into](Value v) { into.push_back(std::move(v)); }, {}, {}});
    scheduler.runUntilIdle();
  }

  // Gives a nested braced list a definite type, so that {{"direction", 0}} is built as a map
  // before it is converted to a Value.
  static Value::Map args(Value::Map m) { return m; }

  // A packet of the one byte `b`, and its event on the message channel.
  static MidiPacketList packet(std::uint8_t b) { return MidiPacketList::single(Bytes{b}); }
  // The handle is "0" because these packets are delivered with a null source context, not through
  // a connected source.
  static Value event(std::uint8_t b) { return Value(Value::Map{{"handleId", "0"}, {"msg", Bytes{b}}}); }

  // Packet `b`, `after` from now, and what the loop does with it.
  void deliverAfter(Duration after, std::uint8_t b) {
    // Time moves before the delivery, so the packet arrives at the new instant and the gap since
    // the previous one is exactly `after`.
    scheduler.advanceBy(after);
    system->deliver(packet(b), nullptr);
    scheduler.runUntilIdle();
  }

  // After a quiet spell, packets 1 and 2 five milliseconds apart: both are
  // taken at once, and the second take starts a hold.
  void startAStream() {
    using namespace std::chrono_literals;
    deliverAfter(1000ms, 1);
    deliverAfter(5ms, 2);
  }

  VirtualScheduler scheduler;
  // With ENOENT the sequencer node counts as absent, which the status reply reports as "noDevice".
  // Zero means that opening it succeeds.
  int sequencerOpenError = ENOENT;
  bool jackAnswers = false;
  std::shared_ptr<InMemoryMidiSystem> system = std::make_shared<InMemoryMidiSystem>();
  MIDIDeviceManager manager{system};
  // After the manager, so that the channels and the plug-in go first.
  Messenger messenger_{scheduler};
  // The channel names must equal those the plug-in registers under; a call on another name would
  // find no handler.
  MethodChannel methods{messenger_.app(), "device_link/device_method"};
  EventChannel messageEvents{messenger_.app(), "device_link/message_event"};
  EventChannel notificationEvents{messenger_.app(), "device_link/notification_event"};

private:
  BinaryMessenger& messenger() override { return messenger_.plugins(); }
};

TEST_F(DeviceLinkPluginChannelTest, ListsTheEndpointsOfTheAskedDirectionAsNameAndDecimalHandle) {
  auto keyboard = system->addSource("Keys", "Out");
  // A source without a model is left out of the listing, as the expected lists below show.
  system->addSource(std::nullopt, "No model");
  auto mixSource = system->addSource("KR-7", "Mix Control");
  // Same model and name as the source above, but with a handle of its own, so a listing that mixed
  // up the directions would show the wrong handle.
  auto mixDestination = system->addDestination("KR-7", "Mix Control");

  auto entry = [](const char* name, MidiEndpointRef ref) {
    return Value(Value::Map{{"name", name}, {"handleId", std::to_string(ref)}});
  };
  EXPECT_EQ(callForValue("getMidiDevices", args({{"direction", 0}})),
            Value(Value::List{entry("Keys Out", keyboard), entry("KR-7 Mix Control", mixSource)}));
  EXPECT_EQ(callForValue("getMidiDevices", args({{"direction", 1}})),
            Value(Value::List{entry("KR-7 Mix Control", mixDestination)}));
}

TEST_F(DeviceLinkPluginChannelTest, AnswersABadListingRequestWithAnEmptyList) {
  system->addSource("KR-7", "Mix Control");
  // A bad request gets an empty list and not an error or a null, even though a source exists that
  // a lenient reader could have listed.
  const Value empty{Value::List{}};
  EXPECT_EQ(callForValue("getMidiDevices", Value(Value::Map{})), empty);
  EXPECT_EQ(callForValue("getMidiDevices", args({{"direction", 2}})), empty);
  EXPECT_EQ(callForValue("getMidiDevices", args({{"direction", "0"}})), empty);
  EXPECT_EQ(callForValue("getMidiDevices", Value(Value::List{Value(0)})), empty) << "arguments not a map";
}

TEST_F(DeviceLinkPluginChannelTest, ConnectsAndDisconnectsTheSourceTheHandleNames) {
  auto source = system->addSource("KR-7", "Mix Control");
  // The plus sign shows that the handle is parsed to a number before the lookup: a comparison of
  // texts would not match it.
  const std::string handle = "+" + std::to_string(source);

  EXPECT_EQ(callForValue("connect", args({{"handleId", handle}, {"direction", 0}})), Value(true));
  EXPECT_EQ(callForValue("disconnect", args({{"handleId", handle}, {"direction", 0}})), Value(true));
  ASSERT_EQ(system->connects().size(), 1u);
  EXPECT_EQ(system->connects()[0].source, source);
  ASSERT_EQ(system->disconnects().size(), 1u);
  EXPECT_EQ(system->disconnects()[0].source, source);

  // The arguments are the same ones that just succeeded, so the false below can come only from the
  // system's refusal.
  system->failures().connect = kMidiNotPermitted;
  EXPECT_EQ(callForValue("connect", args({{"handleId", handle}, {"direction", 0}})), Value(false))
      << "a refusal is false, never an error reply";
}

TEST_F(DeviceLinkPluginChannelTest, AnswersBadConnectArgumentsWithFalseWithoutTouchingTheSystem) {
  auto source = system->addSource("KR-7", "Mix Control");
  const std::string handle = std::to_string(source);
  // In order: a handle as an integer, a direction out of range, a direction as text, no direction,
  // no handle and a negative handle. The first four use the handle of a real source, so a lenient
  // reader would connect it and be caught by the checks on the records below.
  const std::vector<Value::Map> bad{
      {{"handleId", static_cast<int>(source)}, {"direction", 0}},
      {{"handleId", handle}, {"direction", 2}},
      {{"handleId", handle}, {"direction", "0"}},
      {{"handleId", handle}},
      {{"direction", 0}},
      {{"handleId", "-1"}, {"direction", 0}},
  };
  for (const auto& arguments : bad) {
    EXPECT_EQ(callForValue("connect", Value(arguments)), Value(false));
    EXPECT_EQ(callForValue("disconnect", Value(arguments)), Value(false));
  }
  EXPECT_EQ(callForValue("connect", Value(Value::List{})), Value(false)) << "arguments not a map";
  // The false replies alone would also fit a refusal by the system, so the four records are
  // checked to show that the requests stopped in the plug-in.
  EXPECT_TRUE(system->connects().empty());
  EXPECT_TRUE(system->disconnects().empty());
  EXPECT_TRUE(system->destinationConnects().empty());
  EXPECT_TRUE(system->destinationDisconnects().empty());
}

TEST_F(DeviceLinkPluginChannelTest, ConnectsAndDisconnectsTheDestinationTheHandleNames) {
  auto destination = system->addDestination("KR-7", "Mix Control");
  const Value::Map arguments{{"handleId", std::to_string(destination)}, {"direction", 1}};
  EXPECT_EQ(callForValue("connect", Value(arguments)), Value(true));
  EXPECT_TRUE(system->destinationConnected(destination));
  EXPECT_EQ(callForValue("disconnect", Value(arguments)), Value(true));
  EXPECT_FALSE(system->destinationConnected(destination));
  ASSERT_EQ(system->destinationConnects().size(), 1u);
  EXPECT_EQ(system->destinationConnects()[0].destination, destination);
  // Direction 1 must go to the destination calls alone; a source connect recorded here would mean
  // that the direction was ignored.
  EXPECT_TRUE(system->connects().empty());

  system->failures().connectDestination = kMidiNotPermitted;
  EXPECT_EQ(callForValue("connect", Value(arguments)), Value(false));
}

TEST_F(DeviceLinkPluginChannelTest, SendsAByteArrayAsOnePacket) {
  auto destination = system->addDestination("KR-7", "Mix Control");
  const Bytes keepAlive{0xF0, 0x52, 0x00, 0x00, 0x31, 0x0B, 0xF7};
  EXPECT_EQ(callForValue("sendMessage", args({{"handleId", std::to_string(destination)}, {"msg", keepAlive}})),
            Value(true));
  auto sends = system->sends();
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(sends[0].destination, destination);
  // The message arrives whole as a single packet, with its F0 and F7 bytes in place.
  EXPECT_EQ(sends[0].packets, (std::vector<Bytes>{keepAlive}));
}

TEST_F(DeviceLinkPluginChannelTest, AnswersABadOrRefusedSendWithFalse) {
  auto destination = system->addDestination("KR-7", "Mix Control");
  const std::string handle = std::to_string(destination);
  EXPECT_EQ(callForValue("sendMessage", args({{"handleId", handle},
                                              {"msg", Value::List{Value(240), Value(247)}}})),
            Value(false));
  EXPECT_EQ(callForValue("sendMessage", args({{"handleId", handle}})), Value(false));
  EXPECT_EQ(callForValue("sendMessage", args({{"msg", Bytes{0xF0, 0xF7}}})), Value(false));
  // 257 bytes are too many for one message: the call answers false, and the check below shows that
  // no part of it was sent.
  EXPECT_EQ(callForValue("sendMessage", args({{"handleId", handle}, {"msg", Bytes(257, 0)}})), Value(false));
  EXPECT_TRUE(system->sends().empty());

  // Now the arguments are valid and the system itself fails the send, which must give the same
  // plain false as a bad argument.
  system->failures().send = kMidiMessageSendErr;
  EXPECT_EQ(callForValue("sendMessage", args({{"handleId", handle}, {"msg", Bytes{0xF0, 0xF7}}})), Value(false));
}

TEST_F(DeviceLinkPluginChannelTest, UnknownMethodsGetTheNotImplementedReply) {
  // Method names are matched exactly: a different capital letter, a name that only begins like
  // "connect" and an empty name are each unknown.
  for (const char* method : {"GetMidiDevices", "connectSource", ""}) {
    Reply reply = call(method, args({{"direction", 0}}));
    ASSERT_TRUE(reply.error) << method;
    EXPECT_EQ(reply.error->code, "missing-plugin") << method;
  }
}

TEST_F(DeviceLinkPluginChannelTest, AnswersTheMidiServiceStatusAsAMapOfTexts) {
  struct Case {
    MidiBackend inUse;
    // What the MIDI layer itself says of its server. When empty, the layer has no word on it and
    // the state comes from elsewhere, such as the probe.
    std::optional<bool> layerAnswers;
    int openError;
    bool jackAnswers;
    Value::Map reply;
  };
  auto reply = [](const char* service, const char* alsa, const char* group, const char* jack,
                  const char* owner = "") {
    return Value::Map{
        {"service", service},
        {"requested", "auto"},
        {"services", Value::List{Value::Map{{"name", "alsa"},
                                            {"state", alsa},
                                            {"detail", Value::Map{{"group", group}, {"owner", owner}}}},
                                 Value::Map{{"name", "jack"}, {"state", jack}, {"detail", Value::Map{}}}}}};
  };
  // The open error alone decides the ALSA state here: 0 is "ready", ENOENT "noDevice", EACCES
  // "permissionDenied" and EIO "failed". Only the permission case names an owner. With ALSA in
  // use, JACK is reported "unknown" although jackAnswers is true, so the probe's answer is not
  // passed on there.
  const std::vector<Case> cases{
      {MidiBackend::none, std::nullopt, ENOENT, false, reply("none", "noDevice", "", "noServer")},
      // "/" stands for the node: only its owner may write it.
      {MidiBackend::none, std::nullopt, EACCES, false, reply("none", "permissionDenied", "", "noServer", "root")},
      {MidiBackend::jack, std::nullopt, ENOENT, true, reply("jack", "noDevice", "", "ready")},
      // The layer's own word on its server wins over a probe of its own.
      {MidiBackend::jack, false, ENOENT, true, reply("jack", "noDevice", "", "noServer")},
      {MidiBackend::alsa, std::nullopt, 0, true, reply("alsa", "ready", "", "unknown")},
      {MidiBackend::none, std::nullopt, EIO, false, reply("none", "failed", "", "noServer")},
  };
  for (const auto& c : cases) {
    // Set anew for each case on the same plug-in, so the status has to be worked out on request;
    // one remembered from registration would fail from the second case on.
    system->setBackend(c.inUse);
    system->setServiceAnswers(c.layerAnswers);
    sequencerOpenError = c.openError;
    jackAnswers = c.jackAnswers;
    EXPECT_EQ(callForValue("getMidiServiceStatus", Value()), Value(c.reply)) << c.reply.at("service").asString();
  }
  // Arguments are ignored, whatever they are.
  EXPECT_EQ(callForValue("getMidiServiceStatus", args({{"direction", 0}})), Value(cases.back().reply));
  EXPECT_EQ(callForValue("getMidiServiceStatus", Value(Value::List{Value(1)})), Value(cases.back().reply));
}

TEST_F(DeviceLinkPluginChannelTest, ForwardsSetupNotificationsAsOneAndTwo) {
  std::vector<Value> events;
  listen(notificationEvents, events);
  system->notify(MidiNotificationId::objectAdded);
  system->notify(MidiNotificationId::setupChanged);
  system->notify(MidiNotificationId::objectRemoved);
  scheduler.runUntilIdle();
  // Three notifications give two events, so one kind is not forwarded. An added object arrives as
  // 1.
  EXPECT_EQ(events, (std::vector<Value>{Value(1), Value(2)}));

  notificationEvents.cancel();
  scheduler.runUntilIdle();
  system->notify(MidiNotificationId::objectAdded);
  scheduler.runUntilIdle();
  EXPECT_EQ(events.size(), 2u) << "nothing after cancel";
}

TEST_F(DeviceLinkPluginChannelTest, PacketsFromTheReceiveThreadArriveInOrder) {
  auto source = system->addSource("KR-7", "Mix Control");
  ASSERT_EQ(callForValue("connect", args({{"handleId", std::to_string(source)}, {"direction", 0}})), Value(true));
  std::vector<Value> events;
  listen(messageEvents, events);

  constexpr int count = 500;
  // The thread is joined before the loop runs, so the 1000 packets wait in the queue together.
  // That is below the packet bound of 16384 that the flood tests show, so none may be dropped.
  std::thread receiver([&] {
    for (int i = 0; i < count; ++i) {
      MidiPacketList list;
      // The counter is split into 7-bit parts: i = 300 gives 0x2C and 0x02, since 2 * 128 + 44 is
      // 300. The second packet in the list checks that packets of one list also keep their order.
      list.add(0, Bytes{static_cast<std::uint8_t>(i & 0x7F), static_cast<std::uint8_t>(i >> 7)});
      list.add(0, Bytes{0xF7});
      system->deliverFrom(source, list);
    }
  });
  receiver.join();
  scheduler.runUntilIdle();

  ASSERT_EQ(events.size(), 2u * count);
  for (int i = 0; i < count; ++i) {
    const Value expectedFirst(
        Value::Map{{"handleId", std::to_string(source)},
                   {"msg", Bytes{static_cast<std::uint8_t>(i & 0x7F), static_cast<std::uint8_t>(i >> 7)}}});
    // Unlike packets delivered with a null context, these carry the decimal handle of the source
    // they were connected from.
    ASSERT_EQ(events[2 * i], expectedFirst) << "packet " << i;
    ASSERT_EQ(events[2 * i + 1], Value(Value::Map{{"handleId", std::to_string(source)}, {"msg", Bytes{0xF7}}}));
  }
}

// ---- A loop that falls behind ----

Bytes numbered(std::uint32_t n, std::size_t size = 3) {
  // The number goes into the first three bytes, lowest first, so 60000 (0xEA60) becomes 60 EA 00.
  // The size must be at least 3, and numbers from 2^24 on would wrap.
  Bytes b(size, 0);
  b[0] = static_cast<std::uint8_t>(n);
  b[1] = static_cast<std::uint8_t>(n >> 8);
  b[2] = static_cast<std::uint8_t>(n >> 16);
  return b;
}

// The inverse of numbered(). The event must be a packet's: the news of lost input has no "msg",
// and the lookup would then give a null pointer.
std::int64_t numberOf(const Value& event) {
  const Bytes& b = event.find("msg")->asBytes();
  return b[0] | (b[1] << 8) | (b[2] << 16);
}

// Adds a listener that is in place from the start and a log capture, so that both ways a loss is
// told can be checked against the packets that did arrive.
class DeviceLinkPluginFloodTest : public DeviceLinkPluginChannelTest {
protected:
  void SetUp() override {
    DeviceLinkPluginChannelTest::SetUp();
    listen(messageEvents, events);
  }
  // Packets while the loop does not run, as a loop that has stalled.
  void deliverWithoutRunning(std::uint32_t count, std::size_t size = 3) {
    // Numbers start again at 0 with each call, so a test that floods twice must clear `events` in
    // between before it compares them.
    for (std::uint32_t i = 0; i < count; ++i) system->deliver(MidiPacketList::single(numbered(i, size)), nullptr);
  }
  // The packets' events, without the news of lost input.
  std::vector<Value> packetEvents() const {
    std::vector<Value> packets;
    for (const auto& e : events) {
      if (e.find("msg")) packets.push_back(e);
    }
    return packets;
  }
  static Value lossEvent(std::int64_t packets) { return Value(Value::Map{{"inputLost", packets}}); }
  std::vector<Value> events;
  LogCapture log;
};

// The news of the loss comes first, before the packets that came after it.
TEST_F(DeviceLinkPluginFloodTest, BeyondThePacketBoundTheOldestGiveWayAndOneLineCountsThem) {
  deliverWithoutRunning(20000);
  EXPECT_EQ(scheduler.pendingCount(), 1u) << "one task waits on the loop, not one per packet";
  scheduler.runUntilIdle();

  // The queue keeps the newest 16384 packets, so 20000 - 16384 = 3616 are dropped. With the loss
  // event in front that makes 16385 events, and events[1] is packet 3616, which is why the loop
  // below adds the index to 3615.
  ASSERT_EQ(events.size(), 16385u);
  EXPECT_EQ(events.front(), lossEvent(3616));
  for (std::size_t i = 1; i < events.size(); ++i) ASSERT_EQ(numberOf(events[i]), 3615 + static_cast<std::int64_t>(i));
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Dropped 3616 MIDI packets: the program fell behind."});

  // Once caught up, what the loop keeps up with is delivered and not logged.
  events.clear();
  deliverWithoutRunning(10);
  scheduler.runUntilIdle();
  EXPECT_EQ(events.size(), 10u);
  EXPECT_EQ(log.lines().size(), 1u);
}

TEST_F(DeviceLinkPluginFloodTest, ABurstOfPeakMessagesIsDeliveredWhole) {
  // 1000 packets of 17 bytes are 17000 bytes, well within both the packet bound and the byte
  // bound, so a burst of this size must lose nothing and log nothing.
  deliverWithoutRunning(1000, 17);
  scheduler.runUntilIdle();
  ASSERT_EQ(events.size(), 1000u);
  for (std::size_t i = 0; i < events.size(); ++i) {
    ASSERT_EQ(numberOf(events[i]), static_cast<std::int64_t>(i));
    ASSERT_EQ(events[i].find("msg")->asBytes().size(), 17u);
  }
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(DeviceLinkPluginFloodTest, BeyondTheByteBoundTheOldestGiveWay) {
  deliverWithoutRunning(5000, 1024);
  scheduler.runUntilIdle();
  // 4096 packets of 1024 bytes, 4194304 bytes in all, are kept and the oldest 904 give way. 5000
  // packets are far below the packet bound, so only the byte bound can cause this.
  ASSERT_EQ(events.size(), 4097u);
  EXPECT_EQ(events.front(), lossEvent(904));
  EXPECT_EQ(numberOf(events[1]), 904);
  EXPECT_EQ(numberOf(events.back()), 4999);
  EXPECT_EQ(log.lines(), std::vector<std::string>{"Dropped 904 MIDI packets: the program fell behind."});
}

// What the MIDI service dropped before the queue: its count joins the
// queue's own in the one line, and the news comes before what came after.
// A loss the service cannot count is news all the same, and no line here.
TEST_F(DeviceLinkPluginFloodTest, ALossBeforeTheQueueIsToldBeforeLaterPacketsAndCountedInTheOneLine) {
  struct Case {
    const char* what;
    // The count the service reports with its notification; 0 means it knows of a loss but not its
    // size.
    std::uint64_t lost;
    std::uint32_t packets;
    // The count the news carries, and the log.
    std::int64_t told;
    std::vector<std::string> lines;
  };
  // In the second case 16390 packets overrun the queue by 6, and 40 + 6 gives one event and one
  // line with 46. In the last case the event still comes, with a count of 0, but the log stays
  // empty.
  const std::vector<Case> cases{
      {"counted by the service", 40, 3, 40, {"Dropped 40 MIDI packets: the program fell behind."}},
      {"with the queue's own", 40, 16390, 46, {"Dropped 46 MIDI packets: the program fell behind."}},
      {"not counted", 0, 3, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    events.clear();
    log.clear();
    system->notify(MidiNotificationId::inputLost, c.lost);
    deliverWithoutRunning(c.packets);
    scheduler.runUntilIdle();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.front(), lossEvent(c.told));
    const auto packets = packetEvents();
    EXPECT_EQ(packets.size(), std::min<std::size_t>(c.packets, 16384));
    // The newest packet survives in each case, whether or not older ones had to give way.
    EXPECT_EQ(numberOf(packets.back()), c.packets - 1);
    EXPECT_EQ(log.lines(), c.lines);
  }
}

// The receive thread floods while the loop takes what piled up: the order
// holds, and every packet is either delivered or counted in a log line.
TEST_F(DeviceLinkPluginFloodTest, AFloodFromAnotherThreadKeepsItsOrderAndLosesNothingUncounted) {
  // Far more than the queue's 16384 packets, so drops can happen, yet small enough for the 24 bits
  // that numbered() keeps. How many are dropped depends on how the threads run, so the checks
  // below compare sums and not fixed counts.
  constexpr std::uint32_t count = 60000;
  std::atomic<bool> done{false};
  std::thread receiver([&] {
    deliverWithoutRunning(count);
    done = true;
  });
  while (!done.load()) scheduler.runUntilIdle();
  receiver.join();
  // Packets may arrive between the loop's last run and the moment it sees `done`. With the thread
  // joined, this run takes what is left.
  scheduler.runUntilIdle();

  // Starts below packet 0 so that the first one passes. A strict rise lets dropped numbers leave
  // gaps but fails on a duplicate or a swap.
  std::int64_t last = -1;
  const auto packets = packetEvents();
  for (const auto& e : packets) {
    ASSERT_GT(numberOf(e), last);
    last = numberOf(e);
  }
  EXPECT_EQ(last, count - 1);
  std::uint64_t dropped = 0;
  for (const auto& line : log.lines()) {
    ASSERT_EQ(line.rfind("Dropped ", 0), 0u) << line;
    // "Dropped " is eight characters long, and std::stoull stops at the first character after the
    // number, so "Dropped 904 MIDI packets" adds 904.
    dropped += std::stoull(line.substr(8));
  }
  // Sent equals delivered plus dropped: a packet lost without a log line would make the sum too
  // small, and one counted twice too large.
  EXPECT_EQ(packets.size() + dropped, count);
  std::uint64_t told = 0;
  for (const auto& e : events) {
    if (const Value* lost = e.find("inputLost")) told += static_cast<std::uint64_t>(lost->asInt());
  }
  EXPECT_EQ(told, dropped) << "each drop is told to the listener too";
}

// Packet 3 is the subtle one: it comes after the cancel, with no loop run before the next listen,
// and must not be kept for that new listener. Packet 1 is the same case before the first listen.
TEST_F(DeviceLinkPluginChannelTest, PacketsWhileNobodyListensAreLost) {
  system->deliver(packet(1), nullptr);
  std::vector<Value> events;
  listen(messageEvents, events);
  system->deliver(packet(2), nullptr);
  scheduler.runUntilIdle();
  messageEvents.cancel();
  scheduler.runUntilIdle();
  system->deliver(packet(3), nullptr);
  listen(messageEvents, events);
  system->deliver(packet(4), nullptr);
  scheduler.runUntilIdle();

  EXPECT_EQ(events, (std::vector<Value>{event(2), event(4)}));
}

// Listen and cancel on the event loop while packets keep coming on another
// thread: the sink slot is shared between the two (run under
// ThreadSanitizer to see it is safe), and what does arrive keeps its order.
TEST_F(DeviceLinkPluginChannelTest, ListenAndCancelWhilePacketsArriveKeepOrder) {
  constexpr std::uint32_t count = 20000;
  std::vector<Value> events;
  std::atomic<bool> done{false};
  // The packets come while the loop listens and cancels, not all before its
  // first round, however the threads happen to be scheduled.
  std::atomic<bool> looping{false};
  std::thread receiver([&] {
    while (!looping.load()) std::this_thread::yield();
    for (std::uint32_t i = 0; i < count; ++i) {
      std::uint8_t b[3] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i >> 8),
                           static_cast<std::uint8_t>(i >> 16)};
      system->deliver(MidiPacketList::single(b), nullptr);
    }
    done = true;
  });
  int rounds = 0;
  while (!done.load()) {
    listen(messageEvents, events);
    messageEvents.cancel();
    scheduler.runUntilIdle();
    ++rounds;
    // Set only after a full round of listen and cancel. The receiver waits for it and `done`
    // follows the last packet, so the loop is sure to make at least one round.
    looping = true;
  }
  receiver.join();
  scheduler.runUntilIdle();

  // Packets that arrive while nobody listens are lost, so gaps in the numbers are expected. Only a
  // number that repeats or goes back is a failure.
  std::int64_t last = -1;
  for (const auto& e : events) {
    // A round that fell behind tells of its drops too.
    if (!e.find("msg")) continue;
    const Bytes& b = e.find("msg")->asBytes();
    std::int64_t n = b[0] | (b[1] << 8) | (b[2] << 16);
    ASSERT_GT(n, last);
    last = n;
  }
  EXPECT_GT(rounds, 0);
}

// Packets that keep coming wait for the end of a hold, in order, for the
// listener of the time; a new listen takes its first packet at once.
TEST_F(DeviceLinkPluginChannelTest, PacketsThatKeepComingWaitForTheHoldsEnd) {
  using namespace std::chrono_literals;
  std::vector<Value> events;
  listen(messageEvents, events);
  startAStream();
  ASSERT_EQ(events, (std::vector<Value>{event(1), event(2)})) << "both taken at once";
  // A stream now: the second take started a hold.
  system->deliver(packet(3), nullptr);
  system->deliver(packet(4), nullptr);
  // Stops one millisecond short of the hold's end and then steps onto it, which pins the length of
  // the hold from both sides: packets 3 and 4 come neither early nor late.
  scheduler.advanceBy(PacketQueue::holdTime - 1ms);
  EXPECT_EQ(events.size(), 2u) << "held";
  scheduler.advanceBy(1ms);
  EXPECT_EQ(events, (std::vector<Value>{event(1), event(2), event(3), event(4)}));

  // Cancelled and listened again within a hold: nothing of the old listen
  // is held against the new one.
  system->deliver(packet(5), nullptr);
  // Packet 5 is still waiting in the hold when its listener goes. It must reach neither that
  // listener nor the next one.
  messageEvents.cancel();
  scheduler.runUntilIdle();
  // A vector of its own keeps the two listens apart: a late delivery to the old one would show in
  // `events`, which must stay at 4.
  std::vector<Value> again;
  listen(messageEvents, again);
  system->deliver(packet(6), nullptr);
  scheduler.runUntilIdle();
  EXPECT_EQ(again, std::vector<Value>{event(6)});
  // Moves time on, so that a task left over from the cancelled listen would get the chance to
  // deliver packet 5 or to repeat packet 6.
  scheduler.advanceBy(100ms);
  EXPECT_EQ(again, std::vector<Value>{event(6)});
  EXPECT_EQ(events.size(), 4u);
}

// A message sent is answered, and the app waits for the answer: a send
// ends a hold in progress, and what comes after it is not held.
TEST_F(DeviceLinkPluginChannelTest, WhatComesAfterASendIsNotHeld) {
  using namespace std::chrono_literals;
  auto destination = system->addDestination("KR-7", "Mix Control");
  std::vector<Value> events;
  listen(messageEvents, events);
  startAStream();
  system->deliver(packet(3), nullptr);
  scheduler.runUntilIdle();
  ASSERT_EQ(events.size(), 2u) << "a hold is in progress, the third packet waits in it";

  // Virtual time does not move during the call, so packet 3 can come out here only because of the
  // send and not because the hold ran out.
  EXPECT_EQ(callForValue("sendMessage", args({{"handleId", std::to_string(destination)}, {"msg", Bytes{0xF0, 0xF7}}})),
            Value(true));
  EXPECT_EQ(events, (std::vector<Value>{event(1), event(2), event(3)})) << "the send ended the hold";
  // The same 5 ms spacing made startAStream() begin a hold. After a send it must not, so packets 4
  // and 5 each arrive in the loop run that follows their delivery.
  deliverAfter(5ms, 4);
  deliverAfter(5ms, 5);
  EXPECT_EQ(events, (std::vector<Value>{event(1), event(2), event(3), event(4), event(5)}))
      << "the answer's time is not a stream's";
}

TEST(DeviceLinkPluginLifetimeTest, ClearsTheManagersDelegatesWhenItGoesAway) {
  auto system = std::make_shared<InMemoryMidiSystem>();
  MIDIDeviceManager manager(system);
  // Keeps the message handler alive past the plug-in. Its delegate can then be null only because
  // the plug-in cleared it, not because the handler was destroyed.
  std::shared_ptr<MessageEventStreamHandler> stillHeld;
  {
    DeviceLinkPlugin plugin(manager);
    manager.setMidiMessageDelegate(plugin.messageEventStreamHandler());
    manager.setMidiNotificationDelegate(plugin.notificationEventStreamHandler());
    stillHeld = plugin.messageEventStreamHandler();
  }
  EXPECT_EQ(manager.midiMessageDelegate(), nullptr);
  EXPECT_EQ(manager.midiNotificationDelegate(), nullptr);
}

// ---- A manager that comes later ----

// The plug-in registered before its manager can be made, as the program
// registers it while the MIDI client still opens on a thread of its own:
// the readiness comes from another thread, and the manager is made on the
// loop after it.
class DeviceLinkPluginLaterManagerTest : public ::testing::Test, private PluginRegistrar {
protected:
  void SetUp() override {
    // The first function yields the manager when the plug-in asks for it, and the second receives
    // the callback that tells of readiness. The test keeps that callback in `ready` instead of
    // running it, so it chooses the moment at which the manager may be made.
    DeviceLinkPlugin::registerWith(
        *this,
        [this]() -> MIDIDeviceManager& {
          ++made;
          return manager;
        },
        [this](std::function<void()> tell) { ready = std::move(tell); });
  }

  // The readiness, told from a thread of its own as the early open tells it.
  void tellReady() {
    ASSERT_TRUE(ready);
    // The callback is moved out, so a second call fails the assertion above instead of telling
    // twice. The join only ensures that the callback has returned; its effects show once the test
    // runs the scheduler.
    std::thread([ready = std::exchange(ready, {})] { ready(); }).join();
  }

  // Asked now; the replies land in `replies` in the order they come.
  void ask(const std::string& method, const Value& arguments) {
    // Unlike call() in the other fixture, this does not run the loop, so a test can line up
    // several calls and decide what happens before they are handled.
    methods.invokeMethod(method, arguments)
        .then([this, method](Value v) { replies.emplace_back(method, std::move(v)); },
              [this, method](Error e) { replies.emplace_back(method, Value("error " + e.code)); });
  }

  VirtualScheduler scheduler;
  std::shared_ptr<InMemoryMidiSystem> system = std::make_shared<InMemoryMidiSystem>();
  MIDIDeviceManager manager{system};
  // Counts how often the plug-in asked for the manager. The object exists in the fixture from the
  // start, so this count is what shows when it was "made".
  int made = 0;
  std::function<void()> ready;
  std::vector<std::pair<std::string, Value>> replies;
  // Held by pointer so that a test can destroy the messenger, and the plug-in registered on it,
  // while the fixture lives on.
  std::unique_ptr<Messenger> messenger_ = std::make_unique<Messenger>(scheduler);
  MethodChannel methods{messenger_->app(), "device_link/device_method"};
  EventChannel notificationEvents{messenger_->app(), "device_link/notification_event"};

private:
  BinaryMessenger& messenger() override { return messenger_->plugins(); }
};

TEST_F(DeviceLinkPluginLaterManagerTest, CallsBeforeTheManagerWaitAndAreAnsweredInOrderBeforeLaterOnes) {
  auto source = system->addSource("KR-7", "Mix Control");
  const std::string handle = std::to_string(source);
  ask("getMidiDevices", Value(Value::Map{{"direction", 0}}));
  ask("connect", Value(Value::Map{{"handleId", handle}, {"direction", 0}}));
  // An unknown method has to wait too: answering it at once would put its reply ahead of the two
  // earlier calls.
  ask("noSuchMethod", Value());
  scheduler.runUntilIdle();
  EXPECT_TRUE(replies.empty()) << "nothing is answered before the manager";
  EXPECT_EQ(made, 0);
  EXPECT_TRUE(system->connects().empty());

  tellReady();
  // Asked after the readiness but before the loop has run, so the manager is not made yet. This
  // call must still line up behind the three that were already waiting.
  ask("disconnect", Value(Value::Map{{"handleId", handle}, {"direction", 0}}));
  scheduler.runUntilIdle();
  const Value listed{Value::List{Value(Value::Map{{"name", "KR-7 Mix Control"}, {"handleId", handle}})}};
  EXPECT_EQ(replies, (std::vector<std::pair<std::string, Value>>{{"getMidiDevices", listed},
                                                                  {"connect", Value(true)},
                                                                  {"noSuchMethod", Value("error missing-plugin")},
                                                                  {"disconnect", Value(true)}}));
  // Four calls share one manager: it is asked for once, not once for each waiting call.
  EXPECT_EQ(made, 1);
  EXPECT_EQ(system->connects().size(), 1u);
  EXPECT_EQ(system->disconnects().size(), 1u);
}

TEST_F(DeviceLinkPluginLaterManagerTest, AListenBeforeTheManagerGetsItsNotificationsOnceItIsThere) {
  std::vector<Value> events;
  notificationEvents.listen({[&events](Value v) { events.push_back(std::move(v)); }, {}, {}});
  scheduler.runUntilIdle();
  tellReady();
  // The loop has to run between the readiness and the notification, because the manager is made
  // there and only then can it pass notifications on to the waiting listener.
  scheduler.runUntilIdle();
  system->notify(MidiNotificationId::objectAdded);
  scheduler.runUntilIdle();
  EXPECT_EQ(events, (std::vector<Value>{Value(1)}));
}

// The channels, and the plug-in with them, may go before the early open
// ends: its readiness then makes no manager and runs nothing.
TEST_F(DeviceLinkPluginLaterManagerTest, AReadinessAfterThePlugInHasGoneDoesNothing) {
  // Leaves a call waiting, so that the plug-in goes away with work still queued for the manager.
  ask("getMidiDevices", Value(Value::Map{{"direction", 0}}));
  scheduler.runUntilIdle();
  messenger_.reset();
  scheduler.runUntilIdle();
  // The test still holds the callback after the plug-in is gone, so calling it must not reach into
  // the destroyed plug-in.
  tellReady();
  scheduler.runUntilIdle();
  EXPECT_EQ(made, 0);
  EXPECT_EQ(manager.midiNotificationDelegate(), nullptr);
}

}  // namespace
}  // namespace mix::device_link
