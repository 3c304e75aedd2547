/*
 * Hands each log line to one process-wide sink, or to standard error while none is set. A capture
 * swaps in a sink that stores lines, then puts the previous one back. Nested captures must
 * therefore end in reverse order.
 */
#include "runtime/debug_log.h"

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>

namespace mix {

namespace {

// Built on first use, so static initializers elsewhere can already log.
std::mutex& sinkMutex() {
  static std::mutex m;
  return m;
}

DebugLog::Sink& sinkSlot() {
  static DebugLog::Sink sink;
  return sink;
}

std::atomic<bool> verboseLines{false};

}  // namespace

void DebugLog::write(std::string_view line) {
  // Copied under the lock but called outside it, so a sink may itself log or call setSink without
  // deadlock; a replaced sink can still receive a line already under way.
  DebugLog::Sink sink;
  {
    std::lock_guard lock(sinkMutex());
    sink = sinkSlot();
  }
  if (sink) {
    sink(std::string(line));
    return;
  }
  std::string out(line);
  out.push_back('\n');
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
}

DebugLog::Sink DebugLog::setSink(Sink sink) {
  std::lock_guard lock(sinkMutex());
  return std::exchange(sinkSlot(), std::move(sink));
}

bool DebugLog::setVerbose(bool on) { return verboseLines.exchange(on); }

bool DebugLog::verbose() { return verboseLines.load(); }

std::string formatBytes(const std::vector<int>& bytes) {
  std::string out = "[";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ", ";
    out += std::to_string(bytes[i]);
  }
  out += "]";
  return out;
}

struct LogCapture::Shared {
  mutable std::mutex mutex;
  std::vector<std::string> lines;
};

LogCapture::LogCapture() : shared_(std::make_shared<Shared>()) {
  // The sink co-owns the storage, so a late write stays valid after the capture is gone.
  auto shared = shared_;
  previous_ = DebugLog::setSink([shared](const std::string& line) {
    std::lock_guard lock(shared->mutex);
    shared->lines.push_back(line);
  });
}

LogCapture::~LogCapture() { DebugLog::setSink(std::move(previous_)); }

std::vector<std::string> LogCapture::lines() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->lines;
}

void LogCapture::clear() {
  std::lock_guard lock(shared_->mutex);
  shared_->lines.clear();
}

}  // namespace mix
