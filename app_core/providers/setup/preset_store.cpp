/*
 * Turns preset names into file paths in one folder and leaves the contents to the setup file
 * functions. Reading, writing and removing all go through pathOf, and so through checkName, before
 * they touch the disk. The listing applies the same check to the file names it finds. Nothing is
 * cached, so each call sees the folder as it is then.
 */
#include "app_core/providers/setup/preset_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <memory>

#include "app_core/providers/setup/setup_file.h"
#include "app_core/providers/setup/setup_json.h"

namespace mix {

namespace {

const QString suffix = QStringLiteral(".json");
// A file name's limit on Linux file systems, in bytes, less the suffix.
constexpr qsizetype maxNameBytes = 255 - 5;

Error badName(const QString& name, const std::string& why) {
  return Error("bad-name", "preset name " + quotedForMessage(name) + " " + why);
}

Error noPreset(const QString& name) { return Error("no-preset", "no preset named " + quotedForMessage(name)); }

}  // namespace

const Provider<PresetStore> PresetStore::provider{
    [](Container&) { return std::make_unique<PresetStore>(defaultFolder()); }};

QString PresetStore::defaultFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/mixcontrol/presets";
}

std::optional<Error> PresetStore::checkName(const QString& name) {
  if (name.isEmpty()) return Error("bad-name", "a preset needs a name");
  // Counts code points, so a character that takes two UTF-16 units in the QString counts once.
  const auto characters = name.toUcs4().size();
  if (characters > maxNameLength) {
    return badName(name, "has " + std::to_string(characters) + " characters, more than " +
                             std::to_string(maxNameLength));
  }
  // The character limit does not imply this one: 63 characters of four UTF-8 bytes each make 252
  // bytes, over the 250 left beside the suffix.
  if (name.toUtf8().size() > maxNameBytes) return badName(name, "is too long for a file name");
  for (const char32_t c : name.toUcs4()) {
    if (c == '/' || c == '\\') return badName(name, "holds a path separator");
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) return badName(name, "holds a control character");
  }
  // Refuses hidden files too, which the listing's filter would not return.
  if (name.startsWith('.')) return badName(name, "begins with a dot");
  // Two names that differ only there would look the same in the menu.
  if (name.front().isSpace() || name.back().isSpace()) return badName(name, "begins or ends with a space");
  return std::nullopt;
}

Result<QString> PresetStore::pathOf(const QString& name) const {
  if (auto bad = checkName(name)) return *bad;
  return folder_ + "/" + name + suffix;
}

std::vector<QString> PresetStore::names() const {
  std::vector<QString> found;
  const QFileInfoList files = QDir(folder_).entryInfoList({"*" + suffix}, QDir::Files, QDir::NoSort);
  for (const QFileInfo& file : files) {
    QString name = file.fileName();
    name.chop(suffix.size());
    // checkName yields an error or none, so the negation keeps the valid names.
    if (!checkName(name)) found.push_back(name);
  }
  std::sort(found.begin(), found.end(), [](const QString& a, const QString& b) {
    // Names that differ only in case compare equal here; the exact comparison then gives them a
    // fixed order, "Mix" before "mix".
    const int folded = a.compare(b, Qt::CaseInsensitive);
    return folded != 0 ? folded < 0 : a < b;
  });
  return found;
}

Result<MixerSetup> PresetStore::read(const QString& name, Target served) const {
  auto path = pathOf(name);
  if (!path) return path.error();
  // Checked first so that an absent preset gets its own error instead of a file reading one.
  if (!QFileInfo::exists(path.value())) return noPreset(name);
  return readSetupFile(path.value(), served);
}

Result<Unit> PresetStore::write(const QString& name, const MixerSetup& setup) const {
  auto path = pathOf(name);
  if (!path) return path.error();
  // Comes after the name check, so a bad name does not create the folder; mkpath also succeeds
  // when the folder already exists.
  if (!QDir().mkpath(folder_)) return Error("write-failed", shownPath(folder_) + ": the folder cannot be made");
  return writeSetupFile(path.value(), setup);
}

Result<Unit> PresetStore::remove(const QString& name) const {
  auto path = pathOf(name);
  if (!path) return path.error();
  QFile file(path.value());
  if (!file.exists()) return noPreset(name);
  if (!file.remove()) {
    return Error("write-failed", shownPath(path.value()) + ": cannot be deleted: " + file.errorString().toStdString());
  }
  return Unit{};
}

}  // namespace mix
