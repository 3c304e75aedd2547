#pragma once

#include <QMetaObject>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app_core/providers/app_target.h"
#include "app_core/providers/setup/result.h"
#include "launcher/osc/osc_listen_address.h"
#include "launcher/osc/osc_message.h"
#include "launcher/osc/osc_peer.h"
#include "launcher/osc/osc_request.h"
#include "launcher/osc/osc_subscribers.h"
#include "runtime/container.h"
#include "runtime/reactive/future.h"
#include "runtime/reactive/lifetime.h"
#include "runtime/reactive/subscription.h"
#include "runtime/scheduling/scheduler.h"

namespace mix {

class OscStatusService;
class RemoteControl;

// Remote control over OSC for control surfaces and tablets: the bus's
// settings under the same names (OscRequest), answered to the sender, and
// every change, from whatever side, fed back to each subscriber. It
// listens only once asked (listen()), on a UDP socket of its own watched
// by the loop's scheduler; liblo reads and writes the messages
// (osc_codec). It reaches the mixer only through the services' operations
// and streams, and the link's state through the bus's object, which names
// it.
//
// The socket is the program's rather than a liblo server's: liblo's binds
// every address of the computer, and the loopback only is the default
// here. TCP is not offered: a liblo server keeps the sockets of the
// connections it accepts to itself, so they cannot be watched on the loop.
class OscServer {
public:
  static constexpr const char* errorAddress = "/mixcontrol/error";
  static constexpr const char* statusAddress = "/mixcontrol/status";
  // The master meter's left and right bars and the louder of the two, 0..1
  // as the screen fills them, to the meters' subscribers only.
  static constexpr const char* metersAddress = "/mixcontrol/meters";
  // At most 30 a second: the latest levels wait for the next turn.
  static constexpr Duration meterInterval{34};
  // Datagrams read in one turn of the loop before the others get theirs.
  static constexpr int readsPerTurn = 64;

  OscServer(Scheduler& scheduler, Target target, RemoteControl& link);
  ~OscServer();
  OscServer(const OscServer&) = delete;
  OscServer& operator=(const OscServer&) = delete;

  // Opens the socket and watches it; a port in use or not allowed is the
  // error, with the reason ("OSC cannot listen on 127.0.0.1:9000: Address
  // already in use"), and nothing listens. Logs either way.
  Result<Unit> listen(const OscListenAddress& where);
  void stop();
  bool listening() const { return fd_ >= 0; }
  // The port listened on: the one asked for, or the system's choice for 0.
  int port() const;

  // Follows the services of the app's container until detach().
  void attach(Container& container);
  // Listens where `option` says, else where the preferences say, then
  // wherever each change of the preferences says (the dialog's Apply), and
  // reports each outcome to the OSC status service. Until detach().
  void followPreferences(Container& container, const std::optional<OscListenAddress>& option);
  void detach();

  // One datagram from `from`, as the socket hands them on.
  void receive(std::span<const std::uint8_t> datagram, const OscPeer& from);

private:
  void listenOrStop(const std::optional<OscListenAddress>& where);
  void readSocket();
  // What the message sent, if it sent a setting.
  std::optional<Future<Unit>> handle(const OscMessage& message, const OscPeer& from);
  Future<Unit> set(const OscRequest& request, const OscPeer& from);
  void moveInHistory(bool back, const OscPeer& from);
  void applyPreset(const std::string& name, const OscPeer& from);
  void subscribe(const OscRequest& request, const OscPeer& from);
  void send(const OscPeer& to, const OscMessage& message);
  void sendError(const OscPeer& to, const std::string& text);
  OscMessage statusMessage() const;
  bool initialized() const;
  void followSettings(Container& container);
  void announce(const ModelSetting& setting, int channel, int value);
  void followMeters(Container& container);
  void sendMeters();

  Scheduler& scheduler_;
  const Target target_;
  RemoteControl& link_;
  int fd_ = -1;
  // Where it was last asked to listen.
  std::optional<OscListenAddress> where_;
  OscStatusService* status_ = nullptr;
  std::unique_ptr<ReadableWatch> watch_;
  OscSubscribers subscribers_;
  Container* container_ = nullptr;
  // The latest value of each setting, by its address, from the streams.
  std::map<std::string, int> values_;
  std::vector<Subscription> subscriptions_;
  QMetaObject::Connection linkChanged_;
  // The levels not sent yet, and when the last went.
  std::optional<OscMessage> pendingMeters_;
  std::optional<Duration> metersSentAt_;
  Timer metersTimer_;
  bool metersWaiting_ = false;
  // A send that fails is logged once, not once per message of a flood.
  bool sendFailureLogged_ = false;
  Lifetime lifetime_;
};

}  // namespace mix
