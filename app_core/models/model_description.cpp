/*
 * Holds one constant row per model and answers questions about a row from its settings list. The
 * rows only view the arrays above them, so those need static lifetime. The dump parser relies on
 * both the order of a list and the number of values it yields.
 */
#include "app_core/models/model_description.h"

#include <algorithm>
#include <array>

namespace mix {

namespace {

// Order fixes where each dump value is read: moving loopbackSw from sixth place would shift the
// keys of its neighbours too.
constexpr std::array<MixerSetting, 7> twoChannelSettings{
    CommonSetting::musicStreamingSw,   ChannelSetting::directMonitorLevel, ChannelSetting::directMonitorPan,
    ChannelSetting::streamingLevel,    ChannelSetting::streamingPan,       CommonSetting::loopbackSw,
    ChannelSetting::magnification,
};
// The second headphone output's source comes with the four-channel model.
constexpr std::array<MixerSetting, 8> fourChannelSettings{
    CommonSetting::musicStreamingSw, ChannelSetting::directMonitorLevel, ChannelSetting::directMonitorPan,
    ChannelSetting::streamingLevel,  ChannelSetting::streamingPan,       CommonSetting::loopbackSw,
    CommonSetting::headphoneBSelect, ChannelSetting::magnification,
};

// On Linux the kernel's USB MIDI driver names the ports after the card and
// the port number, so the mix-control port is the one ending in "MIDI 2".
#if defined(__linux__)
constexpr std::array<std::string_view, 4> inputKeywords{"Reserved Port", "Mix Control", "MIDIIN2", "MIDI 2"};
constexpr std::array<std::string_view, 4> outputKeywords{"Reserved Port", "Mix Control", "MIDIOUT2", "MIDI 2"};
#else
constexpr std::array<std::string_view, 3> inputKeywords{"Reserved Port", "Mix Control", "MIDIIN2"};
constexpr std::array<std::string_view, 3> outputKeywords{"Reserved Port", "Mix Control", "MIDIOUT2"};
#endif

// Fields are filled by position, in the order the struct declares them.
const std::array<ModelDescription, 2> models{{
    {"p614", "kr7", "KR-7", "OSTREL KR-7 Mix Control", 0x08, 2, twoChannelSettings, 177,
     "assets/images/product_name_p614.png", inputKeywords, outputKeywords},
    {"p615", "kr9", "KR-9", "OSTREL KR-9 Mix Control", 0x09, 4, fourChannelSettings, 281,
     "assets/images/product_name_p615.png", inputKeywords, outputKeywords},
}};

}  // namespace

bool ModelDescription::has(CommonSetting setting) const {
  // Wrapping the setting makes the comparison include its kind: CommonSetting::loopbackSw and
  // ChannelSetting::directMonitorPan both have index 1 but stay unequal.
  return std::find(settings.begin(), settings.end(), MixerSetting{setting}) != settings.end();
}

bool ModelDescription::has(ChannelSetting setting) const {
  return std::find(settings.begin(), settings.end(), MixerSetting{setting}) != settings.end();
}

// Two-channel model: 2 common + 5 x 2 = 12; four-channel: 3 + 5 x 4 = 23. The totals must stay
// different, because a dump's model is found by this number alone.
int ModelDescription::dumpValueCount() const {
  int count = 0;
  for (const MixerSetting& s : settings) count += std::holds_alternative<ChannelSetting>(s) ? channels : 1;
  return count;
}

std::span<const ModelDescription> modelDescriptions() { return models; }

}  // namespace mix
