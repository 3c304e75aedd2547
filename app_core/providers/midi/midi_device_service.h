#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app_core/providers/app_life_cycle_service.h"
#include "app_core/providers/app_target.h"
#include "device_link/device_link.h"
#include "runtime/container.h"
#include "runtime/reactive/lifetime.h"
#include "runtime/reactive/subject.h"

namespace mix {

enum class ConnectionStatus { disconnected, connected, connectionFailed };

std::string name(ConnectionStatus s);
std::string toString(ConnectionStatus s);

// The pair of endpoints the link runs over.
struct MidiDeviceInfo {
  std::string inputHandleId;
  std::string outputHandleId;
  bool operator==(const MidiDeviceInfo&) const = default;
};

// Owns the MIDI link: finds the interface's two ports by name, connects
// them, forwards what arrives, sends what the app sends, and searches again
// after a setup change or a wake.
class MidiDeviceService {
public:
  static const Provider<MidiDeviceService> provider;

  MidiDeviceService(Target target, AppLifeCycleService& lifeCycle);

  // Replays the latest status; published even when unchanged.
  Stream<ConnectionStatus> status() const { return status_.stream(); }
  // Replays the latest pair, or none.
  Stream<std::optional<MidiDeviceInfo>> connectedDevice() const { return connectedDevice_.stream(); }
  // Every received packet; no replay.
  Stream<MidiMessage> receivedMessages() const { return receivedMessages_.stream(); }
  // Each loss of received data, in its place among the packets; no replay.
  Stream<MidiInputLoss> inputLosses() const { return inputLosses_.stream(); }
  // Replays why the last search found no pair, as one line for the user;
  // empty when it found one or cannot tell. Published only on change.
  Stream<std::string> diagnosis() const { return diagnosis_.stream(); }

  // One discovery-and-connect run.
  Future<Unit> fetchDevices();
  // Sends one complete message to the connected output. Completes once the
  // MIDI service has taken it; fails ("send-failed") when no pair is
  // connected or the service refuses it, and with the bridge's error when
  // the call itself fails: either way the interface never got the message.
  Future<Unit> sendMessage(const std::vector<int>& bytes);
  // What the plug-in says of the system MIDI services right now: the one
  // in use among them. Fails with the bridge's error when the call fails.
  Future<MidiServiceStatus> serviceStatus() const { return bridge_.getMidiServiceStatus(); }

private:
  void pause(AppLifeCycleService& life);
  void resume();
  Future<bool> connect(const MidiDeviceInfo& info);
  void undoConnect(const MidiDeviceInfo& info);
  void connectSettled();
  void whenConnectsSettled(std::function<void()> then);
  Future<Unit> disconnect();
  void releasePorts(const MidiDeviceInfo& info);
  std::optional<MidiDeviceInfo> currentPair() const;
  Future<Unit> diagnose(std::vector<MidiDevice> inputs, std::vector<MidiDevice> outputs, std::uint64_t search);
  void setDiagnosis(std::string text);

  const Target target_;
  const DeviceLink bridge_{};
  ReplayingSubject<std::optional<MidiDeviceInfo>> connectedDevice_{std::nullopt};
  ReplayingSubject<ConnectionStatus> status_{ConnectionStatus::disconnected};
  ForwardingSubject<MidiMessage> receivedMessages_;
  ForwardingSubject<MidiInputLoss> inputLosses_;
  ReplayingSubject<std::string> diagnosis_{std::string()};
  // Counts searches, so that a diagnosis that arrives after a later search
  // started is dropped.
  std::uint64_t searches_ = 0;
  // From a pause until the next resume: no search runs, and a connect that
  // completes is undone.
  bool paused_ = false;
  // Counts pauses, so that the answer to a sleep is given only for the
  // latest one.
  std::uint64_t pauses_ = 0;
  // Connects not yet answered (or, during a sleep, not yet undone), and
  // what waits for there to be none.
  int connectsInFlight_ = 0;
  std::vector<std::function<void()>> connectsSettled_;
  Subscription notifications_, messages_, losses_, lifeCycle_;
  Lifetime lifetime_;
};

}  // namespace mix
