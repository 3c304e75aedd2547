#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "runtime/channels/value.h"
#include "runtime/error.h"

namespace mix {

struct MethodCall {
  std::string method;
  Value arguments;
};

// The standard method codec over the standard message codec.
//
//   call               the method name (a text value), then the arguments
//   success envelope   byte 0, then the result value
//   error envelope     byte 1, then code (text), message (text), details
//
// An empty message is neither: on an event channel it ends the stream.

Bytes encodeMethodCall(const MethodCall& call);
std::optional<MethodCall> decodeMethodCall(const Bytes& message, std::string* error = nullptr);

Bytes encodeSuccessEnvelope(const Value& result);
// The one byte that opens a success envelope; the result's encoding
// follows (see the append functions of the message codec).
void appendSuccessTag(Bytes& out);
Bytes encodeErrorEnvelope(const std::string& code, const std::string& message = {}, const Value& details = {});

// A decoded reply or event.
struct Envelope {
  enum class Kind { success, error, malformed };

  Kind kind = Kind::malformed;
  Value value;      // success: the result
  Error error;      // error: the code and message
  Value details;    // error: the details
  std::string problem;  // malformed: what was wrong with the bytes
};

Envelope decodeEnvelope(const Bytes& message);

// The result of a success envelope still encoded, without checking it:
// what decodeEnvelope would decode as its value. None when the message is
// no success envelope.
std::optional<std::span<const std::uint8_t>> encodedSuccessResult(const Bytes& message);

}  // namespace mix
