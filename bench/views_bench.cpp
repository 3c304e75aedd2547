// Painting cost of the displays that repaint on every peak-data message.
#include <benchmark/benchmark.h>

#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <cmath>

#include "app_core/views/main/channel/visualizer_container.h"
#include "app_core/views/main/channel/wave_data_list.h"
#include "app_core/views/main/channel/wave_form_visualizer.h"
#include "bench/bench_application.h"

namespace {

using mix::WaveDataList;
using mix::bench::ensureApplication;

mix::visualizer::WaveData sample(int i) {
  const int peak = static_cast<int>(6000 * (0.55 + 0.45 * std::sin(i * 0.21)));
  return {peak, peak * 3 / 4};
}

WaveDataList fullRing() {
  WaveDataList list = WaveDataList::seed();
  for (int i = 0; i < 112 + 40; ++i) list = list.next(sample(i));
  return list;
}

// One waveform box of a channel strip (136.5 × 37 units) with 112 samples,
// drawn whole: the first paint, a new magnification, each pass of the sweep
// past the right end.
void BM_WaveFormBoxPaint(benchmark::State& state) {
  const qreal scale = static_cast<qreal>(state.range(0));
  const QSizeF box(136.5, 37);
  const WaveDataList list = fullRing();
  QImage image(QSize(qCeil(box.width() * scale), qCeil(box.height() * scale)), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  QPainter painter(&image);
  painter.scale(scale, scale);
  for (auto _ : state) {
    painter.save();
    mix::WaveFormVisualizer::paintBox(painter, box, list, 2048);
    painter.restore();
  }
  painter.end();
  benchmark::DoNotOptimize(image.constBits());
}
BENCHMARK(BM_WaveFormBoxPaint)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

// The same box as the item paints it for each new sample: the slot just
// written is redrawn into the kept picture, which is drawn with the cursor.
// Every 112th sample passes the right end and draws everything.
void BM_WaveFormBoxPaintPerSample(benchmark::State& state) {
  const qreal scale = static_cast<qreal>(state.range(0));
  mix::WaveFormVisualizer box;
  box.setGeometry(QRectF(0, 0, 136.5, 37));
  WaveDataList list = fullRing();
  QImage image(QSize(qCeil(136.5 * scale), qCeil(37 * scale)), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::black);
  QPainter painter(&image);
  painter.scale(scale, scale);
  int i = 0;
  for (auto _ : state) {
    list = list.next(sample(i++));
    box.setParams(list, 2048);
    box.paint(&painter, nullptr, nullptr);
  }
  painter.end();
  benchmark::DoNotOptimize(image.constBits());
}
BENCHMARK(BM_WaveFormBoxPaintPerSample)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

// One new sample for each of the KR-7's two channels: step both rings,
// rebuild both containers and render them (meter and box) as the view does.
void BM_SampleToPaintBothChannels(benchmark::State& state) {
  ensureApplication();
  const qreal scale = static_cast<qreal>(state.range(0));
  QGraphicsScene scene;
  mix::VisualizerContainer* containers[2];
  WaveDataList lists[2] = {fullRing(), fullRing()};
  for (int c = 0; c < 2; ++c) {
    containers[c] = new mix::VisualizerContainer(c);
    scene.addItem(containers[c]);
    containers[c]->setGeometry(QRectF(0, 51 * c, 141, 45));
  }
  QImage image(QSize(qCeil(141 * scale), qCeil(96 * scale)), QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
  int i = 0;
  for (auto _ : state) {
    for (int c = 0; c < 2; ++c) {
      lists[c] = lists[c].next(sample(i + 7 * c));
      containers[c]->setData(mix::WaveFormVisualizerData{lists[c], 6});
    }
    ++i;
    scene.render(&painter, QRectF(QPointF(0, 0), QSizeF(image.size())), QRectF(0, 0, 141, 96));
  }
  painter.end();
  benchmark::DoNotOptimize(image.constBits());
}
BENCHMARK(BM_SampleToPaintBothChannels)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
