/*
 * Carries a setup between disk and memory and leaves the JSON itself to parseSetup and
 * formatSetup. Reading turns away folders, files that do not open and oversized input before
 * anything is parsed. Writing formats the whole setup first and hands it to a QSaveFile, whose
 * commit() is the last step. Failures leave through fileError, which puts the path in front of the
 * message.
 */
#include "app_core/providers/setup/setup_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "app_core/providers/setup/setup_json.h"

namespace mix {

namespace {

Error fileError(const char* code, const QString& path, const std::string& text) {
  return Error(code, path.toStdString() + ": " + text);
}

}  // namespace

Result<MixerSetup> readSetupFile(const QString& path, Target served) {
  const QFileInfo info(path);
  if (info.isDir()) return fileError("read-failed", path, "is a folder, not a setup file");
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    return fileError("read-failed", path, "cannot be read: " + file.errorString().toStdString());
  }
  // The size a regular file claims is checked before anything is read; a
  // pipe or device claims none, so the read itself stops one byte past the
  // bound.
  constexpr qsizetype bound = setup_json::maxFileSize;
  const std::string tooLarge = "is larger than " + std::to_string(bound / 1024) + " kB, too large for a setup file";
  if (file.size() > bound) return fileError("bad-setup", path, tooLarge);
  const QByteArray text = file.read(bound + 1);
  if (text.size() > bound) return fileError("bad-setup", path, tooLarge);
  // This form of read() returns only bytes and cannot tell a failed read from an empty file, so
  // the error state is asked before parsing. Otherwise a failed read could be reported as an empty
  // file.
  if (file.error() != QFileDevice::NoError) {
    return fileError("read-failed", path, "cannot be read: " + file.errorString().toStdString());
  }
  auto setup = parseSetup(text, served);
  if (!setup) return fileError(setup.error().code.c_str(), path, setup.error().message);
  return setup;
}

Result<Unit> writeSetupFile(const QString& path, const MixerSetup& setup) {
  const QByteArray text = formatSetup(setup);
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    return fileError("write-failed", path, "cannot be written: " + file.errorString().toStdString());
  }
  if (file.write(text) != text.size()) {
    // The reason is copied before cancelWriting(), so that nothing done to the file afterwards can
    // change what is reported.
    const std::string why = file.errorString().toStdString();
    file.cancelWriting();
    return fileError("write-failed", path, "cannot be written: " + why);
  }
  if (!file.commit()) return fileError("write-failed", path, "cannot be written: " + file.errorString().toStdString());
  return Unit{};
}

}  // namespace mix
