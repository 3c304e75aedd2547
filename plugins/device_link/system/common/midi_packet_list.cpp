/*
 * Writes packets into one byte vector and reads them back through views that run to the end of the
 * list. Each record is a ten-byte header followed by its data with no padding, so the next packet
 * is found by skipping both.
 */
#include "plugins/device_link/system/common/midi_packet_list.h"

#include <algorithm>
#include <cstring>

namespace mix {

namespace {

constexpr std::size_t timeStampSize = sizeof(MidiTimeStamp);
constexpr std::size_t headerSize = timeStampSize + sizeof(std::uint16_t);

}  // namespace

MidiTimeStamp MidiPacket::timeStamp() const {
  MidiTimeStamp t = 0;
  // Records may start at any offset, hence memcpy rather than a cast that needs alignment.
  if (at_.size() >= headerSize) std::memcpy(&t, at_.data(), timeStampSize);
  return t;
}

std::uint16_t MidiPacket::length() const {
  std::uint16_t n = 0;
  if (at_.size() >= headerSize) std::memcpy(&n, at_.data() + timeStampSize, sizeof n);
  return n;
}

std::span<const std::uint8_t> MidiPacket::data() const {
  if (at_.size() < headerSize) return {};
  // Clipped to what the view holds, so the result can be shorter than length() says.
  return at_.subspan(headerSize, std::min<std::size_t>(length(), at_.size() - headerSize));
}

MidiPacket midiPacketNext(const MidiPacket& packet) {
  if (!packet.valid()) return {};
  std::size_t skip = headerSize + packet.data().size();
  // Three data bytes make a record of 13; if the view is 13 bytes long too, this was the last
  // packet.
  if (skip >= packet.at_.size()) return {};
  return MidiPacket(packet.at_.subspan(skip));
}

MidiPacketList MidiPacketList::single(std::span<const std::uint8_t> bytes, MidiTimeStamp timeStamp) {
  MidiPacketList list;
  list.add(timeStamp, bytes);
  return list;
}

MidiPacket MidiPacketList::first() const {
  if (numPackets_ == 0) return {};
  return MidiPacket(std::span<const std::uint8_t>(packets_));
}

bool MidiPacketList::add(MidiTimeStamp timeStamp, std::span<const std::uint8_t> bytes) {
  if (bytes.size() > maxPacketLength) return false;
  const auto length = static_cast<std::uint16_t>(bytes.size());
  std::size_t at = packets_.size();
  // Growing may move the storage, which invalidates packets obtained from the list earlier.
  packets_.resize(at + headerSize + bytes.size());
  std::memcpy(packets_.data() + at, &timeStamp, timeStampSize);
  std::memcpy(packets_.data() + at + timeStampSize, &length, sizeof length);
  if (!bytes.empty()) std::memcpy(packets_.data() + at + headerSize, bytes.data(), bytes.size());
  ++numPackets_;
  return true;
}

}  // namespace mix
