// Global setting dumps on any list of ints: the recogniser and the decoder
// agree, and a decoded dump holds one setting per setting byte, each under
// its own key.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "app_core/models/global_setting_dump.h"
#include "app_core/models/parameter_change.h"
#include "fuzz/fuzz_input.h"

using namespace mix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const MidiBytes msg = fuzz::intsFrom({data, size});

  const bool dump = isGlobalSettingDumpMsg(msg);
  const auto parsed = parseGlobalSettingDump(msg);
  fuzz::check(parsed.has_value() == dump, "the decoder agrees with the recogniser");
  fuzz::check(!(dump && isParameterChangeMsg(msg)), "no message is both a dump and a parameter change");
  if (parsed) {
    const auto& settings = parsed->settings();
    fuzz::check(settings.size() + 8 == msg.size(), "one setting per setting byte");
    std::set<std::string> keys;
    for (std::size_t i = 0; i < settings.size(); ++i) {
      fuzz::check(keys.insert(settings[i].first).second, "keys are unique");
      fuzz::check(settings[i].second == msg[7 + i], "values are taken as they are, in order");
    }
    fuzz::check(*parsed == *parsed, "a dump equals itself");
  }
  return 0;
}
