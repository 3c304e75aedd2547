/*
 * Holds the dump request, the recogniser and the decoder against byte lists put together by hand.
 * The dumps come from samples::dumpMessage, where the settings start at byte 7 and the whole list
 * is the setting count plus 8 bytes long. Two layouts are accepted, 12 settings for two channels
 * and 23 for four, and every rejected shape is put to both the recogniser and the decoder so that
 * the two cannot drift apart. Decoded dumps keep their wire order when listed, but compare equal
 * by key and value alone.
 */
#include "app_core/models/global_setting_dump.h"

#include <gtest/gtest.h>

#include "models/message_samples.h"

namespace mix {
namespace {

using Entries = std::vector<GlobalSettingDump::Entry>;
using samples::dumpMessage;
using samples::withByte;

TEST(GlobalSettingDumpTest, RequestIsTheSixByteMessage) {
  // Code 0x2B is followed directly by the end byte: a request has neither count nor data, unlike
  // the 0x2A dump.
  EXPECT_EQ(buildGlobalSettingDumpRequest(), (MidiBytes{0xF0, 0x52, 0x00, 0x00, 0x2B, 0xF7}));
}

// Setting bytes 7.. carry 1, 2, 3, ... so each value names its position.
TEST(GlobalSettingDumpTest, TwoChannelLayoutByteForByte) {
  const MidiBytes msg = dumpMessage(0x0C);
  // Five leading bytes, the count, a zero, 12 settings and the end byte make 20.
  ASSERT_EQ(msg.size(), 20u);
  const auto dump = parseGlobalSettingDump(msg);
  ASSERT_TRUE(dump);
  // Settings are grouped by parameter and then by channel, so both monitor levels come before the
  // first pan: 1 + 4 * 2 + 1 + 2 = 12 entries.
  const Entries expected{
      {"Parameter.musicStreamingSw", 1},     // byte 7
      {"Parameter.directMonitorLevelCh0", 2}, {"Parameter.directMonitorLevelCh1", 3},
      {"Parameter.directMonitorPanCh0", 4},   {"Parameter.directMonitorPanCh1", 5},
      {"Parameter.streamingLevelCh0", 6},     {"Parameter.streamingLevelCh1", 7},
      {"Parameter.streamingPanCh0", 8},       {"Parameter.streamingPanCh1", 9},
      {"Parameter.loopbackSw", 10},           // byte 16
      {"Parameter.magnificationCh0", 11},     {"Parameter.magnificationCh1", 12},
  };
  EXPECT_EQ(dump->settings(), expected);  // order included
  // This layout has no headphone B byte, and the lookup must say so instead of answering 0.
  EXPECT_EQ(dump->find("Parameter.headphoneBSelect"), std::nullopt);
}

TEST(GlobalSettingDumpTest, FourChannelLayoutByteForByte) {
  const MidiBytes msg = dumpMessage(0x17);
  ASSERT_EQ(msg.size(), 31u);
  const auto dump = parseGlobalSettingDump(msg);
  ASSERT_TRUE(dump);
  // Four channels give 1 + 4 * 4 + 1 + 1 + 4 = 23 entries. The headphone B byte sits between
  // loopback and magnification, so leaving it out would shift all four magnifications by one.
  const Entries expected{
      {"Parameter.musicStreamingSw", 1},  // byte 7
      {"Parameter.directMonitorLevelCh0", 2}, {"Parameter.directMonitorLevelCh1", 3},
      {"Parameter.directMonitorLevelCh2", 4}, {"Parameter.directMonitorLevelCh3", 5},
      {"Parameter.directMonitorPanCh0", 6},   {"Parameter.directMonitorPanCh1", 7},
      {"Parameter.directMonitorPanCh2", 8},   {"Parameter.directMonitorPanCh3", 9},
      {"Parameter.streamingLevelCh0", 10},    {"Parameter.streamingLevelCh1", 11},
      {"Parameter.streamingLevelCh2", 12},    {"Parameter.streamingLevelCh3", 13},
      {"Parameter.streamingPanCh0", 14},      {"Parameter.streamingPanCh1", 15},
      {"Parameter.streamingPanCh2", 16},      {"Parameter.streamingPanCh3", 17},
      {"Parameter.loopbackSw", 18},           // byte 24
      {"Parameter.headphoneBSelect", 19},     // byte 25
      {"Parameter.magnificationCh0", 20},     {"Parameter.magnificationCh1", 21},
      {"Parameter.magnificationCh2", 22},     {"Parameter.magnificationCh3", 23},
  };
  EXPECT_EQ(dump->settings(), expected);
}

TEST(GlobalSettingDumpTest, ValuesAreTakenAsTheyAre) {
  MidiBytes msg = dumpMessage(0x0C);
  // Byte 16 is the tenth setting, loopbackSw. A stored 0 has to come back as 0, distinct from the
  // nullopt of a missing key.
  msg[16] = 0;
  msg[7] = 127;
  msg[8] = 300;  // not a MIDI data byte, but decoding does not range-check
  const auto dump = parseGlobalSettingDump(msg);
  ASSERT_TRUE(dump);
  EXPECT_EQ(dump->find("Parameter.loopbackSw"), 0);
  EXPECT_EQ(dump->find("Parameter.musicStreamingSw"), 127);
  EXPECT_EQ(dump->find("Parameter.directMonitorLevelCh0"), 300);
}

TEST(GlobalSettingDumpTest, RejectsEverythingButTheTwoLayouts) {
  // Only the count byte is changed in these two lists, so frame and function code stay valid and
  // nothing but the mismatch of count and length can cause the rejection: 12 settings need 20
  // bytes, 23 need 31.
  MidiBytes thirtyOneWithTwelve = dumpMessage(0x17);
  thirtyOneWithTwelve[5] = 0x0C;
  MidiBytes twentyWithTwentyThree = dumpMessage(0x0C);
  twentyWithTwentyThree[5] = 0x17;
  const struct {
    const char* what;
    MidiBytes msg;
  } cases[] = {
      {"count 12 but 31 bytes", thirtyOneWithTwelve},
      {"count 23 but 20 bytes", twentyWithTwentyThree},
      {"count 0x10 with 24 bytes", dumpMessage(0x10)},
      {"byte 6 not zero", withByte(dumpMessage(0x0C), 6, 0x01)},
      {"byte 6 outside 0..255", withByte(dumpMessage(0x17), 6, 256)},
      {"parameter change code", withByte(dumpMessage(0x0C), 4, 0x31)},
      {"request code", withByte(dumpMessage(0x0C), 4, 0x2B)},
      {"wrong manufacturer", withByte(dumpMessage(0x0C), 1, 0x41)},
      {"no end byte", withByte(dumpMessage(0x0C), 19, 0x00)},
      {"header only", {0xF0, 0x52, 0x00, 0x00, 0x2A, 0xF7}},
      {"seven bytes", {0xF0, 0x52, 0x00, 0x00, 0x2A, 0x0C, 0xF7}},
      {"empty count", {0xF0, 0x52, 0x00, 0x00, 0x2A, 0x00, 0x00, 0xF7}},
      {"the request", buildGlobalSettingDumpRequest()},
      {"a peak message", samples::peakMessage(2)},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(isGlobalSettingDumpMsg(c.msg)) << c.what;
    EXPECT_EQ(parseGlobalSettingDump(c.msg), std::nullopt) << c.what;
  }
  // The unaltered messages must pass, or a recogniser that refuses everything would satisfy the
  // loop above.
  EXPECT_TRUE(isGlobalSettingDumpMsg(dumpMessage(0x0C)));
  EXPECT_TRUE(isGlobalSettingDumpMsg(dumpMessage(0x17)));
}

TEST(GlobalSettingDumpTest, ParameterChangeOfDumpSizeIsNoDump) {
  // A parameter change whose bytes 5 and 6 happen to read 0x0C 0x00, 20 long.
  const MidiBytes msg = samples::deviceMessage(0x31, {0x0C, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  // Five leading bytes, 14 data bytes and the end byte reach the two-channel size, which leaves
  // the function code as the only thing that tells this list from a dump.
  ASSERT_EQ(msg.size(), 20u);
  EXPECT_FALSE(isGlobalSettingDumpMsg(msg));
}

TEST(GlobalSettingDumpTest, EqualityIgnoresOrderButNotContent) {
  const GlobalSettingDump a(Entries{{"x", 1}, {"y", 2}});
  EXPECT_EQ(a, GlobalSettingDump(Entries{{"y", 2}, {"x", 1}}));
  EXPECT_NE(a, GlobalSettingDump(Entries{{"x", 1}, {"y", 3}}));
  EXPECT_NE(a, GlobalSettingDump(Entries{{"x", 1}, {"z", 2}}));
  EXPECT_NE(a, GlobalSettingDump(Entries{{"x", 1}}));
  EXPECT_NE(a, GlobalSettingDump(Entries{{"x", 1}, {"y", 2}, {"z", 3}}));
  EXPECT_EQ(GlobalSettingDump(), GlobalSettingDump(Entries{}));
  // A repeated key must not make equality one-sided.
  const GlobalSettingDump repeated(Entries{{"x", 1}, {"x", 1}});
  // Both dumps have two entries, and each entry of the repeated one is found here. A lookup in
  // that direction alone would call them equal; only searching for y the other way shows the
  // difference, hence both orders below.
  const GlobalSettingDump distinct(Entries{{"x", 1}, {"y", 1}});
  EXPECT_NE(repeated, distinct);
  EXPECT_NE(distinct, repeated);
}

TEST(GlobalSettingDumpTest, ParsingTheSameBytesGivesEqualDumps) {
  // Two failed parses would also compare equal as nullopt. The second expectation rules that out,
  // since starting at 6 instead of 5 raises every setting by one and must give a different dump.
  EXPECT_EQ(parseGlobalSettingDump(dumpMessage(0x17, 5)), parseGlobalSettingDump(dumpMessage(0x17, 5)));
  EXPECT_NE(parseGlobalSettingDump(dumpMessage(0x17, 5)), parseGlobalSettingDump(dumpMessage(0x17, 6)));
}

}  // namespace
}  // namespace mix
