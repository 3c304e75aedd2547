/*
 * Turns window calls into method-channel requests and the screen reply into a ScreenInfo. The
 * query hands its result back through a future, while the setters pack their arguments into a map
 * and drop the outcome.
 */
#include "window_host/method_channel_window_size.h"

#include "runtime/channels/app_bindings.h"

namespace mix {

namespace {

// Takes an integer as well as a double, so 1920 sent as an int comes back as 1920.0. An absent key
// or another type gives none rather than 0, which keeps a missing field distinct from a real zero.
std::optional<double> number(const Value& map, const char* key) {
  const Value* v = map.find(key);
  if (!v) return std::nullopt;
  if (v->isDouble()) return v->asDouble();
  if (v->isInt()) return static_cast<double>(v->asInt());
  return std::nullopt;
}

std::optional<ScreenInfo> screenFrom(const Value& reply) {
  if (!reply.isMap()) return std::nullopt;
  const Value* frame = reply.find("frame");
  if (!frame || !frame->isMap()) return std::nullopt;
  auto left = number(*frame, "left"), top = number(*frame, "top");
  auto width = number(*frame, "width"), height = number(*frame, "height");
  // The scale sits beside "frame" in the reply, not inside it.
  auto scale = number(reply, "scaleFactor");
  // Checks presence, not value: a left of 0 passes, but one missing number discards the whole
  // screen.
  if (!left || !top || !width || !height || !scale) return std::nullopt;
  return ScreenInfo{*left, *top, *width, *height, *scale};
}

// The setters are not awaited: a lost request must not surface anywhere.
void ignore(Future<Value> f) { f.then([](Value) {}, [](Error) {}); }

}  // namespace

MethodChannelWindowSize::MethodChannelWindowSize(BinaryMessenger& messenger) : channel_(messenger, channelName) {}

MethodChannelWindowSize& MethodChannelWindowSize::instance() {
  // Built on the first call, which is when the app's messenger is looked up.
  static MethodChannelWindowSize client(AppBindings::messenger());
  return client;
}

Future<std::optional<ScreenInfo>> MethodChannelWindowSize::getCurrentScreen() {
  return channel_.invokeMethod("getCurrentScreen").map([](Value reply) { return screenFrom(reply); });
}

void MethodChannelWindowSize::setWindowMinSize(double width, double height) {
  ignore(channel_.invokeMethod("setWindowMinSize", Value::Map{{"width", width}, {"height", height}}));
}

void MethodChannelWindowSize::setWindowMaxSize(double width, double height) {
  ignore(channel_.invokeMethod("setWindowMaxSize", Value::Map{{"width", width}, {"height", height}}));
}

void MethodChannelWindowSize::setWindowFrame(double left, double top, double width, double height) {
  ignore(channel_.invokeMethod("setWindowFrame",
                               Value::Map{{"left", left}, {"top", top}, {"width", width}, {"height", height}}));
}

void MethodChannelWindowSize::setWindowTitle(const std::string& title) {
  ignore(channel_.invokeMethod("setWindowTitle", Value::Map{{"title", title}}));
}

}  // namespace mix
