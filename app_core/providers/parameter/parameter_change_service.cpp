/*
 * Translates between complete System Exclusive messages and parameter changes, over one message
 * service for both directions. Incoming messages that do not parse as a parameter change are
 * passed over without an error, since other kinds of message arrive on the same stream.
 */
#include "app_core/providers/parameter/parameter_change_service.h"

#include <memory>

#include "runtime/debug_log.h"

namespace mix {

const Provider<ParameterChangeService> ParameterChangeService::provider{
    [](Container& c) { return std::make_unique<ParameterChangeService>(c.read(MidiMessageService::provider)); }};

ParameterChangeService::ParameterChangeService(MidiMessageService& messages) : messages_(messages) {
  received_ = messages_.messages().listen(lifetime_.guard([this](const std::vector<int>& message) {
    if (auto change = handleMessage(message)) onParameterChange_.add(std::move(*change));
  }));
}

std::optional<ParameterChange> ParameterChangeService::handleMessage(const std::vector<int>& message) {
  auto change = parseParameterChange(message);
  // Peak data arrives continuously and would drown the log.
  if (change && !std::holds_alternative<WavePeakData>(change->data)) {
    // Verbose is asked first, so that the bytes are not formatted for a line nobody wants.
    if (DebugLog::verbose()) debugLog("Receive parameter change: " + formatBytes(message));
  }
  return change;
}

Future<Unit> ParameterChangeService::send(const ParameterChange& change) {
  return messages_.send(buildParameterChange(change));
}

}  // namespace mix
