// The standard method codec on bytes from a peer: calls and envelopes that
// decode encode back to the same call or envelope; everything else is
// answered as malformed with a reason.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "runtime/channels/message_codec.h"
#include "runtime/channels/method_codec.h"

using namespace mix;

// The same bytes go through both decoders, first as a call and then as an envelope, whatever the
// first answered, so one input exercises both. Each decoded result is encoded, decoded and encoded
// again, and a broken property ends the process in fuzz::check.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes message(data, data + size);

  std::string error;
  if (const auto call = decodeMethodCall(message, &error)) {
    const Bytes encoded = encodeMethodCall(*call);
    const auto again = decodeMethodCall(encoded);
    // This must come before the lines below: it aborts on an empty result, so `again` holds a call
    // when they dereference it.
    fuzz::check(again.has_value(), "an encoded call decodes");
    fuzz::check(again->method == call->method, "the method name survives a round trip");
    // The arguments are compared only through their encoding, because a NaN among them would be
    // unequal to itself.
    fuzz::check(encodeMethodCall(*again) == encoded, "a call's encoding is stable");
  } else {
    fuzz::check(!error.empty(), "a refused call says why");
  }

  const Envelope envelope = decodeEnvelope(message);
  switch (envelope.kind) {
    case Envelope::Kind::success: {
      const Bytes encoded = encodeSuccessEnvelope(envelope.value);
      const Envelope again = decodeEnvelope(encoded);
      fuzz::check(again.kind == Envelope::Kind::success, "a success envelope stays one");
      fuzz::check(encodeSuccessEnvelope(again.value) == encoded, "a success envelope's encoding is stable");
      break;
    }
    case Envelope::Kind::error: {
      const Bytes encoded = encodeErrorEnvelope(envelope.error.code, envelope.error.message, envelope.details);
      const Envelope again = decodeEnvelope(encoded);
      fuzz::check(again.kind == Envelope::Kind::error, "an error envelope stays one");
      // The details are left out here and covered by the encoding comparison that follows.
      fuzz::check(again.error.code == envelope.error.code && again.error.message == envelope.error.message,
                  "an error's code and message survive a round trip");
      fuzz::check(encodeErrorEnvelope(again.error.code, again.error.message, again.details) == encoded,
                  "an error envelope's encoding is stable");
      break;
    }
    case Envelope::Kind::malformed:
      // Only an empty message may come back malformed without a problem text.
      fuzz::check(!envelope.problem.empty() || message.empty(), "a malformed envelope says why");
      break;
  }
  return 0;
}
