/*
 * Answers method calls from the app side by running them on the MIDI device manager, and wires the
 * manager's notifications and packets to two event channels. Registration makes the plug-in, sets
 * its handlers on the channels, and either has the manager at hand or waits for it to become
 * ready. In the second case early calls queue up until attach() installs the manager and replays
 * them through handle(). Calls are then checked and dispatched by handleMethodCall(), whose empty
 * result becomes the not-implemented reply. The method channel's handler owns the plug-in, while
 * the manager holds the stream handlers weakly.
 */
#include "plugins/device_link/device_link_plugin.h"

#include <mutex>

#include "plugins/device_link/system/midi_system_factory.h"
#include "runtime/channels/event_channel.h"
#include "runtime/scheduling/scheduler.h"

namespace mix::device_link {

namespace {

constexpr const char* methodChannelName = "device_link/device_method";
constexpr const char* notificationChannelName = "device_link/notification_event";
constexpr const char* messageChannelName = "device_link/message_event";

// The pointer leads into the caller's map, so it is good only while that map lives unchanged.
const Value* find(const Value::Map& arguments, const char* key) {
  auto it = arguments.find(key);
  return it == arguments.end() ? nullptr : &it->second;
}

// An optional single sign, then digits only; 0..4294967295, and with a
// minus sign only zero.
std::optional<std::uint32_t> parseHandle(const std::string& text) {
  // For example "+7" gives 7 and "-0" gives 0, while "-1", "7 " and "+-7" give none.
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Catches the empty text and a lone sign alike; without it both would pass as 0.
  if (i == text.size()) return std::nullopt;
  std::uint64_t value = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    // The value was at most 4294967295 before this step, so ten times it plus 9 fits easily in 64
    // bits. "4294967295" passes; "4294967296" goes over the limit at its last digit.
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked at every digit, so a long string of digits cannot overflow.
    if (value > 0xFFFFFFFFull) return std::nullopt;
  }
  if (negative && value != 0) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

}  // namespace

// The event loop of a plug-in, for a thread that may report after the
// plug-in, or the loop, is gone: a post after close() does nothing, and
// nor does one after the loop has gone (through the loop's own mailbox).
class DeviceLinkPlugin::LoopMailbox {
public:
  explicit LoopMailbox(Scheduler& loop) : loop_(loop.mailbox()) {}

  void post(InlineTask task) {
    std::lock_guard lock(mutex_);
    // Posted under the lock, so close() waits for a post in progress and none can start once it
    // has returned.
    if (loop_) loop_->post(std::move(task));
  }

  void close() {
    std::lock_guard lock(mutex_);
    loop_ = nullptr;
  }

private:
  std::mutex mutex_;
  // Null once closed, which is what turns later posts into nothing.
  std::shared_ptr<mix::LoopMailbox> loop_;
};

void DeviceLinkPlugin::registerWith(PluginRegistrar& registrar) {
  registerWith(registrar, &MIDIDeviceManager::shared, MidiSystemFactory::whenOpenedAhead);
}

void DeviceLinkPlugin::registerWith(PluginRegistrar& registrar, std::function<MIDIDeviceManager&()> manager,
                                    const WhenReady& whenReady, MidiServiceProbe probe) {
  // The method handler below shares ownership of the plug-in; the readiness callback holds it
  // weakly, so waiting for a manager does not keep it alive.
  auto plugin = std::make_shared<DeviceLinkPlugin>(std::move(probe));
  BinaryMessenger& messenger = registrar.messenger();
  MethodChannel(messenger, methodChannelName)
      .setMethodCallHandler([plugin](const MethodCall& call, MethodResult& result) { plugin->handle(call, result); });
  EventChannel(messenger, notificationChannelName).setStreamHandler(plugin->notificationEventStreamHandler());
  EventChannel(messenger, messageChannelName).setStreamHandler(plugin->messageEventStreamHandler());
  // The readiness may come on another thread; the manager is made on the
  // loop, as a task after those before it, and only for a plug-in that is
  // still there.
  auto loop = std::make_shared<LoopMailbox>(Scheduler::current());
  // Set before whenReady runs, which may call back at once; the destructor closes the mailbox
  // through this member.
  plugin->mailbox_ = loop;
  whenReady([loop, weak = std::weak_ptr<DeviceLinkPlugin>(plugin), manager = std::move(manager)] {
    // Copies go into the task because the callback may be gone when it runs. The manager function
    // is called only after the weak pointer locks, so a plug-in that is gone never causes a
    // manager to be made.
    loop->post([weak, manager] {
      if (auto p = weak.lock()) p->attach(manager());
    });
  });
}

void DeviceLinkPlugin::registerWith(PluginRegistrar& registrar, MIDIDeviceManager& manager,
                                    MidiServiceProbe probe) {
  auto plugin = std::make_shared<DeviceLinkPlugin>(manager, std::move(probe));
  BinaryMessenger& messenger = registrar.messenger();
  // The channel holds the plug-in for as long as it serves the calls.
  MethodChannel(messenger, methodChannelName)
      .setMethodCallHandler([plugin](const MethodCall& call, MethodResult& result) { plugin->handle(call, result); });
  EventChannel(messenger, notificationChannelName).setStreamHandler(plugin->notificationEventStreamHandler());
  EventChannel(messenger, messageChannelName).setStreamHandler(plugin->messageEventStreamHandler());
  manager.setMidiNotificationDelegate(plugin->notificationEventStreamHandler());
  manager.setMidiMessageDelegate(plugin->messageEventStreamHandler());
}

DeviceLinkPlugin::DeviceLinkPlugin(MIDIDeviceManager& manager, MidiServiceProbe probe)
    : DeviceLinkPlugin(std::move(probe)) {
  // Delegates are not set here: registerWith does that for a given manager. A later attach() would
  // return at once, since the manager is already there.
  manager_ = &manager;
}

DeviceLinkPlugin::DeviceLinkPlugin(MidiServiceProbe probe)
    : probe_(std::move(probe)),
      notificationEventStreamHandler_(std::make_shared<NotificationEventStreamHandler>()),
      messageEventStreamHandler_(std::make_shared<MessageEventStreamHandler>()) {}

DeviceLinkPlugin::~DeviceLinkPlugin() {
  // Closed before anything else is torn down, so a readiness that comes from now on posts no task.
  if (mailbox_) mailbox_->close();
  // What still waits is answered not-implemented, as by a plug-in gone.
  waiting_.clear();
  // A plug-in that was never attached has set no delegates, so there are none to take back.
  if (!manager_) return;
  manager_->setMidiNotificationDelegate({});
  manager_->setMidiMessageDelegate({});
}

void DeviceLinkPlugin::attach(MIDIDeviceManager& manager) {
  // The first manager stays; a second attach changes nothing.
  if (manager_) return;
  manager_ = &manager;
  manager.setMidiNotificationDelegate(notificationEventStreamHandler_);
  manager.setMidiMessageDelegate(messageEventStreamHandler_);
  // By now the manager is set, so handle() answers these calls instead of queueing them again.
  // Moving the list out first leaves the member empty and the loop on a vector nobody else
  // touches.
  auto waiting = std::exchange(waiting_, {});
  for (auto& [call, result] : waiting) handle(call, result);
}

void DeviceLinkPlugin::handle(const MethodCall& call, MethodResult& result) {
  if (!manager_) {
    // The reply object moves into the queue, so the caller's own must not be answered afterwards.
    waiting_.emplace_back(call, std::move(result));
    return;
  }
  // Gives the reference below something lasting to bind to when the arguments are no map; such a
  // call then looks like one with all its arguments absent.
  static const Value::Map none;
  const Value::Map& arguments = call.arguments.isMap() ? call.arguments.asMap() : none;
  if (auto reply = handleMethodCall(call.method, arguments)) {
    result.success(*reply);
  } else {
    result.notImplemented();
  }
}

std::optional<Value> DeviceLinkPlugin::handleMethodCall(const std::string& method, const Value::Map& arguments) {
  // Called directly before attach(), even a known method reads as one that does not exist;
  // handle() queues instead.
  if (!manager_) return std::nullopt;
  if (method == "getMidiDevices") return getMidiDevices(arguments);
  if (method == "connect" || method == "disconnect") {
    // Both arguments are checked before the manager is touched, so a bad one has no side effect.
    auto handle = extractHandleId(arguments);
    if (!handle) return Value(false);
    auto direction = extractDirection(arguments);
    if (!direction) return Value(false);
    return Value(method == "connect" ? manager_->connect(*handle, *direction)
                                     : manager_->disconnect(*handle, *direction));
  }
  if (method == "sendMessage") return Value(sendMessage(arguments));
  if (method == "getMidiServiceStatus") return getMidiServiceStatus();
  return std::nullopt;
}

std::optional<DeviceLinkPlugin::Direction> DeviceLinkPlugin::extractDirection(const Value::Map& arguments) {
  const Value* value = find(arguments, "direction");
  if (!value || !value->isInt()) return std::nullopt;
  // Matches the values of the Direction enum; an integer such as 2 gives none rather than being
  // cast to an unnamed direction.
  switch (value->asInt()) {
    case 0: return Direction::input;
    case 1: return Direction::output;
    default: return std::nullopt;
  }
}

// The handle travels as decimal text, the form getMidiDevices() hands out; an integer under this
// key gives none.
std::optional<std::uint32_t> DeviceLinkPlugin::extractHandleId(const Value::Map& arguments) {
  const Value* value = find(arguments, "handleId");
  if (!value || !value->isString()) return std::nullopt;
  return parseHandle(value->asString());
}

// Only the type is checked here; the length limit is applied by the manager's send().
std::optional<Bytes> DeviceLinkPlugin::extractMessage(const Value::Map& arguments) {
  const Value* value = find(arguments, "msg");
  if (!value || !value->isBytes()) return std::nullopt;
  return value->asBytes();
}

// Needs an attached manager once the direction is valid; handleMethodCall() sees to that for calls
// from the channel.
Value DeviceLinkPlugin::getMidiDevices(const Value::Map& arguments) {
  Value::List devices;
  auto direction = extractDirection(arguments);
  if (!direction) return devices;
  for (const auto& device : manager_->findMIDIDevices(*direction)) {
    // The reference is written as text so that it comes back unchanged through extractHandleId():
    // 4294967295 is listed as "4294967295" and parses to the same number.
    devices.emplace_back(Value::Map{{"name", device.name}, {"handleId", std::to_string(device.endpointRef)}});
  }
  return devices;
}

Value DeviceLinkPlugin::getMidiServiceStatus() {
  // The layer's own word on its service: a JACK client opened to ask
  // while the layer's has lost its server would have libjack free the
  // layer's.
  MidiServiceReport status = probe_.read(manager_->backend(), manager_->serviceAnswers());
  Value::List services;
  for (const MidiServiceEntry& entry : status.services) {
    Value::Map detail;
    for (const auto& [key, text] : entry.detail) detail.emplace(key, text);
    services.emplace_back(Value::Map{{"name", entry.name}, {"state", entry.state}, {"detail", std::move(detail)}});
  }
  return Value::Map{{"service", status.service}, {"requested", status.requested}, {"services", std::move(services)}};
}

bool DeviceLinkPlugin::sendMessage(const Value::Map& arguments) {
  auto handle = extractHandleId(arguments);
  if (!handle) return false;
  auto message = extractMessage(arguments);
  if (!message) return false;
  if (!manager_->send(*handle, *message)) return false;
  // Told only after a send that succeeded, since a refused one brings no reply. If packets are
  // being held back at this point, the call ends the hold and has them taken, including a reply
  // that came in during the send.
  messageEventStreamHandler_->awaitReply();
  return true;
}

}  // namespace mix::device_link
