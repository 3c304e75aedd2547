/*
 * Walks the bytes once, collecting them in a current piece that is pushed out whenever the kind of
 * data changes. The open-message flag outlives the call, so a later send continues where this one
 * stopped.
 */
#include "plugins/device_link/system/common/sys_ex_splitter.h"

namespace mix {

namespace {

constexpr std::uint8_t startOfExclusive = 0xF0;
constexpr std::uint8_t endOfExclusive = 0xF7;
constexpr std::uint8_t firstRealTime = 0xF8;

}  // namespace

std::vector<SysExSplitter::Piece> SysExSplitter::split(std::span<const std::uint8_t> bytes) {
  std::vector<Piece> pieces;
  Piece current{inSysEx_, {}};
  auto flush = [&] {
    if (!current.bytes.empty()) pieces.push_back(std::move(current));
    // The new piece takes its kind from the flag, so callers change the flag before flushing.
    current = Piece{inSysEx_, {}};
  };

  for (std::uint8_t b : bytes) {
    if (inSysEx_) {
      if (b < 0x80 || b == endOfExclusive) {
        current.bytes.push_back(b);
        if (b == endOfExclusive) {
          inSysEx_ = false;
          flush();
        }
        continue;
      }
      if (b >= firstRealTime) {
        // Real-time bytes may interleave a message; the message goes on.
        flush();
        // F0 01 F8 02 F7 gives F0 01, then F8 alone, then 02 F7, the outer two marked as System
        // Exclusive.
        pieces.push_back(Piece{false, {b}});
        continue;
      }
      // Any other status byte ends the message without its F7.
      inSysEx_ = false;
      flush();
    }
    if (b == startOfExclusive) {
      flush();
      inSysEx_ = true;
      current = Piece{true, {b}};
      continue;
    }
    current.bytes.push_back(b);
  }
  if (!current.bytes.empty()) pieces.push_back(std::move(current));
  return pieces;
}

}  // namespace mix
