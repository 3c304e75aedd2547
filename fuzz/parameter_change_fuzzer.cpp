// Parameter change messages on any list of ints: the recogniser and the
// decoder answer none or agree, and a decoded setting or command builds the
// message it came from.

#include <cstddef>
#include <cstdint>
#include <variant>

#include "app_core/models/parameter.h"
#include "app_core/models/parameter_change.h"
#include "fuzz/fuzz_input.h"

using namespace mix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const MidiBytes msg = fuzz::intsFrom({data, size});

  // The lookup itself, on the first two elements as code and length.
  if (msg.size() >= 2) {
    if (const auto p = parameterFrom(msg[0], msg[1])) {
      fuzz::check(code(*p) == msg[0] && length(dataType(*p)) == msg[1], "the lookup finds its own pair");
    }
  }

  const auto parameter = isParameterChangeMsg(msg);
  const auto change = parseParameterChange(msg);
  if (change) {
    fuzz::check(parameter == change->parameter, "the decoder agrees with the recogniser");
    if (!std::holds_alternative<WavePeakData>(change->data)) {
      fuzz::check(buildParameterChange(*change) == msg, "a decoded change builds its message");
    } else {
      const auto& peaks = std::get<WavePeakData>(change->data);
      fuzz::check(peaks.waves.size() == (msg.size() == 17 ? 2u : 4u), "one sample per channel of the message");
    }
  } else if (parameter) {
    fuzz::check(*parameter == Parameter::keepAlive, "only the keep-alive is recognised and not decoded");
  }
  return 0;
}
