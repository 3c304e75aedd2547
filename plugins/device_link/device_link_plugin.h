#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "plugins/device_link/message_event_stream_handler.h"
#include "plugins/device_link/midi_device_manager.h"
#include "plugins/device_link/notification_event_stream_handler.h"
#include "plugins/device_link/system/midi_service_probe.h"
#include "runtime/channels/method_channel.h"
#include "runtime/channels/plugin_registrar.h"
#include "runtime/channels/value.h"

namespace mix::device_link {

// The native MIDI plug-in: serves "device_link/device_method" and the two
// event channels over the device manager. It never answers with an error:
// a bad argument gives false or an empty list, an unknown method the
// not-implemented reply. It logs nothing itself (the JACK layer reports
// the MIDI events it had to drop).
class DeviceLinkPlugin {
public:
  using Direction = MIDIDeviceManager::Direction;

  // Calls its argument once, from any thread, when the manager can be made
  // without waiting.
  using WhenReady = std::function<void(std::function<void()>)>;

  // Called once by the launcher (`register` itself is a C++ keyword). The
  // first use of MIDIDeviceManager::shared() opens the MIDI client; that
  // waits until the client begun by MidiSystemFactory::openAhead() is open.
  static void registerWith(PluginRegistrar& registrar);
  // The same over a given manager, which must outlive the registrar's
  // channels, and a given view of the machine's MIDI services.
  static void registerWith(PluginRegistrar& registrar, MIDIDeviceManager& manager,
                           MidiServiceProbe probe = MidiServiceProbe());
  // The same over the manager `manager` gives once `whenReady` says, on the
  // event loop current now. The channels are there at once; the calls that
  // come before the manager wait for it, while the loop goes on with the
  // rest of its work, and are answered in order before any later call.
  static void registerWith(PluginRegistrar& registrar, std::function<MIDIDeviceManager&()> manager,
                           const WhenReady& whenReady, MidiServiceProbe probe = MidiServiceProbe());

  explicit DeviceLinkPlugin(MIDIDeviceManager& manager, MidiServiceProbe probe = MidiServiceProbe());
  // A plug-in whose manager comes later (attach).
  explicit DeviceLinkPlugin(MidiServiceProbe probe);
  ~DeviceLinkPlugin();
  DeviceLinkPlugin(const DeviceLinkPlugin&) = delete;
  DeviceLinkPlugin& operator=(const DeviceLinkPlugin&) = delete;

  // Serves the calls over `manager` from now on, those that waited first.
  void attach(MIDIDeviceManager& manager);

  void handle(const MethodCall& call, MethodResult& result);
  // The reply; none means the method does not exist.
  std::optional<Value> handleMethodCall(const std::string& method, const Value::Map& arguments);

  static std::optional<Direction> extractDirection(const Value::Map& arguments);
  static std::optional<std::uint32_t> extractHandleId(const Value::Map& arguments);
  static std::optional<Bytes> extractMessage(const Value::Map& arguments);

  Value getMidiDevices(const Value::Map& arguments);
  bool sendMessage(const Value::Map& arguments);
  // "service" and "requested" as texts, and "services": a list with one
  // entry per service, its "name", its "state" and a map of texts that
  // explain it ("detail": ALSA's "group" and "owner"); see
  // MidiServiceReport.
  Value getMidiServiceStatus();

  const std::shared_ptr<NotificationEventStreamHandler>& notificationEventStreamHandler() const {
    return notificationEventStreamHandler_;
  }
  const std::shared_ptr<MessageEventStreamHandler>& messageEventStreamHandler() const {
    return messageEventStreamHandler_;
  }

private:
  class LoopMailbox;

  // Null until attached.
  MIDIDeviceManager* manager_ = nullptr;
  // The calls that came before the manager, oldest first.
  std::vector<std::pair<MethodCall, MethodResult>> waiting_;
  const MidiServiceProbe probe_;
  const std::shared_ptr<NotificationEventStreamHandler> notificationEventStreamHandler_;
  const std::shared_ptr<MessageEventStreamHandler> messageEventStreamHandler_;
  // Where the readiness of a manager that comes later is posted; closed
  // with the plug-in.
  std::shared_ptr<LoopMailbox> mailbox_;
};

}  // namespace mix::device_link
