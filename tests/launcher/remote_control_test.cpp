// The remote-control object on a session bus of the test's own, in front of
// the app's services with a scripted interface behind them, on virtual time.
// Calls and signals travel through a real dbus-daemon.
#include "launcher/remote_control.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QXmlStreamReader>
#include <atomic>
#include <set>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

#include <tuple>

#include "app_core/models/parameter_change.h"
#include "app_core/providers/parameter/parameter_service.h"
#include "app_core/providers/setup/preset_store.h"
#include "app_core/providers/setup/setup_service.h"
#include "launcher/command_line.h"
#include "launcher/remote_client.h"
#include "power_plugin/private_system_bus.h"
#include "support/real_server_wait.h"
#include "support/service_graph.h"

namespace mix {
namespace {

using namespace std::chrono_literals;
using test::ServiceGraphTest;

const QString path = QString::fromLatin1(RemoteControl::objectPath);
const QString iface = QString::fromLatin1(RemoteControl::interfaceName);
// Left out of what the tests count as sent, by comparing whole messages. Keep-alives come with the
// virtual time and not with the calls under test.
const std::vector<int> keepAlive = {0xF0, 0x52, 0x00, 0x00, 0x31, 0x0B, 0xF7};

// The expected bytes come from the app's own encoder, so a test states which change must go out
// and not how it is encoded. Mind the order: the value goes before the channel in
// ChannelSettingData.
std::vector<int> channelChange(Parameter p, int channel, int value) {
  return buildParameterChange(ParameterChange{p, ChannelSettingData{value, channel}});
}
std::vector<int> commonChange(Parameter p, int value) {
  return buildParameterChange(ParameterChange{p, CommonSettingData{value}});
}

// The members of the interface in an introspection document, one line
// each: "method Get(in s name, in i channel, out i)", the results after the
// arguments. What no caller depends on is left out: the names of results
// and of signals' arguments (Qt names neither).
std::set<std::string> membersOf(const QString& xml) {
  // A set, so that the order of the declarations doesn't matter when two documents are compared.
  std::set<std::string> members;
  QXmlStreamReader reader(xml);
  // An introspection document also describes the standard D-Bus interfaces. Their members have to
  // stay out, so lines are collected only while the reader is inside the interface under test.
  bool inside = false;
  std::string member;
  std::vector<std::string> args, results;
  while (!reader.atEnd()) {
    reader.readNext();
    const auto a = reader.attributes();
    const QString tag = reader.name().toString();
    if (reader.isStartElement() && tag == QLatin1String("interface")) {
      inside = a.value(QLatin1String("name")) == iface;
    } else if (reader.isEndElement() && tag == QLatin1String("interface")) {
      inside = false;
    } else if (!inside) {
      // The two branches for the interface element come before this one, or the reader could never
      // get inside.
      continue;
    } else if (reader.isStartElement() && (tag == QLatin1String("method") || tag == QLatin1String("signal"))) {
      member = tag.toStdString() + " " + a.value(QLatin1String("name")).toString().toStdString();
      // Both lists belong to the member now opening; what the one before it left must not run into
      // its line.
      args.clear();
      results.clear();
    } else if (reader.isStartElement() && tag == QLatin1String("arg")) {
      const std::string type = a.value(QLatin1String("type")).toString().toStdString();
      // A signal's argument is kept as its type alone. A method's argument counts as an input
      // unless it says "out", which is also what D-Bus takes a missing direction to mean.
      if (!member.starts_with("method")) args.push_back(type);
      else if (a.value(QLatin1String("direction")) == QLatin1String("out")) results.push_back("out " + type);
      else args.push_back("in " + type + " " + a.value(QLatin1String("name")).toString().toStdString());
    } else if (reader.isEndElement() && (tag == QLatin1String("method") || tag == QLatin1String("signal"))) {
      // The line can be made only at the closing tag, when all the arguments are known. Results go
      // to the end even where the document mixes them with the inputs, so both documents give the
      // same line for the same method.
      args.insert(args.end(), results.begin(), results.end());
      std::string line = member + "(";
      for (std::size_t i = 0; i < args.size(); ++i) line += (i ? ", " : "") + args[i];
      members.insert(line + ")");
    } else if (reader.isStartElement() && tag == QLatin1String("property")) {
      members.insert("property " + a.value(QLatin1String("name")).toString().toStdString() + " " +
                     a.value(QLatin1String("type")).toString().toStdString() + " " +
                     a.value(QLatin1String("access")).toString().toStdString());
    }
  }
  // The loop also ends at a parse error, leaving the members read up to there. This keeps such a
  // part from passing as the whole.
  EXPECT_FALSE(reader.hasError()) << reader.errorString().toStdString();
  return members;
}

}  // namespace

// What a caller on the bus receives of the object's signals.
class BusSignals : public QObject {
  Q_OBJECT
public:
  // One SettingChanged signal as it arrived. The channel is -1 for a setting of the whole mixer.
  struct Change {
    QString name;
    int channel;
    int value;
    bool operator==(const Change&) const = default;
    // Lets a failed comparison print streamingLevel[1]=80 in place of raw bytes.
    friend std::ostream& operator<<(std::ostream& os, const Change& c) {
      return os << c.name.toStdString() << "[" << c.channel << "]=" << c.value;
    }
  };
  // Everything is kept in the order of arrival, so a test can check the order and the number of
  // signals as well as their contents.
  std::vector<Change> changes;
  std::vector<std::string> states;
  std::vector<bool> windowVisible;

public slots:
  // The first argument names the interface and the last the properties sent without a value;
  // neither is needed here. A signal that doesn't mention WindowVisible leaves no entry.
  void propertiesChanged(const QString&, const QVariantMap& changed, const QStringList&) {
    if (changed.contains(QStringLiteral("WindowVisible")))
      windowVisible.push_back(changed.value(QStringLiteral("WindowVisible")).toBool());
  }
  // The argument types must stay as the SLOT() strings in SetUp give them, for Qt matches the two
  // as text at run time.
  void settingChanged(const QString& name, int channel, int value) { changes.push_back({name, channel, value}); }
  void linkStateChanged(const QString& state) { states.push_back(state.toStdString()); }
};

namespace {

// One process plays both sides: `server` exports the object and `caller` uses it, each with a
// connection and a unique name of its own, so every call really crosses the bus. Both are served
// by this thread's event loop, so a test must never block while it waits for an answer.
class RemoteControlTest : public ServiceGraphTest {
protected:
  void SetUp() override {
    // Worked out here and not where the member is declared, because a derived fixture changes
    // `model` in its constructor.
    service = RemoteControl::serviceName(model);
    const QString why = bus.start();
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    server = QDBusConnection::connectToBus(bus.address(), QStringLiteral("remote-test-server"));
    caller = QDBusConnection::connectToBus(bus.address(), QStringLiteral("remote-test-caller"));
    ASSERT_TRUE(server.isConnected() && caller.isConnected());

    fake.device = test::FakeInterface::Device{};
    fake.device->firmware = "1.10";
    // The presets live in the test's temporary directory, so those of the user are neither listed
    // nor changed, and each test starts with none.
    container = std::make_unique<Container>(
        std::vector<Override>{overrideWithValue(appTargetProvider, model),
                              overrideWithValue(PresetStore::provider, PresetStore(files.path() + "/presets"))});
    remote = std::make_unique<RemoteControl>(model, QString(),
                                             [this](const QString& requester, const QString& token) {
                                               raised.push_back({requester, token});
                                             });
    // The object is exported before the name is taken: from the moment the name has an owner a
    // caller may use it, and the object must be there by then.
    ASSERT_TRUE(remote->exportOn(server));
    ASSERT_TRUE(server.registerService(service));
    // The signals are connected before the object is attached to the services, so the first change
    // of the link's state can't slip by.
    caller.connect(service, path, iface, QStringLiteral("SettingChanged"), &heard,
                   SLOT(settingChanged(QString, int, int)));
    caller.connect(service, path, iface, QStringLiteral("LinkStateChanged"), &heard,
                   SLOT(linkStateChanged(QString)));
    remote->attach(*container);
    settle();
  }

  // The object goes before the container it is attached to. The connections are closed by name,
  // because connectToBus with a name still in use would hand the next test this test's connection.
  void TearDown() override {
    remote.reset();
    container.reset();
    QDBusConnection::disconnectFromBus(QStringLiteral("remote-test-server"));
    QDBusConnection::disconnectFromBus(QStringLiteral("remote-test-caller"));
  }

  // The bus is real and its messages come on Qt's loop; the app's work is
  // on virtual time, which stands still while the test waits for the bus
  // unless `advancing` (a setup is sent one change per step): how long the
  // bus takes must not decide what the app does.
  bool pump(const std::function<bool()>& done, bool advancing = false) {
    // Ten seconds of real time, a guard against a hang and not a measure of speed. Running out
    // gives false and leaves it to the caller to fail with a message that fits.
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
      if (clock.elapsed() > 10000) return false;
      // Waits at most 5 ms for events from the bus. The settle() below then runs what those events
      // queued for the app, so an answer that needs both loops gets through in a few rounds.
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      if (advancing) scheduler.advanceBy(SetupService::sendInterval);
      settle();
    }
    return true;
  }

  // The call has to be asynchronous: the object that answers it lives on this same thread, and a
  // blocking call would wait for itself. Pass `advancing` for calls that end only after work on
  // virtual time, such as loading a setup.
  QDBusMessage call(const QString& method, const QVariantList& args = {}, bool advancing = false) {
    QDBusMessage m = QDBusMessage::createMethodCall(service, path, iface, method);
    m.setArguments(args);
    QDBusPendingCall pending = caller.asyncCall(m, 10000);
    EXPECT_TRUE(pump([&] { return pending.isFinished(); }, advancing)) << method.toStdString() << ": no answer";
    // An error comes back the same way as an answer, so the caller looks at the type or the
    // error's name.
    return pending.reply();
  }

  // Asks the object afresh through the standard Properties interface, with no cached copy between.
  // The value comes as text, a bool as "true" or "false", and an empty string also stands for an
  // answer without a value.
  QString property(const char* name) {
    QDBusMessage m = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("Get"));
    m.setArguments({iface, QString::fromLatin1(name)});
    QDBusPendingCall pending = caller.asyncCall(m, 10000);
    EXPECT_TRUE(pump([&] { return pending.isFinished(); }));
    return pending.reply().arguments().value(0).value<QDBusVariant>().variant().toString();
  }

  // The object made again, as a program started with `requested` (the
  // option's or the variable's service, empty when the machine chooses)
  // makes it.
  void restart(const QString& requested) {
    // The old object must go first, as it holds the path that the new one is exported at. The
    // service name belongs to the connection and stays taken, and the container and its state stay
    // as well.
    remote.reset();
    remote = std::make_unique<RemoteControl>(Target::p614, requested,
                                             [this](const QString& requester, const QString& token) {
                                               raised.push_back({requester, token});
                                             });
    ASSERT_TRUE(remote->exportOn(server));
    remote->attach(*container);
    settle();
  }

  QString introspection() {
    QDBusMessage m = QDBusMessage::createMethodCall(
        service, path, QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    QDBusPendingCall pending = caller.asyncCall(m, 10000);
    EXPECT_TRUE(pump([&] { return pending.isFinished(); }));
    return pending.reply().arguments().value(0).toString();
  }

  // The link up with the played KR-7's dump; what it was sent forgotten.
  void connect() {
    // A virtual second covers finding the interface and the handshake; after it the state is read
    // over the bus, as a caller would see it. Clearing the list last keeps the handshake out of
    // changesSent().
    fake.plugIn();
    scheduler.advanceBy(1s);
    settle();
    ASSERT_TRUE(pump([&] { return property("LinkState") == QLatin1String("ready"); }));
    fake.sent.clear();
  }

  // What the interface was sent apart from the keep-alive.
  std::vector<std::vector<int>> changesSent() const {
    std::vector<std::vector<int>> out;
    for (const auto& m : fake.sent)
      if (m != keepAlive) out.push_back(m);
    return out;
  }

  // The model the program serves; the played interface is a KR-7 whatever
  // it is.
  Target model = Target::p614;
  // Declared before the connections, so that the daemon outlives them when the members are
  // destroyed.
  test::PrivateSystemBus bus;
  // QDBusConnection has no default constructor. A connection with an empty name is a placeholder
  // that isn't connected until SetUp replaces it.
  QDBusConnection server{QString()};
  QDBusConnection caller{QString()};
  QString service;
  QTemporaryDir files;
  BusSignals heard;
  // Each raise: who asked, with which token.
  std::vector<std::pair<QString, QString>> raised;
  std::unique_ptr<RemoteControl> remote;
};

TEST_F(RemoteControlTest, TheNamesAreThoseOfTheApplicationAndTheModel) {
  // Each model has a service name of its own, so a caller chooses the mixer by the name it calls.
  EXPECT_EQ(RemoteControl::serviceName(Target::p614).toStdString(), "org.mixcontrol.MixControl.KR7");
  EXPECT_EQ(RemoteControl::serviceName(Target::p615).toStdString(), "org.mixcontrol.MixControl.KR9");
  EXPECT_EQ(property("Model").toStdString(), "KR-7");
}

TEST_F(RemoteControlTest, BeforeTheLinkIsInitialisedTheMixerIsNotReachedButTheWindowIsRaised) {
  EXPECT_EQ(property("LinkState").toStdString(), "disconnected");
  const QString absolute = files.path() + QStringLiteral("/setup.json");
  // The arguments are of the right form, so the link is what refuses them. The setup file and the
  // preset don't exist, and the answer is still "not initialised": the link is checked before
  // either is looked for.
  for (const auto& [method, args] : std::vector<std::pair<QString, QVariantList>>{
           {QStringLiteral("Get"), {QStringLiteral("loopbackSw"), -1}},
           {QStringLiteral("Set"), {QStringLiteral("loopbackSw"), -1, 1}},
           {QStringLiteral("LoadSetup"), {absolute}},
           {QStringLiteral("SaveSetup"), {absolute}},
           {QStringLiteral("ApplyPreset"), {QStringLiteral("podcast")}}}) {
    const QDBusMessage reply = call(method, args);
    EXPECT_EQ(reply.errorName().toStdString(), RemoteControl::errorNotInitialized) << method.toStdString();
    EXPECT_THAT(reply.errorMessage().toStdString(), ::testing::HasSubstr("not initialised"));
  }
  // The refused save must not have left a file behind, not even an empty one.
  EXPECT_FALSE(QFile::exists(absolute));
  EXPECT_TRUE(changesSent().empty());
  EXPECT_EQ(call(QStringLiteral("Raise")).type(), QDBusMessage::ReplyMessage);
  ASSERT_EQ(raised.size(), 1u);
  EXPECT_EQ(raised[0].first, caller.baseService()) << "the log names who asked";
  EXPECT_EQ(raised[0].second, QString()) << "Raise carries no token";
}

// The token a second start hands over goes to the raiser as it was sent;
// what cannot be a token is refused and raises nothing.
TEST_F(RemoteControlTest, RaiseWithTokenHandsTheTokenOnAndRefusesWhatIsNoToken) {
  const QString waylandToken = QStringLiteral("weston-7b3f_TIME123");
  // An empty token is valid too: the window is raised, and the raiser is told that there is none.
  for (const QString& token : {waylandToken, QString()}) {
    raised.clear();
    EXPECT_EQ(call(QStringLiteral("RaiseWithToken"), {token}).type(), QDBusMessage::ReplyMessage);
    EXPECT_THAT(raised, ::testing::ElementsAre(std::pair{caller.baseService(), token}));
  }
  raised.clear();
  // A space, a line break, a letter outside ASCII, and a token one character over the limit.
  for (const QString& bad : {QStringLiteral("two words"), QStringLiteral("line\nbreak"), QStringLiteral("t\u00f6ken"),
                             QString(RemoteControl::maximumTokenLength + 1, QLatin1Char('x'))}) {
    const QDBusMessage reply = call(QStringLiteral("RaiseWithToken"), {bad});
    EXPECT_EQ(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs")) << bad.left(40).toStdString();
    EXPECT_THAT(reply.errorMessage().toStdString(), ::testing::HasSubstr("not an activation token"));
  }
  EXPECT_TRUE(raised.empty());
  // Exactly the maximum length is still accepted, so the limit itself belongs to the allowed
  // range.
  EXPECT_EQ(call(QStringLiteral("RaiseWithToken"), {QString(RemoteControl::maximumTokenLength, QLatin1Char('x'))}).type(),
            QDBusMessage::ReplyMessage);
  EXPECT_EQ(raised.size(), 1u);
}

// The window's state is a property a panel can watch; Quit ends the program
// only once the caller has its answer, whether anything waits for it or not.
TEST_F(RemoteControlTest, WindowVisibleFollowsTheWindowAndQuitAnswersThenEnds) {
  caller.connect(service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                 &heard, SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
  EXPECT_EQ(property("WindowVisible").toStdString(), "false");
  // The window starts hidden, so the first true is a change, the second is none and the false is a
  // change again: three calls, two announcements.
  for (bool visible : {true, true, false}) remote->setWindowVisible(visible);
  ASSERT_TRUE(pump([&] { return heard.windowVisible.size() >= 2; }));
  EXPECT_THAT(heard.windowVisible, ::testing::ElementsAre(true, false)) << "one announcement a change";
  remote->setWindowVisible(true);
  EXPECT_EQ(property("WindowVisible").toStdString(), "true");

  int quits = 0;
  remote->setQuitter([&quits] { ++quits; });
  EXPECT_EQ(call(QStringLiteral("Quit")).type(), QDBusMessage::ReplyMessage);
  // The quitter may still be queued behind the reply, so the loop gets its turn before the count
  // is checked.
  settle();
  EXPECT_EQ(quits, 1);
  // With no quitter set the call must still be answered, or the caller would wait until its
  // timeout.
  remote->setQuitter({});
  EXPECT_EQ(call(QStringLiteral("Quit")).type(), QDBusMessage::ReplyMessage) << "answered with nothing to end";
}

// A second start hands over from a process of its own; here from a thread
// of its own with a connection of its own, so that its blocking calls leave
// this loop free to answer them. It passes the token of its environment:
// Wayland's first, X11's where that is all there is.
TEST_F(RemoteControlTest, ASecondStartHandsItsActivationTokenOver) {
  // A null pointer means that the variable is not set at all, which is not the same as set and
  // empty.
  struct Case {
    const char* wayland;
    const char* x11;
    const char* handed;
  };
  // With both variables set Wayland's wins. With neither, the window is raised all the same, with
  // an empty token.
  const Case cases[] = {{"wl-token-1", nullptr, "wl-token-1"},
                        {"wl-token-2", "x11-id_TIME5", "wl-token-2"},
                        {nullptr, "x11-id_TIME6", "x11-id_TIME6"},
                        {nullptr, nullptr, ""}};
  // The variables belong to the whole test program, so they are put back at the end. A variable
  // that was not set gives a null array, which the restoring loop tells from an empty one.
  const QByteArray savedWayland = qgetenv("XDG_ACTIVATION_TOKEN"), savedX11 = qgetenv("DESKTOP_STARTUP_ID");
  for (const Case& c : cases) {
    raised.clear();
    // The environment is changed before the thread starts and not while it runs, since reading and
    // changing it at the same time is not defined.
    for (const auto& [name, value] : {std::pair{"XDG_ACTIVATION_TOKEN", c.wayland}, std::pair{"DESKTOP_STARTUP_ID", c.x11}}) {
      if (value) qputenv(name, value);
      else qunsetenv(name);
    }
    // -1 means still running. It is atomic because the thread writes it while the loop here reads
    // it.
    std::atomic<int> status{-1};
    std::thread second([&] {
      QString out, err;
      QTextStream outStream(&out), errStream(&err);
      {
        // The inner block lets go of the connection object before the connection is closed by
        // name, so no reference keeps it open and the next case can use the name again.
        QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), QStringLiteral("second-start"));
        status = RemoteClient(connection, outStream, errStream).handOver(CommandLine::parse({QStringLiteral("mixcontrol")}, "/"));
      }
      QDBusConnection::disconnectFromBus(QStringLiteral("second-start"));
    });
    // This thread has to keep its loop turning while the other one blocks, or the hand-over would
    // wait for an answer nobody gives.
    const bool answered = pump([&] { return status != -1; });
    // Joined before the ASSERT: leaving the function with a thread still joinable would end the
    // whole test program.
    second.join();
    ASSERT_TRUE(answered) << "the hand-over did not end";
    EXPECT_EQ(status, 0);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].second.toStdString(), c.handed);
  }
  for (const auto& [name, value] : {std::pair{"XDG_ACTIVATION_TOKEN", savedWayland}, std::pair{"DESKTOP_STARTUP_ID", savedX11}}) {
    if (value.isNull()) qunsetenv(name);
    else qputenv(name, value);
  }
}

TEST_F(RemoteControlTest, TheLinkStateFollowsTheLinkAndTheFirmwareIsTheInterfaces) {
  connect();
  EXPECT_EQ(property("FirmwareVersion").toStdString(), "1.10");
  fake.unplug();
  scheduler.advanceBy(1s);
  settle();
  ASSERT_TRUE(pump([&] { return property("LinkState") == QLatin1String("disconnected"); }));
  // The firmware version belongs to the interface and not to the program, so it goes when the
  // interface does.
  EXPECT_EQ(property("FirmwareVersion").toStdString(), "");
  // The property can read "disconnected" before the matching signal has been handled, so the
  // signals are waited for on their own.
  ASSERT_TRUE(pump([&] { return heard.states.size() >= 3; }));
  EXPECT_THAT(heard.states, ::testing::ElementsAre("connecting", "ready", "disconnected"));
}

TEST_F(RemoteControlTest, AHandshakeWaitingForItsRetryAndARefusedConnectAreTold) {
  // The interface is there and can be connected to, but stays silent when asked who it is, so the
  // handshake can't finish.
  fake.device->answersIdentity = false;
  fake.plugIn();
  // The six unanswered requests; the retry waits 2 s after them.
  scheduler.advanceBy(7s);
  settle();
  // Seven seconds after the plug-in falls inside the 2 s wait, a state of its own beside
  // "connecting" and "failed".
  EXPECT_EQ(property("LinkState").toStdString(), "retrying");
  // The link has to come down first, so that plugging in again starts a new connection and not
  // another retry of the old one.
  fake.unplug();
  scheduler.advanceBy(1s);
  settle();
  // Here the connection itself is refused, before any request is sent, so the silent identity set
  // above no longer matters.
  fake.refuseConnect = {fake.deviceInput};
  fake.plugIn();
  scheduler.advanceBy(1s);
  settle();
  EXPECT_EQ(property("LinkState").toStdString(), "failed");
}

TEST_F(RemoteControlTest, GetReadsTheInterfacesValuesAndSetSendsExactlyOneChange) {
  connect();
  // The value comes from the dump the interface sent during the handshake, as nothing has been set
  // yet.
  EXPECT_EQ(call(QStringLiteral("Get"), {QStringLiteral("directMonitorLevel"), 1}).arguments().value(0).toInt(), 0);
  EXPECT_EQ(call(QStringLiteral("Set"), {QStringLiteral("directMonitorLevel"), 1, 100}).type(),
            QDBusMessage::ReplyMessage);
  EXPECT_EQ(call(QStringLiteral("Set"), {QStringLiteral("loopbackSw"), -1, 1}).type(), QDBusMessage::ReplyMessage);
  // Two calls, two messages: a Set doesn't send the neighbouring channel or any other setting
  // along. The setting of the whole mixer takes -1 for its channel on the bus and has no channel
  // in its message.
  EXPECT_EQ(changesSent(), (std::vector<std::vector<int>>{channelChange(Parameter::directMonitorLevel, 1, 100),
                                                          commonChange(Parameter::loopbackSw, 1)}));
  EXPECT_EQ(call(QStringLiteral("Get"), {QStringLiteral("directMonitorLevel"), 1}).arguments().value(0).toInt(), 100);
  EXPECT_EQ(call(QStringLiteral("Get"), {QStringLiteral("loopbackSw"), -1}).arguments().value(0).toInt(), 1);
}

// The interface is gone before the program has noticed: the MIDI service
// refuses the change. The caller is told, and the setting keeps the value
// the interface holds, on the bus and in its signals.
TEST_F(RemoteControlTest, ARefusedSetIsAnErrorAndTheSettingKeepsItsValue) {
  connect();
  // A Set that succeeds gives the setting a value other than its first one, so that "kept" can be
  // told from "reset".
  ASSERT_EQ(call(QStringLiteral("Set"), {QStringLiteral("streamingLevel"), 1, 40}).type(), QDBusMessage::ReplyMessage);
  fake.refuseSend = {fake.deviceOutput};
  for (const auto& [name, channel, value] : std::vector<std::tuple<QString, int, int>>{
           {QStringLiteral("streamingLevel"), 1, 90}, {QStringLiteral("loopbackSw"), -1, 1}}) {
    const QDBusMessage reply = call(QStringLiteral("Set"), {name, channel, value});
    EXPECT_EQ(reply.errorName().toStdString(), RemoteControl::errorSendFailed) << name.toStdString();
    EXPECT_THAT(reply.errorMessage().toStdString(), ::testing::HasSubstr("was not sent")) << name.toStdString();
  }
  // 40 and not the refused 90: the new value must not stay in the program when the interface never
  // got it.
  EXPECT_EQ(call(QStringLiteral("Get"), {QStringLiteral("streamingLevel"), 1}).arguments().value(0).toInt(), 40);
  EXPECT_EQ(call(QStringLiteral("Get"), {QStringLiteral("loopbackSw"), -1}).arguments().value(0).toInt(), 0);
  // A change the interface reports afterwards still comes, after the one Set
  // that was taken and nothing between them.
  fake.deliver(channelChange(Parameter::streamingLevel, 0, 7));
  settle();
  ASSERT_TRUE(pump([&] { return heard.changes.size() >= 2; }));
  // Two signals are already here. One more turn of the loop lets a surplus one in, so that it
  // would fail the exact comparison below.
  QCoreApplication::processEvents();
  EXPECT_THAT(heard.changes, ::testing::ElementsAre(BusSignals::Change{QStringLiteral("streamingLevel"), 1, 40},
                                                      BusSignals::Change{QStringLiteral("streamingLevel"), 0, 7}));
}

// One call that must be refused. `error` is the D-Bus error's name, and an empty `message` means
// that any text will do as long as there is some.
struct BadCall {
  const char* what;
  QString method;
  QVariantList args;
  std::string error;
  // What the message says, where that matters to the caller.
  std::string message = {};
};

TEST_F(RemoteControlTest, BadArgumentsAreRefusedWithTheirOwnErrorAndSendNothing) {
  // With the link up a refusal is about the argument alone; without it many of these would be
  // answered with "not initialised".
  connect();
  // A channel of -1 means none: channel settings refuse it and settings of the whole mixer demand
  // it, so 0 is wrong for loopbackSw. Values run from 0 to 127, and 128 and -1 are the first ones
  // outside. The value given as text fails earlier than the rest: no method has that signature, so
  // the bus layer answers and not the object.
  const std::vector<BadCall> cases = {
      {"unknown name", QStringLiteral("Get"), {QStringLiteral("loudness"), -1}, RemoteControl::errorUnknownSetting},
      {"a peak parameter is no setting", QStringLiteral("Set"), {QStringLiteral("wavePeakDataForP614"), -1, 1},
       RemoteControl::errorUnknownSetting},
      {"names are case-sensitive", QStringLiteral("Set"), {QStringLiteral("LoopbackSw"), -1, 1},
       RemoteControl::errorUnknownSetting},
      {"no channel for a channel setting", QStringLiteral("Get"), {QStringLiteral("directMonitorLevel"), -1},
       RemoteControl::errorChannelOutOfRange},
      {"a KR-7 has channels 0 and 1", QStringLiteral("Set"), {QStringLiteral("streamingPan"), 2, 64},
       RemoteControl::errorChannelOutOfRange},
      {"the KR-9's second headphone output", QStringLiteral("Set"), {QStringLiteral("headphoneBSelect"), -1, 1},
       RemoteControl::errorUnknownSetting, "headphoneBSelect is not a setting of the KR-7"},
      {"... is not read either", QStringLiteral("Get"), {QStringLiteral("headphoneBSelect"), -1},
       RemoteControl::errorUnknownSetting, "headphoneBSelect is not a setting of the KR-7"},
      {"a channel for a setting of the whole mixer", QStringLiteral("Set"), {QStringLiteral("loopbackSw"), 0, 1},
       RemoteControl::errorChannelOutOfRange, "loopbackSw takes no channel"},
      {"... read with one", QStringLiteral("Get"), {QStringLiteral("musicStreamingSw"), 7},
       RemoteControl::errorChannelOutOfRange, "musicStreamingSw takes no channel"},
      {"value above 127", QStringLiteral("Set"), {QStringLiteral("directMonitorLevel"), 0, 128},
       RemoteControl::errorValueOutOfRange},
      {"negative value", QStringLiteral("Set"), {QStringLiteral("loopbackSw"), -1, -1}, RemoteControl::errorValueOutOfRange},
      {"relative load", QStringLiteral("LoadSetup"), {QStringLiteral("setups/live.json")}, RemoteControl::errorRelativePath},
      {"empty save", QStringLiteral("SaveSetup"), {QString()}, RemoteControl::errorRelativePath},
      {"relative save", QStringLiteral("SaveSetup"), {QStringLiteral("./x.json")}, RemoteControl::errorRelativePath},
      {"missing file", QStringLiteral("LoadSetup"), {files.path() + QStringLiteral("/missing.json")},
       RemoteControl::errorSetupFailed},
      {"unknown preset", QStringLiteral("ApplyPreset"), {QStringLiteral("podcast")}, RemoteControl::errorUnknownPreset},
      {"a value as text", QStringLiteral("Set"), {QStringLiteral("loopbackSw"), -1, QStringLiteral("1")},
       "org.freedesktop.DBus.Error.UnknownMethod"},
  };
  for (const BadCall& c : cases) {
    const QDBusMessage reply = call(c.method, c.args);
    EXPECT_EQ(reply.errorName().toStdString(), c.error) << c.what;
    EXPECT_FALSE(reply.errorMessage().isEmpty()) << c.what;
    if (!c.message.empty()) {
      EXPECT_EQ(reply.errorMessage().toStdString(), c.message) << c.what;
    }
  }
  // Checked once after all the calls. connect() emptied the list, so a message sent by any of them
  // would still be in it.
  EXPECT_TRUE(changesSent().empty());
}

TEST_F(RemoteControlTest, SettingChangedComesForChangesFromTheInterfaceFromTheScreenAndFromTheBus) {
  connect();
  fake.deliver(channelChange(Parameter::streamingLevel, 1, 80));
  settle();
  // A change made in the app itself, the way a control on the screen makes it.
  read(ParameterService::provider).updateCommonSetting(CommonSetting::musicStreamingSw, 1);
  settle();
  call(QStringLiteral("Set"), {QStringLiteral("magnification"), 0, 3});
  // The same value again is no change.
  fake.deliver(channelChange(Parameter::streamingLevel, 1, 80));
  settle();
  ASSERT_TRUE(pump([&] { return heard.changes.size() >= 3; }));
  QCoreApplication::processEvents();
  // Each change is told once, in the order it happened. The repeated 80 brings no fourth signal,
  // and musicStreamingSw, which has no channel, comes with -1.
  EXPECT_THAT(heard.changes, ::testing::ElementsAre(BusSignals::Change{QStringLiteral("streamingLevel"), 1, 80},
                                                      BusSignals::Change{QStringLiteral("musicStreamingSw"), -1, 1},
                                                      BusSignals::Change{QStringLiteral("magnification"), 0, 3}));
}

TEST_F(RemoteControlTest, ASavedSetupLoadsBackAndPresetsAreListedAndApplied) {
  connect();
  const QString saved = files.path() + QStringLiteral("/live.json");
  EXPECT_EQ(call(QStringLiteral("SaveSetup"), {saved}).type(), QDBusMessage::ReplyMessage);
  EXPECT_TRUE(QFile::exists(saved));
  // Moves one setting away from what the file holds, so that loading it has something to bring
  // back.
  call(QStringLiteral("Set"), {QStringLiteral("directMonitorLevel"), 0, 90});
  fake.sent.clear();
  // A setup goes out one change per interval of virtual time and the reply comes after the last,
  // so the clock has to move while this call waits.
  EXPECT_EQ(call(QStringLiteral("LoadSetup"), {saved}, true).type(), QDBusMessage::ReplyMessage);
  // Just the difference is sent: the level goes from 90 back to the saved 0, and settings that
  // already match are left alone.
  EXPECT_EQ(changesSent(), (std::vector<std::vector<int>>{channelChange(Parameter::directMonitorLevel, 0, 0)}));

  bool stored = false;
  // The preset is stored through the service and not over the bus. Its name is then what
  // ListPresets and ApplyPreset must know.
  read(SetupService::provider).saveAsPreset(QStringLiteral("podcast")).then([&](Unit) { stored = true; });
  ASSERT_TRUE(pump([&] { return stored; }));
  EXPECT_EQ(call(QStringLiteral("ListPresets")).arguments().value(0).toStringList(), QStringList{QStringLiteral("podcast")});
  call(QStringLiteral("Set"), {QStringLiteral("loopbackSw"), -1, 1});
  fake.sent.clear();
  EXPECT_EQ(call(QStringLiteral("ApplyPreset"), {QStringLiteral("podcast")}, true).type(), QDBusMessage::ReplyMessage);
  // As with a file, only the setting that differs from the preset is sent, here loopbackSw from 1
  // back to 0.
  EXPECT_EQ(changesSent(), (std::vector<std::vector<int>>{commonChange(Parameter::loopbackSw, 0)}));
}

// Nobody confirms a script's path: over the bus a save replaces only a
// setup, and nothing but a regular file. A path in a refusal is one short
// line however it is made, in the reply as in the log.
TEST_F(RemoteControlTest, SaveSetupReplacesOnlyASetupAndEveryRefusalNamesThePathOnOneShortLine) {
  connect();
  const QString saved = files.path() + QStringLiteral("/live.json");
  EXPECT_EQ(call(QStringLiteral("SaveSetup"), {saved}).type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(call(QStringLiteral("SaveSetup"), {saved}).type(), QDBusMessage::ReplyMessage) << "a setup is replaced";

  const QString notes = files.path() + QStringLiteral("/notes.txt");
  const QByteArray text = "call the venue\n";
  {
    // The block closes the file, so the text is on disk before SaveSetup looks at it.
    QFile f(notes);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  const QString fifo = files.path() + QStringLiteral("/fifo.json");
  // Nothing holds the other end of this FIFO, so a plain blocking open would hang. The refusal has
  // to come from the kind of file.
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
  const QString dir = files.path();
  // A long text is cut after 200 characters and gets an ellipsis. The expected messages write the
  // first character themselves, the slash or an "a", so 199 are left for here.
  const std::string cut = std::string(199, 'a') + "…";
  struct Refusal {
    const char* what;
    QString method;
    QString path;
    std::string error;
    std::string message;
  };
  // The text file fails at its first byte, since "c" can't begin a JSON value. A path with a line
  // break is put in quotes with the break written as a backslash and an n, and an ordinary path
  // stands as it is. The long paths keep 200 characters, the long preset name 40.
  const std::vector<Refusal> cases{
      {"a user's text file", QStringLiteral("SaveSetup"), notes, RemoteControl::errorSetupFailed,
       notes.toStdString() + ": is not a mixer setup (is not JSON: illegal value at byte 1), so it is not replaced"},
      {"a FIFO", QStringLiteral("SaveSetup"), fifo, RemoteControl::errorSetupFailed,
       fifo.toStdString() + ": is not a regular file"},
      {"a newline in the path", QStringLiteral("LoadSetup"), dir + QStringLiteral("/a\nb.json"),
       RemoteControl::errorSetupFailed,
       "\"" + dir.toStdString() + "/a\\nb.json\": cannot be read: No such file or directory"},
      {"a path of ten million characters", QStringLiteral("LoadSetup"),
       QStringLiteral("/") + QString(10'000'000, QLatin1Char('a')), RemoteControl::errorSetupFailed,
       "/" + cut + ": cannot be read: File name too long"},
      {"a relative one as long", QStringLiteral("SaveSetup"), QString(10'000'000, QLatin1Char('a')),
       RemoteControl::errorRelativePath, "SaveSetup takes an absolute path, not a" + cut},
      {"a preset name as long", QStringLiteral("ApplyPreset"), QString(10'000'000, QLatin1Char('a')),
       RemoteControl::errorUnknownPreset, "no preset named \"" + std::string(40, 'a') + "\"..."},
  };
  // Empties the log, so the lines checked below come from these refusals.
  takeLog();
  for (const Refusal& c : cases) {
    const QDBusMessage reply = call(c.method, {c.path});
    EXPECT_EQ(reply.errorName().toStdString(), c.error) << c.what;
    EXPECT_EQ(reply.errorMessage().toStdString(), c.message) << c.what;
  }
  for (const std::string& line : takeLog()) {
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    // The size is in bytes. A line has room for a cut path and the words around it, but not for
    // one of the ten million characters.
    EXPECT_LT(line.size(), 400u) << line.substr(0, 400);
  }
  QFile kept(notes);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  // The refused file must be untouched to the last byte, not merely still there.
  EXPECT_EQ(kept.readAll(), text);
  struct stat info {};
  // lstat looks at the entry itself, so the check would notice a regular file or a link put in the
  // FIFO's place.
  ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

class RemoteControlKr9Test : public RemoteControlTest {
protected:
  // Set in the constructor because SetUp, which runs after it, derives the service name, the
  // container and the object from the model.
  RemoteControlKr9Test() { model = Target::p615; }
};

// The model's check comes before the link's: what gets as far as "not
// initialised" is a setting the KR-9 has, at a channel it has.
TEST_F(RemoteControlKr9Test, TheKr9sOwnSettingsPassTheModelsCheck) {
  EXPECT_EQ(property("Model").toStdString(), "KR-9");
  // No link is made in this test, so "not initialised" is the best answer a call can get, and it
  // means that the setting and the channel passed. The channels run from 0 to 3: 3 passes and 4 is
  // refused with the range in its message.
  const std::vector<BadCall> cases = {
      {"its second headphone output", QStringLiteral("Set"), {QStringLiteral("headphoneBSelect"), -1, 1},
       RemoteControl::errorNotInitialized},
      {"... read", QStringLiteral("Get"), {QStringLiteral("headphoneBSelect"), -1}, RemoteControl::errorNotInitialized},
      {"its fourth channel", QStringLiteral("Set"), {QStringLiteral("streamingPan"), 3, 64},
       RemoteControl::errorNotInitialized},
      {"no fifth", QStringLiteral("Set"), {QStringLiteral("streamingPan"), 4, 64}, RemoteControl::errorChannelOutOfRange,
       "streamingPan needs a channel from 0 to 3 on the KR-9, not 4"},
      {"no channel for its headphone source", QStringLiteral("Set"), {QStringLiteral("headphoneBSelect"), 1, 1},
       RemoteControl::errorChannelOutOfRange, "headphoneBSelect takes no channel"},
  };
  for (const BadCall& c : cases) {
    const QDBusMessage reply = call(c.method, c.args);
    EXPECT_EQ(reply.errorName().toStdString(), c.error) << c.what;
    if (!c.message.empty()) {
      EXPECT_EQ(reply.errorMessage().toStdString(), c.message) << c.what;
    }
  }
}

// ---- the contract: what the object exports and announces --------------------

TEST_F(RemoteControlTest, TheObjectExportsExactlyTheInstalledInterface) {
  QFile file(QStringLiteral(MIXCONTROL_INTERFACE_XML));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << MIXCONTROL_INTERFACE_XML;
  std::set<std::string> declared = membersOf(QString::fromUtf8(file.readAll()));
  // A document without the interface would give an empty set, and two empty sets are equal. One
  // known member shows that the reading worked.
  ASSERT_THAT(declared, ::testing::Contains("method Get(in s name, in i channel, out i)"));
  // The raise with a desktop's activation token is declared ahead of the
  // object; it alone may be missing, and only while the object has no
  // such method.
  if (RemoteControl::staticMetaObject.indexOfMethod("RaiseWithToken(QString)") < 0) {
    // erase gives the number of entries removed, so the declaration must really hold the method
    // that is left out here.
    EXPECT_EQ(declared.erase("method RaiseWithToken(in s token)"), 1u);
  }
  // Equal sets work in both directions: the object may export nothing that isn't declared, and
  // must export all that is.
  EXPECT_EQ(membersOf(introspection()), declared);
}

}  // namespace

// The object with a public slot of the program's own, as a later helper
// would add one.
class WithOwnSlot : public RemoteControl {
  Q_OBJECT
public:
  using RemoteControl::RemoteControl;
  // Counts the calls that got through, so the test sees the effect of a call as well as the error.
  int helped = 0;
public slots:
  void helper() { ++helped; }
};

namespace {

TEST_F(RemoteControlTest, APublicSlotThatIsNotDeclaredIsNoMethodOnTheBus) {
  auto own = std::make_unique<WithOwnSlot>(Target::p614, QString(), [](const QString&, const QString&) {});
  // The pointer is handed to `remote` as its base class, so this reference is the way left to read
  // `helped`.
  WithOwnSlot& object = *own;
  // The assignment destroys the fixture's object and so frees its path for the export below. The
  // new one is never attached to the services, which Raise doesn't need.
  remote = std::move(own);
  ASSERT_TRUE(remote->exportOn(server));
  const QDBusMessage reply = call(QStringLiteral("helper"));
  EXPECT_EQ(reply.errorName().toStdString(), "org.freedesktop.DBus.Error.UnknownMethod");
  // The error alone would not prove it: the slot must not have run either.
  EXPECT_EQ(object.helped, 0);
  EXPECT_EQ(call(QStringLiteral("Raise")).type(), QDBusMessage::ReplyMessage) << "a declared method still answers";
}

// What the program's arguments and the plug-in say decide the Backend, and
// it names the service from the moment one is in use, before any link.
TEST_F(RemoteControlTest, TheBackendNamesTheServiceInUseFromTheMomentOneIs) {
  // The words a plug-in reports: the service in use, then the state of each of the two it knows.
  struct Services {
    std::string service, alsa, jack;
  };
  const Services alsa{"alsa", "ready", "unknown"};
  const Services jack{"jack", "noDevice", "ready"};
  const Services none{"none", "noDevice", "noServer"};
  struct Case {
    const char* what;
    QString requested;
    std::optional<Services> atStart;  // none: a plug-in that does not say
    std::string backend;
    // A JACK server started after the program: the plug-in hands over.
    bool jackStartsLater;
    std::string backendThen;
  };
  // A service the plug-in names as in use is what Backend says. Where the plug-in doesn't say, the
  // requested one counts, and with neither it is "auto". One case changes while the program runs.
  const std::vector<Case> cases{
      {"--backend or the variable asked for JACK", QStringLiteral("jack"), std::nullopt, "jack", false, ""},
      {"--backend or the variable asked for ALSA", QStringLiteral("alsa"), alsa, "alsa", false, ""},
      {"the machine chose the ALSA sequencer", QString(), alsa, "alsa", false, ""},
      {"the machine found a JACK server at once", QString(), jack, "jack", false, ""},
      {"no service yet, then a JACK server", QString(), none, "auto", true, "jack"},
      {"a plug-in that does not say", QString(), std::nullopt, "auto", false, ""},
  };
  for (const Case& c : cases) {
    // The scripted interface is shared by all the cases, so the report of the last one is taken
    // back first. A case without a report of its own would otherwise see it.
    fake.serviceStatus.reset();
    if (c.atStart) fake.reportServices(c.atStart->service, c.atStart->alsa, c.atStart->jack);
    restart(c.requested);
    EXPECT_EQ(property("Backend").toStdString(), c.backend) << c.what;
    EXPECT_EQ(property("LinkState").toStdString(), "disconnected") << c.what << ": before any link";
    if (!c.jackStartsLater) continue;
    fake.reportServices(jack.service, jack.alsa, jack.jack);
    // Changing the report alone tells the app nothing. The notification makes it look again, and
    // the virtual second after it gives it the time to.
    fake.notify(1);
    scheduler.advanceBy(1s);
    settle();
    EXPECT_EQ(property("Backend").toStdString(), c.backendThen) << c.what;
  }
}

}  // namespace

// The history's PropertiesChanged a caller receives, "Name=value" each.
class HistoryPropertyChanges : public QObject {
  Q_OBJECT
public:
  // In the order of arrival. Within one signal the names come sorted, because a QVariantMap is
  // ordered by key: CanUndo stands before UndoText.
  std::vector<std::string> seen;

public slots:
  void changed(const QString&, const QVariantMap& properties, const QStringList&) {
    for (auto it = properties.begin(); it != properties.end(); ++it) {
      // The same signal carries the link's and the window's properties, which would upset the
      // exact lists in the test.
      if (it.key().contains(QLatin1String("Undo")) || it.key().contains(QLatin1String("Redo")))
        seen.push_back(it.key().toStdString() + "=" + it.value().toString().toStdString());
    }
  }
};

namespace {

TEST_F(RemoteControlTest, UndoAndRedoAnswerTheStepAndTheHistorysPropertiesFollow) {
  HistoryPropertyChanges changes;
  ASSERT_TRUE(caller.connect(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                             QStringLiteral("PropertiesChanged"), &changes,
                             SLOT(changed(QString, QVariantMap, QStringList))));
  // Without a link the answer is about the link and not about the empty history, so a caller can
  // tell the two apart.
  EXPECT_EQ(call(QStringLiteral("Undo")).errorName().toStdString(), RemoteControl::errorNotInitialized);
  connect();
  // The link is up and the interface's dump has been read, yet there is nothing to undo: values
  // that came with the dump are not steps.
  const QDBusMessage none = call(QStringLiteral("Undo"));
  EXPECT_EQ(none.errorName().toStdString(), RemoteControl::errorNothingToUndo);
  EXPECT_EQ(none.errorMessage().toStdString(), "nothing to undo");
  EXPECT_EQ(call(QStringLiteral("Redo")).errorName().toStdString(), RemoteControl::errorNothingToRedo);
  EXPECT_EQ(property("CanUndo").toStdString(), "false");

  ASSERT_EQ(call(QStringLiteral("Set"), {QStringLiteral("streamingLevel"), 0, 52}).type(), QDBusMessage::ReplyMessage);
  // The text counts channels from 1 for people, so channel 0 on the bus is "Channel 1" here. The 0
  // is the value from the dump.
  const std::string step = "Channel 1 streaming level 0 → 52";
  EXPECT_EQ(property("CanUndo").toStdString(), "true");
  EXPECT_EQ(property("UndoText").toStdString(), step);
  EXPECT_TRUE(pump([&] { return changes.seen.size() >= 2; }));
  // Just the two properties that changed are announced; CanRedo and RedoText keep their values and
  // stay out.
  EXPECT_THAT(changes.seen, ::testing::ElementsAre("CanUndo=true", "UndoText=" + step));
  changes.seen.clear();
  fake.sent.clear();

  const QDBusMessage undone = call(QStringLiteral("Undo"));
  ASSERT_EQ(undone.type(), QDBusMessage::ReplyMessage) << undone.errorMessage().toStdString();
  // The answer names the step that was taken back, so a caller can show it without asking again.
  EXPECT_EQ(undone.arguments().value(0).toString().toStdString(), step);
  EXPECT_EQ(changesSent(), (std::vector<std::vector<int>>{channelChange(Parameter::streamingLevel, 0, 0)}));
  EXPECT_EQ(property("CanUndo").toStdString(), "false");
  EXPECT_EQ(property("CanRedo").toStdString(), "true");
  EXPECT_EQ(property("RedoText").toStdString(), step);
  EXPECT_TRUE(pump([&] { return changes.seen.size() >= 4; }));
  // All four properties change now, as the step moves from one side of the history to the other.
  // The check leaves open in which order they come.
  EXPECT_THAT(changes.seen, ::testing::UnorderedElementsAre("CanUndo=false", "CanRedo=true", "UndoText=",
                                                            "RedoText=" + step));
  fake.sent.clear();

  const QDBusMessage redone = call(QStringLiteral("Redo"));
  ASSERT_EQ(redone.type(), QDBusMessage::ReplyMessage) << redone.errorMessage().toStdString();
  EXPECT_EQ(redone.arguments().value(0).toString().toStdString(), step);
  EXPECT_EQ(changesSent(), (std::vector<std::vector<int>>{channelChange(Parameter::streamingLevel, 0, 52)}));
  // The step is back on the undo side, so nothing is left to redo.
  EXPECT_EQ(property("RedoText").toStdString(), "");
}

// From a thread with a connection of its own, as a second process would
// call: the client blocks while this loop answers.
TEST_F(RemoteControlTest, TheCommandLinesUndoAndRedoPrintTheStepOrWhyNot) {
  connect();
  // Exactly one step goes into the history, which is what the cases below use up.
  ASSERT_EQ(call(QStringLiteral("Set"), {QStringLiteral("loopbackSw"), -1, 1}).type(), QDBusMessage::ReplyMessage);
  struct Case {
    const char* sub;
    int status;
    std::string out, err;
  };
  // The order matters, as each case starts from the history the one before it left: the first undo
  // takes the only step, so the second fails, and the same goes for redo. A step is printed to the
  // output with status 0, a reason to the error stream with status 1.
  const Case cases[] = {{"undo", 0, "Loopback 0 → 1\n", ""},
                        {"undo", 1, "", "mixcontrol: nothing to undo\n"},
                        {"redo", 0, "Loopback 0 → 1\n", ""},
                        {"redo", 1, "", "mixcontrol: nothing to redo\n"}};
  for (const Case& c : cases) {
    std::atomic<int> status{-1};
    QString out, err;
    std::thread client([&] {
      QTextStream outStream(&out), errStream(&err);
      {
        // Closed in two moves, first the object and then the connection by name, so that the next
        // case opens a new one under the same name.
        QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), QStringLiteral("undo-client"));
        status = RemoteClient(connection, outStream, errStream)
                     .run(CommandLine::parse({QStringLiteral("mixcontrol"), QString::fromLatin1(c.sub)}, "/"));
      }
      QDBusConnection::disconnectFromBus(QStringLiteral("undo-client"));
    });
    const bool answered = pump([&] { return status != -1; });
    // The join comes before anything is checked. It also makes the two texts safe to read here,
    // since the thread wrote them.
    client.join();
    ASSERT_TRUE(answered) << c.sub;
    EXPECT_EQ(status, c.status) << c.sub;
    EXPECT_EQ(out.toStdString(), c.out) << c.sub;
    EXPECT_EQ(err.toStdString(), c.err) << c.sub;
  }
}

TEST_F(RemoteControlTest, AStandardProxysCachedPropertiesFollowEveryChange) {
  // No service is in use at first, so Backend starts as "auto" and has a change to announce later.
  fake.reportServices("none", "noDevice", "noServer");
  restart(QString());
  QProcess proxy;
  // The system's interpreter: python3-gi is installed for it.
  proxy.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(MIXCONTROL_PROPERTIES_PROXY), bus.address(), service, path, iface});
  // Output arrives in pieces that needn't end at a line, so it is gathered here and searched as a
  // whole.
  std::string seen;
  // Waits for one line of the proxy's; what came before it stays in `seen`.
  auto printed = [&](const std::string& line) {
    // The proxy's calls are answered by this loop, so the wait has to keep it turning. The line
    // break is part of the search: "FirmwareVersion=" then matches an empty version alone and not
    // "FirmwareVersion=1.10".
    return pump([&] {
      seen += proxy.readAllStandardOutput().toStdString();
      return seen.find(line + "\n") != std::string::npos;
    });
  };
  // The proxy prints the values it starts with before this line, so both are already in the text
  // when they are checked.
  ASSERT_TRUE(printed("ready")) << seen << proxy.readAllStandardError().toStdString();
  EXPECT_THAT(seen, ::testing::HasSubstr("LinkState=disconnected\n"));
  EXPECT_THAT(seen, ::testing::HasSubstr("Backend=auto\n"));
  // Emptied between the stages, or a line from an earlier one could satisfy a later wait.
  seen.clear();

  // A JACK server comes up: the plug-in hands over and posts an object added.
  fake.reportServices("jack", "noDevice", "ready");
  fake.notify(1);
  scheduler.advanceBy(1s);
  settle();
  EXPECT_TRUE(printed("Backend=jack")) << seen;
  connect();
  EXPECT_TRUE(printed("LinkState=ready")) << seen;
  // The state in between must have been announced too, and not just the one the link ended in.
  EXPECT_THAT(seen, ::testing::HasSubstr("LinkState=connecting\n"));
  EXPECT_THAT(seen, ::testing::HasSubstr("FirmwareVersion=1.10\n"));
  seen.clear();
  fake.unplug();
  scheduler.advanceBy(1s);
  settle();
  EXPECT_TRUE(printed("LinkState=disconnected")) << seen;
  EXPECT_TRUE(printed("FirmwareVersion=")) << seen;
  // The object's own signal goes out beside the properties' one.
  EXPECT_TRUE(pump([&] { return heard.states.size() >= 3; }));
  EXPECT_THAT(heard.states, ::testing::ElementsAre("connecting", "ready", "disconnected"));
  // Closing its input is the proxy's sign to end. The wait after it blocks this loop, so the proxy
  // has to finish without another answer from the object.
  proxy.closeWriteChannel();
  EXPECT_TRUE(proxy.waitForFinished(10000));
}

}  // namespace
}  // namespace mix

#include "remote_control_test.moc"
