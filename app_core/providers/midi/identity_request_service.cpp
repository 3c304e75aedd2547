#include "app_core/providers/midi/identity_request_service.h"

#include <memory>

#include "app_core/models/midi/app_sys_ex.h"
#include "runtime/debug_log.h"

namespace mix {

namespace {

// Anything that is not the interface's identity reply, a garbled version
// among them, is passed over: the request waits on for the real one.
std::optional<IdentityReply> handleResponse(const std::vector<int>& message) {
  auto reply = AppSysEx::checkIdentityReply(message);
  if (reply) debugLog("Receive identity reply: " + formatBytes(message));
  return reply;
}

}  // namespace

const Provider<IdentityRequestService> IdentityRequestService::provider{
    [](Container& c) { return std::make_unique<IdentityRequestService>(c.read(MidiMessageService::provider)); }};

IdentityRequestService::IdentityRequestService(MidiMessageService& messages) : messages_(messages) {}

Stream<IdentityReply> IdentityRequestService::send() {
  auto* self = this;
  return messages_.sendRequest<IdentityReply>(AppSysEx::buildIdentityRequest(), handleResponse)
      .map([self](const IdentityReply& reply) {
        self->onReply_.add(reply);
        return reply;
      });
}

}  // namespace mix
