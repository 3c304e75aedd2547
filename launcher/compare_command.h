#pragma once

#include <QString>
#include <QStringList>

#include "app_core/providers/setup/result.h"
#include "launcher/command_line.h"

namespace mix {

// What `mixcontrol compare …` and `mixcontrol revert` ask for.
struct CompareCommand {
  CommandLine::Client client = CommandLine::Client::compare;
  // compare: an absolute path, or a preset's name.
  QString compareWith;
  // compareKeep: "A" or "B".
  QString keep;
};

// `sub` is "compare" or "revert", `rest` what follows it. An argument
// that holds a "/" or ends in ".json" is a setup file, made absolute
// against `workingDirectory`; any other is a preset's name, but for the
// words "toggle" and "keep". The error is one line, without the program's
// name.
Result<CompareCommand> compareCommand(const QString& sub, const QStringList& rest,
                                                      const QString& workingDirectory);

}  // namespace mix
