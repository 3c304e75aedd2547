#include "app_core/providers/whole_file_write.h"

#include <unistd.h>

#include <QSaveFile>
#include <cerrno>
#include <cstring>

namespace mix {

std::optional<std::string> writeWholeFile(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  const auto failed = [&](const std::string& why) -> std::optional<std::string> {
    file.cancelWriting();
    return why;
  };
  // Unbuffered, so that every write reaches the file here and is checked:
  // a buffered one is written out by commit(), which drops that write's
  // error and renames the short file over the old one (an empty file on a
  // full disk).
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return failed(file.errorString().toStdString());
  if (file.write(bytes) != bytes.size()) return failed(file.errorString().toStdString());
  // Some file systems (a network's, one over quota) report what they could
  // not keep only here; commit() syncs too but lets that go. A file that
  // cannot be synced at all says EINVAL.
  if (::fsync(file.handle()) != 0 && errno != EINVAL) return failed(std::strerror(errno));
  if (!file.commit()) return file.errorString().toStdString();
  return std::nullopt;
}

}  // namespace mix
