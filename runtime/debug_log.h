#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mix {

// The program's debug log: one line per event. Lines go to standard error
// unless a sink takes them (tests capture them that way).
class DebugLog {
public:
  using Sink = std::function<void(const std::string& line)>;

  static void write(std::string_view line);
  // Installs a sink; an empty sink restores standard error. Returns the
  // previous sink.
  static Sink setSink(Sink sink);

  // Whether a line per MIDI message is written (--verbose): off by default,
  // as the keep-alive alone would write two a second for as long as the
  // program runs. Returns the previous setting.
  static bool setVerbose(bool on);
  static bool verbose();
};

inline void debugLog(std::string_view line) { DebugLog::write(line); }

// Turns the per-message lines on or off while it lives (a test that reads
// them).
class VerboseLog {
public:
  explicit VerboseLog(bool on = true) : previous_(DebugLog::setVerbose(on)) {}
  ~VerboseLog() { DebugLog::setVerbose(previous_); }
  VerboseLog(const VerboseLog&) = delete;
  VerboseLog& operator=(const VerboseLog&) = delete;

private:
  bool previous_;
};

// Bytes of a message as the log writes them: [240, 82, 0, 0, 49, 11, 247].
std::string formatBytes(const std::vector<int>& bytes);

// Collects the log lines written while it lives.
class LogCapture {
public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> lines() const;
  void clear();

private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  DebugLog::Sink previous_;
};

}  // namespace mix
