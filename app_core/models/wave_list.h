#pragma once

#include <array>
#include <cstddef>
#include <initializer_list>
#include <stdexcept>

namespace mix {

// One channel's peaks, each 0..16383.
struct WaveData {
  int positivePeak = 0;
  int negativePeak = 0;

  bool operator==(const WaveData&) const = default;
};

// The per-channel samples of one peak message, channel 0 first. Held inline
// rather than in a std::vector because a peak message arrives every few
// milliseconds and decoding it should not touch the heap; the largest model
// has four channels.
class WaveList {
 public:
  static constexpr std::size_t capacity = 4;

  constexpr WaveList() = default;
  constexpr WaveList(std::initializer_list<WaveData> waves) {
    for (const WaveData& w : waves) push_back(w);
  }

  // Throws std::length_error past the capacity, as a vector would past its
  // maximum size.
  constexpr void push_back(const WaveData& wave) {
    if (size_ == capacity) throw std::length_error("WaveList holds at most four channels");
    waves_[size_++] = wave;
  }

  constexpr std::size_t size() const { return size_; }
  constexpr bool empty() const { return size_ == 0; }
  constexpr const WaveData& operator[](std::size_t channel) const { return waves_[channel]; }
  constexpr const WaveData* begin() const { return waves_.data(); }
  constexpr const WaveData* end() const { return waves_.data() + size_; }

  constexpr bool operator==(const WaveList& other) const {
    if (size_ != other.size_) return false;
    for (std::size_t i = 0; i < size_; ++i) {
      if (!(waves_[i] == other.waves_[i])) return false;
    }
    return true;
  }

 private:
  std::array<WaveData, capacity> waves_{};
  std::size_t size_ = 0;
};

}  // namespace mix
