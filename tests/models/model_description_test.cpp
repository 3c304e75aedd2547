/*
 * Checks the table of model descriptions in two ways: rules that each row must keep, and the exact
 * values of the known models. The first test expands a row's settings into the keys its dump
 * should hold, then parses a sample dump of that length and compares the keys. This ties the
 * table, the dump parser and the key naming together, so a change to one of them can fail here.
 */
#include "app_core/models/model_description.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app_core/models/global_setting_dump.h"
#include "models/message_samples.h"

namespace mix {
namespace {

// A common setting has one key, while a channel setting has one for each zero-based channel, so
// the channel is used only for the latter.
std::string keyOf(const MixerSetting& s, std::optional<int> channel) {
  if (const auto* common = std::get_if<CommonSetting>(&s)) return getGlobalSettingKey(parameter(*common));
  return getGlobalSettingKey(parameter(std::get<ChannelSetting>(s)), channel);
}

// What every layer takes from a row without checking it again: names that
// tell the models apart, settings listed once, and a dump that names its
// model by its length and reads back as the row's settings.
TEST(ModelDescription, EveryRowIsAModelOfItsOwn) {
  // These sets outlive the loop, so a failed insert means that an earlier row already used the
  // value.
  std::set<std::string_view> ids, options, names, images;
  std::set<int> dumpCounts, memberCodes;
  for (const ModelDescription& m : modelDescriptions()) {
    SCOPED_TRACE(std::string(m.name));
    EXPECT_TRUE(ids.insert(m.id).second) << "id " << m.id;
    EXPECT_TRUE(options.insert(m.option).second) << "option " << m.option;
    EXPECT_TRUE(names.insert(m.name).second);
    EXPECT_TRUE(images.insert(m.productNameImage).second) << m.productNameImage;
    EXPECT_NE(m.displayName.find(m.name), std::string_view::npos) << m.displayName;
    EXPECT_TRUE(memberCodes.insert(m.memberCode).second) << "member code " << m.memberCode;
    EXPECT_GT(m.channels, 0);
    EXPECT_GT(m.designHeight, 0);
    EXPECT_FALSE(m.inputPortKeywords.empty());
    EXPECT_FALSE(m.outputPortKeywords.empty());

    std::set<MixerSetting> seen;
    std::vector<std::string> keys;
    for (const MixerSetting& s : m.settings) {
      EXPECT_TRUE(seen.insert(s).second) << "a setting listed twice";
      if (std::holds_alternative<CommonSetting>(s)) {
        EXPECT_TRUE(m.has(std::get<CommonSetting>(s)));
        keys.push_back(keyOf(s, std::nullopt));
        continue;
      }
      EXPECT_TRUE(m.has(std::get<ChannelSetting>(s)));
      // A channel setting takes a run of neighbouring dump values, one per channel. On a
      // two-channel model, a common setting followed by a channel setting gives three keys: the
      // common one, channel 0, channel 1.
      for (int ch = 0; ch < m.channels; ++ch) keys.push_back(keyOf(s, ch));
    }
    // The reverse direction: a common setting that the row does not list must be reported as
    // absent.
    for (CommonSetting s : allCommonSettings()) EXPECT_EQ(m.has(s), seen.count(MixerSetting{s}) == 1) << s;

    const int count = m.dumpValueCount();
    EXPECT_EQ(count, static_cast<int>(keys.size()));
    // The parser is given only the dump, so two models with equally long dumps could not be told
    // apart.
    EXPECT_TRUE(dumpCounts.insert(count).second) << "two models' dumps are " << count << " values long";
    const auto dump = parseGlobalSettingDump(samples::dumpMessage(count));
    ASSERT_TRUE(dump) << count << " values";
    std::vector<std::string> parsed;
    for (const auto& [key, value] : dump->settings()) parsed.push_back(key);
    // Compared as sequences, so swapping two settings in a row fails even though the count stays
    // the same.
    EXPECT_EQ(parsed, keys) << "the dump's layout is the row's settings in order";
  }
}

// The two models the program serves, as the device and the files know them.
TEST(ModelDescription, TheTwoModels) {
  const struct {
    std::string_view id, option, name;
    int memberCode, channels, dumpCount;
    bool headphoneB;
  } expected[] = {
      {"p614", "kr7", "KR-7", 0x08, 2, 0x0C, false},
      {"p615", "kr9", "KR-9", 0x09, 4, 0x17, true},
  };
  // Stops the test on a mismatch, because the loop indexes both tables with the same i and would
  // run past the shorter one.
  ASSERT_EQ(modelDescriptions().size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    const ModelDescription& m = modelDescriptions()[i];
    SCOPED_TRACE(std::string(expected[i].name));
    EXPECT_EQ(m.id, expected[i].id);
    EXPECT_EQ(m.option, expected[i].option);
    EXPECT_EQ(m.name, expected[i].name);
    EXPECT_EQ(m.memberCode, expected[i].memberCode);
    EXPECT_EQ(m.channels, expected[i].channels);
    EXPECT_EQ(m.dumpValueCount(), expected[i].dumpCount);
    EXPECT_EQ(m.has(CommonSetting::headphoneBSelect), expected[i].headphoneB);
  }
}

}  // namespace
}  // namespace mix
