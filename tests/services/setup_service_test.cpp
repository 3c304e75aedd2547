/*
 * Drives the setup service through a container with a fake interface underneath, and checks which
 * messages a load sends, in what order and how far apart, and what is reported when it fails. A
 * test first sets the target or the dump if it needs others, then calls connect(), which brings up
 * the link and drops the handshake's traffic. Loads and saves are started through watch(), and
 * runFor() moves time on, since changes go out one per interval. The fake's dump does not follow
 * what is sent, so currentWith() describes the interface as last reported, not as it now stands.
 */
#include "app_core/providers/setup/setup_service.h"

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>

#include "app_core/models/parameter_change.h"
#include "app_core/providers/device_keep_alive_service.h"
#include "app_core/providers/setup/setup_file.h"
#include "app_core/providers/setup/setup_json.h"
#include "support/child_run.h"
#include "support/future_outcome.h"
#include "support/service_graph.h"

namespace mix {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using test::ServiceGraphTest;

using Messages = std::vector<std::vector<int>>;

using test::Outcome;
using test::watch;

const std::vector<int> keepAlive = {0xF0, 0x52, 0x00, 0x00, 0x31, 0x0B, 0xF7};
// The channel values all differ, such as 30 and 31 for the two streaming levels, so a setting read
// from the wrong channel or the wrong place would show. Tests count on these numbers, also inside
// the text of a formatted setup.
const std::vector<int> kr7Dump = {0xF0, 0x52, 0x00, 0x00, 0x2A, 0x0C, 0x00, 0,  10, 11, 20,
                                  21,   30,   31,   40,   41,   0,    0,    0, 0xF7};

// Expected messages come from buildParameterChange too, so these tests check which changes are
// sent and in what order, and not how a change is encoded.
std::vector<int> channelChange(Parameter p, int channel, int value) {
  return buildParameterChange(ParameterChange{p, ChannelSettingData{value, channel}});
}
std::vector<int> commonChange(Parameter p, int value) {
  return buildParameterChange(ParameterChange{p, CommonSettingData{value}});
}

class SetupServiceTest : public ServiceGraphTest {
protected:
  // Makes no container yet, so a test may still swap the dump or choose another target before its
  // first call of setups().
  void SetUp() override {
    fake.device = test::FakeInterface::Device{};
    fake.device->dump = kr7Dump;
    fake.device->firmware = "1.10";
  }

  // Has to come before the first setups(), which otherwise settles on p614. Presets are kept under
  // the temporary folder; the presets folder itself is not made here, so a test that plants a file
  // in it must make it first.
  Container& startWith(Target target) {
    container = std::make_unique<Container>(std::vector<Override>{
        overrideWithValue(appTargetProvider, target),
        overrideWithValue(PresetStore::provider, PresetStore(presetRoot.path() + "/presets"))});
    return *container;
  }
  SetupService& setups() {
    if (!container) startWith(Target::p614);
    return read(SetupService::provider);
  }
  ParameterService& params() { return read(ParameterService::provider); }
  // The played interface's ports listed under the served model's name, and
  // the search after the notification's debounce done.
  void plugIn() {
    // The ports must carry the name of the model served, so it is asked for rather than written
    // out, and one helper does for both targets.
    const std::string name = modelName(setups().model()) + " Mix Control";
    fake.inputs.push_back({name, fake.deviceInput});
    fake.outputs.push_back({name, fake.deviceOutput});
    fake.notify(1);
    runFor(std::chrono::seconds(1));
  }
  // The link up, with the played interface's dump loaded.
  void connect() {
    plugIn();
    // The handshake's messages and log lines are dropped, so that tests can compare fake.sent as a
    // whole list.
    fake.sent.clear();
    takeLog();
  }
  // The current settings with some changed.
  MixerSetup currentWith(std::vector<GlobalSettingDump::Entry> changes) {
    // Starts from the fake's dump and not from the service's store. After a load has changed the
    // store, currentWith({}) therefore still gives the old settings, which some tests use to go
    // back. The dump has to be one that parses.
    auto entries = parseGlobalSettingDump(fake.device->dump)->settings();
    for (const auto& [key, value] : changes) {
      for (auto& e : entries) {
        // A key that matches no entry changes nothing and gives no error, so a misspelt key would
        // leave the setup as it was.
        if (e.first == key) e.second = value;
      }
    }
    return setupFromValues(setups().model(), "1.10", GlobalSettingDump(entries));
  }
  void runFor(Duration d) {
    scheduler.advanceBy(d);
    settle();
  }

  QTemporaryDir presetRoot;
};

TEST_F(SetupServiceTest, OnlyTheSettingsThatDifferAreSentOnePerStepInTheDumpsOrder) {
  connect();
  // Named out of the dump's order, and one of the four already has its value of 10, so three go
  // out: musicStreamingSw, then streamingPan, then magnification.
  auto applied = watch(setups().apply(currentWith({{"Parameter.magnificationCh0", 3},
                                                   {"Parameter.streamingPanCh1", 64},
                                                   {"Parameter.directMonitorLevelCh0", 10},  // as it is
                                                   {"Parameter.musicStreamingSw", 1}})));
  settle();
  // The first change goes out without waiting for an interval. After one interval there are two,
  // and the load is not done until the third has gone.
  EXPECT_EQ(fake.sent, (Messages{commonChange(Parameter::musicStreamingSw, 1)}));
  runFor(SetupService::sendInterval);
  EXPECT_EQ(fake.sent.size(), 2u);
  EXPECT_FALSE(applied->done());
  runFor(SetupService::sendInterval * 10);
  EXPECT_EQ(fake.sent, (Messages{commonChange(Parameter::musicStreamingSw, 1),
                                 channelChange(Parameter::streamingPan, 1, 64),
                                 channelChange(Parameter::magnification, 0, 3)}));
  ASSERT_TRUE(applied->value);
  EXPECT_EQ(*applied->value, 3);
  // The screen follows as after a gesture: the store holds the new values.
  auto now = watch(setups().capture());
  settle();
  ASSERT_TRUE(now->value);
  EXPECT_EQ(now->value->settings, currentWith({{"Parameter.magnificationCh0", 3},
                                               {"Parameter.streamingPanCh1", 64},
                                               {"Parameter.musicStreamingSw", 1}})
                                      .settings);
}

TEST_F(SetupServiceTest, TheKr9SendsItsSecondHeadphoneBetweenLoopbackAndMagnification) {
  // The settings all start at 0 here, so each of the four values asked for below is a real change.
  // The dump must be swapped before connect(), which loads it.
  fake.device->dump = {0xF0, 0x52, 0x00, 0x00, 0x2A, 0x17, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                       0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0, 0, 0xF7};
  startWith(Target::p615);
  connect();
  auto applied = watch(setups().apply(currentWith({{"Parameter.magnificationCh3", 2},
                                                   {"Parameter.headphoneBSelect", 1},
                                                   {"Parameter.loopbackSw", 1},
                                                   {"Parameter.streamingLevelCh2", 100}})));
  runFor(SetupService::sendInterval * 10);
  EXPECT_EQ(fake.sent, (Messages{channelChange(Parameter::streamingLevel, 2, 100),
                                 commonChange(Parameter::loopbackSw, 1),
                                 commonChange(Parameter::headphoneBSelect, 1),
                                 channelChange(Parameter::magnification, 3, 2)}));
  EXPECT_EQ(applied->value, 4);
}

TEST_F(SetupServiceTest, TheCurrentSettingsAgainSendNothing) {
  connect();
  auto applied = watch(setups().apply(currentWith({})));
  runFor(SetupService::sendInterval * 10);
  EXPECT_TRUE(fake.sent.empty());
  EXPECT_EQ(applied->value, 0);
}

TEST_F(SetupServiceTest, NothingIsSentWhileTheLinkIsNotInitialised) {
  setups();
  settle();
  auto applied = watch(setups().apply(currentWith({{"Parameter.loopbackSw", 1}})));
  auto captured = watch(setups().capture());
  runFor(SetupService::sendInterval * 10);
  EXPECT_TRUE(fake.sent.empty());
  ASSERT_TRUE(applied->error);
  EXPECT_EQ(applied->error->message, "not connected");
  EXPECT_EQ(applied->error->code, "not-connected");
  ASSERT_TRUE(captured->error);
  EXPECT_EQ(captured->error->message, "not connected");
  EXPECT_THAT(takeLog(), ::testing::Contains("Load setup failed: not connected"));
}

TEST_F(SetupServiceTest, ASetupNamedBeforeTheLinkIsUpIsSentOnceItIs) {
  setups();
  settle();
  auto applied = watch(setups().apply(currentWith({{"Parameter.loopbackSw", 1}}),
                                      SetupService::WhenNotConnected::wait));
  runFor(SetupService::sendInterval * 10);
  EXPECT_FALSE(applied->done());
  plugIn();
  // Counted rather than compared as a list, because plugIn() leaves the handshake's messages in
  // fake.sent.
  EXPECT_EQ(fake.sentCount(commonChange(Parameter::loopbackSw, 1)), 1);
  EXPECT_EQ(applied->value, 1);

}

TEST_F(SetupServiceTest, BadFilesAndTheOtherModelsFilesSendNothing) {
  connect();
  MixerSetup kr9 = setupFromValues(Target::p615, "1.00", GlobalSettingDump());
  const QString kr9Path = presetRoot.path() + "/kr9.json";
  ASSERT_TRUE(writeSetupFile(kr9Path, kr9));
  QByteArray text = formatSetup(currentWith({{"Parameter.loopbackSw", 1}}));
  // Relies on the dump's streaming levels being 30 and 31. With other numbers there the replace
  // would find nothing, and the file would be a good one.
  text.replace("[30, 31]", "[30, 140]");
  const QString badPath = presetRoot.path() + "/bad.json";
  {
    QFile f(badPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  // The three are started back to back with no time between them. Each still fails for its own
  // reason and not as busy, so a load that is refused does not take the place of a running one.
  auto fromKr9 = watch(setups().loadFile(kr9Path));
  auto fromBad = watch(setups().loadFile(badPath));
  auto kr9Setup = watch(setups().apply(kr9));
  runFor(SetupService::sendInterval * 10);
  EXPECT_TRUE(fake.sent.empty());
  ASSERT_TRUE(fromKr9->error && fromBad->error && kr9Setup->error);
  EXPECT_EQ(fromKr9->error->message, kr9Path.toStdString() + ": is for the KR-9, this program serves the KR-7");
  EXPECT_EQ(fromBad->error->message, badPath.toStdString() + ": streamingLevel[1] is 140, above 127");
  EXPECT_EQ(kr9Setup->error->message, "the setup is for the KR-9, this program serves the KR-7");
}

// The link goes down as when the interface stops answering: the keep-alive
// starts a new handshake, and the link is not initialised until it ends.
TEST_F(SetupServiceTest, ALinkLostInTheMiddleIsReportedAndTheNextLoadSendsTheRest) {
  connect();
  const MixerSetup wanted = currentWith({{"Parameter.musicStreamingSw", 1},
                                         {"Parameter.directMonitorPanCh0", 64},
                                         {"Parameter.streamingLevelCh1", 100},
                                         {"Parameter.loopbackSw", 1},
                                         {"Parameter.magnificationCh1", 5}});
  auto first = watch(setups().apply(wanted));
  // One change has gone at once and one after the interval, so two of the five are out when the
  // link goes down.
  runFor(SetupService::sendInterval);
  ASSERT_EQ(fake.sent.size(), 2u);
  // The interface kept what reached it, and reports it in the next dump.
  std::vector<int> dump = kr7Dump;
  dump[7] = 1;    // musicStreamingSw
  dump[10] = 64;  // directMonitorPan, channel 0
  // The second load compares with this dump: musicStreamingSw and directMonitorPan already match
  // the setup, so 5 - 2 = 3 changes remain.
  fake.device->dump = dump;
  // Without an answer the new handshake cannot finish, so the link stays down until the answer is
  // switched on again further down.
  fake.device->answersIdentity = false;
  read(DeviceInitializationService::provider).initialize();
  settle();
  ASSERT_TRUE(first->error);
  EXPECT_EQ(first->error->code, "link-lost");
  EXPECT_EQ(first->error->message,
            "the link went down after 2 of 5 changed settings were sent; load the setup again to send the rest");
  EXPECT_THAT(takeLog(), ::testing::Contains("Load setup failed: " + first->error->message));
  runFor(SetupService::sendInterval * 10);
  EXPECT_EQ(fake.sentCount(commonChange(Parameter::loopbackSw, 1)), 0);

  fake.device->answersIdentity = true;
  read(DeviceInitializationService::provider).initialize();
  settle();
  fake.sent.clear();
  auto second = watch(setups().apply(wanted));
  runFor(SetupService::sendInterval * 10);
  EXPECT_EQ(fake.sent, (Messages{channelChange(Parameter::streamingLevel, 1, 100),
                                 commonChange(Parameter::loopbackSw, 1),
                                 channelChange(Parameter::magnification, 1, 5)}));
  EXPECT_EQ(second->value, 3);
}

// The link is gone before the program has noticed: the MIDI service refuses
// the third change. The load stops there and says how far it got, the
// store keeps what the interface holds, and the next load sends the rest.
TEST_F(SetupServiceTest, ALoadCutByARefusedSendSaysHowManyReachedTheInterface) {
  connect();
  fake.calls.clear();
  const MixerSetup wanted = currentWith({{"Parameter.musicStreamingSw", 1},
                                         {"Parameter.directMonitorPanCh0", 64},
                                         {"Parameter.streamingLevelCh1", 100},
                                         {"Parameter.loopbackSw", 1},
                                         {"Parameter.magnificationCh1", 5}});
  auto first = watch(setups().apply(wanted));
  runFor(SetupService::sendInterval);
  ASSERT_EQ(fake.sent.size(), 2u);
  fake.refuseSend = {fake.deviceOutput};
  runFor(SetupService::sendInterval * 10);
  ASSERT_TRUE(first->error);
  EXPECT_EQ(first->error->code, "link-lost");
  EXPECT_EQ(first->error->message,
            "a send failed (the MIDI service refused the message) after 2 of 5 changed settings reached the KR-7; "
            "load the setup again to send the rest");
  // Two sends that got through and the one refused: 2 + 1 = 3. A fourth would mean that the load
  // went on after the failure.
  EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "sendMessage 201 -"), 3);
  auto now = watch(setups().capture());
  settle();
  ASSERT_TRUE(now->value);
  // streamingLevel on channel 1 is still 31 although 100 was tried. A refused change must not
  // enter the store, or the next load would see no difference and leave it out.
  EXPECT_EQ(now->value->settings,
            currentWith({{"Parameter.musicStreamingSw", 1}, {"Parameter.directMonitorPanCh0", 64}}).settings);

  fake.refuseSend.clear();
  fake.sent.clear();
  auto second = watch(setups().apply(wanted));
  runFor(SetupService::sendInterval * 10);
  EXPECT_EQ(fake.sent, (Messages{channelChange(Parameter::streamingLevel, 1, 100),
                                 commonChange(Parameter::loopbackSw, 1),
                                 channelChange(Parameter::magnification, 1, 5)}));
  EXPECT_EQ(second->value, 3);
  EXPECT_THAT(takeLog(), ::testing::Contains("MixerSetup sent: 3 changed settings."));
}

TEST_F(SetupServiceTest, OneLoadAtATime) {
  connect();
  auto first = watch(setups().apply(currentWith({{"Parameter.loopbackSw", 1}, {"Parameter.musicStreamingSw", 1}})));
  // Refused rather than queued, while the first load goes on to send both of its changes.
  auto second = watch(setups().apply(currentWith({{"Parameter.loopbackSw", 0}})));
  runFor(SetupService::sendInterval * 10);
  EXPECT_EQ(first->value, 2);
  ASSERT_TRUE(second->error);
  EXPECT_EQ(second->error->code, "busy");
  // A refused load does not block later ones. The dump still says 0 for both switches that the
  // first load set to 1, hence two changes.
  auto third = watch(setups().apply(currentWith({})));
  runFor(SetupService::sendInterval * 10);
  EXPECT_EQ(third->value, 2);  // both back to what the dump said
}

TEST_F(SetupServiceTest, TheSavedFileHoldsTheInterfacesSettingsAndFirmware) {
  connect();
  const QString path = presetRoot.path() + "/show.json";
  auto saved = watch(setups().saveFile(path));
  settle();
  ASSERT_TRUE(saved->value) << saved->error->message;
  auto read = readSetupFile(path, Target::p614);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read.value().settings, *parseGlobalSettingDump(kr7Dump));
  EXPECT_EQ(read.value().firmware, "1.10");
  EXPECT_TRUE(fake.sent.empty());
}

TEST_F(SetupServiceTest, APresetMatchesWhileTheSettingsAreItsOwnAndLoadsThemBack) {
  connect();
  auto saved = watch(setups().saveAsPreset("live"));
  settle();
  ASSERT_TRUE(saved->value) << saved->error->message;
  auto other = watch(setups().saveAsPreset("other"));
  settle();
  // Both presets were saved from the same settings and would both match. Writing over one in the
  // store makes it differ in loopbackSw, while the interface stays as it is.
  ASSERT_TRUE(setups().presets().write("other", currentWith({{"Parameter.loopbackSw", 1}})));
  EXPECT_THAT(setups().presetNames(), ElementsAre("live", "other"));

  auto matching = watch(setups().matchingPresets());
  settle();
  EXPECT_THAT(*matching->value, ElementsAre("live"));

  // Takes the level from 30 to 99, so live no longer matches. Loading it then needs just one
  // message, the one back to 30.
  params().updateChannelSetting(ChannelSetting::streamingLevel, 0, 99);
  settle();
  matching = watch(setups().matchingPresets());
  settle();
  EXPECT_TRUE(matching->value->empty());

  fake.sent.clear();
  auto loaded = watch(setups().loadPreset("live"));
  runFor(SetupService::sendInterval * 10);
  EXPECT_EQ(fake.sent, (Messages{channelChange(Parameter::streamingLevel, 0, 30)}));
  EXPECT_EQ(loaded->value, 1);
  matching = watch(setups().matchingPresets());
  settle();
  EXPECT_THAT(*matching->value, ElementsAre("live"));

  ASSERT_TRUE(setups().deletePreset("live"));
  EXPECT_THAT(setups().presetNames(), ElementsAre("other"));
}

TEST_F(SetupServiceTest, ABadPresetNameIsRefusedBeforeAnythingIsRead) {
  connect();
  // Presets are kept in a presets folder inside the temporary one, so this name taken as a path
  // would end at outside.json one level up, which is the file looked for below.
  auto saved = watch(setups().saveAsPreset("../outside"));
  auto loaded = watch(setups().loadPreset("missing"));
  settle();
  ASSERT_TRUE(saved->error && loaded->error);
  EXPECT_EQ(saved->error->code, "bad-name");
  EXPECT_EQ(loaded->error->message, "no preset named \"missing\"");
  EXPECT_FALSE(QFile::exists(presetRoot.path() + "/outside.json"));
  EXPECT_EQ(setups().deletePreset(".hidden").error().code, "bad-name");
}


// A file descriptor of the test's, closed when it goes.
struct HeldFd {
  // -1 means there is nothing to close, so a failed open is left alone here and reported by the
  // test's own check.
  int fd = -1;
  ~HeldFd() {
    if (fd >= 0) ::close(fd);
  }
};

// Whatever a path names, a load reads it without waiting for a writer or a
// device: it is refused at once, on the setup named at start too, and the
// loop goes on (the keep-alive goes out on time). In a child, so that an
// open or a read that waits for good ends the child rather than the tests.
TEST_F(SetupServiceTest, WhatIsNotARegularFileIsRefusedAtOnceAndTheLoopKeepsRunning) {
  // Both services are made before the link comes up. The keep-alive service has to be part of the
  // graph, or there would be no message to count at the end.
  setups();
  read(DeviceKeepAliveService::provider);
  const QString dir = presetRoot.path();
  const auto native = [](const QString& path) { return QFile::encodeName(path); };
  ASSERT_EQ(::mkfifo(native(dir + "/no-writer.json"), 0644), 0);
  // Its writer stays open: the open succeeds, a read would wait for data.
  ASSERT_EQ(::mkfifo(native(dir + "/held.json"), 0644), 0);
  // Opened for reading as well as writing, so the open needs nobody at the other end. For writing
  // only, O_NONBLOCK would make it fail as long as no reader is there.
  HeldFd writer{::open(native(dir + "/held.json"), O_RDWR | O_NONBLOCK)};
  ASSERT_GE(writer.fd, 0);
  HeldFd socket{::socket(AF_UNIX, SOCK_STREAM, 0)};
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, native(dir + "/socket.json").constData(), sizeof address.sun_path - 1);
  ASSERT_EQ(::bind(socket.fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(socket.fd, 1), 0);
  // A terminal nobody types into.
  HeldFd terminal{::posix_openpt(O_RDWR | O_NOCTTY)};
  ASSERT_GE(terminal.fd, 0);
  // The other side of the terminal can be opened only after grantpt and unlockpt; ptsname then
  // gives the path to load.
  ASSERT_EQ(::grantpt(terminal.fd), 0);
  ASSERT_EQ(::unlockpt(terminal.fd), 0);
  const QString tty = QFile::decodeName(::ptsname(terminal.fd));
  ASSERT_TRUE(QDir().mkpath(dir + "/presets"));
  ASSERT_EQ(::mkfifo(native(dir + "/presets/live.json"), 0644), 0);

  struct Case {
    const char* what;
    std::function<Future<int>()> load;
    QString path;
  };
  using When = SetupService::WhenNotConnected;
  // Each load is wrapped in a function and starts only when the child calls it. Started here, one
  // that waits would hang the tests themselves.
  const std::vector<Case> cases{
      {"a FIFO with no writer", [&] { return setups().loadFile(dir + "/no-writer.json"); }, dir + "/no-writer.json"},
      {"a FIFO whose writer stays open", [&] { return setups().loadFile(dir + "/held.json"); }, dir + "/held.json"},
      {"a socket", [&] { return setups().loadFile(dir + "/socket.json"); }, dir + "/socket.json"},
      {"a terminal", [&] { return setups().loadFile(tty); }, tty},
      {"a FIFO named at start", [&] { return setups().loadFile(dir + "/no-writer.json", When::wait); },
       dir + "/no-writer.json"},
      {"a preset that is a FIFO, named at start", [&] { return setups().loadPreset("live", When::wait); },
       dir + "/presets/live.json"},
  };
  connect();
  // The link is already up when the child starts. settle() moves no time on, so each refusal has
  // to come without a timer, and only the report text returns to the parent.
  const test::ChildRun run = test::runInChild([&] {
    std::string report;
    for (const Case& c : cases) {
      auto loaded = watch(c.load());
      settle();
      report += std::string(c.what) + ": " + (loaded->error ? loaded->error->message : "not refused") + "\n";
    }
    // Counted from here, so that one period must add exactly one keep-alive; none would mean that
    // the loop stood still.
    const int before = fake.sentCount(keepAlive);
    runFor(DeviceKeepAliveService::keepAlivePeriod);
    report += "keep-alives: " + std::to_string(fake.sentCount(keepAlive) - before);
    return report;
  });
  ASSERT_TRUE(run.finished) << run.how;
  std::string expected;
  for (const Case& c : cases) {
    expected += std::string(c.what) + ": " + c.path.toStdString() + ": is not a regular file\n";
  }
  EXPECT_EQ(run.output, expected + "keep-alives: 1");
}

}  // namespace
}  // namespace mix
