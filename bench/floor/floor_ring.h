#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// A ring of whole messages between one writer thread and one reader
// thread, without a lock or an allocation once made: each message is its
// length (two bytes) and its bytes. The matched floor hands MIDI events
// from JACK's process thread to the main thread through one, and messages
// to send the other way through another.
class FloorRing {
public:
  explicit FloorRing(std::size_t capacity) : bytes_(capacity) {}

  // False, and nothing written, when the message does not fit.
  bool push(const std::uint8_t* data, std::size_t size) {
    const std::size_t head = head_.load(std::memory_order_relaxed);
    const std::size_t tail = tail_.load(std::memory_order_acquire);
    if (size > 0xFFFF || bytes_.size() - (head - tail) < size + 2) return false;
    put(head, static_cast<std::uint8_t>(size & 0xFF));
    put(head + 1, static_cast<std::uint8_t>(size >> 8));
    for (std::size_t i = 0; i < size; ++i) put(head + 2 + i, data[i]);
    head_.store(head + 2 + size, std::memory_order_release);
    return true;
  }

  // The next message into `out` (which is made large enough once); false
  // when the ring is empty.
  bool pop(std::vector<std::uint8_t>& out) {
    const std::size_t tail = tail_.load(std::memory_order_relaxed);
    const std::size_t head = head_.load(std::memory_order_acquire);
    if (head == tail) return false;
    const std::size_t size = get(tail) | (static_cast<std::size_t>(get(tail + 1)) << 8);
    out.resize(size);
    for (std::size_t i = 0; i < size; ++i) out[i] = get(tail + 2 + i);
    tail_.store(tail + 2 + size, std::memory_order_release);
    return true;
  }

  bool empty() const { return head_.load(std::memory_order_acquire) == tail_.load(std::memory_order_acquire); }

private:
  void put(std::size_t at, std::uint8_t b) { bytes_[at % bytes_.size()] = b; }
  std::uint8_t get(std::size_t at) const { return bytes_[at % bytes_.size()]; }

  std::vector<std::uint8_t> bytes_;
  std::atomic<std::size_t> head_{0};
  std::atomic<std::size_t> tail_{0};
};
