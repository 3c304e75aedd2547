#include "app_core/providers/setup/setup_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "app_core/providers/setup/setup_json.h"
#include "app_core/providers/whole_file_write.h"

namespace mix {

namespace {

constexpr qsizetype bound = setup_json::maxFileSize;

Error fileError(const char* code, const QString& path, const std::string& text) {
  return Error(code, shownPath(path) + ": " + text);
}

std::string causeOf(int error) { return std::strerror(error); }

// Why what a path holds is not read or replaced as a setup file, or none
// for a regular file.
std::optional<std::string> notRegular(mode_t mode) {
  if (S_ISREG(mode)) return std::nullopt;
  if (S_ISDIR(mode)) return "is a folder, not a setup file";
  return "is not a regular file";
}

class Descriptor {
public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

private:
  int fd_;
};

// The whole text of a regular file no larger than a setup may be, or why
// not, without the file's name. The open does not wait (O_NONBLOCK): a FIFO
// with no writer or a device that waits for a carrier opens at once, and is
// refused before anything is read from it; a regular file's read never
// waits for a writer.
Result<QByteArray> readBounded(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  const Descriptor fd(::open(native.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat info {};
  if (fd.get() < 0) {
    const int error = errno;
    // A socket has no open at all (ENXIO); it is named for what it is.
    if (::stat(native.constData(), &info) == 0) {
      if (auto why = notRegular(info.st_mode)) return Error("read-failed", *why);
    }
    return Error("read-failed", "cannot be read: " + causeOf(error));
  }
  if (::fstat(fd.get(), &info) != 0) return Error("read-failed", "cannot be read: " + causeOf(errno));
  if (auto why = notRegular(info.st_mode)) return Error("read-failed", *why);
  // The size the file claims is checked before anything is read; one that
  // grows meanwhile is stopped one byte past the bound.
  const Error tooLarge("bad-setup",
                       "is larger than " + std::to_string(bound / 1024) + " kB, too large for a setup file");
  if (info.st_size > bound) return tooLarge;
  QByteArray text(bound + 1, Qt::Uninitialized);
  qsizetype got = 0;
  while (got < text.size()) {
    const ssize_t n = ::read(fd.get(), text.data() + got, static_cast<std::size_t>(text.size() - got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error("read-failed", "cannot be read: " + causeOf(errno));
    if (n == 0) break;
    got += n;
  }
  if (got > bound) return tooLarge;
  text.truncate(got);
  return text;
}

// Why a file a save would replace holds something that is not a mixer
// setup, or none: a setup of any model, or an empty file, holds nothing a
// save of the current settings would lose.
std::optional<std::string> whyNotASetup(const QString& path, Target served) {
  auto text = readBounded(path);
  if (!text) {
    if (text.error().code == "bad-setup") return "is not a mixer setup (" + text.error().message + ")";
    return text.error().message;
  }
  if (text.value().isEmpty()) return std::nullopt;
  for (const Target t : allTargets()) {
    if (parseSetup(text.value(), t)) return std::nullopt;
  }
  return "is not a mixer setup (" + parseSetup(text.value(), served).error().message + ")";
}

bool needsEscape(char32_t c) {
  return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0x2028 || c == 0x2029 || c == '"' || c == '\\';
}

}  // namespace

std::string shownPath(const QString& path) {
  constexpr qsizetype longest = 200;
  const QList<uint> characters = path.toUcs4();
  bool plain = !path.isEmpty() && !path.front().isSpace() && !path.back().isSpace();
  for (const uint c : characters) plain = plain && !needsEscape(c);
  // The characters shown count, escapes included, and the cut falls
  // between two of the path's characters, never inside an escape.
  QString shown;
  qsizetype count = 0;
  bool cut = false;
  for (const char32_t c : characters) {
    QString piece;
    if (!needsEscape(c)) {
      piece = QString::fromUcs4(&c, 1);
    } else if (c == '"' || c == '\\') {
      piece = QLatin1Char('\\') + QChar(c);
    } else if (c == '\n') {
      piece = QStringLiteral("\\n");
    } else if (c == '\t') {
      piece = QStringLiteral("\\t");
    } else if (c == '\r') {
      piece = QStringLiteral("\\r");
    } else {
      piece = QStringLiteral("\\u%1").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0'));
    }
    const qsizetype width = needsEscape(c) ? piece.size() : 1;
    if (count + width > longest) {
      cut = true;
      break;
    }
    shown += piece;
    count += width;
  }
  if (cut) shown += QStringLiteral("…");
  return plain ? shown.toStdString() : "\"" + shown.toStdString() + "\"";
}

Result<MixerSetup> readSetupFile(const QString& path, Target served) {
  auto text = readBounded(path);
  if (!text) return fileError(text.error().code.c_str(), path, text.error().message);
  auto setup = parseSetup(text.value(), served);
  if (!setup) return fileError(setup.error().code.c_str(), path, setup.error().message);
  return setup;
}

Result<Unit> writeSetupFile(const QString& path, const MixerSetup& setup, Replacing replacing) {
  // Only a regular file is replaced: the temporary file's rename would put
  // one in place of a FIFO, a socket or a device node such as /dev/null.
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) == 0) {
    if (auto why = notRegular(info.st_mode)) return fileError("write-failed", path, *why);
    if (replacing == Replacing::setupOnly) {
      if (auto why = whyNotASetup(path, setup.model)) {
        return fileError("write-failed", path, *why + ", so it is not replaced");
      }
    }
  }
  const QByteArray text = formatSetup(setup);
  if (auto why = writeWholeFile(path, text)) return fileError("write-failed", path, "cannot be written: " + *why);
  return Unit{};
}

}  // namespace mix
