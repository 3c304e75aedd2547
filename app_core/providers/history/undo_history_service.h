#pragma once

#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app_core/providers/device_initialization_service.h"
#include "app_core/providers/history/undo_history.h"
#include "app_core/providers/parameter/global_setting_dump_service.h"
#include "app_core/providers/parameter/parameter_service.h"
#include "app_core/providers/setup/setup_service.h"

namespace mix {

// Undo and redo of every change of a setting, whatever made it: the
// screen, the bus, the command line, the interface's own front panel, a
// setup's load. It watches the store, where they all pass, so no caller
// has to say what it changed. Nothing of it is written to disk.
//
// Undoing is careful in a live show: it sends only the settings whose
// value is still the one the step left, paced like a setup's load when
// there are several (each looked at again at its turn), and leaves alone
// what something else has changed since (the log says so). The history lives while the same interface
// stays linked; when the link is initialised again, the steps that touch
// a setting the fresh dump shows changed elsewhere are dropped.
class UndoHistoryService {
public:
  static const Provider<UndoHistoryService> provider;

  struct State {
    // A step to undo (redo) and the link initialised to send it.
    bool canUndo = false;
    bool canRedo = false;
    // The step's text ("Channel 1 streaming level 40 → 52"); empty when
    // there is none, whether or not the link is up.
    std::string undoText;
    std::string redoText;
    bool operator==(const State&) const = default;
  };

  UndoHistoryService(Target target, ParameterService& parameters, GlobalSettingDumpService& dumps,
                     DeviceInitializationService& initialization, SetupService& setups);
  ~UndoHistoryService();

  // The latest state at once, then each change of it.
  Stream<State> state() const { return state_.stream(); }

  // Sends the newest done step's "before" values (the oldest undone step's
  // "after" values) and moves in the history; yields the step's text once
  // everything is sent. Fails with "nothing to undo" ("nothing to redo"),
  // "not connected", "busy" while an undo, a redo or a group of changes is
  // under way, or with the send's error (the step then stays where it was).
  Future<std::string> undo();
  Future<std::string> redo();

  // While a pointer button is held on the screen, the changes of one
  // control stay one step however long the drag stands still.
  void holdGesture(bool held) { history_.holdBursts(held); }

  // Every change from beginStep to the matching endStep is one step named
  // `text` (an OSC bundle, a compare's toggle); the pairs nest.
  void beginStep(const std::string& text);
  void endStep();
  // The work's changes as one step, ended when its future completes.
  template <class T>
  Future<T> asOneStep(const std::string& text, const std::function<Future<T>()>& work) {
    beginStep(text);
    Promise<T> done;
    auto end = lifetime_.guard([this] { endStep(); });
    work().then(
        [done, end](T v) {
          end();
          done.resolve(std::move(v));
        },
        [done, end](Error e) {
          end();
          done.reject(std::move(e));
        });
    return done.future();
  }

private:
  struct Replay;

  Future<std::string> move(bool back);
  void stored(const ParameterService::Stored& stored);
  void dumped(const GlobalSettingDump& dump);
  void loadStep(const SetupService::LoadStep& step);
  void sendNext();
  void finishReplay(const std::optional<Error>& error);
  void publish();
  std::string title(const std::string& key) const;

  const Target target_;
  ParameterService& parameters_;
  SetupService& setups_;
  const std::vector<SetupSlot> slots_;
  UndoHistory history_;
  // Every setting's value as last stored or dumped: what a step's "before"
  // is taken from, and what undo checks against.
  std::unordered_map<std::string, int> values_;
  bool linked_ = false;
  // The undo or redo being sent, if any.
  std::shared_ptr<Replay> replay_;
  ReplayingSubject<State> state_{State{}};
  std::vector<Subscription> subscriptions_;
  Lifetime lifetime_;
};

}  // namespace mix
