/*
 * Exercises message passing between an app end and a plug-in end, layer by layer: raw bytes with
 * replies, then method calls with results, then event streams. A send queues a task on a virtual
 * scheduler, so each test sets up handlers, sends, and calls runUntilIdle() to let deliveries and
 * replies happen. Checks placed before that call prove that nothing was delivered inside the send
 * itself. The method and event fixtures build on the messenger fixture, so both layers can also be
 * fed raw bytes over the same channel name, which is how malformed input gets in. The lifetime
 * tests build their own objects, because they destroy the messenger while work is still queued or
 * a reply or sink is still held.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "runtime/channels/binary_messenger.h"
#include "runtime/channels/event_channel.h"
#include "runtime/channels/message_codec.h"
#include "runtime/channels/method_channel.h"
#include "runtime/channels/method_codec.h"
#include "runtime/scheduling/virtual_scheduler.h"

namespace mix {
namespace {

constexpr const char* kMethods = "test/device_method";
constexpr const char* kEvents = "test/message_event";

// What a future has come to so far. Both fields stay empty until it settles, so done() is false
// before the loop has carried the reply back.
struct Outcome {
  std::optional<Value> value;
  std::optional<Error> error;
  bool done() const { return value || error; }
};

// The callbacks run from a later task, after this function has returned, so they share ownership
// of the outcome with the caller instead of pointing at a local.
std::shared_ptr<Outcome> capture(Future<Value> future) {
  auto outcome = std::make_shared<Outcome>();
  future.then([outcome](Value v) { outcome->value = std::move(v); },
              [outcome](Error e) { outcome->error = std::move(e); });
  return outcome;
}

// Counts the replies a raw sender gets.
struct ReplyLog {
  // nullopt is the empty reply, meaning that nobody answered. It differs from an answer of zero
  // bytes, which would be an engaged but empty Bytes.
  std::vector<std::optional<Bytes>> replies;
  BinaryReply callback() {
    // Captures this, so the log must stay in place and outlive any reply that can still run.
    return [this](std::optional<Bytes> r) { replies.push_back(std::move(r)); };
  }
};

class MessengerTest : public ::testing::Test {
protected:
  // Declared before the messenger that refers to it, so it is built first and destroyed last.
  VirtualScheduler scheduler;
  Messenger messenger{scheduler};
};

TEST_F(MessengerTest, DeliversToTheOtherEndAsTasksInSendOrder) {
  std::vector<std::string> seen;
  // Tags each message with the end whose handler got it, so one list shows both the direction and
  // the order across channels.
  auto record = [&seen](const char* end) {
    return [&seen, end](const Bytes& message, BinaryReply) {
      seen.push_back(std::string(end) + ":" + std::string(message.begin(), message.end()));
    };
  };
  messenger.plugins().setMessageHandler("a", record("plugins"));
  messenger.plugins().setMessageHandler("b", record("plugins"));
  messenger.app().setMessageHandler("a", record("app"));

  // A send from one end goes to the handler of the other: both ends handle "a", yet the app's '1'
  // must show up as "plugins:1" and not come back to the app.
  messenger.app().send("a", {'1'});
  messenger.plugins().send("a", {'2'});
  messenger.app().send("b", {'3'});
  EXPECT_TRUE(seen.empty());
  scheduler.runUntilIdle();
  EXPECT_EQ(seen, (std::vector<std::string>{"plugins:1", "app:2", "plugins:3"}));
}

TEST_F(MessengerTest, LooksUpTheHandlerWhenTheTaskRuns) {
  int received = 0;
  // Nobody handles the channel yet at the time of the send. The message still arrives, because the
  // handler is in place by the time the task runs.
  messenger.app().send("late", {1});
  messenger.plugins().setMessageHandler("late", [&](const Bytes&, BinaryReply) { ++received; });
  scheduler.runUntilIdle();
  EXPECT_EQ(received, 1);

  messenger.app().send("late", {2});
  // An empty handler removes the one that was set. The message sent just before is then not
  // handled, although a handler existed when it was sent.
  messenger.plugins().setMessageHandler("late", {});
  scheduler.runUntilIdle();
  EXPECT_EQ(received, 1);
}

TEST_F(MessengerTest, RepliesOnceAsALaterTask) {
  ReplyLog log;
  BinaryReply kept;
  messenger.plugins().setMessageHandler("echo", [&](const Bytes& message, BinaryReply reply) {
    reply(message);
    EXPECT_TRUE(log.replies.empty()) << "a reply must not run inside the handler";
    // The first answer wins. This second one, and the one through the kept copy after the loop has
    // run, must leave the log alone.
    reply(Bytes{9});
    kept = reply;
  });
  messenger.app().send("echo", {4, 5}, log.callback());
  messenger.app().send("nobody", {6}, log.callback());
  scheduler.runUntilIdle();
  kept(Bytes{7});
  kept = nullptr;
  scheduler.runUntilIdle();
  // One reply for "echo" and one for "nobody", despite three calls of the first reply. A channel
  // without a handler still answers, with the empty reply, so a sender is not left waiting.
  ASSERT_EQ(log.replies.size(), 2u);
  EXPECT_EQ(log.replies[0], (Bytes{4, 5}));
  EXPECT_EQ(log.replies[1], std::nullopt);
}

TEST_F(MessengerTest, AReplyLetGoWithoutAnAnswerIsTheEmptyReply) {
  ReplyLog log;
  // The handler returns without keeping its reply, so the last copy is destroyed there, and that
  // counts as the answer.
  messenger.plugins().setMessageHandler("drop", [](const Bytes&, BinaryReply) {});
  messenger.app().send("drop", {1}, log.callback());
  scheduler.runUntilIdle();
  ASSERT_EQ(log.replies.size(), 1u);
  EXPECT_EQ(log.replies[0], std::nullopt);
}

// A batch is taken when its one task runs, in its place among the sends,
// and each of its messages is handled as if it had come on its own: what
// one sets going settles before the next, and a handler removed by one
// gets none of the rest.
TEST_F(MessengerTest, ABatchIsTakenInItsTurnAndHandledMessageByMessage) {
  std::vector<std::string> seen;
  int takes = 0;
  messenger.app().setMessageHandler("b", [&](const Bytes& message, BinaryReply) {
    const std::string text(message.begin(), message.end());
    seen.push_back(text);
    // A microtask stands for follow-up work that a message sets going. It must run before the next
    // message of the same batch, hence "2 settled" comes ahead of "3" in the expected list.
    scheduler.postMicrotask([&seen, text] { seen.push_back(text + " settled"); });
    // Removes the handler from inside its own call. The batch has to look the handler up again for
    // each message, or "5" below would still be delivered.
    if (text == "stop") messenger.app().setMessageHandler("b", {});
  });
  messenger.plugins().send("b", {'1'});
  messenger.plugins().sendBatch("b", [&] {
    ++takes;
    return std::vector<Bytes>{{'2'}, {'3'}};
  });
  messenger.plugins().send("b", {'4'});
  EXPECT_EQ(takes, 0) << "taken on the loop, not by the sender";
  // Counted before the loop runs: the single '1', the batch of two, and the single '4' make three
  // tasks, where one task per message would make four.
  const std::size_t tasks = scheduler.pendingCount();
  scheduler.runUntilIdle();
  EXPECT_EQ(tasks, 3u) << "one task for the whole batch";
  EXPECT_EQ(takes, 1);
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "1 settled", "2", "2 settled", "3", "3 settled", "4", "4 settled"}));

  seen.clear();
  messenger.plugins().sendBatch("b", [] { return std::vector<Bytes>{{'s', 't', 'o', 'p'}, {'5'}}; });
  scheduler.runUntilIdle();
  EXPECT_EQ(seen, (std::vector<std::string>{"stop", "stop settled"}));

  // Taken even when nobody handles the channel, so a sender that waits for
  // its take is never left waiting.
  messenger.plugins().sendBatch("b", [&] {
    ++takes;
    return std::vector<Bytes>{{'6'}};
  });
  scheduler.runUntilIdle();
  EXPECT_EQ(takes, 2);
  EXPECT_EQ(seen.size(), 2u);
}

// Written batches reuse the buffers of the batches before them: each
// message is exactly what its writer wrote, however long the message that
// had the buffer before it, and however many messages a batch has.
TEST_F(MessengerTest, AWrittenBatchGivesEachMessageAsWrittenWhateverTheBuffersHeldBefore) {
  std::vector<std::string> seen;
  messenger.app().setMessageHandler("b", [&](const Bytes& message, BinaryReply) {
    seen.emplace_back(message.begin(), message.end());
  });
  // The sizes go down and up on purpose: "x" follows a message of 20 characters in first place, so
  // leftover bytes would show, and the second batch has one message more than the first. The last
  // entry is one message of keptBuffers + 3 characters, not that many messages.
  const std::vector<std::vector<std::string>> batches = {
      {"a long first message", "second"},
      {"x", "", "third of three"},
      {},
      {std::string(MessageBatch::keptBuffers + 3, 'm')},
  };
  std::vector<std::string> sent;
  for (const auto& batch : batches) {
    // The writer runs when the batch's task does, so it holds its own copy of the batch.
    messenger.plugins().sendBatch("b", BatchWriter([batch](MessageBatch& out) {
      for (const std::string& text : batch) {
        Bytes& buffer = out.add();
        // A reused buffer must come back cleared, since a writer may append to it instead of
        // assigning.
        EXPECT_TRUE(buffer.empty());
        buffer.assign(text.begin(), text.end());
      }
    }));
    sent.insert(sent.end(), batch.begin(), batch.end());
    scheduler.runUntilIdle();
  }
  // More messages in one batch than keep their room.
  messenger.plugins().sendBatch("b", BatchWriter([&sent](MessageBatch& out) {
    // Goes to twice the kept number, so half of the messages lie beyond the buffers that are kept.
    // The writer records what it sent as it runs, which keeps the expected list in writing order.
    for (std::size_t i = 0; i < MessageBatch::keptBuffers * 2; ++i) {
      const std::string text = std::to_string(i);
      out.add().assign(text.begin(), text.end());
      sent.push_back(text);
    }
  }));
  scheduler.runUntilIdle();
  // One more short batch after the oversized one shows that the buffers are still usable and that
  // none of its many messages turns up again.
  messenger.plugins().sendBatch("b", BatchWriter([](MessageBatch& out) { out.add() = {'z'}; }));
  sent.push_back("z");
  scheduler.runUntilIdle();
  EXPECT_EQ(seen, sent);
}

TEST(MessengerLifetime, QueuedDeliveriesAndRepliesAreDroppedAfterDestruction) {
  VirtualScheduler scheduler;
  auto messenger = std::make_unique<Messenger>(scheduler);
  int handled = 0;
  ReplyLog log;
  BinaryReply kept;
  messenger->plugins().setMessageHandler("x", [&](const Bytes&, BinaryReply reply) {
    ++handled;
    kept = std::move(reply);
  });
  messenger->app().send("x", {1}, log.callback());
  // Delivers the first message and leaves its reply unanswered in kept. The two sends after it are
  // still queued when the messenger goes.
  scheduler.runUntilIdle();
  messenger->app().send("x", {2}, log.callback());
  messenger->app().send("missing", {3}, log.callback());
  messenger.reset();

  // Neither answering nor letting go of the reply may reach the sender now. The second step
  // matters by itself, because dropping an unanswered reply normally sends the empty one.
  kept(Bytes{1});
  kept = nullptr;
  scheduler.runUntilIdle();
  EXPECT_EQ(handled, 1);
  EXPECT_TRUE(log.replies.empty());
}

TEST(MessengerLifetime, TasksQueuedPastBothMessengerAndSchedulerAreDestroyedSafely) {
  auto scheduler = std::make_unique<VirtualScheduler>();
  auto messenger = std::make_unique<Messenger>(*scheduler);
  ReplyLog log;
  messenger->app().send("x", {1}, log.callback());
  // The messenger goes first, with the delivery still queued. Destroying the scheduler then
  // destroys that task along with the reply callback it carries, which must neither run the
  // callback nor touch the messenger.
  messenger.reset();
  scheduler.reset();
  EXPECT_TRUE(log.replies.empty());
}

// Both channels use the same name on opposite ends of the inherited messenger, which is already
// built when these members are initialized.
class MethodChannelTest : public MessengerTest {
protected:
  MethodChannel app{messenger.app(), kMethods};
  MethodChannel plugin{messenger.plugins(), kMethods};
};

TEST_F(MethodChannelTest, ResolvesWithTheReplyOnlyWhenTheLoopRuns) {
  std::vector<MethodCall> calls;
  plugin.setMethodCallHandler([&](const MethodCall& call, MethodResult& result) {
    calls.push_back(call);
    // Sends the arguments back inside the result, so one comparison covers the encoding in both
    // directions.
    result.success(Value::List{call.arguments, "ok"});
  });
  Value arguments = Value::Map{{"direction", 0}};
  auto outcome = capture(app.invokeMethod("getMidiDevices", arguments));
  EXPECT_TRUE(calls.empty());
  EXPECT_FALSE(outcome->done());

  scheduler.runUntilIdle();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, "getMidiDevices");
  EXPECT_EQ(calls[0].arguments, arguments);
  ASSERT_TRUE(outcome->value.has_value());
  EXPECT_EQ(*outcome->value, Value(Value::List{arguments, "ok"}));
}

TEST_F(MethodChannelTest, AnErrorReplyFailsTheFutureWithItsCodeAndMessage) {
  plugin.setMethodCallHandler([](const MethodCall&, MethodResult& result) {
    result.error("busy", "The port is in use", Value::Map{{"port", 2}});
  });
  auto outcome = capture(app.invokeMethod("connect"));
  scheduler.runUntilIdle();
  ASSERT_TRUE(outcome->error.has_value());
  // The expected error is built from the code and message alone; the details map given by the
  // handler is not examined here.
  EXPECT_EQ(*outcome->error, Error("busy", "The port is in use"));
}

// All three ways of not answering must look alike to the caller: a failure that names the method
// and the channel, not a future that never settles.
TEST_F(MethodChannelTest, UnansweredCallsFailAsMissingPlugin) {
  struct Case {
    const char* name;
    MethodCallHandler handler;
  };
  const std::vector<Case> cases = {
      {"no handler", {}},
      {"not implemented", [](const MethodCall&, MethodResult& r) { r.notImplemented(); }},
      {"result dropped", [](const MethodCall&, MethodResult&) {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    plugin.setMethodCallHandler(c.handler);
    auto outcome = capture(app.invokeMethod("getMidiDevices"));
    scheduler.runUntilIdle();
    ASSERT_TRUE(outcome->error.has_value());
    EXPECT_EQ(*outcome->error,
              Error("missing-plugin", "No implementation found for method getMidiDevices on channel " +
                                          std::string(kMethods)));
  }
}

TEST_F(MethodChannelTest, EveryCallGetsExactlyOneReply) {
  struct Case {
    const char* name;
    MethodCallHandler handler;
    std::optional<Bytes> reply;
  };
  const std::vector<Case> cases = {
      {"dropped", [](const MethodCall&, MethodResult&) {}, std::nullopt},
      {"answered twice",
       [](const MethodCall&, MethodResult& r) {
         r.success(1);
         r.success(2);
         r.error("late", "ignored");
         r.notImplemented();
       },
       encodeSuccessEnvelope(1)},
      {"not implemented, then success",
       [](const MethodCall&, MethodResult& r) {
         // notImplemented() is an answer too, so the success after it comes too late and the
         // sender gets the empty reply.
         r.notImplemented();
         r.success(1);
       },
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    plugin.setMethodCallHandler(c.handler);
    ReplyLog log;
    // Sent as raw bytes instead of through the app's channel, because a future settles once and
    // would hide a second reply. The log counts each one.
    messenger.app().send(kMethods, encodeMethodCall({"m", {}}), log.callback());
    scheduler.runUntilIdle();
    ASSERT_EQ(log.replies.size(), 1u);
    EXPECT_EQ(log.replies[0], c.reply);
  }
}

TEST_F(MethodChannelTest, AResultMovedOutCanAnswerLater) {
  std::vector<MethodResult> pending;
  // The result comes by reference so that a handler can move it out and answer after it has
  // returned. A result left in place unanswered would end the call as a missing plug-in.
  plugin.setMethodCallHandler([&](const MethodCall&, MethodResult& result) { pending.push_back(std::move(result)); });
  auto first = capture(app.invokeMethod("a"));
  auto second = capture(app.invokeMethod("b"));
  scheduler.runUntilIdle();
  EXPECT_FALSE(first->done());
  ASSERT_EQ(pending.size(), 2u);

  pending[1].success("b done");
  // The second result was answered just above, so destroying it sends nothing more. The first was
  // not, so its destruction fails the call to "a".
  pending.clear();  // drops the first unanswered
  scheduler.runUntilIdle();
  EXPECT_EQ(second->value, Value("b done"));
  ASSERT_TRUE(first->error.has_value());
  EXPECT_EQ(first->error->code, "missing-plugin");
}

TEST_F(MethodChannelTest, RepliesArriveInCallOrder) {
  plugin.setMethodCallHandler([](const MethodCall& call, MethodResult& r) { r.success(call.method); });
  std::vector<std::string> order;
  for (const char* m : {"one", "two", "three"}) {
    app.invokeMethod(m).then([&order](Value v) { order.push_back(v.asString()); });
  }
  scheduler.runUntilIdle();
  EXPECT_EQ(order, (std::vector<std::string>{"one", "two", "three"}));
}

TEST_F(MethodChannelTest, ValuesCrossAsCopies) {
  Value answer = Value::List{1, 2};
  Value seen;
  plugin.setMethodCallHandler([&](const MethodCall& call, MethodResult& r) {
    seen = call.arguments;
    r.success(answer);
    // The reply is queued but not yet delivered at this point. Were it a reference to the value,
    // the caller would see this text instead of the list.
    answer = "changed after the answer";
  });
  Value arguments = Value::Map{{"msg", Bytes{0xF0, 0xF7}}};
  auto outcome = capture(app.invokeMethod("sendMessage", arguments));
  // Changed before the loop runs, so the handler sees the right bytes only if the call was encoded
  // when it was made.
  arguments = "changed after the call";
  scheduler.runUntilIdle();
  EXPECT_EQ(seen, Value(Value::Map{{"msg", Bytes{0xF0, 0xF7}}}));
  EXPECT_EQ(outcome->value, Value(Value::List{1, 2}));
}

TEST_F(MethodChannelTest, AnUndecodableReplyFailsWithCodec) {
  // Answers with bytes that are no valid envelope, which the plug-in's method channel would not
  // produce. The caller must get an error and not a future that stays open.
  messenger.plugins().setMessageHandler(kMethods, [](const Bytes&, BinaryReply reply) { reply(Bytes{0, 9}); });
  auto outcome = capture(app.invokeMethod("connect"));
  scheduler.runUntilIdle();
  ASSERT_TRUE(outcome->error.has_value());
  EXPECT_EQ(outcome->error->code, "codec");
}

TEST_F(MethodChannelTest, AnUndecodableCallGetsACodecErrorWithoutReachingTheHandler) {
  int handled = 0;
  plugin.setMethodCallHandler([&](const MethodCall&, MethodResult& r) {
    ++handled;
    r.success();
  });
  ReplyLog log;
  // The bytes do not decode as a method call. The sender still gets a reply, and a decodable one,
  // so it can tell bad input from a plug-in that is not there.
  messenger.app().send(kMethods, Bytes{0xFF, 0x01}, log.callback());
  scheduler.runUntilIdle();
  EXPECT_EQ(handled, 0);
  ASSERT_EQ(log.replies.size(), 1u);
  ASSERT_TRUE(log.replies[0].has_value());
  Envelope reply = decodeEnvelope(*log.replies[0]);
  EXPECT_EQ(reply.kind, Envelope::Kind::error);
  EXPECT_EQ(reply.error.code, "codec");
}

// Plug-in side of an event channel that keeps its sink like a real plug-in.
class RecordingStreamHandler : public StreamHandler {
public:
  std::optional<Error> onListen(const Value& arguments, EventSink newSink) override {
    listens.push_back(arguments);
    sink = newSink;
    // The sink is kept even when listening is refused, so a test that sets listenError still has a
    // sink here.
    return listenError;
  }
  std::optional<Error> onCancel(const Value& arguments) override {
    cancels.push_back(arguments);
    // Lets go of the sink as a plug-in would. A test that wants to send after a cancel must take
    // its own copy first.
    sink = EventSink();
    return std::nullopt;
  }

  std::vector<Value> listens;
  std::vector<Value> cancels;
  EventSink sink;
  std::optional<Error> listenError;
};

class EventChannelTest : public MessengerTest {
protected:
  // Runs after all members are initialized, so handler is already set although it is declared
  // below the channels.
  EventChannelTest() { plugin.setStreamHandler(handler); }

  // Events, errors and the end of the stream go into one list, so a test can check their order
  // against each other. The callbacks capture the fixture, which outlives the messenger's use of
  // them.
  EventCallbacks recorder() {
    return {[this](Value v) { log.push_back("event " + describe(v)); },
            [this](Error e) { log.push_back("error " + e.code + ": " + e.message); },
            [this] { log.push_back("done"); }};
  }

  static std::string describe(const Value& v) {
    if (v.isInt()) return std::to_string(v.asInt());
    if (v.isString()) return v.asString();
    return "?";
  }

  EventChannel app{messenger.app(), kEvents};
  EventChannel plugin{messenger.plugins(), kEvents};
  std::shared_ptr<RecordingStreamHandler> handler = std::make_shared<RecordingStreamHandler>();
  std::vector<std::string> log;
};

TEST_F(EventChannelTest, ListenAndCancelReachTheHandlerWithTheirArguments) {
  app.listen(recorder(), Value::Map{{"from", "app"}});
  EXPECT_TRUE(handler->listens.empty());
  scheduler.runUntilIdle();
  ASSERT_EQ(handler->listens.size(), 1u);
  EXPECT_EQ(handler->listens[0], Value(Value::Map{{"from", "app"}}));
  EXPECT_TRUE(handler->sink);

  app.cancel("bye");
  scheduler.runUntilIdle();
  EXPECT_EQ(handler->cancels, std::vector<Value>{Value("bye")});
  // Neither a successful listen nor a cancel shows up as an event, an error or an end of stream.
  EXPECT_TRUE(log.empty());
}

TEST_F(EventChannelTest, EventsErrorsAndEndOfStreamArriveInOrder) {
  app.listen(recorder());
  scheduler.runUntilIdle();
  handler->sink.success(1);
  handler->sink.error("overrun", "Too many packets", Value::Map{{"lost", 3}});
  handler->sink.success("two");
  handler->sink.endOfStream();
  EXPECT_TRUE(log.empty());
  scheduler.runUntilIdle();
  EXPECT_EQ(log, (std::vector<std::string>{"event 1", "error overrun: Too many packets", "event two", "done"}));
}

TEST_F(EventChannelTest, EventsFromAnotherThreadArriveInOrder) {
  app.listen(recorder());
  scheduler.runUntilIdle();
  constexpr int kCount = 1000;
  EventSink sink = handler->sink;
  // The thread gets its own copy of the sink. "msg" holds the low byte of the counter and repeats
  // after 256 events, so 300 is stored as 44; "n" carries the full number that the order is
  // checked by.
  std::thread receiver([sink] {
    for (int i = 0; i < kCount; ++i) sink.success(Value::Map{{"msg", Bytes{static_cast<std::uint8_t>(i)}}, {"n", i}});
  });
  receiver.join();

  std::vector<std::int64_t> received;
  // The events are all queued by now but none has been handled. Listening again swaps the
  // callbacks before the loop runs, and the queued events go to the new ones, which read "n" where
  // recorder() would log "?".
  app.listen({[&](Value v) { received.push_back(v.find("n")->asInt()); }, {}, {}});
  scheduler.runUntilIdle();
  ASSERT_EQ(received.size(), static_cast<std::size_t>(kCount));
  for (int i = 0; i < kCount; ++i) ASSERT_EQ(received[i], i);
}

TEST_F(EventChannelTest, ABatchOfEventsArrivesInItsPlaceAmongTheOthers) {
  app.listen(recorder());
  scheduler.runUntilIdle();
  handler->sink.success(1);
  handler->sink.successBatch([] { return std::vector<Value>{Value(2), Value("three")}; });
  // An empty batch delivers nothing and does not end the stream; "done" comes from the
  // endOfStream() after it.
  handler->sink.successBatch([] { return std::vector<Value>{}; });
  handler->sink.endOfStream();
  scheduler.runUntilIdle();
  EXPECT_EQ(log, (std::vector<std::string>{"event 1", "event 2", "event three", "done"}));
}

TEST_F(EventChannelTest, EventsAfterCancelAreNotDelivered) {
  app.listen(recorder());
  scheduler.runUntilIdle();
  EventSink sink = handler->sink;
  sink.success(1);
  scheduler.runUntilIdle();

  sink.success(2);  // queued, but cancel comes first on this side
  // Takes effect on the app side at once, while the plug-in hears of it by a later task. Event 2
  // was queued before it and event 3 is sent while the plug-in still has a working sink, yet both
  // must be dropped.
  app.cancel();
  sink.success(3);
  scheduler.runUntilIdle();
  EXPECT_EQ(log, std::vector<std::string>{"event 1"});
  EXPECT_EQ(handler->cancels.size(), 1u);
}

TEST_F(EventChannelTest, AFailedListenIsReportedThroughOnError) {
  handler->listenError = Error("no-port", "The input port is not open");
  app.listen(recorder());
  scheduler.runUntilIdle();
  EXPECT_EQ(log, std::vector<std::string>{"error no-port: The input port is not open"});

  log.clear();
  // Removes the stream handler, so the next listen is answered by nobody. That too arrives through
  // the error callback, as a missing plug-in.
  plugin.setStreamHandler(nullptr);
  app.listen(recorder());
  scheduler.runUntilIdle();
  EXPECT_EQ(log, std::vector<std::string>{"error missing-plugin: No implementation found for method listen on channel " +
                                          std::string(kEvents)});
}

TEST_F(EventChannelTest, OtherMethodsOnTheChannelAreNotImplemented) {
  // A method channel on the event channel's name can send a method other than listen and cancel.
  // The temporary is gone before the loop runs, and the reply must arrive all the same.
  auto outcome = capture(MethodChannel(messenger.app(), kEvents).invokeMethod("pause"));
  scheduler.runUntilIdle();
  ASSERT_TRUE(outcome->error.has_value());
  EXPECT_EQ(outcome->error->code, "missing-plugin");
  EXPECT_TRUE(handler->listens.empty());
}

TEST_F(EventChannelTest, UndecodableEventsAreDropped) {
  app.listen(recorder());
  scheduler.runUntilIdle();
  messenger.plugins().send(kEvents, Bytes{0, 0xEE});
  messenger.plugins().send(kEvents, Bytes{7});
  // A good event after the two bad messages shows that they are skipped without an error and
  // without ending the stream.
  handler->sink.success(5);
  scheduler.runUntilIdle();
  EXPECT_EQ(log, std::vector<std::string>{"event 5"});
}

TEST(EventSinkLifetime, ASinkThatOutlivesItsMessengerSendsNothing) {
  VirtualScheduler scheduler;
  auto handler = std::make_shared<RecordingStreamHandler>();
  int events = 0;
  {
    Messenger messenger(scheduler);
    // Both channel objects are temporaries: what they register stays with the messenger, not with
    // them.
    EventChannel(messenger.plugins(), kEvents).setStreamHandler(handler);
    EventChannel(messenger.app(), kEvents).listen({[&](Value) { ++events; }, {}, {}});
    scheduler.runUntilIdle();
    ASSERT_TRUE(handler->sink);
    // Queued while the messenger is alive, but the messenger goes at the end of this block before
    // the loop runs, so even this event is not delivered.
    handler->sink.success(1);
  }
  handler->sink.success(2);
  handler->sink.endOfStream();
  bool taken = false;
  handler->sink.successBatch([&] {
    taken = true;
    return std::vector<Value>{Value(3)};
  });
  scheduler.runUntilIdle();
  EXPECT_EQ(events, 0);
  // With the messenger gone the batch is not even taken, unlike a batch on a live messenger whose
  // channel has no handler.
  EXPECT_FALSE(taken);

  // A sink made without a channel tests as false, and sending through it does nothing.
  EventSink unset;
  EXPECT_FALSE(unset);
  unset.success(1);
}

}  // namespace
}  // namespace mix
