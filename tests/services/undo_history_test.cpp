// The undo history's steps on their own: what makes one step, where the
// place in the history goes, what is dropped and what is kept.
#include "app_core/providers/history/undo_history.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace mix {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// The history asks this function for the name it puts in a step's text. Returning the key itself
// gives texts such as "a 40 → 52".
std::string plainName(const std::string& key) { return key; }

// Lists the steps oldest first, with undone ones included as long as they can be redone.
std::vector<std::string> texts(const UndoHistory& h) {
  std::vector<std::string> out;
  for (const UndoStep& s : h.steps()) out.push_back(s.text);
  return out;
}

// The time is handed in with each change, so these tests need no clock or scheduler.
struct Change {
  std::string key;
  int before, after;
  ChangeOrigin origin;
  std::chrono::milliseconds at;
};

// The steps are the texts expected, oldest first; an empty list means that the changes left
// nothing to undo.
struct BurstCase {
  const char* what;
  std::vector<Change> changes;
  std::vector<std::string> steps;
};

class UndoHistoryBurstTest : public ::testing::TestWithParam<BurstCase> {};

TEST_P(UndoHistoryBurstTest, ChangesOfOneSettingFromOneSideWithinASecondAreOneStep) {
  UndoHistory h(plainName);
  for (const Change& c : GetParam().changes) h.record({c.key, c.before, c.after}, c.origin, c.at);
  EXPECT_EQ(texts(h), GetParam().steps) << GetParam().what;
}

constexpr auto sent = ChangeOrigin::sent;
constexpr auto reported = ChangeOrigin::reported;

// The gap to the previous change counts, not the length of the burst: notches at 0, 999 and 1998
// ms are one step, while a gap of 1001 ms makes two. A change of another setting or from the other
// side also ends the burst, so a later change of the first setting starts a new step. A burst that
// comes back to its first value, 40 → 45 → 40, removes its own step.
INSTANTIATE_TEST_SUITE_P(
    Cases, UndoHistoryBurstTest,
    ::testing::Values(
        BurstCase{"a drag, a change every 16 ms",
                  {{"a", 40, 41, sent, 0ms}, {"a", 41, 45, sent, 16ms}, {"a", 45, 52, sent, 32ms}},
                  {"a 40 → 52"}},
        BurstCase{"wheel notches just under a second apart",
                  {{"a", 40, 41, sent, 0ms}, {"a", 41, 42, sent, 999ms}, {"a", 42, 43, sent, 1998ms}},
                  {"a 40 → 43"}},
        BurstCase{"a pause of more than a second",
                  {{"a", 40, 41, sent, 0ms}, {"a", 41, 42, sent, 1001ms}},
                  {"a 40 → 41", "a 41 → 42"}},
        BurstCase{"another setting between",
                  {{"a", 40, 41, sent, 0ms}, {"b", 0, 1, sent, 10ms}, {"a", 41, 42, sent, 20ms}},
                  {"a 40 → 41", "b 0 → 1", "a 41 → 42"}},
        BurstCase{"the front panel's knob after the screen's dial",
                  {{"a", 40, 41, sent, 0ms}, {"a", 41, 50, reported, 10ms}, {"a", 50, 51, reported, 20ms}},
                  {"a 40 → 41", "a 41 → 51"}},
        BurstCase{"turned back to where it started",
                  {{"a", 40, 45, sent, 0ms}, {"a", 45, 40, sent, 10ms}},
                  {}},
        BurstCase{"a value written again unchanged", {{"a", 40, 40, sent, 0ms}}, {}}));

TEST(UndoHistoryTest, WhileHeldABurstOfTheScreensGoesOnHoweverLongItStandsStill) {
  UndoHistory h(plainName);
  h.holdBursts(true);
  h.record({"a", 40, 41}, sent, 0s);
  // Five seconds is far past the joining second, but a held burst has no time limit, so 40 → 41
  // and 41 → 45 become one step.
  h.record({"a", 41, 45}, sent, 5s);
  // The front panel's knob is not held by the screen's pointer.
  h.record({"b", 1, 2}, reported, 6s);
  h.record({"b", 2, 3}, reported, 8s);
  h.holdBursts(false);
  h.record({"c", 1, 2}, sent, 9s);
  // The hold is over, so a gap of two seconds separates the steps again.
  h.record({"c", 2, 3}, sent, 11s);
  EXPECT_EQ(texts(h), (std::vector<std::string>{"a 40 → 45", "b 1 → 2", "b 2 → 3", "c 1 → 2", "c 2 → 3"}));
}

TEST(UndoHistoryTest, AGroupIsOneStepUnderItsOutermostName) {
  UndoHistory h(plainName);
  h.beginGroup("Load preset “show”");
  h.record({"a", 1, 2}, sent, 0ms);
  // Only the outermost group counts: its name is kept, and the inner endGroup below leaves the
  // group open.
  h.beginGroup("inner");
  h.record({"b", 5, 6}, sent, 20ms);
  h.endGroup();
  h.record({"a", 2, 3}, reported, 40ms);
  EXPECT_EQ(h.size(), 0u) << "a step before the group ended";
  h.endGroup();
  ASSERT_EQ(h.size(), 1u);
  EXPECT_EQ(h.steps()[0].text, "Load preset “show”");
  // Each setting appears once, with its first before and its last after: 1 → 2 and 2 → 3 on a give
  // 1 → 3, although b came between them and the second change was reported by the device.
  EXPECT_THAT(h.steps()[0].changes, ElementsAre(SettingChange{"a", 1, 3}, SettingChange{"b", 5, 6}));
  // A change right after the group does not join it.
  h.record({"a", 3, 4}, sent, 50ms);
  EXPECT_EQ(h.size(), 2u);
}

TEST(UndoHistoryTest, AGroupThatChangedNothingLeavesNoStep) {
  UndoHistory h(plainName);
  h.beginGroup("Load setup “same.json”");
  // The two changes cancel out, 1 → 2 → 1, so the group has nothing left to undo when it ends.
  h.record({"a", 1, 2}, sent, 0ms);
  h.record({"a", 2, 1}, sent, 20ms);
  h.endGroup();
  EXPECT_EQ(h.size(), 0u);
}

TEST(UndoHistoryTest, UndoAndRedoMoveInTheHistoryAndANewChangeDropsTheRedoSide) {
  UndoHistory h(plainName);
  h.record({"a", 1, 2}, sent, 0s);
  h.record({"b", 1, 2}, sent, 2s);
  h.record({"c", 1, 2}, sent, 4s);
  // Two steps back put the place between a and b. One step forward moves it past b, so the new
  // change d drops only c, the one step still undone.
  ASSERT_TRUE(h.stepBack());
  ASSERT_TRUE(h.stepBack());
  EXPECT_EQ(h.nextUndo()->text, "a 1 → 2");
  EXPECT_EQ(h.nextRedo()->text, "b 1 → 2");
  ASSERT_TRUE(h.stepForward());
  EXPECT_EQ(h.nextRedo()->text, "c 1 → 2");
  h.record({"d", 1, 2}, sent, 6s);
  EXPECT_EQ(texts(h), (std::vector<std::string>{"a 1 → 2", "b 1 → 2", "d 1 → 2"}));
  EXPECT_EQ(h.nextRedo(), nullptr);
  EXPECT_FALSE(h.stepForward());
  // A change right after an undo is a step of its own, not the end of the
  // burst the undone step was.
  UndoHistory g(plainName);
  g.record({"a", 1, 2}, sent, 0ms);
  g.record({"b", 1, 2}, sent, 10ms);
  g.stepBack();
  g.record({"a", 2, 3}, sent, 20ms);
  EXPECT_EQ(texts(g), (std::vector<std::string>{"a 1 → 2", "a 2 → 3"}));
}

TEST(UndoHistoryTest, AFailedMoveIsTakenBackOnlyWhileItsStepIsTheOneJustPassed) {
  UndoHistory h(plainName);
  h.record({"a", 1, 2}, sent, 0s);
  const std::uint64_t id = h.nextUndo()->id;
  h.stepBack();
  // The id names the step whose undo failed, and the place returns to just after it.
  h.unstepBack(id);
  EXPECT_EQ(h.nextUndo()->id, id);
  h.stepBack();
  h.record({"b", 1, 2}, sent, 2s);  // the undone step is gone
  // The record before this dropped the step with that id, so the call changes nothing and b stays
  // the next undo.
  h.unstepBack(id);
  EXPECT_EQ(h.nextUndo()->text, "b 1 → 2");
  EXPECT_EQ(h.nextRedo(), nullptr);
}

TEST(UndoHistoryTest, TheNewestTwoHundredStepsAreKept) {
  UndoHistory h(plainName);
  // Different keys two seconds apart, so no two changes join. Of k0 to k249 the first 50 fall out,
  // and k50 becomes the oldest.
  for (int i = 0; i < 250; ++i) h.record({"k" + std::to_string(i), 0, 1}, sent, std::chrono::seconds(i * 2));
  ASSERT_EQ(h.size(), UndoHistory::capacity);
  EXPECT_EQ(UndoHistory::capacity, 200u);
  EXPECT_EQ(h.steps().front().text, "k50 0 → 1");
  EXPECT_EQ(h.nextUndo()->text, "k249 0 → 1");
  int undone = 0;
  while (h.stepBack()) ++undone;
  EXPECT_EQ(undone, 200);
}

TEST(UndoHistoryTest, StepsTouchingASettingChangedElsewhereAreDroppedAndThePlaceFollows) {
  UndoHistory h(plainName);
  h.beginGroup("load");
  h.record({"a", 1, 2}, sent, 0s);
  h.record({"b", 1, 2}, sent, 0s);
  h.endGroup();
  h.record({"c", 1, 2}, sent, 2s);
  h.record({"b", 2, 3}, sent, 4s);
  h.record({"d", 1, 2}, sent, 6s);
  h.stepBack();  // d undone: d holds 1
  // What each setting should hold at the present place: b stands at 3 after its second step, and d
  // at 1 because its step is undone.
  const std::unordered_map<std::string, int> expected{{"a", 2}, {"b", 3}, {"c", 2}, {"d", 1}};
  EXPECT_EQ(h.dropChangedElsewhere(expected, GlobalSettingDump({{"a", 2}, {"b", 3}, {"c", 2}, {"d", 1}})), 0u);
  // The device reports 9 for b instead of 3. The load and the step b 2 → 3 both touch b and are
  // dropped; a goes with the load although its own value agrees, since a step is kept or dropped
  // whole. The place then lies between c and d, as before.
  EXPECT_EQ(h.dropChangedElsewhere(expected, GlobalSettingDump({{"a", 2}, {"b", 9}, {"c", 2}, {"d", 1}})), 2u);
  EXPECT_EQ(texts(h), (std::vector<std::string>{"c 1 → 2", "d 1 → 2"}));
  EXPECT_EQ(h.nextUndo()->text, "c 1 → 2");
  EXPECT_EQ(h.nextRedo()->text, "d 1 → 2");
}

}  // namespace
}  // namespace mix
