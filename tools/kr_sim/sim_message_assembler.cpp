#include "tools/kr_sim/sim_message_assembler.h"

namespace mix {

std::vector<MidiBytes> SimMessageAssembler::feed(std::span<const std::uint8_t> packet) {
  std::vector<MidiBytes> complete;
  for (std::uint8_t b : packet) {
    if (b == SysEx::startOfExclusive) {
      inMessage_ = true;
      current_.assign(1, b);
      continue;
    }
    if (!inMessage_) continue;
    if (b >= 0xF8) continue;  // real-time bytes may come between any two bytes
    if (b == SysEx::endOfExclusive) {
      current_.push_back(b);
      complete.push_back(std::move(current_));
      current_.clear();
      inMessage_ = false;
      continue;
    }
    // A data byte is kept only while the closing byte still fits after it.
    if (b >= 0x80 || current_.size() + 2 > maxLength) {
      inMessage_ = false;
      current_.clear();
      continue;
    }
    current_.push_back(b);
  }
  return complete;
}

}  // namespace mix
