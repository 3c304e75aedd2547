#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace mix {

enum class SimModel { kr7, kr9 };
enum class SimBackend { jack, alsa };

// How the simulator was asked to run; the defaults play a well-behaved
// KR-7.
struct SimOptions {
  // None: the app's own rule (ALSA when the sequencer opens, else JACK).
  std::optional<SimBackend> backend;
  SimModel model = SimModel::kr7;
  // None: the usual names ("<model> MIDI 2" on ALSA, "Mix Control out" and
  // "Mix Control in" on JACK).
  std::optional<std::string> portName;
  std::optional<std::string> destPortName;
  std::string firmware = "1.00";
  int peakRate = 50;  // peak messages per second; 0 sends none

  // Misbehaviour, for tests.
  bool identityReply = true;
  bool dumpReply = true;
  int deviceId = 0x00;
  std::optional<int> splitSize;  // bytes per packet
  std::optional<int> peaksStopAfterSeconds;

  bool operator==(const SimOptions&) const = default;
};

struct SimHelp {
  bool operator==(const SimHelp&) const = default;
};

struct SimOptionsError {
  std::string message;
  bool operator==(const SimOptionsError&) const = default;
};

using SimOptionsResult = std::variant<SimOptions, SimHelp, SimOptionsError>;

// The command line without the program name. Options take their value as
// the next argument or after "=".
SimOptionsResult parseSimOptions(const std::vector<std::string>& args);

std::string simHelpText();

// "KR-7" or "KR-9": the client name and the model in every port name.
std::string modelName(SimModel model);

}  // namespace mix
