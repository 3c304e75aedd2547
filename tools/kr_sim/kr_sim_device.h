#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

#include "app_core/models/midi/sys_ex.h"
#include "app_core/models/parameter.h"
#include "runtime/scheduling/scheduler.h"
#include "tools/kr_sim/sim_options.h"
#include "tools/kr_sim/sim_peak_generator.h"

namespace mix {

// The simulated interface itself, without any MIDI: it answers the identity
// and dump requests, stores the settings the app changes, sends the front
// panel's changes, and streams wave peak data while the app keeps the link
// alive. All of its timing runs on Scheduler::current(), so a test drives
// it on virtual time; every call is made on that scheduler's thread.
class KrSimDevice {
public:
  using Send = std::function<void(const MidiBytes& message)>;

  // Peak data stops when no keep-alive has come for this long.
  static constexpr Duration keepAliveTimeout{3000};

  KrSimDevice(const SimOptions& options, Send send);

  // A complete message from the app.
  void receive(const MidiBytes& message);

  // The front panel: stored, and sent to the app as a parameter change.
  void setCommon(CommonSetting setting, int value);
  void setChannel(ChannelSetting setting, int channel, int value);
  void sendRaw(const MidiBytes& bytes);
  void pausePeaks();
  void resumePeaks();

  // The dump of the current settings, in the model's layout.
  MidiBytes dump() const;
  std::optional<int> commonValue(CommonSetting setting) const;
  std::optional<int> channelValue(ChannelSetting setting, int channel) const;
  bool sendingPeaks() const { return peaksRunning_; }

private:
  static constexpr int maxChannels = 4;

  int channels() const { return options_.model == SimModel::kr7 ? 2 : 4; }
  void answerIdentityRequest();
  void answerDumpRequest();
  void keepAliveReceived();
  void armWatchdog();
  void updatePeaks();
  void schedulePeak();
  void sendPeak();

  SimOptions options_;
  Send send_;
  SimPeakGenerator peaks_;

  std::array<int, 3> common_{};  // by CommonSetting
  std::array<std::array<int, maxChannels>, 5> channel_{};  // by ChannelSetting, then channel

  bool dumpAnswered_ = false;
  bool paused_ = false;
  bool keepAliveLost_ = false;
  bool stoppedForGood_ = false;
  bool everStarted_ = false;
  bool peaksRunning_ = false;
  Duration peakStart_{0};
  std::uint64_t ticksSinceStart_ = 0;
  std::uint64_t signalTick_ = 0;
  Timer peakTimer_;
  Timer watchdog_;
  Timer stopTimer_;
};

}  // namespace mix
