/*
 * Gives the simulator's command parser one line at a time and compares the variant it returns with
 * the expected one. The model is part of each case because the same line can be valid for one
 * model and invalid for the other.
 */
#include <gtest/gtest.h>

#include <string>

#include "tools/kr_sim/front_panel_command.h"

namespace mix {
namespace {

using Command = FrontPanelCommand;

struct CommandCase {
  const char* line;
  SimModel model;
  Command::Kind command;
};

class FrontPanelCommandTest : public ::testing::TestWithParam<CommandCase> {};

TEST_P(FrontPanelCommandTest, ReadsOneLine) {
  const auto& c = GetParam();
  Command::Kind got = Command::parse(c.line, c.model);
  // For a refused line only the kind of result counts; whatever else an Invalid may hold is not
  // compared.
  if (std::holds_alternative<Command::Invalid>(c.command)) {
    EXPECT_TRUE(std::holds_alternative<Command::Invalid>(got)) << c.line;
    return;
  }
  EXPECT_TRUE(got == c.command) << c.line;
}

// Neighbouring cases mark the limits. The kr7 refuses headphoneBSelect and magnification channel
// 2, while the kr9 takes the former and even channel 3. A value of 127 (0x7F) passes and 128 does
// not. A channel setting needs a channel and a value, a common one just a value. Raw bytes are
// decimal or have 0x in front, so 240 passes, 256 is too large and a bare F0 is no number. Spaces
// do not matter but case does, and a blank line is Nothing, not an error.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrontPanelCommandTest,
    ::testing::Values(
        CommandCase{"set loopbackSw 1", SimModel::kr7, Command::SetCommon{CommonSetting::loopbackSw, 1}},
        CommandCase{"  set   musicStreamingSw   0x7F ", SimModel::kr7,
                    Command::SetCommon{CommonSetting::musicStreamingSw, 127}},
        CommandCase{"set headphoneBSelect 1", SimModel::kr9, Command::SetCommon{CommonSetting::headphoneBSelect, 1}},
        CommandCase{"set headphoneBSelect 1", SimModel::kr7, Command::Invalid{}},
        CommandCase{"set streamingLevel 1 80", SimModel::kr7,
                    Command::SetChannel{ChannelSetting::streamingLevel, 1, 80}},
        CommandCase{"set magnification 3 20", SimModel::kr9, Command::SetChannel{ChannelSetting::magnification, 3, 20}},
        CommandCase{"set magnification 2 20", SimModel::kr7, Command::Invalid{}},
        CommandCase{"set streamingLevel 0 128", SimModel::kr7, Command::Invalid{}},
        CommandCase{"set streamingLevel 0", SimModel::kr7, Command::Invalid{}},
        CommandCase{"set loopbackSw 0 1", SimModel::kr7, Command::Invalid{}},
        CommandCase{"set loopbackSw -1", SimModel::kr7, Command::Invalid{}},
        CommandCase{"set volume 3", SimModel::kr7, Command::Invalid{}},
        CommandCase{"set", SimModel::kr7, Command::Invalid{}},
        CommandCase{"raw 240 0x7E 0 6 2 247", SimModel::kr7, Command::Raw{{240, 0x7E, 0, 6, 2, 247}}},
        CommandCase{"raw 256", SimModel::kr7, Command::Invalid{}},
        CommandCase{"raw F0", SimModel::kr7, Command::Invalid{}},
        CommandCase{"raw", SimModel::kr7, Command::Invalid{}},
        CommandCase{"pause", SimModel::kr7, Command::Pause{}},
        CommandCase{"resume", SimModel::kr7, Command::Resume{}},
        CommandCase{"pause now", SimModel::kr7, Command::Invalid{}},
        CommandCase{"show", SimModel::kr7, Command::Show{}},
        CommandCase{"help", SimModel::kr7, Command::Help{}},
        CommandCase{"quit", SimModel::kr7, Command::Quit{}},
        CommandCase{"", SimModel::kr7, Command::Nothing{}},
        CommandCase{"   ", SimModel::kr7, Command::Nothing{}},
        CommandCase{"Set loopbackSw 1", SimModel::kr7, Command::Invalid{}}));

}  // namespace
}  // namespace mix
