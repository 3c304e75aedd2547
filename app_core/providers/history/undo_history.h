#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app_core/models/global_setting_dump.h"

namespace mix {

// One setting's value before and after a step, by its setting key
// ("Parameter.streamingLevelCh0").
struct SettingChange {
  std::string key;
  int before = 0;
  int after = 0;
  bool operator==(const SettingChange&) const = default;
};

// One thing the user can undo: a gesture on one setting, or a group of
// changes made as one (a setup's load). `text` says what it was, as the
// menu and the bus show it after "Undo " or "Redo ".
struct UndoStep {
  std::uint64_t id = 0;
  std::string text;
  // In the order the settings were first changed.
  std::vector<SettingChange> changes;

  bool touches(const std::string& key) const;
};

// Where a change of a setting came from, as far as telling bursts apart
// needs: a turn of the device's own knob and a drag on the screen are two
// steps even when they come within the same second.
enum class ChangeOrigin { sent, reported };

// The list of steps and the place in it, without a clock or a service:
// the caller says when each change came and what the settings hold. The
// steps before the place are done (undo goes back through them), the ones
// after it were undone (redo goes forward through them).
class UndoHistory {
public:
  // At least this many of the newest steps are kept; older ones go.
  static constexpr std::size_t capacity = 200;
  // Changes of one setting from one side, each within this of the one
  // before, are one step: a drag, a wheel or key burst, a knob turned.
  static constexpr std::chrono::milliseconds burstGap{1000};

  // Names one setting by its key for a step's text ("Channel 1 streaming
  // level"); the key itself when it names none.
  using Namer = std::function<std::string(const std::string& key)>;
  explicit UndoHistory(Namer namer) : namer_(std::move(namer)) {}

  // A stored change of one setting at `now`. Inside a group it joins the
  // group; otherwise it extends the newest step when that is a burst of
  // the same setting from the same side still going, or starts a step of
  // its own, which drops whatever had been undone. A change to the value
  // the setting already had is none.
  void record(const SettingChange& change, ChangeOrigin origin, std::chrono::milliseconds now);

  // Every change from begin to the matching end is one step named `text`
  // (groups nest; the outermost names the step). A group that changed
  // nothing leaves no step.
  void beginGroup(const std::string& text);
  void endGroup();
  bool inGroup() const { return depth_ > 0; }

  const UndoStep* nextUndo() const { return done_ > 0 ? &steps_[done_ - 1] : nullptr; }
  const UndoStep* nextRedo() const { return done_ < steps_.size() ? &steps_[done_] : nullptr; }
  // Moves the place one step back (forward); false when there is none.
  bool stepBack();
  bool stepForward();
  // Takes back a move made for the step `id` whose sending failed: the
  // place goes back over it if it is still the one just passed.
  void unstepBack(std::uint64_t id);
  void unstepForward(std::uint64_t id);

  // No change extends the newest step any more.
  void closeBurst() { burst_.reset(); }
  // While held (a pointer button down on the screen), a burst goes on
  // however long the gap: a drag held still is still one drag.
  void holdBursts(bool held) { held_ = held; }

  // Drops every step that touches a setting whose value in `dump` is not
  // the one `expected` holds for it (the value last stored before the
  // dump); how many went. A setting `expected` lacks is not judged.
  std::size_t dropChangedElsewhere(const std::unordered_map<std::string, int>& expected,
                                   const GlobalSettingDump& dump);

  std::size_t size() const { return steps_.size(); }
  const std::deque<UndoStep>& steps() const { return steps_; }

  // "Channel 1 streaming level 40 → 52".
  std::string describe(const SettingChange& change) const;

private:
  struct Burst {
    std::string key;
    ChangeOrigin origin;
    std::chrono::milliseconds last;
  };

  void push(UndoStep step);

  Namer namer_;
  std::deque<UndoStep> steps_;
  // How many of steps_ are done.
  std::size_t done_ = 0;
  std::uint64_t nextId_ = 1;
  std::optional<Burst> burst_;
  bool held_ = false;
  int depth_ = 0;
  UndoStep group_;
};

}  // namespace mix
