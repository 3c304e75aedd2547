#include "plugins/device_link/system/common/midi_event_ring.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace mix {

MidiEventRing::MidiEventRing(std::size_t words)
    : mask_(std::bit_ceil(words < 2 ? std::size_t{2} : words) - 1),
      words_(std::make_unique<std::atomic<std::uint64_t>[]>(mask_ + 1)) {}

std::span<const std::byte> MidiEventRing::memory() const {
  return {reinterpret_cast<const std::byte*>(words_.get()), (mask_ + 1) * sizeof(std::atomic<std::uint64_t>)};
}

void MidiEventRing::push(std::uint32_t slot, std::span<const std::uint8_t> bytes) {
  const std::uint64_t need = wordsFor(bytes.size());
  const std::uint64_t capacity = mask_ + 1;
  if (need > capacity) {
    dropped_.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  const std::uint64_t head = head_.load(std::memory_order_relaxed);
  std::uint64_t tail = tail_.load(std::memory_order_acquire);
  while (head + need - tail > capacity) {
    // The oldest record's header is the writer's own, written before; a
    // failed claim means the reader took the record first, and `tail` is
    // then where the reader left it.
    const std::uint64_t length = wordsFor(sizeOf(words_[tail & mask_].load(std::memory_order_relaxed)));
    if (tail_.compare_exchange_weak(tail, tail + length, std::memory_order_acq_rel, std::memory_order_acquire)) {
      tail += length;
      dropped_.fetch_add(1, std::memory_order_relaxed);
    }
  }
  words_[head & mask_].store(header(slot, bytes.size()), std::memory_order_relaxed);
  for (std::size_t i = 0, at = 0; at < bytes.size(); ++i, at += 8) {
    std::uint64_t word = 0;
    std::memcpy(&word, bytes.data() + at, std::min<std::size_t>(8, bytes.size() - at));
    words_[(head + 1 + i) & mask_].store(word, std::memory_order_relaxed);
  }
  head_.store(head + need, std::memory_order_release);
}

bool MidiEventRing::pop(std::uint32_t& slot, std::vector<std::uint8_t>& bytes) {
  std::uint64_t tail = tail_.load(std::memory_order_acquire);
  for (;;) {
    const std::uint64_t head = head_.load(std::memory_order_acquire);
    if (tail == head) return false;
    const std::uint64_t first = words_[tail & mask_].load(std::memory_order_relaxed);
    const std::size_t size = sizeOf(first);
    const std::uint64_t length = wordsFor(size);
    if (length > head - tail) {
      // Written over by the writer, which has moved the read position on.
      tail = tail_.load(std::memory_order_acquire);
      continue;
    }
    bytes.resize(size);
    for (std::size_t i = 0, at = 0; at < size; ++i, at += 8) {
      const std::uint64_t word = words_[(tail + 1 + i) & mask_].load(std::memory_order_relaxed);
      std::memcpy(bytes.data() + at, &word, std::min<std::size_t>(8, size - at));
    }
    // The copy counts only if the record was still there when claimed.
    if (tail_.compare_exchange_strong(tail, tail + length, std::memory_order_acq_rel, std::memory_order_acquire)) {
      slot = static_cast<std::uint32_t>(first >> 32);
      return true;
    }
  }
}

}  // namespace mix
