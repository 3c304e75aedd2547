// Packet lists built from any packets (the first input byte picks the packet
// lengths, each packet's first byte its time stamp): walking a list gives
// back exactly what was added, in order, and never reads past it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "plugins/device_link/system/common/midi_packet_list.h"

using namespace mix;

namespace {

struct Added {
  MidiTimeStamp timeStamp;
  std::vector<std::uint8_t> bytes;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> bytes(data + 1, size - 1);

  MidiPacketList list;
  std::vector<Added> added;
  fuzz::Cuts cuts(data[0], 300);
  for (std::size_t at = 0; at < bytes.size();) {
    const std::size_t n = std::min(cuts.next(), bytes.size() - at);
    const auto packet = bytes.subspan(at, n);
    const MidiTimeStamp t = n > 0 ? MidiTimeStamp{packet[0]} << 40 | at : at;
    fuzz::check(list.add(t, packet), "a packet within the limit is added");
    added.push_back({t, {packet.begin(), packet.end()}});
    at += n;
  }
  // One packet over the limit now and then: refused, and the list unchanged.
  if (data[0] == 0xFF) {
    const std::vector<std::uint8_t> tooLong(MidiPacketList::maxPacketLength + 1, 0xF8);
    fuzz::check(!list.add(0, tooLong), "a packet over the limit is refused");
  }

  fuzz::check(list.numPackets() == added.size(), "one packet per add");
  MidiPacket p = list.first();
  for (const Added& a : added) {
    fuzz::check(p.valid(), "every added packet is there");
    fuzz::check(p.timeStamp() == a.timeStamp, "time stamps survive");
    fuzz::check(p.length() == a.bytes.size(), "lengths survive");
    const auto got = p.data();
    fuzz::check(std::vector<std::uint8_t>(got.begin(), got.end()) == a.bytes, "bytes survive");
    p = midiPacketNext(p);
  }
  fuzz::check(!p.valid() && !midiPacketNext(p).valid(), "walking past the last packet stays invalid");

  const MidiPacketList one = MidiPacketList::single(bytes.subspan(0, std::min<std::size_t>(bytes.size(), 0xFFFF)), 7);
  fuzz::check(one.numPackets() == 1 && one.first().timeStamp() == 7, "a single packet list");
  return 0;
}
