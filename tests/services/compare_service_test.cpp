/*
 * Drives the A/B comparison against a fake interface and checks the exact messages that reach it.
 * A is what the interface holds when the comparison starts, and B is the preset "show", written to
 * a temporary store in SetUp. A test calls connect() first, because a comparison cannot start
 * without a link, then usually startComparing(), then toggles, keeps or reverts. Sending is paced
 * by a scheduler that moves only when told to, so the helpers advance it before fake.sent is
 * compared. The expected lists toShow() and toDump() are the two directions of the same five
 * differences, and tests edit copies of them when a side changes.
 */
#include "app_core/providers/compare/compare_service.h"

#include "app_core/providers/history/undo_history_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>

#include "app_core/models/parameter_change.h"
#include "app_core/providers/setup/setup_file.h"
#include "support/future_outcome.h"
#include "support/service_graph.h"
#include "support/stream_recorder.h"

namespace mix {
namespace {

using ::testing::HasSubstr;
using test::ServiceGraphTest;

using Messages = std::vector<std::vector<int>>;

using test::Outcome;
using test::watch;

// musicStreamingSw, directMonitorLevel 0 1, directMonitorPan 0 1,
// streamingLevel 0 1, streamingPan 0 1, loopbackSw, magnification 0 1.
const std::vector<int> kr7Dump = {0xF0, 0x52, 0x00, 0x00, 0x2A, 0x0C, 0x00, 0,  10, 11, 20,
                                  21,   30,   31,   40,   41,   0,    0,    0, 0xF7};

// The arguments are channel, then value, while ChannelSettingData takes the value first:
// channelChange(p, 1, 100) builds {100, 1}.
std::vector<int> channelChange(Parameter p, int channel, int value) {
  return buildParameterChange(ParameterChange{p, ChannelSettingData{value, channel}});
}
std::vector<int> commonChange(Parameter p, int value) {
  return buildParameterChange(ParameterChange{p, CommonSettingData{value}});
}

// Turns a state into one line so that recorded states compare as plain strings. The last saved
// name shows only while live, so a change to it during a comparison would not be visible in these
// strings.
std::string describe(const CompareService::State& s) {
  if (!s.comparing) return "live, last saved " + s.lastSaved.value_or("none").toStdString();
  return "comparing with " + s.bName.toStdString() + " on " + sideName(s.side).toStdString();
}

// A preset "show" that differs from the interface's dump in five settings;
// the interface is A.
class CompareServiceTest : public ServiceGraphTest {
protected:
  // The container has to exist before the last step, since setups() reads its service from it. No
  // link is needed to write the preset.
  void SetUp() override {
    fake.device = test::FakeInterface::Device{};
    fake.device->dump = kr7Dump;
    container = std::make_unique<Container>(std::vector<Override>{
        overrideWithValue(appTargetProvider, Target::p614),
        overrideWithValue(PresetStore::provider, PresetStore(root.path() + "/presets"))});
    ASSERT_TRUE(setups().presets().write("show", show()));
  }

  SetupService& setups() { return read(SetupService::provider); }
  CompareService& compare() { return read(CompareService::provider); }
  ParameterService& params() { return read(ParameterService::provider); }

  // Adds the ports, announces them and gives the link a second of scheduler time to come up. The
  // traffic and log lines of that start are then dropped, so a test sees just what it causes
  // itself.
  void connect() {
    fake.inputs.push_back({"KR-7 Mix Control", fake.deviceInput});
    fake.outputs.push_back({"KR-7 Mix Control", fake.deviceOutput});
    fake.notify(1);
    runFor(std::chrono::seconds(1));
    fake.sent.clear();
    takeLog();
  }
  void runFor(Duration d) {
    scheduler.advanceBy(d);
    settle();
  }
  // Long enough for any switch here to be sent in full.
  void sendAll() { runFor(SetupService::sendInterval * 20); }

  // Overwrites entries of the dump in place, so the result keeps the dump's order whatever the
  // order of the changes. A key that the dump lacks is skipped without notice, so a misspelt one
  // leaves the setup as it was. With no changes the result is the dump itself.
  static MixerSetup with(std::vector<GlobalSettingDump::Entry> changes) {
    auto entries = parseGlobalSettingDump(kr7Dump)->settings();
    for (const auto& [key, value] : changes) {
      for (auto& e : entries)
        if (e.first == key) e.second = value;
    }
    return setupFromValues(Target::p614, "1.00", GlobalSettingDump(entries));
  }
  static MixerSetup show() {
    return with({{"Parameter.magnificationCh1", 5},
                 {"Parameter.loopbackSw", 1},
                 {"Parameter.streamingLevelCh1", 100},
                 {"Parameter.directMonitorPanCh0", 64},
                 {"Parameter.musicStreamingSw", 1}});
  }
  // show's changes, in the dump's order, and the way back to the dump.
  static Messages toShow() {
    return {commonChange(Parameter::musicStreamingSw, 1), channelChange(Parameter::directMonitorPan, 0, 64),
            channelChange(Parameter::streamingLevel, 1, 100), commonChange(Parameter::loopbackSw, 1),
            channelChange(Parameter::magnification, 1, 5)};
  }
  // The values are those in kr7Dump: 20 is directMonitorPan of channel 0, and 31 is streamingLevel
  // of channel 1.
  static Messages toDump() {
    return {commonChange(Parameter::musicStreamingSw, 0), channelChange(Parameter::directMonitorPan, 0, 20),
            channelChange(Parameter::streamingLevel, 1, 31), commonChange(Parameter::loopbackSw, 0),
            channelChange(Parameter::magnification, 1, 0)};
  }
  // Settling is enough, without advancing the clock, because taking A and reading B sends nothing.
  // A failed ASSERT leaves this helper while the calling test goes on.
  void startComparing() {
    auto started = watch(compare().compareWithPreset("show"));
    settle();
    ASSERT_TRUE(started->value) << started->error->message;
  }
  // Returns the messages of this one switch. Clearing first drops those of edits made just before,
  // which would otherwise lead the list.
  Messages toggled() {
    fake.sent.clear();
    auto sent = watch(compare().toggle());
    sendAll();
    EXPECT_TRUE(sent->value) << (sent->error ? sent->error->message : "not done");
    return fake.sent;
  }

  QTemporaryDir root;
};

TEST_F(CompareServiceTest, EachToggleSendsOnlyTheDifferencesInTheDumpsOrderOnePerInterval) {
  connect();
  test::StreamRecorder<std::string> states(compare().state().map(describe));
  startComparing();
  EXPECT_TRUE(fake.sent.empty());  // the interface holds A

  auto sent = watch(compare().toggle());
  // The first change goes out at once and the second an interval later; the future stays open
  // until the last of the five is sent.
  settle();
  EXPECT_EQ(fake.sent.size(), 1u);
  runFor(SetupService::sendInterval);
  EXPECT_EQ(fake.sent.size(), 2u);
  EXPECT_FALSE(sent->done());
  sendAll();
  EXPECT_EQ(fake.sent, toShow());
  // The result is the number of settings sent.
  EXPECT_EQ(sent->value, 5);

  EXPECT_EQ(toggled(), toDump());
  EXPECT_EQ(toggled(), toShow());
  EXPECT_THAT(states.values, ::testing::ElementsAre("live, last saved none", "comparing with show on A",
                                                    "comparing with show on B", "comparing with show on A",
                                                    "comparing with show on B"));
}

// Each switch and the revert are one step of the undo history, by name.
TEST_F(CompareServiceTest, EachSwitchAndTheRevertAreOneUndoStep) {
  auto& history = read(UndoHistoryService::provider);
  connect();
  test::StreamRecorder<std::string> steps(
      history.state().map([](const UndoHistoryService::State& s) { return s.undoText; }));
  startComparing();
  toggled();
  toggled();
  settle();
  // Two toggles went to B and back to A, so the newest step is A's. B's step is looked for among
  // all the recorded ones at the end.
  EXPECT_EQ(steps.values.back(), "Compare: A");
  // The comparison has to end here, because a revert is refused while comparing.
  auto kept = watch(compare().end(CompareSide::a));
  settle();
  ASSERT_TRUE(kept->value);
  auto loaded = watch(setups().loadPreset("show"));
  sendAll();
  ASSERT_TRUE(loaded->value);
  // Makes the interface differ from the loaded preset, so that the revert has something to send.
  params().updateCommonSetting(CommonSetting::loopbackSw, 0);
  settle();
  watch(compare().revertToLastSaved());
  sendAll();
  EXPECT_EQ(steps.values.back(), "Revert to “show”");
  EXPECT_THAT(steps.values, ::testing::Contains("Compare: B"));
}

TEST_F(CompareServiceTest, WhatTheUserChangesOnASideStaysThatSides) {
  connect();
  startComparing();
  params().updateChannelSetting(ChannelSetting::streamingLevel, 0, 77);  // on A
  settle();
  Messages toB = toShow();
  // The preset never touched streamingLevel of channel 0, so B still has the dump's 30 and must
  // now send it to undo A's 77. In the dump's order it stands after the pan and before channel 1's
  // level, which is index 2.
  toB.insert(toB.begin() + 2, channelChange(Parameter::streamingLevel, 0, 30));
  EXPECT_EQ(toggled(), toB);

  params().updateCommonSetting(CommonSetting::loopbackSw, 0);  // on B
  settle();
  Messages toA = toDump();
  toA.insert(toA.begin() + 2, channelChange(Parameter::streamingLevel, 0, 77));
  toA.erase(toA.begin() + 4);  // loopbackSw is 0 on both sides now
  EXPECT_EQ(toggled(), toA);

  // The loopbackSw edit made on B was kept with B, so going back there sends five messages and
  // leaves that one out.
  Messages backToB = toB;
  backToB.erase(backToB.begin() + 4);
  EXPECT_EQ(toggled(), backToB);
}

TEST_F(CompareServiceTest, KeepingASideEndsTheComparisonThereSendingItOnlyWhenNeeded) {
  struct Case {
    const char* name;
    // Decides which side the interface holds when the keep is asked for: 0 leaves it on A, 1 puts
    // it on B. Keeping the side already held sends nothing.
    int togglesFirst;
    CompareSide keep;
    Messages sent;
    std::vector<std::pair<std::string, int>> nowHolds;
  };
  const std::vector<Case> cases = {
      {"keep A on A", 0, CompareSide::a, {}, {{"Parameter.loopbackSw", 0}}},
      {"keep B on A", 0, CompareSide::b, toShow(), {{"Parameter.loopbackSw", 1}}},
      {"keep A on B", 1, CompareSide::a, toDump(), {{"Parameter.loopbackSw", 0}}},
      {"keep B on B", 1, CompareSide::b, {}, {{"Parameter.loopbackSw", 1}}},
  };
  connect();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An earlier case may have left the interface on "show", so each one starts again from the
    // dump's values. Applying a setup this way does not count as a load: the state below still
    // says that nothing was saved.
    auto reset = watch(setups().apply(with({})));
    sendAll();
    ASSERT_TRUE(reset->value);
    startComparing();
    for (int i = 0; i < c.togglesFirst; ++i) toggled();
    fake.sent.clear();
    auto kept = watch(compare().end(c.keep));
    sendAll();
    ASSERT_TRUE(kept->value) << kept->error->message;
    EXPECT_EQ(fake.sent, c.sent);
    test::StreamRecorder<std::string> state(compare().state().map(describe));
    settle();
    EXPECT_EQ(state.values.back(), "live, last saved none");
    // A refused toggle shows that the comparison is really over, not just described as live.
    auto notComparing = watch(compare().toggle());
    settle();
    ASSERT_TRUE(notComparing->error);
    EXPECT_EQ(notComparing->error->code, "not-comparing");
  }
}

TEST_F(CompareServiceTest, RevertSendsTheSetupLastSavedOrLoadedAsItWasThen) {
  connect();
  test::StreamRecorder<std::string> states(compare().state().map(describe));
  auto nothing = watch(compare().revertToLastSaved());
  settle();
  ASSERT_TRUE(nothing->error);
  EXPECT_EQ(nothing->error->code, "nothing-saved");
  EXPECT_EQ(nothing->error->message, "nothing was saved or loaded yet");

  auto loaded = watch(setups().loadPreset("show"));
  sendAll();
  ASSERT_TRUE(loaded->value);
  // Changed on the interface and in the preset's file since: revert sends
  // what was loaded.
  ASSERT_TRUE(setups().presets().write("show", with({})));
  params().updateCommonSetting(CommonSetting::loopbackSw, 0);
  params().updateChannelSetting(ChannelSetting::magnification, 1, 2);
  settle();
  fake.sent.clear();
  auto reverted = watch(compare().revertToLastSaved());
  sendAll();
  // The interface now differs from the loaded setup in these two settings. Reading the rewritten
  // file again would have sent four others instead: musicStreamingSw 0, pan 20, level 31 and
  // magnification 0.
  EXPECT_EQ(fake.sent, (Messages{commonChange(Parameter::loopbackSw, 1), channelChange(Parameter::magnification, 1, 5)}));
  EXPECT_EQ(reverted->value, 2);

  // A save counts as well, under the file's name; a failed load does not.
  params().updateCommonSetting(CommonSetting::loopbackSw, 0);
  settle();
  // Saved while loopbackSw is 0, so after it is set to 1 the revert sends that single 0. The name
  // shown is the file's, without folder or ending: "late mix".
  auto saved = watch(setups().saveFile(root.path() + "/late mix.json"));
  settle();
  ASSERT_TRUE(saved->value) << saved->error->message;
  auto bad = watch(setups().loadFile(root.path() + "/missing.json"));
  settle();
  ASSERT_TRUE(bad->error);
  params().updateCommonSetting(CommonSetting::loopbackSw, 1);
  settle();
  fake.sent.clear();
  reverted = watch(compare().revertToLastSaved());
  sendAll();
  EXPECT_EQ(fake.sent, (Messages{commonChange(Parameter::loopbackSw, 0)}));
  EXPECT_THAT(states.values,
              ::testing::ElementsAre("live, last saved none", "live, last saved show", "live, last saved late mix"));
}

// As in a setup load, the interface keeps what reached it and reports it
// in the next dump.
TEST_F(CompareServiceTest, ALinkLostMidToggleSaysHowFarItGotAndTheNextToggleSendsTheRest) {
  connect();
  startComparing();
  test::StreamRecorder<std::string> states(compare().state().map(describe));
  auto first = watch(compare().toggle());
  // One change went out at the start and one after the interval, so the link is cut with two of
  // five sent.
  runFor(SetupService::sendInterval);
  ASSERT_EQ(fake.sent.size(), 2u);
  std::vector<int> dump = kr7Dump;
  // Puts the two changes that arrived into the dump, so that the interface reports them when the
  // link comes back.
  dump[7] = 1;    // musicStreamingSw
  dump[10] = 64;  // directMonitorPan, channel 0
  fake.device->dump = dump;
  // Initializing while the interface does not answer is what takes the link down in the middle of
  // the switch.
  fake.device->answersIdentity = false;
  read(DeviceInitializationService::provider).initialize();
  settle();
  ASSERT_TRUE(first->error);
  EXPECT_EQ(first->error->code, "link-lost");
  EXPECT_EQ(first->error->message,
            "the link went down after 2 of 5 changed settings were sent; switch again to send the rest");
  // Once, though the switch is two steps (the capture, the load).
  const auto lines = takeLog();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Compare failed: " + first->error->message), 1);

  fake.device->answersIdentity = true;
  read(DeviceInitializationService::provider).initialize();
  settle();
  const Messages all = toShow();
  // The first two are already in the new dump, so three remain: streamingLevel, loopbackSw and
  // magnification.
  const Messages rest(all.begin() + 2, all.end());
  EXPECT_EQ(toggled(), rest);
  // A, as it was before the cut, is still there to go back to.
  EXPECT_EQ(toggled(), toDump());
  // Two attempts to reach B leave one entry for it: neither the cut nor the retry shows up as a
  // further change of side.
  EXPECT_THAT(states.values, ::testing::ElementsAre("comparing with show on A", "comparing with show on B",
                                                    "comparing with show on A"));
}

TEST_F(CompareServiceTest, AKeepCutShortIsFinishedByTheNextKeep) {
  connect();
  startComparing();
  auto first = watch(compare().end(CompareSide::b));
  runFor(SetupService::sendInterval);
  // From here the output refuses messages, so the third change fails after two have arrived. Here
  // it is the sending that fails, without a new initialization as in the test above.
  fake.refuseSend = {fake.deviceOutput};
  sendAll();
  ASSERT_TRUE(first->error);
  EXPECT_THAT(first->error->message, HasSubstr("after 2 of 5 changed settings reached the KR-7; keep B again"));
  // The refusal has to be lifted before the second keep, which then sends 5 - 2 = 3 settings.
  fake.refuseSend.clear();
  fake.sent.clear();
  auto second = watch(compare().end(CompareSide::b));
  sendAll();
  EXPECT_EQ(second->value, 3);
  const Messages all = toShow();
  EXPECT_EQ(fake.sent, Messages(all.begin() + 2, all.end()));
}

TEST_F(CompareServiceTest, WhatCannotBeDoneIsRefusedAndChangesNothing) {
  const QString badFile = root.path() + "/bad.json";
  struct Case {
    const char* name;
    std::function<std::shared_ptr<Outcome<Unit>>(CompareService&)> call;
    std::string code;
    std::string message;
  };
  // The calls return futures of different types. This drops the value and passes the error on, so
  // one table can hold them all.
  auto unit = [](auto future) {
    Promise<Unit> p;
    future.then([p](auto) { p.resolve(Unit{}); }, [p](Error e) { p.reject(std::move(e)); });
    return watch(p.future());
  };
  auto notComparing = "not comparing: choose a preset or a setup file to compare with first";
  // These rows run with a link but no comparison; the other table's rows need one under way. An
  // empty message means that the text is not compared in full.
  const std::vector<Case> whileLive = {
      {"unknown preset", [&](CompareService& c) { return unit(c.compareWithPreset("gone")); }, "no-preset",
       "no preset named \"gone\""},
      {"bad file", [&](CompareService& c) { return unit(c.compareWithFile(badFile)); }, "bad-file", ""},
      {"toggle", [&](CompareService& c) { return unit(c.toggle()); }, "not-comparing", notComparing},
      {"keep", [&](CompareService& c) { return unit(c.end(CompareSide::a)); }, "not-comparing", notComparing},
  };
  const std::vector<Case> whileComparing = {
      {"another", [&](CompareService& c) { return unit(c.compareWithPreset("show")); }, "comparing",
       "comparing with “show”: keep A or B first"},
      {"revert", [&](CompareService& c) { return unit(c.revertToLastSaved()); }, "comparing",
       "comparing with “show”: keep A or B first"},
  };
  {
    QFile f(badFile);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The closing brace is left out, so the file opens but is not valid JSON.
    f.write("{\"model\": \"KR-7\"");
  }
  // Before the link is up: nothing to take as A.
  auto early = watch(compare().compareWithPreset("show"));
  settle();
  ASSERT_TRUE(early->error);
  EXPECT_EQ(early->error->code, "not-connected");

  connect();
  // The live rows must run first, because nothing in the loop ends the comparison once it has
  // started.
  for (const auto& [cases, comparing] : {std::pair{&whileLive, false}, std::pair{&whileComparing, true}}) {
    if (comparing) startComparing();
    for (const Case& c : *cases) {
      SCOPED_TRACE(c.name);
      auto outcome = c.call(compare());
      sendAll();
      ASSERT_TRUE(outcome->error);
      if (c.code != "bad-file") {
        EXPECT_EQ(outcome->error->code, c.code);
      }
      if (!c.message.empty()) {
        EXPECT_EQ(outcome->error->message, c.message);
      }
      if (c.code == "bad-file") {
        // The message has to name the file at fault, since the user may have picked it from
        // anywhere.
        EXPECT_THAT(outcome->error->message, HasSubstr(badFile.toStdString() + ": "));
      }
      // Nothing clears the list between cases, so this also covers the refusals before it.
      EXPECT_TRUE(fake.sent.empty());
    }
  }
  test::StreamRecorder<std::string> state(compare().state().map(describe));
  settle();
  // The refused calls left the comparison as it was: same preset, still on A.
  EXPECT_EQ(state.values.back(), "comparing with show on A");
}

}  // namespace
}  // namespace mix
