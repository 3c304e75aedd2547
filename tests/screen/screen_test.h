#pragma once

#include <QGraphicsItem>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "app_core/views/app/app_view.h"
#include "app_core/views/app/main_container.h"
#include "app_core/views/main/mixer.h"
#include "app_core/views/shared/vertical_drag_gesture.h"
#include "runtime/channels/method_channel.h"
#include "support/device_messages.h"
#include "support/screen/pointer.h"
#include "support/service_graph.h"

namespace mix::test {

// The launcher's window-size and package-information facilities, played on
// the plug-in side of the channels. Records every window request as text:
// "getCurrentScreen", "setWindowMinSize 832 382", "setWindowTitle <title>".
class FakeWindowFacilities {
public:
  explicit FakeWindowFacilities(BinaryMessenger& plugins);
  ~FakeWindowFacilities();

  // The titles asked for, in order.
  std::vector<std::string> titles() const;
  std::string title() const;

  std::vector<std::string> windowCalls;
  bool servesPackageInfo = true;

private:
  MethodChannel windowSize_, packageInfo_;
};

// The whole screen in a real view of 832 × (2 × design height) pixels, with
// the real services behind it and a scripted interface behind the channels,
// on virtual time.
class ScreenTest : public ServiceGraphTest, public Pointer {
protected:
  static constexpr qreal scale = 2;

  void TearDown() override;

  // Lists the played interface for `target` (its two ports, answering the
  // handshake) before the screen is built.
  void attachDevice(Target target = Target::p614, std::string firmware = "1.00");
  // Builds the screen as the app starts it and runs what is due.
  AppView& show(Target target = Target::p614);

  MainContainer& screen() { return *view->mainContainer(); }
  // A service of the screen's container.
  template <class T>
  T& service(const Provider<T>& provider) {
    return view->container().read(provider);
  }
  Mixer& mixer() { return *screen().mixer(); }

  // Device reports, delivered and handled.
  void report(const std::vector<int>& message);
  void sendPeaks(int count, int channels, int phase = 0);

  // What the app sent since the last call.
  std::vector<std::vector<int>> takeSent();

  // Real mouse events on the view's viewport, at points of an item (at,
  // press, move, release, click, doubleClick) come from Pointer, aimed at the
  // view once it is shown.
  // A mouse drag starts after this many units: two pixels at scale 2.
  static constexpr qreal slop = VerticalDragGesture::mouseSlop / scale;
  // Press, move up to where the drag starts, drag up by `units` more in one
  // move, release: every one of the `units` counts.
  void dragUp(const QGraphicsItem* item, QPointF local, qreal units);

  // The design area at scale 2, as the view draws it.
  QImage picture();

  FakeWindowFacilities facilities{messenger.plugins()};
  std::unique_ptr<AppView> view;
};

}  // namespace mix::test
