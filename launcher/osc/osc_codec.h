#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "app_core/providers/setup/result.h"
#include "launcher/osc/osc_message.h"

namespace mix {

// OSC on the wire, read and written by liblo's message codec: pure, no
// socket, no state between calls, so that the fuzzer feeds it raw
// datagrams.
namespace osc_codec {

// The refusal's code; the message says what was wrong.
inline constexpr const char* malformed = "osc-malformed";
// Bundles inside bundles are followed this deep.
inline constexpr int deepestBundle = 8;

// The messages of one datagram in their order: one, or those of a bundle
// and of the bundles inside it (their time tags are not waited for: every
// bundle is applied as it comes). A datagram with anything malformed in it
// yields none of its messages.
Result<std::vector<OscMessage>> read(std::span<const std::uint8_t> datagram);

// One message as a datagram.
std::vector<std::uint8_t> write(const OscMessage& message);

}  // namespace osc_codec

}  // namespace mix
