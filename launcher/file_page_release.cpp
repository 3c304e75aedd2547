#include "launcher/file_page_release.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

namespace mix {

namespace {

struct Mapping {
  FilePageRelease::Range range;
  bool candidate = false;  // by its header: private, read-only, a file
  bool keep = false;       // by its fields: copies or locked pages
  std::uint64_t residentKb = 0;
};

std::string_view nextLine(std::string_view& text) {
  const std::size_t end = text.find('\n');
  std::string_view line = text.substr(0, end);
  text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  return line;
}

std::string_view nextField(std::string_view& line) {
  const std::size_t start = line.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    line = {};
    return {};
  }
  line.remove_prefix(start);
  const std::size_t end = line.find(' ');
  std::string_view field = line.substr(0, end);
  line.remove_prefix(end == std::string_view::npos ? line.size() : end);
  return field;
}

bool parseHex(std::string_view text, std::uintptr_t& value) {
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  return ec == std::errc() && ptr == text.data() + text.size();
}

// "7f12a000-7f12c000 r-xp 00001000 fe:01 1234   /usr/lib/x.so": a
// mapping's header, or nullopt for a field line ("Rss:   12 kB").
std::optional<Mapping> header(std::string_view line) {
  std::string_view rest = line;
  const std::string_view span = nextField(rest);
  const std::size_t dash = span.find('-');
  if (dash == std::string_view::npos) return std::nullopt;
  Mapping m;
  if (!parseHex(span.substr(0, dash), m.range.begin) || !parseHex(span.substr(dash + 1), m.range.end)) {
    return std::nullopt;
  }
  const std::string_view perms = nextField(rest);
  nextField(rest);  // offset
  nextField(rest);  // device
  nextField(rest);  // inode
  const std::size_t pathStart = rest.find_first_not_of(' ');
  const std::string_view path = pathStart == std::string_view::npos ? std::string_view{} : rest.substr(pathStart);
  const bool readOnlyPrivate = perms.size() == 4 && perms[0] == 'r' && perms[1] == '-' && perms[3] == 'p';
  const bool ordinaryFile = path.starts_with('/') && !path.starts_with("/dev/") && !path.ends_with(" (deleted)") &&
                            path.find("/libjack") == std::string_view::npos;
  m.candidate = m.range.begin < m.range.end && readOnlyPrivate && ordinaryFile;
  return m;
}

struct Field {
  std::string_view name;
  std::optional<std::uint64_t> kb;
};

// A field line "Name:   12 kB"; nullopt for anything else.
std::optional<Field> field(std::string_view line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos || colon == 0) return std::nullopt;
  Field f{line.substr(0, colon), std::nullopt};
  std::string_view rest = line.substr(colon + 1);
  const std::string_view number = nextField(rest);
  std::uint64_t value = 0;
  auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (ec == std::errc() && ptr == number.data() + number.size()) f.kb = value;
  return f;
}

// Pages the mapping holds that are not the file's as it is on disk, or
// that may not be dropped.
bool keeps(std::string_view name) {
  for (std::string_view k : {"Anonymous", "Private_Dirty", "Shared_Dirty", "Swap", "Locked"})
    if (name == k) return true;
  return false;
}

// Takes the text line by line and hands each mapping to `done` once its
// fields are all read; a field that cannot be read keeps its mapping.
template <class Done>
class MappingReader {
public:
  explicit MappingReader(Done done) : done_(std::move(done)) {}

  void line(std::string_view text) {
    if (text.empty()) return;
    if (auto m = header(text)) {
      finish();
      current_ = *m;
      reading_ = true;
      return;
    }
    if (!reading_) return;
    auto f = field(text);
    if (!f) return;
    if (keeps(f->name) && f->kb != 0) current_.keep = true;  // unreadable counts as kept too
    if (f->name == "Rss" && f->kb) current_.residentKb = *f->kb;
  }

  // The line just read was longer than could be read whole.
  void keepCurrent() { current_.keep = true; }

  void finish() {
    if (reading_) done_(current_);
    reading_ = false;
  }

private:
  Done done_;
  Mapping current_;
  bool reading_ = false;  // current_ is a mapping whose fields come
};

}  // namespace

std::vector<FilePageRelease::Range> FilePageRelease::releasable(std::string_view smaps) {
  std::vector<Range> ranges;
  MappingReader reader([&](const Mapping& m) {
    if (m.candidate && !m.keep) ranges.push_back(m.range);
  });
  while (!smaps.empty()) reader.line(nextLine(smaps));
  reader.finish();
  return ranges;
}

std::uint64_t FilePageRelease::releaseUnused() {
  const int fd = ::open("/proc/self/smaps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  std::uint64_t released = 0;
  // Each mapping is dropped as soon as its fields are read, from a buffer on
  // the stack: the text is large, and what this took from the heap of the
  // thread it runs on would stay resident there.
  MappingReader reader([&](const Mapping& m) {
    if (!m.candidate || m.keep || m.residentKb == 0) return;
    if (madvise(reinterpret_cast<void*>(m.range.begin), m.range.end - m.range.begin, MADV_DONTNEED) == 0) {
      released += m.residentKb;
    }
  });
  std::array<char, 16 * 1024> buffer;
  std::size_t held = 0;      // the start of a line not yet ended
  bool overlong = false;     // within a line longer than the buffer
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data() + held, buffer.size() - held);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::string_view text(buffer.data(), held + static_cast<std::size_t>(n));
    for (std::size_t end; (end = text.find('\n')) != std::string_view::npos;) {
      if (!overlong) reader.line(text.substr(0, end));
      overlong = false;
      text.remove_prefix(end + 1);
    }
    // A line longer than the whole buffer (a path of thousands of
    // characters): its first piece is read, the rest skipped, and its
    // mapping kept.
    if (text.size() == buffer.size()) {
      if (!overlong) reader.line(text);
      reader.keepCurrent();
      overlong = true;
      text = {};
    }
    std::memmove(buffer.data(), text.data(), text.size());
    held = text.size();
  }
  ::close(fd);
  if (held > 0 && !overlong) reader.line(std::string_view(buffer.data(), held));
  reader.finish();
  return released;
}

}  // namespace mix
