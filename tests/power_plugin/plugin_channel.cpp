/*
 * Drives the plug-in from the app's end of a messenger and turns its asynchronous answers into
 * calls that wait. The constructor registers the plug-in with this object as registrar; listen
 * gathers events and errors in vectors, while call and roundTrip spin the event loop until their
 * answer is in or the deadline passes.
 */
#include "power_plugin/plugin_channel.h"

#include <QTest>
#include <memory>

#include "plugins/power_watch/power_watch_plugin.h"

namespace mix::test {

namespace {

const std::string kProbeChannel = "test/probe";

}  // namespace

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
  return QTest::qWaitFor(done, static_cast<int>(deadline.count()));
}

bool messengerRoundTrip(Messenger& messenger, Scheduler& scheduler) {
  messenger.plugins().setMessageHandler(kProbeChannel, [](const Bytes&, BinaryReply reply) { reply(Bytes{}); });
  // Shared with the callbacks because they may still run after a timed-out wait has returned.
  auto done = std::make_shared<bool>(false);
  // The probe's reply comes after the replies to everything sent before it;
  // the extra post lets their continuations, posted in turn, run first.
  messenger.app().send(kProbeChannel, Bytes{}, [&scheduler, done](std::optional<Bytes>) {
    scheduler.post([done] { *done = true; });
  });
  return waitUntil([done] { return *done; });
}

PluginChannel::PluginChannel() { PowerWatchPlugin::registerWith(*this, timers_); }

PluginChannel::~PluginChannel() = default;

void PluginChannel::listen() {
  channel_.listen({[this](Value event) { events_.push_back(std::move(event)); },
                   [this](Error error) { errors_.push_back(std::move(error)); }, {}});
}

void PluginChannel::cancel() { channel_.cancel(); }

MethodReply PluginChannel::call(const std::string& method) {
  auto reply = std::make_shared<MethodReply>();
  methods_.invokeMethod(method).then([reply](Value v) { reply->value = std::move(v); },
                                     [reply](Error e) { reply->error = std::move(e); });
  // The result of the wait is dropped: after a timeout the reply has neither value nor error, and
  // callers must allow for that.
  waitUntil([reply] { return reply->value || reply->error; });
  return *reply;
}

bool PluginChannel::roundTrip() { return messengerRoundTrip(messenger_, scheduler_); }

}  // namespace mix::test
