#pragma once

#include <jack/jack.h>
#include <jack/ringbuffer.h>
#include <semaphore.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "plugins/device_link/system/jack/jack_wake_pacer.h"
#include "plugins/device_link/system/common/midi_drop_report.h"
#include "plugins/device_link/system/common/midi_event_ring.h"
#include "runtime/scheduling/scheduler.h"

namespace mix {

// One JACK client with a few MIDI ports, shared by the app's MIDI layer and
// the simulator. The process callback only moves bytes between the ports
// and two lock-free ring buffers; everything that may block or allocate
// happens on the callers' threads or on the thread that hands received
// events on, one at a time: a receive thread of the client's own, or, when
// the opener asks for it (OnLoop), the opener's event loop, which the
// process callback then wakes itself, paced by a JackWakePacer, so that no
// thread but the loop is woken for an event. It never starts a server.
// Events it accepted and then had to drop are counted and reported in the
// debug log from the receiving thread, never from the process callback.
// When the receiving thread falls behind, the oldest received events give
// way to the newest (MidiEventRing); an opener that reports such losses
// itself is told of them (onIncomingDropped) instead of the log.
class JackMidiClient {
public:
  static constexpr int maxPorts = 4;
  // The largest event one write ever takes (the records of the queue are
  // sized for it); the port buffer's own limit is usually lower.
  static constexpr std::size_t maxEventSize = 1024;

  // The receiving thread is the receive thread, or the event loop with
  // OnLoop.
  struct Handlers {
    // Receiving thread; one call per MIDI event, in arrival order.
    std::function<void(int slot, std::span<const std::uint8_t> bytes)> onEvent;
    // JACK's notification thread.
    std::function<void(jack_client_t* client, jack_port_id_t id, bool registered)> onPortRegistration;
    // JACK's notification thread: two ports were connected or disconnected.
    std::function<void(jack_client_t* client, jack_port_id_t a, jack_port_id_t b, bool connected)> onPortConnect;
    // Receiving thread, once, after the server has gone away.
    std::function<void()> onShutdown;
    // Receiving thread: how many received events gave way since the last
    // call, before the events that came after them are handed on. Without
    // it the drop report's lines count them.
    std::function<void(std::uint64_t count)> onIncomingDropped;
  };

  // Received events handed on as tasks of `loop` rather than on a receive
  // thread; the process callback rings the loop as `pacing` says. The
  // client is then made, and destroyed, on that loop, never from one of its
  // own handlers. Its destructor closes the JACK client before the wake-up
  // goes, so no callback rings a wake-up that is gone; what still waits in
  // the queue then is not handed on.
  struct OnLoop {
    Scheduler* loop = nullptr;
    JackWakePacer::Timing pacing;
  };

  // A port that openAhead() registers before the client is taken.
  struct PortSpec {
    std::string shortName;
    bool isInput = false;
  };

  // Null when no server answers, the name is taken (with exactName) or,
  // without OnLoop, the receive thread cannot start.
  static std::unique_ptr<JackMidiClient> open(const std::string& name, bool exactName, Handlers handlers);
  static std::unique_ptr<JackMidiClient> open(const std::string& name, bool exactName, Handlers handlers,
                                              const OnLoop& onLoop);
  // Whether a server answers; opens and closes a client of that name.
  static bool serverAnswers(const std::string& name);
  // Begins opening the client `name` on a thread of its own, and there
  // activates it and registers `ports`: each of those is a round of
  // messages with the server, which then runs beside whatever the caller
  // does next. The next open() takes that client, waiting for it if its
  // open is not over yet, and addPort() takes the ports registered ahead;
  // an open of another name, or of an exact name, closes it first and
  // opens its own. An early open that found no server leaves open() to ask
  // the server itself. Without an open() after it, the client is closed
  // when the process ends. One at a time: a second call before an open()
  // does nothing. What happens in the server before open() takes the
  // client is not reported to its handlers; the taker lists what is there.
  // When no thread can start, it says so in the debug log and leaves the
  // open to open().
  static void openAhead(const std::string& name, std::vector<PortSpec> ports = {});
  // Calls `then` once no open begun by openAhead() is under way any more,
  // so that the next open() does not wait: at once on the calling thread
  // when none is, else on the thread of that open, when it is over.
  static void whenOpenedAhead(std::function<void()> then);

  ~JackMidiClient();
  JackMidiClient(const JackMidiClient&) = delete;
  JackMidiClient& operator=(const JackMidiClient&) = delete;

  // False once the server has shut down; then no JACK function may be
  // called with handle() any more, and the client is to be closed before
  // anything else: until it is, no other client of the process opens (an
  // open refuses, as if no server answered), since libjack would free
  // every client of a process whose server went away as another opens.
  bool alive() const { return !shutdown_.load(std::memory_order_acquire); }
  jack_client_t* handle() const { return client_; }
  std::string name() const;

  // The calls below are made from one thread at a time.
  // A slot for the port, or -1.
  int addPort(const std::string& shortName, bool isInput);
  void removePort(int slot);
  jack_port_t* port(int slot) const;
  std::string portName(int slot) const;

  // Queues one event for the output port of `slot`; false when it does not
  // fit, is longer than eventLimit() (or, before that is known,
  // maxEventSize), or the server is gone.
  bool write(int slot, std::span<const std::uint8_t> bytes);
  // The longest event an empty MIDI port buffer of the current period
  // takes, as the process callback last measured it; 0 until a cycle has
  // run with an output port.
  std::size_t eventLimit() const;
  // Events accepted by write() or received, then dropped.
  MidiDropReport::Counts dropped() const;
  // Waits, at most `limit`, until every queued event has been handed to JACK
  // and a later cycle has cleared the port buffers that carried it: a
  // client that runs before this one in a cycle reads those buffers a cycle
  // late, so a port connected to it any sooner would hand it the last
  // cycle's events too.
  bool waitUntilSent(std::chrono::milliseconds limit) const;
  // Waits, at most `limit`, for `cycles` process cycles to begin, so that a
  // connection just made is in the graph that carries the next write.
  bool waitCycles(int cycles, std::chrono::milliseconds limit) const;

private:
  struct Slot {
    std::atomic<jack_port_t*> port{nullptr};
    std::atomic<bool> isInput{false};
    // Registered by openAhead() and not yet taken by addPort().
    bool ahead = false;
  };
  struct RecordHeader {
    std::uint32_t slot;
    std::uint32_t size;
  };

  JackMidiClient();

  // The client over `c` with its callbacks, activated, with its `ports`,
  // but no handlers and no receive thread yet; null (and `c` closed) on
  // failure.
  static std::unique_ptr<JackMidiClient> prepare(jack_client_t* c, const std::vector<PortSpec>& ports);
  // Hands events and notifications to `handlers` from now on, on the
  // receive thread or on the loop; false when the receive thread cannot
  // start.
  bool adopt(Handlers handlers, const OnLoop& onLoop);
  static std::unique_ptr<JackMidiClient> takeOpenedAhead(const std::string& name, bool exactName);

  static int process(jack_nframes_t frames, void* self);
  static void portRegistration(jack_port_id_t id, int registered, void* self);
  static void portConnect(jack_port_id_t a, jack_port_id_t b, int connected, void* self);
  static void shutdown(void* self);
  void receiveLoop();
  // On the loop, for each wake: what the receive loop does for each of its.
  void wokenOnLoop();
  // On the loop: a wake for drops held back, when they are due.
  void armDropReport();
  void drainReceived();
  void reportDrops(bool closing);
  // What the drop report's lines count: the incoming drops only when
  // nobody else reports them.
  MidiDropReport::Counts reportedDrops() const;

  // Set by adopt(); the port registration callback reads it under the lock.
  Handlers handlers_;
  std::mutex handlersMutex_;
  jack_client_t* client_ = nullptr;
  std::array<Slot, maxPorts> slots_;
  jack_ringbuffer_t* toJack_ = nullptr;
  std::unique_ptr<MidiEventRing> fromJack_;
  // The ring's drops handed to onIncomingDropped so far; the receiving
  // thread's.
  std::uint64_t incomingDropsHandedOn_ = 0;
  std::mutex writeMutex_;  // one producer at a time on toJack_
  sem_t received_;
  std::atomic<bool> shutdown_{false};
  // Set by the shutdown callback once it has counted this client among the
  // shut-down clients not yet closed, which no other open may meet.
  std::atomic<bool> countedDead_{false};
  std::atomic<bool> stop_{false};
  std::atomic<std::uint64_t> cycles_{0};
  // The count cycles_ reaches at the end of the last cycle that took events
  // from toJack_.
  std::atomic<std::uint64_t> lastWriteCycle_{0};
  std::atomic<std::uint64_t> droppedOutgoing_{0};
  std::atomic<std::size_t> eventLimit_{0};
  MidiDropReport dropReport_;  // the receiving thread's, then the destructor's
  std::thread receiver_;
  // With OnLoop: the loop, its wake-up (the process and shutdown callbacks
  // ring it once it is set) and the pacing of the process callback's rings.
  Scheduler* loop_ = nullptr;
  std::unique_ptr<LoopWake> wakeOwner_;
  std::atomic<LoopWake*> wake_{nullptr};
  JackWakePacer pacer_;
  Timer dropTimer_;
  bool dropTimerArmed_ = false;
  bool shutdownReported_ = false;
};

}  // namespace mix
