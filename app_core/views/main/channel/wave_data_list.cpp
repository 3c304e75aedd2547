/*
 * Steps a ring of samples in place: the oldest is dropped, its slot overwritten and the write
 * index moved on. Copies of a list share the queue but each has its own writeIndex.
 */
#include "app_core/views/main/channel/wave_data_list.h"

namespace mix {

WaveQueue::WaveQueue(std::size_t capacity, visualizer::WaveData fill) : slots_(capacity, fill), size_(capacity) {}

void WaveQueue::removeFirst() {
  if (size_ == 0) return;
  head_ = (head_ + 1) % slots_.size();
  --size_;
}

void WaveQueue::add(const visualizer::WaveData& sample) {
  if (size_ == slots_.size()) return;
  // With 112 slots, head_ 1 and size_ 111 this is 112 % 112 = 0, the slot just freed.
  slots_[(head_ + size_) % slots_.size()] = sample;
  ++size_;
  ++additions_;
}

WaveDataList WaveDataList::seed() {
  // From -1 the first next() lands on slot 0.
  return {std::make_shared<WaveQueue>(static_cast<std::size_t>(sampleCount), visualizer::WaveData{}), -1};
}

WaveDataList WaveDataList::zero() { return {std::make_shared<WaveQueue>(0, visualizer::WaveData{}), 0}; }

WaveDataList WaveDataList::next(const visualizer::WaveData& sample) const {
  // A list without room (the no-data value) has nothing to step.
  if (!samples || samples->capacity() == 0) return *this;
  // Removal comes first because add() drops the sample when the queue is full.
  samples->removeFirst();
  samples->add(sample);
  const int length = static_cast<int>(samples->size());
  return {samples, (writeIndex + 1) % length};
}

}  // namespace mix
