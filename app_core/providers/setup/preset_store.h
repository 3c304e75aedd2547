#pragma once

#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "app_core/providers/setup/result.h"
#include "app_core/providers/setup/setup.h"
#include "runtime/container.h"
#include "runtime/reactive/future.h"

namespace mix {

// Named setups, one file NAME.json each in one folder. A name is checked
// before it becomes a path, so that no name reaches a file outside the
// folder or one the listing would not show.
class PresetStore {
public:
  // The folder under the user's configuration folder.
  static const Provider<PresetStore> provider;

  static constexpr int maxNameLength = 64;

  explicit PresetStore(QString folder) : folder_(std::move(folder)) {}

  // $XDG_CONFIG_HOME/mixcontrol/presets (~/.config/mixcontrol/presets by
  // default), from the generic location, so that it does not depend on the
  // application's organisation name.
  static QString defaultFolder();

  // Why `name` cannot name a preset, or none: it is empty, longer than 64
  // characters (or too long for a file name), holds a path separator or a
  // control character, begins with a dot, or begins or ends with a space.
  static std::optional<Error> checkName(const QString& name);

  const QString& folder() const { return folder_; }
  // The file of a valid name.
  Result<QString> pathOf(const QString& name) const;

  // The presets present, sorted; files whose names could not have been
  // saved as a preset are left out. None when the folder does not exist.
  std::vector<QString> names() const;
  Result<MixerSetup> read(const QString& name, Target served) const;
  // Replaces a preset of the same name; makes the folder when needed.
  Result<Unit> write(const QString& name, const MixerSetup& setup) const;
  Result<Unit> remove(const QString& name) const;

private:
  QString folder_;
};

}  // namespace mix
