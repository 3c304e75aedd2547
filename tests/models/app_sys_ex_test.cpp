/*
 * Checks the building and recognising of the interface's own system exclusive messages, and which
 * identity replies are accepted as coming from it. The reply tests start from one valid sample and
 * alter single bytes or the version, so a rejection can be traced to that change. Expected bytes
 * are written out by hand instead of being taken from the code under test.
 */
#include "app_core/models/midi/app_sys_ex.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "models/message_samples.h"

namespace mix {
namespace {

using samples::identityReply;
using samples::withByte;

TEST(AppSysExTest, BuildPutsTheHeaderAndFunctionCodeBeforeTheData) {
  EXPECT_EQ(AppSysEx::build(FunctionCode::parameterChange), (MidiBytes{0xF0, 0x52, 0x00, 0x00, 0x31, 0xF7}));
  EXPECT_EQ(AppSysEx::build(FunctionCode::globalSettingDumpRequest),
            (MidiBytes{0xF0, 0x52, 0x00, 0x00, 0x2B, 0xF7}));
  EXPECT_EQ(AppSysEx::build(FunctionCode::parameterChange, {0x03, 0x01, 0x50}),
            (MidiBytes{0xF0, 0x52, 0x00, 0x00, 0x31, 0x03, 0x01, 0x50, 0xF7}));
}

TEST(AppSysExTest, IdentityRequestIsTheUniversalOne) {
  EXPECT_EQ(AppSysEx::buildIdentityRequest(), (MidiBytes{0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7}));
}

TEST(AppSysExTest, RecognisesTheFixedHeaderOnly) {
  // MidiBytes holds values wider than a byte, so 0x52 + 256 = 338 must be refused. A comparison
  // that first cut it down to eight bits would see 0x52 and accept it.
  const struct {
    MidiBytes msg;
    bool expected;
  } cases[] = {
      {{0xF0, 0x52, 0x00, 0x00, 0x31, 0xF7}, true},
      {{0xF0, 0x52, 0x00, 0x00, 0x99, 0xF7}, true},  // function code not examined
      {{0xF0, 0x52, 0x01, 0x00, 0x31, 0xF7}, false},
      {{0xF0, 0x52, 0x00, 0x01, 0x31, 0xF7}, false},
      {{0xF0, 0x53, 0x00, 0x00, 0x31, 0xF7}, false},
      {{0xF0, 0x52 + 256, 0x00, 0x00, 0x31, 0xF7}, false},
      {{0xF0, 0x52, 0x00, 0x00, 0xF7}, false},  // five bytes
      {{0xF0, 0x52, 0x00, 0x00, 0x31, 0x00}, false},
      {{0x00, 0x52, 0x00, 0x00, 0x31, 0xF7}, false},
      {{0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AppSysEx::isSysExMsg(c.msg), c.expected) << testing::PrintToString(c.msg);
  }
}

TEST(AppSysExTest, AcceptsBothFamilyMembers) {
  for (const int member : {0x08, 0x09}) {
    const auto reply = AppSysEx::checkIdentityReply(withByte(identityReply(), 8, member));
    ASSERT_TRUE(reply) << member;
    // The version text comes from the sample's bytes 31 2E 30 30, read as ASCII.
    EXPECT_EQ(*reply, (IdentityReply{0x00, 0x52, 0x72, 0x00, member, 0x00, "1.00"}));
  }
}

TEST(AppSysExTest, RejectsRepliesFromOtherDevices) {
  // The index counts from the leading F0 at 0: device ID at 2, manufacturer at 5, family at 6 and
  // 7, member at 8 and 9, low byte first. The members 0x07 and 0x0A sit just outside the accepted
  // pair 0x08 and 0x09.
  const struct {
    const char* what;
    std::size_t index;
    int value;
  } cases[] = {
      {"device ID not 0", 2, 0x01},
      {"other manufacturer", 5, 0x41},
      {"other family", 6, 0x71},
      {"family MSB set", 7, 0x01},
      {"member 0x0A", 8, 0x0A},
      {"member 0x07", 8, 0x07},
      {"member MSB set", 9, 0x01},
      {"member outside 0..255", 8, 0x08 + 256},
  };
  for (const auto& c : cases) {
    const MidiBytes msg = withByte(identityReply(), c.index, c.value);
    // The general parser must still accept the altered message. This shows that the refusal below
    // comes from the device check and not from a malformed reply.
    EXPECT_TRUE(SysEx::parseIdentityReply(msg)) << c.what;
    EXPECT_EQ(AppSysEx::checkIdentityReply(msg), std::nullopt) << c.what;
  }
}

// The interface spells its version in printable ASCII; any other four
// bytes are not its identity, and never an exception.
TEST(AppSysExTest, AVersionIsFourPrintableAsciiCharacters) {
  // The accepted range is 0x20 to 0x7E, and the rows probe both edges: space and tilde pass, 0x1F
  // and 0x7F fail.
  const struct {
    const char* what;
    std::vector<int> version;
    bool accepted;
  } cases[] = {
      {"the interface's own", {'1', '.', '0', '0'}, true},
      {"a space", {' ', '2', '.', '1'}, true},
      {"the last printable character", {'~', '~', '~', '~'}, true},
      {"control characters", {0x01, 0x02, 0x03, 0x04}, false},
      {"a NUL", {'1', '.', '0', 0x00}, false},
      {"just below the space", {0x1F, '.', '0', '0'}, false},
      {"DEL", {'1', '.', '0', 0x7F}, false},
      {"above 7 bits", {'1', '.', 0x80, '0'}, false},
      {"a status byte", {'1', 0xF7, '0', '0'}, false},
      {"below 0", {-1, '.', '0', '0'}, false},
      {"outside 0..255", {'1', '.', '0', '0' + 256}, false},
  };
  for (const auto& c : cases) {
    MidiBytes msg = identityReply();
    // Overwrites the version in place without a bounds check, so each row needs exactly four
    // values; a fifth would replace the closing F7.
    std::copy(c.version.begin(), c.version.end(), msg.begin() + SysEx::identityVersionBegin);
    // Declared outside the macro, whose statement runs in a block of its own, so that the result
    // can be examined afterwards.
    std::optional<IdentityReply> reply;
    EXPECT_NO_THROW(reply = AppSysEx::checkIdentityReply(msg)) << c.what;
    EXPECT_EQ(reply.has_value(), c.accepted) << c.what;
    if (reply) {
      EXPECT_EQ(reply->version, std::string(c.version.begin(), c.version.end())) << c.what;
    }
  }
}

TEST(AppSysExTest, CheckIdentityReplyIgnoresOtherMessages) {
  EXPECT_EQ(AppSysEx::checkIdentityReply(MidiBytes{0xF0, 0x52, 0x00, 0x00, 0x31, 0x0B, 0xF7}), std::nullopt);
  // An empty message must be turned down before any header byte is read.
  EXPECT_EQ(AppSysEx::checkIdentityReply(MidiBytes{}), std::nullopt);
}

}  // namespace
}  // namespace mix
