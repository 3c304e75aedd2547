#include "app_core/views/main/channel/wave_form_visualizer_stream.h"

namespace mix {

namespace {

using Data = std::optional<WaveFormVisualizerData>;

Stream<Data> combineWaveFormVisualizerStream(Stream<visualizer::WaveData> samples, Stream<int> magnification) {
  return Stream<Data>([samples, magnification](Observer<Data> down) {
    // A seed per listen: the ring is updated in place, so two listeners must
    // never share one.
    auto lists = samples.scan(WaveDataList::seed(), [](WaveDataList list, const visualizer::WaveData& sample) {
      return list.next(sample);
    });
    return combineLatest(lists, magnification, [](const WaveDataList& list, const int& m) {
             return Data(WaveFormVisualizerData{list, m});
           })
        .subscribe(std::move(down));
  });
}

}  // namespace

Stream<Data> waveFormVisualizerStream(ParameterService& parameters, DeviceInitializationService& initialization,
                                      int channel) {
  const auto index = static_cast<std::size_t>(channel);
  // A copy of the channel's sample; a message with fewer channels than the
  // screen shows gives silence rather than reading past its list.
  auto samples = parameters.onUpdateWavePeakData().map([index](const WavePeakData& data) {
    if (index >= data.waves.size()) return visualizer::WaveData{};
    const WaveData& w = data.waves[index];
    return visualizer::WaveData{w.positivePeak, w.negativePeak};
  });
  auto magnification = parameters.getChannelSetting(ChannelSetting::magnification, channel);
  return initialization.isInitialized().switchMap([samples, magnification](const bool& initialized) {
    if (!initialized) return Stream<Data>::value(std::nullopt);
    return combineWaveFormVisualizerStream(samples, magnification);
  });
}

}  // namespace mix
