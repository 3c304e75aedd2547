/*
 * Drives the app's side of the MIDI device channels against a scripted plug-in, checking both what
 * is sent and how replies and events are read. Calls follow one path: a test installs an answer,
 * invokes the link, lets the pending work settle, then compares the result with the expected value
 * and often the recorded call as well. Events run the other way: a recorder subscribes first, the
 * fake plug-in emits values or raw encoded bytes, and the recorder shows which became typed
 * objects. A recurring rule is that bad data costs only itself: a malformed entry, field or event
 * is dropped or read as unknown while its neighbours survive.
 */
#include "device_link/device_link.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "runtime/channels/message_codec.h"
#include "runtime/channels/method_codec.h"
#include "support/midi_service_statuses.h"
#include "support/service_graph.h"
#include "support/stream_recorder.h"

namespace mix {
namespace {

using ::testing::ElementsAre;
using test::ServiceGraphTest;

class DeviceLinkTest : public ServiceGraphTest {
protected:
  // Answers "device_link/device_method" with `reply` for every call.
  void answerWith(Value reply) {
    // Assigning the new channel releases the one from an earlier answerWith before the new handler
    // is set on the next line, so a test may call this repeatedly and the latest reply holds.
    replies = std::make_shared<MethodChannel>(messenger.plugins(), "device_link/device_method");
    // The reply is captured by value because the handler runs after this function has returned,
    // and it may run many times.
    replies->setMethodCallHandler([reply, this](const MethodCall& call, MethodResult& result) {
      lastCall = call;
      result.success(reply);
    });
  }

  // Runs a future to its end and returns its value, or nullopt if it failed. The callbacks write
  // to locals of this call, so the future has to complete within settle(). The error is copied out
  // only when the caller passes a place for it.
  template <class T>
  std::optional<T> await(Future<T> f, Error* error = nullptr) {
    std::optional<T> out;
    f.then([&](T v) { out = std::move(v); }, [&](Error e) {
      if (error) *error = e;
    });
    settle();
    return out;
  }

  DeviceLink link;
  std::shared_ptr<MethodChannel> replies;
  // Only the latest call is kept; each answered call overwrites it, so it has to be checked before
  // the next one is made.
  MethodCall lastCall;
};

TEST_F(DeviceLinkTest, ListsWellFormedEndpointsInOrderAndDropsTheRest) {
  answerWith(Value::List{
      Value::Map{{"name", "A"}, {"handleId", "1"}},
      Value::Map{{"name", "B"}, {"handleId", 2}},                       // integer handle
      Value::Map{{"name", "C"}},                                         // no handle
      Value("not a map"),
      Value::Map{{"name", "D"}, {"handleId", "4"}, {"extra", true}},  // further keys are fine
  });
  auto devices = await(link.getMidiDevices(Direction::output));
  ASSERT_TRUE(devices);
  // Only A and D survive: an entry needs a name and a handle that is text, so B's integer 2 is
  // dropped rather than converted to "2".
  EXPECT_THAT(*devices, ElementsAre(MidiDevice{"A", "1"}, MidiDevice{"D", "4"}));
  EXPECT_EQ(lastCall.method, "getMidiDevices");
  EXPECT_EQ(lastCall.arguments, Value(Value::Map{{"direction", 1}}));
}

TEST_F(DeviceLinkTest, AnAbsentReplyIsAnEmptyListOrFalse) {
  answerWith(Value());
  // Comparing the optional with a plain value also proves that the future succeeded: a failed one
  // gives nullopt, which equals neither an empty list nor false.
  EXPECT_EQ(await(link.getMidiDevices(Direction::input)), std::vector<MidiDevice>{});
  EXPECT_EQ(await(link.connect("5", Direction::input)), false);
  EXPECT_EQ(await(link.disconnect("5", Direction::input)), false);
  EXPECT_EQ(await(link.sendMessage("5", {0xF0, 0xF7})), false);
}

TEST_F(DeviceLinkTest, ConnectPassesHandleTextAndDirectionWireValue) {
  answerWith(true);
  // 4294967295 is 2^32 - 1, too large for a signed 32-bit integer. As the handle travels as text,
  // it arrives digit for digit.
  EXPECT_EQ(await(link.connect("4294967295", Direction::input)), true);
  EXPECT_EQ(lastCall.method, "connect");
  EXPECT_EQ(lastCall.arguments, Value(Value::Map{{"handleId", "4294967295"}, {"direction", 0}}));
}

TEST_F(DeviceLinkTest, SendMessageSendsAByteArrayOfTheLowEightBits) {
  answerWith(true);
  EXPECT_EQ(await(link.sendMessage("7", {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7})), true);
  EXPECT_EQ(lastCall.arguments, Value(Value::Map{{"handleId", "7"}, {"msg", Bytes{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}}}));
  await(link.sendMessage("7", {300, 256, -1}));
  // 300 is 0x12C, whose low byte is 0x2C or 44; 256 leaves 0, and -1 has all its low bits set,
  // giving 255.
  EXPECT_EQ(*lastCall.arguments.find("msg"), Value(Bytes{44, 0, 255}));
}

// The call is written without a Value; the plug-in must get the very bytes
// the general encoder gives, whatever the sizes (a size past 127 takes a
// second byte) and the ints (only their low eight bits go).
TEST_F(DeviceLinkTest, SendMessageWritesTheBytesOfTheEncodedCall) {
  std::vector<Bytes> calls;
  // A raw handler takes the place of answerWith here because a decoded MethodCall would hide
  // differences in the encoding. It has to encode its own success reply for the future to
  // complete.
  messenger.plugins().setMessageHandler("device_link/device_method", [&](const Bytes& call, BinaryReply reply) {
    calls.push_back(call);
    reply(encodeSuccessEnvelope(true));
  });
  std::vector<int> long_(300);
  // The values pass 255 from index 37 on (37 * 7 = 259, sent as 3), so the long message also
  // exercises the masking.
  for (std::size_t i = 0; i < long_.size(); ++i) long_[i] = static_cast<int>(i * 7);
  // The cases pair short and empty handles and messages with a 200-character handle and 300 bytes,
  // so both sizes are tried on either side of 127.
  const struct {
    std::string handle;
    std::vector<int> bytes;
  } cases[] = {
      {"7", {0xF0, 0x52, 0x00, 0x00, 0x31, 0x0B, 0xF7}},
      {"4294967295", {}},
      {"", {300, 256, -1, 0x7F}},
      {std::string(200, '9'), long_},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.handle.substr(0, 12) + ", " + std::to_string(c.bytes.size()) + " bytes");
    calls.clear();
    EXPECT_EQ(await(link.sendMessage(c.handle, c.bytes)), true);
    Bytes low;
    for (int b : c.bytes) low.push_back(static_cast<std::uint8_t>(b & 0xFF));
    const Bytes expected =
        encodeMethodCall({"sendMessage", Value::Map{{"handleId", c.handle}, {"msg", std::move(low)}}});
    // Exactly one message per send; the fatal check also guards the calls[0] below.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], expected);
  }
}

TEST_F(DeviceLinkTest, AChannelWithoutPlugInFailsTheFuture) {
  // A temporary channel is enough to clear the handler, since the handler belongs to the channel's
  // name on the messenger and not to this object.
  MethodChannel(messenger.plugins(), "device_link/device_method").setMethodCallHandler(nullptr);
  Error error;
  auto none = await(link.getMidiDevices(Direction::input), &error);
  EXPECT_FALSE(none);
  EXPECT_EQ(error.code, "missing-plugin");
}

// The plug-in's status: the service in use, the one requested, and an
// entry per service.
Value statusReply(const char* service, const char* requested, Value alsaState, Value::Map alsaDetail,
                  Value jackState) {
  // The entries come in a fixed order, alsa then jack, and jack's detail is left empty. The states
  // are Values rather than text so that a test can pass one of the wrong type or none.
  return Value::Map{{"service", service},
                    {"requested", requested},
                    {"services", Value::List{Value::Map{{"name", "alsa"}, {"state", std::move(alsaState)},
                                                        {"detail", std::move(alsaDetail)}},
                                             Value::Map{{"name", "jack"}, {"state", std::move(jackState)},
                                                        {"detail", Value::Map{}}}}}};
}

TEST_F(DeviceLinkTest, TheServiceStatusIsReadFieldByField) {
  answerWith(statusReply("none", "auto", "permissionDenied", {{"group", "audio"}, {"owner", ""}}, "noServer"));
  // The expected status takes its arguments in another order than statusReply: service in use,
  // ALSA state, group, JACK state, requested service, owner.
  EXPECT_EQ(await(link.getMidiServiceStatus()),
            test::serviceStatus("none", "permissionDenied", "audio",
                               "noServer", "auto", ""));
  EXPECT_EQ(lastCall.method, "getMidiServiceStatus");
  // The call carries an empty map as its arguments, not a null value.
  EXPECT_EQ(lastCall.arguments, Value(Value::Map{}));

  answerWith(statusReply("jack", "jack", "noDevice", {{"group", ""}, {"owner", ""}}, "ready"));
  EXPECT_EQ(await(link.getMidiServiceStatus()),
            test::serviceStatus("jack", "noDevice", "", "ready",
                               "jack", ""));

  // Here the owner explains the refusal in place of the group, and JACK's "unknown" is expected to
  // read as an empty state.
  answerWith(statusReply("none", "alsa", "permissionDenied", {{"group", ""}, {"owner", "root"}}, "unknown"));
  EXPECT_EQ(await(link.getMidiServiceStatus()),
            test::serviceStatus("none", "permissionDenied", "",
                               "", "alsa", "root"));
}

TEST_F(DeviceLinkTest, WhatTheServiceStatusDoesNotSayCleanlyIsUnknown) {
  const MidiServiceStatus nothingKnown{};
  // The replies go wrong at successive depths: no map at all, a map without services, services
  // that are not a list, and a list whose entries are not maps or have no name. None of them fails
  // the future.
  for (const Value& reply :
       {Value(), Value("alsa"), Value(Value::List{Value("alsa")}), Value(Value::Map{}),
        Value(Value::Map{{"services", "alsa"}}), Value(Value::Map{{"services", Value::Map{{"alsa", "ready"}}}}),
        Value(Value::Map{{"services", Value::List{Value("alsa"), Value(Value::Map{{"state", "ready"}})}}})}) {
    answerWith(reply);
    EXPECT_EQ(await(link.getMidiServiceStatus()), nothingKnown);
  }
  // Each field on its own: an unknown or mistyped value costs only its
  // field, and a service this side does not know only its entry.
  answerWith(Value::Map{
      {"service", "pipewire"},
      {"extra", true},
      {"requested", "both"},
      {"services", Value::List{Value::Map{{"name", "pipewire"}, {"state", "ready"}},
                               Value::Map{{"name", "alsa"}, {"state", 1}},
                               Value::Map{{"name", "jack"}, {"state", "noServer"}}}}});
  // Only JACK's state is left: "pipewire" and "both" are not accepted values, and ALSA's state is
  // an integer.
  EXPECT_EQ(await(link.getMidiServiceStatus()),
            test::serviceStatus("", "", "", "noServer",
                               "", ""));
  // Case matters, as for every text of the protocol; "unknown" is a value.
  answerWith(statusReply("ALSA", "Auto", "Ready", {}, "unknown"));
  EXPECT_EQ(await(link.getMidiServiceStatus()), nothingKnown);
  answerWith(Value::Map{{"services", Value::List{Value::Map{{"name", "ALSA"}, {"state", "ready"}}}}});
  EXPECT_EQ(await(link.getMidiServiceStatus()), nothingKnown);
  // The first entry of a service speaks for it.
  answerWith(Value::Map{{"services", Value::List{Value::Map{{"name", "jack"}, {"state", "noServer"}},
                                                 Value::Map{{"name", "jack"}, {"state", "ready"}}}}});
  EXPECT_EQ(await(link.getMidiServiceStatus())->stateOf("jack"), "noServer");
  // A group is kept only with the refusal it explains.
  answerWith(statusReply("alsa", "auto", "ready", {{"group", "audio"}, {"owner", "root"}}, "unknown"));
  EXPECT_EQ(await(link.getMidiServiceStatus())->detailOf("alsa", "group"), "");
  EXPECT_EQ(await(link.getMidiServiceStatus())->detailOf("alsa", "owner"), "");
  // The refusal itself is well formed and stays, while its numeric group and owner are read as
  // empty.
  answerWith(statusReply("", "", "permissionDenied", {{"group", 29}, {"owner", 0}}, Value()));
  EXPECT_EQ(await(link.getMidiServiceStatus()),
            test::serviceStatus("", "permissionDenied", "",
                               "", "", ""));
}

TEST_F(DeviceLinkTest, APlugInWithoutTheStatusMethodFailsTheFuture) {
  // The scripted plug-in answers not-implemented until it is given a status.
  Error error;
  EXPECT_FALSE(await(link.getMidiServiceStatus(), &error));
  // The code is the same as for a channel with no handler, so a caller cannot tell a missing
  // method from a missing plug-in by it.
  EXPECT_EQ(error.code, "missing-plugin");
}

TEST_F(DeviceLinkTest, MessageEventsBecomeMessagesAndMalformedOnesAreDropped) {
  test::StreamRecorder<MidiMessage> r(link.getMessageEventStream());
  // The subscription reaches the plug-in while the work settles; events delivered before that
  // would have no listener.
  settle();
  fake.deliverRaw(Value::Map{{"handleId", "1"}, {"msg", Bytes{0xF0, 0xF7}}});
  fake.deliverRaw(Value::Map{{"handleId", "1"}, {"msg", Value::List{Value(1), Value(2)}}});  // plain list
  fake.deliverRaw(Value::Map{{"msg", Bytes{1}}});                                            // no handle
  fake.deliverRaw(Value::Map{{"handleId", 1}, {"msg", Bytes{1}}});                           // integer handle
  fake.deliverRaw(Value("junk"));
  fake.deliverRaw(Value::Map{{"handleId", "2"}, {"msg", Bytes{}}});
  settle();
  // Two of the six events get through. The handle must be present as text but is not part of the
  // message, and an empty byte array is a valid message rather than a malformed one.
  EXPECT_THAT(r.values, ElementsAre(MidiMessage{{0xF0, 0xF7}}, MidiMessage{{}}));
}

// Encodings the plug-in's writer never gives but a peer may send: each
// becomes the message its decoded value makes, or is dropped when it does
// not decode, whatever way the event is read.
TEST_F(DeviceLinkTest, MessageEventsOfAnyEncodingBecomeTheMessagesTheirValuesMake) {
  auto key = [](Bytes& out, const char* k) { appendMapKey(out, k); };
  // Builds an event by hand: success tag, map header, then whatever the callback appends. The
  // entry count is written as given and not checked against the callback, so the two must agree
  // for a well-formed event.
  auto event = [&](std::size_t entries, auto&& fill) {
    Bytes out;
    appendSuccessTag(out);
    appendMapHeader(out, entries);
    fill(out);
    return out;
  };
  const Bytes plain = event(2, [&](Bytes& o) {
    key(o, "handleId");
    appendText(o, "7");
    key(o, "msg");
    appendBytes(o, Bytes{0x90, 0x40});
  });
  struct Case {
    const char* what;
    Bytes message;
    std::optional<MidiMessage> expected;
  };
  std::vector<Case> cases = {
      {"as the plug-in writes it", plain, MidiMessage{{0x90, 0x40}}},
      {"keys the other way round", event(2, [&](Bytes& o) {
         key(o, "msg");
         appendBytes(o, Bytes{0x42});
         key(o, "handleId");
         appendText(o, "7");
       }),
       MidiMessage{{0x42}}},
      {"a further key", event(3, [&](Bytes& o) {
         key(o, "extra");
         appendText(o, "x");
         key(o, "handleId");
         appendText(o, "7");
         key(o, "msg");
         appendBytes(o, Bytes{0x43});
       }),
       MidiMessage{{0x43}}},
      {"the handle twice", event(2, [&](Bytes& o) {
         // The map announces two entries, but both are the handle, so there are no bytes to make a
         // message from.
         key(o, "handleId");
         appendText(o, "7");
         key(o, "handleId");
         appendText(o, "8");
       }),
       std::nullopt},
      {"the bytes twice", event(3, [&](Bytes& o) {
         // Both required keys are here with the right types, yet the repeated one drops the event:
         // neither the first nor the last value wins.
         key(o, "handleId");
         appendText(o, "7");
         key(o, "msg");
         appendBytes(o, Bytes{1});
         key(o, "msg");
         appendBytes(o, Bytes{2});
       }),
       std::nullopt},
      {"a text for the bytes", event(2, [&](Bytes& o) {
         key(o, "handleId");
         appendText(o, "7");
         key(o, "msg");
         appendText(o, "no");
       }),
       std::nullopt},
      {"a byte after the value", [&] {
         Bytes b = plain;
         b.push_back(0);
         return b;
       }(),
       std::nullopt},
  };
  // Tries each proper prefix of the plain event, from one byte up to one byte short of the whole;
  // none may yield a partial message.
  for (std::size_t n = 1; n < plain.size(); ++n) {
    cases.push_back({"cut short", Bytes(plain.begin(), plain.begin() + static_cast<std::ptrdiff_t>(n)), std::nullopt});
  }
  test::StreamRecorder<MidiMessage> r(link.getMessageEventStream());
  settle();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.what) + ", " + std::to_string(c.message.size()) + " bytes");
    // One recorder serves all the cases, so what the previous case left has to go first.
    r.values.clear();
    // The bytes go to the sink already encoded, which lets through forms that encoding a Value
    // would not produce, such as a truncated map.
    fake.messageHandler->sink.successBatchEncoded([&] { return std::vector<Bytes>{c.message}; });
    settle();
    if (c.expected) {
      EXPECT_THAT(r.values, ElementsAre(*c.expected));
    } else {
      EXPECT_TRUE(r.values.empty());
    }
  }
}

// The news of lost input shares the message channel: it reaches only the
// loss stream, in its place, and a malformed one is dropped. Both streams
// listen to the plug-in once.
TEST_F(DeviceLinkTest, LossEventsReachOnlyTheLossStreamThroughTheOneListen) {
  test::StreamRecorder<MidiMessage> messages(link.getMessageEventStream());
  test::StreamRecorder<MidiInputLoss> losses(link.getInputLossStream());
  settle();
  EXPECT_EQ(fake.messageHandler->listens, 1);
  fake.deliverRaw(Value::Map{{"inputLost", 12}});
  fake.deliverRaw(Value::Map{{"handleId", "1"}, {"msg", Bytes{0xF7}}});
  fake.deliverRaw(Value::Map{{"inputLost", 0}});
  fake.deliverRaw(Value::Map{{"inputLost", -1}});                      // negative
  fake.deliverRaw(Value::Map{{"inputLost", "3"}});                     // text
  // A loss event must have its count as the sole entry, unlike a message event, where further keys
  // are ignored.
  fake.deliverRaw(Value::Map{{"inputLost", 3}, {"msg", Bytes{1}}});    // another entry
  settle();
  // Zero is an accepted count; the negative, the textual and the accompanied ones are gone.
  EXPECT_THAT(losses.values, ElementsAre(MidiInputLoss{12}, MidiInputLoss{0}));
  EXPECT_THAT(messages.values, ElementsAre(MidiMessage{{0xF7}}));
}

TEST_F(DeviceLinkTest, NotificationEventsMapByWireValue) {
  test::StreamRecorder<MidiNotification> r(link.getNotificationEventStream());
  settle();
  for (const Value& v : {Value(1), Value(2), Value(0), Value(3), Value("1")}) fake.notifyRaw(v);
  settle();
  // Five events in, five out: anything but the integers 1 and 2, even the text "1", becomes
  // unknown instead of being dropped as a malformed message would be.
  EXPECT_THAT(r.values, ElementsAre(MidiNotification::msgObjectAdded, MidiNotification::msgObjectRemoved,
                                    MidiNotification::unknown, MidiNotification::unknown, MidiNotification::unknown));
}

TEST_F(DeviceLinkTest, TheEventStreamIsSharedOneListenForManySubscribersCancelAfterTheLast) {
  auto a = link.getMessageEventStream().listen([](const MidiMessage&) {});
  auto b = link.getMessageEventStream().listen([](const MidiMessage&) {});
  settle();
  EXPECT_EQ(fake.messageHandler->listens, 1);
  // The first cancel must not reach the plug-in, since the second subscriber still depends on the
  // shared listen.
  a.cancel();
  settle();
  EXPECT_EQ(fake.messageHandler->cancels, 0);
  b.cancel();
  settle();
  EXPECT_EQ(fake.messageHandler->cancels, 1);
  auto c = link.getMessageEventStream().listen([](const MidiMessage&) {});
  settle();
  // The counter is cumulative: once the last subscriber has gone, a new one makes the link listen
  // afresh rather than reuse the ended subscription.
  EXPECT_EQ(fake.messageHandler->listens, 2);
}

TEST(Direction, WireValuesAndTextForms) {
  // These numbers are what the calls above carry as "direction", so reordering the enum must not
  // change them.
  EXPECT_EQ(wireValue(Direction::input), 0);
  EXPECT_EQ(wireValue(Direction::output), 1);
  EXPECT_EQ(toString(Direction::input), "Direction.input");
  EXPECT_EQ(toString(MidiNotification::msgObjectAdded), "MidiNotification.msgObjectAdded");
}

}  // namespace
}  // namespace mix
