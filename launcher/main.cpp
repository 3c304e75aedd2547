// The program the user starts: one window with the mixer in it, one per
// model, remote-controlled over the session bus; or, with a subcommand or
// an option that answers at once, a short run with no window.
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDir>
#include <QTextStream>
#include <cstdio>
#include <memory>
#include <optional>

#include "app_core/providers/setup/setup_service.h"
#include "launcher/app_identity.h"
#include "launcher/background/background_mode.h"
#include "launcher/command_line.h"
#include "launcher/device_listing.h"
#include "launcher/font_config_warm_up.h"
#include "launcher/main_window.h"
#include "launcher/osc/osc_server.h"
#include "launcher/remote_client.h"
#include "launcher/remote_control.h"
#include "launcher/window_activation.h"
#include "plugins/device_link/system/midi_system_factory.h"
#include "runtime/debug_log.h"
#include "runtime/scheduling/qt_scheduler.h"

namespace {

QStringList argumentsOf(int argc, char** argv) {
  QStringList args;
  for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  return args;
}

// The service the MIDI plug-in will be asked for: the option, else the
// environment's choice; empty when the machine chooses.
QString requestedBackend(const mix::CommandLine& command) {
  return mix::requestedBackend(command, qEnvironmentVariable(mix::MidiSystemFactory::environmentVariable));
}

// The setup named on the command line goes out once the link is first
// initialised; the setup service logs how it went.
void sendStartSetup(mix::Container& container, const mix::CommandLine& command) {
  using When = mix::SetupService::WhenNotConnected;
  auto& setups = container.read(mix::SetupService::provider);
  if (!command.load.isEmpty()) setups.loadFile(command.load, When::wait).then([](int) {}, [](mix::Error) {});
  else if (!command.preset.isEmpty()) setups.loadPreset(command.preset, When::wait).then([](int) {}, [](mix::Error) {});
}

// Whether this model's program runs already; if so, hands it the setup and
// raises it, and gives the status to end with. Asked before the window's
// application object exists, so that a second start (from a hotkey, a
// script, an ssh shell) needs no display.
std::optional<int> handedOver(int argc, char** argv, const mix::CommandLine& command, QTextStream& out,
                              QTextStream& err) {
  QCoreApplication probe(argc, argv);
  mix::QtScheduler scheduler;
  mix::Scheduler::setCurrent(&scheduler);
  std::optional<int> status;
  {
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("mixcontrol-probe"));
    if (bus.isConnected() && bus.interface() &&
        bus.interface()->isServiceRegistered(mix::RemoteControl::serviceName(command.target())).value()) {
      status = mix::RemoteClient(bus, out, err).handOver(command);
    }
  }
  QDBusConnection::disconnectFromBus(QStringLiteral("mixcontrol-probe"));
  mix::Scheduler::setCurrent(nullptr);
  return status;
}

int runWindow(int argc, char** argv, const mix::CommandLine& command, QTextStream& out, QTextStream& err) {
  // Beside the probe, the application object, the session bus and the
  // icon; waited for before the window, whose view loads the fonts.
  mix::FontConfigWarmUp fonts;
  if (auto status = handedOver(argc, argv, command, out, err)) return *status;
  QApplication app(argc, argv);
  // Beside the session bus and the fonts' wait; taken when the window is
  // shown.
  mix::AppIdentity::readAhead();
  // Closing the window ends the program, unless the background mode is on
  // (BackgroundMode).
  QApplication::setQuitOnLastWindowClosed(true);
  mix::QtScheduler scheduler;
  mix::Scheduler::setCurrent(&scheduler);

  const mix::Target target = command.target();
  mix::WindowActivation activation(scheduler, QGuiApplication::platformName());
  mix::RemoteControl remote(target, requestedBackend(command),
                            [&activation](const QString& requester, const QString& token) {
                              activation.raise(requester, token);
                            });
  // The object is in place before the name is taken, so that a caller who
  // sees the name finds the object.
  QDBusConnection bus = QDBusConnection::sessionBus();
  const QString service = mix::RemoteControl::serviceName(target);
  if (!bus.isConnected()) {
    mix::debugLog("No session bus (" + bus.lastError().message().toStdString() + "): running without remote control.");
  } else if (!remote.exportOn(bus)) {
    mix::debugLog("The session bus has our object's path taken: running without remote control.");
  } else if (!bus.registerService(service)) {
    bus.unregisterObject(QString::fromLatin1(mix::RemoteControl::objectPath));
    if (bus.interface()->isServiceRegistered(service).value()) {
      // Started at the same moment as another: it took the name first.
      return mix::RemoteClient(bus, out, err).handOver(command);
    }
    mix::debugLog("The session bus refused the name " + service.toStdString() + " (" +
                  bus.lastError().message().toStdString() + "): running without remote control.");
  }

  // Off unless asked for: nothing listens for OSC without the option or
  // the preference.
  mix::OscServer osc(scheduler, target, remote);

  // This run makes the window: the MIDI client opens from here on beside
  // the icon, the fonts and the window, and the MIDI plug-in takes it.
  mix::MidiSystemFactory::openAhead();
  // Ties the window to launcher/<id>.desktop where the desktop asks; the
  // window carries the icon drawn for it.
  mix::AppIdentity::applyName();

  fonts.join();
  int status = 0;
  {
    mix::LaunchOptions options;
    options.target = target;
    options.hidden = command.hidden;
    std::unique_ptr<mix::BackgroundMode> background;
    options.started = [&remote, &osc, &background, command](mix::Container& container) {
      remote.attach(container);
      osc.attach(container);
      // A port that cannot be had is logged and shown in the dialog; the
      // program runs on without.
      osc.followPreferences(container, command.osc);
      if (background) background->attach(container);
      sendStartSetup(container, command);
    };
    options.stopping = [&remote, &osc, &background] {
      if (background) background->detach();
      osc.detach();
      remote.detach();
    };
    mix::MainWindow window(scheduler, std::move(options));
    background = std::make_unique<mix::BackgroundMode>(window, target,
                                                       [&remote](bool visible) { remote.setWindowVisible(visible); });
    remote.setQuitter([] { mix::BackgroundMode::quit(); });
    activation.setWindow(&window);
    status = QApplication::exec();
    activation.setWindow(nullptr);
    remote.setQuitter({});
  }
  if (bus.isConnected()) {
    bus.unregisterService(service);
    bus.unregisterObject(QString::fromLatin1(mix::RemoteControl::objectPath));
  }
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  QTextStream out(stdout);
  QTextStream err(stderr);
  // Read before any application object: help, the version and a usage
  // error need no display.
  const mix::CommandLine command = mix::CommandLine::parse(argumentsOf(argc, argv), QDir::currentPath());
  switch (command.action) {
    case mix::CommandLine::Action::help: out << mix::CommandLine::usage(); return 0;
    case mix::CommandLine::Action::version: out << mix::CommandLine::versionText() << Qt::endl; return 0;
    case mix::CommandLine::Action::error:
      err << "mixcontrol: " << command.error << Qt::endl << Qt::endl << mix::CommandLine::usage();
      return 2;
    default: break;
  }
  // Before anything logs: the keep-alive alone would write two lines a
  // second for as long as the program runs.
  mix::DebugLog::setVerbose(mix::wantsVerboseLog(command, qEnvironmentVariable(mix::verboseVariable)));
  // The plug-in reads the environment; the option wins over what it held.
  if (command.backend) qputenv(mix::MidiSystemFactory::environmentVariable, command.backend->toUtf8());

  if (command.action == mix::CommandLine::Action::window) return runWindow(argc, argv, command, out, err);

  QCoreApplication app(argc, argv);
  mix::QtScheduler scheduler;
  mix::Scheduler::setCurrent(&scheduler);
  if (command.action == mix::CommandLine::Action::listDevices) return mix::listDevices(command.target(), scheduler, out);
  return mix::RemoteClient(QDBusConnection::sessionBus(), out, err).run(command);
}
