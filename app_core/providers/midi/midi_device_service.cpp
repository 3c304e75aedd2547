#include "app_core/providers/midi/midi_device_service.h"

#include <chrono>
#include <memory>

#include "app_core/providers/midi/missing_interface_diagnosis.h"
#include "runtime/debug_log.h"

namespace mix {

namespace {

using namespace std::chrono_literals;

// A device being plugged in sends a burst of setup notifications; one
// search after the burst is enough.
constexpr Duration notificationDebounce = 500ms;

// The first endpoint, in list order, whose name holds the model name and at
// least one of the keywords.
std::optional<MidiDevice> findTargetDevice(const std::vector<MidiDevice>& devices, const std::string& modelName,
                                           const std::vector<std::string>& keywords) {
  for (const auto& d : devices) {
    if (d.name.find(modelName) == std::string::npos) continue;
    for (const auto& k : keywords) {
      if (d.name.find(k) != std::string::npos) return d;
    }
  }
  return std::nullopt;
}

bool listed(const std::vector<MidiDevice>& devices, const std::string& handleId) {
  for (const auto& d : devices) {
    if (d.handleId == handleId) return true;
  }
  return false;
}

void logEndpoints(const char* prefix, const std::vector<MidiDevice>& devices) {
  for (std::size_t i = 0; i < devices.size(); ++i) {
    debugLog(std::string(prefix) + "[" + std::to_string(i) + "] " + devices[i].name + "\u3000(handle: " +
             devices[i].handleId + ")");
  }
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
  auto alive = lifetime_.watch();
  notifications_ = bridge_.getNotificationEventStream().debounce(notificationDebounce).listen(
      [this, alive](const MidiNotification& n) {
        if (alive.expired()) return;
        debugLog(name(n));
        ignoreOutcome(fetchDevices());
      });
  messages_ = bridge_.getMessageEventStream().listen([this, alive](const MidiMessage& m) {
    if (!alive.expired()) receivedMessages_.add(m);
  });
  auto pauses = std::make_shared<int>(0);
  lifeCycle_ = lifeCycle.appLifecycleState().listen([this, alive, life = &lifeCycle,
                                                      pauses](const AppLifecycleState& state) {
    if (alive.expired()) return;
    if (state == AppLifecycleState::paused) {
      // The system waits for the pair to be let go (or for the plug-in's
      // cap); a failed disconnect has let go of all it can. A disconnect
      // that outlived its sleep must not answer for the next one.
      auto ready = [alive, life, pauses, pause = ++*pauses] {
        if (!alive.expired() && *pauses == pause) ignoreOutcome(life->readyForSleep());
      };
      disconnect().then([ready](Unit) { ready(); }, [ready](Error) { ready(); });
    } else if (state == AppLifecycleState::resumed) {
      debugLog("Receive AppLifecycleState.resumed notification. Try to reconnect midi device.");
      ignoreOutcome(fetchDevices());
    }
  });
  ignoreOutcome(fetchDevices());
}

std::optional<MidiDeviceInfo> MidiDeviceService::currentPair() const {
  const auto& latest = connectedDevice_.value();
  return latest ? *latest : std::nullopt;
}

Future<Unit> MidiDeviceService::fetchDevices() {
  Promise<Unit> done;
  auto alive = lifetime_.watch();
  const std::uint64_t search = ++searches_;
  whenBoth(bridge_.getMidiDevices(Direction::input), bridge_.getMidiDevices(Direction::output))
      .then(
          [this, alive, done, search](std::pair<std::vector<MidiDevice>, std::vector<MidiDevice>> lists) {
            if (alive.expired()) return;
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
          },
          [done](Error e) { done.reject(std::move(e)); });
  return done.future();
}

// The status call is an extra: an older plug-in answers not-implemented, and
// a failure there only means that nothing is known of the services, so the
// run goes on with the lists alone.
Future<Unit> MidiDeviceService::diagnose(std::vector<MidiDevice> inputs, std::vector<MidiDevice> outputs,
                                         std::uint64_t search) {
  Promise<Unit> done;
  auto alive = lifetime_.watch();
  auto conclude = [this, alive, done, search, inputs = std::move(inputs), outputs = std::move(outputs)](
                      const MidiServiceStatus& status) {
    if (alive.expired()) return;
    // A later search speaks for the present.
    if (search == searches_) setDiagnosis(diagnoseMissingInterface(target_, inputs, outputs, status));
    done.resolve(Unit{});
  };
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
  auto alive = lifetime_.watch();
  whenBoth(bridge_.connect(info.inputHandleId, Direction::input), bridge_.connect(info.outputHandleId, Direction::output))
      .then(
          [this, alive, info, result](std::pair<bool, bool> ok) {
            if (alive.expired()) return;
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
          },
          [result](Error e) { result.reject(std::move(e)); });
  return result.future();
}

Future<Unit> MidiDeviceService::disconnect() {
  auto pair = currentPair();
  if (!pair) return Future<Unit>::value(Unit{});
  connectedDevice_.add(std::nullopt);
  Promise<Unit> done;
  auto alive = lifetime_.watch();
  const MidiDeviceInfo info = *pair;
  whenBoth(bridge_.disconnect(info.inputHandleId, Direction::input),
           bridge_.disconnect(info.outputHandleId, Direction::output))
      .then(
          [this, alive, info, done](std::pair<bool, bool> ok) {
            if (alive.expired()) return;
            debugLog((ok.first && ok.second ? "Disconnect target device" : "Failed to disconnect target device") +
                     pairText(info));
            status_.add(ConnectionStatus::disconnected);
            done.resolve(Unit{});
          },
          [done](Error e) { done.reject(std::move(e)); });
  return done.future();
}

Future<Unit> MidiDeviceService::sendMessage(const std::vector<int>& bytes) {
  auto pair = currentPair();
  if (!pair) {
    debugLog("Failed to send midi message(device not connected).");
    return Future<Unit>::value(Unit{});
  }
  return bridge_.sendMessage(pair->outputHandleId, bytes).map([bytes](bool accepted) {
    debugLog(accepted ? "Send midi message: " + formatBytes(bytes) : std::string("Failed to send midi message."));
    return Unit{};
  });
}

}  // namespace mix
