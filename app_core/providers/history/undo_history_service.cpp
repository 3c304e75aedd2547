/*
 * Turns stored setting values into a history of steps, and sends a step's values back to the
 * interface to undo or redo it. Each store updates values_ and, unless it is the echo of a running
 * replay, is recorded with the value it replaced. A move copies the chosen step into a Replay,
 * shifts the place in the history at once, then sends setting by setting. Each send's completion
 * starts the next, until finishReplay settles the promise and, on an error, takes the shift back.
 * A move is refused while replay_ is set or a group is open.
 */
#include "app_core/providers/history/undo_history_service.h"

#include "app_core/providers/history/setting_title.h"
#include "runtime/debug_log.h"

namespace mix {

// The undo or redo being sent: its settings in the dump's order, each
// looked at again at its turn, and the one on its way, whose store is
// this replay's own and not a new change.
struct UndoHistoryService::Replay {
  // The direction is already worked in: for a step 40 to 52, an undo has from 52 and to 40, a redo
  // from 40 and to 52.
  struct Change {
    SetupSlot slot;
    int from = 0;
    int to = 0;
  };
  std::uint64_t id = 0;
  std::string text;
  bool back = true;
  std::vector<Change> changes;
  // Index of the change to look at next; it is already past the one in flight.
  std::size_t next = 0;
  std::optional<std::pair<std::string, int>> inFlight;
  Timer pause;
  Promise<std::string> promise;
};

namespace {

const char* verb(bool back) { return back ? "Undo" : "Redo"; }

}  // namespace

const Provider<UndoHistoryService> UndoHistoryService::provider{[](Container& c) {
  return std::make_unique<UndoHistoryService>(
      c.read(appTargetProvider), c.read(ParameterService::provider), c.read(GlobalSettingDumpService::provider),
      c.read(DeviceInitializationService::provider), c.read(SetupService::provider));
}};

UndoHistoryService::UndoHistoryService(Target target, ParameterService& parameters, GlobalSettingDumpService& dumps,
                                       DeviceInitializationService& initialization, SetupService& setups)
    : target_(target),
      parameters_(parameters),
      setups_(setups),
      slots_(setupSlots(target)),
      history_([this](const std::string& key) { return title(key); }) {
  subscriptions_.push_back(
      parameters_.onStored().listen(lifetime_.guard([this](const ParameterService::Stored& s) { stored(s); })));
  subscriptions_.push_back(
      dumps.onReceiveDump().listen(lifetime_.guard([this](const GlobalSettingDump& d) { dumped(d); })));
  // linked_ is set before anything is published, so the state sent out by finishReplay already has
  // canUndo and canRedo false.
  subscriptions_.push_back(initialization.isInitialized().listen(lifetime_.guard([this](const bool& linked) {
    linked_ = linked;
    history_.closeBurst();
    if (!linked && replay_) finishReplay(Error("link-lost", "the link went down before the step was sent in full"));
    publish();
  })));
  subscriptions_.push_back(
      setups_.onLoadStep().listen(lifetime_.guard([this](const SetupService::LoadStep& s) { loadStep(s); })));
}

// Rejects directly rather than through finishReplay: the history is about to go, so no place is
// restored and no state published.
UndoHistoryService::~UndoHistoryService() {
  if (replay_) replay_->promise.reject(Error("cancelled", "the program ended before the step was sent"));
}

std::string UndoHistoryService::title(const std::string& key) const {
  for (const SetupSlot& slot : slots_) {
    if (slot.key == key) return settingTitle(slot);
  }
  return key;
}

// The old value is read before it is overwritten, as it becomes the step's "before"; a key not
// seen yet counts as 0. values_ is updated for a replay's own store too, since later undos compare
// against it.
void UndoHistoryService::stored(const ParameterService::Stored& s) {
  auto known = values_.find(s.key);
  const int before = known == values_.end() ? 0 : known->second;
  values_[s.key] = s.value;
  if (replay_ && !s.reported && replay_->inFlight == std::make_pair(s.key, s.value)) {
    replay_->inFlight.reset();
    return;
  }
  history_.record(SettingChange{s.key, before, s.value}, s.reported ? ChangeOrigin::reported : ChangeOrigin::sent,
                  Scheduler::current().now());
  publish();
}

// The first dump of a link finds the history empty; a later one is the
// interface's word on what happened while the link was down.
void UndoHistoryService::dumped(const GlobalSettingDump& dump) {
  // Has to run before values_ is refilled: the comparison needs the values from before the dump.
  if (history_.size() > 0) {
    const std::size_t dropped = history_.dropChangedElsewhere(values_, dump);
    if (dropped > 0) {
      debugLog("Undo history: dropped " + std::to_string(dropped) + (dropped == 1 ? " step" : " steps") +
               " changed elsewhere.");
    }
  }
  values_.clear();
  for (const auto& [key, value] : dump.settings()) values_[key] = value;
  publish();
}

void UndoHistoryService::loadStep(const SetupService::LoadStep& step) {
  if (step.finished) history_.endGroup();
  else history_.beginGroup(step.name);
  publish();
}

void UndoHistoryService::beginStep(const std::string& text) {
  history_.beginGroup(text);
  publish();
}

void UndoHistoryService::endStep() {
  history_.endGroup();
  publish();
}

Future<std::string> UndoHistoryService::undo() { return move(true); }
Future<std::string> UndoHistoryService::redo() { return move(false); }

// The step is copied before the place moves. Its changes are rearranged into the order of slots_,
// and a key without a slot is left out.
Future<std::string> UndoHistoryService::move(bool back) {
  if (!linked_) return Future<std::string>::failed(Error("not-connected", "not connected"));
  if (replay_) return Future<std::string>::failed(Error("busy", "an undo or redo is still being sent"));
  if (history_.inGroup())
    return Future<std::string>::failed(Error("busy", "a change of several settings is still being made"));
  const UndoStep* next = back ? history_.nextUndo() : history_.nextRedo();
  if (!next) {
    return Future<std::string>::failed(back ? Error("nothing-to-undo", "nothing to undo")
                                            : Error("nothing-to-redo", "nothing to redo"));
  }
  auto replay = std::make_shared<Replay>();
  replay->id = next->id;
  replay->text = next->text;
  replay->back = back;
  for (const SetupSlot& slot : slots_) {
    for (const SettingChange& c : next->changes) {
      if (c.key == slot.key) replay->changes.push_back({slot, back ? c.after : c.before, back ? c.before : c.after});
    }
  }
  if (back) history_.stepBack();
  else history_.stepForward();
  // Set before sendNext, which works on replay_. When no setting needs sending, sendNext finishes
  // the replay within this call and the returned future is already resolved.
  replay_ = replay;
  Future<std::string> done = replay->promise.future();
  publish();
  sendNext();
  return done;
}

// One setting at a time, as a setup's load sends them: the next goes an
// interval after the one before was taken. A setting already where the
// step goes is passed over; one that holds neither end was changed by
// something else since and is left alone.
void UndoHistoryService::sendNext() {
  // This copy keeps the replay alive when finishReplay resets the member.
  auto replay = replay_;
  if (!replay) return;
  while (replay->next < replay->changes.size()) {
    const Replay::Change& c = replay->changes[replay->next++];
    auto known = values_.find(c.slot.key);
    const int live = known == values_.end() ? 0 : known->second;
    // For an undo of 40 to 52, a live 40 is passed over, a live 45 is skipped with a log line, and
    // a live 52 is sent.
    if (live == c.to) continue;
    if (live != c.from) {
      debugLog(std::string(verb(replay->back)) + " skipped " + settingTitle(c.slot) + ": changed since.");
      continue;
    }
    // Noted before the send, so that stored can recognise the resulting store whenever it arrives;
    // otherwise the undo would be recorded as a new step.
    replay->inFlight.emplace(c.slot.key, c.to);
    Future<Unit> sent = c.slot.channel
                            ? parameters_.updateChannelSetting(std::get<ChannelSetting>(c.slot.group.setting),
                                                               *c.slot.channel, c.to)
                            : parameters_.updateCommonSetting(std::get<CommonSetting>(c.slot.group.setting), c.to);
    // An answer may come after its replay has ended, for instance through a lost link; the check
    // against replay_ then discards it, even if another replay has begun.
    std::weak_ptr<Replay> weak = replay;
    sent.then(lifetime_.guard([this, weak](Unit) {
                auto r = weak.lock();
                if (!r || replay_ != r) return;
                r->inFlight.reset();
                if (r->next == r->changes.size()) {
                  finishReplay(std::nullopt);
                  return;
                }
                // Held in the replay so that finishReplay can cancel it; the callback names no
                // replay and would otherwise advance whichever one is current.
                r->pause = Timer(SetupService::sendInterval, lifetime_.guard([this] { sendNext(); }));
              }),
              lifetime_.guard([this, weak](Error e) {
                auto r = weak.lock();
                if (r && replay_ == r) finishReplay(e);
              }));
    return;
  }
  // Reached when nothing is left to send; this counts as success even if every setting was
  // skipped.
  finishReplay(std::nullopt);
}

// A step whose sending failed stays where it was, so that the next undo
// sends what did not go; what did go holds the step's other end by then,
// and is passed over.
void UndoHistoryService::finishReplay(const std::optional<Error>& error) {
  auto replay = replay_;
  if (!replay) return;
  // Cleared first and the promise settled last, so whoever hears the outcome finds the history in
  // place and can start another move.
  replay_.reset();
  replay->pause.cancel();
  const bool back = replay->back;
  if (error) {
    if (back) history_.unstepBack(replay->id);
    else history_.unstepForward(replay->id);
    debugLog(std::string(verb(back)) + " failed: " + error->message);
    publish();
    replay->promise.reject(*error);
    return;
  }
  debugLog(std::string(verb(back)) + " " + replay->text + ".");
  publish();
  replay->promise.resolve(replay->text);
}

// The texts stay filled while the link is down; only the flags follow linked_. A running replay
// does not lower the flags, and a move tried then fails as busy.
void UndoHistoryService::publish() {
  State s;
  if (const UndoStep* step = history_.nextUndo()) {
    s.undoText = step->text;
    s.canUndo = linked_;
  }
  if (const UndoStep* step = history_.nextRedo()) {
    s.redoText = step->text;
    s.canRedo = linked_;
  }
  // Equal states are not sent again, so callers may publish after any event without checking
  // whether something changed.
  if (state_.value() != s) state_.add(std::move(s));
}

}  // namespace mix
