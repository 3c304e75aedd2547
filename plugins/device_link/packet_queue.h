#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "plugins/device_link/system/common/midi_pacing.h"
#include "runtime/channels/value.h"
#include "runtime/scheduling/scheduler.h"

namespace mix::device_link {

// What waits between the MIDI service's receiving thread (ALSA's receive
// thread; on JACK a task of the loop itself) and the event loop's takes.
// A real interface sends a few hundred short packets a second; the bounds
// are far above that and only a flood, or a loop that has stopped, reaches
// them. Then the oldest packets give way, whole: the plug-in knows no
// protocol, and the app side already drops a message that lost a piece.
//
// While packets keep coming, takes are held off: a take that follows the
// one before it closely (a stream of peak data) starts a hold of holdTime,
// during which pushes arrange no take; the hold's end takes what came
// meanwhile, if anything, and holds again. So a stream wakes the loop about
// once a hold rather than once per packet or per JACK cycle, and a packet
// waits at most holdTime for its take. The first packet after a quiet
// spell is taken at once, and so is one that follows a lone packet (a
// reply after a reply). On JACK the client wakes the loop for what it
// receives paced the same way (JackWakePacer), so takes come a hold apart
// and rarely start a hold here. Holds exist only between holdTakes() and
// stopHolding(); before, every take is arranged at once.
//
// An answer to a message the program sent is what the loop waits for, and
// is never held: a send (awaitReply()) ends a hold in progress, and for
// replyTime after it takes start no hold, so that what comes meanwhile,
// the answer among it, is taken at once.
class PacketQueue {
public:
  static constexpr std::size_t maxPackets = 16384;
  static constexpr std::size_t maxBytes = 4 * 1024 * 1024;

  // The layer's pacing (MidiPacing), which the JACK client's wake-ups
  // follow too.
  static constexpr Duration holdTime = MidiPacing::holdTime;
  static constexpr Duration streamGap = MidiPacing::streamGap;
  static constexpr Duration replyTime = MidiPacing::replyTime;

  struct Packet {
    std::uint32_t source = 0;
    Bytes bytes;
  };

  struct Batch {
    std::vector<Packet> packets;  // oldest first
    // Packets that gave way since the last take, here or (lose()) before
    // they reached the queue.
    std::uint64_t dropped = 0;
    // Whether anything received was lost since the last take: packets
    // that gave way, or a loss that could not be counted.
    bool lost = false;
  };

  PacketQueue();
  ~PacketQueue();
  PacketQueue(const PacketQueue&) = delete;
  PacketQueue& operator=(const PacketQueue&) = delete;

  // Any thread. True when no take is due yet and none is held off: the
  // caller then arranges one, so that one task of the loop carries
  // everything that piles up meanwhile. Once the queue has grown to what
  // comes between two takes it allocates nothing.
  bool push(std::uint32_t source, Bytes bytes);
  // Any thread. Received data was lost before it reached the queue:
  // `packets` of them, or an unknown number with 0. The next take tells,
  // older than every packet that waits; the return is push()'s.
  bool lose(std::uint64_t packets);

  // Everything waiting; a push after this arranges the next take, unless
  // the take starts a hold. Event loop.
  Batch take();
  // The same into `into`, whose packets are replaced: a batch kept from
  // take to take keeps its room, and the take allocates nothing.
  void take(Batch& into);

  // Forgets what waits, without counting it as dropped: a packet that no
  // listener will see is lost like one that came while nobody listened.
  // Gives the packets that gave way since the last take.
  std::uint64_t clear();

  // Event loop. From now on takes may start holds on `loop`; when a hold
  // ends with packets waiting, `arrange` is called on the loop to arrange
  // their take, as the caller of a push that returned true would.
  void holdTakes(Scheduler& loop, std::function<void()> arrange);
  // Event loop. Takes are arranged at once again; a hold in progress ends
  // without a take (what waits is the caller's to clear or take).
  void stopHolding();

  // Event loop, when a message has gone out: a hold in progress ends, and
  // what waits is taken at once (through `arrange`); takes start no hold
  // for replyTime. Does nothing while holds are off.
  void awaitReply();

private:
  struct State;

  // Shared with the hold's timer, which may outlive the queue.
  std::shared_ptr<State> state_;
};

}  // namespace mix::device_link
