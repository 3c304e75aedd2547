/*
 * Checks that a task owns its callable: it is carried through moves, may be called repeatedly and
 * is destroyed once. The typed tests run the same steps for several callable sizes, with Counts
 * recording calls and living instances.
 */
#include "runtime/scheduling/inline_task.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <utility>

namespace mix {
namespace {

// Counts what happens to the callable it is part of.
struct Counts {
  int calls = 0;
  int alive = 0;
};

template <std::size_t Padding>
struct Callable {
  explicit Callable(Counts& c) : counts(&c) { ++counts->alive; }
  // A moved-from callable still counts as alive until its destructor runs, so a leaked or doubly
  // destroyed one leaves the count wrong.
  Callable(Callable&& other) noexcept : counts(other.counts) { ++counts->alive; }
  Callable(const Callable&) = delete;
  ~Callable() { --counts->alive; }
  void operator()() { ++counts->calls; }
  Counts* counts;
  std::array<char, Padding> padding{};
};

template <class T>
class InlineTaskTest : public ::testing::Test {};

// Kept inside the task, and too large for it.
using Sizes = ::testing::Types<Callable<8>, Callable<InlineTask::capacity - sizeof(Counts*)>, Callable<512>>;
// In the middle size, the pointer and the padding add up to exactly the capacity, the largest
// callable that still fits.
TYPED_TEST_SUITE(InlineTaskTest, Sizes);

TYPED_TEST(InlineTaskTest, CallsTheCallableThroughMovesAndDestroysItOnce) {
  Counts counts;
  {
    InlineTask task{TypeParam(counts)};
    EXPECT_EQ(counts.alive, 1);
    InlineTask moved(std::move(task));
    EXPECT_FALSE(task);
    InlineTask assigned;
    assigned = std::move(moved);
    ASSERT_TRUE(assigned);
    assigned();
    assigned();
    EXPECT_EQ(counts.calls, 2);
    EXPECT_EQ(counts.alive, 1);
  }
  EXPECT_EQ(counts.alive, 0);
}

TYPED_TEST(InlineTaskTest, AssigningOverATaskLetsItsCallableGo) {
  Counts first, second;
  InlineTask task{TypeParam(first)};
  task = InlineTask{TypeParam(second)};
  EXPECT_EQ(first.alive, 0);
  EXPECT_EQ(second.alive, 1);
  task.reset();
  EXPECT_EQ(second.alive, 0);
  // Replacing or resetting a task drops its callable without running it.
  EXPECT_EQ(first.calls + second.calls, 0);
}

TEST(InlineTask, HoldsAMoveOnlyCallable) {
  auto value = std::make_unique<int>(7);
  int seen = 0;
  InlineTask task([v = std::move(value), &seen] { seen = *v; });
  task();
  EXPECT_EQ(seen, 7);
}

}  // namespace
}  // namespace mix
