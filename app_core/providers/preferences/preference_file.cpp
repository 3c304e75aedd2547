#include "app_core/providers/preferences/preference_file.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app_core/providers/setup/setup_file.h"
#include "app_core/providers/whole_file_write.h"

namespace mix {

namespace {

// A preferences file is a few hundred bytes; anything near this is not one.
constexpr qint64 maxFileSize = 64 * 1024;

Error fileError(const char* code, const QString& path, const std::string& text) {
  return Error(code, shownPath(path) + ": " + text);
}

// Why the path's file is not read or replaced, or none for a regular file
// or none at all (`exists` then says which).
std::optional<std::string> notUsable(const QString& path, bool& exists) {
  struct stat info {};
  exists = false;
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
    if (errno == ENOENT) return std::nullopt;
    return std::string("cannot be read: ") + std::strerror(errno);
  }
  exists = true;
  if (S_ISDIR(info.st_mode)) return "is a folder, not a preferences file";
  if (!S_ISREG(info.st_mode)) return "is not a regular file";
  if (info.st_size > maxFileSize) return "is larger than a preferences file may be";
  return std::nullopt;
}

struct Key {
  const char* name;
  std::function<bool(Preferences&, const QString&)> read;
  std::function<QVariant(const Preferences&)> write;
};

std::optional<bool> boolean(const QString& text) {
  const QString t = text.trimmed().toLower();
  if (t == "true" || t == "1") return true;
  if (t == "false" || t == "0") return false;
  return std::nullopt;
}

Key booleanKey(const char* name, bool Preferences::*member) {
  return {name,
          [member](Preferences& p, const QString& text) {
            const auto value = boolean(text);
            if (value) p.*member = *value;
            return value.has_value();
          },
          [member](const Preferences& p) { return QVariant(p.*member); }};
}

Key portKey(const char* name, int Preferences::*member) {
  return {name,
          [member](Preferences& p, const QString& text) {
            bool ok = false;
            const int port = text.trimmed().toInt(&ok);
            if (!ok || port < 1 || port > 65535) return false;
            p.*member = port;
            return true;
          },
          [member](const Preferences& p) { return QVariant(p.*member); }};
}

const std::vector<Key>& keys() {
  static const std::vector<Key> all{
      booleanKey("osc/enabled", &Preferences::oscEnabled),
      portKey("osc/port", &Preferences::oscPort),
      booleanKey("osc/allowOtherComputers", &Preferences::oscAllowOtherComputers),
      booleanKey("background/keepRunning", &Preferences::keepRunningInBackground),
      booleanKey("background/startAtLogin", &Preferences::startAtLogin),
      booleanKey("background/startHidden", &Preferences::startHidden),
  };
  return all;
}

// Why a text is not one QSettings wrote or a person would write as INI, or
// none. QSettings itself takes almost anything (a picture reads as a few odd
// keys), so the lines are checked first: UTF-8 text without control
// characters, each line blank, a comment, a [section] or a key=value.
std::optional<std::string> notIni(const QByteArray& bytes) {
  QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = decode(bytes);
  if (decode.hasError()) return "is not a preferences file: it is not UTF-8 text";
  int number = 0;
  for (const QStringView line : QStringView(text).split(u'\n')) {
    ++number;
    const QString at = " at line " + QString::number(number);
    for (const QChar c : line) {
      if (c.unicode() < 0x20 && c != u'\t' && c != u'\r') {
        return "is not a preferences file: a control character" + at.toStdString();
      }
    }
    const QStringView t = line.trimmed();
    if (t.isEmpty() || t.startsWith(u';') || t.startsWith(u'#') || t.contains(u'=')) continue;
    if (t.startsWith(u'[') && t.endsWith(u']')) continue;
    return "is not a preferences file: a line that is neither a [section] nor a key=value" + at.toStdString();
  }
  return std::nullopt;
}

// The file's text, or why it cannot be read.
std::optional<std::string> readText(const QString& path, QByteArray& text) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "cannot be read: " + file.errorString().toStdString();
  text = file.read(maxFileSize + 1);
  if (file.error() != QFile::NoError) return "cannot be read: " + file.errorString().toStdString();
  return std::nullopt;
}

}  // namespace

QString defaultPreferencePath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/mixcontrol/preferences.conf";
}

PreferenceRead readPreferenceFile(const QString& path) {
  PreferenceRead read;
  bool exists = false;
  if (auto why = notUsable(path, exists)) {
    read.problem = fileError("read-failed", path, *why + "; the defaults are used");
    return read;
  }
  if (!exists) return read;
  QByteArray text;
  auto why = readText(path, text);
  if (!why) why = notIni(text);
  QSettings settings(path, QSettings::IniFormat);
  if (!why && settings.status() != QSettings::NoError) why = "is not a preferences file: it cannot be parsed";
  if (why) {
    read.problem = fileError("read-failed", path, *why + "; the defaults are used");
    return read;
  }
  std::vector<std::string> bad;
  for (const Key& key : keys()) {
    if (!settings.contains(key.name)) continue;
    const QVariant value = settings.value(key.name);
    if (!value.canConvert<QString>() || !key.read(read.preferences, value.toString())) bad.push_back(key.name);
  }
  if (!bad.empty()) {
    std::string names;
    for (const auto& name : bad) names += (names.empty() ? "" : ", ") + name;
    read.problem = fileError("read-failed", path,
                             (bad.size() == 1 ? "the value of " : "the values of ") + names +
                                 (bad.size() == 1 ? " is" : " are") + " not usable; " +
                                 (bad.size() == 1 ? "its default is" : "their defaults are") + " used");
  }
  return read;
}

Result<Unit> writePreferenceFile(const QString& path, const Preferences& preferences) {
  bool exists = false;
  if (auto why = notUsable(path, exists); why && exists) return fileError("write-failed", path, *why);
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) {
    return fileError("write-failed", path, "its folder cannot be made");
  }
  // QSettings formats the text, in a scratch copy: it would write the real
  // file itself without checking each write. The copy starts from the old
  // file when that one is good, so that keys of a newer version are kept; a
  // corrupt one is replaced whole.
  QTemporaryDir scratch;
  if (!scratch.isValid()) return fileError("write-failed", path, "cannot be written: no temporary folder");
  const QString draft = scratch.filePath("preferences.conf");
  QByteArray old;
  if (exists && !readText(path, old) && !notIni(old) &&
      QSettings(path, QSettings::IniFormat).status() == QSettings::NoError) {
    QFile start(draft);
    if (!start.open(QIODevice::WriteOnly) || start.write(old) != old.size()) {
      return fileError("write-failed", path, "cannot be written: " + start.errorString().toStdString());
    }
  }
  {
    QSettings settings(draft, QSettings::IniFormat);
    for (const Key& key : keys()) settings.setValue(key.name, key.write(preferences));
    settings.sync();
    if (settings.status() != QSettings::NoError) return fileError("write-failed", path, "cannot be written");
  }
  QFile text(draft);
  if (!text.open(QIODevice::ReadOnly)) return fileError("write-failed", path, "cannot be written");
  if (auto why = writeWholeFile(path, text.readAll())) {
    return fileError("write-failed", path, "cannot be written: " + *why);
  }
  return Unit{};
}

}  // namespace mix
