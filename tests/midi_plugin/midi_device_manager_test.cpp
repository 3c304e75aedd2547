/*
 * Drives a MIDIDeviceManager over an in-memory MIDI system and checks the traffic both ways. Calls
 * on the manager are compared with what the system recorded and answered, while packets and
 * notifications raised by the system are compared with what two recording delegates received.
 * Failures are injected by setting a status on the system before the call that should meet it.
 * Most tests share one fixture; those about creation, teardown and listing build their own system
 * and manager, because they need to control when the manager is made or destroyed, or a fresh set
 * of endpoints.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "midi_plugin/recording_delegates.h"
#include "plugins/device_link/midi_device_manager.h"
#include "support/midi/in_memory_midi_system.h"

namespace mix::device_link {
namespace {

using mix::test::InMemoryMidiSystem;

using test::RecordingMessageDelegate;
using test::RecordingNotificationDelegate;
using Direction = MIDIDeviceManager::Direction;
using Received = RecordingMessageDelegate::Received;

class MIDIDeviceManagerTest : public ::testing::Test {
protected:
  // The body runs after all the members are initialized, so the delegates exist here although they
  // are declared after the manager.
  MIDIDeviceManagerTest() {
    manager.setMidiMessageDelegate(messages);
    manager.setMidiNotificationDelegate(notifications);
  }

  // Must stay declared before the manager: members are initialized in declaration order, and the
  // manager is built from this pointer.
  std::shared_ptr<InMemoryMidiSystem> system = std::make_shared<InMemoryMidiSystem>();
  MIDIDeviceManager manager{system};
  // The fixture has to own this recorder, because the manager's weak hold would not keep it alive.
  std::shared_ptr<RecordingMessageDelegate> messages = std::make_shared<RecordingMessageDelegate>();
  std::shared_ptr<RecordingNotificationDelegate> notifications = std::make_shared<RecordingNotificationDelegate>();
};

TEST_F(MIDIDeviceManagerTest, OpensTheClientAndBothPortsUnderTheProgramsNames) {
  EXPECT_EQ(system->clientName(), "AppMidiClient");
  EXPECT_NE(manager.midiClientRef(), 0u);
  EXPECT_EQ(system->portName(manager.inputPortRef()), "AppMidiInputPort");
  EXPECT_EQ(system->portName(manager.outputPortRef()), "AppMidiOutputPort");
}

// The failure is set before the manager is built, since the constructor is what opens the client,
// then the input port, then the output port. The first step that fails ends the sequence: without
// a client all three references are 0, and without an input port only the client's is set.
TEST(MIDIDeviceManagerCreationTest, AFailedStepLeavesTheLaterReferencesAtZero) {
  auto noClient = std::make_shared<InMemoryMidiSystem>();
  noClient->failures().clientCreate = kMidiServerStartErr;
  MIDIDeviceManager withoutClient(noClient);
  EXPECT_EQ(withoutClient.midiClientRef(), 0u);
  EXPECT_EQ(withoutClient.inputPortRef(), 0u);
  EXPECT_EQ(withoutClient.outputPortRef(), 0u);

  auto noInput = std::make_shared<InMemoryMidiSystem>();
  noInput->failures().inputPortCreate = kMidiNotPermitted;
  MIDIDeviceManager withoutInput(noInput);
  EXPECT_NE(withoutInput.midiClientRef(), 0u);
  EXPECT_EQ(withoutInput.inputPortRef(), 0u);
  EXPECT_EQ(withoutInput.outputPortRef(), 0u) << "no output port after a failed input port";
  // The zero references still go to the system, whose answer decides.
  auto source = noInput->addSource("KR-7", "MIDI 2");
  EXPECT_FALSE(withoutInput.connect(source, Direction::input));
  EXPECT_FALSE(withoutInput.send(noInput->addDestination("KR-7", "MIDI 2"), {0xF0, 0xF7}));
}

TEST(MIDIDeviceManagerTeardownTest, DisposesInputPortThenOutputPortThenClient) {
  auto system = std::make_shared<InMemoryMidiSystem>();
  MidiPortRef input = 0, output = 0;
  {
    // The inner scope destroys the manager while the system lives on to be asked. The port
    // references are copied out first, because the manager can't be asked for them afterwards.
    MIDIDeviceManager manager(system);
    input = manager.inputPortRef();
    output = manager.outputPortRef();
  }
  EXPECT_EQ(system->disposedPorts(), (std::vector<MidiPortRef>{input, output}));
  EXPECT_TRUE(system->clientDisposed());
}

// One message is split over three packets here, from 0xF0 to 0xF7. The manager does not join them:
// three packets make three calls, each with the source that was given to connect.
TEST_F(MIDIDeviceManagerTest, HandsEachPacketOfAListToTheDelegateInOrderWithTheSourceOfItsConnection) {
  auto source = system->addSource("KR-7", "Mix Control");
  ASSERT_TRUE(manager.connect(source, Direction::input));
  MidiPacketList list;
  list.add(0, Bytes{0xF0, 0x52, 0x00});
  list.add(0, Bytes{0x00, 0x31, 0x0B});
  list.add(0, Bytes{0xF7});

  system->deliverFrom(source, list);

  EXPECT_EQ(messages->received(),
            (std::vector<Received>{{source, {0xF0, 0x52, 0x00}}, {source, {0x00, 0x31, 0x0B}}, {source, {0xF7}}}));
}

TEST_F(MIDIDeviceManagerTest, DeliversLongAndEmptyPacketsWhole) {
  // 300 bytes is more than the 256 that send accepts, so that limit does not apply to input. The
  // modulo keeps each byte below 0x80, the range of MIDI data bytes.
  Bytes big(300);
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i % 128);
  MidiPacketList list;
  list.add(0, big);
  list.add(0, Bytes{});
  // No connection is made first: the source reported is simply the value in the cell delivered
  // with the list, here 42. The empty packet still gives a call of its own.
  system->deliver(list, std::make_shared<const std::uint32_t>(42u));

  EXPECT_EQ(messages->received(), (std::vector<Received>{{42u, big}, {42u, {}}}));
}

TEST_F(MIDIDeviceManagerTest, APacketListWithoutConnectionReferenceComesFromSourceZero) {
  system->deliver(MidiPacketList::single(Bytes{0xFE}), nullptr);
  EXPECT_EQ(messages->received(), (std::vector<Received>{{0u, {0xFE}}}));
}

TEST_F(MIDIDeviceManagerTest, DropsPacketsWhileThereIsNoDelegate) {
  // Three situations in turn: the delegate cleared, the delegate set but since destroyed, and a
  // list with no packets. The fixture's recorder was replaced by the first call, so it must stay
  // empty throughout.
  manager.setMidiMessageDelegate({});
  system->deliver(MidiPacketList::single(Bytes{0xFE}), nullptr);

  auto gone = std::make_shared<RecordingMessageDelegate>();
  manager.setMidiMessageDelegate(gone);
  gone.reset();  // the manager holds it only weakly
  system->deliver(MidiPacketList::single(Bytes{0xFE}), nullptr);
  system->deliver(MidiPacketList(), nullptr);

  EXPECT_TRUE(messages->received().empty());
  EXPECT_EQ(manager.midiMessageDelegate(), nullptr);
}

TEST_F(MIDIDeviceManagerTest, EachConnectHandsTheSystemAFreshCellHoldingTheSource) {
  auto source = system->addSource("KR-7", "Mix Control");
  ASSERT_TRUE(manager.connect(source, Direction::input));
  // Holding on to the first cell matters for the address comparison below: while it is alive, a
  // second allocation can't land on the same address.
  auto first = system->connectionOf(source);
  ASSERT_TRUE(manager.connect(source, Direction::input));
  auto second = system->connectionOf(source);

  ASSERT_TRUE(first && second);
  EXPECT_EQ(*first, source);
  EXPECT_EQ(*second, source);
  EXPECT_NE(first.get(), second.get());
  ASSERT_EQ(system->connects().size(), 2u);
  EXPECT_EQ(system->connects()[0].port, manager.inputPortRef());
}

TEST_F(MIDIDeviceManagerTest, ConnectAndDisconnectFollowTheSystemsAnswerForSources) {
  auto source = system->addSource("KR-7", "Mix Control");
  EXPECT_TRUE(manager.connect(source, Direction::input));
  EXPECT_TRUE(manager.disconnect(source, Direction::input));
  EXPECT_FALSE(manager.disconnect(source, Direction::input)) << "no longer connected";
  EXPECT_FALSE(manager.connect(9999, Direction::input)) << "no such endpoint";

  // Takes effect from here on, so the same source that connected above is now refused.
  system->failures().connect = kMidiNotPermitted;
  EXPECT_FALSE(manager.connect(source, Direction::input));
}

TEST_F(MIDIDeviceManagerTest, ConnectAndDisconnectFollowTheSystemsAnswerForDestinationsOnTheOutputPort) {
  auto destination = system->addDestination("KR-7", "Mix Control");
  EXPECT_TRUE(manager.connect(destination, Direction::output));
  EXPECT_TRUE(system->destinationConnected(destination));
  EXPECT_TRUE(manager.disconnect(destination, Direction::output));
  EXPECT_FALSE(system->destinationConnected(destination));
  EXPECT_FALSE(manager.disconnect(destination, Direction::output)) << "no longer connected";
  EXPECT_FALSE(manager.connect(12345, Direction::output)) << "no such destination";
  EXPECT_FALSE(manager.connect(system->addSource("KR-7", "Mix Control"), Direction::output))
      << "a source is no destination";

  // The system logs refused attempts too. The three connects are the good one, 12345 and the
  // source; the two disconnects are the good one and its repeat. These counts are taken before the
  // injected failure below, which would add to them.
  ASSERT_EQ(system->destinationConnects().size(), 3u);
  EXPECT_EQ(system->destinationConnects()[0].port, manager.outputPortRef());
  EXPECT_EQ(system->destinationConnects()[0].destination, destination);
  ASSERT_EQ(system->destinationDisconnects().size(), 2u);
  EXPECT_EQ(system->destinationDisconnects()[0].port, manager.outputPortRef());
  EXPECT_TRUE(system->connects().empty()) << "the input port is not involved";

  system->failures().connectDestination = kMidiNotPermitted;
  EXPECT_FALSE(manager.connect(destination, Direction::output));
}

TEST_F(MIDIDeviceManagerTest, SendsOnePacketOnTheOutputPort) {
  auto destination = system->addDestination("KR-7", "Mix Control");
  Bytes identityRequest{0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7};
  EXPECT_TRUE(manager.send(destination, identityRequest));
  // Exactly 256 bytes, the longest message that still goes out; the next test tries 257.
  EXPECT_TRUE(manager.send(destination, Bytes(256, 0x00)));

  auto sends = system->sends();
  ASSERT_EQ(sends.size(), 2u);
  EXPECT_EQ(sends[0].port, manager.outputPortRef());
  EXPECT_EQ(sends[0].destination, destination);
  // The whole message travels as a single packet, also at the full 256 bytes.
  EXPECT_EQ(sends[0].packets, (std::vector<Bytes>{identityRequest}));
  EXPECT_EQ(sends[1].packets, (std::vector<Bytes>{Bytes(256, 0x00)}));
}

TEST_F(MIDIDeviceManagerTest, RefusesAMessageLongerThanOnePacketWithoutAskingTheSystem) {
  auto destination = system->addDestination("KR-7", "Mix Control");
  EXPECT_FALSE(manager.send(destination, Bytes(257, 0x00)));
  // An empty log shows that the manager turned the message down by its length alone, before any
  // call to the system. The destination exists, so it can't be the reason.
  EXPECT_TRUE(system->sends().empty());
}

TEST_F(MIDIDeviceManagerTest, ASendFollowsTheSystemsAnswer) {
  EXPECT_FALSE(manager.send(777, {0xF0, 0xF7})) << "unknown destination";
  auto destination = system->addDestination("KR-7", "Mix Control");
  system->failures().send = kMidiMessageSendErr;
  EXPECT_FALSE(manager.send(destination, {0xF0, 0xF7}));
}

// Missing and empty are separate cases for both properties: nullopt means the endpoint lacks the
// property, "" that it has one without text.
struct ListingCase {
  const char* what;
  std::optional<std::string> model;
  std::optional<std::string> name;
  std::optional<std::string> listedAs;  // none: left out
};

class MIDIDeviceManagerListingTest : public ::testing::TestWithParam<ListingCase> {};

// Runs each case once per direction on a fresh system. The endpoint under test sits between two
// that are listed, which shows that leaving it out neither ends the listing nor disturbs the order
// of its neighbours.
TEST_P(MIDIDeviceManagerListingTest, ListsAnEndpointAsModelBlankNameOnlyWhenItHasAModel) {
  const auto& c = GetParam();
  for (Direction direction : {Direction::input, Direction::output}) {
    auto system = std::make_shared<InMemoryMidiSystem>();
    MIDIDeviceManager manager(system);
    auto add = [&](std::optional<std::string> model, std::optional<std::string> name) {
      return direction == Direction::input ? system->addSource(model, name) : system->addDestination(model, name);
    };
    auto before = add("Other", "Port");
    auto endpoint = add(c.model, c.name);
    auto after = add("Last", "One");
    // The other direction's endpoints stay out of the list.
    if (direction == Direction::input) system->addDestination("KR-7", "Mix Control");
    else system->addSource("KR-7", "Mix Control");

    std::vector<MIDIDevice> expected{{"Other Port", before}};
    if (c.listedAs) expected.push_back({*c.listedAs, endpoint});
    expected.push_back({"Last One", after});
    EXPECT_EQ(manager.findMIDIDevices(direction), expected) << c.what;
  }
}

// Only the model decides whether an endpoint is listed. A missing or empty name still leaves the
// joining blank, so "KR-7" is listed as "KR-7 " with the space at its end.
INSTANTIATE_TEST_SUITE_P(
    Cases, MIDIDeviceManagerListingTest,
    ::testing::Values(ListingCase{"model and name", "A", "B", "A B"},
                      ListingCase{"model without name", "KR-7", std::nullopt, "KR-7 "},
                      ListingCase{"model with empty name", "KR-7", "", "KR-7 "},
                      ListingCase{"missing model", std::nullopt, "Mix Control", std::nullopt},
                      ListingCase{"empty model", "", "Mix Control", std::nullopt},
                      ListingCase{"neither", std::nullopt, std::nullopt, std::nullopt}));

// An event of nullopt means that the notification delegate must hear nothing.
struct NotificationCase {
  MidiNotificationId id;
  std::optional<MIDINotificationEvent> event;
};

// Takes the wired system, manager and delegates from the fixture and adds only the parameter,
// which is why it uses WithParamInterface and not TestWithParam, whose second Test base would
// clash.
class MIDIDeviceManagerNotificationTest : public MIDIDeviceManagerTest,
                                          public ::testing::WithParamInterface<NotificationCase> {};

TEST_P(MIDIDeviceManagerNotificationTest, ForwardsOnlyObjectsAddedAndRemoved) {
  system->notify(GetParam().id);
  std::vector<MIDINotificationEvent> expected;
  if (GetParam().event) expected.push_back(*GetParam().event);
  EXPECT_EQ(notifications->events(), expected);
}

// Besides the two forwarded ids, the cases cover ids the manager must keep from this delegate, and
// a number cast to the enum that matches none of those listed. inputLost is among them because it
// goes to the message delegate, as the next test shows.
INSTANTIATE_TEST_SUITE_P(
    Cases, MIDIDeviceManagerNotificationTest,
    ::testing::Values(NotificationCase{MidiNotificationId::objectAdded, MIDINotificationEvent::objectAdded},
                      NotificationCase{MidiNotificationId::objectRemoved, MIDINotificationEvent::objectRemoved},
                      NotificationCase{MidiNotificationId::setupChanged, std::nullopt},
                      NotificationCase{MidiNotificationId::propertyChanged, std::nullopt},
                      NotificationCase{MidiNotificationId::thruConnectionsChanged, std::nullopt},
                      NotificationCase{MidiNotificationId::serialPortOwnerChanged, std::nullopt},
                      NotificationCase{MidiNotificationId::ioError, std::nullopt},
                      NotificationCase{MidiNotificationId::inputLost, std::nullopt},
                      NotificationCase{static_cast<MidiNotificationId>(99), std::nullopt}));

// Lost input is news for whoever receives the packets, with its count.
TEST_F(MIDIDeviceManagerTest, HandsALossOfInputToTheMessageDelegateWithItsCount) {
  system->notify(MidiNotificationId::inputLost, 37);
  // Without a count the loss is still reported, as 0, so the delegate learns of it either way.
  system->notify(MidiNotificationId::inputLost);
  EXPECT_EQ(messages->lost(), (std::vector<std::uint64_t>{37, 0}));
  manager.setMidiMessageDelegate({});
  system->notify(MidiNotificationId::inputLost, 5);
  // Still the two entries from before: the count of 5 went to no one once the delegate was
  // cleared.
  EXPECT_EQ(messages->lost().size(), 2u) << "nobody to tell";
}

TEST_F(MIDIDeviceManagerTest, DropsNotificationsWhileThereIsNoDelegate) {
  // The fixture still owns the recorder, so its empty list can be read after the manager has let
  // go of it.
  manager.setMidiNotificationDelegate({});
  system->notify(MidiNotificationId::objectAdded);
  EXPECT_TRUE(notifications->events().empty());
}

}  // namespace
}  // namespace mix::device_link
