/*
 * Opens an ALSA sequencer client, lists and subscribes ports, turns bytes into sequencer events on
 * the way out and events into Input records on the way in. open() builds the object step by step
 * and starts the receive thread last; from then on that thread runs receiveLoop(), which passes
 * each event through dispatch() to the handler. Sends run on the caller's thread, through a
 * splitter, the encoder and output(). The two sides share the sequencer handle but not the
 * converters: the decoder belongs to receiving, the encoder to sending. The destructor joins the
 * thread before it frees what the thread uses.
 */
#include "plugins/device_link/system/alsa/alsa_sequencer.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <string>
#include <system_error>

#include "runtime/debug_log.h"

#include "runtime/debug_log.h"

namespace mix {

// Keeps the class's own constant equal to the library's, which the code below compares with.
static_assert(AlsaSequencer::systemClient == SND_SEQ_CLIENT_SYSTEM);

namespace {

// The largest event the decoder turns back into bytes (System Exclusive
// does not go through it).
constexpr std::size_t decodeBufferSize = 64;
constexpr std::size_t encodeBufferSize = 256;

// Both bits are needed: the plain one permits the access, the SUBS one lets another client make
// the subscription.
constexpr unsigned readableCaps = SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ;
constexpr unsigned writableCaps = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
constexpr unsigned applicationPortType = SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION;

// The kernel answers -EBUSY to a subscription that exists already.
bool subscribed(int result) { return result == 0 || result == -EBUSY; }

// alsa-lib writes every failed open to standard error; this layer answers
// with status codes instead.
void silent(const char*, int, const char*, int, const char*, ...) {}

// The handler is set for the whole process, so once is enough, however many sequencers are opened.
void quietLibrary() {
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(silent); });
}

// The caller owns the handle and must close it; null means that the sequencer could not be opened.
snd_seq_t* openSequencer() {
  quietLibrary();
  snd_seq_t* seq = nullptr;
  // Non-blocking, so that neither thread can hang in the library.
  if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) return nullptr;
  return seq;
}

}  // namespace

bool AlsaSequencer::available() {
  snd_seq_t* seq = openSequencer();
  if (!seq) return false;
  snd_seq_close(seq);
  return true;
}

AlsaSequencer::AlsaSequencer(snd_seq_t* seq, Handler handler) : seq_(seq), handler_(std::move(handler)) {}

std::unique_ptr<AlsaSequencer> AlsaSequencer::open(const std::string& clientName, Handler handler) {
  snd_seq_t* seq = openSequencer();
  if (!seq) return nullptr;
  // From here on an early return destroys the half-built object, so the destructor must cope with
  // a missing decoder, encoder, wakeFd_ or thread.
  std::unique_ptr<AlsaSequencer> self(new AlsaSequencer(seq, std::move(handler)));
  snd_seq_set_client_name(seq, clientName.c_str());
  // A failure leaves the default pool, which works, only with less room.
  snd_seq_set_client_pool_input(seq, inputPoolCells);
  self->clientId_ = snd_seq_client_id(seq);
  if (snd_midi_event_new(decodeBufferSize, &self->decoder_) < 0) return nullptr;
  if (snd_midi_event_new(encodeBufferSize, &self->encoder_) < 0) return nullptr;
  // Each packet carries whole messages, status byte included.
  snd_midi_event_no_status(self->decoder_, 1);
  // Lets the destructor end a poll() that may otherwise wait without a timeout.
  self->wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (self->wakeFd_ < 0) return nullptr;
  try {
    // Started only now because the loop reads the decoder and wakeFd_. The raw pointer stays good
    // when the unique_ptr moves to the caller, as the object itself does not move and its
    // destructor joins the thread.
    self->receiver_ = std::thread([s = self.get()] { s->receiveLoop(); });
  } catch (const std::system_error& e) {
    debugLog(std::string("No thread could start to receive from the ALSA sequencer (") + e.what() + ").");
    return nullptr;
  }
  // Named for ps and /proc/PID/task/*/comm, beside the main thread and Qt's.
  pthread_setname_np(self->receiver_.native_handle(), "alsa-seq-recv");
  return self;
}

// The order matters: the flag is set before the wake-up, so that the loop finds it when poll()
// returns, and the join comes before overflows_ is read and the handles are freed.
AlsaSequencer::~AlsaSequencer() {
  stop_.store(true, std::memory_order_release);
  if (wakeFd_ >= 0) {
    // An eventfd takes writes of exactly eight bytes.
    std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(wakeFd_, &one, sizeof one);
  }
  if (receiver_.joinable()) receiver_.join();
  // What the rate limit still held back.
  if (auto line = dropReport_.flush({0, overflows_})) debugLog(*line);
  if (decoder_) snd_midi_event_free(decoder_);
  if (encoder_) snd_midi_event_free(encoder_);
  if (seq_) snd_seq_close(seq_);
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

int AlsaSequencer::createPort(const std::string& name, unsigned capabilities, unsigned type) {
  return snd_seq_create_simple_port(seq_, name.c_str(), capabilities, type);
}

void AlsaSequencer::deletePort(int port) { snd_seq_delete_simple_port(seq_, port); }

// Direction is seen from the other clients: what is input here is a port they write to.
int AlsaSequencer::createInputPort(const std::string& name) {
  return createPort(name, writableCaps, applicationPortType);
}

// Without the SUBS_READ bit other clients cannot subscribe to this port, while a subscription made
// by this client itself still works.
int AlsaSequencer::createOutputPort(const std::string& name) {
  return createPort(name, SND_SEQ_PORT_CAP_READ, applicationPortType);
}

bool AlsaSequencer::subscribeAnnouncements(int port) {
  return snd_seq_connect_from(seq_, port, SND_SEQ_CLIENT_SYSTEM, SND_SEQ_PORT_SYSTEM_ANNOUNCE) == 0;
}

void AlsaSequencer::forEachPort(Direction direction, const std::function<void(Address)>& found) const {
  const unsigned capabilities = direction == Direction::readable ? readableCaps : writableCaps;
  snd_seq_client_info_t* clientInfo;
  snd_seq_port_info_t* portInfo;
  snd_seq_client_info_alloca(&clientInfo);
  snd_seq_port_info_alloca(&portInfo);
  // The queries look for the next number above the one set, so -1 starts at client 0, and likewise
  // at port 0 below.
  snd_seq_client_info_set_client(clientInfo, -1);
  while (snd_seq_query_next_client(seq_, clientInfo) >= 0) {
    int c = snd_seq_client_info_get_client(clientInfo);
    if (c == SND_SEQ_CLIENT_SYSTEM || c == clientId_) continue;
    snd_seq_port_info_set_client(portInfo, c);
    snd_seq_port_info_set_port(portInfo, -1);
    while (snd_seq_query_next_port(seq_, portInfo) >= 0) {
      // A port with READ but not SUBS_READ leaves only READ after the mask, which differs from
      // readableCaps, so it is skipped.
      if ((snd_seq_port_info_get_capability(portInfo) & capabilities) != capabilities) continue;
      found({c, snd_seq_port_info_get_port(portInfo)});
    }
  }
}

// Nothing means that the port could not be queried; a port without a name gives an empty string.
std::optional<std::string> AlsaSequencer::portName(Address address) const {
  snd_seq_port_info_t* portInfo;
  snd_seq_port_info_alloca(&portInfo);
  if (snd_seq_get_any_port_info(seq_, address.client, address.port, portInfo) < 0) return std::nullopt;
  const char* n = snd_seq_port_info_get_name(portInfo);
  return n ? n : "";
}

std::optional<std::string> AlsaSequencer::clientName(int client) const {
  snd_seq_client_info_t* clientInfo;
  snd_seq_client_info_alloca(&clientInfo);
  if (snd_seq_get_any_client_info(seq_, client, clientInfo) < 0) return std::nullopt;
  const char* n = snd_seq_client_info_get_name(clientInfo);
  return n ? n : "";
}

bool AlsaSequencer::connectFrom(int port, Address sender) {
  return subscribed(snd_seq_connect_from(seq_, port, sender.client, sender.port));
}

// Unlike connecting, this is strict: removing a subscription that does not exist gives false.
bool AlsaSequencer::disconnectFrom(int port, Address sender) {
  return snd_seq_disconnect_from(seq_, port, sender.client, sender.port) == 0;
}

bool AlsaSequencer::connectTo(int port, Address receiver) {
  return subscribed(snd_seq_connect_to(seq_, port, receiver.client, receiver.port));
}

bool AlsaSequencer::disconnectTo(int port, Address receiver) {
  return snd_seq_disconnect_to(seq_, port, receiver.client, receiver.port) == 0;
}

bool AlsaSequencer::sendTo(int port, Address destination, std::span<const std::uint8_t> bytes) {
  return send(port, &destination, bytes);
}

bool AlsaSequencer::sendToSubscribers(int port, std::span<const std::uint8_t> bytes) {
  return send(port, nullptr, bytes);
}

// Each destination has its own splitter, kept from call to call. Subscribers' sends are keyed by
// -1 and the port, which no real client number can match.
bool AlsaSequencer::send(int port, const Address* destination, std::span<const std::uint8_t> bytes) {
  auto key = destination ? std::make_pair(destination->client, destination->port) : std::make_pair(-1, port);
  bool ok = true;
  for (auto& piece : splitters_[key].split(bytes)) {
    if (piece.sysEx) {
      snd_seq_event_t event;
      snd_seq_ev_clear(&event);
      // The event only points at the piece's bytes; they need to live until output() returns,
      // which they do, as it sends directly.
      snd_seq_ev_set_sysex(&event, piece.bytes.size(), piece.bytes.data());
      // output() stands before ok so that a failed event does not keep the later ones from being
      // sent; the failure still shows in the result.
      ok = output(event, port, destination) && ok;
      continue;
    }
    const unsigned char* at = piece.bytes.data();
    long left = static_cast<long>(piece.bytes.size());
    while (left > 0) {
      snd_seq_event_t event;
      snd_seq_ev_clear(&event);
      // The encoder stops after each complete event: of 90 3C 40 80 3C 00 the first call uses 3
      // bytes and leaves 3 for the second.
      long used = snd_midi_event_encode(encoder_, at, left, &event);
      // Without progress the loop would never end, so the rest of the send is given up.
      if (used <= 0) return false;
      at += used;
      left -= used;
      // The type stays NONE when the bytes ran out before a message was complete; there is nothing
      // to send then.
      if (event.type != SND_SEQ_EVENT_NONE) ok = output(event, port, destination) && ok;
    }
  }
  return ok;
}

bool AlsaSequencer::output(snd_seq_event_t& event, int port, const Address* destination) {
  snd_seq_ev_set_source(&event, port);
  if (destination) {
    snd_seq_ev_set_dest(&event, destination->client, destination->port);
  } else {
    snd_seq_ev_set_subs(&event);
  }
  // Bypasses the sequencer's queues, so the event is delivered at once rather than scheduled.
  snd_seq_ev_set_direct(&event);
  return snd_seq_event_output_direct(seq_, &event) >= 0;
}

void AlsaSequencer::receiveLoop() {
  int count = snd_seq_poll_descriptors_count(seq_, POLLIN);
  if (count < 0) count = 0;
  // One slot more than the library needs, for wakeFd_; with a count of 0 it is the only one.
  std::vector<pollfd> fds(static_cast<std::size_t>(count) + 1);
  snd_seq_poll_descriptors(seq_, fds.data(), static_cast<unsigned>(count), POLLIN);
  fds[count] = pollfd{wakeFd_, POLLIN, 0};

  // Passes the running total, not an increment; a line comes back only when one is to be written
  // now.
  auto report = [this] {
    if (auto line = dropReport_.update({0, overflows_}, MidiDropReport::Clock::now())) debugLog(*line);
  };
  while (!stop_.load(std::memory_order_acquire)) {
    // Overflows held back by the rate limit are written when it allows,
    // even if nothing else comes by then.
    int timeout = -1;
    if (auto due = dropReport_.due()) {
      // Rounded up, so that 0.4 ms left waits 1 ms instead of spinning on a timeout of 0; a time
      // already past is raised to 0, since a negative timeout would wait forever.
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*due - MidiDropReport::Clock::now());
      timeout = static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
    }
    if (::poll(fds.data(), fds.size(), timeout) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (stop_.load(std::memory_order_acquire)) return;
    report();
    for (;;) {
      snd_seq_event_t* event = nullptr;
      int result = snd_seq_event_input(seq_, &event);
      if (result == -ENOSPC) {
        // The kernel dropped events and emptied the queue; what comes next
        // is new. Told before it.
        ++overflows_;
        report();
        Input overflow;
        overflow.kind = Input::Kind::overflow;
        handler_(overflow);
        continue;
      }
      // Usually -EAGAIN: nothing is left to read, so the thread goes back to poll().
      if (result < 0) break;
      if (event) dispatch(*event);
      // With 0 this looks only at what the library has already read. Those events must be used up
      // here, as poll() sees the kernel's queue and not the library's buffer.
      if (snd_seq_event_input_pending(seq_, 0) <= 0) break;
    }
  }
}

void AlsaSequencer::dispatch(const snd_seq_event_t& event) {
  Input input;
  if (event.source.client == SND_SEQ_CLIENT_SYSTEM && event.source.port == SND_SEQ_PORT_SYSTEM_ANNOUNCE) {
    switch (event.type) {
      case SND_SEQ_EVENT_PORT_START: input.kind = Input::Kind::portStart; break;
      case SND_SEQ_EVENT_PORT_EXIT: input.kind = Input::Kind::portExit; break;
      // A client that closes takes its ports along without announcing each.
      case SND_SEQ_EVENT_CLIENT_EXIT: input.kind = Input::Kind::clientExit; break;
      default: input.kind = Input::Kind::other; break;
    }
    // The port concerned is named in the event's data; the source is merely the announce port.
    input.address = {event.data.addr.client, event.data.addr.port};
    input.port = event.dest.port;
    handler_(input);
    return;
  }
  input.kind = Input::Kind::data;
  input.address = {event.source.client, event.source.port};
  input.port = event.dest.port;
  if (event.type == SND_SEQ_EVENT_SYSEX) {
    const auto* data = static_cast<const std::uint8_t*>(event.data.ext.ptr);
    // Copied because the data lies in the library's buffer, which a later read may overwrite. Each
    // event is passed on as it came; pieces of a long message are not joined here.
    input.bytes.assign(data, data + event.data.ext.len);
  } else {
    unsigned char buffer[decodeBufferSize];
    long n = snd_midi_event_decode(decoder_, buffer, sizeof buffer, &event);
    if (n <= 0) return;  // not a MIDI message (queue control, client events...)
    input.bytes.assign(buffer, buffer + n);
  }
  handler_(input);
}

}  // namespace mix
