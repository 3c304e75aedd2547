/*
 * Hands out port numbers counted up from a client numbered 1 and checks later calls against
 * client_ and lastPort_, with no device behind them.
 */
#include "plugins/device_link/system/empty_midi_system.h"

namespace mix {

MidiStatus EmptyMidiSystem::clientCreate(const std::string&, MidiNotifyCallback, MidiClientRef& client) {
  // Ports are numbered on from the client.
  client = client_ = lastPort_ = 1;
  return noErr;
}

MidiStatus EmptyMidiSystem::inputPortCreate(MidiClientRef client, const std::string&, MidiReadCallback,
                                            MidiPortRef& port) {
  // client_ is 0 before creation and after disposal, so without the test for 0 a null reference
  // would match it.
  if (client == 0 || client != client_) return kMidiInvalidClient;
  port = ++lastPort_;
  return noErr;
}

MidiStatus EmptyMidiSystem::outputPortCreate(MidiClientRef client, const std::string&, MidiPortRef& port) {
  if (client == 0 || client != client_) return kMidiInvalidClient;
  port = ++lastPort_;
  return noErr;
}

MidiStatus EmptyMidiSystem::portDispose(MidiPortRef port) {
  // With client 1 and two ports, 2 and 3 pass while 1 and 4 are refused.
  return port > client_ && port <= lastPort_ ? noErr : kMidiInvalidPort;
}

MidiStatus EmptyMidiSystem::clientDispose(MidiClientRef client) {
  if (client == 0 || client != client_) return kMidiInvalidClient;
  client_ = 0;
  return noErr;
}

}  // namespace mix
