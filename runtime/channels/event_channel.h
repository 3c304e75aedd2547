#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "runtime/channels/binary_messenger.h"
#include "runtime/channels/value.h"
#include "runtime/error.h"
#include "runtime/reactive/future.h"

namespace mix {

// Plug-in side: passes events of one listen to the app side. Copyable; all
// copies feed the same channel. Safe to call from any thread; events keep
// the order of the calls.
class EventSink {
public:
  EventSink() = default;
  EventSink(BinaryMessenger* messenger, std::string channel);

  void success(const Value& event) const;
  void error(const std::string& code, const std::string& message = {}, const Value& details = {}) const;
  void endOfStream() const;
  // Events gathered while the loop is busy: one task of the loop, in this
  // call's place among the events, calls `take` and passes on each event it
  // gives, in order. `take` runs on the event loop, and not at all once the
  // messenger has gone away.
  void successBatch(std::function<std::vector<Value>()> take) const;
  // The same for events that `take` gives encoded already, each a whole
  // success envelope (see appendSuccessTag): a sender of many small events
  // of one shape writes them without building a Value.
  void successBatchEncoded(std::function<std::vector<Bytes>()> take) const;
  // The same with `write` writing the encoded events into the batch's
  // buffers, which keep their room from batch to batch: a sender of many
  // small events allocates nothing for them.
  void successBatchEncoded(BatchWriter write) const;
  explicit operator bool() const { return messenger_ != nullptr; }

private:
  void send(Bytes message) const;

  BinaryMessenger* messenger_ = nullptr;
  std::string channel_;
  // Set when the messenger can tell that it went away; events sent after
  // that are dropped instead of reaching a destroyed end.
  std::weak_ptr<BinaryMessenger> end_;
  bool tracked_ = false;
};

// Plug-in side: the listen and cancel of an event channel. A returned Error
// becomes the error reply of the listen or cancel call.
class StreamHandler {
public:
  virtual ~StreamHandler() = default;
  virtual std::optional<Error> onListen(const Value& arguments, EventSink sink) = 0;
  virtual std::optional<Error> onCancel(const Value& arguments) = 0;
};

// Receives the events of one listen on the app side.
struct EventCallbacks {
  std::function<void(Value)> onEvent;
  std::function<void(Error)> onError;
  std::function<void()> onDone;
};

// The same with each event's value still encoded (message_codec.h), for a
// listener that reads one known shape without building a Value. The bytes
// are the channel's and valid only during the call; they are not checked
// (a listener that decodes them drops what does not decode, as the channel
// drops an event it cannot decode).
struct EncodedEventCallbacks {
  std::function<void(std::span<const std::uint8_t>)> onEvent;
  std::function<void(Error)> onError;
  std::function<void()> onDone;
};

// A named event channel over the standard method codec. The plug-in side
// installs a stream handler; the app side listens and cancels. The
// broadcast stream with its first-subscriber listen and last-subscriber
// cancel is built on top of `listen`/`cancel` (see event_stream.h).
class EventChannel {
public:
  EventChannel(BinaryMessenger& messenger, std::string name);

  const std::string& name() const { return name_; }

  // Plug-in side. The channel holds the handler; nullptr removes it.
  void setStreamHandler(std::shared_ptr<StreamHandler> handler) const;

  // App side: registers `callbacks` for incoming events, then sends the
  // "listen" call. A failed listen (error reply, or no handler) is reported
  // through onError. Events that cannot be decoded are dropped.
  void listen(EventCallbacks callbacks, const Value& arguments = {}) const;
  void listen(EncodedEventCallbacks callbacks, const Value& arguments = {}) const;

  // App side: drops the callbacks and sends the "cancel" call; its reply is
  // not awaited.
  void cancel(const Value& arguments = {}) const;

private:
  void sendListen(std::function<void(Error)> onError, const Value& arguments) const;

  BinaryMessenger* messenger_;
  std::string name_;
};

}  // namespace mix
