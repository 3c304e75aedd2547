/*
 * Carries events from a plug-in to the app over one named channel, while listen and cancel calls
 * travel the other way. The stream handler's registration decodes those calls and hands onListen a
 * sink, which sends events as envelopes and the end of the stream as an empty message. On the app
 * side the event handler is registered before the listen call goes out, and removed before the
 * cancel call does.
 */
#include "runtime/channels/event_channel.h"

#include <utility>

#include "runtime/channels/method_channel.h"
#include "runtime/channels/method_codec.h"

namespace mix {

EventSink::EventSink(BinaryMessenger* messenger, std::string channel)
    : messenger_(messenger), channel_(std::move(channel)) {
  if (messenger_) {
    // An empty handle counts as expired, so a messenger without lifetime tracking leaves tracked_
    // false. The sink then uses the raw pointer, and that messenger has to outlive it.
    end_ = messenger_->lifetime();
    tracked_ = !end_.expired();
  }
}

void EventSink::success(const Value& event) const { send(encodeSuccessEnvelope(event)); }

void EventSink::error(const std::string& code, const std::string& message, const Value& details) const {
  send(encodeErrorEnvelope(code, message, details));
}

void EventSink::endOfStream() const { send(Bytes{}); }

void EventSink::successBatch(std::function<std::vector<Value>()> take) const {
  // Encoding is part of the wrapped function, so it runs together with `take` when the messenger
  // fills the batch, not in this call.
  successBatchEncoded([take = std::move(take)] {
    std::vector<Bytes> messages;
    for (const Value& event : take()) messages.push_back(encodeSuccessEnvelope(event));
    return messages;
  });
}

void EventSink::successBatchEncoded(std::function<std::vector<Bytes>()> take) const {
  successBatchEncoded(writerOf(std::move(take)));
}

void EventSink::successBatchEncoded(BatchWriter write) const {
  if (!messenger_) return;
  if (!tracked_) {
    messenger_->sendBatch(channel_, std::move(write));
    return;
  }
  // The locked pointer keeps the end alive during the call; if it has expired, `write` is dropped
  // without being run.
  if (auto end = end_.lock()) end->sendBatch(channel_, std::move(write));
}

void EventSink::send(Bytes message) const {
  if (!messenger_) return;
  if (!tracked_) {
    messenger_->send(channel_, std::move(message));
    return;
  }
  // Held for the whole send, so the end cannot go away half-way through.
  if (auto end = end_.lock()) end->send(channel_, std::move(message));
}

EventChannel::EventChannel(BinaryMessenger& messenger, std::string name)
    : messenger_(&messenger), name_(std::move(name)) {}

void EventChannel::setStreamHandler(std::shared_ptr<StreamHandler> handler) const {
  if (!handler) {
    messenger_->setMessageHandler(name_, {});
    return;
  }
  // The lambda shares ownership of the handler, so the caller need not keep it. The messenger is
  // captured as a plain pointer and must outlive the registration.
  messenger_->setMessageHandler(
      name_, [handler = std::move(handler), messenger = messenger_, name = name_](const Bytes& message,
                                                                                BinaryReply reply) {
        std::string problem;
        auto call = decodeMethodCall(message, &problem);
        if (!call) {
          reply(encodeErrorEnvelope("codec", "Malformed method call: " + problem));
          return;
        }
        std::optional<Error> failed;
        if (call->method == "listen") {
          failed = handler->onListen(call->arguments, EventSink(messenger, name));
        } else if (call->method == "cancel") {
          failed = handler->onCancel(call->arguments);
        } else {
          // An empty reply means not implemented, which the caller can tell apart from an error
          // envelope.
          reply(std::nullopt);
          return;
        }
        reply(failed ? encodeErrorEnvelope(failed->code, failed->message) : encodeSuccessEnvelope(Value()));
      });
}

void EventChannel::listen(EventCallbacks callbacks, const Value& arguments) const {
  // Copied before `callbacks` is moved into the handler, because a failed listen call reports
  // through it too.
  auto onError = callbacks.onError;
  messenger_->setMessageHandler(name_, [callbacks = std::move(callbacks)](const Bytes& message, BinaryReply) {
    if (message.empty()) {
      if (callbacks.onDone) callbacks.onDone();
      return;
    }
    Envelope event = decodeEnvelope(message);
    switch (event.kind) {
      case Envelope::Kind::success:
        if (callbacks.onEvent) callbacks.onEvent(std::move(event.value));
        break;
      case Envelope::Kind::error:
        if (callbacks.onError) callbacks.onError(std::move(event.error));
        break;
      case Envelope::Kind::malformed:
        break;
    }
  });
  sendListen(std::move(onError), arguments);
}

void EventChannel::listen(EncodedEventCallbacks callbacks, const Value& arguments) const {
  auto onError = callbacks.onError;
  messenger_->setMessageHandler(name_, [callbacks = std::move(callbacks)](const Bytes& message, BinaryReply) {
    if (message.empty()) {
      if (callbacks.onDone) callbacks.onDone();
      return;
    }
    // Success is tried first, as it needs no Value. What remains is decoded in full, and only a
    // proper error envelope is passed on; a malformed message is dropped.
    if (auto result = encodedSuccessResult(message)) {
      if (callbacks.onEvent) callbacks.onEvent(*result);
      return;
    }
    Envelope event = decodeEnvelope(message);
    if (event.kind == Envelope::Kind::error && callbacks.onError) callbacks.onError(std::move(event.error));
  });
  sendListen(std::move(onError), arguments);
}

void EventChannel::sendListen(std::function<void(Error)> onError, const Value& arguments) const {
  MethodChannel(*messenger_, name_)
      .invokeMethod("listen", arguments)
      .then([](Value) {},
            [onError = std::move(onError)](Error error) {
              if (onError) onError(std::move(error));
            });
}

void EventChannel::cancel(const Value& arguments) const {
  // Removed first, so that events still queued find no handler when the messenger looks one up at
  // delivery.
  messenger_->setMessageHandler(name_, {});
  messenger_->send(name_, encodeMethodCall({"cancel", arguments}));
}

}  // namespace mix
