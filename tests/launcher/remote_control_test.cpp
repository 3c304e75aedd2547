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
#include <QTemporaryDir>
#include <QTextStream>
#include <atomic>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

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
const std::vector<int> keepAlive = {0xF0, 0x52, 0x00, 0x00, 0x31, 0x0B, 0xF7};

std::vector<int> channelChange(Parameter p, int channel, int value) {
  return buildParameterChange(ParameterChange{p, ChannelSettingData{value, channel}});
}
std::vector<int> commonChange(Parameter p, int value) {
  return buildParameterChange(ParameterChange{p, CommonSettingData{value}});
}

}  // namespace

// What a caller on the bus receives of the object's signals.
class BusSignals : public QObject {
  Q_OBJECT
public:
  struct Change {
    QString name;
    int channel;
    int value;
    bool operator==(const Change&) const = default;
    friend std::ostream& operator<<(std::ostream& os, const Change& c) {
      return os << c.name.toStdString() << "[" << c.channel << "]=" << c.value;
    }
  };
  std::vector<Change> changes;
  std::vector<std::string> states;

public slots:
  void settingChanged(const QString& name, int channel, int value) { changes.push_back({name, channel, value}); }
  void linkStateChanged(const QString& state) { states.push_back(state.toStdString()); }
};

namespace {

class RemoteControlTest : public ServiceGraphTest {
protected:
  void SetUp() override {
    const QString why = bus.start();
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    server = QDBusConnection::connectToBus(bus.address(), QStringLiteral("remote-test-server"));
    caller = QDBusConnection::connectToBus(bus.address(), QStringLiteral("remote-test-caller"));
    ASSERT_TRUE(server.isConnected() && caller.isConnected());

    fake.device = test::FakeInterface::Device{};
    fake.device->firmware = "1.10";
    container = std::make_unique<Container>(
        std::vector<Override>{overrideWithValue(appTargetProvider, Target::p614),
                              overrideWithValue(PresetStore::provider, PresetStore(files.path() + "/presets"))});
    remote = std::make_unique<RemoteControl>(Target::p614, QString(),
                                             [this](const QString& requester, const QString& token) {
                                               raised.push_back({requester, token});
                                             });
    ASSERT_TRUE(remote->exportOn(server));
    ASSERT_TRUE(server.registerService(service));
    caller.connect(service, path, iface, QStringLiteral("SettingChanged"), &heard,
                   SLOT(settingChanged(QString, int, int)));
    caller.connect(service, path, iface, QStringLiteral("LinkStateChanged"), &heard,
                   SLOT(linkStateChanged(QString)));
    remote->attach(*container);
    settle();
  }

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
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
      if (clock.elapsed() > 10000) return false;
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      if (advancing) scheduler.advanceBy(SetupService::sendInterval);
      settle();
    }
    return true;
  }

  QDBusMessage call(const QString& method, const QVariantList& args = {}, bool advancing = false) {
    QDBusMessage m = QDBusMessage::createMethodCall(service, path, iface, method);
    m.setArguments(args);
    QDBusPendingCall pending = caller.asyncCall(m, 10000);
    EXPECT_TRUE(pump([&] { return pending.isFinished(); }, advancing)) << method.toStdString() << ": no answer";
    return pending.reply();
  }

  QString property(const char* name) {
    QDBusMessage m = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                    QStringLiteral("Get"));
    m.setArguments({iface, QString::fromLatin1(name)});
    QDBusPendingCall pending = caller.asyncCall(m, 10000);
    EXPECT_TRUE(pump([&] { return pending.isFinished(); }));
    return pending.reply().arguments().value(0).value<QDBusVariant>().variant().toString();
  }

  // The link up with the played KR-7's dump; what it was sent forgotten.
  void connect() {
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

  test::PrivateSystemBus bus;
  QDBusConnection server{QString()};
  QDBusConnection caller{QString()};
  const QString service = RemoteControl::serviceName(Target::p614);
  QTemporaryDir files;
  BusSignals heard;
  // Each raise: who asked, with which token.
  std::vector<std::pair<QString, QString>> raised;
  std::unique_ptr<RemoteControl> remote;
};

TEST_F(RemoteControlTest, TheNamesAreThoseOfTheApplicationAndTheModel) {
  EXPECT_EQ(RemoteControl::serviceName(Target::p614).toStdString(), "org.mixcontrol.MixControl.KR7");
  EXPECT_EQ(RemoteControl::serviceName(Target::p615).toStdString(), "org.mixcontrol.MixControl.KR9");
  EXPECT_EQ(property("Model").toStdString(), "KR-7");
}

TEST_F(RemoteControlTest, BeforeTheLinkIsInitialisedTheMixerIsNotReachedButTheWindowIsRaised) {
  EXPECT_EQ(property("LinkState").toStdString(), "disconnected");
  const QString absolute = files.path() + QStringLiteral("/setup.json");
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
  for (const QString& token : {waylandToken, QString()}) {
    raised.clear();
    EXPECT_EQ(call(QStringLiteral("RaiseWithToken"), {token}).type(), QDBusMessage::ReplyMessage);
    EXPECT_THAT(raised, ::testing::ElementsAre(std::pair{caller.baseService(), token}));
  }
  raised.clear();
  for (const QString& bad : {QStringLiteral("two words"), QStringLiteral("line\nbreak"), QStringLiteral("t\u00f6ken"),
                             QString(RemoteControl::maximumTokenLength + 1, QLatin1Char('x'))}) {
    const QDBusMessage reply = call(QStringLiteral("RaiseWithToken"), {bad});
    EXPECT_EQ(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs")) << bad.left(40).toStdString();
    EXPECT_THAT(reply.errorMessage().toStdString(), ::testing::HasSubstr("not an activation token"));
  }
  EXPECT_TRUE(raised.empty());
  EXPECT_EQ(call(QStringLiteral("RaiseWithToken"), {QString(RemoteControl::maximumTokenLength, QLatin1Char('x'))}).type(),
            QDBusMessage::ReplyMessage);
  EXPECT_EQ(raised.size(), 1u);
}

// A second start hands over from a process of its own; here from a thread
// of its own with a connection of its own, so that its blocking calls leave
// this loop free to answer them. It passes the token of its environment:
// Wayland's first, X11's where that is all there is.
TEST_F(RemoteControlTest, ASecondStartHandsItsActivationTokenOver) {
  struct Case {
    const char* wayland;
    const char* x11;
    const char* handed;
  };
  const Case cases[] = {{"wl-token-1", nullptr, "wl-token-1"},
                        {"wl-token-2", "x11-id_TIME5", "wl-token-2"},
                        {nullptr, "x11-id_TIME6", "x11-id_TIME6"},
                        {nullptr, nullptr, ""}};
  const QByteArray savedWayland = qgetenv("XDG_ACTIVATION_TOKEN"), savedX11 = qgetenv("DESKTOP_STARTUP_ID");
  for (const Case& c : cases) {
    raised.clear();
    for (const auto& [name, value] : {std::pair{"XDG_ACTIVATION_TOKEN", c.wayland}, std::pair{"DESKTOP_STARTUP_ID", c.x11}}) {
      if (value) qputenv(name, value);
      else qunsetenv(name);
    }
    std::atomic<int> status{-1};
    std::thread second([&] {
      QString out, err;
      QTextStream outStream(&out), errStream(&err);
      {
        QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), QStringLiteral("second-start"));
        status = RemoteClient(connection, outStream, errStream).handOver(CommandLine::parse({QStringLiteral("mixcontrol")}, "/"));
      }
      QDBusConnection::disconnectFromBus(QStringLiteral("second-start"));
    });
    const bool answered = pump([&] { return status != -1; });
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
  EXPECT_EQ(property("FirmwareVersion").toStdString(), "");
  ASSERT_TRUE(pump([&] { return heard.states.size() >= 3; }));
  EXPECT_THAT(heard.states, ::testing::ElementsAre("connecting", "ready", "disconnected"));
}

TEST_F(RemoteControlTest, AHandshakeWaitingForItsRetryAndARefusedConnectAreTold) {
  fake.device->answersIdentity = false;
  fake.plugIn();
  // The six unanswered requests; the retry waits 2 s after them.
  scheduler.advanceBy(7s);
  settle();
  EXPECT_EQ(property("LinkState").toStdString(), "retrying");
  fake.unplug();
  scheduler.advanceBy(1s);
  settle();
  fake.refuseConnect = {fake.deviceInput};
  fake.plugIn();
  scheduler.advanceBy(1s);
  settle();
  EXPECT_EQ(property("LinkState").toStdString(), "failed");
}

TEST_F(RemoteControlTest, GetReadsTheInterfacesValuesAndSetSendsExactlyOneChange) {
  connect();
  EXPECT_EQ(call(QStringLiteral("Get"), {QStringLiteral("directMonitorLevel"), 1}).arguments().value(0).toInt(), 0);
  EXPECT_EQ(call(QStringLiteral("Set"), {QStringLiteral("directMonitorLevel"), 1, 100}).type(),
            QDBusMessage::ReplyMessage);
  EXPECT_EQ(call(QStringLiteral("Set"), {QStringLiteral("loopbackSw"), -1, 1}).type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(changesSent(), (std::vector<std::vector<int>>{channelChange(Parameter::directMonitorLevel, 1, 100),
                                                          commonChange(Parameter::loopbackSw, 1)}));
  EXPECT_EQ(call(QStringLiteral("Get"), {QStringLiteral("directMonitorLevel"), 1}).arguments().value(0).toInt(), 100);
  // The channel is ignored for a setting of the whole mixer.
  EXPECT_EQ(call(QStringLiteral("Get"), {QStringLiteral("loopbackSw"), 7}).arguments().value(0).toInt(), 1);
}

struct BadCall {
  const char* what;
  QString method;
  QVariantList args;
  std::string error;
};

TEST_F(RemoteControlTest, BadArgumentsAreRefusedWithTheirOwnErrorAndSendNothing) {
  connect();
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
  }
  EXPECT_TRUE(changesSent().empty());
}

TEST_F(RemoteControlTest, SettingChangedComesForChangesFromTheInterfaceFromTheScreenAndFromTheBus) {
  connect();
  fake.deliver(channelChange(Parameter::streamingLevel, 1, 80));
  settle();
  read(ParameterService::provider).updateCommonSetting(CommonSetting::headphoneBSelect, 1);
  settle();
  call(QStringLiteral("Set"), {QStringLiteral("magnification"), 0, 3});
  // The same value again is no change.
  fake.deliver(channelChange(Parameter::streamingLevel, 1, 80));
  settle();
  ASSERT_TRUE(pump([&] { return heard.changes.size() >= 3; }));
  QCoreApplication::processEvents();
  EXPECT_THAT(heard.changes, ::testing::ElementsAre(BusSignals::Change{QStringLiteral("streamingLevel"), 1, 80},
                                                      BusSignals::Change{QStringLiteral("headphoneBSelect"), -1, 1},
                                                      BusSignals::Change{QStringLiteral("magnification"), 0, 3}));
}

TEST_F(RemoteControlTest, ASavedSetupLoadsBackAndPresetsAreListedAndApplied) {
  connect();
  const QString saved = files.path() + QStringLiteral("/live.json");
  EXPECT_EQ(call(QStringLiteral("SaveSetup"), {saved}).type(), QDBusMessage::ReplyMessage);
  EXPECT_TRUE(QFile::exists(saved));
  call(QStringLiteral("Set"), {QStringLiteral("directMonitorLevel"), 0, 90});
  fake.sent.clear();
  EXPECT_EQ(call(QStringLiteral("LoadSetup"), {saved}, true).type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(changesSent(), (std::vector<std::vector<int>>{channelChange(Parameter::directMonitorLevel, 0, 0)}));

  bool stored = false;
  read(SetupService::provider).saveAsPreset(QStringLiteral("podcast")).then([&](Unit) { stored = true; });
  ASSERT_TRUE(pump([&] { return stored; }));
  EXPECT_EQ(call(QStringLiteral("ListPresets")).arguments().value(0).toStringList(), QStringList{QStringLiteral("podcast")});
  call(QStringLiteral("Set"), {QStringLiteral("loopbackSw"), -1, 1});
  fake.sent.clear();
  EXPECT_EQ(call(QStringLiteral("ApplyPreset"), {QStringLiteral("podcast")}, true).type(), QDBusMessage::ReplyMessage);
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
    QFile f(notes);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  const QString fifo = files.path() + QStringLiteral("/fifo.json");
  ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
  const QString dir = files.path();
  const std::string cut = std::string(199, 'a') + "…";
  struct Refusal {
    const char* what;
    QString method;
    QString path;
    std::string error;
    std::string message;
  };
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
  takeLog();
  for (const Refusal& c : cases) {
    const QDBusMessage reply = call(c.method, {c.path});
    EXPECT_EQ(reply.errorName().toStdString(), c.error) << c.what;
    EXPECT_EQ(reply.errorMessage().toStdString(), c.message) << c.what;
  }
  for (const std::string& line : takeLog()) {
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_LT(line.size(), 400u) << line.substr(0, 400);
  }
  QFile kept(notes);
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_EQ(kept.readAll(), text);
  struct stat info {};
  ASSERT_EQ(::lstat(QFile::encodeName(fifo).constData(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

}  // namespace
}  // namespace mix

#include "remote_control_test.moc"
