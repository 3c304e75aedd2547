#include "plugins/device_link/packet_queue.h"

#include <iterator>
#include <utility>

namespace mix::device_link {

bool PacketQueue::push(std::uint32_t source, Bytes bytes) {
  std::lock_guard lock(mutex_);
  const std::size_t size = bytes.size();
  if (size > maxBytes) {
    // Larger than everything the queue may hold: it gives way itself.
    ++dropped_;
  } else {
    while (packets_.size() >= maxPackets || bytes_ + size > maxBytes) {
      bytes_ -= packets_.front().bytes.size();
      packets_.pop_front();
      ++dropped_;
    }
    bytes_ += size;
    packets_.push_back({source, std::move(bytes)});
  }
  if (takeDue_) return false;
  takeDue_ = true;
  return true;
}

PacketQueue::Batch PacketQueue::take() {
  std::lock_guard lock(mutex_);
  Batch batch;
  batch.packets.assign(std::make_move_iterator(packets_.begin()), std::make_move_iterator(packets_.end()));
  batch.dropped = std::exchange(dropped_, 0);
  packets_.clear();
  bytes_ = 0;
  takeDue_ = false;
  return batch;
}

std::uint64_t PacketQueue::clear() {
  std::lock_guard lock(mutex_);
  packets_.clear();
  bytes_ = 0;
  takeDue_ = false;
  return std::exchange(dropped_, 0);
}

}  // namespace mix::device_link
