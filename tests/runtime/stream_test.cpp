/*
 * Tests what concerns streams in general rather than one operator: stopping at the first error,
 * and the cost of listening through a chain. For the latter, a callback that counts its own copies
 * is passed to chains of one and of ten equal links, and the counts must match. The same check
 * runs for each operator in the table, and a value sent through each chain shows that it still
 * delivers.
 */
#include "runtime/reactive/stream.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/stream_test.h"

namespace mix {
namespace {

using ::testing::ElementsAre;
using test::StreamRecorder;
using test::StreamTest;

TEST_F(StreamTest, ListenWithCancelOnErrorStopsAtTheFirstError) {
  StreamRecorder<int> r(source.stream().mapNotNull([](int v) -> std::optional<int> {
    if (v < 0) throw std::runtime_error("neg");
    return v;
  }),
                        /*cancelOnError=*/true);
  // All four are published before the scheduler runs. The throw on -1 arrives as an error with the
  // exception's text, and the 2 and -2 behind it are never delivered.
  for (int v : {1, -1, 2, -2}) source.add(v);
  scheduler.runUntilIdle();
  EXPECT_THAT(r.events, ElementsAre("v:1", "e:neg"));
  EXPECT_FALSE(source.hasListeners());
}

// A listener's callback that counts how often it is copied.
struct CountedCallback {
  // Shared by all copies, so the original can read what happened to the copy that the stream
  // holds.
  std::shared_ptr<int> copies = std::make_shared<int>(0);
  std::shared_ptr<std::vector<int>> seen = std::make_shared<std::vector<int>>();

  CountedCallback() = default;
  CountedCallback(const CountedCallback& other) : copies(other.copies), seen(other.seen) { ++*copies; }
  // Moves are not counted. Without this line the copy constructor above would suppress the
  // implicit move, and each move would count as a copy.
  CountedCallback(CountedCallback&&) = default;
  void operator()(const int& v) const { seen->push_back(v); }
};

// One operator under test; the name becomes part of the test's name, and link adds the operator
// once to the stream given.
struct ChainCase {
  std::string name;
  std::function<Stream<int>(Stream<int>)> link;
};

// Each operator hands its source callbacks of its own that pass values on
// to the observer below; a listen through a long chain must copy the
// listener's callbacks no more often than one through a short chain.
class OperatorChainTest : public StreamTest, public ::testing::WithParamInterface<ChainCase> {
protected:
  // The copies a listen through `depth` links makes of the listener's
  // callback; the value published then must come through.
  int copiesThrough(int depth) {
    Stream<int> chain = source.stream();
    // Each turn wraps the chain so far, so the source stays at the far end and the listener is
    // attached to the last link.
    for (int i = 0; i < depth; ++i) chain = GetParam().link(chain);
    CountedCallback callback;
    // Passed as an lvalue, so the local callback keeps its pointers and can be read after the
    // listen.
    Subscription sub = chain.listen(callback);
    // Read before anything is published, so copies made during delivery do not count.
    const int copies = *callback.copies;
    source.add(7);
    // Long enough for ten debounces of 1ms in a row, yet far below the 1h of the timeout link,
    // which would otherwise add an error.
    scheduler.advanceBy(std::chrono::seconds(1));
    EXPECT_THAT(*callback.seen, ElementsAre(7)) << GetParam().name << ", " << depth << " links";
    // Both depths use the fixture's one source, so this chain must leave it before the next is
    // measured.
    sub.cancel();
    return copies;
  }
};

TEST_P(OperatorChainTest, AListenCopiesTheListenerAsOftenWhateverTheChainsLength) {
  // Compares two counts rather than fixing a number: a listen may copy the callback, but not once
  // more per link.
  EXPECT_EQ(copiesThrough(10), copiesThrough(1)) << GetParam().name;
}

using namespace std::chrono_literals;

// Every link is set up to let the single 7 through unchanged: scan returns the new value instead
// of a sum, for instance, and take's limit is above one.
INSTANTIATE_TEST_SUITE_P(
    Operators, OperatorChainTest,
    ::testing::Values(ChainCase{"map", [](Stream<int> s) { return s.map([](int v) { return v; }); }},
                      ChainCase{"where", [](Stream<int> s) { return s.where([](int) { return true; }); }},
                      ChainCase{"mapNotNull",
                                [](Stream<int> s) { return s.mapNotNull([](int v) { return std::optional<int>(v); }); }},
                      ChainCase{"distinct", [](Stream<int> s) { return s.distinct(); }},
                      ChainCase{"scan", [](Stream<int> s) { return s.scan(0, [](int, int v) { return v; }); }},
                      ChainCase{"take", [](Stream<int> s) { return s.take(5); }},
                      ChainCase{"timeout", [](Stream<int> s) { return s.timeout(1h); }},
                      ChainCase{"retry", [](Stream<int> s) { return s.retry(2); }},
                      ChainCase{"debounce", [](Stream<int> s) { return s.debounce(1ms); }},
                      ChainCase{"switchMap",
                                [](Stream<int> s) { return s.switchMap([](int v) { return Stream<int>::value(v); }); }},
                      ChainCase{"combineLatest",
                                [](Stream<int> s) {
                                  // The second stream gives one 0, which the combiner ignores; it
                                  // is there because nothing comes out until both sides have a
                                  // value.
                                  return combineLatest(s, Stream<int>::value(0), [](int v, int) { return v; });
                                }}),
    [](const ::testing::TestParamInfo<ChainCase>& chain) { return chain.param.name; });

}  // namespace
}  // namespace mix
