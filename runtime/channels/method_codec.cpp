/*
 * Builds and parses the byte messages for method calls and their replies by placing values of the
 * message codec one after another. Parsing threads a single offset through successive value reads,
 * so the read order must mirror the write order, and then requires that offset to equal the
 * message size. The first failure ends the parse, and its description travels back in the error
 * string or in a malformed envelope.
 */
#include "runtime/channels/method_codec.h"

#include <cstdint>
#include <utility>

#include "runtime/channels/message_codec.h"

namespace mix {

namespace {

constexpr std::uint8_t kSuccess = 0;
constexpr std::uint8_t kError = 1;

// The kind needs no assignment, since a fresh Envelope starts as malformed.
Envelope malformed(std::string problem) {
  Envelope e;
  e.problem = std::move(problem);
  return e;
}

// Reads the next value, which must be text.
std::optional<std::string> textAt(const Bytes& message, std::size_t& offset, const char* what,
                                  std::string& problem) {
  // A value of another kind has already moved `offset` when it is rejected, so callers must stop
  // there and not retry at the same place.
  auto value = decodeValueAt(message, offset, &problem);
  if (!value) return std::nullopt;
  if (!value->isString()) {
    problem = std::string(what) + " is not text";
    return std::nullopt;
  }
  return value->asString();
}

// For a 12-byte message whose last value ends at offset 9, the problem reads "3 trailing bytes at
// byte 9".
bool atEnd(const Bytes& message, std::size_t offset, std::string& problem) {
  if (offset == message.size()) return true;
  problem = std::to_string(message.size() - offset) + " trailing bytes at byte " + std::to_string(offset);
  return false;
}

}  // namespace

Bytes encodeMethodCall(const MethodCall& call) {
  // Method "go" with null arguments gives the five bytes 5, 2, 103, 111, 0: text tag, length, two
  // letters, null tag.
  Bytes out = encodeValue(Value(call.method));
  appendValue(out, call.arguments);
  return out;
}

std::optional<MethodCall> decodeMethodCall(const Bytes& message, std::string* error) {
  std::string problem;
  std::size_t offset = 0;
  // Captures by reference, so it reports whatever `problem` holds when it is called.
  auto fail = [&]() -> std::optional<MethodCall> {
    if (error) *error = problem;
    return std::nullopt;
  };
  auto method = textAt(message, offset, "method name", problem);
  if (!method) return fail();
  auto arguments = decodeValueAt(message, offset, &problem);
  // The end check runs only after a successful decode, so it cannot overwrite the decoder's own
  // description.
  if (!arguments || !atEnd(message, offset, problem)) return fail();
  return MethodCall{std::move(*method), std::move(*arguments)};
}

Bytes encodeSuccessEnvelope(const Value& result) {
  Bytes out;
  // Sized for the kind byte plus the result, so appending does not reallocate; a result of true
  // takes two bytes, 0 and 2.
  out.reserve(1 + encodedSize(result));
  out.push_back(kSuccess);
  appendValue(out, result);
  return out;
}

void appendSuccessTag(Bytes& out) { out.push_back(kSuccess); }

Bytes encodeErrorEnvelope(const std::string& code, const std::string& message, const Value& details) {
  Bytes out{kError};
  appendValue(out, Value(code));
  appendValue(out, Value(message));
  appendValue(out, details);
  return out;
}

Envelope decodeEnvelope(const Bytes& message) {
  // Must come before the switch, which reads the first byte.
  if (message.empty()) return malformed("empty envelope");
  std::string problem;
  std::size_t offset = 1;
  Envelope envelope;
  switch (message[0]) {
    case kSuccess: {
      auto value = decodeValueAt(message, offset, &problem);
      if (!value || !atEnd(message, offset, problem)) return malformed(problem);
      envelope.kind = Envelope::Kind::success;
      envelope.value = std::move(*value);
      return envelope;
    }
    case kError: {
      auto code = textAt(message, offset, "error code", problem);
      if (!code) return malformed(problem);
      auto text = textAt(message, offset, "error message", problem);
      if (!text) return malformed(problem);
      auto details = decodeValueAt(message, offset, &problem);
      if (!details || !atEnd(message, offset, problem)) return malformed(problem);
      envelope.kind = Envelope::Kind::error;
      envelope.error = Error(std::move(*code), std::move(*text));
      envelope.details = std::move(*details);
      return envelope;
    }
    default:
      return malformed("unknown envelope kind " + std::to_string(message[0]));
  }
}

// The span points into `message` and is valid only while that buffer lives unchanged. A lone
// success byte gives an empty span here, though decodeEnvelope calls it malformed.
std::optional<std::span<const std::uint8_t>> encodedSuccessResult(const Bytes& message) {
  if (message.empty() || message[0] != kSuccess) return std::nullopt;
  return std::span<const std::uint8_t>(message).subspan(1);
}

}  // namespace mix
