// The ALSA layer against the kernel's own ports, which behave unlike a
// program's: they take events only while subscribed, and cut what their
// device sends into pieces of their own.
//
// AlsaKernelPortTest.*: a virtual card (snd-virmidi, midi_devs=1); the test
// plays the device through the card's raw MIDI device.
// AlsaHardwarePortTest.*: a real MIDI port of a card (a serial MIDI card, a USB
// MIDI device) whose device sends a 300-byte System Exclusive message
// (F0, 298 × 22, F7) every half second. The port is the only kernel port
// that is neither virtual nor a through port, or the one named by
// MIXCONTROL_TEST_HW_PORT=client:port.

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "alsa_system/sequencer_listing.h"
#include "midi_plugin/midi_system_contract.h"
#include "plugins/device_link/system/alsa/alsa_midi_system.h"
#include "plugins/device_link/system/alsa/alsa_sequencer.h"
#include "runtime/scheduling/virtual_scheduler.h"
#include "support/real_server_wait.h"

namespace mix::test {
namespace {

using namespace std::chrono_literals;

constexpr unsigned bothWays =
    SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ | SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

std::string describe(const std::vector<SequencerPort>& ports) {
  std::ostringstream out;
  for (const auto& p : ports) {
    out << "\n  " << p.client << ":" << p.port << " " << p.clientName << " / " << p.portName
        << (p.kernelClient ? " (kernel)" : "");
  }
  return out.str();
}

// The app's side: the layer with its client and both ports open.
class AlsaAppTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(AlsaSequencer::available()) << "the ALSA sequencer does not open (is /dev/snd/seq there?)";
    auto r = recorder;
    ASSERT_EQ(system.clientCreate(appClientName, [r](const MidiSetupNotification& n) { r->notify(n); }, client),
              noErr);
    ASSERT_EQ(system.inputPortCreate(
                  client, appInputPortName,
                  [r](const MidiPacketList& packets, const MidiConnectionRef& connRef) { r->read(packets, connRef); },
                  input),
              noErr);
    ASSERT_EQ(system.outputPortCreate(client, appOutputPortName, output), noErr);
  }

  // The layer's endpoint for the sequencer port, by its model and name.
  MidiEndpointRef endpointOf(const SequencerPort& port, bool asSource) {
    std::size_t count = asSource ? system.numberOfSources() : system.numberOfDestinations();
    for (std::size_t i = 0; i < count; ++i) {
      MidiEndpointRef ref = asSource ? system.source(i) : system.destination(i);
      std::string model, name;
      if (system.stringProperty(ref, MidiProperty::model, model) != noErr) continue;
      if (system.stringProperty(ref, MidiProperty::name, name) != noErr) continue;
      if (model == port.clientName && name == port.portName) return ref;
    }
    return 0;
  }

  MidiStatus sendBytes(MidiEndpointRef destination, const Bytes& bytes) {
    return system.send(output, destination, MidiPacketList::single(bytes));
  }

  // Everything received, in order, as one run of bytes.
  Bytes joined() const {
    Bytes all;
    for (const auto& p : recorder->packets()) all.insert(all.end(), p.bytes.begin(), p.bytes.end());
    return all;
  }

  VirtualScheduler scheduler;
  AlsaMidiSystem system;
  std::shared_ptr<ContractRecorder> recorder = std::make_shared<ContractRecorder>();
  MidiClientRef client = 0;
  MidiPortRef input = 0;
  MidiPortRef output = 0;
};

// The virtual card's port and its raw MIDI device, opened for both ways.
class AlsaKernelPortTest : public AlsaAppTest {
protected:
  void SetUp() override {
    AlsaAppTest::SetUp();
    if (HasFatalFailure()) return;
    auto ports = sequencerPorts();
    for (const auto& p : ports) {
      if (p.kernelClient && startsWith(p.clientName, "Virtual Raw MIDI") && startsWith(p.portName, "VirMIDI")) {
        virmidi = p;
        break;
      }
    }
    ASSERT_TRUE(virmidi.client != 0) << "no virtual MIDI card (modprobe snd-virmidi midi_devs=1); ports:"
                                     << describe(ports);
    // "VirMIDI <card>-<device>": the raw MIDI device behind the port.
    int card = -1, device = -1;
    ASSERT_EQ(std::sscanf(virmidi.portName.c_str(), "VirMIDI %d-%d", &card, &device), 2) << virmidi.portName;
    if (virmidi.card >= 0) {
      EXPECT_EQ(virmidi.card, card);
    }
    std::string name = "hw:" + std::to_string(card) + "," + std::to_string(device);
    ASSERT_EQ(snd_rawmidi_open(&rawIn, &rawOut, name.c_str(), SND_RAWMIDI_NONBLOCK), 0) << name;
    // The card hands the raw side what its port receives only once reading
    // has begun.
    readRaw();
    endpoint = endpointOf(virmidi, true);
    ASSERT_NE(endpoint, 0u);
    ASSERT_EQ(endpointOf(virmidi, false), endpoint) << "one port, both ways";
  }

  void TearDown() override {
    if (rawIn) snd_rawmidi_close(rawIn);
    if (rawOut) snd_rawmidi_close(rawOut);
  }

  // Appends what the raw side has received so far.
  void readRaw() {
    std::uint8_t buffer[512];
    for (;;) {
      ssize_t n = snd_rawmidi_read(rawIn, buffer, sizeof buffer);
      if (n <= 0) return;
      rawReceived.insert(rawReceived.end(), buffer, buffer + n);
    }
  }
  bool waitForRaw(std::size_t count) {
    return waitFor([&] {
      readRaw();
      return rawReceived.size() >= count;
    });
  }
  bool writeRaw(const Bytes& bytes) {
    std::size_t done = 0;
    bool ok = waitFor([&] {
      ssize_t n = snd_rawmidi_write(rawOut, bytes.data() + done, bytes.size() - done);
      if (n > 0) done += static_cast<std::size_t>(n);
      return done == bytes.size();
    });
    // Hands the bytes on now; arrival is waited for by the caller.
    snd_rawmidi_drain(rawOut);
    return ok;
  }

  SequencerPort virmidi;
  snd_rawmidi_t* rawIn = nullptr;
  snd_rawmidi_t* rawOut = nullptr;
  Bytes rawReceived;
  MidiEndpointRef endpoint = 0;
};

TEST_F(AlsaKernelPortTest, SendReachesTheRawSideOnlyThroughTheSubscription) {
  EXPECT_EQ(sendBytes(endpoint, noteOn), kMidiNoConnection) << "the card would drop it: refused instead";

  ASSERT_EQ(system.portConnectDestination(output, endpoint), noErr);
  const Bytes longest = sysExOf(256);
  ASSERT_EQ(sendBytes(endpoint, noteOn), noErr);
  ASSERT_EQ(sendBytes(endpoint, longest), noErr);
  Bytes expected = noteOn;
  expected.insert(expected.end(), longest.begin(), longest.end());
  ASSERT_TRUE(waitForRaw(expected.size())) << "got " << rawReceived.size() << " bytes";
  EXPECT_EQ(rawReceived, expected);

  ASSERT_EQ(system.portDisconnectDestination(output, endpoint), noErr);
  EXPECT_EQ(sendBytes(endpoint, noteOn), kMidiNoConnection);
  ASSERT_EQ(system.portConnectDestination(output, endpoint), noErr) << "connects again";
  ASSERT_EQ(sendBytes(endpoint, identityRequest), noErr);
  ASSERT_TRUE(waitForRaw(expected.size() + identityRequest.size()));
  EXPECT_EQ(Bytes(rawReceived.end() - static_cast<long>(identityRequest.size()), rawReceived.end()), identityRequest);
}

TEST_F(AlsaKernelPortTest, SysExFromTheRawSideArrivesInTheKernelsPiecesInOrderFromItsSource) {
  auto cell = std::make_shared<const std::uint32_t>(endpoint);
  ASSERT_EQ(system.portConnectSource(input, endpoint, cell), noErr);

  const Bytes message = sysExOf(300);
  ASSERT_TRUE(writeRaw(message));
  ASSERT_TRUE(waitFor([&] { return joined().size() >= message.size(); })) << "got " << joined().size() << " bytes";

  auto packets = recorder->packets();
  EXPECT_EQ(joined(), message);
  for (const auto& p : packets) {
    EXPECT_EQ(p.connRef, cell);
    EXPECT_FALSE(p.bytes.empty());
  }
  RecordProperty("pieces", static_cast<int>(packets.size()));

  // A message after it is its own packet.
  ASSERT_TRUE(writeRaw(noteOn));
  ASSERT_TRUE(waitFor([&] { return recorder->packets().size() > packets.size(); }));
  EXPECT_EQ(recorder->packets().back().bytes, noteOn);
}

TEST_F(AlsaKernelPortTest, DataIsDroppedAfterTheAppDisconnectsEvenIfAnotherProgramConnectsIt) {
  ASSERT_EQ(system.portConnectSource(input, endpoint, std::make_shared<const std::uint32_t>(endpoint)), noErr);
  ASSERT_EQ(system.portDisconnectSource(input, endpoint), noErr);

  // A patchbay connects the card to the app's input; then an observer
  // subscribes too, and so gets the card's events after the app.
  auto app = findSequencerPort(appClientName, appInputPortName);
  ASSERT_TRUE(app);
  std::mutex mutex;
  Bytes observed;
  auto observer = AlsaSequencer::open("Observer", [&](const AlsaSequencer::Input& in) {
    if (in.kind != AlsaSequencer::Input::Kind::data) return;
    std::lock_guard lock(mutex);
    observed.insert(observed.end(), in.bytes.begin(), in.bytes.end());
  });
  ASSERT_TRUE(observer);
  snd_seq_port_subscribe_t* subscription;
  snd_seq_port_subscribe_alloca(&subscription);
  snd_seq_addr_t sender{static_cast<unsigned char>(virmidi.client), static_cast<unsigned char>(virmidi.port)};
  snd_seq_addr_t dest{static_cast<unsigned char>(app->client), static_cast<unsigned char>(app->port)};
  snd_seq_port_subscribe_set_sender(subscription, &sender);
  snd_seq_port_subscribe_set_dest(subscription, &dest);
  ASSERT_EQ(snd_seq_subscribe_port(observer->handle(), subscription), 0);
  int watch = observer->createPort("watch", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE, 0);
  ASSERT_EQ(snd_seq_connect_from(observer->handle(), watch, virmidi.client, virmidi.port), 0);
  auto announced = [&](std::size_t count) {
    return waitFor([&] {
      scheduler.runUntilIdle();
      return recorder->count(MidiNotificationId::objectAdded) >= count;
    });
  };
  ASSERT_TRUE(announced(1)) << "the watch port";

  const Bytes keyboard{0x90, 0x40, 0x7F};
  ASSERT_TRUE(writeRaw(keyboard));
  ASSERT_TRUE(waitFor([&] {
    std::lock_guard lock(mutex);
    return observed.size() >= keyboard.size();
  }));
  // The note is in the app's queue now; a port's start announced after it
  // is read after it.
  int marker = observer->createPort("marker", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ, 0);
  ASSERT_TRUE(announced(2)) << "the marker port";
  observer->deletePort(marker);
  EXPECT_TRUE(recorder->packets().empty()) << "the patchbay's note reached the app";
}

// A card's real port and the device on its other end.
class AlsaHardwarePortTest : public AlsaAppTest {
protected:
  void SetUp() override {
    AlsaAppTest::SetUp();
    if (HasFatalFailure()) return;
    auto ports = sequencerPorts();
    std::vector<SequencerPort> candidates;
    if (const char* chosen = std::getenv("MIXCONTROL_TEST_HW_PORT"); chosen && *chosen) {
      int c = -1, p = -1;
      ASSERT_EQ(std::sscanf(chosen, "%d:%d", &c, &p), 2) << "MIXCONTROL_TEST_HW_PORT is client:port, not " << chosen;
      for (const auto& port : ports) {
        if (port.client == c && port.port == p) candidates.push_back(port);
      }
      ASSERT_EQ(candidates.size(), 1u) << "no port " << chosen << "; ports:" << describe(ports);
    } else {
      for (const auto& port : ports) {
        if (!port.kernelClient || (port.capabilities & bothWays) != bothWays) continue;
        if (startsWith(port.clientName, "Virtual Raw MIDI") || startsWith(port.clientName, "Midi Through")) continue;
        candidates.push_back(port);
      }
      ASSERT_EQ(candidates.size(), 1u) << "not one card port to choose; set MIXCONTROL_TEST_HW_PORT=client:port;"
                                       << " ports:" << describe(ports);
    }
    hardware = candidates[0];
    endpoint = endpointOf(hardware, true);
    ASSERT_NE(endpoint, 0u) << hardware.clientName << " / " << hardware.portName << " is no source";
    ASSERT_EQ(endpointOf(hardware, false), endpoint) << "no destination";
  }

  SequencerPort hardware;
  MidiEndpointRef endpoint = 0;
};

TEST_F(AlsaHardwarePortTest, SysExArrivesWholeFromTheConnectedSource) {
  auto cell = std::make_shared<const std::uint32_t>(endpoint);
  ASSERT_EQ(system.portConnectSource(input, endpoint, cell), noErr);

  Bytes expected(300, 0x22);
  expected.front() = 0xF0;
  expected.back() = 0xF7;
  // The connection may begin in the middle of a message: the first whole
  // one starts at the first F0.
  auto firstWhole = [&]() -> std::optional<Bytes> {
    Bytes all = joined();
    auto start = std::find(all.begin(), all.end(), std::uint8_t{0xF0});
    auto end = std::find(start, all.end(), std::uint8_t{0xF7});
    if (end == all.end()) return std::nullopt;
    return Bytes(start, end + 1);
  };
  ASSERT_TRUE(waitFor([&] { return firstWhole().has_value(); }, 5s))
      << "no whole message in 5 s; got " << joined().size() << " bytes";
  EXPECT_EQ(*firstWhole(), expected);
  auto packets = recorder->packets();
  for (const auto& p : packets) EXPECT_EQ(p.connRef, cell);
  RecordProperty("pieces", static_cast<int>(packets.size()));
}

TEST_F(AlsaHardwarePortTest, IdentityRequestIsAcceptedThroughTheSubscription) {
  EXPECT_EQ(sendBytes(endpoint, identityRequest), kMidiNoConnection) << "without the subscription the card refuses";
  ASSERT_EQ(system.portConnectDestination(output, endpoint), noErr);
  EXPECT_EQ(sendBytes(endpoint, identityRequest), noErr);
  EXPECT_EQ(system.portDisconnectDestination(output, endpoint), noErr);
}

}  // namespace
}  // namespace mix::test
