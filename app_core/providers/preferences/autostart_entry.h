#pragma once

#include <QByteArray>
#include <QString>

#include "app_core/providers/app_target.h"
#include "app_core/providers/preferences/preferences.h"
#include "app_core/providers/setup/result.h"

namespace mix {

// The XDG autostart entry that starts the program at login:
// $XDG_CONFIG_HOME/autostart/org.mixcontrol.MixControl.desktop
// (~/.config/autostart/ by default), named after the program's own desktop
// entry, which every desktop's session manager reads at login.
QString defaultAutostartPath();

// The entry as this program writes it for the model it serves:
// `Exec=mixcontrol`, with ` --model kr9` for a model other than the one a
// plain start serves (so that the KR-9's mixer starts at login, not the
// KR-7's), and ` --hidden` when the window is to start hidden.
QByteArray autostartEntryText(Target served, bool hidden);

// What the file at the entry's path is.
enum class AutostartEntryState {
  // No file.
  none,
  // This program's entry for the served model, without or with --hidden.
  shown,
  hidden,
  // Anything else: the user's (edited by hand or by the desktop's own
  // settings), which this program neither rewrites nor removes.
  edited,
};
AutostartEntryState readAutostartEntry(const QString& path, Target served);

enum class AutostartChange { unchanged, written, removed, leftAlone };

// Makes the entry at `path` what `preferences` ask for: written (whole or
// not at all) while "Start at login" is on, rewritten when "Start hidden"
// changes, removed when it is off; an edited entry is left alone. A file
// that cannot be written or removed changes nothing and says why
// ("…/org.mixcontrol.MixControl.desktop: cannot be written: Permission
// denied").
Result<AutostartChange> applyAutostartEntry(const QString& path, Target served, const Preferences& preferences);

}  // namespace mix
