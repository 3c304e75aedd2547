#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "runtime/channels/binary_messenger.h"
#include "runtime/channels/event_channel.h"
#include "runtime/channels/method_channel.h"

namespace mix::test {

// Keeps the sink of one event channel's listen, and counts listens/cancels.
class RecordingStreamHandler : public StreamHandler {
public:
  std::optional<Error> onListen(const Value&, EventSink s) override {
    ++listens;
    sink = s;
    return std::nullopt;
  }
  std::optional<Error> onCancel(const Value&) override {
    ++cancels;
    sink = EventSink();
    return std::nullopt;
  }
  EventSink sink;
  int listens = 0;
  int cancels = 0;
};

// The plug-in side of the MIDI channels, scripted by a test: a list of
// endpoints, answers to connect and send, and packets and setup
// notifications pushed on demand. With `device` set it also plays a KR-7
// that answers the handshake.
class FakeInterface {
public:
  struct Endpoint {
    std::string name;
    std::string handleId;
  };

  // How the played device answers the handshake.
  struct Device {
    bool answersIdentity = true;
    bool answersDump = true;
    int deviceId = 0x00;
    int memberCode = 0x08;
    std::string firmware = "1.00";
    std::vector<int> dump{};   // empty: a 20-byte dump with every value 0
    std::size_t packetSize = 0;  // split replies into packets of this many bytes (0: whole)
    // The reply goes out before the send's own answer, as from an
    // interface that answers within the channel's round trip.
    bool answersBeforeTheSendCompletes = false;
  };

  explicit FakeInterface(BinaryMessenger& plugins);
  ~FakeInterface();

  // Endpoints as the system lists them.
  std::vector<Endpoint> inputs, outputs;
  // Handles whose connect answers false.
  std::set<std::string> refuseConnect;
  // Handles whose send answers false.
  std::set<std::string> refuseSend;
  // The reply to "getMidiServiceStatus"; none answers not-implemented, as a
  // plug-in from before that method does.
  std::optional<Value> serviceStatus;
  // Sets `serviceStatus` to the map a current plug-in sends.
  void reportServices(const std::string& service, const std::string& alsa, const std::string& jack,
                      const std::string& alsaGroup = "");

  // While set, disconnect calls go unanswered until answerHeldDisconnects.
  bool holdDisconnects = false;
  // While set, connect calls go unanswered until answerHeldConnects.
  bool holdConnects = false;
  // The played device; answers only to sends on `deviceOutput`.
  std::optional<Device> device;
  std::string deviceInput = "101", deviceOutput = "201";

  // Every method call, "name handle direction".
  std::vector<std::string> calls;
  // The bytes of every accepted send.
  std::vector<std::vector<int>> sent;

  // Plugs the played KR-7 in (its two ports listed) or unplugs it, and sends
  // a setup notification (added 1, removed 2).
  void plugIn();
  void unplug();

  // Answers the first `count` held disconnects (all by default) with `ok`,
  // or every one with an error reply, in the order they came.
  void answerHeldDisconnects(bool ok = true, std::size_t count = SIZE_MAX);
  void failHeldDisconnects();
  std::size_t heldDisconnectCount() const { return heldDisconnects_.size(); }
  // Answers every held connect as an unheld one would have been.
  void answerHeldConnects();
  std::size_t heldConnectCount() const { return heldConnects_.size(); }

  // Pushes one received packet from `handleId`.
  void deliver(const std::vector<int>& packet, const std::string& handleId = "101");
  // Pushes a raw message event value (for malformed-event tests).
  void deliverRaw(const Value& event);
  void notify(int event);
  void notifyRaw(const Value& event);

  std::shared_ptr<RecordingStreamHandler> messageHandler = std::make_shared<RecordingStreamHandler>();
  std::shared_ptr<RecordingStreamHandler> notificationHandler = std::make_shared<RecordingStreamHandler>();

  // Count of sent messages equal to `bytes`.
  int sentCount(const std::vector<int>& bytes) const;

  // The 15-byte identity reply the played device sends.
  std::vector<int> identityReply() const;

private:
  void handle(const MethodCall& call, MethodResult& result);
  void answer(const std::vector<int>& bytes);
  void reply(const std::vector<int>& message);

  BinaryMessenger& plugins_;
  std::deque<MethodResult> heldDisconnects_;
  std::deque<std::pair<std::string, MethodResult>> heldConnects_;
  MethodChannel method_;
  EventChannel messages_, notifications_;
};

// The plug-in side of the sleep/wake channels.
class FakePowerWatch {
public:
  explicit FakePowerWatch(BinaryMessenger& plugins);
  ~FakePowerWatch();
  void sleep() { send(1); }
  void wake() { send(2); }
  void send(const Value& event);
  std::shared_ptr<RecordingStreamHandler> handler = std::make_shared<RecordingStreamHandler>();

  // Every call on "power_watch/method", by name; readyForSleep is answered
  // with `readyReply`, anything else as not implemented.
  std::vector<std::string> calls;
  Value readyReply = true;
  int readyCalls() const;

private:
  EventChannel channel_;
  MethodChannel method_;
};

}  // namespace mix::test
