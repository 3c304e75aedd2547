/*
 * Plays the interface's side of the conversation: messages from the app are matched in turn
 * against the identity request, the dump request, the keep-alive and the parameter changes, and
 * anything else is ignored. Settings live in two tables that the app and the front panel both
 * write and the dump reads. Whether peak data flows is decided in one place from a set of flags,
 * so code that changes one of them must call updatePeaks afterwards. Replies go out through the
 * send callback from within the call, so it has to be usable from the first message on.
 */
#include "tools/kr_sim/kr_sim_device.h"

#include "app_core/models/global_setting_dump.h"
#include "app_core/models/midi/app_sys_ex.h"
#include "app_core/models/parameter_change.h"

namespace mix {

namespace {

constexpr int memberCodeKr7 = 0x08;
constexpr int memberCodeKr9 = 0x09;
constexpr int dumpFunctionCode = 0x2A;
constexpr int allCall = 0x7F;

// Where a fresh interface starts: levels high, pans centred, switches off,
// no magnification.
constexpr int initialLevel = 100;
constexpr int centre = 64;

bool isIdentityRequest(const MidiBytes& m) {
  // The app asks device 0; "all call" is what other MIDI programs send.
  return m.size() == 6 && m[0] == 0xF0 && m[1] == SysEx::universalNonRealTime &&
         (m[2] == 0x00 || m[2] == allCall) && m[3] == SysEx::generalInformation &&
         m[4] == SysEx::identityRequestSubId && m[5] == 0xF7;
}

}  // namespace

KrSimDevice::KrSimDevice(const SimOptions& options, Send send)
    : options_(options), send_(std::move(send)), peaks_(options.model, options.peakRate) {
  for (ChannelSetting s : allChannelSettings()) {
    int initial = 0;
    if (s == ChannelSetting::directMonitorLevel || s == ChannelSetting::streamingLevel) initial = initialLevel;
    if (s == ChannelSetting::directMonitorPan || s == ChannelSetting::streamingPan) initial = centre;
    channel_[index(s)].fill(initial);
  }
}

void KrSimDevice::receive(const MidiBytes& message) {
  if (isIdentityRequest(message)) {
    answerIdentityRequest();
    return;
  }
  if (message == buildGlobalSettingDumpRequest()) {
    answerDumpRequest();
    return;
  }
  auto parameter = isParameterChangeMsg(message);
  if (!parameter) return;
  if (*parameter == Parameter::keepAlive) {
    keepAliveReceived();
    return;
  }
  auto change = parseParameterChange(message);
  if (!change) return;
  if (const auto* common = std::get_if<CommonSettingData>(&change->data)) {
    // The app's change is stored without an echo. A headphone B value is stored on a KR-7 as well,
    // but neither the dump nor commonValue shows it there.
    for (CommonSetting s : allCommonSettings()) {
      if (mix::parameter(s) == change->parameter) common_[index(s)] = common->value;
    }
  } else if (const auto* perChannel = std::get_if<ChannelSettingData>(&change->data)) {
    // The table has room for 4 channels on both models, so a KR-7 must turn away channels 2 and 3
    // here.
    if (perChannel->channel < 0 || perChannel->channel >= channels()) return;
    for (ChannelSetting s : allChannelSettings()) {
      if (mix::parameter(s) == change->parameter) channel_[index(s)][perChannel->channel] = perChannel->value;
    }
  }
}

void KrSimDevice::answerIdentityRequest() {
  if (!options_.identityReply) return;
  MidiBytes reply{0xF0,
                  SysEx::universalNonRealTime,
                  options_.deviceId,
                  SysEx::generalInformation,
                  SysEx::identityReplySubId,
                  AppSysEx::manufacturerId,
                  AppSysEx::familyCodeLsb,
                  AppSysEx::familyCodeMsb,
                  options_.model == SimModel::kr7 ? memberCodeKr7 : memberCodeKr9,
                  AppSysEx::memberCodeMsb};
  for (char c : options_.firmware) reply.push_back(static_cast<unsigned char>(c));
  reply.push_back(0xF7);
  send_(reply);
}

void KrSimDevice::answerDumpRequest() {
  if (!options_.dumpReply) return;
  // The dump has to leave before updatePeaks is called, which sends the first peak message at
  // once.
  send_(dump());
  // The app is initialised now: the peak data (re)starts, and the app has
  // the keep-alive time-out to show that it is still there.
  dumpAnswered_ = true;
  keepAliveLost_ = false;
  armWatchdog();
  updatePeaks();
}

void KrSimDevice::keepAliveReceived() {
  keepAliveLost_ = false;
  armWatchdog();
  updatePeaks();
}

// Arming again puts a new timer in place of the old one, so the time-out counts from the latest
// keep-alive or answered dump.
void KrSimDevice::armWatchdog() {
  watchdog_ = Timer(keepAliveTimeout, [this] {
    keepAliveLost_ = true;
    updatePeaks();
  });
}

MidiBytes KrSimDevice::dump() const {
  const bool kr9 = options_.model == SimModel::kr9;
  // Counts the setting values after the 0x00: 1 + 4 x 2 + 1 + 2 = 12 on the KR-7, and 1 + 4 x 4 +
  // 1 + 1 + 4 = 23 on the KR-9. It must change together with the layout below.
  const int n = kr9 ? 23 : 12;
  MidiBytes data{n, 0x00, common_[index(CommonSetting::musicStreamingSw)]};
  for (ChannelSetting s : {ChannelSetting::directMonitorLevel, ChannelSetting::directMonitorPan,
                           ChannelSetting::streamingLevel, ChannelSetting::streamingPan}) {
    for (int c = 0; c < channels(); ++c) data.push_back(channel_[index(s)][c]);
  }
  data.push_back(common_[index(CommonSetting::loopbackSw)]);
  if (kr9) data.push_back(common_[index(CommonSetting::headphoneBSelect)]);
  for (int c = 0; c < channels(); ++c) data.push_back(channel_[index(ChannelSetting::magnification)][c]);
  MidiBytes message{0xF0, AppSysEx::manufacturerId, 0x00, 0x00, dumpFunctionCode};
  message.insert(message.end(), data.begin(), data.end());
  message.push_back(0xF7);
  return message;
}

std::optional<int> KrSimDevice::commonValue(CommonSetting setting) const {
  if (setting == CommonSetting::headphoneBSelect && options_.model == SimModel::kr7) return std::nullopt;
  return common_[index(setting)];
}

std::optional<int> KrSimDevice::channelValue(ChannelSetting setting, int channel) const {
  if (channel < 0 || channel >= channels()) return std::nullopt;
  return channel_[index(setting)][channel];
}

void KrSimDevice::setCommon(CommonSetting setting, int value) {
  common_[index(setting)] = value;
  send_(buildParameterChange({parameter(setting), CommonSettingData{value}}));
}

void KrSimDevice::setChannel(ChannelSetting setting, int channel, int value) {
  if (channel < 0 || channel >= channels()) return;
  channel_[index(setting)][channel] = value;
  send_(buildParameterChange({parameter(setting), ChannelSettingData{value, channel}}));
}

void KrSimDevice::sendRaw(const MidiBytes& bytes) { send_(bytes); }

void KrSimDevice::pausePeaks() {
  paused_ = true;
  updatePeaks();
}

void KrSimDevice::resumePeaks() {
  paused_ = false;
  updatePeaks();
}

void KrSimDevice::updatePeaks() {
  bool run = dumpAnswered_ && !paused_ && !keepAliveLost_ && !stoppedForGood_ && options_.peakRate > 0;
  // A keep-alive that comes while the peaks are running ends here, so it neither disturbs their
  // timing nor sends an extra one.
  if (run == peaksRunning_) return;
  peaksRunning_ = run;
  if (!run) {
    peakTimer_.cancel();
    return;
  }
  if (!everStarted_) {
    everStarted_ = true;
    if (options_.peaksStopAfterSeconds) {
      // Counted from the first start only and not held up by a pause; once it has fired, no later
      // dump request or keep-alive brings the peaks back.
      stopTimer_ = Timer(Duration(*options_.peaksStopAfterSeconds * 1000), [this] {
        stoppedForGood_ = true;
        updatePeaks();
      });
    }
  }
  // Each restart counts its due times afresh, or the peaks missed during a pause would follow in a
  // burst. The signal tick is not reset, so the signal goes on from where it stopped.
  peakStart_ = Scheduler::current().now();
  ticksSinceStart_ = 0;
  sendPeak();
}

void KrSimDevice::sendPeak() {
  send_(peaks_.message(signalTick_++));
  ++ticksSinceStart_;
  schedulePeak();
}

// Due times are counted from the start, so that the rate holds on average
// even when a period is no whole number of milliseconds.
void KrSimDevice::schedulePeak() {
  const auto rate = static_cast<std::uint64_t>(options_.peakRate);
  // At 300 a second, ticks 1, 2 and 3 fall due at 3, 6 and 10 ms. The rate cannot be 0 here,
  // because updatePeaks does not start the peaks then.
  Duration due = peakStart_ + Duration(static_cast<Duration::rep>(ticksSinceStart_ * 1000 / rate));
  Duration delay = due - Scheduler::current().now();
  peakTimer_ = Timer(delay.count() > 0 ? delay : Duration(0), [this] { sendPeak(); });
}

}  // namespace mix
