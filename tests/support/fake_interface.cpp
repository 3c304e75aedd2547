/*
 * Answers calls on the device_link channels from lists, sets and flags that a test sets up, and
 * pushes events through the sinks its two stream handlers keep. A method call is logged, then
 * answered at once or queued until the test releases it. An accepted send on the played device's
 * output can also start a scripted reply, which travels back as message events. The power watch
 * fake works the same way for the sleep and wake channels, without the queues.
 */
#include "support/fake_interface.h"

#include <algorithm>

#include "support/device_messages.h"

namespace mix::test {

namespace {

// Text and integers come out alike, so a handle sent as 101 or as "101" gives the same log entry
// and matches the same string in the refusal sets. A missing argument gives "-", one of another
// type "?".
std::string argText(const Value& args, const char* key) {
  const Value* v = args.find(key);
  if (!v) return "-";
  if (v->isString()) return v->asString();
  if (v->isInt()) return std::to_string(v->asInt());
  return "?";
}

}  // namespace

FakeInterface::FakeInterface(BinaryMessenger& plugins)
    : plugins_(plugins),
      method_(plugins, "device_link/device_method"),
      messages_(plugins, "device_link/message_event"),
      notifications_(plugins, "device_link/notification_event") {
  method_.setMethodCallHandler([this](const MethodCall& call, MethodResult& result) { handle(call, result); });
  messages_.setStreamHandler(messageHandler);
  notifications_.setStreamHandler(notificationHandler);
}

FakeInterface::~FakeInterface() {
  // The method handler captures this object, so it must be off the messenger before the members
  // go.
  method_.setMethodCallHandler(nullptr);
  messages_.setStreamHandler(nullptr);
  notifications_.setStreamHandler(nullptr);
}

void FakeInterface::handle(const MethodCall& call, MethodResult& result) {
  const Value& args = call.arguments;
  calls.push_back(call.method + " " + argText(args, "handleId") + " " + argText(args, "direction"));
  if (call.method == "getMidiDevices") {
    const Value* d = args.find("direction");
    Value::List list;
    // Direction 0 lists inputs and 1 outputs; a missing or other direction answers an empty list,
    // not an error.
    if (d && d->isInt() && (d->asInt() == 0 || d->asInt() == 1)) {
      for (const auto& e : d->asInt() == 0 ? inputs : outputs) {
        list.push_back(Value::Map{{"name", e.name}, {"handleId", e.handleId}});
      }
    }
    result.success(std::move(list));
  } else if (call.method == "connect" && holdConnects) {
    // The handle is kept with the result because refusal is judged on release: a test can change
    // refuseConnect while the call waits.
    heldConnects_.emplace_back(argText(args, "handleId"), std::move(result));
  } else if (call.method == "disconnect" && holdDisconnects) {
    heldDisconnects_.push_back(std::move(result));
  } else if (call.method == "connect" || call.method == "disconnect") {
    const std::string handle = argText(args, "handleId");
    result.success(!(call.method == "connect" && refuseConnect.count(handle)));
  } else if (call.method == "sendMessage") {
    const std::string handle = argText(args, "handleId");
    const Value* msg = args.find("msg");
    // A send turned down here stays out of sent and gets no device reply.
    if (!msg || !msg->isBytes() || refuseSend.count(handle)) {
      result.success(false);
      return;
    }
    std::vector<int> bytes(msg->asBytes().begin(), msg->asBytes().end());
    sent.push_back(bytes);
    // The reply is pushed on one side or the other of result.success, so a test can cover a reply
    // that overtakes the send's own completion.
    const bool played = device && handle == deviceOutput;
    const bool answerFirst = played && device->answersBeforeTheSendCompletes;
    if (answerFirst) answer(bytes);
    result.success(true);
    if (played && !answerFirst) answer(bytes);
  } else if (call.method == "getMidiServiceStatus" && serviceStatus) {
    result.success(*serviceStatus);
  } else {
    result.notImplemented();
  }
}

void FakeInterface::reportServices(const std::string& service, const std::string& alsa, const std::string& jack,
                                   const std::string& alsaGroup) {
  serviceStatus = Value::Map{
      {"service", service},
      {"services", Value::List{Value::Map{{"name", "alsa"}, {"state", alsa}, {"detail", Value::Map{{"group", alsaGroup}}}},
                               Value::Map{{"name", "jack"}, {"state", jack}}}}};
}

void FakeInterface::answerHeldDisconnects(bool ok, std::size_t count) {
  for (; count > 0 && !heldDisconnects_.empty(); --count) {
    // Taken off the queue before answering, so a call that comes in during the answer finds the
    // queue consistent. With three held, a count of 2 leaves the newest waiting.
    MethodResult r = std::move(heldDisconnects_.front());
    heldDisconnects_.pop_front();
    r.success(ok);
  }
}

void FakeInterface::answerHeldConnects() {
  while (!heldConnects_.empty()) {
    auto [handle, r] = std::move(heldConnects_.front());
    heldConnects_.pop_front();
    r.success(!refuseConnect.count(handle));
  }
}

void FakeInterface::failHeldDisconnects() {
  while (!heldDisconnects_.empty()) {
    MethodResult r = std::move(heldDisconnects_.front());
    heldDisconnects_.pop_front();
    r.error("busy", "the port did not answer");
  }
}

// Needs device to be set. Ten leading bytes, four of firmware and the closing 0xF7 make 15: "1.00"
// adds 0x31 0x2E 0x30 0x30, while "2.1" is padded with one space.
std::vector<int> FakeInterface::identityReply() const {
  std::vector<int> r = {0xF0, 0x7E, device->deviceId, 0x06, 0x02, 0x52, 0x72, 0x00, device->memberCode, 0x00};
  for (char c : device->firmware.substr(0, 4)) r.push_back(static_cast<unsigned char>(c));
  while (r.size() < 14) r.push_back(' ');
  r.push_back(0xF7);
  return r;
}

// Matches the whole message, so a send that differs in one byte gets no reply. It reads device
// unchecked; handle calls it only when one is set.
void FakeInterface::answer(const std::vector<int>& bytes) {
  if (bytes == std::vector<int>{0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7} && device->answersIdentity) {
    reply(identityReply());
  } else if (bytes == std::vector<int>{0xF0, 0x52, 0x00, 0x00, 0x2B, 0xF7} && device->answersDump) {
    std::vector<int> dump = device->dump;
    if (dump.empty()) dump = dumpMessage(std::vector<int>(12, 0));
    reply(dump);
  }
}

void FakeInterface::reply(const std::vector<int>& message) {
  // With packetSize 6, the 15-byte identity reply goes out as 6, 6 and 3 bytes.
  const std::size_t step = device->packetSize ? device->packetSize : message.size();
  for (std::size_t i = 0; i < message.size(); i += step) {
    deliver(std::vector<int>(message.begin() + i, message.begin() + std::min(message.size(), i + step)), deviceInput);
  }
}

// Plugging in twice lists the ports once but notifies twice. The lists change before the
// notification, so a listener that asks for the devices on hearing it sees the new state.
void FakeInterface::plugIn() {
  auto add = [](std::vector<Endpoint>& list, Endpoint e) {
    for (const auto& x : list)
      if (x.handleId == e.handleId) return;
    list.push_back(std::move(e));
  };
  add(inputs, {"KR-7 Mix Control", deviceInput});
  add(outputs, {"KR-7 Mix Control", deviceOutput});
  notify(1);
}

void FakeInterface::unplug() {
  auto drop = [](std::vector<Endpoint>& list, const std::string& h) {
    list.erase(std::remove_if(list.begin(), list.end(), [&](const Endpoint& e) { return e.handleId == h; }), list.end());
  };
  drop(inputs, deviceInput);
  drop(outputs, deviceOutput);
  notify(2);
}

void FakeInterface::deliver(const std::vector<int>& packet, const std::string& handleId) {
  Bytes b;
  for (int x : packet) b.push_back(static_cast<std::uint8_t>(x));
  deliverRaw(Value::Map{{"handleId", handleId}, {"msg", std::move(b)}});
}

void FakeInterface::deliverRaw(const Value& event) {
  // With no sink, as before a listen or after a cancel, the event is dropped and not kept for
  // later.
  if (messageHandler->sink) messageHandler->sink.success(event);
}

void FakeInterface::notify(int event) { notifyRaw(Value(event)); }

void FakeInterface::notifyRaw(const Value& event) {
  if (notificationHandler->sink) notificationHandler->sink.success(event);
}

int FakeInterface::sentCount(const std::vector<int>& bytes) const {
  return static_cast<int>(std::count(sent.begin(), sent.end(), bytes));
}

FakePowerWatch::FakePowerWatch(BinaryMessenger& plugins)
    : channel_(plugins, "power_watch/notification_event"), method_(plugins, "power_watch/method") {
  channel_.setStreamHandler(handler);
  method_.setMethodCallHandler([this](const MethodCall& call, MethodResult& result) {
    calls.push_back(call.method);
    if (call.method == "readyForSleep") {
      result.success(readyReply);
    } else {
      result.notImplemented();
    }
  });
}

FakePowerWatch::~FakePowerWatch() {
  channel_.setStreamHandler(nullptr);
  method_.setMethodCallHandler(nullptr);
}

int FakePowerWatch::readyCalls() const {
  return static_cast<int>(std::count(calls.begin(), calls.end(), "readyForSleep"));
}

void FakePowerWatch::send(const Value& event) {
  if (handler->sink) handler->sink.success(event);
}

}  // namespace mix::test
