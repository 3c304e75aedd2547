/*
 * Pins down the binary message format from both sides: what the encoder writes, byte for byte, and
 * what the decoder takes or refuses. The value tests push built values through encodeValue and
 * decodeValue, then feed the decoder truncated, hand-made and randomly damaged bytes, where it
 * must return nothing. The direct readers and writers are checked against the same format piece by
 * piece. The method codec tests build on this: a call is two values in a row, its name and its
 * arguments, and an envelope is a kind byte followed by values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/channels/message_codec.h"
#include "runtime/channels/method_codec.h"

namespace mix {
namespace {

struct NamedValue {
  const char* name;
  Value value;
};

Bytes countingBytes(std::size_t n) {
  Bytes b(n);
  // The step of 7 shares no factor with 256, so any 256 bytes in a row hold every byte value once.
  // The bytes start 3, 10, 17 and wrap at 256.
  for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return b;
}

// A value with every kind, nested, as a whole message would carry.
Value richValue() {
  return Value::Map{
      {"handleId", "4294967295"},
      {"msg", Bytes{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}},
      {"flags", Value::List{true, false, nullptr}},
      {"numbers", Value::List{std::int64_t{-1}, std::numeric_limits<std::int64_t>::max(), 2.5, -0.0}},
      {"nested", Value::Map{{"empty list", Value::List{}}, {"empty map", Value::Map{}}, {"", "ünïcødé ✓"}}},
  };
}

Value nestedLists(int depth) {
  Value v = std::int64_t{7};
  // Each pass wraps the value so far in one more list, so the depth counts the containers around
  // the leaf: nestedLists(2) is [[7]].
  for (int i = 0; i < depth; ++i) v = Value::List{v};
  return v;
}

Value nestedMaps(int depth) {
  Value v = "leaf";
  for (int i = 0; i < depth; ++i) v = Value::Map{{"k", v}};
  return v;
}

TEST(MessageCodec, RoundTripsEveryKind) {
  // Empty containers and empty text are listed beside filled ones because they encode to a tag and
  // a zero size with nothing behind it. The text with a NUL gives its length of 3, since a plain
  // literal would end at the NUL. The 1 MiB byte array needs a size of several varint bytes.
  const std::vector<NamedValue> cases = {
      {"null", Value()},
      {"true", true},
      {"false", false},
      {"zero", std::int64_t{0}},
      {"minus one", std::int64_t{-1}},
      {"int64 min", std::numeric_limits<std::int64_t>::min()},
      {"int64 max", std::numeric_limits<std::int64_t>::max()},
      {"double", 3.25},
      {"tiny double", std::numeric_limits<double>::denorm_min()},
      {"infinity", std::numeric_limits<double>::infinity()},
      {"minus infinity", -std::numeric_limits<double>::infinity()},
      {"empty text", ""},
      {"utf-8 text", "Grüße, 音量 🎚"},
      {"text with NUL", std::string("a\0b", 3)},
      {"empty bytes", Bytes{}},
      {"all byte values", countingBytes(256)},
      {"large bytes", countingBytes(1 << 20)},
      {"empty list", Value::List{}},
      {"empty map", Value::Map{}},
      {"list of mixed kinds", Value::List{nullptr, 1, "two", Bytes{3}, 4.0, Value::List{}, Value::Map{}}},
      {"map with empty key", Value::Map{{"", 1}, {"b", Value::List{}}}},
      {"rich", richValue()},
      {"64 nested lists", nestedLists(64)},
      {"64 nested maps", nestedMaps(64)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const Bytes encoded = encodeValue(c.value);
    // The size the encoder lays its buffer out for is the size it writes.
    EXPECT_EQ(encodedSize(c.value), encoded.size());
    auto decoded = decodeValue(encoded, &error);
    // Must be an ASSERT, as the next line dereferences the result. It also ends the whole test at
    // the first value that fails to decode.
    ASSERT_TRUE(decoded.has_value()) << error;
    EXPECT_EQ(*decoded, c.value);
  }
}

TEST(MessageCodec, KeepsTheBitsOfSpecialDoubles) {
  auto negativeZero = decodeValue(encodeValue(-0.0));
  ASSERT_TRUE(negativeZero && negativeZero->isDouble());
  EXPECT_EQ(negativeZero->asDouble(), 0.0);
  // -0.0 == 0.0 holds for IEEE doubles, so the comparison above would also pass for a lost sign;
  // only the sign bit tells them apart.
  EXPECT_TRUE(std::signbit(negativeZero->asDouble()));

  auto nan = decodeValue(encodeValue(std::numeric_limits<double>::quiet_NaN()));
  ASSERT_TRUE(nan && nan->isDouble());
  // NaN is unequal to itself, which is why it is tested here with isnan and is not in the
  // round-trip table. The exact bits of the NaN are not compared.
  EXPECT_TRUE(std::isnan(nan->asDouble()));
}

// A whole-numbered double must not come back as an integer: 1 and 1.0 are written with different
// tags, 3 and 4.
TEST(MessageCodec, KeepsIntegersAndDoublesApart) {
  auto i = decodeValue(encodeValue(std::int64_t{1}));
  auto d = decodeValue(encodeValue(1.0));
  ASSERT_TRUE(i && d);
  EXPECT_TRUE(i->isInt());
  EXPECT_TRUE(d->isDouble());
}

// The layout is fixed, whatever the machine's byte order.
TEST(MessageCodec, WritesLittleEndianNumbersAndVarintSizes) {
  // The tag 3 comes first, then eight bytes, lowest first. All eight bytes differ, so any other
  // order would show.
  EXPECT_EQ(encodeValue(std::int64_t{0x0102030405060708}),
            (Bytes{3, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01}));
  // 1.0 is 0x3FF0000000000000 as an IEEE 754 double, so written lowest byte first it is six zeros,
  // then F0 and 3F.
  EXPECT_EQ(encodeValue(1.0), (Bytes{4, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
  // A size of 300 needs two varint bytes. The low seven bits are 0x2C, and with the continuation
  // bit 0x80 they give 0xAC; the rest is 300 >> 7 = 2. With the tag, that makes three bytes before
  // the text.
  Bytes text = encodeValue(std::string(300, 'x'));
  ASSERT_GE(text.size(), 3u);
  EXPECT_EQ(text[0], 5);
  EXPECT_EQ(text[1], 0xAC);  // 300 = 0b10'0101100
  EXPECT_EQ(text[2], 0x02);
  EXPECT_EQ(text.size(), 3u + 300u);
}

TEST(MessageCodec, RejectsEveryTruncation) {
  const Bytes whole = encodeValue(richValue());
  // The loop stops one byte short of the whole message and starts at the empty one. No prefix can
  // pass as a shorter message, since the outer map states its five entries up front.
  for (std::size_t n = 0; n < whole.size(); ++n) {
    Bytes prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
    std::string error;
    EXPECT_FALSE(decodeValue(prefix, &error).has_value()) << "prefix of " << n << " bytes";
    EXPECT_FALSE(error.empty()) << "prefix of " << n << " bytes";
  }
}

TEST(MessageCodec, RejectsMalformedInput) {
  // Most cases are a tag, a size and then the content. {5, 4, 'a', 'b', 'c'} promises four
  // characters and holds three. {7, 2, 1, 42} is a list of two whose second item has no known tag.
  // Map keys carry a size but no tag, so {8, 2, 1, 'k', 0, 1, 'k', 1} is a map with the key k
  // twice. In the overflowing varint, nine bytes supply 63 bits, so the tenth may add only bit 63:
  // 0x01 would fit, 0x02 would be bit 64.
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"empty message", {}},
      {"unknown tag", {9}},
      {"tag 0xFF", {0xFF}},
      {"unknown tag inside a list", {7, 2, 1, 42}},
      {"trailing byte", {0, 0}},
      {"trailing bytes after a list", {7, 1, 2, 2, 2}},
      {"varint of eleven bytes", {5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01}},
      {"varint overflowing 64 bits", {5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x02}},
      {"text longer than the message", {5, 4, 'a', 'b', 'c'}},
      {"map key longer than the message", {8, 1, 9, 'k', 0}},
      {"duplicate map key", {8, 2, 1, 'k', 0, 1, 'k', 1}},
      {"map key without a value", {8, 1, 1, 'k'}},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    std::string error;
    EXPECT_FALSE(decodeValue(bytes, &error).has_value());
    EXPECT_FALSE(error.empty());
  }
}

// Sizes so large that allocating them would fail the test (or take the
// machine down): they must be refused against the bytes actually left.
TEST(MessageCodec, RejectsSizesBeyondTheMessageWithoutAllocating) {
  // Builds a message from a tag and a varint size, padded with zeros to ten bytes. The padding
  // gives the decoder some content to find, but less than any size used below.
  auto withSize = [](std::uint8_t tag, std::uint64_t size) {
    Bytes b{tag};
    while (size >= 0x80) {
      // The cast keeps the low eight bits: seven bits of the size, with the top bit set to say
      // that more follow.
      b.push_back(static_cast<std::uint8_t>(size | 0x80));
      size >>= 7;
    }
    b.push_back(static_cast<std::uint8_t>(size));
    while (b.size() < 10) b.push_back(0);
    return b;
  };
  // 11 is a near miss: after the tag and its one size byte, eight bytes are left. The huge sizes
  // also catch a check that multiplies before comparing, as 2^62 times 4 wraps to 0 in 64 bits.
  const std::vector<std::uint64_t> sizes = {11, std::uint64_t{1} << 31, std::uint64_t{1} << 40,
                                            std::uint64_t{1} << 62, std::numeric_limits<std::uint64_t>::max()};
  for (std::uint8_t tag : {std::uint8_t{5}, std::uint8_t{6}, std::uint8_t{7}, std::uint8_t{8}}) {
    for (std::uint64_t size : sizes) {
      Bytes message = withSize(tag, size);
      SCOPED_TRACE("tag " + std::to_string(tag) + ", size " + std::to_string(size));
      EXPECT_FALSE(decodeValue(message).has_value());
    }
  }
  // A count that exactly fills the rest of the message is fine.
  EXPECT_TRUE(decodeValue(Bytes{7, 5, 0, 0, 0, 0, 0}).has_value());
}

TEST(MessageCodec, RejectsNestingBeyondTheLimit) {
  // One level over the limit, in an otherwise well-formed message, for lists and for maps.
  EXPECT_FALSE(decodeValue(encodeValue(nestedLists(kMaxValueDepth + 1))).has_value());
  EXPECT_FALSE(decodeValue(encodeValue(nestedMaps(kMaxValueDepth + 1))).has_value());

  // A long run of one-element lists: refused at the limit, long before the
  // stack would run out.
  Bytes deep;
  // Each pair {7, 1} opens a list of one item, and the final 0 fills the innermost one. Apart from
  // its depth of 200000 the message is valid.
  for (int i = 0; i < 200000; ++i) deep.insert(deep.end(), {7, 1});
  deep.push_back(0);
  std::string error;
  EXPECT_FALSE(decodeValue(deep, &error).has_value());
  // The text of the error shows that the depth was the reason, not some other defect in the bytes.
  EXPECT_NE(error.find("nesting"), std::string::npos) << error;
}

TEST(MessageCodec, DecodesConsecutiveValuesFromAnOffset) {
  Bytes message = encodeValue("first");
  appendValue(message, Value::List{1, 2});
  std::size_t offset = 0;
  // Each successful read moves the offset past its value, so the next call starts at the following
  // one. Unlike decodeValue, bytes after the value are no error here.
  EXPECT_EQ(decodeValueAt(message, offset), Value("first"));
  EXPECT_EQ(decodeValueAt(message, offset), Value(Value::List{1, 2}));
  EXPECT_EQ(offset, message.size());

  Bytes cut(message.begin(), message.end() - 1);
  // The offset points at the second value, which has lost its last byte. A failed read must leave
  // the offset there, so that a caller can tell where it stopped.
  std::size_t stuck = encodeValue("first").size();
  EXPECT_FALSE(decodeValueAt(cut, stuck).has_value());
  EXPECT_EQ(stuck, encodeValue("first").size());
  // An offset past the end must be refused too; the unsigned difference of size and offset would
  // wrap to a huge count of bytes left.
  std::size_t beyond = message.size() + 5;
  EXPECT_FALSE(decodeValueAt(message, beyond).has_value());
}

// Random damage to valid encodings must never crash, over-read or hang;
// whatever still decodes must encode back to the same value.
TEST(MessageCodec, SurvivesRandomMutations) {
  const std::vector<Bytes> seeds = {
      encodeValue(richValue()),
      encodeValue(nestedLists(10)),
      encodeValue(Value::List{countingBytes(40), "text", std::int64_t{-5}}),
      encodeMethodCall({"sendMessage", Value::Map{{"handleId", "17"}, {"msg", Bytes{0xF0, 0xF7}}}}),
      encodeErrorEnvelope("code", "message", Value::Map{{"x", 1}}),
  };
  // The fixed seed gives the same sequence on every run, so a failing round can be repeated.
  std::mt19937 random(20240611);
  int decoded = 0;
  for (int round = 0; round < 5000; ++round) {
    Bytes bytes = seeds[round % seeds.size()];
    int mutations = 1 + static_cast<int>(random() % 4);
    for (int m = 0; m < mutations; ++m) {
      // An earlier mutation may have emptied the bytes, and a modulo by zero is undefined. At 0,
      // inserting still works, and the cases that need an existing byte check for it themselves.
      std::size_t at = bytes.empty() ? 0 : random() % bytes.size();
      switch (random() % 5) {
        case 0:
          if (!bytes.empty()) bytes[at] ^= static_cast<std::uint8_t>(1u << (random() % 8));
          break;
        case 1:
          if (!bytes.empty()) bytes[at] = static_cast<std::uint8_t>(random());
          break;
        case 2: bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::uint8_t>(random())); break;
        case 3:
          if (!bytes.empty()) bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(at));
          break;
        case 4: bytes.resize(at); break;
      }
    }
    if (auto value = decodeValue(bytes)) {
      ++decoded;
      Bytes again = encodeValue(*value);
      auto second = decodeValue(again);
      ASSERT_TRUE(second.has_value());
      // The encodings are compared instead of the values, because damage can turn a double into a
      // NaN, which is unequal to itself.
      EXPECT_EQ(encodeValue(*second), again);
    }
    // The results are ignored: these two calls need only return on whatever bytes they get. They
    // reach the call and envelope seeds, which hold more than a single value.
    decodeMethodCall(bytes);
    decodeEnvelope(bytes);
  }
  // Some mutations (a changed byte inside a byte array) leave valid input.
  EXPECT_GT(decoded, 0);
}

// What the direct writers write, the direct readers read back, pointing
// into the message; each piece is refused where another kind of piece
// stands, and when cut short, leaving the offset where it was.
TEST(MessageCodec, DirectReadersReadBackWhatTheWritersWrote) {
  // The key of 300 and the payload of 200 bytes are both over 127, so their sizes take two varint
  // bytes.
  const std::string longKey(300, 'k');
  const Bytes payload = countingBytes(200);
  Bytes message;
  // The header states the count before any entry is written, so exactly three keys with their
  // values must follow. The decodeValue below would fail on a missing or extra one.
  appendMapHeader(message, 3);
  appendMapKey(message, "handleId");
  appendText(message, "4294967295");
  appendMapKey(message, longKey);
  appendBytes(message, payload);
  appendMapKey(message, "");
  appendBytes(message, Bytes{});
  ASSERT_TRUE(decodeValue(message).has_value()) << "the pieces make a whole value";

  std::size_t at = 0, entries = 0;
  std::string_view key, text;
  std::span<const std::uint8_t> bytes;
  ASSERT_TRUE(readMapHeader(message, at, entries));
  EXPECT_EQ(entries, 3u);
  ASSERT_TRUE(readMapKey(message, at, key));
  EXPECT_EQ(key, "handleId");
  // The refused reads must not move the offset, or the readText after them would not find the
  // text.
  EXPECT_FALSE(readBytes(message, at, bytes)) << "a text is no byte array";
  EXPECT_FALSE(readMapHeader(message, at, entries)) << "nor a map";
  ASSERT_TRUE(readText(message, at, text));
  EXPECT_EQ(text, "4294967295");
  ASSERT_TRUE(readMapKey(message, at, key));
  EXPECT_EQ(key, longKey);
  EXPECT_FALSE(readText(message, at, text)) << "a byte array is no text";
  ASSERT_TRUE(readBytes(message, at, bytes));
  EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), payload);
  // The span lies within the message's own buffer, so it is valid only while the message lives and
  // is not resized.
  EXPECT_GE(bytes.data(), message.data());
  EXPECT_LT(bytes.data(), message.data() + message.size());
  ASSERT_TRUE(readMapKey(message, at, key));
  EXPECT_EQ(key, "");
  ASSERT_TRUE(readBytes(message, at, bytes));
  EXPECT_TRUE(bytes.empty());
  EXPECT_EQ(at, message.size());

  // Every piece cut anywhere short of its end; a map header also needs
  // room for its entries, two bytes each at least.
  struct Piece {
    const char* what;
    Bytes bytes;
    // How many bytes the reader should consume, which for the map header is less than the bytes
    // supplied.
    std::size_t read;
    std::function<bool(std::span<const std::uint8_t>, std::size_t&)> reader;
  };
  Bytes header, mapKey, textPiece, bytesPiece;
  appendMapHeader(header, 200);
  const std::size_t headerSize = header.size();
  // Room for 200 entries at the two-byte minimum, an empty key's size and a one-byte value. One
  // byte less and the header is refused, although it is itself complete; reading it consumes only
  // headerSize, which is why that was taken before the resize.
  header.resize(headerSize + 400);
  appendMapKey(mapKey, longKey);
  appendText(textPiece, "text");
  appendBytes(bytesPiece, payload);
  const std::vector<Piece> pieces = {
      {"map header", header, headerSize, [&](auto in, std::size_t& o) { return readMapHeader(in, o, entries); }},
      {"map key", mapKey, mapKey.size(), [&](auto in, std::size_t& o) { return readMapKey(in, o, key); }},
      {"text", textPiece, textPiece.size(), [&](auto in, std::size_t& o) { return readText(in, o, text); }},
      {"byte array", bytesPiece, bytesPiece.size(), [&](auto in, std::size_t& o) { return readBytes(in, o, bytes); }},
  };
  for (const auto& piece : pieces) {
    SCOPED_TRACE(piece.what);
    std::size_t whole = 0;
    EXPECT_TRUE(piece.reader(piece.bytes, whole));
    EXPECT_EQ(whole, piece.read);
    for (std::size_t n = 0; n < piece.bytes.size(); ++n) {
      const Bytes cut(piece.bytes.begin(), piece.bytes.begin() + static_cast<std::ptrdiff_t>(n));
      std::size_t offset = 0;
      EXPECT_FALSE(piece.reader(cut, offset)) << n << " bytes";
      EXPECT_EQ(offset, 0u) << n << " bytes";
    }
  }
}

TEST(MethodCodec, RoundTripsCallsAndEnvelopes) {
  Value arguments = Value::Map{{"direction", 1}, {"msg", Bytes{1, 2, 3}}};
  auto call = decodeMethodCall(encodeMethodCall({"getMidiDevices", arguments}));
  ASSERT_TRUE(call.has_value());
  EXPECT_EQ(call->method, "getMidiDevices");
  EXPECT_EQ(call->arguments, arguments);

  Envelope success = decodeEnvelope(encodeSuccessEnvelope(Value::List{"a", true}));
  EXPECT_EQ(success.kind, Envelope::Kind::success);
  EXPECT_EQ(success.value, Value(Value::List{"a", true}));

  Envelope nullSuccess = decodeEnvelope(encodeSuccessEnvelope(Value()));
  // A null result is still a success, so callers must go by the kind and not by whether a value is
  // there.
  EXPECT_EQ(nullSuccess.kind, Envelope::Kind::success);
  EXPECT_TRUE(nullSuccess.value.isNull());

  Envelope error = decodeEnvelope(encodeErrorEnvelope("busy", "Port in use", Value::Map{{"port", 3}}));
  EXPECT_EQ(error.kind, Envelope::Kind::error);
  EXPECT_EQ(error.error, Error("busy", "Port in use"));
  EXPECT_EQ(error.details, Value(Value::Map{{"port", 3}}));
}

TEST(MethodCodec, RejectsMalformedCalls) {
  // The added 0 would be a valid null on its own, but a call ends after its arguments.
  Bytes withTrailing = encodeMethodCall({"m", 1});
  withTrailing.push_back(0);
  // Two well-formed values in the right places, so only the kind of the first can be at fault.
  Bytes nameNotText = encodeValue(std::int64_t{3});
  appendValue(nameNotText, Value());
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"empty", {}},
      {"name only", encodeValue("m")},
      {"name not text", nameNotText},
      {"trailing bytes", withTrailing},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    std::string problem;
    EXPECT_FALSE(decodeMethodCall(bytes, &problem).has_value());
    EXPECT_FALSE(problem.empty());
  }
}

TEST(MethodCodec, RejectsMalformedEnvelopes) {
  // The 1 marks an error envelope; code, message and details follow in that order. Only the code
  // has the wrong kind.
  Bytes codeNotText{1};
  appendValue(codeNotText, std::int64_t{5});
  appendValue(codeNotText, "message");
  appendValue(codeNotText, Value());
  Bytes successTrailing = encodeSuccessEnvelope(1);
  successTrailing.push_back(0);
  const std::vector<std::pair<const char*, Bytes>> cases = {
      {"empty", {}},
      {"unknown envelope kind", {2, 0}},
      {"success without a value", {0}},
      {"success with trailing bytes", successTrailing},
      {"error code not text", codeNotText},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    Envelope e = decodeEnvelope(bytes);
    // decodeEnvelope returns no optional: failure is a third kind, with the reason in problem.
    EXPECT_EQ(e.kind, Envelope::Kind::malformed);
    EXPECT_FALSE(e.problem.empty());
  }

  const Bytes whole = encodeErrorEnvelope("code", "message", richValue());
  // Cuts inside the details count as malformed too, so an error never arrives with part of its
  // details.
  for (std::size_t n = 0; n < whole.size(); ++n) {
    Bytes prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
    EXPECT_EQ(decodeEnvelope(prefix).kind, Envelope::Kind::malformed) << "prefix of " << n << " bytes";
  }
}

}  // namespace
}  // namespace mix
