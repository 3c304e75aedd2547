/*
 * Requests all of the interface's settings through the message service, which handles time-outs
 * and retries, and publishes the dump that answers on a subject of its own before the requester
 * gets it.
 */
#include "app_core/providers/parameter/global_setting_dump_service.h"

#include <memory>

#include "runtime/debug_log.h"

namespace mix {

namespace {

// A message that does not parse as a dump gives none, so the request goes on waiting for the next
// message or the time-out.
std::optional<GlobalSettingDump> handleResponse(const std::vector<int>& message) {
  auto dump = parseGlobalSettingDump(message);
  if (dump) debugLog("Receive global setting dump: " + formatBytes(message));
  return dump;
}

}  // namespace

const Provider<GlobalSettingDumpService> GlobalSettingDumpService::provider{
    [](Container& c) { return std::make_unique<GlobalSettingDumpService>(c.read(MidiMessageService::provider)); }};

GlobalSettingDumpService::GlobalSettingDumpService(MidiMessageService& messages) : messages_(messages) {}

Stream<GlobalSettingDump> GlobalSettingDumpService::sendRequest() {
  auto* self = this;
  return messages_.sendRequest<GlobalSettingDump>(buildGlobalSettingDumpRequest(), handleResponse)
      .map([self](const GlobalSettingDump& dump) {
        self->onReceiveDump_.add(dump);
        return dump;
      });
}

}  // namespace mix
