// Recognisers and decoders see whatever arrives on the MIDI input; none of
// them may throw (beyond the generic identity reply's decode error, which
// the interface's own check never lets out) or read past the list, and
// their answers must agree with each other.

#include <gtest/gtest.h>

#include <random>

#include "app_core/models/global_setting_dump.h"
#include "app_core/models/midi/app_sys_ex.h"
#include "app_core/models/parameter_change.h"
#include "models/message_samples.h"

namespace mix {
namespace {

void checkConsistent(const MidiBytes& msg) {
  SCOPED_TRACE(testing::PrintToString(msg));
  const bool sysEx = SysEx::isSysExMsg(msg);
  const bool appSysEx = AppSysEx::isSysExMsg(msg);
  EXPECT_TRUE(sysEx || !appSysEx);

  const bool identity = SysEx::isIdentityReplyMsg(msg);
  EXPECT_TRUE(sysEx || !identity);
  std::optional<IdentityReply> checked;
  EXPECT_NO_THROW(checked = AppSysEx::checkIdentityReply(msg));
  try {
    const auto reply = SysEx::parseIdentityReply(msg);
    EXPECT_EQ(reply.has_value(), identity);
    EXPECT_TRUE(!checked || checked == reply);
  } catch (const AsciiDecodeError&) {
    EXPECT_TRUE(identity) << "decode error on a message that is no identity reply";
    EXPECT_FALSE(checked) << "the interface's identity with a version that is not ASCII";
  }

  const bool dump = isGlobalSettingDumpMsg(msg);
  EXPECT_TRUE(appSysEx || !dump);
  const auto parsedDump = parseGlobalSettingDump(msg);
  EXPECT_EQ(parsedDump.has_value(), dump);
  if (parsedDump) {
    EXPECT_EQ(parsedDump->settings().size(), msg.size() - 8);
  }

  const auto parameter = isParameterChangeMsg(msg);
  EXPECT_TRUE(appSysEx || !parameter);
  EXPECT_FALSE(parameter && dump);
  const auto change = parseParameterChange(msg);
  if (change) {
    EXPECT_EQ(parameter, change->parameter);
  } else if (parameter) {
    EXPECT_EQ(*parameter, Parameter::keepAlive);
  }
}

// Every prefix of a valid message, and the valid message with each byte
// replaced by a value outside 0..255.
TEST(ProtocolRobustnessTest, TruncatedAndCorruptedMessages) {
  const MidiBytes valid[] = {
      samples::identityReply(),     samples::dumpMessage(0x0C),
      samples::dumpMessage(0x17),   samples::peakMessage(2),
      samples::peakMessage(4),      {0xF0, 0x52, 0x00, 0x00, 0x31, 0x03, 0x01, 0x50, 0xF7},
      {0xF0, 0x52, 0x00, 0x00, 0x31, 0x0B, 0xF7},
  };
  for (const MidiBytes& msg : valid) {
    for (std::size_t n = 0; n <= msg.size(); ++n) {
      checkConsistent(MidiBytes(msg.begin(), msg.begin() + static_cast<std::ptrdiff_t>(n)));
    }
    for (std::size_t i = 0; i < msg.size(); ++i) {
      for (const int odd : {-1, 256, msg[i] + 256, msg[i] - 256}) {
        checkConsistent(samples::withByte(msg, i, odd));
      }
    }
  }
}

// A bad element in a frame byte must defeat recognition, not be masked.
TEST(ProtocolRobustnessTest, ElementsOutsideAByteNeverMatchFrameBytes) {
  for (std::size_t i : {0u, 1u, 2u, 3u, 4u, 16u}) {
    EXPECT_EQ(parseParameterChange(samples::withByte(samples::peakMessage(2), i, samples::peakMessage(2)[i] + 256)),
              std::nullopt)
        << "byte " << i;
  }
  EXPECT_EQ(parseGlobalSettingDump(samples::withByte(samples::dumpMessage(0x0C), 5, 0x0C + 256)), std::nullopt);
}

// Random lists drawn mostly from the bytes the recognisers look for, so that
// many of them get deep into the checks.
TEST(ProtocolRobustnessTest, RandomLists) {
  std::mt19937 rng(20240601);
  const int interesting[] = {0xF0, 0xF7, 0x52, 0x00, 0x31, 0x2A, 0x2B, 0x0C, 0x17, 0x7E,
                             0x06, 0x02, 0x72, 0x08, 0x0A, 0x0B, 0x80, -1,   256,  0x7F};
  std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(interesting)) - 1);
  std::uniform_int_distribution<int> anyInt(-1000, 1000);
  std::uniform_int_distribution<int> lengthOf(0, 40);
  std::bernoulli_distribution framed(0.7);
  for (int round = 0; round < 20000; ++round) {
    MidiBytes msg(static_cast<std::size_t>(lengthOf(rng)));
    for (int& b : msg) b = (rng() % 4 != 0) ? interesting[pick(rng)] : anyInt(rng);
    if (!msg.empty() && framed(rng)) {
      msg.front() = 0xF0;
      msg.back() = 0xF7;
      if (msg.size() > 4 && framed(rng)) {
        msg[1] = 0x52;
        msg[2] = 0x00;
        msg[3] = 0x00;
      }
    }
    checkConsistent(msg);
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace mix
