// What `--list-devices` prints of the plug-in's answer, and the status a
// script tests.
#include "launcher/device_listing.h"

#include <QString>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace mix {
namespace {

using ::testing::HasSubstr;

// Runs printListing() into a string, so that one call yields both the text and the exit status;
// the status comes back through the reference because the return value carries the text.
std::string listing(Target target, const std::vector<MidiDevice>& inputs, const std::vector<MidiDevice>& outputs,
                    const MidiServiceStatus& status, int& exitStatus) {
  QString text;
  QTextStream out(&text);
  exitStatus = printListing(target, inputs, outputs, status, out);
  // Flushed before the string is read, so that nothing the stream might still hold is missing from
  // the copy.
  out.flush();
  return text.toStdString();
}

TEST(DeviceListing, TheProgramsOwnPortsAreLeftOutAndNoPairEndsWithOne) {
  MidiServiceStatus jack;
  jack.service = "jack";
  jack.services = {{"jack", "ready", {}}};
  const MidiDevice kr7In{"KR-7 MIDI 2", "24"}, kr7Out{"KR-7 MIDI 2", "25"};
  const MidiDevice ownIn{"AppMidiClient AppMidiInputPort", "3"}, ownOut{"AppMidiClient AppMidiOutputPort", "4"};
  // A second instance on the same JACK server.
  const MidiDevice otherIn{"AppMidiClient-01 AppMidiInputPort", "5"};
  const MidiDevice otherOut{"AppMidiClient-01 AppMidiOutputPort", "6"};
  const MidiDevice synth{"Synth MIDI 1", "30"};
  struct Case {
    const char* what;
    Target target;
    std::vector<MidiDevice> inputs, outputs;
    int status;
    // Looked for with a newline before it, so it has to begin a line. A row that ends in a newline
    // pins the whole line; one without pins only the beginning.
    std::string last;  // the listing's last line, or how it begins
    std::vector<std::string> listed;  // how each endpoint line begins
  };
  // The own ports come first in the opening row, yet the KR-7 is expected at [0] on both sides:
  // the index counts the ports that are listed, not those passed in.
  const std::vector<Case> cases{
      {"the interface beside a running program", Target::p614, {ownIn, kr7In}, {ownOut, kr7Out}, 0,
       "KR-7: input [0] KR-7 MIDI 2, output [0] KR-7 MIDI 2\n",
       {"IN [0] KR-7 MIDI 2", "OUT[0] KR-7 MIDI 2"}},
      {"only the programs' own ports", Target::p614, {ownIn, otherIn}, {ownOut, otherOut}, 1,
       "KR-7: no pair: No MIDI ports found: is the KR-7 plugged in?\n", {}},
      {"another device and another instance", Target::p614, {synth, otherIn}, {otherOut, synth}, 1,
       "KR-7: no pair: MIDI ports found, but none is a KR-7.\n", {"IN [0] Synth MIDI 1", "OUT[0] Synth MIDI 1"}},
      {"a KR-7 for the KR-9's program", Target::p615, {kr7In}, {kr7Out}, 1, "KR-9: no pair: A KR-7 is connected",
       {"IN [0] KR-7", "OUT[0] KR-7"}},
      {"a port that only looks like ours", Target::p614,
       {MidiDevice{"AppMidiClient Monitor", "7"}, MidiDevice{"AppMidiClientX AppMidiInputPort", "8"}}, {}, 1,
       "KR-7: no pair", {"IN [0] AppMidiClient Monitor", "IN [1] AppMidiClientX AppMidiInputPort"}},
  };
  for (const Case& c : cases) {
    int status = -1;
    const std::string text = listing(c.target, c.inputs, c.outputs, jack, status);
    EXPECT_EQ(status, c.status) << c.what << "\n" << text;
    EXPECT_THAT(text, HasSubstr("\n" + c.last)) << c.what;
    // Every endpoint line, and no other.
    std::size_t lines = 0;
    // Counting the handles catches a port that should have been left out, which the prefixes alone
    // would miss. The first row passes four ports and must give two lines.
    for (std::size_t at = text.find("(handle: "); at != std::string::npos; at = text.find("(handle: ", at + 1)) ++lines;
    EXPECT_EQ(lines, c.listed.size()) << c.what << "\n" << text;
    for (const std::string& line : c.listed) EXPECT_THAT(text, HasSubstr("\n" + line)) << c.what;
  }
}

TEST(DeviceListing, OnlyThePluginsTwoPortsUnderTheProgramsClientNameAreItsOwn) {
  struct Case {
    const char* name;
    bool own;
  };
  // The client name may carry a dash and digits: "-12" counts as own, a bare "-" or "-1a" does
  // not. The port name must match to its end, so a trailing " 2" makes it foreign.
  const std::vector<Case> cases{
      {"AppMidiClient AppMidiInputPort", true},       {"AppMidiClient AppMidiOutputPort", true},
      {"AppMidiClient-12 AppMidiOutputPort", true},   {"AppMidiClient- AppMidiOutputPort", false},
      {"AppMidiClient-1a AppMidiInputPort", false},   {"AppMidiClient Monitor", false},
      {"AppMidiClientX AppMidiInputPort", false},     {"KR-7 AppMidiInputPort", false},
      {"AppMidiClient AppMidiInputPort 2", false},    {"AppMidiClient", false},
  };
  // The handle is "1" in every row, so the name alone decides the answer.
  for (const Case& c : cases) EXPECT_EQ(isProgramsOwnEndpoint(MidiDevice{c.name, "1"}), c.own) << c.name;
}

}  // namespace
}  // namespace mix
