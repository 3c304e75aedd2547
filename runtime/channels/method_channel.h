#pragma once

#include <functional>
#include <memory>
#include <string>

#include "runtime/channels/binary_messenger.h"
#include "runtime/channels/method_codec.h"
#include "runtime/channels/value.h"
#include "runtime/reactive/future.h"

namespace mix {

// The answer to one method call on the plug-in side. Exactly one of the
// three is sent; calls after the first are ignored. A result dropped without
// an answer sends the not-implemented reply, so every call gets one reply.
class MethodResult {
public:
  explicit MethodResult(BinaryReply reply);
  ~MethodResult();
  MethodResult(const MethodResult&) = delete;
  MethodResult& operator=(const MethodResult&) = delete;
  MethodResult(MethodResult&&) noexcept;

  void success(const Value& result = {});
  void error(const std::string& code, const std::string& message = {}, const Value& details = {});
  void notImplemented();

private:
  void answer(std::optional<Bytes> reply);

  BinaryReply reply_;
};

using MethodCallHandler = std::function<void(const MethodCall& call, MethodResult& result)>;

// A named method channel over the standard method codec. The app side calls
// `invokeMethod`; the plug-in side installs a handler.
class MethodChannel {
public:
  MethodChannel(BinaryMessenger& messenger, std::string name);

  const std::string& name() const { return *name_; }

  // The reply's value. Fails with code "missing-plugin" when no handler
  // answered (none registered, or not implemented), with the error reply's
  // code and message for an error reply, and with code "codec" when the reply
  // cannot be decoded.
  Future<Value> invokeMethod(const std::string& method, const Value& arguments = {}) const;
  // The same with the call already encoded (encodeMethodCall's bytes, or the
  // same bytes written in place by a caller of one shape of call), for a
  // call made often; `method` names it in the errors.
  Future<Value> invokeEncoded(const std::string& method, Bytes call) const;

  // Plug-in side; an empty handler removes it. A call that cannot be decoded
  // never reaches the handler: it gets the error reply with code "codec".
  void setMethodCallHandler(MethodCallHandler handler) const;

private:
  BinaryMessenger* messenger_;
  // Shared with the replies still to come, which name it in their errors.
  std::shared_ptr<const std::string> name_;
};

}  // namespace mix
