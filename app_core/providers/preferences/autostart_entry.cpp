#include "app_core/providers/preferences/autostart_entry.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstring>
#include <string>

#include "app_core/providers/setup/setup_file.h"
#include "app_core/models/model_description.h"
#include "app_core/providers/whole_file_write.h"

namespace mix {

namespace {

// The program's own entry is a few hundred bytes; a larger file is the
// user's, and is not read into memory to find that out.
constexpr qint64 maxEntrySize = 16 * 1024;

Error entryError(const QString& path, const std::string& text) { return Error("write-failed", shownPath(path) + ": " + text); }

}  // namespace

QString defaultAutostartPath() {
  // launcher/app_id.h names the program's desktop entry the same.
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         "/autostart/org.mixcontrol.MixControl.desktop";
}

QByteArray autostartEntryText(Target served, bool hidden) {
  const ModelDescription& model = description(served);
  QByteArray text = "[Desktop Entry]\nType=Application\nName=";
  text += QByteArray(model.displayName.data(), static_cast<qsizetype>(model.displayName.size()));
  text +=
      "\n"
      "Comment=Starts the mixer at login (Preferences… in its context menu turns this off)\n"
      "Exec=mixcontrol";
  if (served != Target::p614) {
    text += " --model " + QByteArray(model.option.data(), static_cast<qsizetype>(model.option.size()));
  }
  if (hidden) text += " --hidden";
  text +=
      "\n"
      "Icon=org.mixcontrol.MixControl\n"
      "Terminal=false\n"
      "X-GNOME-Autostart-enabled=true\n";
  return text;
}

AutostartEntryState readAutostartEntry(const QString& path, Target served) {
  struct stat info {};
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0) {
    // Nothing there (not even the folder); anything else that stops a look
    // is not ours to touch.
    return errno == ENOENT || errno == ENOTDIR ? AutostartEntryState::none : AutostartEntryState::edited;
  }
  // A link or anything but a small regular file is the user's doing.
  if (!S_ISREG(info.st_mode) || info.st_size > maxEntrySize) return AutostartEntryState::edited;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return AutostartEntryState::edited;
  const QByteArray text = file.read(maxEntrySize + 1);
  if (text == autostartEntryText(served, false)) return AutostartEntryState::shown;
  if (text == autostartEntryText(served, true)) return AutostartEntryState::hidden;
  return AutostartEntryState::edited;
}

Result<AutostartChange> applyAutostartEntry(const QString& path, Target served, const Preferences& preferences) {
  const AutostartEntryState now = readAutostartEntry(path, served);
  if (now == AutostartEntryState::edited) return AutostartChange::leftAlone;
  if (!preferences.startAtLogin) {
    if (now == AutostartEntryState::none) return AutostartChange::unchanged;
    if (!QFile::remove(path)) return entryError(path, "cannot be removed: " + QFile(path).errorString().toStdString());
    return AutostartChange::removed;
  }
  const AutostartEntryState wanted = preferences.startHidden ? AutostartEntryState::hidden : AutostartEntryState::shown;
  if (now == wanted) return AutostartChange::unchanged;
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return entryError(path, "its folder cannot be made");
  if (auto why = writeWholeFile(path, autostartEntryText(served, preferences.startHidden))) {
    return entryError(path, "cannot be written: " + *why);
  }
  return AutostartChange::written;
}

}  // namespace mix
