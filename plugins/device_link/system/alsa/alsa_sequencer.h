#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "plugins/device_link/system/common/midi_drop_report.h"
#include "plugins/device_link/system/common/sys_ex_splitter.h"

// alsa-lib's opaque types, declared as <alsa/asoundlib.h> declares them, so
// that the library's header stays out of every file that includes this
// one; the code that calls the library itself includes it.
typedef struct _snd_seq snd_seq_t;
typedef struct snd_midi_event snd_midi_event_t;
typedef struct snd_seq_event snd_seq_event_t;

namespace mix {

// One ALSA sequencer client, shared by the app's MIDI layer and the
// simulator. Received events are read on a thread of its own and handed on
// as bytes: System Exclusive chunks as they come, every other event through
// ALSA's MIDI event decoder. Sending goes directly to the destination, or
// to a port's subscribers. A kernel port (a card's MIDI port) takes events
// only while a write subscription to it exists: its device is open only
// then; so whoever sends to one first subscribes to it.
//
// The client's input pool is as large as the kernel allows (the default
// of 200 cells overflows under a flood of a few hundred short messages);
// what the kernel still drops is counted and logged from the receive
// thread, at most one line a second, and handed on as an overflow.
class AlsaSequencer {
public:
  // The kernel's largest input pool for a client (SNDRV_SEQ_MAX_CLIENT_EVENTS);
  // it ignores a request for more.
  static constexpr int inputPoolCells = 2000;

  struct Address {
    int client = 0;
    int port = 0;
    bool operator==(const Address&) const = default;
  };

  struct Input {
    // overflow: the kernel dropped events for this client (its input pool
    // was full) and emptied what waited; nothing says which or how many.
    enum class Kind { data, portStart, portExit, clientExit, overflow, other };
    Kind kind = Kind::other;
    // The sender of a data event; the port that started or exited; the
    // client that exited (its port is 0).
    Address address;
    // The own port a data event arrived at.
    int port = 0;
    std::vector<std::uint8_t> bytes;
  };

  // Receive thread; one call per event, in arrival order.
  using Handler = std::function<void(const Input& input)>;

  // SND_SEQ_CLIENT_SYSTEM.
  static constexpr int systemClient = 0;

  // What another client's port offers by subscription: data to read from
  // it, or room to write to it.
  enum class Direction { readable, writable };

  // Null when the sequencer does not open.
  static std::unique_ptr<AlsaSequencer> open(const std::string& clientName, Handler handler);
  static bool available();

  ~AlsaSequencer();
  AlsaSequencer(const AlsaSequencer&) = delete;
  AlsaSequencer& operator=(const AlsaSequencer&) = delete;

  int clientId() const { return clientId_; }
  snd_seq_t* handle() const { return seq_; }

  // The calls below are made from one thread at a time.
  // The new port's number, or a negative error.
  int createPort(const std::string& name, unsigned capabilities, unsigned type);
  void deletePort(int port);
  // The ports of an application's MIDI layer: one that other clients
  // subscribe to and write to, and one that only sends, to the ports it
  // subscribes to itself; no other client subscribes to it.
  int createInputPort(const std::string& name);
  int createOutputPort(const std::string& name);
  // Routes the system's announcements of new and exiting ports to `port`.
  bool subscribeAnnouncements(int port);

  // Calls `found` with each port of the other clients (the system client
  // and this one left out) that can be subscribed in `direction`, in the
  // sequencer's order, each as soon as it is read.
  void forEachPort(Direction direction, const std::function<void(Address)>& found) const;
  // Nothing when the port, or its client, does not exist.
  std::optional<std::string> portName(Address address) const;
  std::optional<std::string> clientName(int client) const;

  // Subscriptions of one of this client's ports to another client's port:
  // reading from it (From) or writing to it (To). Connecting answers true
  // when the subscription exists afterwards, whether made now or before;
  // disconnecting, when it existed and is gone.
  bool connectFrom(int port, Address sender);
  bool disconnectFrom(int port, Address sender);
  bool connectTo(int port, Address receiver);
  bool disconnectTo(int port, Address receiver);

  // From `port` to `destination`; false when the sequencer refuses.
  bool sendTo(int port, Address destination, std::span<const std::uint8_t> bytes);
  // From `port` to whoever subscribed to it.
  bool sendToSubscribers(int port, std::span<const std::uint8_t> bytes);

private:
  AlsaSequencer(snd_seq_t* seq, Handler handler);

  bool send(int port, const Address* destination, std::span<const std::uint8_t> bytes);
  bool output(snd_seq_event_t& event, int port, const Address* destination);
  void receiveLoop();
  void dispatch(const snd_seq_event_t& event);

  snd_seq_t* seq_ = nullptr;
  int clientId_ = -1;
  Handler handler_;
  snd_midi_event_t* decoder_ = nullptr;
  snd_midi_event_t* encoder_ = nullptr;
  // Per destination (or per port for subscribers): an open System
  // Exclusive message spans sends.
  std::map<std::pair<int, int>, SysExSplitter> splitters_;
  // The kernel's -ENOSPC answers, and their report; the receive thread's.
  std::uint64_t overflows_ = 0;
  MidiDropReport dropReport_{MidiDropReport::Service::alsa};
  int wakeFd_ = -1;
  std::atomic<bool> stop_{false};
  std::thread receiver_;
};

}  // namespace mix
