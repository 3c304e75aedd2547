#include "tools/kr_sim/sim_peak_generator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "app_core/models/midi/app_sys_ex.h"
#include "app_core/models/parameter.h"

namespace mix {

namespace {

constexpr int maxPeak = 16383;
constexpr int clip = 127;
// Every this many seconds each master level touches the clip value once;
// left and right at different moments.
constexpr int clipPeriodSeconds = 8;
constexpr int leftClipAtSecond = 4;
constexpr int rightClipAtSecond = 6;

double wave(double seconds, double period, double phase) {
  return std::sin(2.0 * std::numbers::pi * seconds / period + phase);
}

}  // namespace

SimPeakGenerator::SimPeakGenerator(SimModel model, int ticksPerSecond)
    : model_(model), ticksPerSecond_(std::max(ticksPerSecond, 1)) {}

MidiBytes SimPeakGenerator::message(std::uint64_t tick) const {
  const int channels = model_ == SimModel::kr7 ? 2 : 4;
  const double t = static_cast<double>(tick) / ticksPerSecond_;
  const Parameter parameter = model_ == SimModel::kr7 ? Parameter::wavePeakDataForP614 : Parameter::wavePeakDataForP615;

  MidiBytes data{code(parameter)};
  int levels[2] = {0, 0};
  for (int c = 0; c < channels; ++c) {
    // A swell of a few seconds, different on every channel, with a faster
    // ripple on top, so that the waveform views visibly move.
    double envelope = 0.55 + 0.45 * wave(t, 4.0 + 1.3 * c, 0.7 * c);
    double ripple = 0.8 + 0.2 * wave(t, 0.31, 1.1 * c);
    int positive = std::clamp(static_cast<int>(std::lround(maxPeak * 0.9 * envelope * ripple)), 0, maxPeak);
    int negative = std::clamp(static_cast<int>(std::lround(positive * (0.85 + 0.15 * wave(t, 0.43, c)))), 0, maxPeak);
    data.insert(data.end(), {positive & 0x7F, positive >> 7, negative & 0x7F, negative >> 7});
    int level = static_cast<int>(std::lround(126.0 * positive / maxPeak));
    levels[c % 2] = std::max(levels[c % 2], level);
  }
  const std::uint64_t period = static_cast<std::uint64_t>(clipPeriodSeconds) * ticksPerSecond_;
  if (tick % period == static_cast<std::uint64_t>(leftClipAtSecond) * ticksPerSecond_) levels[0] = clip;
  if (tick % period == static_cast<std::uint64_t>(rightClipAtSecond) * ticksPerSecond_) levels[1] = clip;
  data.push_back(levels[0]);
  data.push_back(levels[1]);
  return AppSysEx::build(FunctionCode::parameterChange, data);
}

}  // namespace mix
