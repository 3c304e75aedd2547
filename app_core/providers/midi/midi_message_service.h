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

  // Fails when the interface did not get the message (see
  // MidiDeviceService::sendMessage).
  Future<Unit> send(const std::vector<int>& bytes);

  // Cold: sends `request` when listened to and yields the first message for
  // which `handler` gives a value, then ends. Each attempt waits one second
  // and sends again; after the sixth failed attempt the stream yields the
  // six errors, oldest first, and ends.
  //
  // An attempt listens before it sends: the interface may answer before the
  // send's own completion has come back over the channel, and a reply that
  // came in between would be missed. A refused send is waited out as an
  // unanswered one, so that the attempts stay a second apart.
  template <class T>
  Stream<T> sendRequest(std::vector<int> request, std::function<std::optional<T>(const std::vector<int>&)> handler) {
    MidiMessageService* self = this;
    auto replies = messages().mapNotNull(std::move(handler)).first();
    auto attempt = Stream<T>([self, request = std::move(request), replies](Observer<T> down) {
                     Subscription listening = replies.subscribe(std::move(down));
                     self->send(request).then([](Unit) {}, [](Error) {});
                     return listening;
                   }).timeout(requestTimeout);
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
