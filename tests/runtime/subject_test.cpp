/*
 * Checks how subjects hand values and errors to their listeners in virtual time. Publishing merely
 * queues; delivery happens when the scheduler runs, and many cases turn on what changes in
 * between: a later listener, a cancel, or the end of the subject itself. Forwarding subjects give
 * a listener what is published after it subscribes, while replaying ones first give the latest
 * value.
 */
#include "runtime/reactive/subject.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "runtime/scheduling/virtual_scheduler.h"
#include "support/stream_recorder.h"

namespace mix {
namespace {

using ::testing::ElementsAre;
using test::StreamRecorder;

class SubjectTest : public ::testing::Test {
protected:
  // Declared in the fixture so that it exists before the subjects in a test body and outlives
  // them.
  VirtualScheduler scheduler;
};

TEST_F(SubjectTest, ForwardingGivesOnlyLaterValuesAsynchronouslyInOrder) {
  ForwardingSubject<int> s;
  // Nobody listens yet, so this value is lost to the recorder below.
  s.add(1);
  StreamRecorder<int> r(s.stream());
  s.add(2);
  s.add(3);
  EXPECT_TRUE(r.values.empty());
  scheduler.runUntilIdle();
  EXPECT_THAT(r.values, ElementsAre(2, 3));
}

// A copy made in the room of an earlier one holds only the new value,
// and what was published stays as it was when the source changes after.
TEST_F(SubjectTest, ForwardingCopiesGiveEachValueAsItWasWhenPublished) {
  ForwardingSubject<std::vector<int>> s;
  StreamRecorder<std::vector<int>> r(s.stream());
  std::vector<int> source{1, 2, 3, 4, 5};
  s.addCopy(source);
  // Changed before the delivery: the recorder still gets 1 to 5, which shows that the subject took
  // a copy.
  source = {6};
  scheduler.runUntilIdle();
  // Shorter than the five elements delivered before; anything left over from those would show up
  // behind the 6.
  s.addCopy(source);
  s.addCopy({});
  // Three publications now wait together as {6}, {} and {6, 7}, so each needs contents of its own.
  source.push_back(7);
  s.addCopy(source);
  scheduler.runUntilIdle();
  s.addCopy({8, 9});
  scheduler.runUntilIdle();
  EXPECT_THAT(r.values, ElementsAre(std::vector<int>{1, 2, 3, 4, 5}, std::vector<int>{6}, std::vector<int>{},
                                    std::vector<int>{6, 7}, std::vector<int>{8, 9}));
}

TEST_F(SubjectTest, AListenerThatSubscribesAfterAPublicationDoesNotGetIt) {
  ForwardingSubject<int> s;
  StreamRecorder<int> early(s.stream());
  s.add(1);
  // Subscribes while the 1 is published but undelivered; what counts is the moment of publishing,
  // not of delivery.
  StreamRecorder<int> late(s.stream());
  scheduler.runUntilIdle();
  EXPECT_THAT(early.values, ElementsAre(1));
  EXPECT_TRUE(late.values.empty());
}

TEST_F(SubjectTest, ReplayingGivesTheLatestFirstThenEveryLaterValue) {
  ReplayingSubject<int> s(0);
  s.add(1);
  // By now the 1 has replaced the initial 0, so replay starts from 1.
  StreamRecorder<int> r(s.stream());
  s.add(2);
  // An equal value is delivered again; the subject does not filter repeats.
  s.add(2);
  scheduler.runUntilIdle();
  EXPECT_THAT(r.values, ElementsAre(1, 2, 2));
  EXPECT_EQ(s.value(), 2);
}

TEST_F(SubjectTest, ReplayingWithoutAValueGivesNothingUntilTheFirst) {
  // Built without a value, it has nothing to replay, which differs from replaying a default 0.
  ReplayingSubject<int> s;
  StreamRecorder<int> r(s.stream());
  scheduler.runUntilIdle();
  EXPECT_TRUE(r.values.empty());
  s.add(4);
  scheduler.runUntilIdle();
  EXPECT_THAT(r.values, ElementsAre(4));
}

TEST_F(SubjectTest, CancellingFromInsideACallbackStopsLaterDeliveries) {
  ForwardingSubject<int> s;
  std::vector<int> seen;
  Subscription sub;
  // The callback uses sub, which is assigned after listen returns; that works because delivery
  // waits for the scheduler.
  sub = s.stream().listen([&](int v) {
    seen.push_back(v);
    sub.cancel();
  });
  s.add(1);
  // Already queued when the callback cancels on the 1, so the cancel must also stop deliveries
  // under way.
  s.add(2);
  scheduler.runUntilIdle();
  EXPECT_THAT(seen, ElementsAre(1));
  EXPECT_FALSE(s.hasListeners());
}

TEST_F(SubjectTest, ACallbackCanCancelAnotherListenerBeforeItsTurn) {
  ForwardingSubject<int> s;
  std::vector<std::string> seen;
  // Declared before the first listener, whose callback captures it by reference, and filled in
  // below.
  Subscription second;
  auto first = s.stream().listen([&](int) {
    seen.push_back("first");
    second.cancel();
  });
  // Subscribed second and so called second: the cancel comes within the delivery of the same
  // value.
  second = s.stream().listen([&](int) { seen.push_back("second"); });
  s.add(1);
  scheduler.runUntilIdle();
  EXPECT_THAT(seen, ElementsAre("first"));
}

TEST_F(SubjectTest, SubscriptionOutlivingItsSubjectIsHarmless) {
  Subscription sub;
  {
    ForwardingSubject<int> s;
    sub = s.stream().listen([](int) {});
    // Still undelivered when the subject is destroyed at the end of this block. There is nothing
    // to compare afterwards: the run and the late cancel must simply complete.
    s.add(1);
  }
  scheduler.runUntilIdle();
  sub.cancel();
}

TEST_F(SubjectTest, ErrorsReachListenersWithoutEndingTheSubject) {
  ForwardingSubject<int> s;
  StreamRecorder<int> r(s.stream());
  // The value published after the error still arrives, and in its order.
  s.addError(Error("x", "oops"));
  s.add(1);
  scheduler.runUntilIdle();
  EXPECT_THAT(r.events, ElementsAre("e:oops", "v:1"));
}

}  // namespace
}  // namespace mix
