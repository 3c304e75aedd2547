// The standard message codec on bytes from a peer: decoding never fails
// other than by answering none, and whatever decodes encodes to a message
// that decodes to the same encoding again.

#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_input.h"
#include "runtime/channels/message_codec.h"

using namespace mix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Bytes message(data, data + size);
  std::string error;
  const auto value = decodeValue(message, &error);
  fuzz::check(value.has_value() || !error.empty(), "a refused message says why");
  if (value) {
    // Not compared with the input: varints may be padded, and a NaN is
    // unequal to itself, but one encoding is stable.
    const Bytes encoded = encodeValue(*value);
    const auto again = decodeValue(encoded);
    fuzz::check(again.has_value(), "an encoded value decodes");
    fuzz::check(encodeValue(*again) == encoded, "encoding is stable across a round trip");
  }

  // Values one after the other, as the method codec reads them.
  std::size_t offset = 0;
  while (offset < message.size()) {
    const std::size_t before = offset;
    if (!decodeValueAt(message, offset)) {
      fuzz::check(offset == before, "a failed decode leaves the offset alone");
      break;
    }
    fuzz::check(offset > before && offset <= message.size(), "a decoded value moves the offset inside the message");
  }
  return 0;
}
