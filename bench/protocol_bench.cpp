// The interface streams peak messages continuously while connected, so their
// recognition and decoding sit on the hot path of every received message.

#include <benchmark/benchmark.h>

#include "app_core/models/global_setting_dump.h"
#include "app_core/models/parameter_change.h"

namespace {

// Six leading bytes, four per channel and three closing ones: 6 + 4 * 2 + 3 = 17 bytes for two
// channels and 25 for four, the sizes in the benchmark names.
mix::MidiBytes peakMessage(int channels) {
  mix::MidiBytes msg{0xF0, 0x52, 0x00, 0x00, 0x31, 0x0A};
  const int sample[] = {0x12, 0x34, 0x56, 0x01};
  for (int c = 0; c < channels; ++c) {
    for (const int b : sample) msg.push_back(b);
  }
  for (const int b : {0x64, 0x5A, 0xF7}) msg.push_back(b);
  return msg;
}

// 7 + 23 + 1 = 31 bytes. The filler counts from 0 to 22, so it stays below 0x80, as data bytes
// between 0xF0 and 0xF7 must.
mix::MidiBytes fourChannelDump() {
  mix::MidiBytes msg{0xF0, 0x52, 0x00, 0x00, 0x2A, 0x17, 0x00};
  for (int i = 0; i < 23; ++i) msg.push_back(i);
  msg.push_back(0xF7);
  return msg;
}

void parsePeakMessage(benchmark::State& state, int channels) {
  // Built once ahead of the loop, so that its allocations stay out of the time.
  const mix::MidiBytes msg = peakMessage(channels);
  for (auto _ : state) {
    auto change = mix::parseParameterChange(msg);
    // Counts as a use of the result; without it the compiler could drop the parse.
    benchmark::DoNotOptimize(change);
  }
}

void BM_ParsePeak17Bytes(benchmark::State& state) { parsePeakMessage(state, 2); }
void BM_ParsePeak25Bytes(benchmark::State& state) { parsePeakMessage(state, 4); }

void BM_RecognisePeak17Bytes(benchmark::State& state) {
  const mix::MidiBytes msg = peakMessage(2);
  for (auto _ : state) {
    auto parameter = mix::isParameterChangeMsg(msg);
    benchmark::DoNotOptimize(parameter);
  }
}

void BM_ParseDump31Bytes(benchmark::State& state) {
  const mix::MidiBytes msg = fourChannelDump();
  for (auto _ : state) {
    auto dump = mix::parseGlobalSettingDump(msg);
    benchmark::DoNotOptimize(dump);
  }
}

}  // namespace

BENCHMARK(BM_RecognisePeak17Bytes);
BENCHMARK(BM_ParsePeak17Bytes);
BENCHMARK(BM_ParsePeak25Bytes);
BENCHMARK(BM_ParseDump31Bytes);
