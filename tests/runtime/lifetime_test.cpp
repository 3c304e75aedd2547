/*
 * Checks that functions wrapped by a lifetime's guard work while it exists and do nothing once it
 * is destroyed, returning the default of their result type: nullopt or false. The wrappers
 * themselves may outlive the lifetime.
 */
#include "runtime/reactive/lifetime.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

namespace mix {
namespace {

TEST(LifetimeGuard, CallsThroughWhileAliveAndReturnsADefaultAfter) {
  auto lifetime = std::make_unique<Lifetime>();
  int calls = 0;
  std::function<void(int)> add = lifetime->guard([&calls](int n) { calls += n; });
  std::function<std::optional<int>()> value = lifetime->guard([] { return std::optional<int>(7); });
  std::function<bool()> yes = lifetime->guard([] { return true; });
  add(2);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(value(), 7);
  EXPECT_TRUE(yes());

  lifetime.reset();
  add(5);
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(value(), std::nullopt);
  EXPECT_FALSE(yes());
}

}  // namespace
}  // namespace mix
