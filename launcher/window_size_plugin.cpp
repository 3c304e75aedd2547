/*
 * Answers the calls of the "window_size" channel by reading or changing the window that hosts the
 * view. registerWith ties a plug-in object to the channel's handler; handle checks the arguments
 * first, then acts through a pointer that turns null when the window is deleted. A setter with
 * good arguments reports success even when no window is left.
 */
#include "launcher/window_size_plugin.h"

#include <QScreen>
#include <cmath>
#include <memory>
#include <optional>

#include "launcher/view_controller.h"

namespace mix {

namespace {

// The sender may encode a number as an integer or as a double, so both count: 800 and 800.0 give
// 800.0. A missing key or another type gives none.
std::optional<double> number(const Value& args, const char* key) {
  const Value* v = args.find(key);
  if (v && v->isDouble()) return v->asDouble();
  if (v && v->isInt()) return static_cast<double>(v->asInt());
  return std::nullopt;
}

Value rectValue(const QRect& r) {
  return Value::Map{{"left", static_cast<double>(r.left())},
                    {"top", static_cast<double>(r.top())},
                    {"width", static_cast<double>(r.width())},
                    {"height", static_cast<double>(r.height())}};
}

// Rounds to the nearest, halves away from zero: 799.5 gives 800, where a plain cast would give
// 799.
int whole(double v) { return static_cast<int>(std::lround(v)); }

}  // namespace

void WindowSizePlugin::registerWith(ViewRegistrar& registrar) {
  // The handler's copy of this pointer keeps the plug-in alive after the function returns.
  auto plugin = std::make_shared<WindowSizePlugin>(registrar.window());
  MethodChannel(registrar.messenger(), "window_size")
      .setMethodCallHandler([plugin](const MethodCall& call, MethodResult& result) { plugin->handle(call, result); });
}

void WindowSizePlugin::handle(const MethodCall& call, MethodResult& result) {
  QWidget* w = window_;
  const Value& args = call.arguments;
  if (call.method == "getCurrentScreen") {
    QScreen* screen = w ? w->screen() : nullptr;
    // No window or no screen is not an error: the reply is a success with a default Value.
    if (!screen) return result.success(Value());
    return result.success(Value::Map{{"frame", rectValue(screen->geometry())},
                                     {"visibleFrame", rectValue(screen->availableGeometry())},
                                     {"scaleFactor", screen->devicePixelRatio()}});
  }
  if (call.method == "setWindowMinSize" || call.method == "setWindowMaxSize") {
    auto width = number(args, "width"), height = number(args, "height");
    if (!width || !height) return result.error("argument", "width and height expected");
    if (w && call.method == "setWindowMinSize") w->setMinimumSize(whole(*width), whole(*height));
    if (w && call.method == "setWindowMaxSize") w->setMaximumSize(whole(*width), whole(*height));
    return result.success();
  }
  if (call.method == "setWindowFrame") {
    auto left = number(args, "left"), top = number(args, "top");
    auto width = number(args, "width"), height = number(args, "height");
    // All four are checked before the window is touched, so a bad argument never leaves the frame
    // half changed.
    if (!left || !top || !width || !height) return result.error("argument", "left, top, width and height expected");
    if (w) {
      w->resize(whole(*width), whole(*height));
      w->move(whole(*left), whole(*top));
    }
    return result.success();
  }
  if (call.method == "setWindowTitle") {
    const Value* title = args.find("title");
    if (!title || !title->isString()) return result.error("argument", "title expected");
    if (w) w->setWindowTitle(QString::fromStdString(title->asString()));
    return result.success();
  }
  result.notImplemented();
}

}  // namespace mix
