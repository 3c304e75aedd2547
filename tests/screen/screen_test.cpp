/*
 * Plays the window and package-information plug-ins for the screen tests, puts the real view over
 * a scripted device and feeds it reports, peak levels and drags. A test lists the device with
 * attachDevice first; show then starts the services, moves their container into the view and aims
 * the pointer at it. The helpers that deliver messages or read results settle the app, so pending
 * work has run before a test looks. Window requests gather as text in windowCalls, from which the
 * titles are read back.
 */
#include "screen/screen_test.h"

#include <QGraphicsView>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app_core/views/accessibility/accessible_scene.h"
#include "screen/screen_pictures.h"

namespace mix::test {

namespace {

// With %g a whole double prints like an int, so 832.0 reads "832". A missing value reads "-", one
// that is neither double nor int "-1".
std::string number(const Value* v) {
  if (!v) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%g", v->isDouble() ? v->asDouble() : v->isInt() ? static_cast<double>(v->asInt()) : -1.0);
  return buf;
}

Value rect(double left, double top, double width, double height) {
  return Value::Map{{"left", left}, {"top", top}, {"width", width}, {"height", height}};
}

}  // namespace

FakeWindowFacilities::FakeWindowFacilities(BinaryMessenger& plugins)
    : windowSize_(plugins, "window_size"), packageInfo_(plugins, "package_info") {
  windowSize_.setMethodCallHandler([this](const MethodCall& call, MethodResult& result) {
    const Value& a = call.arguments;
    if (call.method == "getCurrentScreen") {
      windowCalls.push_back(call.method);
      return result.success(Value::Map{{"frame", rect(0, 0, 1920, 1080)}, {"visibleFrame", rect(0, 0, 1920, 1050)},
                                       {"scaleFactor", 1.0}});
    }
    if (call.method == "setWindowTitle") {
      const Value* t = a.find("title");
      windowCalls.push_back(call.method + " " + (t && t->isString() ? t->asString() : "?"));
    } else if (call.method == "setWindowFrame") {
      windowCalls.push_back(call.method + " " + number(a.find("left")) + " " + number(a.find("top")) + " " +
                            number(a.find("width")) + " " + number(a.find("height")));
    } else {
      // The method name is kept whatever it is; without width and height the entry ends in "- -".
      windowCalls.push_back(call.method + " " + number(a.find("width")) + " " + number(a.find("height")));
    }
    result.success();
  });
  packageInfo_.setMethodCallHandler([this](const MethodCall& call, MethodResult& result) {
    // The flag is read at call time, so a test can still change it after construction.
    if (call.method != "getAll" || !servesPackageInfo) return result.notImplemented();
    result.success(Value::Map{{"appName", "OSTREL KR-7 Mix Control"}, {"version", "1.0.0"}, {"buildNumber", "3"}});
  });
}

FakeWindowFacilities::~FakeWindowFacilities() {
  // The handlers capture `this`, so they are taken off before the object goes.
  windowSize_.setMethodCallHandler(nullptr);
  packageInfo_.setMethodCallHandler(nullptr);
}

std::vector<std::string> FakeWindowFacilities::titles() const {
  std::vector<std::string> out;
  const std::string prefix = "setWindowTitle ";
  for (const auto& c : windowCalls)
    if (c.rfind(prefix, 0) == 0) out.push_back(c.substr(prefix.size()));
  return out;
}

std::string FakeWindowFacilities::title() const {
  auto all = titles();
  return all.empty() ? std::string() : all.back();
}

void ScreenTest::TearDown() {
  // The view took over the container in show, so it goes before the base fixture tears down the
  // rest.
  view.reset();
  ServiceGraphTest::TearDown();
}

void ScreenTest::attachDevice(Target target, std::string firmware) {
  FakeInterface::Device d;
  d.firmware = std::move(firmware);
  if (target == Target::p615) {
    d.memberCode = 0x09;
    d.dump = dumpMessage(std::vector<int>(23, 0));
  }
  fake.device = d;
  const std::string name = target == Target::p615 ? "KR-9 Mix Control" : "KR-7 Mix Control";
  fake.inputs = {{name, fake.deviceInput}};
  fake.outputs = {{name, fake.deviceOutput}};
}

AppView& ScreenTest::show(Target target) {
  start(target);
  AccessibleScene::install();
  // From here `container` is moved from; services are reached through the view.
  view = std::make_unique<AppView>(std::move(container));
  const QSizeF design = view->mainContainer()->designSize();
  view->resize(qRound(design.width() * scale), qRound(design.height() * scale));
  view->show();
  aimAt(view.get());
  settle();
  return *view;
}

void ScreenTest::report(const std::vector<int>& message) {
  fake.deliver(message);
  settle();
}

void ScreenTest::sendPeaks(int count, int channels, int phase) {
  for (int i = 0; i < count; ++i) {
    const int t = phase + i;
    std::vector<std::pair<int, int>> waves;
    for (int c = 0; c < channels; ++c) {
      // A slow swell, different per channel, that fills a good part of the box.
      const double envelope = 0.5 + 0.45 * std::sin((t + 17 * c) * 0.11);
      // The envelope stays within 0.05 and 0.95 and the second factor within 0.2 and 1. For t = 0,
      // c = 0 this gives 16383 × 0.5 × 0.6 = 4914, and 8191 for `neg`.
      const int pos = static_cast<int>(16383 * envelope * (0.6 + 0.4 * std::sin(t * 0.9 + c)));
      const int neg = static_cast<int>(16383 * envelope * (0.6 + 0.4 * std::cos(t * 0.7 + c)));
      waves.emplace_back(std::clamp(pos, 0, 16383), std::clamp(neg, 0, 16383));
    }
    fake.deliver(peakMessage(waves, 60 + (t % 20), 55 + (t % 25)));
  }
  settle();
}

std::vector<std::vector<int>> ScreenTest::takeSent() {
  settle();
  auto out = std::move(fake.sent);
  // A moved-from vector has no specified content, so it is emptied explicitly.
  fake.sent.clear();
  return out;
}

void ScreenTest::dragUp(const QGraphicsItem* item, QPointF local, qreal units) {
  const QPointF started = local - QPointF(0, slop);
  press(item, local);
  move(item, started);
  move(item, started - QPointF(0, units));
  release(item, started - QPointF(0, units));
}

QImage ScreenTest::picture() {
  settle();
  // Animations are brought to their end first, so the picture does not depend on how far they had
  // run.
  screen::finishAnimations(*view->scene());
  return screen::renderScreen(*view->scene(), QRectF(QPointF(0, 0), screen().designSize()), scale);
}

}  // namespace mix::test
