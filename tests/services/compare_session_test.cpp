/*
 * Checks CompareSession, which keeps two mixer setups, a and b, and decides what has to be sent
 * when a side is switched to or kept. A switch starts with toggle, stores the mix being left
 * through captured, and ends with arrived or stopped.
 */
#include "app_core/providers/compare/compare_session.h"

#include <gtest/gtest.h>

namespace mix {
namespace {

MixerSetup mixWith(int loopback) {
  return setupFromValues(Target::p614, "", GlobalSettingDump({{"Parameter.loopbackSw", loopback}}));
}

TEST(CompareSession, ASwitchCapturesTheSideLeftUnlessTheLastOneStoppedPartWay) {
  CompareSession s(mixWith(0), mixWith(1), QStringLiteral("show"));
  auto plan = s.toggle();
  EXPECT_EQ(plan.to, CompareSide::b);
  EXPECT_TRUE(plan.captureFirst);
  s.captured(mixWith(5));
  EXPECT_EQ(s.setupOf(CompareSide::a), mixWith(5));
  s.stopped();
  // Still on A, whose mix is kept; the retry heads for B without capturing.
  EXPECT_EQ(s.side(), CompareSide::a);
  plan = s.toggle();
  EXPECT_EQ(plan.to, CompareSide::b);
  EXPECT_FALSE(plan.captureFirst);
  s.arrived(CompareSide::b);
  EXPECT_FALSE(s.interrupted());
  // toggle only plans and moves nothing: both calls here start from B and head for A, so the
  // capture below goes into B.
  EXPECT_TRUE(s.toggle().captureFirst);
  EXPECT_EQ(s.toggle().to, CompareSide::a);
  s.captured(mixWith(7));
  EXPECT_EQ(s.setupOf(CompareSide::b), mixWith(7));
  EXPECT_EQ(s.setupOf(CompareSide::a), mixWith(5));
}

TEST(CompareSession, AKeepSendsOnlyWhatTheInterfaceDoesNotHold) {
  CompareSession s(mixWith(0), mixWith(1), QStringLiteral("show"));
  EXPECT_EQ(s.keep(CompareSide::a), std::nullopt);
  EXPECT_EQ(s.keep(CompareSide::b), CompareSide::b);
  // After a stopped switch the interface may hold parts of both mixes, so even the side the
  // session is still on has to be sent.
  s.stopped();
  EXPECT_EQ(s.keep(CompareSide::a), CompareSide::a);
}

TEST(CompareSession, SidesAreNamedAAndB) {
  EXPECT_EQ(sideName(CompareSide::a), QStringLiteral("A"));
  EXPECT_EQ(sideName(CompareSide::b), QStringLiteral("B"));
  EXPECT_EQ(sideNamed(QStringLiteral("b")), CompareSide::b);
  EXPECT_EQ(sideNamed(QStringLiteral("A")), CompareSide::a);
  EXPECT_EQ(sideNamed(QStringLiteral("C")), std::nullopt);
  EXPECT_EQ(sideNamed(QString()), std::nullopt);
}

}  // namespace
}  // namespace mix
