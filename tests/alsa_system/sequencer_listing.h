#pragma once

#include <optional>
#include <string>
#include <vector>

namespace mix::test {

// One port of the running ALSA sequencer, as a test picks what it plays
// against.
struct SequencerPort {
  int client = 0;
  int port = 0;
  std::string clientName;
  std::string portName;
  bool kernelClient = false;
  int card = -1;  // of a kernel client that belongs to a sound card
  unsigned capabilities = 0;
};

// Every port of every client but the system's; empty when the sequencer
// does not open. Uses a client of its own, closed again before returning.
std::vector<SequencerPort> sequencerPorts();

// The port of the client called `clientName` that is called `portName`,
// the most recently opened such client if there are several.
std::optional<SequencerPort> findSequencerPort(const std::string& clientName, const std::string& portName);

}  // namespace mix::test
