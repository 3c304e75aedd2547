#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "plugins/device_link/system/common/midi_notification_poster.h"
#include "runtime/scheduling/virtual_scheduler.h"

namespace mix {
namespace {

class MidiNotificationPosterTest : public ::testing::Test {
protected:
  MidiNotifyCallback recorder() {
    return [this](const MidiSetupNotification& n) { received.push_back(n.messageID); };
  }

  // Declared before the poster, so it is built first and destroyed last.
  VirtualScheduler scheduler;
  MidiNotificationPoster poster;
  std::vector<MidiNotificationId> received;
};

TEST_F(MidiNotificationPosterTest, APostFromAnotherThreadRunsOnTheLoopInOrder) {
  poster.open(recorder());
  std::thread other([&] {
    poster.post(MidiNotificationId::objectAdded);
    poster.post(MidiNotificationId::objectRemoved);
  });
  // Both posts have returned after the join, so an empty list proves that posting alone calls
  // nothing.
  other.join();
  EXPECT_TRUE(received.empty());

  scheduler.runUntilIdle();
  EXPECT_EQ(received, (std::vector{MidiNotificationId::objectAdded, MidiNotificationId::objectRemoved}));
}

// The client is gone once clientDispose returns: what was on its way is
// dropped, and nothing is posted for it any more.
TEST_F(MidiNotificationPosterTest, NothingReachesAClosedClientNotEvenWhatWasPostedBefore) {
  poster.post(MidiNotificationId::objectAdded);
  EXPECT_EQ(scheduler.pendingCount(), 0u);

  poster.open(recorder());
  poster.post(MidiNotificationId::objectAdded);
  poster.close();
  poster.post(MidiNotificationId::objectRemoved);
  scheduler.runUntilIdle();
  EXPECT_TRUE(received.empty());

  // Closing is not final: the same poster opens again, and none of the three earlier posts turns
  // up late.
  poster.open(recorder());
  poster.post(MidiNotificationId::ioError);
  scheduler.runUntilIdle();
  EXPECT_EQ(received, std::vector{MidiNotificationId::ioError});
}

// The threads that post (ALSA's receive thread, JACK's notification
// thread) outlive the loop at the program's exit: what they post once the
// loop it was opened on has gone reaches no loop, neither that one nor the
// one current by then.
TEST_F(MidiNotificationPosterTest, APostAfterItsLoopHasGoneGoesNowhere) {
  auto first = std::make_unique<VirtualScheduler>();
  poster.open(recorder());
  first.reset();
  std::thread other([&] { poster.post(MidiNotificationId::objectAdded); });
  other.join();
  scheduler.runUntilIdle();
  EXPECT_TRUE(received.empty());
  EXPECT_EQ(scheduler.pendingCount(), 0u);
}

}  // namespace
}  // namespace mix
