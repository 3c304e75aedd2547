// What the ALSA layer does beyond the contract: a connect that meets a
// reset of the device (its port exiting and coming back at its address
// between the reference's check and the subscription) is refused and
// leaves no subscription behind.

#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <optional>
#include <string>

#include "alsa_system/sequencer_listing.h"
#include "midi_plugin/midi_system_contract.h"
#include "plugins/device_link/system/alsa/alsa_midi_system.h"
#include "plugins/device_link/system/alsa/alsa_sequencer.h"
#include "runtime/scheduling/virtual_scheduler.h"
#include "support/real_server_wait.h"

namespace mix::test {
namespace {

constexpr const char* resetPeerName = "ResetPeer";

struct ResetCase {
  const char* name;
  bool source;  // the peer's port is a source of the app's; else a destination
};

void PrintTo(const ResetCase& c, std::ostream* out) { *out << c.name; }

class AlsaMidiSystemResetTest : public ::testing::TestWithParam<ResetCase> {
protected:
  void SetUp() override {
    ASSERT_TRUE(AlsaSequencer::available()) << "the ALSA sequencer does not open (is /dev/snd/seq there?)";
    peer = AlsaSequencer::open(resetPeerName, [](const AlsaSequencer::Input&) {});
    ASSERT_TRUE(peer);
    portNumber = createPeerPort(-1);
    ASSERT_GE(portNumber, 0);
    system = std::make_unique<AlsaMidiSystem>([this](MidiEndpointRef) {
      if (resetPending) resetDevice();
    });
    ASSERT_EQ(system->clientCreate(appClientName, [](const MidiSetupNotification&) {}, client), noErr);
    ASSERT_EQ(system->inputPortCreate(
                  client, appInputPortName, [](const MidiPacketList&, const MidiConnectionRef&) {}, input),
              noErr);
    ASSERT_EQ(system->outputPortCreate(client, appOutputPortName, output), noErr);
    ASSERT_TRUE(waitFor([&] { return (endpoint = peerEndpoint()) != 0; }));
  }

  void TearDown() override {
    // The layer first: its receive thread stops before the peer goes.
    system.reset();
    peer.reset();
  }

  int createPeerPort(int number) {
    snd_seq_port_info_t* info;
    snd_seq_port_info_alloca(&info);
    snd_seq_port_info_set_name(info, "Reset port");
    snd_seq_port_info_set_capability(info, GetParam().source ? SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ
                                                             : SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE);
    snd_seq_port_info_set_type(info, SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    if (number >= 0) {
      snd_seq_port_info_set_port(info, number);
      snd_seq_port_info_set_port_specified(info, 1);
    }
    int result = snd_seq_create_port(peer->handle(), info);
    return result < 0 ? result : snd_seq_port_info_get_port(info);
  }

  // The layer's endpoint for the peer's port, or 0.
  MidiEndpointRef peerEndpoint() {
    const bool source = GetParam().source;
    std::size_t count = source ? system->numberOfSources() : system->numberOfDestinations();
    for (std::size_t i = 0; i < count; ++i) {
      MidiEndpointRef ref = source ? system->source(i) : system->destination(i);
      std::string model;
      if (system->stringProperty(ref, MidiProperty::model, model) == noErr && model == resetPeerName) return ref;
    }
    return 0;
  }

  // The port goes and comes back at its address, and the layer has read
  // both announcements before the subscription is made: the reference it
  // checked names the port that went.
  void resetDevice() {
    resetPending = false;
    resetDone = snd_seq_delete_port(peer->handle(), portNumber) == 0 && createPeerPort(portNumber) == portNumber &&
                waitFor([&] {
                  MidiEndpointRef now = peerEndpoint();
                  return now != 0 && now != endpoint;
                });
  }

  // Whether the kernel holds a subscription between the app's port and the
  // peer's, in the direction of the case.
  bool kernelSubscribed() {
    auto app = findSequencerPort(appClientName, GetParam().source ? appInputPortName : appOutputPortName);
    if (!app) {
      ADD_FAILURE() << "the app's port is not listed";
      return false;
    }
    snd_seq_addr_t peerAddress{static_cast<unsigned char>(peer->clientId()), static_cast<unsigned char>(portNumber)};
    snd_seq_addr_t appAddress{static_cast<unsigned char>(app->client), static_cast<unsigned char>(app->port)};
    snd_seq_port_subscribe_t* subscription;
    snd_seq_port_subscribe_alloca(&subscription);
    snd_seq_port_subscribe_set_sender(subscription, GetParam().source ? &peerAddress : &appAddress);
    snd_seq_port_subscribe_set_dest(subscription, GetParam().source ? &appAddress : &peerAddress);
    return snd_seq_get_port_subscription(peer->handle(), subscription) == 0;
  }

  MidiStatus connect(MidiEndpointRef ref) {
    return GetParam().source ? system->portConnectSource(input, ref, std::make_shared<const std::uint32_t>(1))
                             : system->portConnectDestination(output, ref);
  }

  // The loop the layer posts its notifications to.
  VirtualScheduler scheduler;
  std::unique_ptr<AlsaSequencer> peer;
  int portNumber = -1;
  std::unique_ptr<AlsaMidiSystem> system;
  MidiClientRef client = 0;
  MidiPortRef input = 0;
  MidiPortRef output = 0;
  MidiEndpointRef endpoint = 0;
  bool resetPending = false;
  bool resetDone = false;
};

TEST_P(AlsaMidiSystemResetTest, AConnectThatMeetsAResetIsRefusedAndLeavesNoSubscription) {
  resetPending = true;
  EXPECT_EQ(connect(endpoint), kMidiUnknownEndpoint);
  ASSERT_TRUE(resetDone) << "the port did not come back under a new endpoint";
  EXPECT_FALSE(kernelSubscribed()) << "the refused connect left its subscription to the port that came back";

  // The port that came back connects as any other.
  MidiEndpointRef current = peerEndpoint();
  ASSERT_NE(current, 0u);
  EXPECT_EQ(connect(current), noErr);
  EXPECT_TRUE(kernelSubscribed());
}

INSTANTIATE_TEST_SUITE_P(Directions, AlsaMidiSystemResetTest,
                         ::testing::Values(ResetCase{"Source", true}, ResetCase{"Destination", false}),
                         [](const ::testing::TestParamInfo<ResetCase>& c) { return c.param.name; });

}  // namespace
}  // namespace mix::test
