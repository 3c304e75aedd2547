/*
 * Pins the protocol's enumerations to tables written out here: order, text form, code, payload
 * type and length. The parameter table drives three tests, which check each member's fields, find
 * each member again from its code and length, and sweep the surrounding pairs for false matches.
 * The smaller setting enumerations are then tied to the parameters they stand for, and the text
 * form is followed into the setting keys and stream output. Row order matters throughout, because
 * the position in a table is the expected index.
 */
#include "app_core/models/parameter.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <utility>

namespace mix {
namespace {

// The protocol's parameter table as the interface defines it.
struct ParameterRow {
  Parameter member;
  const char* text;
  // Not unique: both peak parameters use code 10.
  int code;
  DataType dataType;
  // Bytes between the parameter code and the end byte, neither of them counted.
  int payloadLength;
};

// Four bytes per channel and two levels give the peak lengths, 2 * 4 + 2 = 10 and 4 * 4 + 2 = 18.
// A new parameter needs its row at the position of its index, with a pair of code and length that
// no other row has.
const ParameterRow parameterTable[] = {
    {Parameter::musicStreamingSw, "Parameter.musicStreamingSw", 0, DataType::commonSetting, 1},
    {Parameter::directMonitorLevel, "Parameter.directMonitorLevel", 1, DataType::channelSetting, 2},
    {Parameter::directMonitorPan, "Parameter.directMonitorPan", 2, DataType::channelSetting, 2},
    {Parameter::streamingLevel, "Parameter.streamingLevel", 3, DataType::channelSetting, 2},
    {Parameter::streamingPan, "Parameter.streamingPan", 4, DataType::channelSetting, 2},
    {Parameter::loopbackSw, "Parameter.loopbackSw", 5, DataType::commonSetting, 1},
    {Parameter::headphoneBSelect, "Parameter.headphoneBSelect", 6, DataType::commonSetting, 1},
    {Parameter::magnifyInSw, "Parameter.magnifyInSw", 7, DataType::channelCommand, 1},
    {Parameter::magnifyOutSw, "Parameter.magnifyOutSw", 8, DataType::channelCommand, 1},
    {Parameter::magnification, "Parameter.magnification", 9, DataType::channelSetting, 2},
    {Parameter::wavePeakDataForP614, "Parameter.wavePeakDataForP614", 10, DataType::wavePeakForP614, 10},
    {Parameter::wavePeakDataForP615, "Parameter.wavePeakDataForP615", 10, DataType::wavePeakForP615, 18},
    {Parameter::keepAlive, "Parameter.keepAlive", 11, DataType::commonCommand, 0},
};

TEST(ParameterTest, MembersInIndexOrderWithTheirFields) {
  const auto all = allParameters();
  // Must stop the test on a mismatch, since the loop runs over the members and would read past the
  // table if there were more of them than rows.
  ASSERT_EQ(all.size(), std::size(parameterTable));
  for (std::size_t i = 0; i < all.size(); ++i) {
    const ParameterRow& row = parameterTable[i];
    SCOPED_TRACE(row.text);
    EXPECT_EQ(all[i], row.member);
    EXPECT_EQ(index(row.member), static_cast<int>(i));
    EXPECT_EQ(toString(row.member), row.text);
    // The short name is the text form without its enumeration prefix.
    EXPECT_EQ("Parameter." + std::string(name(row.member)), row.text);
    EXPECT_EQ(code(row.member), row.code);
    EXPECT_EQ(dataType(row.member), row.dataType);
    EXPECT_EQ(length(dataType(row.member)), row.payloadLength);
  }
}

TEST(ParameterTest, FromFindsEveryMemberByCodeAndLength) {
  for (const ParameterRow& row : parameterTable) {
    // The length has to be passed along with the code; code 10 alone would leave two candidates.
    EXPECT_EQ(parameterFrom(row.code, row.payloadLength), row.member) << row.text;
  }
}

TEST(ParameterTest, FromAnswersNoneForEveryOtherPair) {
  // Pairs and not codes are collected, so a known code with a wrong length, such as 10 with 2, is
  // still expected to find nothing.
  std::set<std::pair<int, int>> known;
  for (const ParameterRow& row : parameterTable) known.emplace(row.code, row.payloadLength);
  // The range runs past both ends of a byte. Code 260 with length 2 would be found as
  // streamingPan, code 4, if the code were masked to eight bits.
  for (int c = -2; c <= 260; ++c) {
    for (int len = -1; len <= 30; ++len) {
      if (known.count({c, len}) == 0) {
        EXPECT_EQ(parameterFrom(c, len), std::nullopt) << "code " << c << " length " << len;
      }
    }
  }
}

TEST(ParameterTest, FromEdgeCases) {
  EXPECT_EQ(parameterFrom(10, 10), Parameter::wavePeakDataForP614);
  EXPECT_EQ(parameterFrom(10, 18), Parameter::wavePeakDataForP615);
  EXPECT_EQ(parameterFrom(10, 2), std::nullopt);
  EXPECT_EQ(parameterFrom(11, 0), Parameter::keepAlive);
  EXPECT_EQ(parameterFrom(0, 2), std::nullopt);
  EXPECT_EQ(parameterFrom(12, 1), std::nullopt);
  // Evaluated while compiling, so the lookup has to stay usable in constant expressions or this
  // test no longer builds.
  static_assert(parameterFrom(3, 2) == Parameter::streamingLevel);
}

TEST(DataTypeTest, MembersInIndexOrderWithTheirLengths) {
  // These lengths are what separates the two peak types, and the zero for commonCommand is what
  // lets a keep-alive consist of its code alone.
  const std::pair<const char*, int> expected[] = {
      {"DataType.commonSetting", 1},  {"DataType.channelSetting", 2},   {"DataType.commonCommand", 0},
      {"DataType.channelCommand", 1}, {"DataType.wavePeakForP614", 10}, {"DataType.wavePeakForP615", 18},
  };
  const auto all = allDataTypes();
  ASSERT_EQ(all.size(), std::size(expected));
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(index(all[i]), static_cast<int>(i));
    EXPECT_EQ(toString(all[i]), expected[i].first);
    EXPECT_EQ(length(all[i]), expected[i].second) << expected[i].first;
  }
}

TEST(FunctionCodeTest, MembersInIndexOrderWithTheirCodes) {
  const auto all = allFunctionCodes();
  // Exactly two members: the 0x2A that marks a dump is not among them, so code handling dumps
  // cannot look it up here.
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(toString(all[0]), "FunctionCode.parameterChange");
  EXPECT_EQ(code(all[0]), 0x31);
  EXPECT_EQ(toString(all[1]), "FunctionCode.globalSettingDumpRequest");
  EXPECT_EQ(code(all[1]), 0x2B);
  EXPECT_EQ(index(all[1]), 1);
}

TEST(SettingTest, CommonSettingsPointToTheirParameters) {
  // The index within this enumeration is not the parameter's index: headphoneBSelect is 2 here but
  // 6 among the parameters. Going from a setting to its parameter has to use parameter(), not a
  // cast of the index.
  const std::pair<const char*, Parameter> expected[] = {
      {"CommonSetting.musicStreamingSw", Parameter::musicStreamingSw},
      {"CommonSetting.loopbackSw", Parameter::loopbackSw},
      {"CommonSetting.headphoneBSelect", Parameter::headphoneBSelect},
  };
  const auto all = allCommonSettings();
  ASSERT_EQ(all.size(), std::size(expected));
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(index(all[i]), static_cast<int>(i));
    EXPECT_EQ(toString(all[i]), expected[i].first);
    EXPECT_EQ(parameter(all[i]), expected[i].second) << expected[i].first;
  }
}

TEST(SettingTest, ChannelSettingsPointToTheirParameters) {
  // The first four happen to lie one below their parameter's index, but magnification is 4 here
  // and 9 there, so no fixed offset leads from one to the other.
  const std::pair<const char*, Parameter> expected[] = {
      {"ChannelSetting.directMonitorLevel", Parameter::directMonitorLevel},
      {"ChannelSetting.directMonitorPan", Parameter::directMonitorPan},
      {"ChannelSetting.streamingLevel", Parameter::streamingLevel},
      {"ChannelSetting.streamingPan", Parameter::streamingPan},
      {"ChannelSetting.magnification", Parameter::magnification},
  };
  const auto all = allChannelSettings();
  ASSERT_EQ(all.size(), std::size(expected));
  for (std::size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(index(all[i]), static_cast<int>(i));
    EXPECT_EQ(toString(all[i]), expected[i].first);
    EXPECT_EQ(parameter(all[i]), expected[i].second) << expected[i].first;
  }
}

TEST(SettingTest, SameNameInTwoEnumerationsStaysTwoMembers) {
  // The short names are equal and only the prefix in the text form differs, so a short name does
  // not identify a member across enumerations.
  EXPECT_EQ(name(CommonSetting::loopbackSw), name(Parameter::loopbackSw));
  EXPECT_NE(toString(CommonSetting::loopbackSw), toString(Parameter::loopbackSw));
  EXPECT_EQ(parameter(CommonSetting::loopbackSw), Parameter::loopbackSw);
  // Index 1 among the common settings, index 5 among the parameters.
  EXPECT_EQ(index(CommonSetting::loopbackSw), 1);
  EXPECT_EQ(index(Parameter::loopbackSw), 5);
}

TEST(SettingKeyTest, KeysAreTheTextFormWithAnOptionalChannelSuffix) {
  // The suffix depends only on whether a channel is given, not on the kind of parameter:
  // musicStreamingSw with channel 0 gets Ch0 although it is a common setting. Channel 0 must
  // therefore not be treated like no channel, and channel 12 shows that the number is written in
  // full.
  const struct {
    Parameter parameter;
    std::optional<int> channel;
    const char* key;
  } cases[] = {
      {Parameter::musicStreamingSw, std::nullopt, "Parameter.musicStreamingSw"},
      {Parameter::musicStreamingSw, 0, "Parameter.musicStreamingSwCh0"},
      {Parameter::loopbackSw, std::nullopt, "Parameter.loopbackSw"},
      {Parameter::streamingLevel, 2, "Parameter.streamingLevelCh2"},
      {Parameter::magnification, 3, "Parameter.magnificationCh3"},
      {Parameter::directMonitorPan, 12, "Parameter.directMonitorPanCh12"},
  };
  for (const auto& c : cases) EXPECT_EQ(getGlobalSettingKey(c.parameter, c.channel), c.key);
  // Leaving the channel out means the same as passing nullopt.
  EXPECT_EQ(getGlobalSettingKey(Parameter::headphoneBSelect), "Parameter.headphoneBSelect");
}

TEST(ParameterTest, StreamsInTextForm) {
  std::ostringstream os;
  // Streaming gives the prefixed text and not the number, for different enumerations alike; tests
  // that stream a setting into a failure message rely on this to name it.
  os << Parameter::keepAlive << " " << ChannelSetting::streamingPan;
  EXPECT_EQ(os.str(), "Parameter.keepAlive ChannelSetting.streamingPan");
}

}  // namespace
}  // namespace mix
