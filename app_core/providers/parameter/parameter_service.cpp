/*
 * Keeps the last known value of each setting in one store and tells the setting streams which key
 * changed, on which they read the store again. Values come in from a whole dump, from a change the
 * interface reports, and from the app's own changes once their send has completed. Peak data
 * passes through without being stored.
 */
#include "app_core/providers/parameter/parameter_service.h"

#include <memory>

#include "runtime/debug_log.h"

namespace mix {

const Provider<ParameterService> ParameterService::provider{[](Container& c) {
  return std::make_unique<ParameterService>(c.read(GlobalSettingDumpService::provider),
                                            c.read(ParameterChangeService::provider));
}};

ParameterService::ParameterService(GlobalSettingDumpService& dump, ParameterChangeService& changes)
    : changes_(changes) {
  dumps_ = dump.onReceiveDump().listen(
      lifetime_.guard([this](const GlobalSettingDump& d) { handleGlobalSettingDump(d); }));
  received_ = changes_.onParameterChange().listen(
      lifetime_.guard([this](const ParameterChange& c) { handleParameterChange(c); }));
}

// A key that was never stored reads as 0, so a listener cannot tell an unknown setting from one
// set to 0.
int ParameterService::valueOf(const std::string& key) const {
  auto it = store_.find(key);
  return it == store_.end() ? 0 : it->second;
}

Stream<int> ParameterService::getGlobalSetting(Parameter parameter, std::optional<int> channel) {
  const std::string key = getGlobalSettingKey(parameter, channel);
  auto changed = changedKeys_.stream();
  // A stream can be listened to after the service is gone: it then yields
  // nothing, rather than reading a store that is no longer there.
  return Stream<int>(lifetime_.guard([this, key, changed](Observer<int> down) {
    // Cancelling cannot take back the posted microtask; this shared flag keeps it from delivering
    // to a listener that has already cancelled.
    auto active = std::make_shared<bool>(true);
    Scheduler::current().postMicrotask([down, active, value = valueOf(key)] {
      if (*active) down.data(value);
    });
    auto sub = std::make_shared<Subscription>(
        changed.listen(lifetime_.guard([this, key, down](const std::optional<std::string>& k) {
          // No key means the whole store was replaced, so every setting stream reads its value
          // again.
          if (!k || *k == key) down.data(valueOf(key));
        })));
    return Subscription([active, sub] {
      *active = false;
      sub->cancel();
    });
  }));
}

Stream<int> ParameterService::getCommonSetting(CommonSetting setting) { return getGlobalSetting(parameter(setting)); }

Stream<int> ParameterService::getChannelSetting(ChannelSetting setting, int channel) {
  return getGlobalSetting(parameter(setting), channel);
}

void ParameterService::updateValue(Parameter parameter, int value, std::optional<int> channel, bool reported) {
  std::string key = getGlobalSettingKey(parameter, channel);
  // The store is written before the key is announced, because the streams answer the announcement
  // by reading the store.
  store_[key] = value;
  if (stored_.hasListeners()) stored_.add(Stored{key, value, reported});
  changedKeys_.add(std::move(key));
}

// The caller's future completes also when the service has gone in the
// meantime; only the store is not written then.
Future<Unit> ParameterService::sendAndStore(const ParameterChange& change, int value, std::optional<int> channel) {
  Promise<Unit> done;
  auto store = lifetime_.guard(
      [this, parameter = change.parameter, value, channel] { updateValue(parameter, value, channel, false); });
  // The value is stored only on success: after a refused send the store and its streams keep the
  // old value, and the caller gets the error.
  changes_.send(change).then(
      [store, done](Unit) {
        // Stored before the future resolves, so that whoever waits on it finds the new value.
        store();
        done.resolve(Unit{});
      },
      [done](Error e) { done.reject(std::move(e)); });
  return done.future();
}

Future<Unit> ParameterService::updateCommonSetting(CommonSetting setting, int value) {
  return sendAndStore(ParameterChange{parameter(setting), CommonSettingData{value}}, value, std::nullopt);
}

Future<Unit> ParameterService::updateChannelSetting(ChannelSetting setting, int channel, int value) {
  return sendAndStore(ParameterChange{parameter(setting), ChannelSettingData{value, channel}}, value, channel);
}

// A refused keep-alive needs nothing more: the silence of the peak data
// is what tells the keep-alive service that the interface is gone.
void ParameterService::sendCommonCommand() {
  changes_.send(ParameterChange{Parameter::keepAlive, CommonCommandData{}}).then([](Unit) {}, [](Error) {});
}

void ParameterService::handleParameterChange(const ParameterChange& change) {
  if (const auto* common = std::get_if<CommonSettingData>(&change.data)) {
    updateValue(change.parameter, common->value, std::nullopt, true);
  } else if (const auto* channel = std::get_if<ChannelSettingData>(&change.data)) {
    updateValue(change.parameter, channel->value, channel->channel, true);
  } else if (const auto* peaks = std::get_if<WavePeakData>(&change.data)) {
    wavePeaks_.add(*peaks);
  } else {
    debugLog("Unknown ParameterChangeData type.");
  }
}

void ParameterService::handleGlobalSettingDump(const GlobalSettingDump& dump) {
  // Emptied first, so that a setting the dump does not carry falls back to 0 instead of keeping a
  // stale value. One announcement follows the last write, so no stream reads a half-filled store.
  store_.clear();
  for (const auto& [key, value] : dump.settings()) store_[key] = value;
  changedKeys_.add(std::nullopt);
}

}  // namespace mix
