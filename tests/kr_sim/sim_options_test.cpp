/*
 * Runs parseSimOptions over a table of argument lists and compares each result with the expected
 * options, help request or error. Expected options are built by with() from a default SimOptions,
 * so a row names only the fields its arguments change. Errors are matched by a fragment of their
 * text, the other results by equality. The text that describes a row also becomes its test name.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/kr_sim/sim_options.h"

namespace mix {
namespace {

// Takes a plain function pointer, so the lambdas passed in must not capture anything. Since the
// base is a default SimOptions, these rows do not notice a changed default; they check that the
// named fields differ from it and that the others stay untouched.
SimOptions with(void (*change)(SimOptions&)) {
  SimOptions o;
  change(o);
  return o;
}

struct OptionsCase {
  const char* what;
  std::vector<std::string> args;
  SimOptionsResult result;
};

class SimOptionsTest : public ::testing::TestWithParam<OptionsCase> {};

// The kind of result the row expects decides the check: an error goes through the text comparison
// and returns early, and options or help fall through to the equality at the end.
TEST_P(SimOptionsTest, ReadsTheCommandLine) {
  const auto& c = GetParam();
  SimOptionsResult result = parseSimOptions(c.args);
  if (const auto* error = std::get_if<SimOptionsError>(&c.result)) {
    // Null when the parser accepted arguments that the row expects it to refuse. The assertion
    // after it has to stop the test there, because the message is read through this pointer.
    const auto* got = std::get_if<SimOptionsError>(&result);
    ASSERT_NE(got, nullptr) << c.what;
    // A fragment is enough: the row for --split 0 asks only for "1 to 256", so the wording around
    // the range can change without touching the table.
    EXPECT_NE(got->message.find(error->message), std::string::npos) << got->message;
    return;
  }
  // The kind of result is compared as well as its content, so help does not pass for default
  // options.
  EXPECT_TRUE(result == c.result) << c.what;
}

// Rows to keep in step with the parser: --help wins over the options around it, a value may follow
// a space or an equals sign, and a peak rate of 0 is valid while a split of 0 is not. The refused
// numbers sit just outside their ranges (1001, 128, 256) or well beyond (300). The clash with jack
// is tested with --backend both after and before the ALSA option, so the check must not depend on
// order.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimOptionsTest,
    ::testing::Values(
        OptionsCase{"nothing: a well-behaved KR-7", {}, SimOptions{}},
        OptionsCase{"help", {"--peak-rate", "5", "--help"}, SimHelp{}},
        OptionsCase{"short help", {"-h"}, SimHelp{}},
        OptionsCase{"jack kr9", {"--backend", "jack", "--model", "kr9"},
                    with([](SimOptions& o) { o.backend = SimBackend::jack; o.model = SimModel::kr9; })},
        OptionsCase{"value after equals", {"--backend=alsa", "--port-name=KR-7 MIDI 2"},
                    with([](SimOptions& o) { o.backend = SimBackend::alsa; o.portName = "KR-7 MIDI 2"; })},
        OptionsCase{"windows naming", {"--port-name", "MIDIIN2 (KR-7)", "--dest-port-name", "MIDIOUT2 (KR-7)"},
                    with([](SimOptions& o) { o.portName = "MIDIIN2 (KR-7)"; o.destPortName = "MIDIOUT2 (KR-7)"; })},
        OptionsCase{"firmware and rate", {"--firmware", "2.10", "--peak-rate", "0"},
                    with([](SimOptions& o) { o.firmware = "2.10"; o.peakRate = 0; })},
        OptionsCase{"misbehaviour",
                    {"--no-identity-reply", "--no-dump-reply", "--device-id", "16", "--split", "3",
                     "--peaks-stop-after", "2"},
                    with([](SimOptions& o) {
                      // The first two options are flags that take no value and turn a reply off;
                      // the other three each consume the argument after them.
                      o.identityReply = false;
                      o.dumpReply = false;
                      o.deviceId = 16;
                      o.splitSize = 3;
                      o.peaksStopAfterSeconds = 2;
                    })},
        OptionsCase{"rawmidi implies alsa", {"--rawmidi", "hw:1,0,1"},
                    with([](SimOptions& o) { o.backend = SimBackend::alsa; o.rawMidi = "hw:1,0,1"; })},
        OptionsCase{"rawmidi agreeing with the backend", {"--rawmidi=hw:1,0,1", "--backend", "alsa", "--model", "kr9"},
                    with([](SimOptions& o) {
                      // Naming alsa next to --rawmidi is redundant but allowed; only a different
                      // backend is an error.
                      o.backend = SimBackend::alsa;
                      o.rawMidi = "hw:1,0,1";
                      o.model = SimModel::kr9;
                    })},
        OptionsCase{"attach by numbers", {"--attach-port", "24:1"},
                    with([](SimOptions& o) { o.backend = SimBackend::alsa; o.attachPort = {"24", 1}; })},
        OptionsCase{"attach by numbers with a dot", {"--attach-port", "24.1"},
                    with([](SimOptions& o) { o.backend = SimBackend::alsa; o.attachPort = {"24", 1}; })},
        OptionsCase{"attach by client name and port number", {"--attach-port=f_midi:1"},
                    with([](SimOptions& o) { o.backend = SimBackend::alsa; o.attachPort = {"f_midi", 1}; })},
        OptionsCase{"attach by names", {"--attach-port", "Midi Through:Midi Through Port-0"},
                    with([](SimOptions& o) {
                      o.backend = SimBackend::alsa;
                      // The explicit std::string picks the textual form of the port, where the
                      // rows above give a number. The colon separates client from port, and both
                      // may contain spaces.
                      o.attachPort = {"Midi Through", std::string("Midi Through Port-0")};
                    })},
        OptionsCase{"port name that starts with a digit", {"--attach-port", "f_midi:1-b"},
                    with([](SimOptions& o) {
                      o.backend = SimBackend::alsa;
                      // A port counts as a number only if the whole text is one: "1" gives the
                      // number 1, but "1-b" stays a name. A dot is accepted as the separator
                      // between numbers only, which is why "24.x" is refused further down.
                      o.attachPort = {"f_midi", std::string("1-b")};
                    })},
        OptionsCase{"unknown option", {"--verbose"}, SimOptionsError{"unknown option --verbose"}},
        OptionsCase{"missing value", {"--model"}, SimOptionsError{"--model needs a value"}},
        OptionsCase{"bad backend", {"--backend", "coremidi"}, SimOptionsError{"jack or alsa"}},
        OptionsCase{"bad model", {"--model", "KR-7"}, SimOptionsError{"kr7 or kr9"}},
        OptionsCase{"firmware too long", {"--firmware", "1.000"}, SimOptionsError{"four printable ASCII"}},
        OptionsCase{"firmware not ascii", {"--firmware", "1.0\xC3\xA9"}, SimOptionsError{"four printable ASCII"}},
        OptionsCase{"rate not a number", {"--peak-rate", "fast"}, SimOptionsError{"0 to 1000"}},
        OptionsCase{"rate too high", {"--peak-rate", "1001"}, SimOptionsError{"0 to 1000"}},
        OptionsCase{"rate with junk", {"--peak-rate", "50hz"}, SimOptionsError{"0 to 1000"}},
        OptionsCase{"split of nothing", {"--split", "0"}, SimOptionsError{"1 to 256"}},
        OptionsCase{"device id beyond seven bits", {"--device-id", "128"}, SimOptionsError{"0 to 127"}},
        OptionsCase{"empty port name", {"--port-name="}, SimOptionsError{"a name"}},
        OptionsCase{"empty rawmidi device", {"--rawmidi="}, SimOptionsError{"--rawmidi takes a rawmidi device"}},
        OptionsCase{"rawmidi device not ascii", {"--rawmidi", "hw:1\n"}, SimOptionsError{"a rawmidi device"}},
        OptionsCase{"attach without a port", {"--attach-port", "24"},
                    SimOptionsError{"--attach-port takes CLIENT:PORT"}},
        OptionsCase{"attach without a client", {"--attach-port", ":1"}, SimOptionsError{"CLIENT:PORT"}},
        OptionsCase{"attach with an empty port", {"--attach-port", "f_midi:"}, SimOptionsError{"CLIENT:PORT"}},
        OptionsCase{"attach to a port beyond a byte", {"--attach-port", "24:256"}, SimOptionsError{"CLIENT:PORT"}},
        OptionsCase{"attach to a client beyond a byte", {"--attach-port", "300:0"}, SimOptionsError{"CLIENT:PORT"}},
        OptionsCase{"attach with a dot before a name", {"--attach-port", "24.x"}, SimOptionsError{"CLIENT:PORT"}},
        OptionsCase{"attach with a quote", {"--attach-port", "\"f_midi\":1"}, SimOptionsError{"CLIENT:PORT"}},
        OptionsCase{"rawmidi and attach", {"--rawmidi", "hw:1,0,1", "--attach-port", "24:1"},
                    SimOptionsError{"--rawmidi and --attach-port cannot be used together"}},
        OptionsCase{"rawmidi on jack", {"--rawmidi", "hw:1,0,1", "--backend", "jack"},
                    SimOptionsError{"--rawmidi works on ALSA only; it cannot be used with --backend jack"}},
        OptionsCase{"attach on jack", {"--backend=jack", "--attach-port", "24:1"},
                    SimOptionsError{"--attach-port works on ALSA only"}},
        OptionsCase{"rawmidi with a port name", {"--port-name", "KR-7 MIDI 2", "--rawmidi", "hw:1,0,1"},
                    SimOptionsError{"--port-name cannot be used with --rawmidi"}},
        OptionsCase{"attach with a destination port name", {"--attach-port", "24:1", "--dest-port-name", "in"},
                    SimOptionsError{"--dest-port-name cannot be used with --attach-port"}}),
    [](const auto& instance) {
      // GoogleTest accepts only letters, digits and underscores here and needs each name to be
      // unique within the suite. "attach by numbers" becomes attach_by_numbers, so two
      // descriptions that differ only in punctuation would clash.
      std::string name = instance.param.what;
      for (char& ch : name) {
        // The cast is needed because std::isalnum is undefined for negative values, which a plain
        // char may hold.
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

}  // namespace
}  // namespace mix
