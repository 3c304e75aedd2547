// The OSC server on a loopback socket, in front of the app's services with
// a scripted interface behind them, on virtual time: the loop's scheduler
// watches the socket, and a plain UDP socket of the test's own is the
// control surface.
#include "launcher/osc/osc_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTemporaryDir>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app_core/models/parameter_change.h"
#include "app_core/providers/history/undo_history_service.h"
#include "app_core/providers/osc/osc_status_service.h"
#include "app_core/providers/parameter/parameter_service.h"
#include "app_core/providers/preferences/preferences_service.h"
#include "launcher/osc/osc_codec.h"
#include "launcher/remote_control.h"
#include "support/device_messages.h"
#include "support/service_graph.h"

namespace mix {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// changesSent() compares whole messages with this one, so a message that differs from it in a
// single byte counts as a change.
const std::vector<int> keepAlive = {0xF0, 0x52, 0x00, 0x00, 0x31, 0x0B, 0xF7};

// The bytes a test expects come from the app's own encoder, so a comparison shows which change was
// sent and not how it is encoded. ChannelSettingData takes the value before the channel, the
// reverse of the arguments here.
std::vector<int> channelChange(Parameter p, int channel, int value) {
  return buildParameterChange(ParameterChange{p, ChannelSettingData{value, channel}});
}
std::vector<int> commonChange(Parameter p, int value) {
  return buildParameterChange(ParameterChange{p, CommonSettingData{value}});
}

// A control surface: a UDP socket on the loopback that sends to the server
// and reads what comes back, without waiting.
class Surface {
public:
  // SOCK_NONBLOCK is what lets received() end: with nothing queued recv returns -1 at once, where
  // a blocking socket would hang the test.
  Surface() {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // The zeroed address leaves port 0, so the kernel picks a free port and each Surface has an
    // address of its own for the server to answer.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  }
  ~Surface() { ::close(fd_); }

  // The port is in host order. A failed ASSERT leaves only this function, so the test goes on and
  // fails again where it looks for the answer.
  void send(int port, const std::vector<std::uint8_t>& bytes) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(port));
    // A datagram goes out whole or not at all, so any count other than the full size is a failure.
    ASSERT_EQ(::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to),
              static_cast<ssize_t>(bytes.size()));
  }
  void send(int port, const OscMessage& m) { send(port, osc_codec::write(m)); }

  // What has come so far.
  std::vector<OscMessage> received() {
    std::vector<OscMessage> all;
    // Larger than any UDP payload over IPv4 (65507 bytes), so no datagram is cut short by the
    // buffer.
    std::vector<std::uint8_t> buffer(65536);
    for (;;) {
      const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
      // An empty queue ends the loop here. A datagram of no bytes gives 0, not -1, and still goes
      // to the decoder.
      if (n < 0) return all;
      // The span covers just the n bytes of this datagram, because the buffer still holds the tail
      // of a longer one read before it.
      auto read = osc_codec::read(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)));
      EXPECT_TRUE(read.ok());
      if (read.ok()) all.insert(all.end(), read.value().begin(), read.value().end());
    }
  }

private:
  int fd_ = -1;
};

// A bundle of `messages`, to be applied at once (time tag 1).
std::vector<std::uint8_t> bundleOf(const std::vector<OscMessage>& messages) {
  // Sixteen bytes of header: "#bundle" with its closing zero makes eight, and the time tag is the
  // other eight, high byte first.
  std::vector<std::uint8_t> bundle = {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 1};
  for (const OscMessage& m : messages) {
    const auto bytes = osc_codec::write(m);
    const auto n = static_cast<std::uint32_t>(bytes.size());
    // Each message is preceded by its size as four bytes, high byte first. A set of
    // streamingLevel/0 takes 32 bytes of padded address, 4 of type tags and 4 of value, so 40 is
    // written as 0, 0, 0, 40.
    for (int shift : {24, 16, 8, 0}) bundle.push_back(static_cast<std::uint8_t>(n >> shift));
    bundle.insert(bundle.end(), bytes.begin(), bytes.end());
  }
  return bundle;
}

// Each test gets a listening server and one surface. The link to the interface stays down until a
// test calls connect(), so the answers given without a link can be tested too.
class OscServerTest : public test::ServiceGraphTest {
protected:
  void SetUp() override {
    fake.device = test::FakeInterface::Device{};
    fake.device->firmware = "1.10";
    start(Target::p614);
    // The server is built on this object and takes it by reference, so it has to exist first. The
    // raiser is empty because no message in these tests raises the window.
    remote = std::make_unique<RemoteControl>(Target::p614, QString(), RemoteControl::Raiser{});
    remote->attach(*container);
    osc = std::make_unique<OscServer>(scheduler, Target::p614, *remote);
    osc->attach(*container);
    // Port 0 lets the kernel choose, and the chosen port is read back below, so test programs
    // running side by side don't collide.
    ASSERT_TRUE(osc->listen(OscListenAddress::onLoopback(0)).ok());
    port = osc->port();
    ASSERT_GT(port, 0);
    settle();
  }

  // The reverse of SetUp: the server refers to the remote control, and both are attached to the
  // container, so the container goes last.
  void TearDown() override {
    osc.reset();
    remote.reset();
    container.reset();
  }

  // One virtual second covers noticing the interface and the whole handshake. The handshake's own
  // messages are then forgotten, so that changesSent() starts empty for the test.
  void connect() {
    fake.plugIn();
    scheduler.advanceBy(1s);
    settle();
    ASSERT_EQ(remote->linkState().toStdString(), "ready");
    fake.sent.clear();
  }

  // Sends and lets the loop read it and answer.
  std::vector<OscMessage> ask(const OscMessage& m) {
    // settle() has to come between sending and reading, as the server reads its socket only when
    // the scheduler runs. An empty result means the server had nothing to say, which is how a
    // successful set looks.
    surface.send(port, m);
    settle();
    return surface.received();
  }

  // Advancing the virtual time can make the app send keep-alives, which would otherwise turn up
  // among the expected changes at places that depend on timing.
  std::vector<std::vector<int>> changesSent() const {
    std::vector<std::vector<int>> out;
    for (const auto& sent : fake.sent)
      if (sent != keepAlive) out.push_back(sent);
    return out;
  }

  // Anything but exactly one answer becomes a message whose address matches no expected one, so
  // the test fails on the address. That message has no arguments: check the type tags first or use
  // at(0).
  static OscMessage error(const std::vector<OscMessage>& answers) {
    return answers.size() == 1 ? answers[0] : OscMessage{"(not one answer)", {}};
  }

  std::unique_ptr<RemoteControl> remote;
  std::unique_ptr<OscServer> osc;
  Surface surface;
  int port = 0;
};

TEST_F(OscServerTest, ASetSendsExactlyOneChangeAndAGetAnswersWithTheSettingsAddress) {
  connect();
  EXPECT_TRUE(ask({"/mixcontrol/streamingLevel/1", {std::int32_t{96}}}).empty());
  EXPECT_TRUE(ask({"/mixcontrol/loopbackSw", {std::int32_t{1}}}).empty());
  // The position 0.5 lies at 63.5 on the range from 0 to 127, and 64 is what must be sent.
  EXPECT_TRUE(ask({"/mixcontrol/directMonitorLevel/0/normalized", {0.5f}}).empty());
  EXPECT_EQ(changesSent(), (std::vector<std::vector<int>>{channelChange(Parameter::streamingLevel, 1, 96),
                                                          commonChange(Parameter::loopbackSw, 1),
                                                          channelChange(Parameter::directMonitorLevel, 0, 64)}));
  // The answer's address is the setting's own, without "get", so it reads like any other report of
  // that setting. The value comes alone, with no normalized message beside it.
  EXPECT_THAT(ask({"/mixcontrol/get/streamingLevel/1", {}}),
              ElementsAre(OscMessage{"/mixcontrol/streamingLevel/1", {std::int32_t{96}}}));
  EXPECT_THAT(ask({"/mixcontrol/get/loopbackSw", {}}), ElementsAre(OscMessage{"/mixcontrol/loopbackSw", {std::int32_t{1}}}));
  // The arguments of a status are the link's state, the model and the firmware version, in that
  // order.
  EXPECT_THAT(ask({"/mixcontrol/status", {}}),
              ElementsAre(OscMessage{"/mixcontrol/status", {std::string("ready"), std::string("KR-7"), std::string("1.10")}}));
}

TEST_F(OscServerTest, BadInputIsAnsweredWithAnErrorAndSendsNothing) {
  connect();
  // Each message is paired with a part of the text expected back. The link is up here, so each one
  // is refused for its own fault and not because the interface can't be reached.
  const std::vector<std::pair<OscMessage, std::string>> cases = {
      {{"/mixcontrol/loudness", {std::int32_t{1}}}, "no setting named"},
      {{"/somewhere/else", {}}, "unknown address"},
      {{"/mixcontrol/streamingLevel/1", {0.5f}}, "takes one int"},
      {{"/mixcontrol/streamingLevel/1", {std::int32_t{1}, std::int32_t{2}}}, "not \"ii\""},
      {{"/mixcontrol/streamingLevel/1", {std::int32_t{200}}}, "from 0 to 127"},
      {{"/mixcontrol/headphoneBSelect", {std::int32_t{1}}}, "not a setting of the KR-7"},
      {{"/mixcontrol/preset", {std::string("nowhere")}}, "no preset named"},
  };
  for (const auto& [message, says] : cases) {
    const OscMessage answer = error(ask(message));
    EXPECT_EQ(answer.address, OscServer::errorAddress) << message.address;
    // This has to stop the test: the next line takes the first argument as a string, and there
    // might be none.
    ASSERT_EQ(answer.typeTags(), "s") << message.address;
    EXPECT_THAT(std::get<std::string>(answer.arguments[0]), HasSubstr(says)) << message.address;
  }
  // Not OSC at all.
  surface.send(port, std::vector<std::uint8_t>{'n', 'o', 'p', 'e'});
  settle();
  // Four bytes that form neither a message nor a bundle still get exactly one error, sent to where
  // they came from.
  EXPECT_EQ(error(surface.received()).address, OscServer::errorAddress);
  EXPECT_TRUE(changesSent().empty());
}

TEST_F(OscServerTest, BeforeTheLinkIsInitialisedNothingIsSentAndTheSenderIsTold) {
  // No connect() comes before this, so the message is well formed and the state of the link is the
  // one reason to refuse it.
  const OscMessage answer = error(ask({"/mixcontrol/streamingLevel/1", {std::int32_t{96}}}));
  EXPECT_EQ(answer.address, OscServer::errorAddress);
  EXPECT_THAT(std::get<std::string>(answer.arguments.at(0)), HasSubstr("not initialised (link: disconnected)"));
  // A status needs no link. The firmware version is an empty string until an interface has told
  // it.
  EXPECT_THAT(ask({"/mixcontrol/status", {}}),
              ElementsAre(OscMessage{"/mixcontrol/status", {std::string("disconnected"), std::string("KR-7"), std::string()}}));
  // The raw list is checked here and not changesSent(), so even a keep-alive would fail the test.
  EXPECT_TRUE(fake.sent.empty());
}

// A bundle's changes go out in its order; a malformed one sends nothing of
// it.
TEST_F(OscServerTest, ABundleIsAppliedInOrderAndAMalformedOneNotAtAll) {
  connect();
  // The same setting is set twice on purpose: both values must go out, 10 and then 20, and not
  // just the last.
  const auto bundle = bundleOf({{"/mixcontrol/streamingLevel/0", {std::int32_t{10}}},
                                {"/mixcontrol/streamingLevel/0", {std::int32_t{20}}},
                                {"/mixcontrol/loopbackSw", {std::int32_t{1}}}});
  auto cut = bundle;
  // This takes away the last message's int. Its size still says 32 while 28 bytes are left, and
  // the two messages before it are intact, so a server that applied messages while reading would
  // already have sent them.
  cut.resize(cut.size() - 4);
  surface.send(port, cut);
  settle();
  EXPECT_EQ(error(surface.received()).address, OscServer::errorAddress);
  EXPECT_TRUE(changesSent().empty());
  surface.send(port, bundle);
  settle();
  EXPECT_EQ(changesSent(), (std::vector<std::vector<int>>{channelChange(Parameter::streamingLevel, 0, 10),
                                                          channelChange(Parameter::streamingLevel, 0, 20),
                                                          commonChange(Parameter::loopbackSw, 1)}));
}

// The undo history's moves, as the bus's Undo and Redo make them: a bundle is
// one step, and a move with nothing to move over is answered with why.
TEST_F(OscServerTest, UndoAndRedoMoveOverABundleAsOneStep) {
  connect();
  // A fresh listener is told the current state once the scheduler runs, which is why settle()
  // comes before the return. The subscription ends with the call.
  const auto undoText = [this] {
    std::string text;
    auto sub = read(UndoHistoryService::provider).state().listen([&](const UndoHistoryService::State& s) {
      text = s.undoText;
    });
    settle();
    return text;
  };
  const OscMessage nothing = error(ask({"/mixcontrol/redo", {}}));
  EXPECT_EQ(nothing.address, OscServer::errorAddress);
  EXPECT_THAT(std::get<std::string>(nothing.arguments.at(0)), HasSubstr("nothing to redo"));

  // Known values first, each a step of its own.
  ASSERT_TRUE(ask({"/mixcontrol/streamingLevel/0", {std::int32_t{0}}}).empty());
  ASSERT_TRUE(ask({"/mixcontrol/streamingLevel/1", {std::int32_t{0}}}).empty());
  // Two different settings, so that undoing the bundle as one step has to bring back both of them.
  const auto bundle = bundleOf({{"/mixcontrol/streamingLevel/0", {std::int32_t{10}}},
                                {"/mixcontrol/streamingLevel/1", {std::int32_t{20}}}});
  surface.send(port, bundle);
  settle();
  // Past the burst that would join the bundle to the change before it.
  scheduler.advanceBy(2s);
  settle();
  // The newest step carries the bundle's name, so its two changes were joined with each other and
  // not with the single set before them.
  EXPECT_EQ(undoText(), "OSC bundle");
  fake.sent.clear();

  EXPECT_TRUE(ask({"/mixcontrol/undo", {}}).empty());
  // The restored values get a second of virtual time to go out before they are counted.
  scheduler.advanceBy(1s);
  settle();
  // The old values go out in the bundle's own order, channel 0 and then channel 1, not backwards.
  EXPECT_EQ(changesSent(), (std::vector<std::vector<int>>{channelChange(Parameter::streamingLevel, 0, 0),
                                                          channelChange(Parameter::streamingLevel, 1, 0)}))
      << "both of the bundle's settings, and nothing of the changes before it";

  fake.sent.clear();
  EXPECT_TRUE(ask({"/mixcontrol/redo", {}}).empty());
  scheduler.advanceBy(1s);
  settle();
  EXPECT_EQ(changesSent(), (std::vector<std::vector<int>>{channelChange(Parameter::streamingLevel, 0, 10),
                                                          channelChange(Parameter::streamingLevel, 1, 20)}));
}

// Every change, from the interface's front panel, the screen or OSC, goes
// to each subscriber as its address with the value and the fader's
// position; a subscription not renewed within a minute ends.
TEST_F(OscServerTest, ASubscriberHearsEveryChangeFromAnySideUntilItsSubscriptionExpires) {
  connect();
  // The answer to a subscription is the current status, so a surface knows at once where the link
  // stands. Reading it here keeps it out of the list checked later.
  EXPECT_THAT(ask({"/mixcontrol/subscribe", {}}),
              ElementsAre(OscMessage{"/mixcontrol/status", {std::string("ready"), std::string("KR-7"), std::string("1.10")}}));
  fake.deliver(channelChange(Parameter::streamingLevel, 1, 80));
  settle();
  // A change made inside the app, as a control on the screen would make it.
  read(ParameterService::provider).updateCommonSetting(CommonSetting::musicStreamingSw, 1);
  settle();
  surface.send(port, OscMessage{"/mixcontrol/magnification/0", {std::int32_t{3}}});
  settle();
  // The same value again is no change.
  fake.deliver(channelChange(Parameter::streamingLevel, 1, 80));
  settle();
  // Three changes give six messages, each value followed by its normalized twin. The surface also
  // hears the change it sent itself, and the repeated 80 adds nothing.
  EXPECT_THAT(surface.received(),
              ElementsAre(OscMessage{"/mixcontrol/streamingLevel/1", {std::int32_t{80}}},
                          OscMessage{"/mixcontrol/streamingLevel/1/normalized", {oscNormalized(80)}},
                          OscMessage{"/mixcontrol/musicStreamingSw", {std::int32_t{1}}},
                          OscMessage{"/mixcontrol/musicStreamingSw/normalized", {oscNormalized(1)}},
                          OscMessage{"/mixcontrol/magnification/0", {std::int32_t{3}}},
                          OscMessage{"/mixcontrol/magnification/0/normalized", {oscNormalized(3)}}));
  // The link going is told as a status.
  fake.unplug();
  scheduler.advanceBy(1s);
  settle();
  const auto heard = surface.received();
  // Other messages may come before the status, so just the last one is looked at.
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.back().address, OscServer::statusAddress);
  EXPECT_NE(std::get<std::string>(heard.back().arguments.at(0)), "ready");

  fake.plugIn();
  scheduler.advanceBy(1s);
  settle();
  // What the reconnection announced is thrown away, so the last check sees the delivery after the
  // expiry alone.
  surface.received();
  // The lifetime counts from the subscription, and some seconds of it have already gone by, so
  // this step surely passes its end.
  scheduler.advanceBy(OscSubscribers::defaultLifetime);
  fake.deliver(channelChange(Parameter::streamingLevel, 0, 5));
  settle();
  EXPECT_TRUE(surface.received().empty());
}

// Meters go only to those who asked, at most 30 a second, the latest
// levels last, and only while the link is initialised.
TEST_F(OscServerTest, MetersGoToTheirSubscribersAtMostThirtyTimesASecond) {
  // A second socket, so that what a meter subscriber gets can be told apart from what a settings
  // subscriber gets.
  Surface other;
  other.send(port, OscMessage{"/mixcontrol/subscribe/meters", {}});
  settle();
  fake.deliver(test::peakMessage({{0, 0}, {0, 0}}, 90, 80));
  settle();
  // The empty read also shows that subscribing to the meters is not answered, unlike subscribing
  // to the settings.
  EXPECT_TRUE(other.received().empty()) << "levels before the link is initialised";
  // The meter subscription made before the link was up is not repeated: it has to outlast the
  // connection coming up.
  connect();
  surface.send(port, OscMessage{"/mixcontrol/subscribe", {}});
  settle();
  surface.received();
  // A second's peaks at 100 a second.
  for (int i = 0; i < 100; ++i) {
    fake.deliver(test::peakMessage({{0, 0}, {0, 0}}, i, 126));
    scheduler.advanceBy(10ms);
  }
  // The newest levels may still be waiting for their turn, and one more interval lets them out.
  // Without it the last message could carry an older level than 99.
  scheduler.advanceBy(OscServer::meterInterval);
  const auto meters = other.received();
  // A thirtieth of a second is about 33 ms. If sends fell only on the 10 ms steps they would be 40
  // ms apart, which makes 25 in the second; 31 leaves room for one at each end.
  EXPECT_GE(meters.size(), 25u);
  EXPECT_LE(meters.size(), 31u);
  ASSERT_FALSE(meters.empty());
  // The last peaks delivered were 99 and 126, and 126 is full scale: 99 / 126 is about 0.79, and
  // 126 / 126 is 1.
  EXPECT_EQ(meters.back(), (OscMessage{"/mixcontrol/meters", {99 / 126.0f, 1.0f, 1.0f}}));
  for (const OscMessage& m : meters) EXPECT_EQ(m.typeTags(), "fff");
  EXPECT_TRUE(surface.received().empty()) << "meters to a subscriber of the settings";
}

TEST_F(OscServerTest, APortInUseIsAClearErrorAndNothingListens) {
  // The fixture's server already holds the port, so this second one can't bind it.
  OscServer second(scheduler, Target::p614, *remote);
  const auto taken = second.listen(OscListenAddress::onLoopback(port));
  ASSERT_FALSE(taken.ok());
  // The end of the text is the system's own wording for the error, so it is compared as an English
  // system gives it.
  EXPECT_EQ(taken.error().message, "OSC cannot listen on 127.0.0.1:" + std::to_string(port) + ": Address already in use");
  EXPECT_FALSE(second.listening());
  EXPECT_THAT(takeLog(), ::testing::Contains(HasSubstr(taken.error().message)));
}

// A UDP port of the loopback that nothing holds now.
int freePort() {
  // Binding to port 0 makes the kernel choose, getsockname tells what it chose, and closing gives
  // the port up again for the server under test to bind.
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t length = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  ::close(fd);
  return ntohs(a.sin_port);
}

// The command line's address at the start, else the preferences', then each
// change of the preferences; every outcome goes to the status service.
TEST_F(OscServerTest, TheServerFollowsTheOptionThenThePreferencesAndReportsEachOutcome) {
  QTemporaryDir config;
  // A container apart from the fixture's, with its preferences in a temporary directory, so that
  // the test neither reads nor changes those of the user.
  Container own({overrideWithValue(appTargetProvider, Target::p614),
                 Override{&PreferencesService::provider, [path = config.path() + "/preferences.conf"](Container&) {
                            return std::static_pointer_cast<void>(std::make_shared<PreferencesService>(path));
                          }}});
  auto& preferences = own.read(PreferencesService::provider);
  auto& status = own.read(OscStatusService::provider);
  std::vector<OscStatus> reported;
  const Subscription heard = status.status().listen([&](const OscStatus& s) { reported.push_back(s); });
  // Before the first report this gives an address that no server reports, so silence can't pass
  // for the default status that means "off".
  const auto last = [&] { return reported.empty() ? OscStatus{"(none)", false, ""} : reported.back(); };
  // True once the preferences are written. Both callbacks run during settle(), and a failed write
  // leaves false for the ASSERT around the call.
  const auto change = [&](const Preferences& p) {
    bool written = false;
    preferences.change(p).then([&](Unit) { written = true; }, [](Error) {});
    settle();
    return written;
  };

  {
    // By default nothing listens.
    OscServer server(scheduler, Target::p614, *remote);
    server.followPreferences(own, std::nullopt);
    settle();
    EXPECT_FALSE(server.listening());
    // Not listening is reported as well, as a status with every field at its default.
    EXPECT_EQ(last(), OscStatus{});
  }
  // The first server is gone with its block, so one server at a time follows the preferences and
  // reports.
  OscServer server(scheduler, Target::p614, *remote);
  const int optionPort = freePort();
  // The preferences still say that OSC is off, so listening here shows that the option wins at the
  // start.
  server.followPreferences(own, OscListenAddress::onLoopback(optionPort));
  settle();
  EXPECT_EQ(last(), (OscStatus{"127.0.0.1:" + std::to_string(optionPort), false, ""}));

  // One set of preferences is altered step by step and handed over whole each time, so every step
  // builds on the one before.
  Preferences p = preferences.current();
  p.oscEnabled = true;
  p.oscPort = freePort();
  ASSERT_TRUE(change(p));
  settle();
  // The option counts only at the start: the first change of the preferences moves the server off
  // the option's port.
  EXPECT_EQ(server.port(), p.oscPort);
  EXPECT_EQ(last(), (OscStatus{"127.0.0.1:" + std::to_string(p.oscPort), false, ""}));
  p.oscAllowOtherComputers = true;
  ASSERT_TRUE(change(p));
  settle();
  // The port is the same as before, so the loopback socket must be closed before the new one is
  // bound, or the server would be in its own way. The true marks an address that other computers
  // can reach.
  EXPECT_EQ(last(), (OscStatus{"0.0.0.0:" + std::to_string(p.oscPort), true, ""}));
  // A port that another holds: the error, and nothing listens.
  p.oscAllowOtherComputers = false;
  // The fixture's own server listens on this port for the whole test.
  p.oscPort = port;
  ASSERT_TRUE(change(p));
  settle();
  // The old address is not kept when the new one fails: it was given up first.
  EXPECT_FALSE(server.listening());
  EXPECT_EQ(last().error, "OSC cannot listen on 127.0.0.1:" + std::to_string(port) + ": Address already in use");
  p.oscEnabled = false;
  ASSERT_TRUE(change(p));
  settle();
  EXPECT_FALSE(server.listening());
  // Turning OSC off also clears the error that the failed port left behind.
  EXPECT_EQ(last(), OscStatus{});
  server.detach();
}

TEST_F(OscServerTest, ListeningBeyondTheLoopbackIsWarnedOf) {
  osc->stop();
  // Drops what the log holds so far, so that the warning found below comes from the listen that
  // follows.
  takeLog();
  ASSERT_TRUE(osc->listen(OscListenAddress{"0.0.0.0", 0}).ok());
  EXPECT_THAT(takeLog(), ::testing::Contains(HasSubstr("OSC is listening on 0.0.0.0:" + std::to_string(osc->port()) +
                                                       ": any computer on this network can change the mixer.")));
}

}  // namespace
}  // namespace mix
