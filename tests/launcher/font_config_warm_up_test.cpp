#include "launcher/font_config_warm_up.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QStringList>
#include <atomic>
#include <future>
#include <stdexcept>
#include <string>

#include "support/no_thread_starts.h"

namespace mix {
namespace {

struct FailedWarmUp {
  std::string name;
  FontConfigWarmUp::Work work;
};

// A warm-up that goes wrong ends like one that did its work: join()
// returns, the program goes on, and the font database still answers.
class FontConfigWarmUpFailures : public ::testing::TestWithParam<FailedWarmUp> {};

TEST_P(FontConfigWarmUpFailures, JoinReturnsAndTheFontDatabaseStillAnswers) {
  FontConfigWarmUp warmUp(GetParam().work);
  warmUp.join();
  warmUp.join();
  EXPECT_FALSE(QFontDatabase::families().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Cases, FontConfigWarmUpFailures,
                         ::testing::Values(FailedWarmUp{"Throws", [] { throw std::runtime_error("no configuration"); }},
                                           FailedWarmUp{"ThrowsSomethingElse", [] { throw 1; }},
                                           FailedWarmUp{"NoWork", FontConfigWarmUp::Work()}),
                         [](const ::testing::TestParamInfo<FailedWarmUp>& c) { return c.param.name; });

// join() is the point after which the work is over, whenever it ends.
TEST(FontConfigWarmUp, JoinReturnsOnlyOnceTheWorkIsOver) {
  std::promise<void> started, release;
  std::atomic<bool> over{false};
  FontConfigWarmUp warmUp([&, go = release.get_future().share()] {
    started.set_value();
    go.wait();
    over = true;
  });
  started.get_future().wait();
  EXPECT_FALSE(over);
  release.set_value();
  warmUp.join();
  EXPECT_TRUE(over);
}

// The program's own warm-up, then Qt's use of the same configuration.
TEST(FontConfigWarmUp, TheConfigurationReadAheadServesQtsFontDatabase) {
  FontConfigWarmUp warmUp;
  warmUp.join();
  EXPECT_FALSE(QFontDatabase::families().isEmpty());
}

// Where no thread can start, the work is done at once on the caller's
// thread, not abort the program.
TEST(FontConfigWarmUp, WithoutAThreadTheWorkIsDoneAtOnce) {
  if (!test::threadsCanBeRefusedHere()) GTEST_SKIP() << "the thread sanitizer ends a forked child that starts a thread";
  const int status = test::runWhereNoThreadStarts([] {
    bool done = false;
    FontConfigWarmUp warmUp([&done] { done = true; });
    warmUp.join();
    return done ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
}  // namespace mix
