#pragma once

#include <optional>
#include <string>
#include <unordered_map>

#include "app_core/models/parameter.h"
#include "app_core/providers/parameter/global_setting_dump_service.h"
#include "app_core/providers/parameter/parameter_change_service.h"

namespace mix {

// The app's copy of every mixer setting, one stream per setting, and the
// operations that send a value and store it. The store holds what the
// interface was last sent or reported: a value is stored once the MIDI
// service has taken it, so a send that never reached the interface leaves
// the old value, on the screen, on the bus and for a setup's next load.
class ParameterService {
public:
  // One value written to the store: sent by the app, or reported by the
  // interface on its own (its front panel).
  struct Stored {
    std::string key;
    int value = 0;
    bool reported = false;
  };

  static const Provider<ParameterService> provider;

  ParameterService(GlobalSettingDumpService& dump, ParameterChangeService& changes);

  // The stored value at once (0 when absent), then the value each time the
  // key or the whole store is written, also when unchanged.
  Stream<int> getCommonSetting(CommonSetting setting);
  Stream<int> getChannelSetting(ChannelSetting setting, int channel);

  // Sends the value and stores it once the MIDI service has taken it; the
  // future then completes. When the interface did not get it, nothing is
  // stored and the future fails with the send's error.
  Future<Unit> updateCommonSetting(CommonSetting setting, int value);
  Future<Unit> updateChannelSetting(ChannelSetting setting, int channel, int value);

  // Sends the keep-alive; nothing is stored.
  void sendCommonCommand();

  // Every value written to the store by a change, sent or reported, also
  // when unchanged; a dump that replaces the whole store is not one. No
  // replay.
  Stream<Stored> onStored() const { return stored_.stream(); }

  // One value per peak-data message while listened to; no replay.
  Stream<WavePeakData> onUpdateWavePeakData() const { return wavePeaks_.stream(); }

private:
  Stream<int> getGlobalSetting(Parameter parameter, std::optional<int> channel = std::nullopt);
  void updateValue(Parameter parameter, int value, std::optional<int> channel, bool reported);
  Future<Unit> sendAndStore(const ParameterChange& change, int value, std::optional<int> channel);
  void handleParameterChange(const ParameterChange& change);
  void handleGlobalSettingDump(const GlobalSettingDump& dump);
  int valueOf(const std::string& key) const;

  ParameterChangeService& changes_;
  std::unordered_map<std::string, int> store_;
  // A key, or none when the whole store was replaced.
  ForwardingSubject<std::optional<std::string>> changedKeys_;
  ForwardingSubject<Stored> stored_;
  ForwardingSubject<WavePeakData> wavePeaks_;
  Subscription dumps_, received_;
  Lifetime lifetime_;
};

}  // namespace mix
