// A channel's waveform stream on the real services: no data unless the
// link is initialised, a fresh ring per initialisation, one step per sample.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app_core/providers/device_initialization_service.h"
#include "app_core/providers/parameter/parameter_service.h"
#include "app_core/views/main/channel/wave_form_visualizer_stream.h"
#include "support/device_messages.h"
#include "support/service_graph.h"

namespace mix {
namespace {

using test::ServiceGraphTest;

std::vector<int> peaks(const std::vector<std::pair<int, int>>& waves) { return test::peakMessage(waves, 0, 0); }

// The device answers the identity request but not the dump, so each test starts with a link that
// is up but not initialised, and initialise() decides when that changes.
class WaveFormPipeline : public ServiceGraphTest {
protected:
  void SetUp() override {
    fake.device = test::FakeInterface::Device{};
    fake.device->answersDump = false;
    fake.inputs = {{"KR-7 Mix Control", "101"}};
    fake.outputs = {{"KR-7 Mix Control", "201"}};
    start();
  }

  void listen(int channel) {
    auto& params = read(ParameterService::provider);
    auto& init = read(DeviceInitializationService::provider);
    sub = waveFormVisualizerStream(params, init, channel).listen([this](const std::optional<WaveFormVisualizerData>& d) {
      values.push_back(d);
    });
    settle();
  }

  // Runs the handshake again on the same pair. With false the dump stays unanswered, which takes
  // an initialised link back to the state without data.
  void initialise(bool dumpAnswered = true) {
    fake.device->answersDump = dumpAnswered;
    read(DeviceInitializationService::provider).initialize();
    settle();
  }

  // Channel 0 gets the pair as given and channel 1 gets half of it, so a mix-up of channels shows
  // in the numbers: sample(800, 600) is {400, 300} on channel 1.
  void sample(int pos, int neg) {
    fake.deliver(peaks({{pos, neg}, {pos / 2, neg / 2}}));
    settle();
  }

  // The reference points into values, so use it before the next sample is recorded: a push_back
  // may move the elements.
  const WaveFormVisualizerData& latest() {
    EXPECT_FALSE(values.empty());
    EXPECT_TRUE(values.back().has_value());
    return *values.back();
  }

  std::vector<std::optional<WaveFormVisualizerData>> values;
  // Declared after values and so destroyed before it, while the vector that its callback fills
  // still exists.
  Subscription sub;
};

TEST_F(WaveFormPipeline, NoDataWhileNotInitialisedEvenWhenPeaksArrive) {
  listen(0);
  // Without this the loop below would pass on an empty list and prove nothing.
  ASSERT_FALSE(values.empty());
  sample(100, 100);
  for (const auto& v : values) EXPECT_FALSE(v.has_value());
}

TEST_F(WaveFormPipeline, InitialisedButNoSampleYetStaysEmpty) {
  listen(0);
  initialise();
  for (const auto& v : values) EXPECT_FALSE(v.has_value());
}

TEST_F(WaveFormPipeline, SamplesStepTheRingOneSlotEach) {
  listen(1);
  initialise();
  sample(800, 600);
  const auto& first = latest();
  EXPECT_EQ(first.list.writeIndex, 0);
  ASSERT_EQ(first.list.size(), 112u);
  EXPECT_EQ(*first.list.newest(), (visualizer::WaveData{400, 300}));  // channel 1's sample
  // writeIndex is 0 here, yet samples[0] is still blank, so writeIndex must not be used directly
  // as an index into samples. Read the latest sample through newest().
  EXPECT_EQ((*first.list.samples)[0], (visualizer::WaveData{0, 0}));
  // With the first sample these 111 make 112, which brings writeIndex to the last slot, 111.
  for (int i = 1; i < 112; ++i) sample(i, i);
  EXPECT_EQ(latest().list.writeIndex, 111);
  // The 113th overwrites slot 0.
  sample(2000, 2000);
  EXPECT_EQ(latest().list.writeIndex, 0);
  EXPECT_EQ(latest().list.size(), 112u);
  EXPECT_EQ(*latest().list.newest(), (visualizer::WaveData{1000, 1000}));
}

TEST_F(WaveFormPipeline, MagnificationRebuildsWithTheSameSamples) {
  listen(0);
  initialise();
  sample(500, 500);
  const std::size_t before = values.size();
  read(ParameterService::provider).updateChannelSetting(ChannelSetting::magnification, 0, 9);
  settle();
  // No sample came in between, so the new value can only come from the setting. The unchanged
  // writeIndex below shows that the rebuild did not step the ring.
  ASSERT_GT(values.size(), before);
  EXPECT_EQ(latest().magnificationIndex, 9);
  EXPECT_EQ(latest().list.writeIndex, 0);
  EXPECT_EQ(*latest().list.newest(), (visualizer::WaveData{500, 500}));
}

TEST_F(WaveFormPipeline, AChannelBeyondTheMessageGetsSilence) {
  listen(3);  // a KR-7 message carries two channels
  initialise();
  sample(9000, 9000);
  // The ring steps for the missing channel too, with a zero sample in place of a peak.
  EXPECT_EQ(latest().list.writeIndex, 0);
  EXPECT_EQ(*latest().list.newest(), (visualizer::WaveData{0, 0}));
}

TEST_F(WaveFormPipeline, EachInitialisationStartsAFreshSweep) {
  listen(0);
  initialise();
  for (int i = 0; i < 40; ++i) sample(300, 300);
  EXPECT_EQ(latest().list.writeIndex, 39);
  auto oldRing = latest().list.samples;
  // Lost: no data.
  initialise(false);
  EXPECT_FALSE(values.back().has_value());
  // Back: a new ring, blank but for the first sample.
  initialise(true);
  sample(700, 100);
  EXPECT_EQ(latest().list.writeIndex, 0);
  EXPECT_NE(latest().list.samples, oldRing);
  // Stops before index 111, the one slot not claimed to be blank.
  for (int i = 0; i < 111; ++i) EXPECT_EQ((*latest().list.samples)[static_cast<std::size_t>(i)], (visualizer::WaveData{0, 0}));
}

}  // namespace
}  // namespace mix
