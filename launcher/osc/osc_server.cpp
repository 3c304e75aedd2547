/*
 * Runs the OSC remote control over one UDP socket: datagrams come in through readSocket and
 * receive, and handle sends each message on to the parameters, presets, undo history or subscriber
 * list. In the other direction, streams of the attached container and the link's signal become
 * messages to the subscribers. attach and detach govern the container side, listen and stop the
 * socket, and the two are independent. attach begins by dropping every stream subscription, so
 * followPreferences has to come after it. values_ holds the last value of each setting, both to
 * tell changes from repeats and to answer get.
 */
#include "launcher/osc/osc_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "app_core/providers/history/undo_history_service.h"
#include "app_core/providers/osc/osc_status_service.h"
#include "app_core/providers/parameter/parameter_service.h"
#include "app_core/providers/preferences/preferences_service.h"
#include "app_core/providers/setup/setup_json.h"
#include "app_core/providers/setup/setup_service.h"
#include "app_core/views/main/master/meter_bar.h"
#include "launcher/osc/osc_codec.h"
#include "launcher/remote_control.h"
#include "runtime/debug_log.h"

namespace mix {

namespace {

// The largest datagram UDP carries.
constexpr std::size_t largestDatagram = 65536;

// A bar's share as the screen lights it; a clip (127) fills it.
float meterShare(int level) { return static_cast<float>(std::clamp(MeterBar::proportion(level), 0.0, 1.0)); }

// How the undo history names an OSC bundle's changes.
const std::string bundleStep = "OSC bundle";

// Names a setting for an error text: "streamingLevel 1" with a channel, the name alone without.
std::string withChannel(const ModelSetting& s, int channel) {
  return std::string(s.name()) + (s.perChannel() ? " " + std::to_string(channel) : std::string());
}

}  // namespace

OscServer::OscServer(Scheduler& scheduler, Target target, RemoteControl& link)
    : scheduler_(scheduler), target_(target), link_(link), subscribers_(scheduler) {}

// The link's signal is connected to a lambda that holds this without a guard, so detach must
// disconnect it before the server goes.
OscServer::~OscServer() {
  detach();
  stop();
}

Result<Unit> OscServer::listen(const OscListenAddress& where) {
  // The old socket closes first, so that the same port can be bound again. If anything below
  // fails, the server is left not listening.
  stop();
  sockaddr_storage address{};
  socklen_t length = 0;
  int family = AF_INET;
  // The host is tried as IPv4, then as IPv6, and inet_pton writes straight into the storage that
  // bind is given. The length must match the family.
  if (inet_pton(AF_INET, where.host.c_str(), &reinterpret_cast<sockaddr_in&>(address).sin_addr) == 1) {
    auto& a = reinterpret_cast<sockaddr_in&>(address);
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(where.port));
    length = sizeof a;
  } else if (inet_pton(AF_INET6, where.host.c_str(), &reinterpret_cast<sockaddr_in6&>(address).sin6_addr) == 1) {
    auto& a = reinterpret_cast<sockaddr_in6&>(address);
    a.sin6_family = AF_INET6;
    a.sin6_port = htons(static_cast<uint16_t>(where.port));
    length = sizeof a;
    family = AF_INET6;
  } else {
    const Error e(OscListenAddress::invalid, "OSC cannot listen on " + where.text() + ": not a numeric address");
    debugLog(e.message);
    return e;
  }
  // Non-blocking, because readSocket reads until the socket reports that it is empty;
  // close-on-exec, so that child processes do not hold the port.
  const int fd = ::socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    // The text is made before the close, which could change errno.
    const Error e("osc-listen-failed", "OSC cannot listen on " + where.text() + ": " + std::strerror(errno));
    if (fd >= 0) ::close(fd);
    debugLog(e.message);
    return e;
  }
  // Set before the watch and before port(), which both use it.
  fd_ = fd;
  watch_ = scheduler_.watchReadable(fd_, lifetime_.guard([this] { readSocket(); }));
  // The port is asked of the socket, so if port 0 was requested the log shows the one the system
  // chose.
  const OscListenAddress bound{where.host, port()};
  if (where.loopbackOnly()) debugLog("OSC is listening on " + bound.text() + " (this computer only).");
  else debugLog("OSC is listening on " + bound.text() + ": any computer on this network can change the mixer.");
  return Unit{};
}

void OscServer::stop() {
  // The watch goes before the descriptor closes: the system may give the same number to another
  // file at once. A second call finds -1 and closes nothing. The subscribers are kept, for a later
  // listen.
  watch_.reset();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

// The port actually bound, in host order; 0 when there is no socket or it cannot be asked.
int OscServer::port() const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6&>(address).sin6_port);
  return ntohs(reinterpret_cast<sockaddr_in&>(address).sin_port);
}

void OscServer::attach(Container& container) {
  // Without this a second attach would subscribe twice to each stream and send every change twice.
  detach();
  container_ = &container;
  followSettings(container);
  followMeters(container);
  // The bus's object tells the link's state as the bus names it; each
  // change goes to the subscribers as a status.
  linkChanged_ = QObject::connect(&link_, &RemoteControl::LinkStateChanged, [this](const QString&) {
    const OscMessage status = statusMessage();
    for (const OscPeer& p : subscribers_.current(OscSubscribers::Kind::settings)) send(p, status);
  });
}

void OscServer::followPreferences(Container& container, const std::optional<OscListenAddress>& option) {
  status_ = &container.read(OscStatusService::provider);
  // The option is for the start only: a later choice in the dialog is the
  // user's newer word.
  auto first = std::make_shared<bool>(true);
  // The callback takes the option on its first delivery and the preferences alone from then on.
  // The flag is shared, so that copies of the callback agree on which delivery was first.
  subscriptions_.push_back(container.read(PreferencesService::provider)
                               .preferences()
                               .listen(lifetime_.guard([this, option, first](const Preferences& p) {
                                 listenOrStop(oscListenAddress(*first ? option : std::nullopt, p));
                                 *first = false;
                               })));
}

void OscServer::listenOrStop(const std::optional<OscListenAddress>& where) {
  // Nothing to do if the address is the same and is being listened on, or if none is wanted and
  // none was. An address whose bind failed does not count as done: it equals where_, but
  // listening() is false, so the next delivery tries it again.
  if (where == where_ && (listening() || !where)) return;
  where_ = where;
  OscStatus status;
  if (!where) {
    if (listening()) debugLog("OSC: no longer listening.");
    stop();
  } else if (auto listened = listen(*where); !listened) {
    status.error = listened.error().message;
  } else {
    // The status shows the port really bound, and is open when the address reaches beyond the
    // loopback.
    status.listening = OscListenAddress{where->host, port()}.text();
    status.open = !where->loopbackOnly();
  }
  if (status_) status_->report(status);
}

// Undoes attach and followPreferences but leaves the socket open. With container_ null,
// initialized() is false, so get, set and preset are answered with an error.
void OscServer::detach() {
  QObject::disconnect(linkChanged_);
  status_ = nullptr;
  subscriptions_.clear();
  // Emptied so that the next container's first values count as stored ones, not as changes.
  values_.clear();
  metersTimer_.cancel();
  // Goes with the cancelled timer: left true, it would make every later peak wait for a timer that
  // no longer runs.
  metersWaiting_ = false;
  pendingMeters_.reset();
  container_ = nullptr;
}

// As the bus's object does: the first value of each stream is the one
// stored now, not a change; later values that differ go to the subscribers.
void OscServer::followSettings(Container& container) {
  auto& parameters = container.read(ParameterService::provider);
  const int channels = channelCount(target_);
  for (const ModelSetting& s : ModelSetting::all(target_)) {
    // A setting with channels runs from 0 to channels - 1. A common one needs a single pass with
    // noChannel, which the upper bound of 0 gives only if noChannel is -1.
    for (int ch = s.perChannel() ? 0 : ModelSetting::noChannel; ch < (s.perChannel() ? channels : 0); ++ch) {
      auto stream = s.perChannel() ? parameters.getChannelSetting(std::get<ChannelSetting>(s.setting), ch)
                                   : parameters.getCommonSetting(std::get<CommonSetting>(s.setting));
      subscriptions_.push_back(stream.listen(lifetime_.guard([this, s, ch](const int& v) {
        const std::string address = oscAddress(s, ch);
        auto it = values_.find(address);
        const bool known = it != values_.end();
        if (known && it->second == v) return;
        // Stored even for the first value and when nobody subscribes, since get answers from here.
        values_[address] = v;
        if (known) announce(s, ch, v);
      })));
    }
  }
}

// Each change goes out twice, as the plain int and as a float under "/normalized": 64 is sent as
// 64 and as about 0.504. Both are addresses that OscRequest::read accepts for setting the value.
void OscServer::announce(const ModelSetting& setting, int channel, int value) {
  const std::vector<OscPeer> peers = subscribers_.current(OscSubscribers::Kind::settings);
  if (peers.empty()) return;
  const std::string address = oscAddress(setting, channel);
  const OscMessage plain{address, {std::int32_t{value}}};
  const OscMessage normalized{address + "/normalized", {oscNormalized(value)}};
  for (const OscPeer& p : peers) {
    send(p, plain);
    send(p, normalized);
  }
}

// Only while the link is initialised, as the screen's meter: peaks before
// that are no levels of the interface's.
void OscServer::followMeters(Container& container) {
  auto& parameters = container.read(ParameterService::provider);
  subscriptions_.push_back(parameters.onUpdateWavePeakData().listen(lifetime_.guard([this](const WavePeakData& d) {
    if (!initialized() || !subscribers_.any(OscSubscribers::Kind::meters)) return;
    // Left, right and the louder of the two. A newer peak replaces one still waiting, so what is
    // sent is the latest and no queue builds up.
    pendingMeters_ = OscMessage{metersAddress,
                                {meterShare(d.levelLeft), meterShare(d.levelRight),
                                 meterShare(std::max(d.levelLeft, d.levelRight))}};
    if (metersWaiting_) return;
    const Duration now = scheduler_.now();
    // The first peak goes at once, later ones at least meterInterval apart. If that were 50 ms and
    // the last send was at 1000, a peak at 1020 would start a timer of 30 ms, peaks at 1030 and
    // 1040 would only replace the values, and those of 1040 would go at 1050.
    if (!metersSentAt_ || now - *metersSentAt_ >= meterInterval) {
      sendMeters();
      return;
    }
    metersWaiting_ = true;
    metersTimer_ = Timer(scheduler_, meterInterval - (now - *metersSentAt_), lifetime_.guard([this] {
                           metersWaiting_ = false;
                           sendMeters();
                         }));
  })));
}

// The subscribers are looked up now and not when the peak came, as the list may have changed while
// the timer ran.
void OscServer::sendMeters() {
  if (!pendingMeters_) return;
  metersSentAt_ = scheduler_.now();
  for (const OscPeer& p : subscribers_.current(OscSubscribers::Kind::meters)) send(p, *pendingMeters_);
  pendingMeters_.reset();
}

void OscServer::readSocket() {
  std::vector<std::uint8_t> buffer(largestDatagram);
  // The bound lets the event loop do other work during a flood of datagrams. fd_ is tested on each
  // pass in case handling a datagram closed the socket.
  for (int i = 0; i < readsPerTurn && fd_ >= 0; ++i) {
    OscPeer from;
    // recvfrom reads this as the room available and overwrites it with the size used, so it is set
    // afresh for each datagram.
    from.length = sizeof from.address;
    const ssize_t n = ::recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from.address),
                                 &from.length);
    if (n < 0) {
      if (errno == EINTR) continue;
      // EAGAIN: read empty. Anything else (an ICMP refusal of an earlier
      // send) concerns no datagram of ours; the next turn reads on.
      return;
    }
    receive(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)), from);
  }
}

// A bundle's messages are checked as they come and applied in their order,
// as one step of the undo history; a malformed datagram is answered once
// and applies nothing.
void OscServer::receive(std::span<const std::uint8_t> datagram, const OscPeer& from) {
  auto messages = osc_codec::read(datagram);
  if (!messages) {
    sendError(from, messages.error().message);
    return;
  }
  // A bundle holding just one message takes this path too, without a step of its own. An empty
  // bundle goes on below, where the step ends at once.
  if (messages.value().size() == 1) {
    handle(messages.value().front(), from);
    return;
  }
  auto& history = container_->read(UndoHistoryService::provider);
  history.asOneStep<Unit>(bundleStep, [&]() -> Future<Unit> {
    // The step ends once every change the bundle sent is stored, sent or not.
    struct Pending {
      Promise<Unit> done;
      // The count starts at 1 for the loop itself, so that changes settling at once cannot end the
      // step while messages remain. With two sets it goes to 2 and 3, the settle after the loop
      // makes it 2, and the two sends bring it to 0.
      int left = 1;
      void settle() {
        if (--left == 0) done.resolve(Unit{});
      }
    };
    // Shared with the callbacks, which keep it alive after this function has returned.
    auto pending = std::make_shared<Pending>();
    for (const OscMessage& m : messages.value()) {
      if (auto sent = handle(m, from)) {
        ++pending->left;
        sent->then([pending](Unit) { pending->settle(); });
      }
    }
    pending->settle();
    return pending->done.future();
  });
}

void OscServer::moveInHistory(bool back, const OscPeer& from) {
  auto& history = container_->read(UndoHistoryService::provider);
  (back ? history.undo() : history.redo())
      .then([](const std::string&) {}, lifetime_.guard([this, from](Error e) { sendError(from, e.message); }));
}

// Returns a future only for a set that was passed on; nullopt means there is nothing for a bundle
// to wait for. Undo, redo and preset run on their own, and a bundle's step does not wait for them.
std::optional<Future<Unit>> OscServer::handle(const OscMessage& message, const OscPeer& from) {
  auto request = OscRequest::read(target_, message);
  if (!request) {
    sendError(from, request.error().message);
    return std::nullopt;
  }
  const OscRequest& r = request.value();
  switch (r.kind) {
    case OscRequest::Kind::status: send(from, statusMessage()); return std::nullopt;
    case OscRequest::Kind::subscribe:
    case OscRequest::Kind::subscribeMeters: subscribe(r, from); return std::nullopt;
    case OscRequest::Kind::preset: applyPreset(r.preset, from); return std::nullopt;
    case OscRequest::Kind::undo:
    case OscRequest::Kind::redo: moveInHistory(r.kind == OscRequest::Kind::undo, from); return std::nullopt;
    case OscRequest::Kind::get: {
      // break leads to the shared "not initialised" error below the switch; the other cases return
      // before it.
      if (!initialized()) break;
      const std::string address = oscAddress(*r.setting, r.channel);
      const auto it = values_.find(address);
      // Answered under the setting's own address, without "get", so the sender reads it like
      // feedback. A setting with no value yet is answered as 0.
      send(from, OscMessage{address, {std::int32_t{it == values_.end() ? 0 : it->second}}});
      return std::nullopt;
    }
    case OscRequest::Kind::set:
      if (!initialized()) break;
      return set(r, from);
  }
  sendError(from, "the " + modelName(target_) + " is not initialised (link: " + link_.linkState().toStdString() + ")");
  return std::nullopt;
}

// handle has already made sure that the link is initialised and that r.setting is filled.
// perChannel() also decides which type the variant holds, so the two std::get calls match it.
Future<Unit> OscServer::set(const OscRequest& r, const OscPeer& from) {
  auto& parameters = container_->read(ParameterService::provider);
  const ModelSetting& s = *r.setting;
  Future<Unit> sent = s.perChannel()
                          ? parameters.updateChannelSetting(std::get<ChannelSetting>(s.setting), r.channel, r.value)
                          : parameters.updateCommonSetting(std::get<CommonSetting>(s.setting), r.value);
  // A send that never reached the interface is an error; the setting keeps
  // its value.
  const std::string what = withChannel(s, r.channel) + " " + std::to_string(r.value);
  auto report =
      lifetime_.guard([this, from, what](const Error& e) { sendError(from, what + " was not sent: " + e.message); });
  // Settled either way, so that a bundle's step ends even when a send fails.
  Promise<Unit> settled;
  // Only the report is guarded by lifetime_. settled is held by the callbacks themselves, so a
  // bundle's step can end even after the server has gone.
  sent.then([settled](Unit) { settled.resolve(Unit{}); },
            [settled, report](Error e) {
              report(e);
              settled.resolve(Unit{});
            });
  return settled.future();
}

void OscServer::applyPreset(const std::string& name, const OscPeer& from) {
  if (!initialized()) {
    sendError(from, "the " + modelName(target_) + " is not initialised (link: " + link_.linkState().toStdString() + ")");
    return;
  }
  auto& setups = container_->read(SetupService::provider);
  const QString wanted = QString::fromStdString(name);
  const auto names = setups.presetNames();
  // The name must match exactly. It is checked here so that the sender is told the name that was
  // not found; a successful load sends no answer.
  if (std::find(names.begin(), names.end(), wanted) == names.end()) {
    sendError(from, "no preset named " + quotedForMessage(wanted));
    return;
  }
  setups.loadPreset(wanted).then([](int) {}, lifetime_.guard([this, from](Error e) { sendError(from, e.message); }));
}

void OscServer::subscribe(const OscRequest& r, const OscPeer& from) {
  // A request sent from port 51000 with the argument 9000 has its feedback sent to port 9000 of
  // the same host. Refusals still go to the port the request came from.
  const OscPeer to = r.port ? from.withPort(*r.port) : from;
  const auto kind = r.kind == OscRequest::Kind::subscribeMeters ? OscSubscribers::Kind::meters
                                                                  : OscSubscribers::Kind::settings;
  const auto outcome = subscribers_.subscribe(kind, to);
  if (outcome == OscSubscribers::Outcome::full) {
    sendError(from, "no more subscribers are taken (" + std::to_string(OscSubscribers::defaultMost) +
                        "); one that is not renewed within a minute makes room");
    return;
  }
  if (outcome == OscSubscribers::Outcome::added) debugLog("OSC: " + to.text() + " subscribed.");
  // What a new subscriber needs to start from: the link's state.
  if (kind == OscSubscribers::Kind::settings) send(to, statusMessage());
}

OscMessage OscServer::statusMessage() const {
  // State, model and firmware version, in that order and all as strings. They come from the link
  // alone, so a status can be answered with no container attached.
  return {statusAddress,
          {link_.linkState().toStdString(), link_.model().toStdString(), link_.firmwareVersion().toStdString()}};
}

// container_ is tested first, so code that runs after this returned true may use it.
bool OscServer::initialized() const { return container_ && link_.linkState() == QLatin1String("ready"); }

void OscServer::sendError(const OscPeer& to, const std::string& text) { send(to, OscMessage{errorAddress, {text}}); }

void OscServer::send(const OscPeer& to, const OscMessage& message) {
  if (fd_ < 0) return;
  const std::vector<std::uint8_t> bytes = osc_codec::write(message);
  // Does not wait: a datagram that cannot go now is dropped, not queued or retried.
  const ssize_t n = ::sendto(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT,
                             reinterpret_cast<const sockaddr*>(&to.address), to.length);
  // One flag serves all peers, so that an unreachable subscriber does not fill the log with every
  // change.
  if (n == static_cast<ssize_t>(bytes.size()) || sendFailureLogged_) return;
  sendFailureLogged_ = true;
  debugLog("OSC: " + message.address + " could not be sent to " + to.text() + ": " +
           (n < 0 ? std::string(std::strerror(errno)) : std::string("cut short")) + " (later failures are not logged)");
}

}  // namespace mix
