#pragma once

#include <QPointer>
#include <QWidget>

#include "runtime/channels/method_channel.h"

namespace mix {

class ViewRegistrar;

// Serves "window_size" on the window that hosts the view. Sizes are the
// window's content, in Qt's device-independent pixels; the scale factor of
// a screen is its device pixel ratio.
class WindowSizePlugin {
public:
  static void registerWith(ViewRegistrar& registrar);

  explicit WindowSizePlugin(QWidget* window) : window_(window) {}
  void handle(const MethodCall& call, MethodResult& result);

private:
  QPointer<QWidget> window_;
};

}  // namespace mix
