#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace mix {

// The events the JACK process callback received, on their way to the
// thread that hands them on. One writer (the process callback) and one
// reader. When the reader falls behind and a new event does not fit, the
// writer makes room by dropping the oldest events, whole, and counts them:
// what the program shows after it catches up is the newest the device
// said, never a stale picture followed by a gap.
//
// Lock-free and, for the writer, free of allocation and system calls. Both
// sides take the oldest record by moving the read position on with a
// compare-and-swap, so a record is either read or dropped, never both; the
// reader copies a record before it claims it, and keeps the copy only when
// its claim wins, since a writer that dropped the record may have written
// over it meanwhile. The words are atomics for that reason too.
class MidiEventRing {
public:
  // Room for `words` eight-byte words, rounded up to a power of two; each
  // event takes a word of header and its bytes rounded up to whole words.
  explicit MidiEventRing(std::size_t words);
  MidiEventRing(const MidiEventRing&) = delete;
  MidiEventRing& operator=(const MidiEventRing&) = delete;

  // The writer's. Drops the oldest until the event fits; an event larger
  // than the whole ring is dropped itself. Either way each event dropped
  // counts once.
  void push(std::uint32_t slot, std::span<const std::uint8_t> bytes);

  // The reader's. The oldest event into `slot` and `bytes` (replaced); false
  // when none waits.
  bool pop(std::uint32_t& slot, std::vector<std::uint8_t>& bytes);

  // Events dropped since the ring was made; any thread.
  std::uint64_t dropped() const { return dropped_.load(std::memory_order_relaxed); }

  // Whether nothing waits; any thread, a moment's answer.
  bool empty() const {
    return tail_.load(std::memory_order_acquire) == head_.load(std::memory_order_acquire);
  }

  // The memory the ring's words take, for locking it into RAM.
  std::span<const std::byte> memory() const;

private:
  static std::uint64_t header(std::uint32_t slot, std::size_t size) {
    return static_cast<std::uint64_t>(slot) << 32 | static_cast<std::uint32_t>(size);
  }
  static std::size_t sizeOf(std::uint64_t header) { return static_cast<std::uint32_t>(header); }
  static std::uint64_t wordsFor(std::size_t size) { return 1 + (size + 7) / 8; }

  std::size_t mask_;
  std::unique_ptr<std::atomic<std::uint64_t>[]> words_;
  // Positions in words since the start, never wrapped; the write position
  // is the writer's alone, the read position moves on by compare-and-swap.
  alignas(64) std::atomic<std::uint64_t> head_{0};
  alignas(64) std::atomic<std::uint64_t> tail_{0};
  std::atomic<std::uint64_t> dropped_{0};
};

}  // namespace mix
