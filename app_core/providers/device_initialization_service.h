#pragma once

#include <string>

#include "app_core/providers/app_target.h"
#include "app_core/providers/midi/identity_request_service.h"
#include "app_core/providers/midi/midi_device_service.h"
#include "app_core/providers/parameter/global_setting_dump_service.h"

namespace mix {

// Runs the handshake (identity, then the setting dump) whenever a pair is
// connected, and says whether the link is initialised. A handshake that
// fails while its pair stays connected is tried again after a back-off: a
// device that is busy, slow or briefly silent answers later, and nothing
// else would start the handshake again until the pair changes.
//
// Received data that was lost (a flood from the device, a loop that fell
// behind) may have carried a change made at the device, which the mixer
// would then never show: once the link is initialised and no input has
// been lost for lossQuiet, the setting dump is asked for again, and the
// mixer shows the device's truth. Peak data and changes flow on
// meanwhile; nothing waits for the dump.
class DeviceInitializationService {
public:
  static const Provider<DeviceInitializationService> provider;

  static constexpr Duration lossQuiet{500};

  DeviceInitializationService(Target target, MidiDeviceService& device, IdentityRequestService& identity,
                              GlobalSettingDumpService& dump);

  // Seconds to wait after the n-th failed handshake in a row (from 0):
  // 2, 4, 8, then 10 for every later one.
  static int retryDelaySeconds(int failures);

  // Replays the latest value; false until a handshake completes.
  Stream<bool> isInitialized() const { return isInitialized_.stream(); }
  // Replays what the handshake has to tell the user: while a failed
  // handshake waits to be tried again, that the device does not answer and
  // in how many seconds (counting down); empty otherwise. Published only on
  // change.
  Stream<std::string> diagnosis() const { return diagnosis_.stream(); }

  // Starts the handshake again, with a fresh back-off; publishes false at
  // once.
  void initialize();

private:
  void startHandshake();
  void handshakeFailed();
  void countDown(int seconds);
  void cancel();
  void setDiagnosis(std::string text);
  void readDumpAgain();

  const Target target_;
  IdentityRequestService& identity_;
  GlobalSettingDumpService& dump_;
  ReplayingSubject<bool> isInitialized_{false};
  ReplayingSubject<std::string> diagnosis_{std::string()};
  // A pair is connected: only then is a failed handshake tried again.
  bool paired_ = false;
  // Failed handshakes since the pair came or the last success.
  int failures_ = 0;
  // The next second of the wait before a retry.
  Timer retry_;
  Subscription handshake_;
  // The dump asked for after lost input.
  Subscription reread_;
  Subscription pairs_, losses_;
  Lifetime lifetime_;
};

}  // namespace mix
