// Any datagram as the OSC server receives it: liblo's codec reads it as
// messages or refuses it with a reason; each message read writes back and
// reads back the same; what a message asks is within the model (a value
// 0..127, a channel the model has, one of its settings) or refused with
// what was wrong, for both models.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <variant>

#include "fuzz/fuzz_input.h"
#include "launcher/osc/osc_codec.h"
#include "launcher/osc/osc_request.h"

using namespace mix;

namespace {

bool comparable(const OscMessage& m) {
  for (const OscArgument& a : m.arguments) {
    if (std::holds_alternative<OscOtherArgument>(a)) return false;
    if (const auto* f = std::get_if<float>(&a); f && std::isnan(*f)) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto messages = osc_codec::read({data, size});
  if (!messages) {
    fuzz::check(messages.error().code == osc_codec::malformed, "a refusal says the datagram is malformed");
    fuzz::check(!messages.error().message.empty(), "a refusal says why");
    return 0;
  }
  for (const OscMessage& m : messages.value()) {
    if (comparable(m) && m.address.find('\0') == std::string::npos) {
      const auto again = osc_codec::read(osc_codec::write(m));
      fuzz::check(again.ok() && again.value().size() == 1 && again.value()[0] == m, "a message reads back as written");
    }
    for (Target model : allTargets()) {
      const auto r = OscRequest::read(model, m);
      if (!r) {
        fuzz::check(r.error().code == OscRequest::refused && !r.error().message.empty(), "a refusal says what was wrong");
        continue;
      }
      const OscRequest& q = r.value();
      const bool onSetting = q.kind == OscRequest::Kind::set || q.kind == OscRequest::Kind::get;
      fuzz::check(onSetting == q.setting.has_value(), "a setting only where one is set or read");
      if (onSetting) {
        fuzz::check(ModelSetting::find(model, q.setting->name(), q.channel).ok(), "a setting the model has, at its channel");
      }
      if (q.kind == OscRequest::Kind::set) fuzz::check(q.value >= 0 && q.value <= 127, "a value the bus would take");
      if (q.port) fuzz::check(*q.port >= 1 && *q.port <= 65535, "a port");
    }
  }
  return 0;
}
