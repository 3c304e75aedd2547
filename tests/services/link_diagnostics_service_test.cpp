// The line that says why no interface is found, through the device service
// and the scripted plug-in: what it says in each case, when it changes, and
// what the log keeps of it.
#include "app_core/providers/link_diagnostics_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "support/service_graph.h"
#include "support/stream_recorder.h"

namespace mix {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using test::FakeInterface;
using test::ServiceGraphTest;

class LinkDiagnosticsTest : public ServiceGraphTest {
protected:
  LinkDiagnosticsService& diagnostics() { return read(LinkDiagnosticsService::provider); }
  static long count(const std::vector<std::string>& lines, const std::string& line) {
    return std::count(lines.begin(), lines.end(), line);
  }
};

struct ServiceCase {
  const char* name;
  Target target;
  std::vector<FakeInterface::Endpoint> inputs, outputs;
  // service, alsa, jack, group; an empty service: the plug-in predates the
  // status call and answers not-implemented.
  std::vector<std::string> status;
  std::string expected;
};

class EachCase : public LinkDiagnosticsTest, public ::testing::WithParamInterface<ServiceCase> {};

TEST_P(EachCase, TheLineAndOneLogLineAfterTheSearch) {
  const ServiceCase& c = GetParam();
  fake.inputs = c.inputs;
  fake.outputs = c.outputs;
  if (!c.status.empty()) fake.reportServices(c.status[0], c.status[1], c.status[2], c.status[3]);
  start(c.target);
  test::StreamRecorder<std::string> line(diagnostics().line());
  settle();
  EXPECT_EQ(line.values.back(), c.expected);
  const auto logged = takeLog();
  ASSERT_THAT(logged, ::testing::Contains("Target device not found."));
  if (c.expected.empty()) {
    EXPECT_EQ(logged.back(), "Target device not found.");
  } else {
    // Right after the search's own verdict, once.
    EXPECT_THAT(std::vector<std::string>(logged.end() - 2, logged.end()),
                ElementsAre("Target device not found.", c.expected));
    EXPECT_EQ(count(logged, c.expected), 1);
  }
  EXPECT_THAT(fake.calls, ::testing::Contains("getMidiServiceStatus - -"));
}

const std::vector<FakeInterface::Endpoint> through = {{"Midi Through Port-0", "14:0"}};

INSTANTIATE_TEST_SUITE_P(
    Cases, EachCase,
    ::testing::Values(
        ServiceCase{"NoSequencerDevice", Target::p614, {}, {}, {"none", "noDevice", "noServer", ""},
                    "The ALSA sequencer is not available: /dev/snd/seq is missing (load the snd-seq module)."},
        ServiceCase{"NoPermission", Target::p614, {}, {}, {"none", "permissionDenied", "noServer", "audio"},
                    "No permission to open /dev/snd/seq: add your user to the group \"audio\"."},
        ServiceCase{"NoService", Target::p614, {}, {}, {"none", "failed", "noServer", ""},
                    "No MIDI service: no ALSA sequencer and no JACK server."},
        ServiceCase{"NoJackServer", Target::p614, {}, {}, {"none", "ready", "noServer", ""},
                    "No MIDI service: no JACK server is running."},
        ServiceCase{"OtherPorts", Target::p614, through, through, {"alsa", "ready", "unknown", ""},
                    "MIDI ports found, but none is a KR-7."},
        ServiceCase{"Kr9OnTheKr7Build", Target::p614, {{"KR-9 Mix Control", "1"}}, {{"KR-9 Mix Control", "2"}},
                    {"alsa", "ready", "unknown", ""},
                    "A KR-9 is connected; this program is set up for the KR-7 (start it with --model kr9)."},
        ServiceCase{"Kr7OnTheKr9Build", Target::p615, {{"KR-7 Mix Control", "1"}}, {{"KR-7 Mix Control", "2"}},
                    {"jack", "noDevice", "ready", ""},
                    "A KR-7 is connected; this program is set up for the KR-9 (start it with --model kr7)."},
        // An older plug-in: the port cases still work, the service cases
        // have nothing to go on.
        ServiceCase{"OlderPlugInOtherPorts", Target::p614, through, {}, {}, "MIDI ports found, but none is a KR-7."},
        ServiceCase{"OlderPlugInNothingListed", Target::p614, {}, {}, {}, ""}),
    [](const ::testing::TestParamInfo<ServiceCase>& instance) { return std::string(instance.param.name); });

TEST_F(LinkDiagnosticsTest, OneLogLinePerChangeNotPerSearch) {
  fake.inputs = through;
  fake.reportServices("alsa", "ready", "unknown");
  test::StreamRecorder<std::string> line(diagnostics().line());
  settle();
  // Setup changes that change nothing the line says.
  for (int i = 0; i < 3; ++i) {
    fake.notify(1);
    scheduler.advanceBy(500ms);
  }
  EXPECT_THAT(line.values, ElementsAre("", "MIDI ports found, but none is a KR-7."));
  EXPECT_EQ(count(takeLog(), "MIDI ports found, but none is a KR-7."), 1);
  EXPECT_EQ(std::count(fake.calls.begin(), fake.calls.end(), "getMidiServiceStatus - -"), 4);
}

TEST_F(LinkDiagnosticsTest, FollowsTheServicesAsTheyComeAndClearsWhenThePairIsFound) {
  fake.reportServices("none", "noDevice", "noServer");
  test::StreamRecorder<std::string> line(diagnostics().line());
  test::StreamRecorder<ConnectionStatus> status(read(MidiDeviceService::provider).status());
  settle();
  takeLog();
  // The module is loaded: the plug-in hands over to the sequencer and says
  // so with an object-added notification.
  fake.reportServices("alsa", "ready", "unknown");
  fake.inputs = through;
  fake.outputs = through;
  fake.notify(1);
  scheduler.advanceBy(500ms);
  EXPECT_THAT(takeLog(), ::testing::Contains("MIDI ports found, but none is a KR-7."));
  // Then the interface is plugged in: nothing more to say, and nothing
  // logged for the empty line.
  fake.plugIn();
  scheduler.advanceBy(500ms);
  const auto logged = takeLog();
  EXPECT_THAT(logged, ::testing::Contains("Connect target device(input: 101, output: 201)."));
  EXPECT_EQ(std::count_if(logged.begin(), logged.end(), [](const std::string& l) { return l.find("MIDI") == 0; }), 0);
  EXPECT_THAT(line.values,
              ElementsAre("", "The ALSA sequencer is not available: /dev/snd/seq is missing (load the snd-seq module).",
                          "MIDI ports found, but none is a KR-7.", ""));
  EXPECT_EQ(status.values.back(), ConnectionStatus::connected);
  // Unplugged again: the reason is back, and logged again.
  fake.unplug();
  scheduler.advanceBy(500ms);
  EXPECT_EQ(line.values.back(), "MIDI ports found, but none is a KR-7.");
  EXPECT_EQ(count(takeLog(), "MIDI ports found, but none is a KR-7."), 1);
}

TEST_F(LinkDiagnosticsTest, AFailedConnectSaysNothingOfItsOwn) {
  // The pair is there; what went wrong is the error box's to say.
  fake.plugIn();
  fake.refuseConnect = {fake.deviceInput};
  fake.reportServices("alsa", "ready", "unknown");
  test::StreamRecorder<std::string> line(diagnostics().line());
  settle();
  EXPECT_THAT(line.values, ElementsAre(""));
  EXPECT_THAT(fake.calls, ::testing::Not(::testing::Contains("getMidiServiceStatus - -")));
}

TEST_F(LinkDiagnosticsTest, ANewListenerGetsTheCurrentLineAtOnce) {
  fake.reportServices("none", "permissionDenied", "noServer", "midi");
  diagnostics();
  settle();
  test::StreamRecorder<std::string> late(diagnostics().line());
  settle();
  EXPECT_THAT(late.values, ElementsAre("No permission to open /dev/snd/seq: add your user to the group \"midi\"."));
}

}  // namespace
}  // namespace mix
