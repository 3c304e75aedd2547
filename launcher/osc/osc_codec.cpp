/*
 * Turns datagrams into OscMessage values and back, leaving the byte format of a single message to
 * liblo and walking the bundles itself. Reading starts in read, which hands the datagram to
 * readInto; that calls itself for each bundle element and passes whatever is not a bundle to
 * readMessage. The messages gather in one vector, in wire order, and the first error ends the
 * walk. Writing goes the other way for one message and makes no bundles.
 */
#include "launcher/osc/osc_codec.h"

#include <lo/lo_lowlevel.h>

#include <cstring>
#include <memory>
#include <string>

namespace mix {

// One character per argument, in order: an int, a float and an argument of type 'T' give "ifT". An
// unsupported argument adds its own letter, so the string cannot equal one made of supported types
// alone.
std::string OscMessage::typeTags() const {
  std::string tags;
  for (const OscArgument& a : arguments) {
    if (std::holds_alternative<std::int32_t>(a)) tags += 'i';
    else if (std::holds_alternative<float>(a)) tags += 'f';
    else if (std::holds_alternative<std::string>(a)) tags += 's';
    else tags += std::get<OscOtherArgument>(a).type;
  }
  return tags;
}

namespace osc_codec {

namespace {

// Ties liblo's C handle to a unique_ptr, so that each return path frees the message.
struct MessageFree {
  void operator()(lo_message m) const { lo_message_free(m); }
};
using MessagePtr = std::unique_ptr<std::remove_pointer_t<lo_message>, MessageFree>;

Error malformedBecause(const std::string& why) { return Error(malformed, "not an OSC message: " + why); }

// The sizes in a bundle are big-endian whatever the host is: 00 00 00 14 gives 20. Each byte is
// widened before its shift, so that the top one does not shift into the sign of an int.
std::uint32_t bigEndian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
}

Result<OscMessage> readMessage(std::span<const std::uint8_t> bytes) {
  // liblo reads from a buffer it may not change, but takes it as void*.
  std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
  int result = 0;
  const MessagePtr m(lo_message_deserialise(copy.data(), copy.size(), &result));
  if (!m) return malformedBecause("liblo refused it (error " + std::to_string(result) + ")");
  // The address is the first padded string; liblo checked that it is one.
  OscMessage message;
  message.address = reinterpret_cast<const char*>(copy.data());
  const char* types = lo_message_get_types(m.get());
  lo_arg** argv = lo_message_get_argv(m.get());
  const int argc = lo_message_get_argc(m.get());
  // liblo's arguments lie where the datagram has them, on four-byte
  // boundaries, not on the eight that its union of them needs: they are
  // copied out, never read through it.
  for (int i = 0; i < argc; ++i) {
    // A string is copied as well, since argv points into memory that goes when m does. Numbers are
    // in host byte order by now: liblo swapped them while deserialising.
    const auto* at = reinterpret_cast<const char*>(argv[i]);
    switch (types[i]) {
      case LO_INT32: {
        std::int32_t v;
        std::memcpy(&v, at, sizeof v);
        message.arguments.emplace_back(v);
        break;
      }
      case LO_FLOAT: {
        float v;
        std::memcpy(&v, at, sizeof v);
        message.arguments.emplace_back(v);
        break;
      }
      case LO_STRING: message.arguments.emplace_back(std::string(at)); break;
      default: message.arguments.emplace_back(OscOtherArgument{types[i]}); break;
    }
  }
  return message;
}

// The size is tested first, so that memcmp does not read past a short datagram.
bool isBundle(std::span<const std::uint8_t> bytes) {
  static constexpr char tag[] = "#bundle";  // with its terminating zero: 8 bytes
  return bytes.size() >= sizeof tag && std::memcmp(bytes.data(), tag, sizeof tag) == 0;
}

// "#bundle\0", an 8-byte time tag, then elements, each a 4-byte size and
// that many bytes (a multiple of four).
bool readInto(std::span<const std::uint8_t> bytes, int depth, std::vector<OscMessage>& out, Error& error) {
  if (!isBundle(bytes)) {
    auto m = readMessage(bytes);
    if (!m) {
      error = m.error();
      return false;
    }
    out.push_back(std::move(m).value());
    return true;
  }
  // The outermost bundle has depth 0, so with a limit of 8 the depths 0 to 7 are read. Plain
  // messages returned above and do not count as a level.
  if (depth >= deepestBundle) {
    error = malformedBecause("bundles nested deeper than " + std::to_string(deepestBundle));
    return false;
  }
  if (bytes.size() < 16) {
    error = malformedBecause("a bundle without its time tag");
    return false;
  }
  // Past the tag and the time tag, 8 bytes each. A bundle of exactly 16 bytes skips the loop and
  // is valid, with no messages.
  std::size_t at = 16;
  while (at < bytes.size()) {
    if (bytes.size() - at < 4) {
      error = malformedBecause("a bundle element without its size");
      return false;
    }
    const std::uint32_t size = bigEndian32(bytes.data() + at);
    at += 4;
    // The size is compared with what is left, not added to the position, so a huge one cannot wrap
    // round. In a bundle of 36 bytes, a size of 16 read at 16 leaves the position at 20 with 16
    // bytes left: it fits, and the loop ends at 36.
    if (size == 0 || size % 4 != 0 || size > bytes.size() - at) {
      error = malformedBecause("a bundle element of " + std::to_string(size) + " bytes where " +
                               std::to_string(bytes.size() - at) + " are left");
      return false;
    }
    if (!readInto(bytes.subspan(at, size), depth + 1, out, error)) return false;
    at += size;
  }
  return true;
}

}  // namespace

Result<std::vector<OscMessage>> read(std::span<const std::uint8_t> datagram) {
  std::vector<OscMessage> messages;
  Error error;
  // Messages read before the error go with the local vector; the caller gets the error alone.
  if (!readInto(datagram, 0, messages, error)) return error;
  return messages;
}

std::vector<std::uint8_t> write(const OscMessage& message) {
  const MessagePtr m(lo_message_new());
  for (const OscArgument& a : message.arguments) {
    if (const auto* i = std::get_if<std::int32_t>(&a)) lo_message_add_int32(m.get(), *i);
    else if (const auto* f = std::get_if<float>(&a)) lo_message_add_float(m.get(), *f);
    else if (const auto* s = std::get_if<std::string>(&a)) lo_message_add_string(m.get(), s->c_str());
  }
  // The length is asked for first so that liblo can write into a buffer of ours, and no allocation
  // of its own has to be freed.
  std::size_t size = lo_message_length(m.get(), message.address.c_str());
  std::vector<std::uint8_t> bytes(size);
  lo_message_serialise(m.get(), message.address.c_str(), bytes.data(), &size);
  bytes.resize(size);
  return bytes;
}

}  // namespace osc_codec

}  // namespace mix
