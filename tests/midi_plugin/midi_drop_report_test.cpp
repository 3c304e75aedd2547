/*
 * Feeds running totals of dropped events to a MidiDropReport and checks the lines it returns and
 * when held-back drops fall due. Time is passed in as offsets from a fixed epoch, so the
 * one-second limit is tested without waiting. update and due are checked step by step on one
 * report, whose answers depend on the earlier steps; flush covers the drops left over at closing.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "plugins/device_link/system/common/midi_drop_report.h"

namespace mix {
namespace {

using namespace std::chrono_literals;
using Counts = MidiDropReport::Counts;

struct Step {
  std::chrono::milliseconds at;
  // Outgoing first, then incoming, both counted since the client opened; the report works out the
  // new drops itself.
  Counts totals;
  std::optional<std::string> line;
  // When the held-back drops are due after this step.
  std::optional<std::chrono::milliseconds> due;
};

TEST(MidiDropReportTest, WritesTheFirstDropAtOnceThenAtMostOneLineASecondWithEveryCount) {
  // The line at 10 ms starts the second, so the drops at 20 and 500 ms are both due at 1010 ms;
  // the later one does not push that back. The line then covers 3-1=2 outgoing and 2-0=2 incoming.
  // At 5000 ms the second has long passed, so one new drop is written at once.
  const std::vector<Step> steps{
      {0ms, {0, 0}, std::nullopt, std::nullopt},
      {10ms, {1, 0},
       "JACK MIDI: dropped 1 outgoing event (longer than the port buffer takes, or the port gone); 1 since the "
       "client opened",
       std::nullopt},
      {20ms, {3, 0}, std::nullopt, 1010ms},
      {500ms, {3, 2}, std::nullopt, 1010ms},
      {1010ms, {3, 2},
       "JACK MIDI: dropped 2 outgoing events (longer than the port buffer takes, or the port gone) and 2 incoming "
       "events (receive queue full); 5 since the client opened",
       std::nullopt},
      {1500ms, {3, 2}, std::nullopt, std::nullopt},
      {5000ms, {3, 3}, "JACK MIDI: dropped 1 incoming event (receive queue full); 6 since the client opened",
       std::nullopt},
  };
  const auto epoch = MidiDropReport::Clock::time_point{};
  MidiDropReport report;
  for (const auto& step : steps) {
    EXPECT_EQ(report.update(step.totals, epoch + step.at), step.line) << "at " << step.at.count() << " ms";
    std::optional<std::chrono::milliseconds> due;
    // Asked after update, which sets or clears the due time. The cast is needed because the clock
    // may tick finer than a millisecond.
    if (auto d = report.due()) due = std::chrono::duration_cast<std::chrono::milliseconds>(*d - epoch);
    EXPECT_EQ(due, step.due) << "at " << step.at.count() << " ms";
  }
}

// The ALSA kernel only says that it dropped: the count is of those times.
TEST(MidiDropReportTest, OnAlsaCountsTheTimesTheKernelDroppedAtMostOneLineASecond) {
  // At 1000 ms the line counts 6-1=5, from the last line written, not from the held-back total of
  // 4.
  const std::vector<Step> steps{
      {0ms, {0, 1}, "ALSA MIDI: the kernel dropped incoming events 1 time (the program's input pool was full); 1 since "
                    "the client opened",
       std::nullopt},
      {300ms, {0, 4}, std::nullopt, 1000ms},
      {1000ms, {0, 6}, "ALSA MIDI: the kernel dropped incoming events 5 times (the program's input pool was full); 6 "
                       "since the client opened",
       std::nullopt},
  };
  const auto epoch = MidiDropReport::Clock::time_point{};
  MidiDropReport report(MidiDropReport::Service::alsa);
  for (const auto& step : steps) {
    EXPECT_EQ(report.update(step.totals, epoch + step.at), step.line) << "at " << step.at.count() << " ms";
    std::optional<std::chrono::milliseconds> due;
    if (auto d = report.due()) due = std::chrono::duration_cast<std::chrono::milliseconds>(*d - epoch);
    EXPECT_EQ(due, step.due) << "at " << step.at.count() << " ms";
  }
}

TEST(MidiDropReportTest, ClosingWritesWhatTheRateLimitHeldBack) {
  const auto epoch = MidiDropReport::Clock::time_point{};
  MidiDropReport report;
  EXPECT_EQ(report.flush({0, 0}), std::nullopt) << "nothing dropped, nothing to say";
  ASSERT_TRUE(report.update({0, 1}, epoch));
  EXPECT_EQ(report.update({0, 4}, epoch + 1ms), std::nullopt);
  // flush takes no time and ignores the limit: 4-1=3 are new. They then count as reported, so a
  // second flush has nothing to say.
  EXPECT_EQ(report.flush({0, 4}),
            "JACK MIDI: dropped 3 incoming events (receive queue full); 4 since the client opened");
  EXPECT_EQ(report.flush({0, 4}), std::nullopt);
}

}  // namespace
}  // namespace mix
