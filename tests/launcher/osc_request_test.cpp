// What an OSC message asks, read as the server reads it: the addresses and
// their arguments as tables, the good ones and every refusal; the wire
// format through liblo's codec; the subscribers' expiry and cap on virtual
// time; where OSC listens at start.
#include "launcher/osc/osc_request.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include <netinet/in.h>

#include "launcher/osc/osc_codec.h"
#include "launcher/osc/osc_listen_address.h"
#include "launcher/osc/osc_subscribers.h"
#include "runtime/scheduling/virtual_scheduler.h"

namespace mix {
namespace {

using namespace std::chrono_literals;
using Kind = OscRequest::Kind;

// These two build the setting from either enum, so that a table row can name a common or a channel
// setting in the same column.
ModelSetting common(CommonSetting s) { return {s}; }
ModelSetting channel(ChannelSetting s) { return {s}; }

// A message and the whole request it must become. Members a row leaves out keep their defaults and
// are compared too, so a stray channel or value in a status request fails the test.
struct Good {
  const char* what;
  OscMessage message;
  OscRequest request;
};

TEST(OscRequestTest, EachAddressAsksWhatTheBusWouldBeAsked) {
  // The middle fader row shows the rounding: 0.5 of 127 is 63.5, and 64 is expected. Settings of
  // the whole mixer carry noChannel instead of a channel number, and a get carries the value 0.
  const std::vector<Good> cases = {
      {"a channel's level", {"/mixcontrol/streamingLevel/1", {std::int32_t{96}}},
       {Kind::set, channel(ChannelSetting::streamingLevel), 1, 96}},
      {"a setting of the whole mixer", {"/mixcontrol/loopbackSw", {std::int32_t{1}}},
       {Kind::set, common(CommonSetting::loopbackSw), ModelSetting::noChannel, 1}},
      {"the lowest and highest values", {"/mixcontrol/directMonitorLevel/0", {std::int32_t{127}}},
       {Kind::set, channel(ChannelSetting::directMonitorLevel), 0, 127}},
      {"a fader's 0..1, scaled", {"/mixcontrol/streamingLevel/0/normalized", {0.5f}},
       {Kind::set, channel(ChannelSetting::streamingLevel), 0, 64}},
      {"... at its top", {"/mixcontrol/streamingLevel/0/normalized", {1.0f}},
       {Kind::set, channel(ChannelSetting::streamingLevel), 0, 127}},
      {"... for the whole mixer", {"/mixcontrol/musicStreamingSw/normalized", {0.0f}},
       {Kind::set, common(CommonSetting::musicStreamingSw), ModelSetting::noChannel, 0}},
      {"a get", {"/mixcontrol/get/streamingPan/1", {}}, {Kind::get, channel(ChannelSetting::streamingPan), 1, 0}},
      {"a get of the whole mixer", {"/mixcontrol/get/loopbackSw", {}},
       {Kind::get, common(CommonSetting::loopbackSw), ModelSetting::noChannel, 0}},
      {"the status", {"/mixcontrol/status", {}}, {Kind::status}},
      {"an undo", {"/mixcontrol/undo", {}}, {Kind::undo}},
      {"a redo", {"/mixcontrol/redo", {}}, {Kind::redo}},
      {"a preset", {"/mixcontrol/preset", {std::string("live")}}, {Kind::preset, {}, -1, 0, "live"}},
      {"a subscription", {"/mixcontrol/subscribe", {}}, {Kind::subscribe}},
      {"... to another port", {"/mixcontrol/subscribe", {std::int32_t{9001}}}, {Kind::subscribe, {}, -1, 0, {}, 9001}},
      {"the meters", {"/mixcontrol/subscribe/meters", {}}, {Kind::subscribeMeters}},
  };
  for (const Good& c : cases) {
    const auto r = OscRequest::read(Target::p614, c.message);
    // Asserted, not just expected, because the next line takes the value, which a refused message
    // does not have.
    ASSERT_TRUE(r.ok()) << c.what << ": " << r.error().message;
    EXPECT_EQ(r.value(), c.request) << c.what;
  }
}

struct Bad {
  const char* what;
  // The address and its arguments as the codec would hand them over, so these refusals concern
  // meaning and not the wire format.
  OscMessage message;
  // Part of what the sender is told.
  std::string says;
  // Defaults to the KR-7's model, so only a row about the KR-9 has to name one.
  Target model = Target::p614;
};

TEST(OscRequestTest, BadInputIsRefusedWithWhatWasWrong) {
  // Type refusals quote the type tags received: two ints read "ii", and no argument reads as an
  // empty pair of quotes. NaN has its own row because each ordered comparison with it is false, so
  // a test for "below 0 or above 1" would let it pass. The channel 00000000001 is refused for its
  // length although its number would be 1, and "normalized" after a get is read as a channel.
  const std::vector<Bad> cases = {
      {"outside the root", {"/mixer/streamingLevel/1", {std::int32_t{1}}}, "unknown address /mixer/streamingLevel/1"},
      {"the root alone", {"/mixcontrol", {}}, "unknown address"},
      {"a root that only starts the same", {"/mixcontrolx/loopbackSw", {std::int32_t{1}}}, "unknown address"},
      {"an empty part", {"/mixcontrol//loopbackSw", {std::int32_t{1}}}, "unknown address"},
      {"a trailing slash", {"/mixcontrol/loopbackSw/", {std::int32_t{1}}}, "unknown address"},
      {"too many parts", {"/mixcontrol/streamingLevel/1/2", {std::int32_t{1}}}, "unknown address"},
      {"a get of nothing", {"/mixcontrol/get", {}}, "unknown address"},
      {"an unknown setting", {"/mixcontrol/loudness", {std::int32_t{1}}}, "no setting named \"loudness\""},
      {"names are case-sensitive", {"/mixcontrol/LoopbackSw", {std::int32_t{1}}}, "no setting named"},
      {"a peak parameter is no setting", {"/mixcontrol/wavePeakDataForP614", {std::int32_t{1}}}, "no setting named"},
      {"the KR-9's own setting on a KR-7", {"/mixcontrol/headphoneBSelect", {std::int32_t{1}}},
       "headphoneBSelect is not a setting of the KR-7"},
      {"a channel the KR-7 lacks", {"/mixcontrol/streamingPan/2", {std::int32_t{64}}}, "needs a channel from 0 to 1"},
      {"a channel setting without one", {"/mixcontrol/streamingPan", {std::int32_t{64}}}, "needs a channel"},
      {"a channel for the whole mixer", {"/mixcontrol/loopbackSw/0", {std::int32_t{1}}}, "loopbackSw takes no channel"},
      {"a signed channel", {"/mixcontrol/streamingPan/+1", {std::int32_t{64}}}, "is not a channel"},
      {"a channel in words", {"/mixcontrol/streamingPan/one", {std::int32_t{64}}}, "is not a channel"},
      {"a channel too long to be one", {"/mixcontrol/streamingPan/00000000001", {std::int32_t{64}}}, "is not a channel"},
      {"a value above 127", {"/mixcontrol/streamingLevel/0", {std::int32_t{128}}}, "from 0 to 127, not 128"},
      {"a negative value", {"/mixcontrol/loopbackSw", {std::int32_t{-1}}}, "from 0 to 127, not -1"},
      {"a float where an int goes", {"/mixcontrol/streamingLevel/0", {0.5f}}, "takes one int (i) from 0 to 127, not \"f\""},
      {"a string where an int goes", {"/mixcontrol/loopbackSw", {std::string("1")}}, "not \"s\""},
      {"no value", {"/mixcontrol/loopbackSw", {}}, "not \"\""},
      {"two values", {"/mixcontrol/loopbackSw", {std::int32_t{1}, std::int32_t{1}}}, "not \"ii\""},
      {"a double", {"/mixcontrol/loopbackSw", {OscOtherArgument{'d'}}}, "not \"d\""},
      {"an int where a fader's float goes", {"/mixcontrol/streamingLevel/0/normalized", {std::int32_t{1}}},
       "one float (f) from 0 to 1"},
      {"a fader beyond 1", {"/mixcontrol/streamingLevel/0/normalized", {1.5f}}, "from 0 to 1, not 1.5"},
      {"a fader below 0", {"/mixcontrol/streamingLevel/0/normalized", {-0.25f}}, "from 0 to 1"},
      {"a fader at NaN", {"/mixcontrol/streamingLevel/0/normalized", {std::nanf("")}}, "from 0 to 1"},
      {"a get with a value", {"/mixcontrol/get/loopbackSw", {std::int32_t{1}}}, "takes no arguments"},
      {"a get of a normalized address", {"/mixcontrol/get/loopbackSw/normalized", {}}, "is not a channel"},
      {"a status with a value", {"/mixcontrol/status", {std::int32_t{1}}}, "takes no arguments"},
      {"an undo with a value", {"/mixcontrol/undo", {std::int32_t{1}}}, "takes no arguments"},
      {"a preset by number", {"/mixcontrol/preset", {std::int32_t{1}}}, "one string (s)"},
      {"a preset without a name", {"/mixcontrol/preset", {std::string()}}, "not an empty string"},
      {"a subscription to port 0", {"/mixcontrol/subscribe", {std::int32_t{0}}}, "port from 1 to 65535, not 0"},
      {"a subscription to a port too high", {"/mixcontrol/subscribe/meters", {std::int32_t{65536}}}, "not 65536"},
      {"a subscription's port as text", {"/mixcontrol/subscribe", {std::string("9001")}}, "not \"s\""},
      {"a fifth channel on the KR-9", {"/mixcontrol/streamingPan/4", {std::int32_t{64}}}, "from 0 to 3 on the KR-9",
       Target::p615},
  };
  for (const Bad& c : cases) {
    const auto r = OscRequest::read(c.model, c.message);
    ASSERT_FALSE(r.ok()) << c.what;
    // The code is the same for every refusal, so only the text tells the sender which rule was
    // broken.
    EXPECT_EQ(r.error().code, OscRequest::refused) << c.what;
    EXPECT_THAT(r.error().message, ::testing::HasSubstr(c.says)) << c.what;
  }
}

// The address sent as feedback must be the one that sets the same setting, so that a client can
// send back what it receives.
TEST(OscRequestTest, FeedbackNamesEachSettingAsItIsSet) {
  EXPECT_EQ(oscAddress(channel(ChannelSetting::streamingLevel), 1), "/mixcontrol/streamingLevel/1");
  EXPECT_EQ(oscAddress(common(CommonSetting::loopbackSw), ModelSetting::noChannel), "/mixcontrol/loopbackSw");
  // The value and its fader's position come back to the same value.
  for (int v : {0, 1, 63, 64, 126, 127}) {
    // Goes from value to float and back through the reader. The values sit at both ends and around
    // the middle, where a conversion that cut off the fraction instead of rounding could come back
    // one too low.
    const auto r = OscRequest::read(Target::p614, {"/mixcontrol/streamingLevel/0/normalized", {oscNormalized(v)}});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.value().value, v);
  }
}

TEST(OscCodecTest, AMessageAndABundleOfThemReadBackInOrder) {
  const OscMessage level{"/mixcontrol/streamingLevel/1", {std::int32_t{96}}};
  const OscMessage status{"/mixcontrol/status", {std::string("ready"), std::string("KR-7"), std::string("1.10")}};
  const OscMessage fader{"/mixcontrol/streamingLevel/0/normalized", {0.25f}};
  // A lone message also reads as a list, of one element, so callers need no separate path for
  // bundles.
  auto one = osc_codec::read(osc_codec::write(status));
  ASSERT_TRUE(one.ok()) << one.error().message;
  EXPECT_THAT(one.value(), ::testing::ElementsAre(status));

  // "#bundle", a time tag, then sized elements; one of them a bundle.
  const auto element = [](std::vector<std::uint8_t>& into, const std::vector<std::uint8_t>& bytes) {
    // Each element is preceded by its size as four bytes, highest first. The level message takes
    // 40 bytes (32 for the padded address, 4 for the type tags, 4 for the int), so its size goes
    // out as 0, 0, 0, 40.
    const auto n = static_cast<std::uint32_t>(bytes.size());
    for (int shift : {24, 16, 8, 0}) into.push_back(static_cast<std::uint8_t>(n >> shift));
    into.insert(into.end(), bytes.begin(), bytes.end());
  };
  const auto bundle = [&](std::vector<std::vector<std::uint8_t>> elements) {
    // Sixteen bytes of header: "#bundle" with its closing zero fills eight, and the time tag the
    // other eight. A time tag of 1 is OSC's special value for "immediately".
    std::vector<std::uint8_t> b = {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 1};
    for (const auto& e : elements) element(b, e);
    return b;
  };
  // The inner bundle stands between two messages, so the flattened result shows that its content
  // keeps its place: level, fader, status.
  const auto nested = bundle({osc_codec::write(level), bundle({osc_codec::write(fader)}), osc_codec::write(status)});
  auto all = osc_codec::read(nested);
  ASSERT_TRUE(all.ok()) << all.error().message;
  EXPECT_THAT(all.value(), ::testing::ElementsAre(level, fader, status));

  // Anything malformed in a bundle applies none of it.
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  // Dropping the last four bytes leaves the final element's size larger than what remains. The
  // elements before it are still whole, yet the read as a whole must fail.
  auto cut = nested;
  cut.resize(cut.size() - 4);
  auto deep = osc_codec::write(level);
  // The loop includes deepestBundle itself, so it wraps the message deepestBundle + 1 times, one
  // level more than is allowed.
  for (int i = 0; i <= osc_codec::deepestBundle; ++i) deep = bundle({deep});
  const std::vector<Case> bad = {
      {"nothing", {}},
      {"no address", {'a', 'b', 'c', 0}},
      {"an address without its type tags' padding", {'/', 'a', 0}},
      {"a bundle without its time tag", {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0}},
      {"a bundle cut short", cut},
      {"bundles nested too deep", deep},
      {"an element of no bytes", bundle({{}})},
  };
  for (const Case& c : bad) {
    const auto r = osc_codec::read(c.bytes);
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_EQ(r.error().code, osc_codec::malformed) << c.what;
  }
}

// An IPv4 peer on this computer, told apart by its port alone. Port and address are stored in
// network byte order, and the length is that of the IPv4 structure. The port is narrowed to 16
// bits, so pass 0 to 65535.
OscPeer peerAt(int port) {
  OscPeer p;
  auto& a = reinterpret_cast<sockaddr_in&>(p.address);
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(static_cast<uint16_t>(port));
  p.length = sizeof a;
  return p;
}

TEST(OscSubscribersTest, ASubscriptionLastsAMinuteFromItsLastRenewal) {
  VirtualScheduler scheduler;
  OscSubscribers subscribers(scheduler);
  using Outcome = OscSubscribers::Outcome;
  using K = OscSubscribers::Kind;
  // Times from here on, in seconds: settings added at 0 and renewed at 40, so they run out at 100;
  // meters added at 50, so they run out at 110.
  EXPECT_EQ(subscribers.subscribe(K::settings, peerAt(9001)), Outcome::added);
  scheduler.advanceBy(40s);
  EXPECT_EQ(subscribers.subscribe(K::settings, peerAt(9001)), Outcome::renewed);
  scheduler.advanceBy(10s);
  EXPECT_EQ(subscribers.subscribe(K::meters, peerAt(9002)), Outcome::added);
  // Now at 99, one second before the settings run out. Without the renewal at 40 they would have
  // ended at 60.
  scheduler.advanceBy(49s);
  EXPECT_THAT(subscribers.current(K::settings), ::testing::ElementsAre(peerAt(9001)));
  EXPECT_THAT(subscribers.current(K::meters), ::testing::ElementsAre(peerAt(9002)));
  // At exactly 100 the settings peer is gone: a subscription no longer counts once its full minute
  // has passed. The meters have ten seconds left, which shows that each entry keeps its own time.
  scheduler.advanceBy(1s);
  EXPECT_TRUE(subscribers.current(K::settings).empty());
  EXPECT_THAT(subscribers.current(K::meters), ::testing::ElementsAre(peerAt(9002)));
  scheduler.advanceBy(10s);
  EXPECT_TRUE(subscribers.current(K::meters).empty());
}

TEST(OscSubscribersTest, TheCapTurnsAwayNewcomersUntilOneExpires) {
  VirtualScheduler scheduler;
  // A lifetime of 60 seconds and room for two, small enough to fill the list by hand.
  OscSubscribers subscribers(scheduler, 60s, 2);
  using Outcome = OscSubscribers::Outcome;
  using K = OscSubscribers::Kind;
  EXPECT_EQ(subscribers.subscribe(K::settings, peerAt(1)), Outcome::added);
  scheduler.advanceBy(30s);
  EXPECT_EQ(subscribers.subscribe(K::settings, peerAt(2)), Outcome::added);
  // Both places are taken at 30 seconds, and the newcomer is turned away rather than pushing out
  // the oldest.
  EXPECT_EQ(subscribers.subscribe(K::settings, peerAt(3)), Outcome::full);
  // The cap is each kind's.
  EXPECT_EQ(subscribers.subscribe(K::meters, peerAt(3)), Outcome::added);
  // One already there renews whatever the count.
  EXPECT_EQ(subscribers.subscribe(K::settings, peerAt(2)), Outcome::renewed);
  // At 60 the first peer's minute is over, which frees one place. The second was renewed at 30 and
  // stays until 90.
  scheduler.advanceBy(30s);
  EXPECT_EQ(subscribers.subscribe(K::settings, peerAt(3)), Outcome::added);
  // Expects the order of joining, with the newcomer after the peer that stayed.
  EXPECT_THAT(subscribers.current(K::settings), ::testing::ElementsAre(peerAt(2), peerAt(3)));
}

TEST(OscListenAddressTest, TheOptionsAddressOrThePreferencesOrNothing) {
  struct Case {
    const char* what;
    // Empty means that no option was given, so the preferences decide; an empty result below means
    // that OSC does not listen at all.
    std::optional<OscListenAddress> option;
    Preferences preferences;
    std::optional<OscListenAddress> listens;
  };
  Preferences on;
  on.oscEnabled = true;
  on.oscPort = 9100;
  Preferences wide = on;
  wide.oscAllowOtherComputers = true;
  Preferences offButWide = wide;
  // Keeps the port and the permission for other computers, so the row that uses it shows that
  // oscEnabled alone is enough to keep OSC from listening.
  offButWide.oscEnabled = false;
  const std::vector<Case> cases = {
      {"by default nothing listens", {}, {}, {}},
      {"turned off, whatever else was chosen", {}, offButWide, {}},
      {"turned on: this computer only", {}, on, OscListenAddress{"127.0.0.1", 9100}},
      {"other computers allowed", {}, wide, OscListenAddress{"0.0.0.0", 9100}},
      {"the option wins", OscListenAddress{"127.0.0.1", 8000}, wide, OscListenAddress{"127.0.0.1", 8000}},
  };
  for (const Case& c : cases) EXPECT_EQ(oscListenAddress(c.option, c.preferences), c.listens) << c.what;
}

TEST(OscListenAddressTest, AnAddressAndPortAreReadAndChecked) {
  struct Case {
    const char* text;
    // Empty where the text must be refused; otherwise the host without its brackets, and the port.
    std::optional<OscListenAddress> address;
    bool loopbackOnly = false;
  };
  // The ports 1 and 65535 are the accepted ends, and 0 and 65536 lie just outside. An IPv6 host
  // needs brackets because it contains colons itself: "::1:9000" would not show where the port
  // begins. Hosts are numeric, so "localhost" is refused.
  const std::vector<Case> cases = {
      {"127.0.0.1:9000", OscListenAddress{"127.0.0.1", 9000}, true},
      {"0.0.0.0:9000", OscListenAddress{"0.0.0.0", 9000}},
      {"192.168.1.20:1", OscListenAddress{"192.168.1.20", 1}},
      {"[::1]:65535", OscListenAddress{"::1", 65535}, true},
      {"[::]:9000", OscListenAddress{"::", 9000}},
      {"9000", {}},
      {"127.0.0.1", {}},
      {"127.0.0.1:", {}},
      {"127.0.0.1:0", {}},
      {"127.0.0.1:65536", {}},
      {"127.0.0.1:90x", {}},
      {"localhost:9000", {}},
      {"::1:9000", {}},
      {"[::1]:-1", {}},
  };
  for (const Case& c : cases) {
    const auto r = OscListenAddress::parse(c.text);
    EXPECT_EQ(r.ok(), c.address.has_value()) << c.text;
    // A failed expectation above does not stop the loop, so both sides are checked before either
    // is read; the rows that are meant to be refused end here too.
    if (!r.ok() || !c.address) continue;
    EXPECT_EQ(r.value(), *c.address) << c.text;
    EXPECT_EQ(r.value().loopbackOnly(), c.loopbackOnly) << c.text;
  }
}

}  // namespace
}  // namespace mix
