/*
 * Table-driven checks of how SysExSplitter cuts raw MIDI sends into pieces, each marked as system
 * exclusive or plain. Each case feeds its sends in order through one splitter, joins the resulting
 * pieces, and compares them and the final open state with the table.
 */
#include <gtest/gtest.h>

#include <vector>

#include "plugins/device_link/system/common/sys_ex_splitter.h"

namespace mix {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Piece = SysExSplitter::Piece;

Piece sysEx(Bytes b) { return {true, std::move(b)}; }
Piece plain(Bytes b) { return {false, std::move(b)}; }

struct SplitCase {
  const char* what;
  std::vector<Bytes> sends;  // consecutive sends through one splitter
  std::vector<Piece> pieces;  // of all sends together
  // Whether a message begun with F0 is still waiting for its end after the last send.
  bool openAfter;
};

class SysExSplitterTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SysExSplitterTest, CutsSendsIntoSequencerEvents) {
  const auto& c = GetParam();
  // One splitter serves the whole case because the open state has to carry over: in the three-send
  // case, 06 02 counts as system exclusive only because F0 came in the send before.
  SysExSplitter splitter;
  std::vector<Piece> pieces;
  for (const auto& send : c.sends) {
    for (auto& p : splitter.split(send)) pieces.push_back(std::move(p));
  }
  EXPECT_EQ(pieces, c.pieces);
  EXPECT_EQ(splitter.inSysEx(), c.openAfter);
}

// F8 inside F0 1 F8 2 F7 comes out as a plain piece of its own and leaves the message open, so 2
// F7 is still system exclusive. By contrast 90 closes the message, and no F7 is added to the cut
// piece.
INSTANTIATE_TEST_SUITE_P(
    Cases, SysExSplitterTest,
    ::testing::Values(
        SplitCase{"whole message", {{0xF0, 0x52, 0, 0, 0x31, 0x0B, 0xF7}},
                  {sysEx({0xF0, 0x52, 0, 0, 0x31, 0x0B, 0xF7})}, false},
        SplitCase{"channel messages", {{0x90, 60, 100, 0x80, 60, 0}}, {plain({0x90, 60, 100, 0x80, 60, 0})}, false},
        SplitCase{"message between others",
                  {{0x90, 60, 100, 0xF0, 1, 0xF7, 0xB0, 7, 1}},
                  {plain({0x90, 60, 100}), sysEx({0xF0, 1, 0xF7}), plain({0xB0, 7, 1})},
                  false},
        SplitCase{"message over three sends",
                  {{0xF0, 0x7E, 0}, {0x06, 0x02}, {0x52, 0xF7}},
                  {sysEx({0xF0, 0x7E, 0}), sysEx({0x06, 0x02}), sysEx({0x52, 0xF7})},
                  false},
        SplitCase{"real-time byte inside a message", {{0xF0, 1, 0xF8, 2, 0xF7}},
                  {sysEx({0xF0, 1}), plain({0xF8}), sysEx({2, 0xF7})}, false},
        SplitCase{"status byte ends an unterminated message", {{0xF0, 1, 2, 0x90, 60, 1}},
                  {sysEx({0xF0, 1, 2}), plain({0x90, 60, 1})}, false},
        SplitCase{"new message ends an unterminated one", {{0xF0, 1, 0xF0, 2, 0xF7}},
                  {sysEx({0xF0, 1}), sysEx({0xF0, 2, 0xF7})}, false},
        SplitCase{"message left open", {{0xF0, 1, 2}}, {sysEx({0xF0, 1, 2})}, true},
        SplitCase{"nothing", {{}}, {}, false}),
    [](const auto& instance) {
      std::string name = instance.param.what;
      for (char& ch : name) {
        // GoogleTest accepts only letters, digits and underscores in these names. The cast keeps
        // isalnum defined for negative char values.
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

}  // namespace
}  // namespace mix
