/*
 * Checks parameter change messages in both directions: received bytes become a parameter with a
 * typed payload, and such a record becomes bytes again. A message is F0 52 00 00 31, the parameter
 * code, the payload and F7, so its size is the payload length plus 7, and code and length together
 * select the parameter. Expected bytes come from the hand-written samples, not from the builder,
 * so that a mistake shared by builder and parser cannot cancel itself out in the round trips. The
 * keep-alive and the peak data are the exceptions that do not round trip.
 */
#include "app_core/models/parameter_change.h"

#include <gtest/gtest.h>

#include <climits>

#include "models/message_samples.h"

namespace mix {
namespace {

using samples::parameterChangeMessage;
using samples::peakMessage;

// One received message with the record it must decode to; the text only labels failures.
struct DecodeCase {
  const char* what;
  MidiBytes msg;
  ParameterChange expected;
};

// GoogleTest finds this overload through the argument's type and prints the label in place of the
// whole record.
void PrintTo(const DecodeCase& c, std::ostream* os) { *os << c.what; }

class ParameterChangeDecodeTest : public testing::TestWithParam<DecodeCase> {};

TEST_P(ParameterChangeDecodeTest, Decodes) {
  const DecodeCase& c = GetParam();
  // Both functions answer with an optional, so comparing with the plain expected value also fails
  // when nothing was recognised.
  EXPECT_EQ(isParameterChangeMsg(c.msg), c.expected.parameter) << c.what;
  EXPECT_EQ(parseParameterChange(c.msg), c.expected) << c.what;
}

// On the wire the channel precedes the value, while the records name the value first: 0x01 0x50 is
// channel 1 with value 80. Peak samples arrive low half first, so 0x7F 0x7F is 127 * 128 + 127 =
// 16383 and 0x00 0x01 is 128. The peak parameter follows from the payload length, 10 bytes for two
// channels and 18 for four. Test names use the index because GoogleTest does not accept the spaces
// and punctuation of the labels.
INSTANTIATE_TEST_SUITE_P(
    Received, ParameterChangeDecodeTest,
    testing::Values(
        DecodeCase{"streaming level",
                   {0xF0, 0x52, 0x00, 0x00, 0x31, 0x03, 0x01, 0x50, 0xF7},
                   {Parameter::streamingLevel, ChannelSettingData{.value = 80, .channel = 1}}},
        DecodeCase{"music/streaming switch",
                   {0xF0, 0x52, 0x00, 0x00, 0x31, 0x00, 0x01, 0xF7},
                   {Parameter::musicStreamingSw, CommonSettingData{.value = 1}}},
        DecodeCase{"magnify in",
                   {0xF0, 0x52, 0x00, 0x00, 0x31, 0x07, 0x02, 0xF7},
                   {Parameter::magnifyInSw, ChannelCommandData{.channel = 2}}},
        DecodeCase{"magnify out",
                   {0xF0, 0x52, 0x00, 0x00, 0x31, 0x08, 0x00, 0xF7},
                   {Parameter::magnifyOutSw, ChannelCommandData{.channel = 0}}},
        DecodeCase{"magnification",
                   {0xF0, 0x52, 0x00, 0x00, 0x31, 0x09, 0x03, 0x14, 0xF7},
                   {Parameter::magnification, ChannelSettingData{.value = 20, .channel = 3}}},
        DecodeCase{"headphone B",
                   {0xF0, 0x52, 0x00, 0x00, 0x31, 0x06, 0x7F, 0xF7},
                   {Parameter::headphoneBSelect, CommonSettingData{.value = 127}}},
        DecodeCase{"values outside 0..127 are taken as they are",
                   {0xF0, 0x52, 0x00, 0x00, 0x31, 0x01, 0x09, 0x200, 0xF7},
                   {Parameter::directMonitorLevel, ChannelSettingData{.value = 0x200, .channel = 9}}},
        DecodeCase{"two-channel peaks",
                   peakMessage(2),
                   {Parameter::wavePeakDataForP614,
                    WavePeakData{{{1000, 2000}, {1001, 2001}}, 100, 90}}},
        DecodeCase{"four-channel peaks",
                   peakMessage(4),
                   {Parameter::wavePeakDataForP615,
                    WavePeakData{{{1000, 2000}, {1001, 2001}, {1002, 2002}, {1003, 2003}}, 100, 90}}},
        DecodeCase{"full-scale and small samples",
                   parameterChangeMessage(10, {0x7F, 0x7F, 0x00, 0x00, 0x00, 0x01, 0x05, 0x00, 7, 8}),
                   {Parameter::wavePeakDataForP614, WavePeakData{{{16383, 0}, {128, 5}}, 7, 8}}}),
    [](const auto& instance) { return "case" + std::to_string(instance.index); });

TEST(ParameterChangeTest, KeepAliveIsRecognisedButCarriesNothing) {
  const MidiBytes keepAlive{0xF0, 0x52, 0x00, 0x00, 0x31, 0x0B, 0xF7};
  // An empty parse result therefore does not mean an unknown message; a caller that needs to
  // notice the keep-alive has to ask the recogniser.
  EXPECT_EQ(isParameterChangeMsg(keepAlive), Parameter::keepAlive);
  EXPECT_EQ(parseParameterChange(keepAlive), std::nullopt);
}

TEST(ParameterChangeTest, UnknownCodeAndLengthPairsAreNotRecognised) {
  // The peak payloads of 9, 11 and 17 bytes lie right beside the valid 10 and 18. Code 0x05 + 256
  // would turn into loopbackSw if it were cut down to a byte, and in the list without a code the
  // end byte stands where the code belongs.
  const struct {
    const char* what;
    MidiBytes msg;
  } cases[] = {
      {"level with one payload byte", parameterChangeMessage(0x03, {0x50})},
      {"switch with two payload bytes", parameterChangeMessage(0x00, {0x00, 0x01})},
      {"16-byte peak", parameterChangeMessage(10, MidiBytes(9, 0))},
      {"18-byte peak", parameterChangeMessage(10, MidiBytes(11, 0))},
      {"24-byte peak", parameterChangeMessage(10, MidiBytes(17, 0))},
      {"no code 12", parameterChangeMessage(12, {0x01})},
      {"code outside 0..255", parameterChangeMessage(0x05 + 256, {0x01})},
      {"no code at all", {0xF0, 0x52, 0x00, 0x00, 0x31, 0xF7}},
      {"dump function code", samples::deviceMessage(0x2A, {0x05, 0x01})},
      {"dump request code", samples::deviceMessage(0x2B, {0x0B})},
      {"other manufacturer", {0xF0, 0x41, 0x00, 0x00, 0x31, 0x0B, 0xF7}},
      {"unterminated", {0xF0, 0x52, 0x00, 0x00, 0x31, 0x05, 0x01}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(isParameterChangeMsg(c.msg), std::nullopt) << c.what;
    EXPECT_EQ(parseParameterChange(c.msg), std::nullopt) << c.what;
  }
}

// Sample halves outside a data byte are taken as they are, like setting
// values: the result is high * 128 + low wherever that fits an int, and held
// to the int range where it does not (it used to overflow beyond 2^24).
TEST(ParameterChangeTest, PeakSampleHalvesOutsideADataByteCombineWithoutOverflow) {
  // With a 32-bit int, INT_MAX / 128 is 16777215, and 16777215 * 128 + 127 is exactly INT_MAX, so
  // that row is the last one not held to the limit. INT_MIN / 128 divides evenly, which is why a
  // low half of 0 still fits and -1 does not. For an ordinary negative, 3 and -2 give -2 * 128 + 3
  // = -253.
  const struct {
    const char* what;
    int low, high;
    int expected;
  } cases[] = {
      {"data bytes", 0x05, 0x7F, 0x7F * 128 + 5},
      {"low half 255", 0xFF, 0x00, 255},
      {"high half 255", 0x7F, 0xFF, 255 * 128 + 127},
      {"negative low half", -1, 0, -1},
      {"negative high half", 3, -2, -253},
      {"high half just under the old overflow", 0, (1 << 24) - 1, ((1 << 24) - 1) * 128},
      {"largest sum that fits", 127, INT_MAX / 128, INT_MAX},
      {"high half 2^24", 0, 1 << 24, INT_MAX},
      {"high half and low half at their largest", INT_MAX, INT_MAX, INT_MAX},
      {"high half at its smallest", 0, INT_MIN, INT_MIN},
      {"smallest sum that fits", 0, INT_MIN / 128, INT_MIN},
      {"just below the smallest sum", -1, INT_MIN / 128, INT_MIN},
      {"low half at its smallest", INT_MIN, -1, INT_MIN},
  };
  for (const auto& c : cases) {
    // The same halves serve as positive and negative peak of channel 0, so both are checked by one
    // message. The four zeros for channel 1 bring the payload to 10 bytes, without which it would
    // not be taken as two-channel peak data.
    const MidiBytes msg = parameterChangeMessage(10, {c.low, c.high, c.low, c.high, 0, 0, 0, 0, 7, 8});
    EXPECT_EQ(parseParameterChange(msg),
              (ParameterChange{Parameter::wavePeakDataForP614,
                               WavePeakData{{{c.expected, c.expected}, {0, 0}}, 7, 8}}))
        << c.what;
  }
}

TEST(ParameterChangeTest, PeakSampleCountFollowsTheMessage) {
  // Each channel adds four bytes to 7 fixed ones and two levels: 7 + 2 * 4 + 2 = 17 and 7 + 4 * 4
  // + 2 = 25.
  ASSERT_EQ(peakMessage(2).size(), 17u);
  ASSERT_EQ(peakMessage(4).size(), 25u);
  const auto four = parseParameterChange(peakMessage(4));
  // Stops here on a failed parse, because the next line dereferences the optional.
  ASSERT_TRUE(four);
  EXPECT_EQ(std::get<WavePeakData>(four->data).waves.size(), 4u);
}

TEST(ParameterChangeTest, KeepAliveBytes) {
  // The builder does produce this message, although the parser gives no record for it, so it is
  // compared with bytes instead of being sent round.
  EXPECT_EQ(buildParameterChange({Parameter::keepAlive, CommonCommandData{}}),
            (MidiBytes{0xF0, 0x52, 0x00, 0x00, 0x31, 0x0B, 0xF7}));
}

TEST(ParameterChangeTest, ChannelSettingGoesChannelFirstOnTheWire) {
  // Byte 6 is the channel and byte 7 the value, the reverse of the order in the initialiser below.
  const MidiBytes msg{0xF0, 0x52, 0x00, 0x00, 0x31, 0x03, 0x01, 0x50, 0xF7};
  EXPECT_EQ(buildParameterChange({Parameter::streamingLevel, ChannelSettingData{.value = 80, .channel = 1}}), msg);
}

TEST(ParameterChangeTest, EveryCommonSettingRoundTrips) {
  for (const CommonSetting setting : allCommonSettings()) {
    for (const int value : {0, 1, 64, 127}) {
      const ParameterChange change{parameter(setting), CommonSettingData{.value = value}};
      const MidiBytes msg = buildParameterChange(change);
      // The bytes are compared before parsing them back; a builder and parser that were wrong in
      // the same way would still agree with each other.
      EXPECT_EQ(msg, parameterChangeMessage(code(parameter(setting)), {value})) << setting;
      EXPECT_EQ(parseParameterChange(msg), change) << setting << " " << value;
    }
  }
}

TEST(ParameterChangeTest, EveryChannelSettingRoundTripsOnEveryChannel) {
  for (const ChannelSetting setting : allChannelSettings()) {
    for (int channel = 0; channel < 4; ++channel) {
      // Values such as 63 and 127 never equal a channel number here, so a swap of the two bytes
      // shows up in the comparison with the sample.
      for (const int value : {0, 1, 63, 127}) {
        const ParameterChange change{parameter(setting),
                                     ChannelSettingData{.value = value, .channel = channel}};
        const MidiBytes msg = buildParameterChange(change);
        EXPECT_EQ(msg, parameterChangeMessage(code(parameter(setting)), {channel, value})) << setting;
        EXPECT_EQ(parseParameterChange(msg), change) << setting << " ch " << channel << " " << value;
      }
    }
  }
}

TEST(ParameterChangeDataTest, PayloadsOfEachRecord) {
  EXPECT_EQ(build(CommonSettingData{.value = 5}), (MidiBytes{5}));
  EXPECT_EQ(build(ChannelSettingData{.value = 80, .channel = 1}), (MidiBytes{1, 80}));
  EXPECT_EQ(build(CommonCommandData{}), MidiBytes{});
  EXPECT_EQ(build(ChannelCommandData{.channel = 3}), (MidiBytes{3}));
  // Peak data builds to no bytes even when it is filled, just like the command without data, so an
  // empty payload does not tell the two apart.
  EXPECT_EQ(build(WavePeakData{{{1, 2}}, 3, 4}), MidiBytes{});
}

TEST(ParameterChangeDataTest, EqualityComparesFieldsAndKind) {
  const WavePeakData peaks{{{1, 2}, {3, 4}}, 5, 6};
  EXPECT_EQ(peaks, (WavePeakData{{{1, 2}, {3, 4}}, 5, 6}));
  // Each of these differs from the original in one respect: one negative peak, the number of
  // channels, the first level, then the second.
  EXPECT_NE(peaks, (WavePeakData{{{1, 2}, {3, 5}}, 5, 6}));
  EXPECT_NE(peaks, (WavePeakData{{{1, 2}}, 5, 6}));
  EXPECT_NE(peaks, (WavePeakData{{{1, 2}, {3, 4}}, 6, 6}));
  EXPECT_NE(peaks, (WavePeakData{{{1, 2}, {3, 4}}, 5, 7}));
  EXPECT_EQ(parseParameterChange(peakMessage(2)), parseParameterChange(peakMessage(2)));

  // The same two numbers with their roles exchanged, which an order-blind comparison would miss.
  EXPECT_NE(ParameterChangeData(ChannelSettingData{.value = 1, .channel = 2}),
            ParameterChangeData(ChannelSettingData{.value = 2, .channel = 1}));
  // Same number, different kind of payload.
  EXPECT_NE(ParameterChangeData(CommonSettingData{.value = 2}), ParameterChangeData(ChannelCommandData{.channel = 2}));
  // The payloads are identical, so the parameter alone has to make these unequal.
  EXPECT_NE((ParameterChange{Parameter::loopbackSw, CommonSettingData{1}}),
            (ParameterChange{Parameter::musicStreamingSw, CommonSettingData{1}}));
}

}  // namespace
}  // namespace mix
