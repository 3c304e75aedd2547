// Why no interface is found, from the lists one search fetched and what the
// plug-in says of the MIDI services.
#include "app_core/providers/midi/missing_interface_diagnosis.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "support/midi_service_statuses.h"

namespace mix {
namespace {

// The service in use, the sequencer's state, JACK's and the choice, as the
// plug-in spells them; unknown is "".
namespace S {
constexpr const char *alsa = "alsa", *jack = "jack", *none = "none", *unknown = "";
}
namespace A {
constexpr const char *ready = "ready", *noDevice = "noDevice", *permissionDenied = "permissionDenied",
                     *failed = "failed", *unknown = "";
}
namespace J {
constexpr const char *ready = "ready", *noServer = "noServer", *unknown = "";
}
namespace C {
constexpr const char *automatic = "auto", *alsa = "alsa", *jack = "jack";
}

MidiServiceStatus status(std::string service, std::string alsa, std::string jack, std::string group = "",
                         std::string requested = C::automatic, std::string owner = "") {
  return test::serviceStatus(std::move(service), std::move(alsa), std::move(group), std::move(jack),
                             std::move(requested), std::move(owner));
}

// The program told which service to use, by the option or the environment.
MidiServiceStatus told(std::string requested, std::string service, std::string alsa, std::string jack) {
  return status(service, alsa, jack, "", requested);
}

// Value-initialised, so each field holds its default. With ports listed the diagnosis must still
// speak from the names alone, as in Kr9OnTheKr7Build; with no ports it has nothing to go on and
// must stay silent.
const MidiServiceStatus nothingKnown{};
const std::vector<MidiDevice> none;
// A port whose name matches neither model. It must neither count as the interface nor hide the
// other model when both are listed, as in Kr7OnTheKr9Build.
const std::vector<MidiDevice> through = {{"Midi Through Port-0", "14:0"}};

// One row of the table below. The rows are braced by position, so a change in the order of these
// fields changes the meaning of every row; inputs and outputs share a type, and swapping them
// would still compile.
struct DiagnosisCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // characters that GoogleTest accepts in a name.
  const char* name;
  Target target;
  std::vector<MidiDevice> inputs, outputs;
  MidiServiceStatus status;
  // The whole sentence, compared exactly. Empty means that the diagnosis must say nothing.
  std::string expected;
};

class Diagnosis : public ::testing::TestWithParam<DiagnosisCase> {};

TEST_P(Diagnosis, SaysOneThingOrNothing) {
  const DiagnosisCase& c = GetParam();
  EXPECT_EQ(diagnoseMissingInterface(c.target, c.inputs, c.outputs, c.status), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Diagnosis,
    ::testing::Values(
        // Ports are listed: the service works, whatever the plug-in says.
        DiagnosisCase{"Kr9OnTheKr7Build", Target::p614, {{"KR-9 Mix Control", "1"}}, {{"KR-9 Mix Control", "2"}},
                      nothingKnown,
                      "A KR-9 is connected; this program is set up for the KR-7 (start it with --model kr9)."},
        DiagnosisCase{"Kr7OnTheKr9Build", Target::p615, through, {{"KR-7 KR-7 MIDI 2", "20:1"}},
                      status(S::alsa, A::ready, J::unknown),
                      "A KR-7 is connected; this program is set up for the KR-9 (start it with --model kr7)."},
        DiagnosisCase{"OtherPortsOnly", Target::p614, through, through, nothingKnown,
                      "MIDI ports found, but none is a KR-7."},
        DiagnosisCase{"OtherPortsOnlyInOneDirection", Target::p615, none, {{"Synth", "3"}},
                      status(S::alsa, A::ready, J::unknown), "MIDI ports found, but none is a KR-9."},
        // The model is listed, just not as the mix-control pair: not
        // "absent", and nothing else this program could say for sure.
        DiagnosisCase{"TheModelWithoutItsPair", Target::p614, {{"KR-7 KR-7 MIDI 1", "20:0"}},
                      {{"KR-7 KR-7 MIDI 1", "20:0"}}, status(S::alsa, A::ready, J::unknown), ""},
        // The sequencer could not be opened.
        DiagnosisCase{"NoSequencerDevice", Target::p614, none, none, status(S::none, A::noDevice, J::noServer),
                      "The ALSA sequencer is not available: /dev/snd/seq is missing (load the snd-seq module)."},
        DiagnosisCase{"PermissionDeniedNamesTheGroup", Target::p614, none, none,
                      status(S::none, A::permissionDenied, J::noServer, "audio"),
                      "No permission to open /dev/snd/seq: add your user to the group \"audio\"."},
        DiagnosisCase{"PermissionDeniedWithoutAGroup", Target::p614, none, none,
                      status(S::none, A::permissionDenied, J::unknown), "No permission to open /dev/snd/seq."},
        // A node only its owner may open (as made without udev's rules):
        // no group would help.
        DiagnosisCase{"PermissionDeniedToAllButTheOwner", Target::p614, none, none,
                      status(S::none, A::permissionDenied, J::noServer, "", C::automatic, "root"),
                      "No permission to open /dev/snd/seq: its permissions allow only its owner (\"root\")."},
        // A service in use, or the one the program was told to use: the
        // line speaks of it, whatever the sequencer says.
        DiagnosisCase{"OtherPortsWhileOnJackAndTheSequencerRefused", Target::p614, {{"system:capture_1", "1"}}, none,
                      status(S::jack, A::permissionDenied, J::ready, "audio"), "MIDI ports found, but none is a KR-7."},
        DiagnosisCase{"JackInUseStoppedWithoutASequencer", Target::p614, none, none,
                      status(S::jack, A::noDevice, J::noServer), "The JACK server has stopped."},
        DiagnosisCase{"JackToldAndInUseStoppedWithoutASequencer", Target::p614, none, none,
                      told(C::jack, S::jack, A::noDevice, J::noServer), "The JACK server has stopped."},
        DiagnosisCase{"JackInUseWithoutPortsOrSequencer", Target::p614, none, none,
                      status(S::jack, A::noDevice, J::ready), "No MIDI ports found: is the KR-7 plugged in?"},
        DiagnosisCase{"JackToldNoServerYetWithoutASequencer", Target::p614, none, none,
                      told(C::jack, S::none, A::noDevice, J::noServer), "No MIDI service: no JACK server is running."},
        DiagnosisCase{"JackToldTheServerAnswersNotTakenYet", Target::p614, none, none,
                      told(C::jack, S::none, A::noDevice, J::ready), ""},
        DiagnosisCase{"AlsaToldWithoutASequencer", Target::p614, none, none,
                      told(C::alsa, S::none, A::noDevice, J::unknown),
                      "The ALSA sequencer is not available: /dev/snd/seq is missing (load the snd-seq module)."},
        DiagnosisCase{"AlsaToldTheSequencerFailsNoWordOfJack", Target::p614, none, none,
                      told(C::alsa, S::none, A::failed, J::noServer),
                      "No MIDI service: the ALSA sequencer cannot be opened."},
        // No service at all.
        DiagnosisCase{"SequencerFailedAndNoJackServer", Target::p614, none, none,
                      status(S::none, A::failed, J::noServer), "No MIDI service: no ALSA sequencer and no JACK server."},
        DiagnosisCase{"SequencerFailedJackNotTried", Target::p614, none, none, status(S::none, A::failed, J::unknown),
                      "No MIDI service: the ALSA sequencer cannot be opened."},
        DiagnosisCase{"JackChosenButNoServer", Target::p614, none, none, status(S::none, A::ready, J::noServer),
                      "No MIDI service: no JACK server is running."},
        DiagnosisCase{"JackInUseLostItsServer", Target::p614, none, none, status(S::jack, A::unknown, J::noServer),
                      "The JACK server has stopped."},
        // A working service that lists nothing.
        DiagnosisCase{"SequencerWithoutPorts", Target::p614, none, none, status(S::alsa, A::ready, J::unknown),
                      "No MIDI ports found: is the KR-7 plugged in?"},
        DiagnosisCase{"JackWithoutPorts", Target::p615, none, none, status(S::jack, A::failed, J::ready),
                      "No MIDI ports found: is the KR-9 plugged in?"},
        // Nothing to go on.
        DiagnosisCase{"NothingKnownNothingListed", Target::p614, none, none, nothingKnown, ""},
        DiagnosisCase{"NoServiceWithoutAReason", Target::p614, none, none, status(S::none, A::ready, J::ready), ""},
        DiagnosisCase{"AReasonWithoutTheService", Target::p614, none, none,
                      status(S::unknown, A::noDevice, J::noServer), ""}),
    [](const ::testing::TestParamInfo<DiagnosisCase>& instance) { return std::string(instance.param.name); });

}  // namespace
}  // namespace mix
