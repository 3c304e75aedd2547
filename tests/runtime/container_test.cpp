/*
 * Checks that a container creates a provider's value on first read, hands out that same object
 * afterwards and destroys dependents before what they depend on. Leaf and Root write their
 * creation and destruction to a shared log, whose order the test compares.
 */
#include "runtime/container.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mix {
namespace {

std::vector<std::string> events;

struct Leaf {
  Leaf() { events.push_back("make leaf"); }
  ~Leaf() { events.push_back("drop leaf"); }
  int value = 1;
};
const Provider<Leaf> leafProvider{[](Container&) { return std::make_unique<Leaf>(); }};

struct Root {
  explicit Root(Leaf& l) : leaf(l) { events.push_back("make root"); }
  // Reads the leaf while being destroyed, so the leaf must outlive the root.
  ~Root() { events.push_back("drop root (leaf " + std::to_string(leaf.value) + ")"); }
  Leaf& leaf;
};
const Provider<Root> rootProvider{[](Container& c) { return std::make_unique<Root>(c.read(leafProvider)); }};

const Provider<int> numberProvider{[](Container&) { return std::make_unique<int>(7); }};

TEST(Container, CreatesLazilyOnceAndDestroysDependentsFirst) {
  // The log is global and outlives each test, so it is emptied first.
  events.clear();
  {
    Container c;
    EXPECT_TRUE(events.empty());
    Root& a = c.read(rootProvider);
    Root& b = c.read(rootProvider);
    EXPECT_EQ(&a, &b);
    EXPECT_EQ(&a.leaf, &c.read(leafProvider));
  }
  EXPECT_THAT(events, ::testing::ElementsAre("make leaf", "make root", "drop root (leaf 1)", "drop leaf"));
}

TEST(Container, OverrideReplacesTheProvidersValue) {
  Container plain;
  EXPECT_EQ(plain.read(numberProvider), 7);
  Container overridden({overrideWithValue(numberProvider, 42)});
  EXPECT_EQ(overridden.read(numberProvider), 42);
  // Nothing read leafProvider, so it has no value yet.
  EXPECT_FALSE(overridden.created(leafProvider));
}

}  // namespace
}  // namespace mix
