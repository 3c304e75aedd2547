/*
 * Converts Value trees to and from a compact binary form: a tag byte, then eight fixed bytes for a
 * number, or a variable-length size or count followed by the contents. Sizer works out the length
 * before Encoder writes, and Reader rebuilds whole values with an error text on failure. The
 * append and read functions handle single pieces of the same format, so a caller that knows the
 * shape can skip building a Value.
 */
#include "runtime/channels/message_codec.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace mix {

namespace {

// These numbers are part of the encoded form, so changing one breaks decoding of messages from a
// sender that uses the old one.
enum Tag : std::uint8_t {
  kNull = 0,
  kFalse = 1,
  kTrue = 2,
  kInt = 3,
  kDouble = 4,
  kText = 5,
  kBytes = 6,
  kList = 7,
  kMap = 8,
};

// A u64 needs at most ten 7-bit groups, the last holding only one bit.
constexpr int kMaxVarintBytes = 10;

// Writes seven bits at a time, lowest first, with the high bit set on every byte but the last. For
// example, 300 becomes 0xAC 0x02: the low bits 0x2C with the high bit added, then 300 >> 7 = 2.
void putVarint(Bytes& out, std::uint64_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(v));
}

void putFixed64(Bytes& out, std::uint64_t v) {
  // Shifting puts the lowest byte first whatever the byte order of the machine; fixed64 reads it
  // back the same way.
  for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void putBlob(Bytes& out, const void* data, std::size_t size) {
  putVarint(out, size);
  const auto* p = static_cast<const std::uint8_t*>(data);
  out.insert(out.end(), p, p + size);
}

struct Encoder {
  Bytes& out;

  void operator()(std::monostate) const { out.push_back(kNull); }
  void operator()(bool v) const { out.push_back(v ? kTrue : kFalse); }
  void operator()(std::int64_t v) const {
    out.push_back(kInt);
    putFixed64(out, static_cast<std::uint64_t>(v));
  }
  void operator()(double v) const {
    std::uint64_t bits;
    // Copies the bit pattern instead of converting the number, so negative zero and fractions come
    // back exactly.
    std::memcpy(&bits, &v, sizeof bits);
    out.push_back(kDouble);
    putFixed64(out, bits);
  }
  void operator()(const std::string& v) const {
    out.push_back(kText);
    putBlob(out, v.data(), v.size());
  }
  void operator()(const Bytes& v) const {
    out.push_back(kBytes);
    putBlob(out, v.data(), v.size());
  }
  void operator()(const Value::List& v) const {
    out.push_back(kList);
    putVarint(out, v.size());
    for (const auto& item : v) std::visit(*this, item.storage());
  }
  void operator()(const Value::Map& v) const {
    out.push_back(kMap);
    putVarint(out, v.size());
    for (const auto& [key, item] : v) {
      // A key is written without a tag, since it can only be text; the readers rely on this.
      putBlob(out, key.data(), key.size());
      std::visit(*this, item.storage());
    }
  }
};

std::size_t varintSize(std::uint64_t v) {
  // Counts the bytes putVarint would write: 127 takes one, 128 takes two and 16384 takes three.
  std::size_t n = 1;
  for (; v >= 0x80; v >>= 7) ++n;
  return n;
}

// The bytes the Encoder writes for a value, so that a message is laid out
// in a buffer of its final size rather than grown byte by byte.
struct Sizer {
  std::size_t operator()(std::monostate) const { return 1; }
  std::size_t operator()(bool) const { return 1; }
  // One tag byte and eight fixed bytes. A change to what Encoder writes needs the same change
  // here, or the reserved size no longer matches.
  std::size_t operator()(std::int64_t) const { return 9; }
  std::size_t operator()(double) const { return 9; }
  std::size_t operator()(const std::string& v) const { return textSize(v.size()); }
  std::size_t operator()(const Bytes& v) const { return bytesSize(v.size()); }
  std::size_t operator()(const Value::List& v) const {
    std::size_t n = 1 + varintSize(v.size());
    for (const auto& item : v) n += std::visit(*this, item.storage());
    return n;
  }
  std::size_t operator()(const Value::Map& v) const {
    std::size_t n = 1 + varintSize(v.size());
    // A map with the one entry "a" set to true takes 5 bytes: tag, count, key size, key letter and
    // the tag for true.
    for (const auto& [key, item] : v) n += keySize(key.size()) + std::visit(*this, item.storage());
    return n;
  }
};

// Reads one value from untrusted bytes. Every read checks the bytes left
// first, so no input can make it read past the end or allocate more than
// the input could fill.
class Reader {
public:
  // Keeps a reference, so the message must outlive the reader. `pos` must not exceed its size,
  // because left() subtracts without a sign.
  Reader(const Bytes& data, std::size_t pos) : data_(data), pos_(pos) {}

  std::size_t position() const { return pos_; }
  const std::string& error() const { return error_; }

  // Assigns `out` only on success. After a failure the position may lie inside the value, and
  // error() tells why. Lists and maps come back here for each item with the depth raised by one.
  bool value(Value& out, int depth) {
    std::size_t start = pos_;
    std::uint8_t tag = 0;
    if (!byte(tag)) return false;
    switch (tag) {
      case kNull: out = Value(); return true;
      case kFalse: out = Value(false); return true;
      case kTrue: out = Value(true); return true;
      case kInt: {
        std::uint64_t v;
        if (!fixed64(v)) return false;
        out = Value(static_cast<std::int64_t>(v));
        return true;
      }
      case kDouble: {
        std::uint64_t bits;
        if (!fixed64(bits)) return false;
        double v;
        std::memcpy(&v, &bits, sizeof v);
        out = Value(v);
        return true;
      }
      case kText: {
        std::string text;
        if (!blob(text)) return false;
        out = Value(std::move(text));
        return true;
      }
      case kBytes: {
        std::uint64_t size;
        if (!count(size, 1, "byte array")) return false;
        // count() has already held the size against the bytes left, so this range stays inside the
        // message.
        auto first = data_.begin() + static_cast<std::ptrdiff_t>(pos_);
        Bytes bytes(first, first + static_cast<std::ptrdiff_t>(size));
        pos_ += size;
        out = Value(std::move(bytes));
        return true;
      }
      case kList: return list(out, depth);
      case kMap: return map(out, depth);
      default:
        // Steps back over the tag so that the error names the tag's own position.
        pos_ = start;
        return fail("unknown type tag " + std::to_string(tag));
    }
  }

  bool fail(const std::string& why) {
    // Keeps the first reason, which is the one closest to the problem.
    if (error_.empty()) error_ = why + " at byte " + std::to_string(pos_);
    return false;
  }

private:
  std::size_t left() const { return data_.size() - pos_; }

  bool byte(std::uint8_t& out) {
    if (left() < 1) return fail("truncated value");
    out = data_[pos_++];
    return true;
  }

  bool fixed64(std::uint64_t& out) {
    if (left() < 8) return fail("truncated number");
    out = 0;
    for (int i = 0; i < 8; ++i) out |= static_cast<std::uint64_t>(data_[pos_ + i]) << (8 * i);
    pos_ += 8;
    return true;
  }

  bool varint(std::uint64_t& out) {
    out = 0;
    for (int i = 0; i < kMaxVarintBytes; ++i) {
      if (left() < 1) return fail("truncated size");
      std::uint8_t b = data_[pos_++];
      // The tenth byte lands at bit 63, where only one bit fits. A byte with its continuation bit
      // set is at least 0x80, so an eleventh byte is refused here as well.
      if (i == kMaxVarintBytes - 1 && b > 1) return fail("size too large");
      out |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
      if ((b & 0x80) == 0) return true;
    }
    return fail("size too large");
  }

  // A count of items that each take at least `minBytes` bytes: anything
  // more than the remaining input could hold is refused before the caller
  // reserves room for it.
  bool count(std::uint64_t& out, std::uint64_t minBytes, const char* what) {
    if (!varint(out)) return false;
    // Dividing avoids the overflow that multiplying a huge count could cause. With 5 bytes left
    // and 2 per entry, 5 / 2 allows at most 2 entries.
    if (out > left() / minBytes) {
      return fail(std::string(what) + " of " + std::to_string(out) + " exceeds the " +
                  std::to_string(left()) + " bytes left");
    }
    return true;
  }

  bool blob(std::string& out) {
    std::uint64_t size;
    if (!count(size, 1, "text")) return false;
    out.assign(reinterpret_cast<const char*>(data_.data() + pos_), size);
    pos_ += size;
    return true;
  }

  bool enter(int depth) {
    // The outermost container has depth 0, so exactly kMaxValueDepth nested ones are accepted. The
    // limit keeps the recursion from exhausting the stack.
    if (depth >= kMaxValueDepth) return fail("nesting deeper than " + std::to_string(kMaxValueDepth));
    return true;
  }

  bool list(Value& out, int depth) {
    if (!enter(depth)) return false;
    std::uint64_t n;
    if (!count(n, 1, "list")) return false;
    Value::List items;
    // The count is no larger than the bytes left, which bounds this allocation by the length of
    // the message.
    items.reserve(n);
    for (std::uint64_t i = 0; i < n; ++i) {
      Value item;
      if (!value(item, depth + 1)) return false;
      items.push_back(std::move(item));
    }
    out = Value(std::move(items));
    return true;
  }

  bool map(Value& out, int depth) {
    if (!enter(depth)) return false;
    std::uint64_t n;
    // An entry is at least a key size and a value tag.
    if (!count(n, 2, "map")) return false;
    Value::Map entries;
    for (std::uint64_t i = 0; i < n; ++i) {
      // Remembered so that a duplicate is reported at its second key, not at the byte after its
      // value.
      std::size_t keyAt = pos_;
      std::string key;
      if (!blob(key)) return false;
      Value item;
      if (!value(item, depth + 1)) return false;
      if (!entries.emplace(std::move(key), std::move(item)).second) {
        pos_ = keyAt;
        return fail("duplicate map key");
      }
    }
    out = Value(std::move(entries));
    return true;
  }

  const Bytes& data_;
  std::size_t pos_;
  std::string error_;
};

// The size or count at `at`, as Reader::count reads it: items of at least
// `minBytes` bytes each that the bytes left can hold.
bool readCount(std::span<const std::uint8_t> in, std::size_t& at, std::uint64_t minBytes, std::uint64_t& out) {
  out = 0;
  for (int i = 0; i < kMaxVarintBytes; ++i) {
    if (at >= in.size()) return false;
    const std::uint8_t b = in[at++];
    if (i == kMaxVarintBytes - 1 && b > 1) return false;
    out |= static_cast<std::uint64_t>(b & 0x7F) << (7 * i);
    // `at` has moved even when this yields false, which is why the public readers work on a copy
    // of the offset.
    if ((b & 0x80) == 0) return out <= (in.size() - at) / minBytes;
  }
  return false;
}

bool readTag(std::span<const std::uint8_t> in, std::size_t& at, Tag tag) {
  // Moves past the tag only when it matches.
  if (at >= in.size() || in[at] != tag) return false;
  ++at;
  return true;
}

bool readBlob(std::span<const std::uint8_t> in, std::size_t& at, std::span<const std::uint8_t>& out) {
  std::uint64_t size;
  if (!readCount(in, at, 1, size)) return false;
  // A view into the input, not a copy, so it is valid only as long as the input's memory.
  out = in.subspan(at, static_cast<std::size_t>(size));
  at += static_cast<std::size_t>(size);
  return true;
}

std::string_view asText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

// Changes `offset` and `entries` only on success, so a caller can try another reader at the same
// place. The caller then reads a key and a value `entries` times; duplicate keys are not looked
// for here, unlike in Reader::map.
bool readMapHeader(std::span<const std::uint8_t> in, std::size_t& offset, std::size_t& entries) {
  std::size_t at = offset;
  std::uint64_t n;
  // An entry is at least a key size and a value tag.
  if (!readTag(in, at, kMap) || !readCount(in, at, 2, n)) return false;
  entries = static_cast<std::size_t>(n);
  offset = at;
  return true;
}

bool readMapKey(std::span<const std::uint8_t> in, std::size_t& offset, std::string_view& key) {
  std::size_t at = offset;
  std::span<const std::uint8_t> blob;
  if (!readBlob(in, at, blob)) return false;
  key = asText(blob);
  offset = at;
  return true;
}

bool readText(std::span<const std::uint8_t> in, std::size_t& offset, std::string_view& text) {
  std::size_t at = offset;
  std::span<const std::uint8_t> blob;
  if (!readTag(in, at, kText) || !readBlob(in, at, blob)) return false;
  text = asText(blob);
  offset = at;
  return true;
}

bool readBytes(std::span<const std::uint8_t> in, std::size_t& offset, std::span<const std::uint8_t>& bytes) {
  std::size_t at = offset;
  if (!readTag(in, at, kBytes) || !readBlob(in, at, bytes)) return false;
  offset = at;
  return true;
}

std::size_t encodedSize(const Value& value) { return std::visit(Sizer{}, value.storage()); }

void appendValue(Bytes& out, const Value& value) {
  // Room for the whole value is made at once, on top of what `out` already holds, so the Encoder's
  // writes do not reallocate.
  out.reserve(out.size() + encodedSize(value));
  std::visit(Encoder{out}, value.storage());
}

Bytes encodeValue(const Value& value) {
  Bytes out;
  appendValue(out, value);
  return out;
}

// The caller must follow this with exactly `entries` pairs, each an appendMapKey and one value,
// with no key repeated, as the decoder refuses duplicates.
void appendMapHeader(Bytes& out, std::size_t entries) {
  out.push_back(kMap);
  putVarint(out, entries);
}

void appendMapKey(Bytes& out, std::string_view key) { putBlob(out, key.data(), key.size()); }

void appendText(Bytes& out, std::string_view text) {
  out.push_back(kText);
  putBlob(out, text.data(), text.size());
}

void appendBytes(Bytes& out, std::span<const std::uint8_t> bytes) {
  out.push_back(kBytes);
  putBlob(out, bytes.data(), bytes.size());
}

// The size prefix grows with the length: a 3-byte key takes 4 bytes and a 128-byte key takes 130.
// Tagged text or bytes take one more.
std::size_t keySize(std::size_t length) { return varintSize(length) + length; }
std::size_t textSize(std::size_t length) { return 1 + keySize(length); }
std::size_t bytesSize(std::size_t length) { return 1 + keySize(length); }

std::optional<Value> decodeValueAt(const Bytes& message, std::size_t& offset, std::string* error) {
  // An offset equal to the size passes this check and then fails in the reader as a truncated
  // value. A larger one has to stop here, before left() would wrap around.
  if (offset > message.size()) {
    if (error) *error = "offset beyond the end of the message";
    return std::nullopt;
  }
  Reader reader(message, offset);
  Value value;
  if (!reader.value(value, 0)) {
    if (error) *error = reader.error();
    return std::nullopt;
  }
  // Moved only on success, to the byte after the value, so that calls in a row read consecutive
  // values.
  offset = reader.position();
  return value;
}

std::optional<Value> decodeValue(const Bytes& message, std::string* error) {
  std::size_t offset = 0;
  auto value = decodeValueAt(message, offset, error);
  // A message must be one value and nothing more: two zero bytes decode as null with one byte left
  // over, and are refused.
  if (value && offset != message.size()) {
    if (error) *error = std::to_string(message.size() - offset) + " trailing bytes at byte " + std::to_string(offset);
    return std::nullopt;
  }
  return value;
}

}  // namespace mix
