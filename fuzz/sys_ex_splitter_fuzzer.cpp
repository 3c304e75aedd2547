// The plug-in's cutting of outgoing bytes into sequencer events, for any
// bytes in any number of sends (the first input byte picks the sends): no
// byte is lost, added or moved, a System Exclusive piece holds data bytes
// only between its start and end, and what is System Exclusive does not
// depend on how the bytes were sent.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "plugins/device_link/system/common/sys_ex_splitter.h"

using namespace mix;

namespace {

// Each byte of the input with whether it went out in a System Exclusive piece.
using Classified = std::vector<std::pair<std::uint8_t, bool>>;

void collect(const std::vector<SysExSplitter::Piece>& pieces, Classified& out) {
  for (const auto& piece : pieces) {
    fuzz::check(!piece.bytes.empty(), "no empty piece");
    for (std::size_t i = 0; i < piece.bytes.size(); ++i) {
      const std::uint8_t b = piece.bytes[i];
      if (piece.sysEx) {
        const bool start = i == 0 && b == 0xF0;
        const bool end = i + 1 == piece.bytes.size() && b == 0xF7;
        fuzz::check(b < 0x80 || start || end, "a System Exclusive piece holds data bytes between F0 and F7");
      } else {
        fuzz::check(b != 0xF0, "a start byte always opens a System Exclusive piece");
      }
      out.emplace_back(b, piece.sysEx);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);

  SysExSplitter inParts;
  Classified parts;
  fuzz::Cuts cuts(data[0], 24);
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t n = std::min(cuts.next(), bytes.size() - at);
    collect(inParts.split(bytes.subspan(at, n)), parts);
    at += n;
  }

  SysExSplitter atOnce;
  Classified whole;
  collect(atOnce.split(bytes), whole);

  fuzz::check(whole.size() == bytes.size(), "every byte goes out once");
  for (std::size_t i = 0; i < bytes.size(); ++i) fuzz::check(whole[i].first == bytes[i], "bytes keep their order");
  fuzz::check(parts == whole, "what is System Exclusive does not depend on the sends");
  fuzz::check(inParts.inSysEx() == atOnce.inSysEx(), "the open message does not depend on the sends");
  return 0;
}
