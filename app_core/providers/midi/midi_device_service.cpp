#include "app_core/providers/midi/midi_device_service.h"

#include <chrono>
#include <memory>
#include <utility>

#include "app_core/providers/midi/endpoint_search.h"
#include "app_core/providers/midi/missing_interface_diagnosis.h"
#include "runtime/debug_log.h"

namespace mix {

namespace {

using namespace std::chrono_literals;

// A device being plugged in sends a burst of setup notifications; one
// search after the burst is enough.
constexpr Duration notificationDebounce = 500ms;

bool listed(const std::vector<MidiDevice>& devices, const std::string& handleId) {
  for (const auto& d : devices) {
    if (d.handleId == handleId) return true;
  }
  return false;
}

void logEndpoints(const char* prefix, const std::vector<MidiDevice>& devices) {
  for (std::size_t i = 0; i < devices.size(); ++i) debugLog(endpointLine(prefix, i, devices[i]));
}

std::string pairText(const MidiDeviceInfo& info) {
  return "(input: " + info.inputHandleId + ", output: " + info.outputHandleId + ").";
}

template <class T>
void ignoreOutcome(const Future<T>& f) {
  f.then([](T) {}, [](Error) {});
}

}  // namespace

std::string name(ConnectionStatus s) {
  switch (s) {
    case ConnectionStatus::disconnected: return "disconnected";
    case ConnectionStatus::connected: return "connected";
    case ConnectionStatus::connectionFailed: return "connectionFailed";
  }
  return "unknown";
}

std::string toString(ConnectionStatus s) { return "ConnectionStatus." + name(s); }

const Provider<MidiDeviceService> MidiDeviceService::provider{[](Container& c) {
  return std::make_unique<MidiDeviceService>(c.read(appTargetProvider), c.read(AppLifeCycleService::provider));
}};

MidiDeviceService::MidiDeviceService(Target target, AppLifeCycleService& lifeCycle) : target_(target) {
  notifications_ = bridge_.getNotificationEventStream().debounce(notificationDebounce).listen(
      lifetime_.guard([this](const MidiNotification& n) {
        debugLog(name(n));
        ignoreOutcome(fetchDevices());
      }));
  messages_ = bridge_.getMessageEventStream().listen(
      lifetime_.guard([this](const MidiMessage& m) { receivedMessages_.addCopy(m); }));
  losses_ = bridge_.getInputLossStream().listen(
      lifetime_.guard([this](const MidiInputLoss& loss) { inputLosses_.add(loss); }));
  lifeCycle_ = lifeCycle.appLifecycleState().listen(
      lifetime_.guard([this, life = &lifeCycle](const AppLifecycleState& state) {
        if (state == AppLifecycleState::paused) pause(*life);
        else if (state == AppLifecycleState::resumed) resume();
      }));
  ignoreOutcome(fetchDevices());
}

// The system waits for the pair to be let go (or for the plug-in's cap),
// and for a connect that was still in flight to be undone; a failed
// disconnect has let go of all it can. A disconnect that outlived its sleep
// must not answer for the next one.
void MidiDeviceService::pause(AppLifeCycleService& life) {
  paused_ = true;
  auto ready = lifetime_.guard([this, life = &life, pause = ++pauses_] {
    whenConnectsSettled([this, life, pause] {
      if (pauses_ == pause) ignoreOutcome(life->readyForSleep());
    });
  });
  disconnect().then([ready](Unit) { ready(); }, [ready](Error) { ready(); });
}

void MidiDeviceService::resume() {
  paused_ = false;
  debugLog("Receive AppLifecycleState.resumed notification. Try to reconnect midi device.");
  ignoreOutcome(fetchDevices());
}

std::optional<MidiDeviceInfo> MidiDeviceService::currentPair() const {
  const auto& latest = connectedDevice_.value();
  return latest ? *latest : std::nullopt;
}

Future<Unit> MidiDeviceService::fetchDevices() {
  // Asleep the interface is not ours to take; the wake searches afresh.
  if (paused_) return Future<Unit>::value(Unit{});
  Promise<Unit> done;
  const std::uint64_t search = ++searches_;
  whenBoth(bridge_.getMidiDevices(Direction::input), bridge_.getMidiDevices(Direction::output))
      .then(
          lifetime_.guard([this, done, search](std::pair<std::vector<MidiDevice>, std::vector<MidiDevice>> lists) {
            // The sleep came while the lists were on their way.
            if (paused_) {
              done.resolve(Unit{});
              return;
            }
            const auto& [inputs, outputs] = lists;
            logEndpoints("IN ", inputs);
            logEndpoints("OUT", outputs);
            if (auto pair = currentPair()) {
              if (listed(inputs, pair->inputHandleId) && listed(outputs, pair->outputHandleId)) {
                done.resolve(Unit{});
                return;
              }
              debugLog("Lost connection with connected device.");
              connectedDevice_.add(std::nullopt);
              releasePorts(*pair);
            }
            auto input = findTargetDevice(inputs, modelName(target_), inputPortKeywords(target_));
            auto output = findTargetDevice(outputs, modelName(target_), outputPortKeywords(target_));
            if (!input || !output) {
              debugLog("Target device not found.");
              diagnose(inputs, outputs, search).then([done](Unit) { done.resolve(Unit{}); });
              return;
            }
            setDiagnosis({});
            connect(MidiDeviceInfo{input->handleId, output->handleId})
                .then([done](bool) { done.resolve(Unit{}); }, [done](Error e) { done.reject(std::move(e)); });
          }),
          [done](Error e) { done.reject(std::move(e)); });
  return done.future();
}

// A port of the lost pair may still be listed and connected, and a source
// that is still connected keeps sending; it is let go before the next pair
// is connected (the calls reach the plug-in in order). Nothing waits for
// the answers: the status says what the search finds next.
void MidiDeviceService::releasePorts(const MidiDeviceInfo& info) {
  ignoreOutcome(bridge_.disconnect(info.inputHandleId, Direction::input));
  ignoreOutcome(bridge_.disconnect(info.outputHandleId, Direction::output));
}

// The status call is an extra: an older plug-in answers not-implemented, and
// a failure there only means that nothing is known of the services, so the
// run goes on with the lists alone.
Future<Unit> MidiDeviceService::diagnose(std::vector<MidiDevice> inputs, std::vector<MidiDevice> outputs,
                                         std::uint64_t search) {
  Promise<Unit> done;
  auto conclude = lifetime_.guard([this, done, search, inputs = std::move(inputs), outputs = std::move(outputs)](
                                      const MidiServiceStatus& status) {
    // A later search speaks for the present.
    if (search == searches_) setDiagnosis(diagnoseMissingInterface(target_, inputs, outputs, status));
    done.resolve(Unit{});
  });
  bridge_.getMidiServiceStatus().then(conclude, [conclude](Error) { conclude(MidiServiceStatus{}); });
  return done.future();
}

// One log line per change, not per search: the search repeats on every
// setup change and the reason seldom does.
void MidiDeviceService::setDiagnosis(std::string text) {
  if (diagnosis_.value() == text) return;
  if (!text.empty()) debugLog(text);
  diagnosis_.add(std::move(text));
}

Future<bool> MidiDeviceService::connect(const MidiDeviceInfo& info) {
  Promise<bool> result;
  ++connectsInFlight_;
  whenBoth(bridge_.connect(info.inputHandleId, Direction::input), bridge_.connect(info.outputHandleId, Direction::output))
      .then(
          lifetime_.guard([this, info, result](std::pair<bool, bool> ok) {
            if (paused_) {
              undoConnect(info);
              result.resolve(false);
              return;
            }
            if (ok.first && ok.second) {
              debugLog("Connect target device" + pairText(info));
              connectedDevice_.add(info);
              status_.add(ConnectionStatus::connected);
              result.resolve(true);
            } else {
              // A port that did connect stays connected; the next search
              // starts from the listing again.
              debugLog("Failed to connect target device" + pairText(info));
              status_.add(ConnectionStatus::connectionFailed);
              result.resolve(false);
            }
            connectSettled();
          }),
          lifetime_.guard([this, info, result](Error e) {
            // Whether a port connected is not known; asleep, both are let go.
            if (paused_) undoConnect(info);
            else connectSettled();
            result.reject(std::move(e));
          }));
  return result.future();
}

// A connect that completes during a sleep came too late for the sleep's
// disconnect, which saw no pair: published, it would live through the sleep
// and count as intact after the wake. Both ports are let go instead, and the
// sleep is told it may go on only after that.
void MidiDeviceService::undoConnect(const MidiDeviceInfo& info) {
  debugLog("Undo the connect that completed during sleep" + pairText(info));
  whenBoth(bridge_.disconnect(info.inputHandleId, Direction::input),
           bridge_.disconnect(info.outputHandleId, Direction::output))
      .then(lifetime_.guard([this, info](std::pair<bool, bool> ok) {
              debugLog((ok.first && ok.second ? "Disconnect target device" : "Failed to disconnect target device") +
                       pairText(info));
              status_.add(ConnectionStatus::disconnected);
              connectSettled();
            }),
            lifetime_.guard([this](Error) { connectSettled(); }));
}

void MidiDeviceService::connectSettled() {
  if (--connectsInFlight_ > 0) return;
  auto waiting = std::exchange(connectsSettled_, {});
  for (auto& w : waiting) w();
}

void MidiDeviceService::whenConnectsSettled(std::function<void()> then) {
  if (connectsInFlight_ == 0) then();
  else connectsSettled_.push_back(std::move(then));
}

Future<Unit> MidiDeviceService::disconnect() {
  auto pair = currentPair();
  if (!pair) return Future<Unit>::value(Unit{});
  connectedDevice_.add(std::nullopt);
  Promise<Unit> done;
  const MidiDeviceInfo info = *pair;
  whenBoth(bridge_.disconnect(info.inputHandleId, Direction::input),
           bridge_.disconnect(info.outputHandleId, Direction::output))
      .then(
          lifetime_.guard([this, info, done](std::pair<bool, bool> ok) {
            debugLog((ok.first && ok.second ? "Disconnect target device" : "Failed to disconnect target device") +
                     pairText(info));
            status_.add(ConnectionStatus::disconnected);
            done.resolve(Unit{});
          }),
          [done](Error e) { done.reject(std::move(e)); });
  return done.future();
}

Future<Unit> MidiDeviceService::sendMessage(const std::vector<int>& bytes) {
  auto pair = currentPair();
  if (!pair) {
    debugLog("Failed to send midi message(device not connected).");
    return Future<Unit>::failed(Error("send-failed", "no interface is connected"));
  }
  return bridge_.sendMessage(pair->outputHandleId, bytes).flatMap([bytes](bool accepted) {
    if (!accepted) {
      debugLog("Failed to send midi message.");
      return Future<Unit>::failed(Error("send-failed", "the MIDI service refused the message"));
    }
    if (DebugLog::verbose()) debugLog("Send midi message: " + formatBytes(bytes));
    return Future<Unit>::value(Unit{});
  });
}

}  // namespace mix
