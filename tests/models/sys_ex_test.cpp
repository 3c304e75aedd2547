/*
 * Checks how SysEx builds, recognises and parses System Exclusive messages, whose elements can
 * hold values too large or too small for a byte. Frame recognition and rejected replies run from
 * tables in which each row carries a message and a label shown on failure. Many reply cases start
 * from identityReply() and spoil one byte or the length, so that a failure points at one
 * condition. Parsing has three outcomes that are kept apart: a filled IdentityReply, nullopt for a
 * message that is no reply, and AsciiDecodeError for a reply whose version text is not ASCII.
 */
#include "app_core/models/midi/sys_ex.h"

#include <gtest/gtest.h>

#include "models/message_samples.h"

namespace mix {
namespace {

using samples::identityReply;
using samples::withByte;

// The body is neither checked nor masked: an embedded 0xF7 and the out-of-range 0x300 come through
// as given. An empty body still gives F0 F7, which isSysExMsg refuses as too short.
TEST(SysExTest, BuildFramesTheBodyUnchanged) {
  EXPECT_EQ(SysEx::build({}), (MidiBytes{0xF0, 0xF7}));
  EXPECT_EQ(SysEx::build({0x01, 0xF7, 0x300}), (MidiBytes{0xF0, 0x01, 0xF7, 0x300, 0xF7}));
}

TEST(SysExTest, IdentityRequestIsAddressedToDeviceZero) {
  const MidiBytes expected{0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7};
  EXPECT_EQ(SysEx::buildUnivNonRTSysEx(), expected);
  EXPECT_EQ(SysEx::buildIdentityRequest(), expected);
}

struct FrameCase {
  const char* what;
  MidiBytes msg;
  bool isSysEx;
};

// GoogleTest finds this by argument-dependent lookup and prints the label instead of dumping the
// parameter.
void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.what; }

class SysExFrameTest : public testing::TestWithParam<FrameCase> {};

TEST_P(SysExFrameTest, RecognisesOnlyTheFrame) {
  EXPECT_EQ(SysEx::isSysExMsg(GetParam().msg), GetParam().isSysEx) << GetParam().what;
}

// The last two rows use 0x1F0 and -9, whose low eight bits are F0 and F7; they would pass as
// frames if the values were narrowed to bytes before comparing.
INSTANTIATE_TEST_SUITE_P(
    Frames, SysExFrameTest,
    testing::Values(FrameCase{"empty", {}, false},
                    FrameCase{"start only", {0xF0}, false},
                    FrameCase{"two bytes are too few", {0xF0, 0xF7}, false},
                    FrameCase{"shortest frame", {0xF0, 0x00, 0xF7}, true},
                    FrameCase{"inside not examined", {0xF0, 0xF0, 0xF7, 0xF7}, true},
                    FrameCase{"no start", {0x00, 0x00, 0xF7}, false},
                    FrameCase{"no end", {0xF0, 0x00, 0x00}, false},
                    FrameCase{"start byte outside 0..255", {0xF0 + 256, 0x00, 0xF7}, false},
                    FrameCase{"end byte outside 0..255", {0xF0, 0x00, 0xF7 - 256}, false}),
    [](const auto& instance) { return "case" + std::to_string(instance.index); });

struct ReplyShapeCase {
  const char* what;
  MidiBytes msg;
};

void PrintTo(const ReplyShapeCase& c, std::ostream* os) { *os << c.what; }

class IdentityReplyShapeTest : public testing::TestWithParam<ReplyShapeCase> {};

// Asks both functions, so the predicate and the parser cannot drift apart; the parser has to
// answer nullopt here and not throw.
TEST_P(IdentityReplyShapeTest, IsRejected) {
  EXPECT_FALSE(SysEx::isIdentityReplyMsg(GetParam().msg)) << GetParam().what;
  EXPECT_EQ(SysEx::parseIdentityReply(GetParam().msg), std::nullopt) << GetParam().what;
}

// Takes off the end byte, cuts or pads to length - 1 and puts 0xF7 back, so the length is all that
// is wrong. From the 15-byte sample, 14 loses the last version character and 16 gains a 0x30 after
// it. A length of 0 would wrap around in length - 1.
MidiBytes replyOfLength(std::size_t length) {
  MidiBytes msg = identityReply();
  msg.pop_back();
  msg.resize(length - 1, 0x30);
  msg.push_back(0xF7);
  return msg;
}

// The sub-ID 0x102 has the low byte 0x02 of a real reply, so it is rejected only if the whole
// value is compared.
INSTANTIATE_TEST_SUITE_P(
    NotReplies, IdentityReplyShapeTest,
    testing::Values(ReplyShapeCase{"14 bytes", replyOfLength(14)},
                    ReplyShapeCase{"16 bytes", replyOfLength(16)},
                    ReplyShapeCase{"no end byte", withByte(identityReply(), 14, 0x00)},
                    ReplyShapeCase{"no start byte", withByte(identityReply(), 0, 0x00)},
                    ReplyShapeCase{"not universal non-real-time", withByte(identityReply(), 1, 0x7F)},
                    ReplyShapeCase{"not general information", withByte(identityReply(), 3, 0x07)},
                    ReplyShapeCase{"identity request sub-ID", withByte(identityReply(), 4, 0x01)},
                    ReplyShapeCase{"sub-ID outside 0..255", withByte(identityReply(), 4, 0x102)},
                    ReplyShapeCase{"identity request itself", {0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7}}),
    [](const auto& instance) { return "case" + std::to_string(instance.index); });

// The numeric fields all differ, so two swapped ones would show: 0x11 comes from index 2, 0x22 to
// 0x66 from indexes 5 to 9, and indexes 10 to 13 spell "1.00".
TEST(SysExTest, ParseIdentityReplyDecodesEveryField) {
  const MidiBytes msg{0xF0, 0x7E, 0x11, 0x06, 0x02, 0x22, 0x33, 0x44,
                      0x55, 0x66, 0x31, 0x2E, 0x30, 0x30, 0xF7};
  ASSERT_TRUE(SysEx::isIdentityReplyMsg(msg));  // device ID is not examined
  EXPECT_EQ(SysEx::parseIdentityReply(msg), (IdentityReply{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, "1.00"}));
}

TEST(SysExTest, VersionKeepsAllFourCharactersUntrimmed) {
  MidiBytes msg = identityReply();
  msg[10] = ' ';
  msg[11] = '2';
  msg[12] = 0x00;
  msg[13] = ' ';
  const auto reply = SysEx::parseIdentityReply(msg);
  ASSERT_TRUE(reply);
  // The explicit length is needed because the text holds a NUL; without it the expected string
  // would end after " 2".
  EXPECT_EQ(reply->version, std::string(" 2\0 ", 4));
}

TEST(SysExTest, NonAsciiVersionByteIsADecodeError) {
  for (std::size_t at = 10; at <= 13; ++at) {
    // 0x7F + 256 would look like valid ASCII if cut to a byte, and -1 is caught only if negative
    // values are refused too.
    for (const int bad : {0x80, 0xFF, -1, 0x7F + 256}) {
      EXPECT_THROW(SysEx::parseIdentityReply(withByte(identityReply(), at, bad)), AsciiDecodeError)
          << "byte " << bad << " at " << at;
    }
  }
  EXPECT_NO_THROW(SysEx::parseIdentityReply(withByte(identityReply(), 10, 0x7F)));
}

TEST(SysExTest, NonAsciiBytesOutsideAReplyAreNoError) {
  MidiBytes notAReply = withByte(identityReply(), 11, 0xFF);
  // The insertion moves 0xFF from index 11 to 12, still among the version positions, so nullopt
  // shows that the shape is checked before any text is decoded.
  notAReply.insert(notAReply.begin() + 5, 0x00);  // 16 bytes
  EXPECT_EQ(SysEx::parseIdentityReply(notAReply), std::nullopt);
}

// Each unequal case changes one field by one, so a field left out of the comparison fails its own
// line.
TEST(IdentityReplyTest, EqualityComparesEveryField) {
  const IdentityReply base{0, 0x52, 0x72, 0, 8, 0, "1.00"};
  EXPECT_EQ(base, (IdentityReply{0, 0x52, 0x72, 0, 8, 0, "1.00"}));
  EXPECT_NE(base, (IdentityReply{1, 0x52, 0x72, 0, 8, 0, "1.00"}));
  EXPECT_NE(base, (IdentityReply{0, 0x53, 0x72, 0, 8, 0, "1.00"}));
  EXPECT_NE(base, (IdentityReply{0, 0x52, 0x73, 0, 8, 0, "1.00"}));
  EXPECT_NE(base, (IdentityReply{0, 0x52, 0x72, 1, 8, 0, "1.00"}));
  EXPECT_NE(base, (IdentityReply{0, 0x52, 0x72, 0, 9, 0, "1.00"}));
  EXPECT_NE(base, (IdentityReply{0, 0x52, 0x72, 0, 8, 1, "1.00"}));
  EXPECT_NE(base, (IdentityReply{0, 0x52, 0x72, 0, 8, 0, "1.01"}));
}

}  // namespace
}  // namespace mix
