#pragma once

#include <QDBusConnection>
#include <QTextStream>

#include "launcher/command_line.h"

namespace mix {

// The program's side as a caller of a running instance: the client
// subcommands, and a second start handing its setup to the first. Both
// print what scripts read on `out` (one value a line) and what people read
// on `err`, and return the exit status.
class RemoteClient {
public:
  RemoteClient(QDBusConnection bus, QTextStream& out, QTextStream& err) : bus_(std::move(bus)), out_(out), err_(err) {}

  // get / set / preset / status against the running program of the model
  // asked for, or else of the first model that runs.
  int run(const CommandLine& command);

  // For a second start of `target`'s program: refuses a backend other than
  // the running one's (1), else raises the window, sends the setup and
  // returns 0 once it has been sent (1 with the reason when it failed).
  int handOver(const CommandLine& command);

  // What this start was given to prove that the user just started it, for
  // the running program to activate its window with: the Wayland
  // compositor's XDG_ACTIVATION_TOKEN, else the X11 launcher's
  // DESKTOP_STARTUP_ID; empty when neither is set.
  static QString activationToken();

private:
  QDBusConnection bus_;
  QTextStream& out_;
  QTextStream& err_;
};

}  // namespace mix
