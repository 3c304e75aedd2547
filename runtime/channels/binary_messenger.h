#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "runtime/channels/value.h"
#include "runtime/scheduling/inline_task.h"

namespace mix {

class Scheduler;

// An encoded reply; no value means nobody answered (no handler registered,
// or the handler's not-implemented reply).
using BinaryReply = std::function<void(std::optional<Bytes>)>;
using BinaryHandler = std::function<void(const Bytes& message, BinaryReply reply)>;

// The messages of one batch, each written into a buffer of its own. The
// buffers keep their room from one batch to the next, so a sender of
// many small messages writes them without allocating.
class MessageBatch {
public:
  // At most this many buffers keep their room after a batch: a burst
  // does not hold its memory for good.
  static constexpr std::size_t keptBuffers = 64;

  // An empty buffer for the next message.
  Bytes& add();
  std::size_t size() const { return size_; }
  Bytes& operator[](std::size_t i) { return buffers_[i]; }
  const Bytes& operator[](std::size_t i) const { return buffers_[i]; }
  // Forgets the messages, keeping the room of the first keptBuffers.
  void clear();

private:
  std::vector<Bytes> buffers_;
  std::size_t size_ = 0;
};

// Writes the messages of a batch, in order.
using BatchWriter = InlineFunction<void(MessageBatch&), 48>;

// A writer that puts into the batch the messages `take` gives, in order.
BatchWriter writerOf(std::function<std::vector<Bytes>()> take);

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
  void sendBatch(const std::string& channel, std::function<std::vector<Bytes>()> take);
  // The same with `write` filling the batch in place of `take` giving it.
  // This default writes at once and sends each.
  virtual void sendBatch(const std::string& channel, BatchWriter write);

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
