#pragma once

#include "app_core/providers/midi/identity_request_service.h"
#include "app_core/providers/midi/midi_device_service.h"
#include "app_core/providers/parameter/global_setting_dump_service.h"

namespace mix {

// Runs the handshake (identity, then the setting dump) whenever a pair is
// connected, and says whether the link is initialised.
class DeviceInitializationService {
public:
  static const Provider<DeviceInitializationService> provider;

  DeviceInitializationService(MidiDeviceService& device, IdentityRequestService& identity,
                              GlobalSettingDumpService& dump);

  // Replays the latest value; false until a handshake completes.
  Stream<bool> isInitialized() const { return isInitialized_.stream(); }

  // Starts the handshake again; publishes false at once.
  void initialize();

private:
  void cancel();

  IdentityRequestService& identity_;
  GlobalSettingDumpService& dump_;
  ReplayingSubject<bool> isInitialized_{false};
  Subscription handshake_;
  Subscription pairs_;
  Lifetime lifetime_;
};

}  // namespace mix
