#include "plugins/device_link/system/midi_system_factory.h"

#include <cstdlib>

#include "plugins/device_link/system/empty_midi_system.h"
#include "plugins/device_link/system/midi_backend_table.h"

namespace mix {

namespace {

std::optional<std::string_view> requestedBackend() {
  if (const char* value = std::getenv(MidiSystemFactory::environmentVariable); value && *value) return value;
  return std::nullopt;
}

// The backend a request names, or none.
MidiBackend named(std::optional<std::string_view> requested) {
  const MidiBackendRow* row = requested ? midiBackendNamed(*requested) : nullptr;
  return row ? row->backend : MidiBackend::none;
}

// Every row's open begun ahead, one after the other.
void whenEachOpenedAhead(std::span<const MidiBackendRow> rows, std::function<void()> then) {
  while (!rows.empty() && !rows.front().whenOpenedAhead) rows = rows.subspan(1);
  if (rows.empty()) return then();
  rows.front().whenOpenedAhead(
      [rest = rows.subspan(1), then = std::move(then)]() mutable { whenEachOpenedAhead(rest, std::move(then)); });
}

}  // namespace

MidiBackend MidiSystemFactory::choose(std::optional<std::string_view> requested,
                                      const std::vector<std::function<bool()>>& answers) {
  if (const MidiBackend backend = named(requested); backend != MidiBackend::none) return backend;
  const std::span<const MidiBackendRow> rows = midiBackends();
  for (std::size_t i = 0; i < rows.size() && i < answers.size(); ++i)
    if (answers[i]()) return rows[i].backend;
  return MidiBackend::none;
}

MidiServices MidiServices::ofThisMachine() {
  // The probe's client is gone again before the real one opens.
  MidiServices services;
  for (const MidiBackendRow& row : midiBackends())
    services.candidates.push_back({row.backend, [&row] { return row.answers(MidiSystemFactory::clientName); }, row.create});
  return services;
}

MidiBackend MidiSystemFactory::chooseForThisMachine() {
  std::vector<std::function<bool()>> answers;
  for (MidiServiceCandidate& candidate : MidiServices::ofThisMachine().candidates) answers.push_back(std::move(candidate.answers));
  return choose(requestedBackend(), answers);
}

MidiBackend MidiSystemFactory::requested() {
  return named(requestedBackend());
}

std::unique_ptr<MidiSystem> MidiSystemFactory::create(MidiBackend backend) {
  if (const MidiBackendRow* row = midiBackendRow(backend)) return row->create();
  return std::make_unique<EmptyMidiSystem>();
}

std::unique_ptr<MidiSystem> MidiSystemFactory::create(std::optional<std::string_view> requested,
                                                      MidiServices services) {
  std::vector<MidiServiceCandidate> candidates;
  // The same rule as choose(): a request names the one service to wait for.
  const MidiBackend one = named(requested);
  for (MidiServiceCandidate& candidate : services.candidates)
    if (one == MidiBackend::none || candidate.backend == one) candidates.push_back(std::move(candidate));
  return std::make_unique<HandOverMidiSystem>(std::move(candidates));
}

std::unique_ptr<MidiSystem> MidiSystemFactory::create() {
  MidiServices services = MidiServices::ofThisMachine();
  // A layer whose own open fails at once without its service (JACK's) needs
  // no probe client before it: that open is the test, and a probe would only
  // double the cost of every start (each open is a round of messages with
  // the server, some 20 ms).
  for (MidiServiceCandidate& candidate : services.candidates)
    if (midiBackendRow(candidate.backend)->openIsTheProbe) candidate.answers = [] { return true; };
  return create(requestedBackend(), std::move(services));
}

void MidiSystemFactory::openAhead() {
  const MidiBackendRow* row = midiBackendRow(requested());
  if (row && row->openAhead) row->openAhead(clientName, inputPortName, outputPortName);
}

void MidiSystemFactory::whenOpenedAhead(std::function<void()> then) { whenEachOpenedAhead(midiBackends(), std::move(then)); }

}  // namespace mix
