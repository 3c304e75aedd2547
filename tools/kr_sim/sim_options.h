#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace mix {

enum class SimModel { kr7, kr9 };
enum class SimBackend { jack, alsa };

// A sequencer port as aconnect names it, "CLIENT:PORT" (or "CLIENT.PORT"
// with a port number): the client by number or by name, which the
// sequencer matches by prefix; the port by number or, unlike aconnect, by
// its exact name.
struct SeqPortAddress {
  std::string client;
  std::variant<int, std::string> port;

  bool operator==(const SeqPortAddress&) const = default;
};

// None when the text is not such an address.
std::optional<SeqPortAddress> parseSeqPortAddress(const std::string& text);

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
  // ALSA only: play the device's side of a link that exists already
  // (such as a USB MIDI gadget's) rather than on ports of its own: a rawmidi
  // device, or another client's sequencer port. At most one is set.
  std::optional<std::string> rawMidi;
  std::optional<SeqPortAddress> attachPort;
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
