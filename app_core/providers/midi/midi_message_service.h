#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "app_core/providers/midi/midi_device_service.h"
#include "app_core/providers/midi/sys_ex_receiver.h"
#include "runtime/container.h"
#include "runtime/reactive/lifetime.h"
#include "runtime/reactive/subject.h"

namespace mix {

// Turns received packets into complete System Exclusive messages and offers
// request/response with a time-out per attempt and bounded retries.
class MidiMessageService {
public:
  static const Provider<MidiMessageService> provider;

  static constexpr Duration requestTimeout = std::chrono::seconds(1);
  static constexpr int requestRetries = 5;

  explicit MidiMessageService(MidiDeviceService& device);

  // Complete messages, F0 to F7; no replay.
  Stream<std::vector<int>> messages() const { return messages_.stream(); }

  Future<Unit> send(const std::vector<int>& bytes);

  // Cold: sends `request` when listened to and yields the first message for
  // which `handler` gives a value, then ends. Each attempt waits one second
  // and sends again; after the sixth failed attempt the stream yields the
  // six errors, oldest first, and ends.
  template <class T>
  Stream<T> sendRequest(std::vector<int> request, std::function<std::optional<T>(const std::vector<int>&)> handler) {
    MidiMessageService* self = this;
    auto attempt = Stream<std::vector<int>>::value(std::move(request))
                       .switchMap([self](const std::vector<int>& r) { return Stream<Unit>::fromFuture(self->send(r)); })
                       .switchMap([self](const Unit&) { return self->messages(); })
                       .mapNotNull(std::move(handler))
                       .first()
                       .timeout(requestTimeout);
    return attempt.retry(requestRetries);
  }

private:
  void handleMidiMessage(const MidiMessage& message);

  MidiDeviceService& device_;
  SysExReceiver receiver_;
  ForwardingSubject<std::vector<int>> messages_;
  Subscription received_, pairs_;
  Lifetime lifetime_;
};

}  // namespace mix
