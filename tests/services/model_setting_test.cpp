/*
 * Checks which setting names a model accepts, alone or with a channel, and that the rest of the
 * program answers from the same per-model description. A table drives ModelSetting::find through
 * accepted and refused inputs and compares error codes and, where given, the full message. The
 * remaining tests hold ModelSetting, the setup groups and slots, and the name lookups against one
 * another, so a setting added in one place and forgotten in another shows up as a failure.
 */
#include "app_core/providers/model_setting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app_core/providers/setup/setup.h"

namespace mix {
namespace {

// Has the value -1, as the expected message for streamingPan without a channel ends in "not -1".
constexpr int none = ModelSetting::noChannel;

struct Addressed {
  const char* what;
  Target model;
  std::string name;
  int channel;
  // Empty when the setting is the model's at that channel.
  std::string code;
  // Compared in full when present. An empty one leaves the wording unchecked, as for keepAlive,
  // where the code alone counts.
  std::string message;
};

TEST(ModelSetting, ASettingIsTheModelsOnlyWithTheChannelItNeeds) {
  // In the order in which the message lists them. headphoneBSelect is absent because the list is
  // that of the model asked about, p614.
  const std::string kr7Settings =
      "musicStreamingSw, loopbackSw, directMonitorLevel, directMonitorPan, streamingLevel, streamingPan, magnification";
  // The rows also fix the order of the checks: headphoneBSelect on p614 with channel 0 is wrong in
  // both model and channel and must report the model. Channels run from 0 to the count less one,
  // so p614 refuses 2, while p615 accepts 3 and refuses 4.
  const Addressed cases[] = {
      {"a setting of the whole mixer", Target::p614, "loopbackSw", none, "", ""},
      {"a KR-7 channel", Target::p614, "directMonitorLevel", 1, "", ""},
      {"the KR-9's second headphone output", Target::p615, "headphoneBSelect", none, "", ""},
      {"a KR-9 channel", Target::p615, "magnification", 3, "", ""},
      {"the second headphone output on the KR-7", Target::p614, "headphoneBSelect", none,
       ModelSetting::otherModelsSetting, "headphoneBSelect is not a setting of the KR-7"},
      {"... whatever channel it is given", Target::p614, "headphoneBSelect", 0, ModelSetting::otherModelsSetting,
       "headphoneBSelect is not a setting of the KR-7"},
      {"a channel for a setting of the whole mixer", Target::p614, "loopbackSw", 0, ModelSetting::channelOutOfRange,
       "loopbackSw takes no channel"},
      {"... on the KR-9 too", Target::p615, "headphoneBSelect", 2, ModelSetting::channelOutOfRange,
       "headphoneBSelect takes no channel"},
      {"no channel for a channel setting", Target::p614, "streamingPan", none, ModelSetting::channelOutOfRange,
       "streamingPan needs a channel from 0 to 1 on the KR-7, not -1"},
      {"the KR-7 has two channels", Target::p614, "streamingPan", 2, ModelSetting::channelOutOfRange,
       "streamingPan needs a channel from 0 to 1 on the KR-7, not 2"},
      {"the KR-9 has four", Target::p615, "streamingLevel", 4, ModelSetting::channelOutOfRange,
       "streamingLevel needs a channel from 0 to 3 on the KR-9, not 4"},
      {"below the first channel", Target::p615, "streamingLevel", -2, ModelSetting::channelOutOfRange,
       "streamingLevel needs a channel from 0 to 3 on the KR-9, not -2"},
      {"no setting of any model", Target::p614, "loudness", none, ModelSetting::unknownSetting,
       "no setting named \"loudness\"; the settings are " + kr7Settings},
      {"a parameter that is no setting", Target::p615, "keepAlive", none, ModelSetting::unknownSetting, ""},
      {"names are case-sensitive", Target::p615, "LoopbackSw", none, ModelSetting::unknownSetting, ""},
      {"the enumeration's text form is no name", Target::p614, "CommonSetting.loopbackSw", none,
       ModelSetting::unknownSetting, ""},
      {"an empty name", Target::p614, "", none, ModelSetting::unknownSetting, ""},
  };
  for (const Addressed& c : cases) {
    const auto found = ModelSetting::find(c.model, c.name, c.channel);
    if (c.code.empty()) {
      // ASSERT, because value() on the next line needs a result. A wrong row therefore ends the
      // test and later rows do not run.
      ASSERT_TRUE(found) << c.what << ": " << found.error().message;
      EXPECT_EQ(found.value().name(), c.name) << c.what;
      continue;
    }
    ASSERT_FALSE(found) << c.what;
    EXPECT_EQ(found.error().code, c.code) << c.what;
    if (!c.message.empty()) {
      EXPECT_EQ(found.error().message, c.message) << c.what;
    }
  }
}

// By name alone (a setup file's key) the channel is not asked about; the
// model still is.
TEST(ModelSetting, ByNameAloneOnlyTheModelDecides) {
  EXPECT_TRUE(ModelSetting::find(Target::p614, "magnification"));
  EXPECT_TRUE(ModelSetting::find(Target::p614, "loopbackSw"));
  EXPECT_TRUE(ModelSetting::find(Target::p615, "headphoneBSelect"));
  EXPECT_EQ(ModelSetting::find(Target::p614, "headphoneBSelect").error().code, ModelSetting::otherModelsSetting);
  EXPECT_EQ(ModelSetting::find(Target::p614, "volume").error().code, ModelSetting::unknownSetting);
}

// The setup files write and apply exactly the settings the check lets
// through, so a file and a caller on the bus can never disagree on a model.
TEST(ModelSetting, TheModelsSettingsAreThoseOfItsSetupFiles) {
  for (Target model : allTargets()) {
    std::vector<std::string> checked, filed;
    for (const ModelSetting& s : ModelSetting::all(model)) checked.emplace_back(s.name());
    for (const SetupGroup& g : setupGroups(model)) filed.emplace_back(g.name());
    // Sorting makes the order irrelevant, but a name that is missing from one list or doubled in
    // it still fails.
    std::sort(checked.begin(), checked.end());
    std::sort(filed.begin(), filed.end());
    EXPECT_EQ(checked, filed) << modelName(model);
  }
}

// Each model's row is what the services answer for it: its member, its
// settings as the bus and the files see them, its channels.
TEST(ModelSetting, EveryModelIsItsDescriptionsRow) {
  // The loop uses index(model) as a position in modelDescriptions(), so unequal sizes have to stop
  // the test before the first lookup.
  ASSERT_EQ(allTargets().size(), modelDescriptions().size());
  for (Target model : allTargets()) {
    const ModelDescription& row = modelDescriptions()[static_cast<std::size_t>(index(model))];
    SCOPED_TRACE(std::string(row.name));
    // Addresses are compared, not contents: description() must hand out the row of the table
    // itself and not a copy.
    EXPECT_EQ(&description(model), &row);
    EXPECT_EQ(name(model), row.id);
    EXPECT_EQ(modelName(model), row.name);
    EXPECT_EQ(targetOfModelName(row.name), model);

    std::vector<SetupGroup> groups = setupGroups(model);
    ASSERT_EQ(groups.size(), row.settings.size());
    for (std::size_t i = 0; i < groups.size(); ++i) EXPECT_EQ(groups[i].setting, row.settings[i]);
    EXPECT_EQ(static_cast<int>(setupSlots(model).size()), row.dumpValueCount());

    for (CommonSetting s : allCommonSettings()) {
      EXPECT_EQ(ModelSetting::of(model, s), row.has(s)) << s;
      EXPECT_EQ(ModelSetting::find(model, name(s), none).ok(), row.has(s)) << s;
    }
    for (ChannelSetting s : allChannelSettings()) {
      // The last channel is accepted if the model has the setting, and one past it is refused even
      // then. With two channels, 1 is tried and then 2.
      EXPECT_EQ(ModelSetting::find(model, name(s), row.channels - 1).ok(), row.has(s)) << s;
      EXPECT_FALSE(ModelSetting::find(model, name(s), row.channels)) << s;
    }
  }
}

}  // namespace
}  // namespace mix
