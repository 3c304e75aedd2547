/*
 * Carries out client subcommands and the hand-over of a second start as blocking calls on the
 * session bus. Both paths go through call(), which returns a failure as an error message rather
 * than throwing, so each path tests the reply's type and turns it into one line on err_ and an
 * exit status of 1. run() first has to find which model's program is on the bus, while handOver()
 * takes the target from the command. Values for scripts go to out_ only once their call has
 * succeeded.
 */
#include "launcher/remote_client.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>

#include "app_core/providers/model_setting.h"
#include "launcher/remote_control.h"

namespace mix {

namespace {

// A setup is sent one change at a time; a long one takes a few seconds.
constexpr int callTimeoutMs = 60000;

const char* const notRunning = "mixcontrol is not running";

// Tries the models in the order of allTargets() and returns the first whose bus name is taken, so
// with two programs running and no model asked for, the earlier in that order answers. A model
// that was asked for is the only one tried. A query that fails yields false from value() and
// counts as not running.
std::optional<Target> runningTarget(const QDBusConnection& bus, const std::optional<Target>& asked) {
  if (!bus.isConnected() || !bus.interface()) return std::nullopt;
  for (Target t : allTargets()) {
    if (asked && *asked != t) continue;
    if (bus.interface()->isServiceRegistered(RemoteControl::serviceName(t)).value()) return t;
  }
  return std::nullopt;
}

// Blocks until the answer or the timeout; a timeout comes back as an error message too, so callers
// have one case to test. The interface is a parameter because property() has to address the
// standard properties interface on the same object.
QDBusMessage call(QDBusConnection& bus, Target target, const QString& method, const QVariantList& args,
                  const char* interface = RemoteControl::interfaceName) {
  QDBusMessage m = QDBusMessage::createMethodCall(RemoteControl::serviceName(target),
                                                  QString::fromLatin1(RemoteControl::objectPath),
                                                  QString::fromLatin1(interface), method);
  m.setArguments(args);
  return bus.call(m, QDBus::Block, callTimeoutMs);
}

// Writes to `error` only on failure and never clears it, so several reads can share one string
// that is tested once at the end; if more than one fails, the last text stays.
QString property(QDBusConnection& bus, Target target, const char* name, QString* error) {
  const QDBusMessage reply = call(bus, target, QStringLiteral("Get"),
                                  {QString::fromLatin1(RemoteControl::interfaceName), QString::fromLatin1(name)},
                                  "org.freedesktop.DBus.Properties");
  if (reply.type() == QDBusMessage::ErrorMessage) {
    *error = reply.errorMessage();
    return {};
  }
  // The answer to Get is a variant wrapped in a D-Bus variant, hence the two steps. An answer
  // without arguments gives an empty string, not an error.
  return reply.arguments().value(0).value<QDBusVariant>().variant().toString();
}

}  // namespace

int RemoteClient::run(const CommandLine& command) {
  // Without a bus nothing can be known about a running program: saying it
  // is not running would send a script looking in the wrong place.
  if (!bus_.isConnected()) {
    // One line, whatever the bus library wrote.
    const QString why = bus_.lastError().message().simplified();
    err_ << "mixcontrol: no session bus: " << (why.isEmpty() ? QStringLiteral("cannot connect to one") : why)
         << Qt::endl;
    return 1;
  }
  const auto target = runningTarget(bus_, command.model);
  if (!target) {
    err_ << notRunning << Qt::endl;
    return 1;
  }
  // What the model does not have is refused here, in the program's own
  // words, before anything goes on the bus.
  if (command.client == CommandLine::Client::get || command.client == CommandLine::Client::set) {
    const auto checked = ModelSetting::find(*target, command.settingName.toStdString(), command.channel);
    if (!checked) {
      err_ << "mixcontrol: " << QString::fromStdString(checked.error().message) << Qt::endl;
      return 1;
    }
  }
  // The cases share this reply: they print a result only for a real answer, and the test after the
  // switch reports an error for whichever call was made.
  QDBusMessage reply;
  switch (command.client) {
    case CommandLine::Client::get:
      reply = call(bus_, *target, QStringLiteral("Get"), {command.settingName, command.channel});
      if (reply.type() == QDBusMessage::ReplyMessage) out_ << reply.arguments().value(0).toInt() << Qt::endl;
      break;
    case CommandLine::Client::set:
      // The value is not checked here; the running program refuses one outside 0 to 127. It
      // answers only once the change was sent, so status 0 means more than that the call arrived.
      reply = call(bus_, *target, QStringLiteral("Set"), {command.settingName, command.channel, command.value});
      break;
    case CommandLine::Client::preset:
      reply = call(bus_, *target, QStringLiteral("ApplyPreset"), {command.preset});
      break;
    case CommandLine::Client::undo:
    case CommandLine::Client::redo:
      reply = call(bus_, *target, command.client == CommandLine::Client::undo ? QStringLiteral("Undo") : QStringLiteral("Redo"), {});
      if (reply.type() == QDBusMessage::ReplyMessage) out_ << reply.arguments().value(0).toString() << Qt::endl;
      break;
    case CommandLine::Client::show:
      reply = call(bus_, *target, QStringLiteral("RaiseWithToken"), {activationToken()});
      break;
    case CommandLine::Client::quit:
      reply = call(bus_, *target, QStringLiteral("Quit"), {});
      break;
    case CommandLine::Client::status: {
      QString error;
      // All three are read before any is printed, so a failure leaves out_ empty instead of
      // holding half an answer. The order here is the order of the lines scripts read.
      const QStringList lines = {property(bus_, *target, "LinkState", &error), property(bus_, *target, "Model", &error),
                                 property(bus_, *target, "FirmwareVersion", &error)};
      if (!error.isEmpty()) {
        err_ << "mixcontrol: " << error << Qt::endl;
        return 1;
      }
      for (const QString& l : lines) out_ << l << Qt::endl;
      return 0;
    }
  }
  if (reply.type() == QDBusMessage::ErrorMessage) {
    err_ << "mixcontrol: " << reply.errorMessage() << Qt::endl;
    return 1;
  }
  return 0;
}

QString RemoteClient::activationToken() {
  const QString wayland = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
  return wayland.isEmpty() ? qEnvironmentVariable("DESKTOP_STARTUP_ID") : wayland;
}

// Does not look for the running program first: if none owns the name, the calls fail and their
// error is reported. The backend is compared before the window is raised, so a refused start
// changes nothing in the running program.
int RemoteClient::handOver(const CommandLine& command) {
  const Target target = command.target();
  QString error;
  if (command.backend) {
    const QString running = property(bus_, target, "Backend", &error);
    // A failed read leaves nothing to compare, so it is not reported as a different backend; the
    // error is kept and makes the exit status 1 at the end.
    if (error.isEmpty() && running != *command.backend) {
      // "auto": the machine chose and the plug-in has not yet said what.
      const QString which = running == QLatin1String("auto") ? QStringLiteral("the backend the machine chose")
                                                              : QStringLiteral("the %1 backend").arg(running);
      err_ << "mixcontrol: the " << QString::fromStdString(modelName(target)) << " program already runs with "
           << which << ", not " << *command.backend << Qt::endl;
      return 1;
    }
  }
  QDBusMessage reply = call(bus_, target, QStringLiteral("RaiseWithToken"), {activationToken()});
  if (reply.type() != QDBusMessage::ErrorMessage) {
    // The setup follows only a raise that was answered without error, and its reply replaces that
    // of the raise. A file takes precedence over a preset when both are given.
    if (!command.load.isEmpty()) reply = call(bus_, target, QStringLiteral("LoadSetup"), {command.load});
    else if (!command.preset.isEmpty()) reply = call(bus_, target, QStringLiteral("ApplyPreset"), {command.preset});
  }
  // The error of the backend read, being the earlier one, is shown in place of the last reply's.
  if (!error.isEmpty() || reply.type() == QDBusMessage::ErrorMessage) {
    err_ << "mixcontrol: " << (error.isEmpty() ? reply.errorMessage() : error) << Qt::endl;
    return 1;
  }
  return 0;
}

}  // namespace mix
