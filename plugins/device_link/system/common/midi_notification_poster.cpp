/*
 * Carries a notification from the posting thread to the loop that open() ran on. The mutex guards
 * the two pointers only; the callback itself runs later, without it.
 */
#include "plugins/device_link/system/common/midi_notification_poster.h"

#include "runtime/scheduling/scheduler.h"

namespace mix {

void MidiNotificationPoster::open(MidiNotifyCallback notify) {
  std::lock_guard lock(mutex_);
  notify_ = std::make_shared<MidiNotifyCallback>(std::move(notify));
  loop_ = Scheduler::current().mailbox();
}

void MidiNotificationPoster::close() {
  std::lock_guard lock(mutex_);
  notify_.reset();
}

void MidiNotificationPoster::post(MidiNotificationId id, std::uint64_t lostPackets) {
  std::weak_ptr<MidiNotifyCallback> weak;
  std::shared_ptr<LoopMailbox> loop;
  {
    std::lock_guard lock(mutex_);
    weak = notify_;
    loop = loop_;
  }
  if (weak.expired() || !loop) return;
  // The task holds only a weak reference, so close() releases the callback and queued tasks then
  // find nothing to lock.
  loop->post([weak, id, lostPackets] {
    if (auto notify = weak.lock()) (*notify)(MidiSetupNotification{id, lostPackets});
  });
}

}  // namespace mix
