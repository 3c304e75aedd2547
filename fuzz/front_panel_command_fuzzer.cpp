// kr-sim's reader of its standard input, on any line, for both models: it
// answers every line with a command (Invalid with a reason for a bad one),
// and what it accepts is within the model.

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "fuzz/fuzz_input.h"
#include "tools/kr_sim/front_panel_command.h"

using namespace mix;

namespace {

void checkCommand(const FrontPanelCommand::Kind& command, SimModel model) {
  const int channels = model == SimModel::kr9 ? 4 : 2;
  if (const auto* setChannel = std::get_if<FrontPanelCommand::SetChannel>(&command)) {
    fuzz::check(setChannel->channel >= 0 && setChannel->channel < channels, "a channel of the model");
    fuzz::check(setChannel->value >= 0 && setChannel->value <= 0x7F, "a setting value is a data byte");
  } else if (const auto* setCommon = std::get_if<FrontPanelCommand::SetCommon>(&command)) {
    fuzz::check(setCommon->value >= 0 && setCommon->value <= 0x7F, "a setting value is a data byte");
    fuzz::check(model == SimModel::kr9 || setCommon->setting != CommonSetting::headphoneBSelect,
                "only the KR-9 has a headphone B select");
  } else if (const auto* raw = std::get_if<FrontPanelCommand::Raw>(&command)) {
    for (int b : raw->bytes) fuzz::check(b >= 0 && b <= 0xFF, "raw bytes are bytes");
  } else if (const auto* invalid = std::get_if<FrontPanelCommand::Invalid>(&command)) {
    fuzz::check(!invalid->reason.empty(), "a refused line says why");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  for (const SimModel model : {SimModel::kr7, SimModel::kr9}) {
    const auto command = FrontPanelCommand::parse(line, model);
    checkCommand(command, model);
    fuzz::check(FrontPanelCommand::parse(line, model) == command, "reading is pure");
  }
  return 0;
}
