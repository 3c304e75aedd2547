#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "runtime/channels/value.h"

namespace mix {

// The standard message codec: one Value per message, in a compact binary
// form. Each value is a one-byte kind tag followed by its payload:
//
//   0 null, 1 false, 2 true          no payload
//   3 integer, 4 double               8 bytes, little-endian (IEEE-754 bits)
//   5 text, 6 byte array              size (varint), then the bytes
//   7 list                            count (varint), then the elements
//   8 map                             count (varint), then per entry the key
//                                     (size varint, UTF-8 bytes) and value
//
// Varints are unsigned LEB128, at most 10 bytes. Everything a peer sends is
// untrusted: the decoder checks each declared size against the bytes left
// before it allocates, and refuses nesting deeper than kMaxValueDepth.

// Lists and maps nested deeper than this are refused by the decoder; the
// limit bounds the decoder's recursion, not what the encoder accepts.
inline constexpr int kMaxValueDepth = 64;

Bytes encodeValue(const Value& value);

// Appends the encoding of `value` to `out`, for formats that place several
// values in one message.
void appendValue(Bytes& out, const Value& value);

// The number of bytes encodeValue(value) gives.
std::size_t encodedSize(const Value& value);

// Pieces of an encoding written straight into a buffer, for senders of many
// small messages of one shape that need no Value: a map header followed by
// its entries (key, then value) in ascending key order gives the same bytes
// as encoding the Value::Map.
void appendMapHeader(Bytes& out, std::size_t entries);
void appendMapKey(Bytes& out, std::string_view key);
void appendText(Bytes& out, std::string_view text);
void appendBytes(Bytes& out, std::span<const std::uint8_t> bytes);
// The bytes appendText or appendMapKey (text), appendBytes (bytes) write.
std::size_t textSize(std::size_t length);
std::size_t keySize(std::size_t length);
std::size_t bytesSize(std::size_t length);

// Those pieces read back without a Value, for a reader of one known shape
// of message: each reads at `offset` and moves it past what it read, or
// gives false and leaves `offset` as it was when the bytes there are not
// that piece, are cut short, or give a size beyond the bytes left (checked
// as decodeValue checks it). What they give points into `in`. A reader
// that meets anything but its shape leaves the message to decodeValue.
bool readMapHeader(std::span<const std::uint8_t> in, std::size_t& offset, std::size_t& entries);
bool readMapKey(std::span<const std::uint8_t> in, std::size_t& offset, std::string_view& key);
bool readText(std::span<const std::uint8_t> in, std::size_t& offset, std::string_view& text);
bool readBytes(std::span<const std::uint8_t> in, std::size_t& offset, std::span<const std::uint8_t>& bytes);

// Decodes a whole message. Malformed input (truncated, unknown tag, a size
// beyond the end, too deep, duplicate map key, bytes after the value) gives
// no value and, when `error` is given, a short description of the fault.
std::optional<Value> decodeValue(const Bytes& message, std::string* error = nullptr);

// Decodes the one value that starts at `offset` and moves `offset` past it;
// bytes after that value are left for the caller. On failure `offset` is
// left unchanged.
std::optional<Value> decodeValueAt(const Bytes& message, std::size_t& offset, std::string* error = nullptr);

}  // namespace mix
