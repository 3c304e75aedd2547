/*
 * Two test doubles append what a delegate callback hands them to a vector, and tests read it back
 * as a copy. Callbacks and readers take the same mutex, so a test may look while another thread is
 * still delivering.
 */
#pragma once

#include <mutex>
#include <utility>
#include <vector>

#include "plugins/device_link/midi_device_manager.h"

namespace mix::device_link::test {

// Remembers every packet handed to it, from whichever thread.
class RecordingMessageDelegate : public MIDIMessageDelegate {
public:
  using Received = std::pair<std::uint32_t, Bytes>;

  void onReceivedMIDIMessage(std::uint32_t id, Bytes message) override {
    std::lock_guard lock(mutex_);
    received_.emplace_back(id, std::move(message));
  }
  std::vector<Received> received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }
  void onLostMIDIInput(std::uint64_t packets) override {
    std::lock_guard lock(mutex_);
    // One entry per call rather than a running sum, so a test can check how often a loss was
    // reported as well as how much.
    lost_.push_back(packets);
  }
  std::vector<std::uint64_t> lost() const {
    std::lock_guard lock(mutex_);
    return lost_;
  }

private:
  // Mutable because the const readers lock it too.
  mutable std::mutex mutex_;
  std::vector<Received> received_;
  std::vector<std::uint64_t> lost_;
};

class RecordingNotificationDelegate : public MIDINotificationDelegate {
public:
  void onReceivedMIDINotification(MIDINotificationEvent event) override {
    std::lock_guard lock(mutex_);
    events_.push_back(event);
  }
  std::vector<MIDINotificationEvent> events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

private:
  mutable std::mutex mutex_;
  std::vector<MIDINotificationEvent> events_;
};

}  // namespace mix::device_link::test
