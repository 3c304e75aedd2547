#pragma once

#include <QString>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app_core/providers/device_initialization_service.h"
#include "app_core/providers/midi/identity_request_service.h"
#include "app_core/providers/parameter/parameter_service.h"
#include "app_core/providers/setup/preset_store.h"
#include "app_core/providers/setup/result.h"
#include "app_core/providers/setup/setup_file.h"
#include "app_core/providers/setup/setup.h"

namespace mix {

// Saving the mixer's settings as a setup and sending a setup back, from a
// file or a named preset. The interface stays the source of truth: a setup
// is sent as the parameter changes a user's gestures would make, and the
// screen follows them as after a gesture. Every operation reports its
// outcome as a value; a failure's message is one line for the user, also
// written to the debug log.
class SetupService {
public:
  static const Provider<SetupService> provider;

  // Changes are sent one at a time, no faster than a dial being turned
  // sends them, so that a link that goes down during a load stops it
  // between two changes and the user is told how far it got.
  static constexpr Duration sendInterval = std::chrono::milliseconds(20);

  // What to do with a load while the link is not initialised: refuse it
  // ("not connected"; the menu), or send once it is (a setup named on the
  // command line, read before the interface answers).
  enum class WhenNotConnected { refuse, wait };

  SetupService(Target target, ParameterService& parameters, DeviceInitializationService& initialization,
               IdentityRequestService& identity, PresetStore presets);
  ~SetupService();

  Target model() const { return target_; }
  // As the interface's newest identity reply gave it; empty before one.
  const std::string& firmware() const { return firmware_; }

  // The current settings as a setup of the served model; "not connected"
  // unless the link is initialised, as the values kept then may be stale.
  Future<MixerSetup> capture();

  // Sends, in the dump's key order, one change per setting whose value
  // differs from the current one, and yields how many were sent; a change
  // counts once the MIDI service has taken it. A link that goes down in the
  // middle, or a send that fails, fails the load with how many of how many
  // reached the interface; the next load sends the rest, since only what
  // still differs is sent. One load at a time: another while one runs is
  // refused.
  // The whole load is one step of the undo history, named `step` (what the
  // menu shows after "Undo ").
  Future<int> apply(MixerSetup setup, WhenNotConnected whenNotConnected = WhenNotConnected::refuse,
                    std::string step = "Load setup");

  // A load's changes, from just before the first is sent to just after the
  // last (or the failure): the two ends of one step. No replay.
  struct LoadStep {
    std::string name;
    bool finished = false;
  };
  Stream<LoadStep> onLoadStep() const { return loadSteps_.stream(); }

  // The file is read and checked in full first: a bad file fails at once
  // and sends nothing. The step is "Load setup “NAME.json”".
  Future<int> loadFile(const QString& path, WhenNotConnected whenNotConnected = WhenNotConnected::refuse);
  // A path that holds anything but a regular file is refused; `replacing`
  // says which regular files may be replaced (a script's path: only a setup).
  Future<Unit> saveFile(const QString& path, Replacing replacing = Replacing::anyFile);

  const PresetStore& presets() const { return presets_; }
  std::vector<QString> presetNames() const { return presets_.names(); }
  // The step is "Load preset “NAME”".
  Future<int> loadPreset(const QString& name, WhenNotConnected whenNotConnected = WhenNotConnected::refuse);
  Future<Unit> saveAsPreset(const QString& name);
  Result<Unit> deletePreset(const QString& name);
  // The presets whose settings are those of the interface now: the ones a
  // menu shows as active. "not connected" while the link is not initialised.
  Future<std::vector<QString>> matchingPresets();

private:
  struct Load;

  Future<GlobalSettingDump> currentValues();
  void linkChanged(const std::shared_ptr<Load>& load, bool initialized);
  void startSending(const std::shared_ptr<Load>& load, const GlobalSettingDump& current);
  void sendNext(const std::shared_ptr<Load>& load);
  void finish(const std::shared_ptr<Load>& load, std::optional<Error> error);
  template <class T>
  Future<T> reported(Future<T> future, std::string what);

  const Target target_;
  ParameterService& parameters_;
  DeviceInitializationService& initialization_;
  const PresetStore presets_;
  // From the newest identity reply; written into saved setups for the
  // reader's information.
  std::string firmware_;
  std::shared_ptr<Load> load_;
  ForwardingSubject<LoadStep> loadSteps_;
  Subscription replies_;
  Lifetime lifetime_;
};

}  // namespace mix
