#pragma once

#include <QString>
#include <optional>
#include <string>

#include "app_core/providers/compare/compare_session.h"
#include "app_core/providers/setup/result.h"
#include "app_core/providers/setup/setup_service.h"
#include "runtime/container.h"
#include "runtime/reactive/future.h"
#include "runtime/reactive/lifetime.h"
#include "runtime/reactive/subject.h"
#include "runtime/reactive/subscription.h"

namespace mix {

// A/B comparison of the live mix with a preset or a setup file, and the way
// back to the setup last saved or loaded. Every switch is a setup load
// through the setup service: only what differs is sent, paced and in the
// dump's order, and a link that goes down part-way says how far it got.
// Nothing of this is stored on disk.
class CompareService {
public:
  static const Provider<CompareService> provider;

  struct State {
    bool comparing = false;
    // The side the interface holds; A while not comparing.
    CompareSide side = CompareSide::a;
    // The name of what A is compared with, while comparing.
    QString bName;
    // The name of the setup last saved or loaded in this run, if any.
    std::optional<QString> lastSaved;

    bool operator==(const State&) const = default;
  };

  explicit CompareService(SetupService& setups);
  ~CompareService();

  Stream<State> state() const { return state_.stream(); }

  // The live mix becomes A and the file or preset B; nothing is sent, the
  // interface holds A. A bad file or an unknown preset fails at once;
  // "not connected" unless the link is initialised.
  Future<Unit> compareWithFile(const QString& path);
  Future<Unit> compareWithPreset(const QString& name);

  // Sends the other side, keeping first what the interface holds as the
  // side left; yields how many settings were sent.
  Future<int> toggle();
  // Ends the comparison on `keep`, sending it first unless the interface
  // holds it already.
  Future<int> end(CompareSide keep);
  // Sends the setup last saved or loaded, as one load. Refused while
  // comparing (keep a side first) and when nothing was saved or loaded.
  Future<int> revertToLastSaved();

private:
  Future<Unit> start(Result<MixerSetup> b, QString bName);
  // Sends `to`; `ending`: a keep, which ends the comparison once sent.
  Future<int> send(CompareSide to, bool ending);
  std::optional<Error> refusal(bool needsComparing) const;
  void publish();

  SetupService& setups_;
  std::optional<CompareSession> session_;
  std::optional<SetupService::NamedSetup> lastSaved_;
  // A start or a switch is under way: its capture or its load.
  bool busy_ = false;
  ReplayingSubject<State> state_{State{}};
  Subscription saved_;
  Lifetime lifetime_;
};

}  // namespace mix
