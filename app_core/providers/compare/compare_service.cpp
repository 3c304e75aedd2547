/*
 * Runs an A/B comparison on top of the setup service. An operation first asks refusal() whether it
 * may run; the session then says what to send, and send() tells it how the load ended. busy_
 * covers the asynchronous part of a start or a switch, so a second one cannot overlap it. State is
 * published when a comparison starts, reaches a side or ends, and when the last saved setup
 * changes.
 */
#include "app_core/providers/compare/compare_service.h"

#include <QFileInfo>

#include "runtime/debug_log.h"

namespace mix {

namespace {

// Written to the debug log as the setup service writes its own.
template <class T>
Future<T> reported(Future<T> future) {
  // Both callbacks hold a copy of the promise, so it outlives this call; the value or error passes
  // through unchanged.
  Promise<T> p;
  future.then([p](T v) { p.resolve(std::move(v)); },
              [p](Error e) {
                debugLog("Compare failed: " + e.message);
                p.reject(std::move(e));
              });
  return p.future();
}

// The setup service's advice after a load cut short says to load the setup
// again; here the same switch is what sends the rest.
Error retold(Error e, const std::string& again) {
  static const std::string loadAgain = "load the setup again to send the rest";
  // Only a message that ends with the advice is rewritten: with `again` as "switch again", the
  // ending becomes "switch again to send the rest". Any other message passes as it is, so a new
  // wording in the setup service would silently end the replacement.
  const auto at = e.message.rfind(loadAgain);
  if (at != std::string::npos && at + loadAgain.size() == e.message.size()) {
    e.message.replace(at, loadAgain.size(), again + " to send the rest");
  }
  return e;
}

}  // namespace

const Provider<CompareService> CompareService::provider{
    [](Container& c) { return std::make_unique<CompareService>(c.read(SetupService::provider)); }};

CompareService::CompareService(SetupService& setups) : setups_(setups) {
  saved_ = setups_.lastSaved().listen(
      lifetime_.guard([this](const std::optional<SetupService::NamedSetup>& named) {
        // The whole setup is kept, not just its name, because revertToLastSaved() sends it later.
        lastSaved_ = named;
        publish();
      }));
}

CompareService::~CompareService() = default;

void CompareService::publish() {
  State s;
  s.comparing = session_.has_value();
  if (session_) {
    s.side = session_->side();
    s.bName = session_->bName();
  }
  if (lastSaved_) s.lastSaved = lastSaved_->name;
  // Publishes only a difference: saving again under the same name leaves the state equal and
  // listeners hear nothing.
  if (state_.value() != s) state_.add(std::move(s));
}

std::optional<Error> CompareService::refusal(bool needsComparing) const {
  // Checked before the session: while a start is still capturing there is no session yet, and the
  // answer would otherwise be "not comparing".
  if (busy_) return Error("busy", "a setup is still being sent");
  if (needsComparing && !session_) {
    return Error("not-comparing", "not comparing: choose a preset or a setup file to compare with first");
  }
  if (!needsComparing && session_) {
    return Error("comparing", "comparing with “" + session_->bName().toStdString() + "”: keep A or B first");
  }
  return std::nullopt;
}

Future<Unit> CompareService::compareWithFile(const QString& path) {
  if (auto refused = refusal(false)) return reported(Future<Unit>::failed(*refused));
  // completeBaseName() drops only the last suffix, so "Live 1.2.json" is shown as "Live 1.2".
  return start(readSetupFile(path, setups_.model()), QFileInfo(path).completeBaseName());
}

Future<Unit> CompareService::compareWithPreset(const QString& name) {
  if (auto refused = refusal(false)) return reported(Future<Unit>::failed(*refused));
  return start(setups_.presets().read(name, setups_.model()), name);
}

Future<Unit> CompareService::start(Result<MixerSetup> b, QString bName) {
  // A failed read ends here, before busy_ is set and before anything is captured.
  if (!b) return reported(Future<Unit>::failed(b.error()));
  busy_ = true;
  Promise<Unit> p;
  setups_.capture().then(lifetime_.guard([this, p, b = std::move(b).value(), bName](MixerSetup a) {
                           // Cleared before the promise settles, so that whoever reacts to the
                           // result can go on to toggle without being refused as busy. The session
                           // comes into being only here; a failed capture leaves none behind.
                           busy_ = false;
                           session_.emplace(std::move(a), b, bName);
                           debugLog("Comparing A with B, “" + bName.toStdString() + "”.");
                           publish();
                           p.resolve(Unit{});
                         }),
                         lifetime_.guard([this, p](Error e) {
                           busy_ = false;
                           p.reject(std::move(e));
                         }));
  return reported(p.future());
}

Future<int> CompareService::toggle() {
  if (auto refused = refusal(true)) return reported(Future<int>::failed(*refused));
  const CompareSession::Switch plan = session_->toggle();
  // After an interrupted switch from A to B the session still holds A, so the plan is again B,
  // with captureFirst false. The half-sent mix is not stored as A, and the load sends what is left
  // of B.
  if (!plan.captureFirst) return reported(send(plan.to, false));
  busy_ = true;
  Promise<int> p;
  setups_.capture().then(lifetime_.guard([this, p, to = plan.to](MixerSetup left) {
                           busy_ = false;
                           if (!session_) return p.reject(Error("cancelled", "the comparison ended"));
                           // Has to come before the new side arrives: captured() files the mix
                           // under the side the session still holds, which is the one being left.
                           session_->captured(std::move(left));
                           send(to, false).then([p](int sent) { p.resolve(sent); },
                                                [p](Error e) { p.reject(std::move(e)); });
                         }),
                         lifetime_.guard([this, p](Error e) {
                           busy_ = false;
                           p.reject(std::move(e));
                         }));
  return reported(p.future());
}

Future<int> CompareService::end(CompareSide keep) {
  if (auto refused = refusal(true)) return reported(Future<int>::failed(*refused));
  const auto to = session_->keep(keep);
  if (!to) {
    // The interface already holds all of the kept side, so the comparison ends without a load and
    // 0 settings are reported.
    session_.reset();
    debugLog("Compare ended on " + sideName(keep).toStdString() + ".");
    publish();
    return Future<int>::value(0);
  }
  return reported(send(*to, true));
}

// The interface holds `to` once the load succeeded; a keep then ends the
// comparison. A load cut short marks the switch interrupted, so the next
// one sends the rest. The caller writes a failure to the log.
Future<int> CompareService::send(CompareSide to, bool ending) {
  busy_ = true;
  const std::string again = ending ? "keep " + sideName(to).toStdString() + " again" : "switch again";
  Promise<int> p;
  // One step of the undo history, named after the side it sends.
  setups_.apply(session_->setupOf(to), SetupService::WhenNotConnected::refuse, "Compare: " + sideName(to).toStdString())
      .then(lifetime_.guard([this, p, to, ending](int sent) {
              busy_ = false;
              if (session_) {
                // The side changes only now, after the load succeeded; until then the session and
                // the published state name the side being left.
                session_->arrived(to);
                if (ending) {
                  session_.reset();
                  debugLog("Compare ended on " + sideName(to).toStdString() + ".");
                }
                publish();
              }
              p.resolve(sent);
            }),
            lifetime_.guard([this, p, again](Error e) {
              busy_ = false;
              // Only a lost link counts as stopping part-way. After another error the session is
              // unchanged, and the next toggle captures the interface again before it sends.
              if (session_ && e.code == "link-lost") session_->stopped();
              p.reject(retold(std::move(e), again));
            }));
  return p.future();
}

Future<int> CompareService::revertToLastSaved() {
  if (auto refused = refusal(false)) return reported(Future<int>::failed(*refused));
  if (!lastSaved_) return reported(Future<int>::failed(Error("nothing-saved", "nothing was saved or loaded yet")));
  return setups_.apply(lastSaved_->setup, SetupService::WhenNotConnected::refuse,
                       "Revert to “" + lastSaved_->name.toStdString() + "”");
}

}  // namespace mix
