#pragma once

#include <string>
#include <variant>
#include <vector>

#include "app_core/models/midi/sys_ex.h"
#include "app_core/models/parameter.h"
#include "tools/kr_sim/sim_options.h"

namespace mix {

// One line of the simulator's standard input, read as a press on the
// device's front panel or as an order to the simulator itself.
struct FrontPanelCommand {
  struct SetCommon {
    CommonSetting setting;
    int value;
    bool operator==(const SetCommon&) const = default;
  };
  struct SetChannel {
    ChannelSetting setting;
    int channel;
    int value;
    bool operator==(const SetChannel&) const = default;
  };
  struct Raw {
    MidiBytes bytes;
    bool operator==(const Raw&) const = default;
  };
  struct Pause {
    bool operator==(const Pause&) const = default;
  };
  struct Resume {
    bool operator==(const Resume&) const = default;
  };
  struct Show {
    bool operator==(const Show&) const = default;
  };
  struct Help {
    bool operator==(const Help&) const = default;
  };
  struct Quit {
    bool operator==(const Quit&) const = default;
  };
  struct Nothing {  // a blank line
    bool operator==(const Nothing&) const = default;
  };
  struct Invalid {
    std::string reason;
    bool operator==(const Invalid&) const = default;
  };

  using Kind = std::variant<SetCommon, SetChannel, Raw, Pause, Resume, Show, Help, Quit, Nothing, Invalid>;

  // Channels and settings are checked against the model being played.
  static Kind parse(const std::string& line, SimModel model);
};

}  // namespace mix
