#include "device_link/platform_channel_device_link.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/channels/app_bindings.h"
#include "runtime/channels/event_stream.h"
#include "runtime/channels/message_codec.h"

namespace mix {

namespace {

std::optional<MidiDevice> deviceFrom(const Value& element) {
  const Value* name = element.find("name");
  const Value* handle = element.find("handleId");
  if (!name || !handle || !name->isString() || !handle->isString()) return std::nullopt;
  return MidiDevice{name->asString(), handle->asString()};
}

// A packet's event, {"handleId": text, "msg": bytes}, into `message`.
bool messageFrom(const Value& event, MidiMessage& message) {
  const Value* handle = event.find("handleId");
  const Value* bytes = event.find("msg");
  if (!handle || !bytes || !handle->isString() || !bytes->isBytes()) return false;
  const Bytes& b = bytes->asBytes();
  message.msg.assign(b.begin(), b.end());
  return true;
}

// The same from the encoded event, read in place when it has the shape
// the plug-in writes (the two entries, a text and a byte array, nothing
// else); any other event is decoded as a whole, as every event used to
// be, and one that does not decode is dropped.
bool messageFrom(EncodedEvent event, MidiMessage& message) {
  std::size_t at = 0, entries = 0;
  bool handle = false, msg = false;
  std::span<const std::uint8_t> bytes;
  bool shaped = readMapHeader(event, at, entries) && entries == 2;
  for (std::size_t i = 0; shaped && i < entries; ++i) {
    std::string_view key, text;
    if (!readMapKey(event, at, key)) {
      shaped = false;
    } else if (key == "handleId" && !handle) {
      shaped = handle = readText(event, at, text);
    } else if (key == "msg" && !msg) {
      shaped = msg = readBytes(event, at, bytes);
    } else {
      shaped = false;
    }
  }
  if (shaped && at == event.size()) {
    message.msg.assign(bytes.begin(), bytes.end());
    return true;
  }
  const auto value = decodeValue(Bytes(event.begin(), event.end()));
  return value && messageFrom(*value, message);
}

// The plug-in's news of lost input, {"inputLost": packets}. A packet's
// event has two entries and is told apart at its first byte or two.
bool lossFrom(EncodedEvent event, MidiInputLoss& loss) {
  std::size_t at = 0, entries = 0;
  std::string_view key;
  if (!readMapHeader(event, at, entries) || entries != 1 || !readMapKey(event, at, key) || key != "inputLost") {
    return false;
  }
  const auto value = decodeValue(Bytes(event.begin(), event.end()));
  const Value* packets = value ? value->find("inputLost") : nullptr;
  if (!packets || !packets->isInt() || packets->asInt() < 0) return false;
  loss.packets = static_cast<std::uint64_t>(packets->asInt());
  return true;
}

// The text under `key` when `accepted` takes it; otherwise "".
std::string textFrom(const Value& map, const char* key, bool (*accepted)(const std::string&)) {
  const Value* v = map.find(key);
  if (!v || !v->isString() || !accepted(v->asString())) return {};
  return v->asString();
}

bool isKnownService(const std::string& name) { return knownMidiService(name) != nullptr; }

// The entry of a known service: its state where its row knows that state,
// with the detail its row keeps with it.
std::optional<MidiServiceStatus::Service> serviceFrom(const KnownMidiService& row, const Value& entry) {
  const Value* state = entry.find("state");
  if (!state || !state->isString()) return std::nullopt;
  MidiServiceStatus::Service service{row.name, state->asString(), {}};
  bool known = false;
  for (const char* s : row.states) known = known || service.state == s;
  if (!known) return std::nullopt;
  const Value* detail = entry.find("detail");
  if (row.detailState && service.state == row.detailState && detail && detail->isMap()) {
    for (const char* key : row.detailKeys) {
      const Value* text = detail->find(key);
      if (text && text->isString() && !text->asString().empty()) service.detail.emplace_back(key, text->asString());
    }
  }
  return service;
}

// Each field on its own: a value this side does not know (a service added
// to the plug-in later, say) leaves only that field unknown.
MidiServiceStatus statusFrom(const Value& reply) {
  MidiServiceStatus status;
  if (!reply.isMap()) return status;
  status.service = textFrom(reply, "service", [](const std::string& s) { return s == "none" || isKnownService(s); });
  status.requested = textFrom(reply, "requested", [](const std::string& s) { return s == "auto" || isKnownService(s); });
  const Value* services = reply.find("services");
  if (!services || !services->isList()) return status;
  // The first entry of a name speaks for it; an entry of a service this side
  // does not know is passed over. The services come in this side's order.
  for (const KnownMidiService& row : knownMidiServices()) {
    for (const Value& entry : services->asList()) {
      const Value* name = entry.isMap() ? entry.find("name") : nullptr;
      if (!name || !name->isString() || name->asString() != row.name) continue;
      if (auto service = serviceFrom(row, entry)) status.services.push_back(std::move(*service));
      break;
    }
  }
  return status;
}

}  // namespace

DeviceLinkPlatform& DeviceLinkPlatform::instance() {
  static PlatformChannelDeviceLink link(AppBindings::messenger());
  return link;
}

PlatformChannelDeviceLink::PlatformChannelDeviceLink(BinaryMessenger& messenger)
    : methodChannel_(messenger, "device_link/device_method"),
      notificationChannel_(messenger, "device_link/notification_event"),
      messageChannel_(messenger, "device_link/message_event") {}

Future<std::vector<MidiDevice>> PlatformChannelDeviceLink::getMidiDevices(Direction direction) {
  return methodChannel_.invokeMethod("getMidiDevices", Value::Map{{"direction", wireValue(direction)}})
      .map([](Value reply) {
        std::vector<MidiDevice> devices;
        if (!reply.isList()) return devices;
        for (const Value& element : reply.asList()) {
          if (auto d = deviceFrom(element)) devices.push_back(std::move(*d));
        }
        return devices;
      });
}

Future<bool> PlatformChannelDeviceLink::invokeForTruth(const std::string& method, const Value& arguments) {
  return methodChannel_.invokeMethod(method, arguments).map([](Value reply) { return reply.isBool() && reply.asBool(); });
}

Future<bool> PlatformChannelDeviceLink::connect(const std::string& handleId, Direction direction) {
  return invokeForTruth("connect", Value::Map{{"handleId", handleId}, {"direction", wireValue(direction)}});
}

Future<bool> PlatformChannelDeviceLink::disconnect(const std::string& handleId, Direction direction) {
  return invokeForTruth("disconnect", Value::Map{{"handleId", handleId}, {"direction", wireValue(direction)}});
}

Future<bool> PlatformChannelDeviceLink::sendMessage(const std::string& handleId, const std::vector<int>& bytes) {
  static const std::string method = "sendMessage";
  return methodChannel_.invokeEncoded(method, encodeSendMessageCall(handleId, bytes, packed_))
      .map([](Value reply) { return reply.isBool() && reply.asBool(); });
}

Bytes PlatformChannelDeviceLink::encodeSendMessageCall(std::string_view handleId, const std::vector<int>& bytes,
                                                      Bytes& packed) {
  static constexpr std::string_view method = "sendMessage", handleKey = "handleId", messageKey = "msg";
  packed.clear();
  for (int b : bytes) packed.push_back(static_cast<std::uint8_t>(b & 0xFF));
  Bytes call;
  call.reserve(textSize(method.size()) + 1 + keySize(handleKey.size()) + textSize(handleId.size()) +
               keySize(messageKey.size()) + bytesSize(packed.size()));
  appendText(call, method);
  // The arguments' map, its keys in order.
  appendMapHeader(call, 2);
  appendMapKey(call, handleKey);
  appendText(call, handleId);
  appendMapKey(call, messageKey);
  appendBytes(call, packed);
  return call;
}

Future<MidiServiceStatus> PlatformChannelDeviceLink::getMidiServiceStatus() {
  return methodChannel_.invokeMethod("getMidiServiceStatus", Value::Map{}).map(statusFrom);
}

Stream<MidiMessage> PlatformChannelDeviceLink::getMessageEventStream() {
  if (!messageStream_) {
    // Each listener reads the events into a message of its own that keeps
    // its room, so that a packet costs no allocation here. It is taken out
    // for the call, so a listener that runs a nested loop and is handed the
    // next packet meanwhile gets a message of its own for it.
    messageStream_ = Stream<MidiMessage>([events = messageEvents()](Observer<MidiMessage> down) {
      auto kept = std::make_shared<MidiMessage>();
      return events.listen(
          [down, kept](const EncodedEvent& event) {
            MidiMessage message = std::move(*kept);
            if (messageFrom(event, message)) down.data(message);
            *kept = std::move(message);
          },
          down.onError, down.onDone);
    });
  }
  return *messageStream_;
}

Stream<MidiInputLoss> PlatformChannelDeviceLink::getInputLossStream() {
  if (!inputLossStream_) {
    inputLossStream_ = Stream<MidiInputLoss>([events = messageEvents()](Observer<MidiInputLoss> down) {
      return events.listen(
          [down](const EncodedEvent& event) {
            MidiInputLoss loss;
            if (lossFrom(event, loss)) down.data(loss);
          },
          down.onError, down.onDone);
    });
  }
  return *inputLossStream_;
}

const Stream<EncodedEvent>& PlatformChannelDeviceLink::messageEvents() {
  if (!messageEvents_) messageEvents_ = receiveEncodedBroadcastStream(messageChannel_);
  return *messageEvents_;
}

Stream<MidiNotification> PlatformChannelDeviceLink::getNotificationEventStream() {
  if (!notificationStream_) {
    notificationStream_ = receiveBroadcastStream(notificationChannel_).map([](const Value& v) {
      return v.isInt() ? midiNotificationFrom(v.asInt()) : MidiNotification::unknown;
    });
  }
  return *notificationStream_;
}

}  // namespace mix
