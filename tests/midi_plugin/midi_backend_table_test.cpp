#include <gtest/gtest.h>

#include <set>
#include <string>

#include "device_link/midi_service_status.h"
#include "plugins/device_link/system/midi_backend_table.h"
#include "plugins/device_link/system/midi_service_probe.h"
#include "plugins/device_link/system/midi_system_factory.h"

namespace mix {
namespace {

// Every reader of the table finds each row by its name and its backend, so
// a row added for a new service is reachable from the option, the
// environment, the factory and the status alike.
TEST(MidiBackendTableTest, EveryRowIsFoundByItsNameAndBackendWherePicked) {
  std::set<std::string> names;
  std::set<MidiBackend> backends;
  for (const MidiBackendRow& row : midiBackends()) {
    const std::string name = row.name;
    SCOPED_TRACE(name);
    EXPECT_TRUE(names.insert(name).second) << "two rows of one name";
    EXPECT_TRUE(backends.insert(row.backend).second) << "two rows of one backend";
    EXPECT_NE(row.backend, MidiBackend::none);
    ASSERT_TRUE(row.answers && row.create);

    EXPECT_EQ(midiBackendNamed(name), &row);
    EXPECT_EQ(midiBackendRow(row.backend), &row);
    EXPECT_EQ(midiBackendName(row.backend), name);

    // A request names the service outright: nothing is probed.
    int probes = 0;
    const auto probe = [&] { return ++probes, true; };
    EXPECT_EQ(MidiSystemFactory::choose(name, {probe, probe}), row.backend);
    EXPECT_EQ(probes, 0);

    // The status spells the service in use and the one requested as the
    // option does.
    const MidiServiceProbe::Ask ready = [] { return MidiServiceState{"ready", {}}; };
    MidiServiceProbe status(std::vector<MidiServiceProbe::Ask>(midiBackends().size(), ready), row.backend);
    const MidiServiceReport report = status.read(row.backend, true);
    EXPECT_EQ(report.service, name);
    EXPECT_EQ(report.requested, name);
  }
  EXPECT_FALSE(midiBackends().empty());
}

// The app reads the status of a service only from a row of its own (it
// never reaches the plug-in's code), so a backend without one would be
// unknown to the diagnostics line; and a row there of no backend is dead.
TEST(MidiBackendTableTest, TheAppReadsTheStatusOfEveryRowAndOfNoOther) {
  for (const MidiBackendRow& row : midiBackends()) EXPECT_NE(knownMidiService(row.name), nullptr) << row.name;
  for (const KnownMidiService& known : knownMidiServices())
    EXPECT_NE(midiBackendNamed(known.name), nullptr) << known.name;
}

TEST(MidiBackendTableTest, NamesOutsideTheTableFindNoRow) {
  for (const char* name : {"", "none", "auto", "ALSA", "Jack", "alsa ", "oss"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(midiBackendNamed(name), nullptr);
  }
  EXPECT_EQ(midiBackendRow(MidiBackend::none), nullptr);
  EXPECT_STREQ(midiBackendName(MidiBackend::none), "none");
}

}  // namespace
}  // namespace mix
