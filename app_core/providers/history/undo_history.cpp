/*
 * Keeps undo and redo in one list cut at done_: the steps before it can be undone, those from it
 * on can be redone. A recorded change joins the open group, extends the running burst or becomes a
 * new step. Moving the place, opening or closing a group and comparing with a dump all end the
 * burst.
 */
#include "app_core/providers/history/undo_history.h"

#include <algorithm>
#include <set>

namespace mix {

bool UndoStep::touches(const std::string& key) const {
  return std::any_of(changes.begin(), changes.end(), [&](const SettingChange& c) { return c.key == key; });
}

std::string UndoHistory::describe(const SettingChange& change) const {
  return namer_(change.key) + " " + std::to_string(change.before) + " → " + std::to_string(change.after);
}

void UndoHistory::record(const SettingChange& change, ChangeOrigin origin, std::chrono::milliseconds now) {
  if (change.before == change.after) return;
  if (depth_ > 0) {
    auto it = std::find_if(group_.changes.begin(), group_.changes.end(),
                           [&](const SettingChange& c) { return c.key == change.key; });
    // A group holds one entry a key, with the first `before` and the latest `after`: 3 → 5 and
    // then 5 → 9 become 3 → 9.
    if (it == group_.changes.end()) group_.changes.push_back(change);
    else it->after = change.after;
    return;
  }
  // A burst goes on only while its step is the newest and nothing has been
  // undone since: once the place has moved, a change is a step of its own.
  if (burst_ && done_ == steps_.size() && !steps_.empty() && burst_->key == change.key && burst_->origin == origin &&
      (now - burst_->last <= burstGap || (held_ && origin == ChangeOrigin::sent))) {
    UndoStep& newest = steps_.back();
    // A burst's step has exactly one change, since closing a group resets burst_.
    SettingChange& c = newest.changes.front();
    c.after = change.after;
    burst_->last = now;
    if (c.after == c.before) {
      // Turned back to where it started: nothing to undo.
      steps_.pop_back();
      --done_;
      burst_.reset();
    } else {
      newest.text = describe(c);
    }
    return;
  }
  push(UndoStep{0, describe(change), {change}});
  burst_ = Burst{change.key, origin, now};
}

void UndoHistory::beginGroup(const std::string& text) {
  // Nested groups fold into the outermost one, whose text names the step.
  if (depth_++ > 0) return;
  group_ = UndoStep{0, text, {}};
  burst_.reset();
}

void UndoHistory::endGroup() {
  // Only the outermost end pushes the step; an end without a beginning does nothing.
  if (depth_ == 0 || --depth_ > 0) return;
  auto& changes = group_.changes;
  changes.erase(std::remove_if(changes.begin(), changes.end(), [](const SettingChange& c) { return c.before == c.after; }),
                changes.end());
  if (!changes.empty()) push(std::move(group_));
  group_ = UndoStep{};
  burst_.reset();
}

void UndoHistory::push(UndoStep step) {
  // A new step discards what could be redone: with five steps and done_ at 3, the last two go and
  // the new one becomes the fourth.
  steps_.erase(steps_.begin() + static_cast<std::ptrdiff_t>(done_), steps_.end());
  step.id = nextId_++;
  steps_.push_back(std::move(step));
  while (steps_.size() > capacity) steps_.pop_front();
  done_ = steps_.size();
}

bool UndoHistory::stepBack() {
  burst_.reset();
  if (done_ == 0) return false;
  --done_;
  return true;
}

bool UndoHistory::stepForward() {
  burst_.reset();
  if (done_ == steps_.size()) return false;
  ++done_;
  return true;
}

void UndoHistory::unstepBack(std::uint64_t id) {
  // The id shows that the step just taken back is still in its place; if it was replaced or
  // dropped meanwhile, the place stays.
  if (done_ < steps_.size() && steps_[done_].id == id) ++done_;
}

void UndoHistory::unstepForward(std::uint64_t id) {
  if (done_ > 0 && steps_[done_ - 1].id == id) --done_;
}

std::size_t UndoHistory::dropChangedElsewhere(const std::unordered_map<std::string, int>& expected,
                                              const GlobalSettingDump& dump) {
  burst_.reset();
  std::set<std::string> changed;
  for (const auto& [key, value] : dump.settings()) {
    // A key without an expected value does not count as changed.
    auto it = expected.find(key);
    if (it != expected.end() && it->second != value) changed.insert(key);
  }
  if (changed.empty()) return 0;
  std::size_t dropped = 0;
  // The loop lowers done_ while i still counts old positions, so it compares with this copy. With
  // five steps, done_ at 3 and steps 1 and 4 stale, three are kept and done_ becomes 2.
  const std::size_t done = done_;
  std::deque<UndoStep> kept;
  for (std::size_t i = 0; i < steps_.size(); ++i) {
    const UndoStep& step = steps_[i];
    const bool stale = std::any_of(changed.begin(), changed.end(), [&](const std::string& k) { return step.touches(k); });
    if (!stale) {
      kept.push_back(step);
      continue;
    }
    ++dropped;
    if (i < done) --done_;
  }
  steps_ = std::move(kept);
  return dropped;
}

}  // namespace mix
