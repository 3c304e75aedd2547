#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace mix {

using MidiTimeStamp = std::uint64_t;

// One packet inside a MidiPacketList: a view, valid while its list lives.
// A default-constructed or walked-past-the-end packet is empty and invalid.
class MidiPacket {
public:
  MidiPacket() = default;

  bool valid() const { return !at_.empty(); }
  MidiTimeStamp timeStamp() const;
  std::uint16_t length() const;
  std::span<const std::uint8_t> data() const;

private:
  friend class MidiPacketList;
  friend MidiPacket midiPacketNext(const MidiPacket& packet);
  explicit MidiPacket(std::span<const std::uint8_t> at) : at_(at) {}

  // From this packet's header to the end of its list.
  std::span<const std::uint8_t> at_;
};

// Packets laid out one after the other, each a 64-bit time stamp, a 16-bit
// length and that many bytes, walked with first() and midiPacketNext(), as
// the system interfaces that this layer stands in for lay them out. Unlike
// a fixed-size C packet, a packet here may carry up to 65535 bytes, and
// walking past the last packet yields an invalid packet instead of reading
// foreign memory.
class MidiPacketList {
public:
  static constexpr std::size_t maxPacketLength = 0xFFFF;

  MidiPacketList() = default;

  // A list of one packet.
  static MidiPacketList single(std::span<const std::uint8_t> bytes, MidiTimeStamp timeStamp = 0);

  std::uint32_t numPackets() const { return numPackets_; }
  MidiPacket first() const;

  // Appends a packet; false (and nothing added) when it is longer than
  // maxPacketLength.
  bool add(MidiTimeStamp timeStamp, std::span<const std::uint8_t> bytes);

private:
  std::uint32_t numPackets_ = 0;
  std::vector<std::uint8_t> packets_;
};

// The packet after `packet`; invalid after the last one.
MidiPacket midiPacketNext(const MidiPacket& packet);

}  // namespace mix
