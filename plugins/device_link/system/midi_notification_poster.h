#pragma once

#include <memory>
#include <mutex>

#include "plugins/device_link/system/midi_system.h"

namespace mix {

// Hands setup notifications from a system's own threads to the client's
// callback on the event loop. A notification still on its way when the
// client goes is dropped, so the callback never runs after clientDispose.
class MidiNotificationPoster {
public:
  void open(MidiNotifyCallback notify);
  void close();
  // Any thread.
  void post(MidiNotificationId id, std::uint64_t lostPackets = 0);

private:
  std::mutex mutex_;
  std::shared_ptr<MidiNotifyCallback> notify_;
};

}  // namespace mix
