#pragma once

#include <QString>
#include <optional>

#include "app_core/providers/preferences/preferences.h"
#include "app_core/providers/setup/result.h"
#include "runtime/reactive/future.h"

namespace mix {

// The preferences file: $XDG_CONFIG_HOME/mixcontrol/preferences.conf
// (~/.config/mixcontrol/ by default), in QSettings' INI format:
//
//   [osc]
//   enabled=true
//   port=9000
//   allowOtherComputers=false
//   [background]
//   keepRunning=true
//   startAtLogin=false
//   startHidden=false
//
// No file means the defaults. Keys this program does not know (a newer
// version's) are kept when the file is written again.
QString defaultPreferencePath();

struct PreferenceRead {
  Preferences preferences;
  // Why some or all of the file was not used, one line that begins with the
  // file's name; none for a good or missing file. A file that cannot be read
  // or parsed gives the defaults; a value that cannot be one of its key's
  // gives that key's default, the rest of the file being used.
  std::optional<Error> problem;
};

// Only a regular file is read, and none larger than a preferences file may
// be, so that a FIFO or a device at the path cannot stall the program.
PreferenceRead readPreferenceFile(const QString& path);

// Writes every preference, whole or not at all (as a setup file is written),
// making the folder when needed. A path that holds anything but a regular
// file is refused and left as it is.
Result<Unit> writePreferenceFile(const QString& path, const Preferences& preferences);

}  // namespace mix
