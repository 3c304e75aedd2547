#include "app_core/providers/device_initialization_service.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include "runtime/debug_log.h"

namespace mix {

const Provider<DeviceInitializationService> DeviceInitializationService::provider{[](Container& c) {
  return std::make_unique<DeviceInitializationService>(
      c.read(appTargetProvider), c.read(MidiDeviceService::provider), c.read(IdentityRequestService::provider),
      c.read(GlobalSettingDumpService::provider));
}};

DeviceInitializationService::DeviceInitializationService(Target target, MidiDeviceService& device,
                                                         IdentityRequestService& identity,
                                                         GlobalSettingDumpService& dump)
    : target_(target), identity_(identity), dump_(dump) {
  // The same pair published again must not restart a running handshake. A
  // new pair, a lost one, and the sleep (which withdraws the pair) each end
  // a back-off in progress.
  pairs_ = device.connectedDevice().distinct().listen(
      lifetime_.guard([this](const std::optional<MidiDeviceInfo>& pair) {
        paired_ = pair.has_value();
        if (pair) initialize();
        else cancel();
      }));
  losses_ = device.inputLosses().debounce(lossQuiet).listen(
      lifetime_.guard([this](const MidiInputLoss&) { readDumpAgain(); }));
}

// Before the link is initialised the handshake's own dump is still to
// come, and speaks for the device.
void DeviceInitializationService::readDumpAgain() {
  const std::optional<bool>& initialized = isInitialized_.value();
  if (!initialized || !*initialized) return;
  debugLog("Input from the " + modelName(target_) +
           " was lost; asking for the global setting dump again.");
  reread_ = dump_.sendRequest().listen(
      [](const GlobalSettingDump&) {},
      lifetime_.guard([](const Error& e) { debugLog("The global setting dump asked for again failed: " + e.text()); }),
      {}, /*cancelOnError=*/true);
}

int DeviceInitializationService::retryDelaySeconds(int failures) {
  return failures < 3 ? 2 << failures : 10;
}

void DeviceInitializationService::initialize() {
  failures_ = 0;
  startHandshake();
}

void DeviceInitializationService::startHandshake() {
  cancel();
  auto* dump = &dump_;
  handshake_ = identity_.send()
                   .switchMap([dump](const IdentityReply&) { return dump->sendRequest(); })
                   .listen(lifetime_.guard([this](const GlobalSettingDump&) {
                             failures_ = 0;
                             isInitialized_.add(true);
                           }),
                           lifetime_.guard([this](const Error& e) {
                             debugLog("MidiMessageService initialize error: " + e.text());
                             handshakeFailed();
                           }),
                           {}, /*cancelOnError=*/true);
}

void DeviceInitializationService::handshakeFailed() {
  if (!paired_) return;
  const int seconds = retryDelaySeconds(failures_++);
  debugLog("Retry the handshake in " + std::to_string(seconds) + " s.");
  countDown(seconds);
}

// One timer a second rather than one for the whole wait, so that the line
// says how long is left.
void DeviceInitializationService::countDown(int seconds) {
  setDiagnosis("The " + modelName(target_) + " does not answer. Trying again in " + std::to_string(seconds) + " s.");
  retry_ = Timer(std::chrono::seconds(1), lifetime_.guard([this, seconds] {
                   if (seconds > 1) countDown(seconds - 1);
                   else startHandshake();
                 }));
}

void DeviceInitializationService::cancel() {
  handshake_.cancel();
  reread_.cancel();
  retry_.cancel();
  setDiagnosis({});
  isInitialized_.add(false);
}

// The log has the retry's own line; the countdown is for the screen only.
void DeviceInitializationService::setDiagnosis(std::string text) {
  if (diagnosis_.value() != text) diagnosis_.add(std::move(text));
}

}  // namespace mix
