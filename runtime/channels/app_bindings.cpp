/*
 * Gives callers one lasting messenger that forwards each call to whichever end is installed at
 * that moment. The atomic pointer is loaded anew per call, so references handed out earlier follow
 * a later install.
 */
#include "runtime/channels/app_bindings.h"

#include <atomic>

#include "runtime/scheduling/scheduler.h"

namespace mix {

namespace {

std::atomic<BinaryMessenger*> installed{nullptr};

class ForwardingEnd : public BinaryMessenger {
public:
  void send(const std::string& channel, Bytes message, BinaryReply reply) override {
    if (auto* end = installed.load()) {
      end->send(channel, std::move(message), std::move(reply));
    } else if (reply) {
      // Posted rather than called, so the reply does not run inside send.
      Scheduler::current().post([reply] { reply(std::nullopt); });
    }
  }

  using BinaryMessenger::sendBatch;
  void sendBatch(const std::string& channel, BatchWriter write) override {
    if (auto* end = installed.load()) end->sendBatch(channel, std::move(write));
  }

  // With nothing installed the handler is dropped, not kept for a later install.
  void setMessageHandler(const std::string& channel, BinaryHandler handler) override {
    if (auto* end = installed.load()) end->setMessageHandler(channel, std::move(handler));
  }
};

}  // namespace

BinaryMessenger& AppBindings::messenger() {
  static ForwardingEnd end;
  return end;
}

void AppBindings::install(BinaryMessenger* end) { installed.store(end); }

}  // namespace mix
