#include "plugins/device_link/packet_queue.h"

#include <iterator>
#include <optional>
#include <utility>

namespace mix::device_link {

struct PacketQueue::State {
  // A hold's end; what came meanwhile is taken at once.
  void endHold(std::uint64_t which);

  std::mutex mutex;
  // packets[head..] wait, oldest first; those before head gave way. The
  // vector keeps its room from take to take.
  std::vector<Packet> packets;
  std::size_t head = 0;
  std::size_t bytes = 0;
  std::uint64_t dropped = 0;
  bool lost = false;
  bool takeDue = false;
  bool holding = false;
  // Counts the holds, so that the end of one that was stopped does nothing.
  std::uint64_t hold = 0;
  // The take due was arranged by a hold's end: packets kept coming.
  bool dueAfterHold = false;
  // While holds are on. Written under the lock, on the event loop only;
  // `arrange` is called there, outside the lock.
  Scheduler* loop = nullptr;
  std::function<void()> arrange;
  std::optional<Duration> lastTake;
  // When the last message went out, while holds are on.
  std::optional<Duration> lastSend;
};

void PacketQueue::State::endHold(std::uint64_t which) {
  {
    std::lock_guard lock(mutex);
    if (!holding || which != hold) return;
    holding = false;
    // Nothing came: the next packet is taken at once again.
    if (takeDue || (head == packets.size() && dropped == 0 && !lost)) return;
    takeDue = true;
    dueAfterHold = true;
  }
  if (arrange) arrange();
}

PacketQueue::PacketQueue() : state_(std::make_shared<State>()) {}

PacketQueue::~PacketQueue() = default;

bool PacketQueue::push(std::uint32_t source, Bytes bytes) {
  State& s = *state_;
  std::lock_guard lock(s.mutex);
  const std::size_t size = bytes.size();
  if (size > maxBytes) {
    // Larger than everything the queue may hold: it gives way itself.
    ++s.dropped;
  } else {
    while (s.packets.size() - s.head >= maxPackets || s.bytes + size > maxBytes) {
      s.bytes -= s.packets[s.head].bytes.size();
      s.packets[s.head].bytes = Bytes();
      ++s.head;
      ++s.dropped;
    }
    if (s.head * 2 > s.packets.size()) {
      // Those that gave way make room, half the vector at a time.
      s.packets.erase(s.packets.begin(), s.packets.begin() + static_cast<std::ptrdiff_t>(s.head));
      s.head = 0;
    }
    s.bytes += size;
    s.packets.push_back({source, std::move(bytes)});
  }
  if (s.takeDue || s.holding) return false;
  s.takeDue = true;
  return true;
}

bool PacketQueue::lose(std::uint64_t packets) {
  State& s = *state_;
  std::lock_guard lock(s.mutex);
  s.dropped += packets;
  s.lost = true;
  if (s.takeDue || s.holding) return false;
  s.takeDue = true;
  return true;
}

PacketQueue::Batch PacketQueue::take() {
  Batch batch;
  take(batch);
  return batch;
}

void PacketQueue::take(Batch& batch) {
  State& s = *state_;
  Scheduler* loop = nullptr;
  std::uint64_t hold = 0;
  {
    std::lock_guard lock(s.mutex);
    const auto first = s.packets.begin() + static_cast<std::ptrdiff_t>(s.head);
    batch.packets.assign(std::make_move_iterator(first), std::make_move_iterator(s.packets.end()));
    batch.dropped = std::exchange(s.dropped, 0);
    batch.lost = std::exchange(s.lost, false) || batch.dropped > 0;
    s.packets.clear();
    s.head = 0;
    s.bytes = 0;
    s.takeDue = false;
    const bool afterHold = std::exchange(s.dueAfterHold, false);
    if (s.loop && !s.holding && !batch.packets.empty()) {
      const Duration now = s.loop->now();
      const Duration gap = s.lastTake ? now - *s.lastTake : streamGap;
      s.lastTake = now;
      const bool replyDue = s.lastSend && now - *s.lastSend < replyTime;
      // Takes in the same millisecond are one arrival that the hand-over
      // split, not a stream.
      if (!replyDue && (afterHold || (gap >= Duration(1) && gap < streamGap))) {
        s.holding = true;
        hold = ++s.hold;
        loop = s.loop;
      }
    }
  }
  // Pushes meanwhile already wait for the hold's end.
  if (loop) {
    loop->startTimer(holdTime, [state = std::weak_ptr<State>(state_), hold] {
      if (auto held = state.lock()) held->endHold(hold);
    });
  }
}

std::uint64_t PacketQueue::clear() {
  State& s = *state_;
  std::lock_guard lock(s.mutex);
  s.packets.clear();
  s.head = 0;
  s.bytes = 0;
  s.takeDue = false;
  s.dueAfterHold = false;
  s.lost = false;
  return std::exchange(s.dropped, 0);
}

void PacketQueue::holdTakes(Scheduler& loop, std::function<void()> arrange) {
  State& s = *state_;
  std::lock_guard lock(s.mutex);
  s.loop = &loop;
  std::swap(s.arrange, arrange);
}

void PacketQueue::stopHolding() {
  State& s = *state_;
  std::function<void()> arrange;
  std::lock_guard lock(s.mutex);
  s.holding = false;
  ++s.hold;
  s.dueAfterHold = false;
  s.loop = nullptr;
  s.lastTake.reset();
  s.lastSend.reset();
  std::swap(s.arrange, arrange);
}

void PacketQueue::awaitReply() {
  State& s = *state_;
  {
    std::lock_guard lock(s.mutex);
    if (!s.loop) return;
    s.lastSend = s.loop->now();
    if (!s.holding) return;
    // The hold's timer finds a later hold, and does nothing.
    s.holding = false;
    ++s.hold;
    if (s.takeDue || (s.head == s.packets.size() && s.dropped == 0 && !s.lost)) return;
    s.takeDue = true;
  }
  if (s.arrange) s.arrange();
}

}  // namespace mix::device_link
