#pragma once

#include "plugins/device_link/system/common/midi_system.h"

namespace mix {

// The MIDI service of a machine that has none: the client and its ports
// exist, the lists are empty, and every connect and send is refused. The
// app then simply finds no interface.
class EmptyMidiSystem : public MidiSystem {
public:
  MidiStatus clientCreate(const std::string& name, MidiNotifyCallback notify, MidiClientRef& client) override;
  MidiStatus inputPortCreate(MidiClientRef client, const std::string& name, MidiReadCallback read,
                             MidiPortRef& port) override;
  MidiStatus outputPortCreate(MidiClientRef client, const std::string& name, MidiPortRef& port) override;
  std::size_t numberOfSources() override { return 0; }
  MidiEndpointRef source(std::size_t) override { return 0; }
  std::size_t numberOfDestinations() override { return 0; }
  MidiEndpointRef destination(std::size_t) override { return 0; }
  MidiStatus stringProperty(MidiObjectRef, MidiProperty, std::string&) override { return kMidiObjectNotFound; }
  MidiStatus portConnectSource(MidiPortRef, MidiEndpointRef, MidiConnectionRef) override {
    return kMidiUnknownEndpoint;
  }
  MidiStatus portDisconnectSource(MidiPortRef, MidiEndpointRef) override { return kMidiNoConnection; }
  MidiStatus portConnectDestination(MidiPortRef, MidiEndpointRef) override { return kMidiUnknownEndpoint; }
  MidiStatus portDisconnectDestination(MidiPortRef, MidiEndpointRef) override { return kMidiNoConnection; }
  MidiStatus send(MidiPortRef, MidiEndpointRef, const MidiPacketList&) override { return kMidiUnknownEndpoint; }
  MidiStatus portDispose(MidiPortRef port) override;
  MidiStatus clientDispose(MidiClientRef client) override;

private:
  MidiClientRef client_ = 0;
  MidiPortRef lastPort_ = 0;
};

}  // namespace mix
