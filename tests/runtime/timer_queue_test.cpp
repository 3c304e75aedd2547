/*
 * Tests the queue of timers that a scheduler takes due tasks from, with times passed in by hand
 * instead of a clock. Scripted cases add, remove and take timers and compare which ran in which
 * take. Further tests cover the mark that limits a round, and the tasks that remove hands back.
 * The last one plays many random rounds against a plain list kept beside the queue, where ids of
 * timers that ran or were removed are used again to show that they reach nothing.
 */
#include "runtime/scheduling/timer_queue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace mix {
namespace {

using namespace std::chrono_literals;

// One step of a case: a timer named `name` added due at `at`, removed by
// its id, or everything due by `at` taken.
struct Step {
  enum Kind { add, remove, take } kind;
  std::string name;
  // The due time for an add and the limit for a take; a remove leaves it at zero and does not read
  // it.
  Duration at{0};
};

Step add(std::string name, Duration due) { return {Step::add, std::move(name), due}; }
Step remove(std::string name) { return {Step::remove, std::move(name)}; }
Step takeBy(Duration by) { return {Step::take, "", by}; }

struct Case {
  // Used as the test's name, so letters and digits without spaces.
  const char* what;
  std::vector<Step> steps;
  // Each as "name by N": the timer ran in the take by N.
  std::vector<std::string> ran;
};

class TimerQueueCases : public ::testing::TestWithParam<Case> {};

TEST_P(TimerQueueCases, TakesWhatIsDueInOrderAndNeverWhatWasRemoved) {
  TimerQueue queue;
  // Entries stay after a removal or a run, so a later remove step with the same name passes a
  // stale id. A name must have been added first, or at() throws.
  std::map<std::string, TimerQueue::Id> ids;
  std::set<TimerQueue::Id> given;
  std::vector<std::string> ran;
  // The limit of the take in progress. Tasks capture it by reference, so they report the take they
  // run in: a timer due at 10ms but taken by 15ms gives "a by 15".
  Duration by{0};
  for (const Step& step : GetParam().steps) {
    switch (step.kind) {
      case Step::add: {
        // The name is captured by value because the task runs in a later step; ran and by outlive
        // the queue's use of them.
        const TimerQueue::Id id = queue.add(step.at, [&ran, &by, name = step.name] {
          ran.push_back(name + " by " + std::to_string(by.count()));
        });
        // Zero is never a timer's id, so callers can use it for "no timer".
        EXPECT_NE(id, 0u);
        // Ids must not repeat even when a removed timer's room is used again, or a stale id could
        // remove a newer timer.
        EXPECT_TRUE(given.insert(id).second) << "id given twice: " << step.name;
        ids[step.name] = id;
        break;
      }
      case Step::remove:
        queue.remove(ids.at(step.name));
        break;
      case Step::take: {
        by = step.at;
        // The mark is read afresh for each take below, so here the due time alone decides what is
        // taken.
        InlineTask task;
        while (queue.takeDue(by, queue.mark(), task)) task();
        // Nothing due may be left behind, and the queue's own idea of its next due time must
        // agree.
        EXPECT_TRUE(queue.empty() || queue.nextDue() > by);
        break;
      }
    }
  }
  EXPECT_EQ(ran, GetParam().ran);
}

// In the last case b is left after the take by 10. Then c, d and e join, e being overdue already.
// The take by 30 gives e (5), c (20), then b before d, both due at 30 but b added first.
INSTANTIATE_TEST_SUITE_P(
    Steps, TimerQueueCases,
    ::testing::Values(
        Case{"inDueOrder",
             {add("a", 30ms), add("b", 10ms), add("c", 20ms), takeBy(100ms)},
             {"b by 100", "c by 100", "a by 100"}},
        Case{"equalDueTimesInTheOrderAdded",
             {add("a", 10ms), add("b", 10ms), add("c", 5ms), add("d", 10ms), takeBy(100ms)},
             {"c by 100", "a by 100", "b by 100", "d by 100"}},
        Case{"onlyWhatIsDue",
             {add("a", 10ms), add("b", 20ms), takeBy(9ms), takeBy(15ms), takeBy(20ms)},
             {"a by 15", "b by 20"}},
        Case{"removedNeverRun",
             {add("a", 10ms), add("b", 20ms), add("c", 30ms), remove("b"), takeBy(100ms)},
             {"a by 100", "c by 100"}},
        Case{"removingTheEarliestAndTheLast",
             {add("a", 10ms), add("b", 20ms), add("c", 5ms), add("d", 40ms), remove("c"), remove("d"),
              takeBy(100ms)},
             {"a by 100", "b by 100"}},
        Case{"anIdOfARemovedTimerDoesNotReachTheOneAfterIt",
             {add("a", 10ms), remove("a"), add("b", 20ms), remove("a"), takeBy(100ms)},
             {"b by 100"}},
        Case{"anIdOfATimerThatRanDoesNotReachTheOneAfterIt",
             {add("a", 10ms), takeBy(10ms), add("b", 20ms), remove("a"), takeBy(100ms)},
             {"a by 10", "b by 100"}},
        Case{"removingTwiceIsRemovingOnce",
             {add("a", 10ms), add("b", 10ms), remove("a"), remove("a"), takeBy(100ms)},
             {"b by 100"}},
        Case{"aTimerInTheRoomOfARemovedOneKeepsItsPlaceAmongEqualTimes",
             {add("a", 10ms), add("b", 10ms), add("c", 10ms), remove("a"), add("d", 10ms), remove("c"),
              add("e", 10ms), takeBy(10ms)},
             {"b by 10", "d by 10", "e by 10"}},
        Case{"addedAfterATakeAmongThoseLeft",
             {add("a", 10ms), add("b", 30ms), takeBy(10ms), add("c", 20ms), add("d", 30ms), add("e", 5ms),
              takeBy(30ms)},
             {"a by 10", "e by 30", "c by 30", "b by 30", "d by 30"}}),
    [](const ::testing::TestParamInfo<Case>& instance) { return std::string(instance.param.what); });

// The mark a round of the scheduler takes: timers added after it wait,
// though they are due, and the rest of the round goes on.
TEST(TimerQueue, ATakeStopsAtTheFirstTimerAddedAfterTheMark) {
  TimerQueue queue;
  std::vector<std::string> ran;
  queue.add(10ms, [&] { ran.push_back("a"); });
  queue.add(20ms, [&] { ran.push_back("b"); });
  // Falls between b and c, so a and b belong to the round while c and d do not.
  const std::uint64_t mark = queue.mark();
  queue.add(20ms, [&] { ran.push_back("c"); });
  queue.add(15ms, [&] { ran.push_back("d"); });
  InlineTask task;
  while (queue.takeDue(100ms, mark, task)) task();
  // d is due before b but came after the mark: the take stops there.
  EXPECT_THAT(ran, ::testing::ElementsAre("a"));
  while (queue.takeDue(100ms, queue.mark(), task)) task();
  // With a fresh mark for each take nothing is held back: d at 15ms, then b and c, which share
  // 20ms, in the order added.
  EXPECT_THAT(ran, ::testing::ElementsAre("a", "d", "b", "c"));
}

TEST(TimerQueue, ARemovedTimerGivesItsTaskAndAStaleIdAnEmptyOne) {
  TimerQueue queue;
  int ran = 0;
  const TimerQueue::Id id = queue.add(10ms, [&] { ++ran; });
  // Removing does not run the task but hands it to the caller, who can still call it, as done
  // below.
  InlineTask removed = queue.remove(id);
  ASSERT_TRUE(removed);
  EXPECT_TRUE(queue.empty());
  // A used id, zero and an id never given out each find nothing and yield an empty task.
  EXPECT_FALSE(queue.remove(id));
  EXPECT_FALSE(queue.remove(0));
  EXPECT_FALSE(queue.remove(id + 1));
  removed();
  EXPECT_EQ(ran, 1);
}

// Rounds of many timers added, removed (some by ids already stale) and
// taken, against a plain list of what waits: each round reuses the room the
// rounds before left.
TEST(TimerQueue, ManyTimersOverManyRoundsComeInTheOrderOfAPlainList) {
  // What the plain list knows of a timer: enough to predict its place and to remove it from the
  // queue.
  struct Waiting {
    Duration due;
    int number;
    TimerQueue::Id id;
  };
  TimerQueue queue;
  std::vector<Waiting> model;  // in the order added
  std::vector<TimerQueue::Id> stale;
  std::vector<int> ran;
  // Fixed, so each run plays the same rounds and a failure comes back at the same round number.
  std::uint32_t seed = 12345;
  // Gives a number from 0 to below-1. The argument must not be zero, which is why the loops
  // further down check for an empty list before they pick from it.
  const auto next = [&seed](std::uint32_t below) {
    // Unsigned arithmetic wraps on overflow, which the generator relies on.
    seed = seed * 1664525u + 1013904223u;
    // The low bits of such a generator repeat after short periods, so they are dropped.
    return (seed >> 8) % below;
  };
  int number = 0;
  Duration now{0};
  for (int round = 0; round < 50; ++round) {
    for (int i = next(200); i > 0; --i) {
      // Up to 199 timers share 40 possible times, so equal due times are common and the order
      // among them is truly tested.
      const Duration due = now + Duration(next(40));
      // Counts on across rounds, so each number names one timer in the whole test.
      const int n = number++;
      model.push_back({due, n, queue.add(due, [&ran, n] { ran.push_back(n); })});
    }
    for (int i = next(80); i > 0 && !model.empty(); --i) {
      const std::size_t at = next(static_cast<std::uint32_t>(model.size()));
      // A waiting timer must give back its task, which is dropped here without running.
      EXPECT_TRUE(queue.remove(model[at].id));
      stale.push_back(model[at].id);
      // Erasing keeps the others in the order added, which the stable sort below needs.
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
    }
    // The same stale id may be picked several times, and its room may hold a newer timer by now;
    // either way the queue must give nothing back.
    for (int i = next(20); i > 0 && !stale.empty(); --i) {
      EXPECT_FALSE(queue.remove(stale[next(static_cast<std::uint32_t>(stale.size()))]));
    }
    // Moves on by at most 29 while timers are due up to 39 ahead, so some wait into later rounds:
    // one added at 100 for 139 outlasts a step to 129.
    now += Duration(next(30));
    std::vector<Waiting> due;
    std::copy_if(model.begin(), model.end(), std::back_inserter(due), [&](const Waiting& w) { return w.due <= now; });
    // Stable, so timers with equal due times keep the order they were added in, as the queue
    // promises.
    std::stable_sort(due.begin(), due.end(), [](const Waiting& a, const Waiting& b) { return a.due < b.due; });
    std::vector<int> expected;
    for (const Waiting& w : due) {
      expected.push_back(w.number);
      // These are about to run, so from the next round on their ids must reach nothing.
      stale.push_back(w.id);
    }
    // Uses the same condition as the copy above, so the list loses exactly the timers expected to
    // run.
    std::erase_if(model, [&](const Waiting& w) { return w.due <= now; });

    ran.clear();
    InlineTask task;
    while (queue.takeDue(now, queue.mark(), task)) task();
    // Stops the test at the first difference, since later rounds would merely carry it on.
    ASSERT_EQ(ran, expected) << "round " << round;
    // The order alone would not reveal a timer lost or kept too long among those still waiting.
    ASSERT_EQ(queue.size(), model.size()) << "round " << round;
  }
}

}  // namespace
}  // namespace mix
