#include "plugins/device_link/system/midi_service_probe.h"

#include "plugins/device_link/system/midi_backend_table.h"
#include "plugins/device_link/system/midi_system_factory.h"

namespace mix {

namespace {

// A name of its own, so that the probe is not mistaken for the program's
// client in a service's list.
constexpr const char* probeClientName = "AppMidiStatusProbe";

std::vector<MidiServiceProbe::Ask> askEachRow() {
  std::vector<MidiServiceProbe::Ask> asks;
  for (const MidiBackendRow& row : midiBackends()) asks.push_back([&row] { return row.status(probeClientName); });
  return asks;
}

}  // namespace

MidiServiceProbe::MidiServiceProbe() : MidiServiceProbe(askEachRow(), MidiSystemFactory::requested()) {}

MidiServiceProbe::MidiServiceProbe(std::vector<Ask> asks, MidiBackend requested)
    : asks_(std::move(asks)), requested_(requested) {}

MidiServiceReport MidiServiceProbe::read(MidiBackend inUse, std::optional<bool> inUseAnswers) const {
  MidiServiceReport report{midiBackendName(inUse),
                           requested_ == MidiBackend::none ? "auto" : midiBackendName(requested_),
                           {}};
  const std::span<const MidiBackendRow> rows = midiBackends();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const MidiBackendRow& row = rows[i];
    const bool mayAsk = i < asks_.size() && asks_[i];
    // Another service in use or requested: this one's answer would not
    // change what the line says.
    const bool matters = (inUse == MidiBackend::none || inUse == row.backend) &&
                         (requested_ == MidiBackend::none || requested_ == row.backend);
    MidiServiceState state{"unknown", {}};
    if (row.askedAlways) {
      if (mayAsk) state = asks_[i]();
    } else if (inUse == row.backend && inUseAnswers && row.silentState) {
      state.state = *inUseAnswers ? "ready" : row.silentState;
    } else if (matters && mayAsk) {
      state = asks_[i]();
    }
    report.services.push_back({row.name, std::move(state.state), std::move(state.detail)});
  }
  return report;
}

}  // namespace mix
