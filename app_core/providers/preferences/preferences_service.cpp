/*
 * Holds the preferences in memory, reading the file once at construction and publishing a change
 * only after the file has been written.
 */
#include "app_core/providers/preferences/preferences_service.h"

#include <memory>

#include "app_core/providers/preferences/preference_file.h"
#include "runtime/debug_log.h"

namespace mix {

const Provider<PreferencesService> PreferencesService::provider{
    [](Container&) { return std::make_unique<PreferencesService>(defaultPreferencePath()); }};

PreferencesService::PreferencesService(QString path) : path_(std::move(path)) {
  PreferenceRead read = readPreferenceFile(path_);
  if (read.problem) debugLog("Preferences: " + read.problem->message);
  // current() dereferences the subject's value, so one is added even when the read failed.
  current_.add(read.preferences);
}

Future<Unit> PreferencesService::change(const Preferences& preferences) {
  // Compared with the published value, not the file, so asking for the defaults does not replace
  // an unusable file.
  if (preferences == current()) return Future<Unit>::value(Unit{});
  auto written = writePreferenceFile(path_, preferences);
  if (!written) {
    debugLog("Preferences: " + written.error().message);
    return Future<Unit>::failed(written.error());
  }
  current_.add(preferences);
  return Future<Unit>::value(Unit{});
}

}  // namespace mix
