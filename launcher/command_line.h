#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "app_core/providers/app_target.h"
#include "launcher/osc/osc_listen_address.h"

namespace mix {

// What the program was asked to do, read from its arguments before any
// window or display is touched, so that help, the version, the device
// listing and the client subcommands work over ssh and in a bare shell.
struct CommandLine {
  enum class Action { window, help, version, listDevices, client, error };
  // A subcommand that talks to the running program and exits.
  enum class Client { get, set, preset, status, undo, redo, show, quit };

  Action action = Action::window;
  // "alsa" or "jack"; none leaves the choice to the environment variable
  // and then to the machine.
  std::optional<QString> backend;
  // Given with --model; the KR-7 serves when none is given.
  std::optional<Target> model;
  // -V, --verbose: a log line per MIDI message sent and per setting
  // received (wantsVerboseLog).
  bool verbose = false;
  // --hidden: the window starts hidden (a start at login); the link, the
  // keep-alive and the bus run as usual, and `show` brings the window.
  bool hidden = false;
  // Absolute already: the running program is handed it as it is.
  QString load;
  QString preset;
  // --osc PORT (the loopback) or --osc-listen ADDRESS:PORT: the OSC remote
  // control listens there; none leaves it to the preferences.
  std::optional<OscListenAddress> osc;

  Client client = Client::status;
  QString settingName;
  // -1 for a common setting.
  int channel = -1;
  int value = 0;

  // For Action::error: one line, without the program's name.
  QString error;

  Target target() const { return model.value_or(Target::p614); }

  // `arguments` includes the program's name, as QCoreApplication::arguments().
  // Relative --load paths are made absolute against `workingDirectory`.
  static CommandLine parse(const QStringList& arguments, const QString& workingDirectory);
  // The usage text printed by --help and after an error.
  static QString usage();
  static QString versionText();
};

// "kr7" / "kr9" as the options and the bus names spell the models.
QString modelOption(Target target);

// The service the MIDI plug-in will be asked for: --backend, else the
// environment variable's choice (`variable`: its value), as the plug-in
// reads it; empty when the machine chooses.
QString requestedBackend(const CommandLine& command, const QString& variable);

// The variable that turns the per-message log lines on as --verbose does,
// for a program started where its arguments cannot be changed.
inline constexpr const char* verboseVariable = "MIXCONTROL_VERBOSE";
// Whether the per-message lines are written: --verbose, or the variable
// set to anything but empty or "0" (`variable`: its value).
bool wantsVerboseLog(const CommandLine& command, const QString& variable);

}  // namespace mix
