#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "runtime/channels/value.h"

namespace mix {

class Scheduler;

// An encoded reply; no value means nobody answered (no handler registered,
// or the handler's not-implemented reply).
using BinaryReply = std::function<void(std::optional<Bytes>)>;
using BinaryHandler = std::function<void(const Bytes& message, BinaryReply reply)>;

// One end of the message channels: sends encoded messages to the other end
// under a channel name and receives the other end's messages through the
// handler registered for that name.
class BinaryMessenger {
public:
  virtual ~BinaryMessenger() = default;

  // Safe to call from any thread. The other end's handler runs as a task of
  // the event loop, after every message sent before this one; `reply`, when
  // given, is called on the event loop exactly once.
  virtual void send(const std::string& channel, Bytes message, BinaryReply reply = {}) = 0;

  // For a sender on another thread that gathers messages while the loop is
  // busy: one task of the event loop, in this call's place among the sends,
  // calls `take` and hands each message it gives to the other end's handler,
  // in order, as if each had been sent on its own. `take` runs on the event
  // loop whether or not a handler is registered, and not at all once the
  // end has gone away. This default takes at once and sends each.
  virtual void sendBatch(const std::string& channel, std::function<std::vector<Bytes>()> take);

  // Event loop only. An empty handler removes the registration.
  virtual void setMessageHandler(const std::string& channel, BinaryHandler handler) = 0;

  // For senders that may outlive this end, such as an event sink kept by
  // another thread: a handle that expires when the end goes away. An end
  // that outlives all of its senders may return an empty one.
  virtual std::weak_ptr<BinaryMessenger> lifetime() { return {}; }
};

// The two ends of the channels between the app library and the native
// plug-ins: `app()` is the app library's end, `plugins()` the end that the
// launcher hands to the plug-ins' registrars. Every delivery is a task of the
// scheduler's event loop, in the order the messages were sent. The
// scheduler must outlive the Messenger. Deliveries and replies still queued
// when the Messenger goes away are dropped when they come to run.
class Messenger {
public:
  explicit Messenger(Scheduler& scheduler);
  ~Messenger();
  Messenger(const Messenger&) = delete;
  Messenger& operator=(const Messenger&) = delete;

  BinaryMessenger& app();
  BinaryMessenger& plugins();

private:
  struct Shared;
  class End;
  std::shared_ptr<Shared> shared_;
  // Shared so that an event sink in the middle of a send keeps its end alive.
  std::shared_ptr<End> app_;
  std::shared_ptr<End> plugins_;
};

}  // namespace mix
