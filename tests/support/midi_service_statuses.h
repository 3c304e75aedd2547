#pragma once

#include <string>
#include <utility>

#include "device_link/midi_service_status.h"

namespace mix::test {

// A status of the two services, field by field as the app reads the
// plug-in's: "" for each field it does not know, and the sequencer node's
// group and owner where they are not "".
inline MidiServiceStatus serviceStatus(std::string service, std::string alsa, std::string group, std::string jack,
                                       std::string requested, std::string owner) {
  MidiServiceStatus status{std::move(service), std::move(requested), {}};
  if (!alsa.empty()) {
    MidiServiceStatus::Service sequencer{"alsa", std::move(alsa), {}};
    if (!group.empty()) sequencer.detail.emplace_back("group", std::move(group));
    if (!owner.empty()) sequencer.detail.emplace_back("owner", std::move(owner));
    status.services.push_back(std::move(sequencer));
  }
  if (!jack.empty()) status.services.push_back({"jack", std::move(jack), {}});
  return status;
}

}  // namespace mix::test
