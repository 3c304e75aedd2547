#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace mix {

namespace visualizer {

// The waveform's own copy of one peak sample, drawn up and down from the
// centre line. It shares the protocol record's shape and name but not its
// objects: the buffer holds plain values.
struct WaveData {
  int positivePeak = 0;
  int negativePeak = 0;
  bool operator==(const WaveData&) const = default;
};

}  // namespace visualizer

// A first-in-first-out queue of samples in a fixed block of memory: taking
// the oldest and adding the newest touch one slot each and never allocate.
class WaveQueue {
public:
  // Full of `fill`, `capacity` long.
  WaveQueue(std::size_t capacity, visualizer::WaveData fill);

  std::size_t size() const { return size_; }
  std::size_t capacity() const { return slots_.size(); }
  bool empty() const { return size_ == 0; }
  // 0 is the oldest.
  const visualizer::WaveData& operator[](std::size_t i) const { return slots_[(head_ + i) % slots_.size()]; }
  const visualizer::WaveData& back() const { return (*this)[size_ - 1]; }

  // Calls visit(sample) for `count` samples from position `first` on,
  // going round past the newest to the oldest: a painter walks the slots
  // this way, and stepping along saves a division per sample.
  template <class Visit>
  void visit(std::size_t first, std::size_t count, Visit visit) const {
    if (size_ == 0) return;
    first %= size_;
    std::size_t at = (head_ + first) % slots_.size();
    for (std::size_t position = first; count > 0; --count) {
      visit(slots_[at]);
      if (++position == size_) {
        position = 0;
        at = head_;
      } else if (++at == slots_.size()) {
        at = 0;
      }
    }
  }

  void removeFirst();
  // Does nothing when the queue is full.
  void add(const visualizer::WaveData& sample);

  // How many samples have been added since the queue was made; lets a
  // painter tell which slots changed since it last drew the queue.
  std::uint64_t additions() const { return additions_; }

private:
  std::vector<visualizer::WaveData> slots_;
  std::size_t head_ = 0;
  std::size_t size_ = 0;
  std::uint64_t additions_ = 0;
};

// The channel's ring of the last samples, as the waveform shows it: the
// queue, oldest first, and the slot that the newest sample was written to.
// Every step refers to the same queue, updated in place.
struct WaveDataList {
  static constexpr int sampleCount = 112;

  std::shared_ptr<WaveQueue> samples;
  int writeIndex = 0;

  // Where a pipeline starts: 112 silent samples, nothing written yet.
  static WaveDataList seed();
  // Stands for "no data": no samples at all.
  static WaveDataList zero();

  // Drops the oldest sample, appends `sample` and moves the write index on
  // by one slot. Steps the shared queue; the returned list refers to it too.
  WaveDataList next(const visualizer::WaveData& sample) const;

  std::size_t size() const { return samples ? samples->size() : 0; }
  // The newest sample; none when there are no samples.
  const visualizer::WaveData* newest() const { return size() > 0 ? &samples->back() : nullptr; }
};

// What the waveform container is rebuilt with: the ring and the channel's
// magnification setting (a row of the magnification table, unclamped).
struct WaveFormVisualizerData {
  WaveDataList list;
  int magnificationIndex = 0;
};

}  // namespace mix
