/*
 * Runs a D-Bus daemon of its own on a socket in a temporary directory. start writes the
 * configuration, launches the program and waits for the address on its standard output; it returns
 * an empty string on success and the problem otherwise. stop ends the daemon and also runs on
 * destruction.
 */
#include "power_plugin/private_system_bus.h"

#include <QFile>

namespace mix::test {

namespace {

constexpr int kStartDeadlineMs = 10000;

// The open policy lets an ordinary user own any name, so a fake service can claim one that a real
// system bus would reserve.
QString busConfig(const QString& socketPath) {
  return QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
)")
      .arg(socketPath);
}

}  // namespace

PrivateSystemBus::~PrivateSystemBus() { stop(); }

QString PrivateSystemBus::start() {
  if (!dir_.isValid()) return QStringLiteral("no temporary directory: ") + dir_.errorString();
  const QString configPath = dir_.filePath(QStringLiteral("system-bus.conf"));
  QFile config(configPath);
  if (!config.open(QIODevice::WriteOnly) ||
      config.write(busConfig(dir_.filePath(QStringLiteral("system_bus_socket"))).toUtf8()) < 0) {
    return QStringLiteral("cannot write ") + configPath;
  }
  // Flushes the buffered text, so that the daemon started below reads a complete file.
  config.close();

  daemon_.setProgram(program_);
  // --nofork keeps the daemon as the direct child that daemon_ watches and stops;
  // --print-address=1 sends the address to the output read below.
  daemon_.setArguments({QStringLiteral("--config-file=") + configPath, QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
  // Kept apart: its complaints (about fd limits, say) are not the plug-in's.
  const QString logPath = dir_.filePath(QStringLiteral("dbus-daemon.log"));
  daemon_.setStandardErrorFile(logPath);
  daemon_.start();
  if (!daemon_.waitForStarted(kStartDeadlineMs)) return program_ + QStringLiteral(": ") + daemon_.errorString();
  // Ends as soon as the daemon does: a daemon that gave up prints nothing.
  while (!daemon_.canReadLine()) {
    if (!daemon_.waitForReadyRead(kStartDeadlineMs)) {
      QString why = QStringLiteral("no address within 10 s");
      // Tells a daemon that ended from one that is merely silent; waitForFinished(0) notices an
      // exit that state() does not show yet.
      if (daemon_.state() == QProcess::NotRunning || daemon_.waitForFinished(0)) {
        why = daemon_.exitStatus() == QProcess::CrashExit
                  ? QStringLiteral("ended on a signal before it printed its address")
                  : QStringLiteral("exited with status %1 before it printed its address").arg(daemon_.exitCode());
      }
      QFile log(logPath);
      log.open(QIODevice::ReadOnly);
      return program_ + QStringLiteral(" ") + why + QStringLiteral(": ") + QString::fromUtf8(log.readAll());
    }
  }
  address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
  return {};
}

void PrivateSystemBus::stop() {
  // Makes a second call harmless, such as the destructor's after an explicit stop.
  if (daemon_.state() == QProcess::NotRunning) return;
  daemon_.terminate();
  if (!daemon_.waitForFinished(kStartDeadlineMs)) {
    // Reached only when the daemon has not ended within ten seconds of being asked to.
    daemon_.kill();
    daemon_.waitForFinished(kStartDeadlineMs);
  }
}

}  // namespace mix::test
