/*
 * Sends method calls over a binary messenger and turns each reply into the outcome of a future,
 * and on the receiving end decodes calls for a handler and sends its answer back. An outgoing call
 * is encoded, handed to the messenger under the channel's name, and settled when the reply
 * callback runs. An incoming call that decodes is passed on with a result object owning the reply
 * callback, whose emptiness marks the call as answered.
 */
#include "runtime/channels/method_channel.h"

#include <utility>

namespace mix {

MethodResult::MethodResult(BinaryReply reply) : reply_(std::move(reply)) {}

MethodResult::~MethodResult() { notImplemented(); }

// The source is cleared explicitly because a moved-from std::function is left in an unspecified
// state; otherwise its destructor might send a second reply.
MethodResult::MethodResult(MethodResult&& other) noexcept : reply_(std::move(other.reply_)) {
  other.reply_ = nullptr;
}

void MethodResult::success(const Value& result) { answer(encodeSuccessEnvelope(result)); }

void MethodResult::error(const std::string& code, const std::string& message, const Value& details) {
  answer(encodeErrorEnvelope(code, message, details));
}

void MethodResult::notImplemented() { answer(std::nullopt); }

void MethodResult::answer(std::optional<Bytes> reply) {
  if (!reply_) return;
  // The callback leaves the member before it runs, so an answer attempted from inside it finds
  // nothing to send.
  BinaryReply send = std::move(reply_);
  reply_ = nullptr;
  send(std::move(reply));
}

MethodChannel::MethodChannel(BinaryMessenger& messenger, std::string name)
    : messenger_(&messenger), name_(std::make_shared<const std::string>(std::move(name))) {}

Future<Value> MethodChannel::invokeMethod(const std::string& method, const Value& arguments) const {
  return invokeEncoded(method, encodeMethodCall({method, arguments}));
}

Future<Value> MethodChannel::invokeEncoded(const std::string& method, Bytes call) const {
  Promise<Value> promise;
  // The callback captures the shared name and not `this`, so the channel object may be destroyed
  // before the reply arrives.
  messenger_->send(*name_, std::move(call), [promise, method, channel = name_](std::optional<Bytes> reply) {
    if (!reply) {
      promise.reject(Error("missing-plugin", "No implementation found for method " + method + " on channel " + *channel));
      return;
    }
    Envelope envelope = decodeEnvelope(*reply);
    switch (envelope.kind) {
      case Envelope::Kind::success: promise.resolve(std::move(envelope.value)); break;
      case Envelope::Kind::error: promise.reject(std::move(envelope.error)); break;
      case Envelope::Kind::malformed:
        promise.reject(Error("codec", "Malformed reply to method " + method + " on channel " + *channel + ": " +
                                          envelope.problem));
        break;
    }
  });
  return promise.future();
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) const {
  if (!handler) {
    messenger_->setMessageHandler(*name_, {});
    return;
  }
  messenger_->setMessageHandler(*name_, [handler = std::move(handler)](const Bytes& message, BinaryReply reply) {
    std::string problem;
    auto call = decodeMethodCall(message, &problem);
    if (!call) {
      // An error rather than the not-implemented reply, so the caller does
      // not mistake a broken call for a missing plug-in.
      reply(encodeErrorEnvelope("codec", "Malformed method call: " + problem));
      return;
    }
    // This local dies when the handler returns; a handler that answers later must move the result
    // out, or the destructor replies not-implemented.
    MethodResult result(std::move(reply));
    handler(*call, result);
  });
}

}  // namespace mix
