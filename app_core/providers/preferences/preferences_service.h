#pragma once

#include <QString>

#include "app_core/providers/preferences/preferences.h"
#include "runtime/container.h"
#include "runtime/reactive/future.h"
#include "runtime/reactive/stream.h"
#include "runtime/reactive/subject.h"

namespace mix {

// The user's preferences, read once from the preferences file and written
// back only when the user changes one. A file that cannot be used is
// reported once in the debug log and the defaults stand in for it; nothing
// here ever fails the program.
class PreferencesService {
public:
  // The file at its default path.
  static const Provider<PreferencesService> provider;

  explicit PreferencesService(QString path);

  // The preferences now, then every change.
  Stream<Preferences> preferences() const { return current_.stream(); }
  const Preferences& current() const { return *current_.value(); }
  const QString& path() const { return path_; }

  // Writes the file and then publishes the new preferences; nothing is
  // written when nothing changed. A write that fails changes nothing and
  // yields why ("…/preferences.conf: cannot be written: No space left on
  // device").
  Future<Unit> change(const Preferences& preferences);

private:
  const QString path_;
  ReplayingSubject<Preferences> current_;
};

}  // namespace mix
