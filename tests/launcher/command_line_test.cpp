// The command line: parsed as a table, then the real program run as a child
// with no display, no usable session bus and no MIDI service, for what it
// prints and the status it ends with; and a second start beside a running
// program on a session bus of the test's own.
#include "launcher/command_line.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "launcher/remote_control.h"
#include "power_plugin/private_system_bus.h"

namespace mix {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Puts the program's name in front, as a real argument list has it, and fixes the directory that
// relative paths are resolved against, so the expected paths do not depend on where the tests run.
CommandLine parsed(QStringList args) {
  args.prepend(QStringLiteral("mixcontrol"));
  return CommandLine::parse(args, QStringLiteral("/home/user/sets"));
}

TEST(CommandLineParse, EveryOptionInItsShortAndLongForm) {
  using A = CommandLine::Action;
  EXPECT_EQ(parsed({}).action, A::window);
  EXPECT_EQ(parsed({}).target(), Target::p614);
  for (const char* o : {"-h", "--help"}) EXPECT_EQ(parsed({QString::fromLatin1(o)}).action, A::help) << o;
  for (const char* o : {"-v", "--version"}) EXPECT_EQ(parsed({QString::fromLatin1(o)}).action, A::version) << o;
  for (const char* o : {"-l", "--list-devices"}) EXPECT_EQ(parsed({QString::fromLatin1(o)}).action, A::listDevices) << o;
  EXPECT_EQ(parsed({QStringLiteral("--backend"), QStringLiteral("jack")}).backend, QStringLiteral("jack"));
  EXPECT_EQ(parsed({QStringLiteral("-b"), QStringLiteral("alsa")}).backend, QStringLiteral("alsa"));
  EXPECT_EQ(parsed({QStringLiteral("--backend=alsa")}).backend, QStringLiteral("alsa"));
  EXPECT_EQ(parsed({QStringLiteral("--model"), QStringLiteral("kr9")}).target(), Target::p615);
  EXPECT_EQ(parsed({QStringLiteral("-m"), QStringLiteral("kr7")}).target(), Target::p614);
  // Made absolute where the program starts: the running one may sit elsewhere.
  EXPECT_EQ(parsed({QStringLiteral("--load"), QStringLiteral("live.json")}).load, QStringLiteral("/home/user/sets/live.json"));
  // From /home/user/sets the ".." drops "sets" and the "." vanishes, which leaves
  // /home/user/a/b.json: the path is tidied, not just joined.
  EXPECT_EQ(parsed({QStringLiteral("-f"), QStringLiteral("../a/./b.json")}).load, QStringLiteral("/home/user/a/b.json"));
  EXPECT_EQ(parsed({QStringLiteral("-f"), QStringLiteral("/tmp/x.json")}).load, QStringLiteral("/tmp/x.json"));
  EXPECT_EQ(parsed({QStringLiteral("--preset"), QStringLiteral("podcast")}).preset, QStringLiteral("podcast"));
  EXPECT_EQ(parsed({QStringLiteral("-p"), QStringLiteral("two words")}).preset, QStringLiteral("two words"));
  EXPECT_FALSE(parsed({}).hidden);
  const CommandLine hidden = parsed({QStringLiteral("--hidden"), QStringLiteral("-p"), QStringLiteral("live")});
  EXPECT_EQ(hidden.action, A::window);
  EXPECT_TRUE(hidden.hidden);
  const CommandLine listing = parsed({QStringLiteral("-l"), QStringLiteral("-m"), QStringLiteral("kr9")});
  EXPECT_EQ(listing.action, A::listDevices);
  EXPECT_EQ(listing.target(), Target::p615);
}

// --model and the usage name every model by its row, the first the default.
TEST(CommandLineParse, OscListensOnlyWhereAsked) {
  EXPECT_EQ(parsed({}).osc, std::nullopt);
  // --osc takes a bare port and stays on the loopback address; listening on another address has to
  // be asked for with --osc-listen.
  EXPECT_EQ(parsed({QStringLiteral("--osc"), QStringLiteral("9000")}).osc, (OscListenAddress{"127.0.0.1", 9000}));
  EXPECT_EQ(parsed({QStringLiteral("--osc-listen"), QStringLiteral("0.0.0.0:9001")}).osc,
            (OscListenAddress{"0.0.0.0", 9001}));
  // The brackets keep the colons of an IPv6 address apart from the one before the port. They are
  // dropped from the result, which is "::1" and 9002.
  EXPECT_EQ(parsed({QStringLiteral("--osc-listen=[::1]:9002")}).osc, (OscListenAddress{"::1", 9002}));
}

TEST(CommandLineParse, EveryModelByItsOption) {
  // Goes over allTargets(), so a model added there is checked here without a change: its option
  // text must parse back to the same target.
  for (Target t : allTargets()) {
    const std::string_view option = description(t).option;
    // The option is a string_view, which need not end in a zero byte, so its length is passed
    // along.
    EXPECT_EQ(modelOption(t), QString::fromUtf8(option.data(), static_cast<qsizetype>(option.size()))) << modelName(t);
    EXPECT_EQ(parsed({QStringLiteral("--model"), modelOption(t)}).target(), t) << modelName(t);
  }
  const QString usage = CommandLine::usage();
  EXPECT_THAT(usage.toStdString(), HasSubstr("The mixer of the KR-7 and KR-9 audio interfaces."));
  // These texts are written out, not built from the models' descriptions, so a new model or
  // another default has to be entered here too.
  EXPECT_THAT(usage.toStdString(), HasSubstr("--model <kr7|kr9>"));
  EXPECT_THAT(usage.toStdString(), HasSubstr("The interface to serve: kr7 (the default) or kr9."));
}

// The service the program asks for, and so the one its bus object names
// before the plug-in has said: the option wins over the variable, which
// counts only when it names a service.
TEST(CommandLineParse, TheRequestedBackendIsTheOptionsElseTheVariables) {
  struct Case {
    QStringList args;
    const char* variable;
    const char* requested;
  };
  // In the second row both are given and the option wins. "JACK" and "oss" do not name a service,
  // as the match minds the case, and count as no request.
  const std::vector<Case> cases{
      {{QStringLiteral("--backend"), QStringLiteral("jack")}, "", "jack"},
      {{QStringLiteral("-b"), QStringLiteral("jack")}, "alsa", "jack"},
      {{}, "jack", "jack"},
      {{}, "alsa", "alsa"},
      {{}, "", ""},
      {{}, "JACK", ""},
      {{}, "oss", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(requestedBackend(parsed(c.args), QString::fromLatin1(c.variable)).toStdString(), c.requested)
        << c.args.join(QLatin1Char(' ')).toStdString() << " with the variable " << c.variable;
  }
}

// The per-message log lines: the option, else the variable.
TEST(CommandLineParse, VerboseByTheOptionOrTheVariable) {
  struct Case {
    QStringList args;
    const char* variable;
    bool verbose;
  };
  // The option wins even over a variable of "0". Without the option "0" means off, while "1" and
  // "yes" both turn the lines on.
  const std::vector<Case> cases{
      {{}, "", false},
      {{QStringLiteral("-V")}, "", true},
      {{QStringLiteral("--verbose")}, "", true},
      {{QStringLiteral("--verbose")}, "0", true},
      {{}, "1", true},
      {{}, "yes", true},
      {{}, "0", false},
      {{QStringLiteral("-v")}, "", false},  // the version, not verbose
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wantsVerboseLog(parsed(c.args), QString::fromLatin1(c.variable)), c.verbose)
        << c.args.join(QLatin1Char(' ')).toStdString() << " with " << verboseVariable << "=" << c.variable;
  }
  EXPECT_EQ(parsed({QStringLiteral("-V"), QStringLiteral("-m"), QStringLiteral("kr9")}).action, CommandLine::Action::window);
}

TEST(CommandLineParse, SubcommandsAndTheirArguments) {
  using C = CommandLine::Client;
  struct Case {
    QStringList args;
    C client;
    QString name;
    int channel;
    int value;
  };
  // A channel of -1 stands for none given. In a set a lone number is the value, and of two the
  // first is the channel: "set loopbackSw 1" has channel -1 and value 1, "set directMonitorLevel 0
  // 0" has channel 0 and value 0. In a get the number is the channel. The "-5" must pass as a
  // number although it starts like an option.
  const std::vector<Case> cases = {
      {{QStringLiteral("status")}, C::status, {}, -1, 0},
      {{QStringLiteral("show")}, C::show, {}, -1, 0},
      {{QStringLiteral("-m"), QStringLiteral("kr9"), QStringLiteral("quit")}, C::quit, {}, -1, 0},
      {{QStringLiteral("get"), QStringLiteral("loopbackSw")}, C::get, QStringLiteral("loopbackSw"), -1, 0},
      {{QStringLiteral("get"), QStringLiteral("directMonitorLevel"), QStringLiteral("1")}, C::get,
       QStringLiteral("directMonitorLevel"), 1, 0},
      {{QStringLiteral("set"), QStringLiteral("loopbackSw"), QStringLiteral("1")}, C::set, QStringLiteral("loopbackSw"), -1, 1},
      {{QStringLiteral("set"), QStringLiteral("directMonitorLevel"), QStringLiteral("0"), QStringLiteral("0")}, C::set,
       QStringLiteral("directMonitorLevel"), 0, 0},
      // Ranges are the running program's to check, for every caller alike.
      {{QStringLiteral("set"), QStringLiteral("x"), QStringLiteral("-5"), QStringLiteral("300")}, C::set, QStringLiteral("x"), -5, 300},
      {{QStringLiteral("--model"), QStringLiteral("kr9"), QStringLiteral("preset"), QStringLiteral("podcast")}, C::preset, {}, -1, 0},
      {{QStringLiteral("undo")}, C::undo, {}, -1, 0},
      {{QStringLiteral("--model"), QStringLiteral("kr9"), QStringLiteral("redo")}, C::redo, {}, -1, 0},
  };
  for (const Case& c : cases) {
    const CommandLine cl = parsed(c.args);
    const std::string what = c.args.join(QLatin1Char(' ')).toStdString();
    ASSERT_EQ(cl.action, CommandLine::Action::client) << what << ": " << cl.error.toStdString();
    EXPECT_EQ(cl.client, c.client) << what;
    EXPECT_EQ(cl.settingName, c.name) << what;
    EXPECT_EQ(cl.channel, c.channel) << what;
    EXPECT_EQ(cl.value, c.value) << what;
  }
  // A preset's name goes to the field that --preset fills, not to settingName, so the table above
  // cannot show it.
  EXPECT_EQ(parsed({QStringLiteral("--model"), QStringLiteral("kr9"), QStringLiteral("preset"), QStringLiteral("podcast")}).preset,
            QStringLiteral("podcast"));
}

TEST(CommandLineParse, BadInputIsOneLineSayingWhat) {
  struct Case {
    QStringList args;
    const char* says;
  };
  // Values and names are matched with their case, so "ALSA", "KR-7" and "Undo" are refused. A
  // missing value and an empty one, as in "--load=", get different messages. The port rows 0 and
  // 65536 sit just outside the allowed range of 1 to 65535.
  const std::vector<Case> cases = {
      {{QStringLiteral("--bogus")}, "Unknown option 'bogus'"},
      {{QStringLiteral("-x")}, "Unknown option 'x'"},
      {{QStringLiteral("--backend")}, "Missing value after '--backend'"},
      {{QStringLiteral("--backend"), QStringLiteral("oss")}, "--backend must be alsa or jack, not \"oss\""},
      {{QStringLiteral("--backend"), QStringLiteral("ALSA")}, "--backend must be alsa or jack"},
      {{QStringLiteral("--model"), QStringLiteral("kr8")}, "--model must be kr7 or kr9, not \"kr8\""},
      {{QStringLiteral("--model"), QStringLiteral("KR-7")}, "--model must be kr7 or kr9"},
      {{QStringLiteral("-m"), QStringLiteral("kr7"), QStringLiteral("-m"), QStringLiteral("kr9")}, "--model given more than once"},
      {{QStringLiteral("--load=")}, "--load needs a FILE"},
      {{QStringLiteral("--preset=")}, "--preset needs a NAME"},
      {{QStringLiteral("-f"), QStringLiteral("a.json"), QStringLiteral("-p"), QStringLiteral("b")}, "exclude each other"},
      {{QStringLiteral("--list-devices"), QStringLiteral("--load"), QStringLiteral("a.json")}, "--list-devices sends no setup"},
      {{QStringLiteral("--list-devices"), QStringLiteral("status")}, "--list-devices takes no subcommand"},
      {{QStringLiteral("frobnicate")}, "unknown subcommand: frobnicate"},
      {{QStringLiteral("status"), QStringLiteral("now")}, "status takes no arguments"},
      {{QStringLiteral("show"), QStringLiteral("now")}, "show takes no arguments"},
      {{QStringLiteral("quit"), QStringLiteral("0")}, "quit takes no arguments"},
      {{QStringLiteral("--hidden"), QStringLiteral("quit")}, "a subcommand takes only --model"},
      {{QStringLiteral("--hidden"), QStringLiteral("-l")}, "--list-devices opens no window"},
      {{QStringLiteral("get")}, "get takes NAME [CHANNEL]"},
      {{QStringLiteral("get"), QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("2")}, "get takes NAME [CHANNEL]"},
      {{QStringLiteral("get"), QStringLiteral("a"), QStringLiteral("one")}, "CHANNEL is not a whole number: one"},
      {{QStringLiteral("set"), QStringLiteral("a")}, "set takes NAME [CHANNEL] VALUE"},
      {{QStringLiteral("set"), QStringLiteral("a"), QStringLiteral("1.5")}, "VALUE is not a whole number: 1.5"},
      {{QStringLiteral("preset")}, "preset takes one NAME"},
      {{QStringLiteral("undo"), QStringLiteral("2")}, "undo takes no arguments"},
      {{QStringLiteral("redo"), QStringLiteral("all")}, "redo takes no arguments"},
      {{QStringLiteral("Undo")}, "unknown subcommand: Undo"},
      {{QStringLiteral("--backend"), QStringLiteral("jack"), QStringLiteral("status")}, "a subcommand takes only --model"},
      {{QStringLiteral("--osc"), QStringLiteral("0")}, "--osc takes a PORT from 1 to 65535, not \"0\""},
      {{QStringLiteral("--osc"), QStringLiteral("65536")}, "--osc takes a PORT from 1 to 65535"},
      {{QStringLiteral("--osc"), QStringLiteral("nine")}, "--osc takes a PORT"},
      {{QStringLiteral("--osc"), QStringLiteral("9000"), QStringLiteral("--osc"), QStringLiteral("9001")}, "--osc given more than once"},
      {{QStringLiteral("--osc-listen"), QStringLiteral("9000")}, "--osc-listen: not an ADDRESS:PORT"},
      {{QStringLiteral("--osc-listen"), QStringLiteral("localhost:9000")}, "numeric IPv4 or IPv6"},
      {{QStringLiteral("--osc"), QStringLiteral("9000"), QStringLiteral("--osc-listen"), QStringLiteral("0.0.0.0:9000")},
       "--osc and --osc-listen exclude each other"},
      {{QStringLiteral("--osc"), QStringLiteral("9000"), QStringLiteral("status")}, "a subcommand takes only --model"},
  };
  for (const Case& c : cases) {
    const CommandLine cl = parsed(c.args);
    const std::string what = c.args.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(cl.action, CommandLine::Action::error) << what;
    EXPECT_THAT(cl.error.toStdString(), HasSubstr(c.says)) << what;
    // The program prints this text followed by a blank line and the usage, so a newline within it
    // would blur where the message ends.
    EXPECT_FALSE(cl.error.contains(QLatin1Char('\n'))) << what;
  }
}

// ---- the program itself

struct ProgramRun {
  int status = -1;
  std::string out, err;
};

// No display, no session bus to reach, and a MIDI service that is not
// there and must not be started.
QProcessEnvironment bareEnvironment() {
  // Starts from the caller's environment, so that what the program needs to load and run is kept,
  // and changes just the variables below.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  // QT_QPA_PLATFORM goes too: an inherited offscreen platform would hide that a command needs a
  // display.
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(name));
  // An address that is set but leads nowhere makes the connection fail. Merely removing it would
  // let the D-Bus library look for the user's own bus.
  env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/mixcontrol-test-bus"));
  env.insert(QStringLiteral("MIXCONTROL_MIDI_BACKEND"), QStringLiteral("jack"));
  // This keeps the JACK library from starting a server, and the next line names one that is not
  // there, so a server running on the developer's machine is not picked up.
  env.insert(QStringLiteral("JACK_NO_START_SERVER"), QStringLiteral("1"));
  env.insert(QStringLiteral("JACK_DEFAULT_SERVER"), QStringLiteral("command-line-tests-no-server"));
  return env;
}

ProgramRun run(const QStringList& args, const QProcessEnvironment& env = bareEnvironment()) {
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(MIXCONTROL_PROGRAM), args);
  ProgramRun r;
  // A program that hangs is killed and waited for, and its status stays -1, which no test expects,
  // so its case fails instead of blocking the whole run.
  if (!p.waitForFinished(30000)) {
    p.kill();
    p.waitForFinished();
    r.err = "did not end within 30 s";
    return r;
  }
  // A crash is lifted to 128 and above, as a shell reports a signal, so it cannot pass for the 0,
  // 1 or 2 the tests expect.
  r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : 128 + p.exitCode();
  r.out = p.readAllStandardOutput().toStdString();
  r.err = p.readAllStandardError().toStdString();
  return r;
}

TEST(CommandLineProgram, AnswersWithoutADisplayWithTheUsualStatus) {
  struct Case {
    QStringList args;
    int status;
    const char* out;  // what stdout starts with
    const char* err;  // what stderr starts with
  };
  // Status 0 is an answer given, 2 a command line that is refused, and 1 a well-formed request
  // that could not be met. The outputs are compared by their opening, so the version row need not
  // know the build text that follows.
  const std::vector<Case> cases = {
      {{QStringLiteral("--help")}, 0, "Usage: mixcontrol [options]", ""},
      {{QStringLiteral("-h")}, 0, "Usage: mixcontrol [options]", ""},
      {{QStringLiteral("--version")}, 0, "mixcontrol 1.0.0 (build ", ""},
      {{QStringLiteral("-v")}, 0, "mixcontrol 1.0.0", ""},
      {{QStringLiteral("--bogus")}, 2, "", "mixcontrol: Unknown option 'bogus'.\n\nUsage: mixcontrol"},
      {{QStringLiteral("--backend"), QStringLiteral("oss")}, 2, "", "mixcontrol: --backend must be alsa or jack"},
      {{QStringLiteral("--model"), QStringLiteral("kr8")}, 2, "", "mixcontrol: --model must be kr7 or kr9"},
      {{QStringLiteral("--load")}, 2, "", "mixcontrol: Missing value after '--load'"},
      {{QStringLiteral("set"), QStringLiteral("loopbackSw")}, 2, "", "mixcontrol: set takes NAME [CHANNEL] VALUE"},
      // The bus's address leads nowhere: that is what they say, not that
      // nothing runs.
      {{QStringLiteral("status")}, 1, "", "mixcontrol: no session bus: "},
      {{QStringLiteral("get"), QStringLiteral("loopbackSw")}, 1, "", "mixcontrol: no session bus: "},
      {{QStringLiteral("set"), QStringLiteral("loopbackSw"), QStringLiteral("1")}, 1, "", "mixcontrol: no session bus: "},
      {{QStringLiteral("--model"), QStringLiteral("kr9"), QStringLiteral("preset"), QStringLiteral("x")}, 1, "",
       "mixcontrol: no session bus: "},
      // Nothing to find: the listing says what it sees and why no pair,
      // and ends with 1 for a script to test.
      {{QStringLiteral("--list-devices")}, 1, "MIDI service: ", ""},
  };
  for (const Case& c : cases) {
    const ProgramRun r = run(c.args);
    const std::string what = c.args.join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(r.status, c.status) << what << "\n" << r.err;
    EXPECT_THAT(r.out, StartsWith(c.out)) << what;
    EXPECT_THAT(r.err, StartsWith(c.err)) << what;
    // The first newline must be the one that opens "\n\nUsage:"; a message of two lines would have
    // one earlier.
    if (c.status == 2) {
      // One line, then the usage.
      EXPECT_EQ(r.err.find('\n'), r.err.find("\n\nUsage:")) << what;
    }
    // The first newline has to be the last character. An empty stderr passes as well, as when the
    // listing writes to stdout alone: find() then gives npos, and 0 - 1 wraps round to the same
    // value.
    if (c.status == 1) {
      EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << what << ": one line";
    }
  }
  // No address at all, and no user bus where the desktop would keep one
  // (over ssh, in a bare CI shell).
  QTemporaryDir runtime;
  QProcessEnvironment noAddress = bareEnvironment();
  noAddress.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
  // The D-Bus library could otherwise find the real user's bus through this directory; a fresh one
  // holds no socket.
  noAddress.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
  const ProgramRun bare = run({QStringLiteral("status")}, noAddress);
  EXPECT_EQ(bare.status, 1);
  EXPECT_THAT(bare.err, StartsWith("mixcontrol: no session bus: "));
  EXPECT_THAT(run({QStringLiteral("--list-devices")}).out, HasSubstr("\nKR-7: no pair"));
  EXPECT_THAT(run({QStringLiteral("--list-devices"), QStringLiteral("--model"), QStringLiteral("kr9")}).out,
              HasSubstr("\nKR-9: no pair"));
  EXPECT_THAT(run({QStringLiteral("--help")}).out, HasSubstr("set NAME [CHANNEL] VALUE"));
}

// Polls with a deadline: these wait on real processes.
bool waitFor(const std::function<bool()>& done, int ms = 20000) {
  QElapsedTimer clock;
  clock.start();
  // The condition is tried before the clock is read, so one already met returns at once. The wait
  // may overrun `ms` by about the length of one try, since a condition can itself block.
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    // The sleep runs no event loop, so a QProcess takes in no output during it. Conditions that
    // watch the first program's log call waitForReadyRead() themselves for that reason.
    QThread::msleep(20);
  }
  return true;
}

// Keeps one program running while a test starts others beside it or asks it something. A test
// calls startFirst() and then waits for a sign of readiness, a line in the log or a name on the
// bus, since a process that has started may not have got that far yet.
class RunningProgram : public ::testing::Test {
protected:
  // gtest runs this after a failed assertion too, so the program is not left running behind a
  // broken test. It gets 10 s to end when asked before it is killed.
  void TearDown() override {
    if (first.state() != QProcess::NotRunning) {
      first.terminate();
      if (!first.waitForFinished(10000)) first.kill();
      first.waitForFinished();
    }
  }
  // The window off screen, on `env`.
  void startFirst(const QProcessEnvironment& env, const QStringList& args) {
    // bareEnvironment() has taken the platform out, and this program does open a window, so the
    // offscreen one is put in, on a copy that leaves the caller's `env` without a display for
    // later runs.
    QProcessEnvironment shown = env;
    shown.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    first.setProcessEnvironment(shown);
    first.start(QStringLiteral(MIXCONTROL_PROGRAM), args);
    ASSERT_TRUE(first.waitForStarted());
  }
  std::string firstLog() {
    // Reading empties the process's buffer, so the pieces are joined in `log`; a phrase split over
    // two reads is still found.
    log += first.readAllStandardError().toStdString();
    return log;
  }
  QProcess first;
  std::string log;
};

TEST_F(RunningProgram, WithoutASessionBusItSaysSoOnceAndRunsOn) {
  startFirst(bareEnvironment(), {});
  ASSERT_TRUE(waitFor([&] {
    first.waitForReadyRead(50);
    return firstLog().find("No session bus") != std::string::npos;
  })) << firstLog();
  QThread::msleep(300);
  EXPECT_EQ(first.state(), QProcess::Running) << firstLog();
  const std::string l = firstLog();
  // The same place from the front and from the back means the text stands there once; the wait
  // above has already made sure that it is there at all.
  EXPECT_EQ(l.find("No session bus"), l.rfind("No session bus"));
  EXPECT_THAT(l, HasSubstr("running without remote control."));
}

TEST_F(RunningProgram, ASecondStartForTheSameModelRaisesTheFirstAndEnds) {
  test::PrivateSystemBus bus;
  const QString why = bus.start();
  ASSERT_TRUE(why.isEmpty()) << why.toStdString();
  QProcessEnvironment env = bareEnvironment();
  env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
  // The backend is named here so that the refusal of alsa further down has a known one to report.
  startFirst(env, {QStringLiteral("--backend"), QStringLiteral("jack")});
  // The test's own connection to the same bus. Qt keeps named connections beyond this object, so
  // the name is given back at the end.
  QDBusConnection watcher = QDBusConnection::connectToBus(bus.address(), QStringLiteral("second-start-watcher"));
  ASSERT_TRUE(watcher.isConnected());
  // The bus name is how the running program is found. Without this wait the second start could
  // come before the first has registered and find nobody to hand over to.
  ASSERT_TRUE(waitFor([&] {
    return watcher.interface()->isServiceRegistered(RemoteControl::serviceName(Target::p614)).value();
  })) << firstLog();

  // This environment has no display, so a status of 0 shows that the second start handed over
  // instead of opening a window of its own.
  const ProgramRun second = run({}, env);
  EXPECT_EQ(second.status, 0) << second.err;
  // The first program writes its log in its own time, so the line may arrive after the second
  // start has ended.
  EXPECT_TRUE(waitFor([&] {
    first.waitForReadyRead(50);
    return firstLog().find("Raised at the request of") != std::string::npos;
  })) << firstLog();

  // Raising the running window would not give the caller the backend asked for, so the start is
  // refused with both names in the message.
  const ProgramRun otherBackend = run({QStringLiteral("--backend"), QStringLiteral("alsa")}, env);
  EXPECT_EQ(otherBackend.status, 1);
  EXPECT_THAT(otherBackend.err, HasSubstr("already runs with the jack backend, not alsa"));

  // The other model has its own program: no hand-over to this one.
  EXPECT_THAT(run({QStringLiteral("--model"), QStringLiteral("kr9"), QStringLiteral("status")}, env).err,
              StartsWith("mixcontrol is not running"));
  EXPECT_EQ(first.state(), QProcess::Running);
  QDBusConnection::disconnectFromBus(QStringLiteral("second-start-watcher"));
}

TEST_F(RunningProgram, WhatTheRunningModelDoesNotHaveIsRefusedByName) {
  test::PrivateSystemBus bus;
  const QString why = bus.start();
  ASSERT_TRUE(why.isEmpty()) << why.toStdString();
  QProcessEnvironment env = bareEnvironment();
  env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
  // Without --model this is the KR-7, the default, so its bus name is the one awaited below.
  startFirst(env, {});
  QDBusConnection watcher = QDBusConnection::connectToBus(bus.address(), QStringLiteral("model-check-watcher"));
  ASSERT_TRUE(watcher.isConnected());
  ASSERT_TRUE(waitFor([&] {
    return watcher.interface()->isServiceRegistered(RemoteControl::serviceName(Target::p614)).value();
  })) << firstLog();
  // The first four are refused for the name or the channel alone, whatever the state of the link.
  // "set loopbackSw 0 1" reads as channel 0 and value 1, while the lone 1 in "get musicStreamingSw
  // 1" is a channel. The newline that closes those four texts makes sure the message stops there.
  const struct {
    QStringList args;
    const char* err;
  } cases[] = {
      {{QStringLiteral("set"), QStringLiteral("headphoneBSelect"), QStringLiteral("1")},
       "mixcontrol: headphoneBSelect is not a setting of the KR-7\n"},
      {{QStringLiteral("get"), QStringLiteral("headphoneBSelect")}, "mixcontrol: headphoneBSelect is not a setting of the KR-7\n"},
      {{QStringLiteral("set"), QStringLiteral("loopbackSw"), QStringLiteral("0"), QStringLiteral("1")},
       "mixcontrol: loopbackSw takes no channel\n"},
      {{QStringLiteral("get"), QStringLiteral("musicStreamingSw"), QStringLiteral("1")},
       "mixcontrol: musicStreamingSw takes no channel\n"},
      // The model's own setting gets as far as the link, which is not up.
      {{QStringLiteral("set"), QStringLiteral("loopbackSw"), QStringLiteral("1")}, "mixcontrol: the KR-7 is not initialised"},
  };
  for (const auto& c : cases) {
    const ProgramRun r = run(c.args, env);
    // A refusal by the running program is status 1, like a bus that cannot be reached; 2 is for a
    // command line that does not parse.
    EXPECT_EQ(r.status, 1) << c.args.join(QLatin1Char(' ')).toStdString();
    EXPECT_THAT(r.err, StartsWith(c.err)) << c.args.join(QLatin1Char(' ')).toStdString();
  }
  EXPECT_EQ(first.state(), QProcess::Running);
  QDBusConnection::disconnectFromBus(QStringLiteral("model-check-watcher"));
}

}  // namespace
}  // namespace mix
