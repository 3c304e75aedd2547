#include "plugins/device_link/system/jack/jack_midi_client.h"

#include <jack/midiport.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <future>
#include <system_error>
#include <utility>
#include <vector>

#include "runtime/debug_log.h"
#include "runtime/thread_sanitizer.h"

#ifdef MIX_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

namespace mix {

namespace {

// libjack's ring buffer orders reader and writer with memory barriers that
// the race detector cannot see, the library not being built for it; these
// tell it about that order. Without the detector they are nothing.
// Likewise JACK runs the clients of a graph one after another and orders
// their use of the port buffers with its own semaphores; that matters when
// two clients share a process, as in the tests.
#ifdef MIX_THREAD_SANITIZER
void ringAcquire(jack_ringbuffer_t* ring) { __tsan_acquire(ring); }
void ringRelease(jack_ringbuffer_t* ring) { __tsan_release(ring); }
void bufferAcquire(void* buffer) { __tsan_acquire(buffer); }
void bufferRelease(void* buffer) { __tsan_release(buffer); }
#else
void ringAcquire(jack_ringbuffer_t*) {}
void ringRelease(jack_ringbuffer_t*) {}
void bufferAcquire(void*) {}
void bufferRelease(void*) {}
#endif

constexpr std::size_t ringSize = 1 << 16;
// Received events, in words: a peak-data message (17 bytes from the KR-7,
// more from the KR-9) takes four or five, so this holds 3 000 to 4 000 of
// them, several seconds of peak data.
constexpr std::size_t receivedWords = 1 << 14;

// The pacer's clock: CLOCK_MONOTONIC, read without a system call (vDSO),
// and without any state of libjack's.
std::int64_t microsNow() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// libjack reports every failed connection attempt on standard error; this
// layer answers with status codes instead.
void silent(const char*) {}

void quietLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    jack_set_error_function(silent);
    jack_set_info_function(silent);
  });
}

// Clients of this process whose server has shut down and that are not
// closed yet. libjack, asked to open a client while its server is gone,
// frees every client the process still holds, and the later close of one
// of those then crashes: no client opens while one of ours waits to be
// closed.
std::atomic<int> unclosedDead{0};

jack_client_t* openClient(const std::string& name, bool exactName) {
  if (unclosedDead.load(std::memory_order_acquire) > 0) {
    debugLog("A JACK client of this program lost its server and is not closed yet: no other JACK client opens.");
    return nullptr;
  }
  quietLibrary();
  int options = JackNoStartServer;
  if (exactName) options |= JackUseExactName;
  jack_status_t status{};
  return jack_client_open(name.c_str(), static_cast<jack_options_t>(options), &status);
}

// The client of openAhead(), while it opens and until an open() takes it.
struct OpenedAhead {
  std::mutex mutex;
  std::string name;
  // The open's own thread, which the process's end waits for.
  std::future<void> thread;
  std::future<std::unique_ptr<JackMidiClient>> client;
  bool opening = false;
  // whenOpenedAhead()'s callers while it opens.
  std::vector<std::function<void()>> waiting;

  ~OpenedAhead() {
    if (thread.valid()) thread.wait();
  }
};

OpenedAhead& openedAhead() {
  static OpenedAhead ahead;
  return ahead;
}

}  // namespace

// The client opened ahead for this open, once its own open is over; null
// when there is none or it does not fit, and then it is closed before this
// open asks for its name (JACK would otherwise number this one).
std::unique_ptr<JackMidiClient> JackMidiClient::takeOpenedAhead(const std::string& name, bool exactName) {
  std::future<std::unique_ptr<JackMidiClient>> pending;
  std::string pendingName;
  {
    auto& ahead = openedAhead();
    std::lock_guard lock(ahead.mutex);
    if (!ahead.client.valid()) return nullptr;
    pending = std::move(ahead.client);
    pendingName = std::move(ahead.name);
  }
  std::unique_ptr<JackMidiClient> c = pending.get();
  if (c && (exactName || pendingName != name)) return nullptr;
  return c;
}

JackMidiClient::JackMidiClient() { sem_init(&received_, 0, 0); }

bool JackMidiClient::serverAnswers(const std::string& name) {
  jack_client_t* c = openClient(name, false);
  if (!c) return false;
  jack_client_close(c);
  return true;
}

void JackMidiClient::openAhead(const std::string& name, std::vector<PortSpec> ports) {
  auto& ahead = openedAhead();
  // The thread of an earlier open ahead, long over, is waited for outside
  // the lock its end takes.
  std::future<void> earlier;
  std::lock_guard lock(ahead.mutex);
  if (ahead.client.valid() || ahead.opening) return;
  ahead.name = name;
  ahead.opening = true;
  auto done = std::make_shared<std::promise<std::unique_ptr<JackMidiClient>>>();
  ahead.client = done->get_future();
  earlier = std::move(ahead.thread);
  try {
    ahead.thread = std::async(std::launch::async, [name, ports = std::move(ports), done] {
      jack_client_t* c = openClient(name, false);
      done->set_value(c ? prepare(c, ports) : nullptr);
      std::vector<std::function<void()>> waiting;
      {
        auto& state = openedAhead();
        std::lock_guard over(state.mutex);
        state.opening = false;
        waiting.swap(state.waiting);
      }
      for (auto& then : waiting) then();
    });
  } catch (const std::system_error& e) {
    // No early open then: the open() that would have taken it opens the
    // client itself, on its caller's thread.
    debugLog(std::string("No thread could start to open the JACK client ahead (") + e.what() +
             "): it opens on the event loop instead.");
    ahead.client = {};
    ahead.name.clear();
    ahead.opening = false;
  }
}

void JackMidiClient::whenOpenedAhead(std::function<void()> then) {
  {
    auto& ahead = openedAhead();
    std::lock_guard lock(ahead.mutex);
    if (ahead.opening) {
      ahead.waiting.push_back(std::move(then));
      return;
    }
  }
  then();
}

std::unique_ptr<JackMidiClient> JackMidiClient::prepare(jack_client_t* c, const std::vector<PortSpec>& ports) {
  std::unique_ptr<JackMidiClient> self(new JackMidiClient);
  self->client_ = c;
  self->toJack_ = jack_ringbuffer_create(ringSize);
  self->fromJack_ = std::make_unique<MidiEventRing>(receivedWords);
  if (!self->toJack_) return nullptr;
  // Keeps the process callback clear of page faults.
  jack_ringbuffer_mlock(self->toJack_);
  const auto received = self->fromJack_->memory();
  ::mlock(received.data(), received.size());
  jack_set_process_callback(c, &JackMidiClient::process, self.get());
  jack_set_port_registration_callback(c, &JackMidiClient::portRegistration, self.get());
  jack_set_port_connect_callback(c, &JackMidiClient::portConnect, self.get());
  jack_on_shutdown(c, &JackMidiClient::shutdown, self.get());
  if (jack_activate(c) != 0) return nullptr;
  // After the activation, as an open() and addPort() would: ports that an
  // inactive client registers stay hidden from the other clients' lists
  // until the graph next changes.
  for (const PortSpec& p : ports) {
    const int slot = self->addPort(p.shortName, p.isInput);
    if (slot >= 0) self->slots_[slot].ahead = true;
  }
  return self;
}

bool JackMidiClient::adopt(Handlers handlers, const OnLoop& onLoop) {
  {
    std::lock_guard lock(handlersMutex_);
    handlers_ = std::move(handlers);
  }
  if (onLoop.loop) {
    loop_ = onLoop.loop;
    pacer_.setTiming(onLoop.pacing);
    wakeOwner_ = loop_->makeWake([this] { wokenOnLoop(); });
    // The pacer's timing goes to the process callback with the wake.
    wake_.store(wakeOwner_.get(), std::memory_order_seq_cst);
    // What came before, and a shutdown before, only posted the semaphore.
    wakeOwner_->ring();
    return true;
  }
  // What came before is in the ring already and the semaphore counts it.
  try {
    receiver_ = std::thread([this] { receiveLoop(); });
  } catch (const std::system_error& e) {
    debugLog(std::string("No thread could start to receive from JACK (") + e.what() + ").");
    return false;
  }
  return true;
}

std::unique_ptr<JackMidiClient> JackMidiClient::open(const std::string& name, bool exactName, Handlers handlers) {
  return open(name, exactName, std::move(handlers), OnLoop{});
}

std::unique_ptr<JackMidiClient> JackMidiClient::open(const std::string& name, bool exactName, Handlers handlers,
                                                     const OnLoop& onLoop) {
  std::unique_ptr<JackMidiClient> self = takeOpenedAhead(name, exactName);
  if (!self) {
    jack_client_t* c = openClient(name, exactName);
    if (!c) return nullptr;
    self = prepare(c, {});
    if (!self) return nullptr;
  }
  if (!self->adopt(std::move(handlers), onLoop)) return nullptr;
  return self;
}

JackMidiClient::~JackMidiClient() {
  if (client_) {
    if (alive()) jack_deactivate(client_);
    // No callback runs after this returns.
    jack_client_close(client_);
    if (countedDead_.load(std::memory_order_acquire)) unclosedDead.fetch_sub(1, std::memory_order_acq_rel);
  }
  stop_.store(true, std::memory_order_release);
  sem_post(&received_);
  if (receiver_.joinable()) receiver_.join();
  // Nothing rings it any more; what it would have handed on is not.
  wake_.store(nullptr, std::memory_order_seq_cst);
  wakeOwner_.reset();
  dropTimer_.cancel();
  reportDrops(true);
  if (toJack_) jack_ringbuffer_free(toJack_);
  sem_destroy(&received_);
}

std::string JackMidiClient::name() const {
  const char* n = client_ && alive() ? jack_get_client_name(client_) : nullptr;
  return n ? n : "";
}

int JackMidiClient::addPort(const std::string& shortName, bool isInput) {
  if (!alive()) return -1;
  for (int i = 0; i < maxPorts; ++i) {
    Slot& s = slots_[i];
    jack_port_t* p = s.port.load(std::memory_order_acquire);
    if (!p || !s.ahead || s.isInput.load(std::memory_order_relaxed) != isInput) continue;
    const char* ownName = jack_port_short_name(p);
    if (!ownName || shortName != ownName) continue;
    s.ahead = false;
    return i;
  }
  for (int i = 0; i < maxPorts; ++i) {
    if (slots_[i].port.load(std::memory_order_acquire)) continue;
    jack_port_t* p = jack_port_register(client_, shortName.c_str(), JACK_DEFAULT_MIDI_TYPE,
                                        isInput ? JackPortIsInput : JackPortIsOutput, 0);
    if (!p) return -1;
    slots_[i].isInput.store(isInput, std::memory_order_relaxed);
    slots_[i].port.store(p, std::memory_order_release);
    return i;
  }
  return -1;
}

void JackMidiClient::removePort(int slot) {
  if (slot < 0 || slot >= maxPorts) return;
  jack_port_t* p = slots_[slot].port.exchange(nullptr, std::memory_order_acq_rel);
  if (p && alive()) jack_port_unregister(client_, p);
}

jack_port_t* JackMidiClient::port(int slot) const {
  if (slot < 0 || slot >= maxPorts) return nullptr;
  return slots_[slot].port.load(std::memory_order_acquire);
}

std::string JackMidiClient::portName(int slot) const {
  jack_port_t* p = port(slot);
  const char* n = p && alive() ? jack_port_name(p) : nullptr;
  return n ? n : "";
}

std::size_t JackMidiClient::eventLimit() const {
  return std::min(eventLimit_.load(std::memory_order_acquire), maxEventSize);
}

MidiDropReport::Counts JackMidiClient::dropped() const {
  return {droppedOutgoing_.load(std::memory_order_relaxed), fromJack_ ? fromJack_->dropped() : 0};
}

bool JackMidiClient::write(int slot, std::span<const std::uint8_t> bytes) {
  // Refused here rather than dropped by the process callback, which could
  // only count it: an event longer than an empty port buffer takes never
  // goes out.
  const std::size_t limit = eventLimit();
  if (!alive() || bytes.size() > (limit ? limit : maxEventSize) || !port(slot)) return false;
  const RecordHeader header{static_cast<std::uint32_t>(slot), static_cast<std::uint32_t>(bytes.size())};
  // The answer to it is rung at once.
  pacer_.sent(microsNow());
  std::lock_guard lock(writeMutex_);
  ringAcquire(toJack_);
  if (jack_ringbuffer_write_space(toJack_) < sizeof header + bytes.size()) return false;
  // Straight into the ring, the header and then the bytes: the process
  // callback takes a record only once all of it is there, as the receive
  // thread does with the callback's.
  jack_ringbuffer_write(toJack_, reinterpret_cast<const char*>(&header), sizeof header);
  if (!bytes.empty()) jack_ringbuffer_write(toJack_, reinterpret_cast<const char*>(bytes.data()), bytes.size());
  ringRelease(toJack_);
  return true;
}

bool JackMidiClient::waitUntilSent(std::chrono::milliseconds limit) const {
  auto deadline = std::chrono::steady_clock::now() + limit;
  auto wait = [&] {
    if (!alive() || std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return true;
  };
  while (jack_ringbuffer_read_space(toJack_) > 0) {
    if (!wait()) return false;
  }
  // The cycle that emptied the queue marked itself before taking from it;
  // the queue's own barriers order the mark before the take.
  const std::uint64_t written = lastWriteCycle_.load(std::memory_order_seq_cst);
  while (cycles_.load(std::memory_order_acquire) <= written) {
    if (!wait()) return false;
  }
  return true;
}

bool JackMidiClient::waitCycles(int cycles, std::chrono::milliseconds limit) const {
  auto deadline = std::chrono::steady_clock::now() + limit;
  std::uint64_t target = cycles_.load(std::memory_order_acquire) + static_cast<std::uint64_t>(cycles);
  while (cycles_.load(std::memory_order_acquire) < target) {
    if (!alive() || std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// Realtime thread: no locks, no allocation, no system calls but sem_post
// or the wake's write.
int JackMidiClient::process(jack_nframes_t frames, void* arg) {
  auto* self = static_cast<JackMidiClient*>(arg);
  std::array<void*, maxPorts> buffers{};
  std::array<void*, maxPorts> outputs{};
  bool received = false;
  bool dropped = false;
  bool measured = false;
  const std::uint64_t droppedBefore = self->fromJack_->dropped();

  for (int i = 0; i < maxPorts; ++i) {
    jack_port_t* p = self->slots_[i].port.load(std::memory_order_acquire);
    if (!p) continue;
    void* buffer = jack_port_get_buffer(p, frames);
    if (!buffer) continue;
    bufferAcquire(buffer);
    buffers[i] = buffer;
    if (!self->slots_[i].isInput.load(std::memory_order_relaxed)) {
      jack_midi_clear_buffer(buffer);
      if (!measured) {
        // Every MIDI buffer of a client has the period's size; the period
        // can change between cycles.
        self->eventLimit_.store(jack_midi_max_event_size(buffer), std::memory_order_release);
        measured = true;
      }
      outputs[i] = buffer;
      continue;
    }
    jack_nframes_t count = jack_midi_get_event_count(buffer);
    for (jack_nframes_t e = 0; e < count; ++e) {
      jack_midi_event_t event;
      if (jack_midi_event_get(&event, buffer, e) != 0) continue;
      // A full ring drops its oldest events to take this one.
      self->fromJack_->push(static_cast<std::uint32_t>(i), {event.buffer, event.size});
      received = true;
    }
  }
  if (self->fromJack_->dropped() != droppedBefore) dropped = true;

  std::array<bool, maxPorts> wroteAny{};
  ringAcquire(self->toJack_);
  if (jack_ringbuffer_read_space(self->toJack_) > 0) {
    // Marked before anything is taken, for waitUntilSent().
    self->lastWriteCycle_.store(self->cycles_.load(std::memory_order_relaxed) + 1, std::memory_order_seq_cst);
  }
  for (;;) {
    RecordHeader header;
    std::size_t available = jack_ringbuffer_read_space(self->toJack_);
    if (available < sizeof header) break;
    jack_ringbuffer_peek(self->toJack_, reinterpret_cast<char*>(&header), sizeof header);
    if (available < sizeof header + header.size) break;
    void* buffer = header.slot < maxPorts ? outputs[header.slot] : nullptr;
    if (!buffer || header.size == 0) {
      // The port went away after the event was queued, or nothing to send.
      jack_ringbuffer_read_advance(self->toJack_, sizeof header + header.size);
      if (header.size != 0) {
        self->droppedOutgoing_.fetch_add(1, std::memory_order_relaxed);
        dropped = true;
      }
      continue;
    }
    jack_midi_data_t* room = jack_midi_event_reserve(buffer, 0, header.size);
    if (!room) {
      if (wroteAny[header.slot]) break;  // the rest goes out next cycle
      // Too long even for an empty buffer (the period shrank after it was
      // queued): it would block the queue forever.
      jack_ringbuffer_read_advance(self->toJack_, sizeof header + header.size);
      self->droppedOutgoing_.fetch_add(1, std::memory_order_relaxed);
      dropped = true;
      continue;
    }
    jack_ringbuffer_read_advance(self->toJack_, sizeof header);
    jack_ringbuffer_read(self->toJack_, reinterpret_cast<char*>(room), header.size);
    wroteAny[header.slot] = true;
  }
  ringRelease(self->toJack_);
  for (void* buffer : buffers) {
    if (buffer) bufferRelease(buffer);
  }

  self->cycles_.fetch_add(1, std::memory_order_release);
  // A drop wakes the receiving thread too, which writes the log line.
  if (LoopWake* wake = self->wake_.load(std::memory_order_seq_cst)) {
    if ((received || dropped || self->pacer_.holding()) &&
        self->pacer_.cycle(microsNow(), received || dropped))
      wake->ring();
  } else if (received || dropped) {
    sem_post(&self->received_);
  }
  return 0;
}

void JackMidiClient::portRegistration(jack_port_id_t id, int registered, void* arg) {
  auto* self = static_cast<JackMidiClient*>(arg);
  std::lock_guard lock(self->handlersMutex_);
  if (self->handlers_.onPortRegistration) self->handlers_.onPortRegistration(self->client_, id, registered != 0);
}

void JackMidiClient::portConnect(jack_port_id_t a, jack_port_id_t b, int connected, void* arg) {
  auto* self = static_cast<JackMidiClient*>(arg);
  std::lock_guard lock(self->handlersMutex_);
  if (self->handlers_.onPortConnect) self->handlers_.onPortConnect(self->client_, a, b, connected != 0);
}

// Called like a signal handler: only an atomic store and sem_post, or the
// wake's ring.
void JackMidiClient::shutdown(void* arg) {
  auto* self = static_cast<JackMidiClient*>(arg);
  if (!self->countedDead_.exchange(true, std::memory_order_acq_rel))
    unclosedDead.fetch_add(1, std::memory_order_acq_rel);
  self->shutdown_.store(true, std::memory_order_release);
  if (LoopWake* wake = self->wake_.load(std::memory_order_seq_cst)) {
    wake->ring();
  } else {
    sem_post(&self->received_);
  }
}

void JackMidiClient::wokenOnLoop() {
  drainReceived();
  reportDrops(false);
  armDropReport();
  if (!alive() && !shutdownReported_) {
    shutdownReported_ = true;
    if (handlers_.onShutdown) handlers_.onShutdown();
  }
}

// Drops held back by the rate limit are written when it allows, even if
// nothing else wakes the loop by then.
void JackMidiClient::armDropReport() {
  if (dropTimerArmed_) return;
  const auto due = dropReport_.due();
  if (!due) return;
  const auto delay = std::chrono::ceil<Duration>(*due - MidiDropReport::Clock::now());
  dropTimerArmed_ = true;
  dropTimer_ = Timer(*loop_, std::max(delay, Duration(0)), [this] {
    dropTimerArmed_ = false;
    reportDrops(false);
    armDropReport();
  });
}

void JackMidiClient::receiveLoop() {
  bool shutdownReported = false;
  for (;;) {
    if (auto due = dropReport_.due()) {
      // Drops held back by the rate limit are written when it allows, even
      // if nothing else wakes the thread by then.
      // (steady_clock is CLOCK_MONOTONIC.)
      auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(due->time_since_epoch()).count();
      timespec until{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
      while (sem_clockwait(&received_, CLOCK_MONOTONIC, &until) != 0 && errno == EINTR) {
      }
    } else {
      while (sem_wait(&received_) != 0 && errno == EINTR) {
      }
    }
    drainReceived();
    if (stop_.load(std::memory_order_acquire)) return;
    reportDrops(false);
    if (!alive() && !shutdownReported) {
      shutdownReported = true;
      if (handlers_.onShutdown) handlers_.onShutdown();
    }
  }
}

void JackMidiClient::reportDrops(bool closing) {
  auto line = closing ? dropReport_.flush(reportedDrops())
                      : dropReport_.update(reportedDrops(), MidiDropReport::Clock::now());
  if (line) debugLog(*line);
}

MidiDropReport::Counts JackMidiClient::reportedDrops() const {
  MidiDropReport::Counts counts = dropped();
  if (handlers_.onIncomingDropped) counts.incoming = 0;
  return counts;
}

void JackMidiClient::drainReceived() {
  // The drops were of older events than any still waiting.
  const std::uint64_t drops = fromJack_->dropped();
  if (handlers_.onIncomingDropped && drops != incomingDropsHandedOn_) {
    const std::uint64_t count = drops - std::exchange(incomingDropsHandedOn_, drops);
    handlers_.onIncomingDropped(count);
  }
  std::vector<std::uint8_t> bytes;
  std::uint32_t slot = 0;
  while (fromJack_->pop(slot, bytes)) {
    if (handlers_.onEvent) handlers_.onEvent(static_cast<int>(slot), bytes);
  }
}

}  // namespace mix
