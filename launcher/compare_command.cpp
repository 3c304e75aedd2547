/*
 * Turns the words after a compare or revert subcommand into a client request, or into a usage
 * error at the first rule they break. Fixed words are tested before the free argument, and nothing
 * here touches the disk or the running program.
 */
#include "launcher/compare_command.h"

#include <QDir>

#include "app_core/providers/compare/compare_session.h"

namespace mix {

namespace {

Error usageError(const QString& why) { return Error("usage", why.toStdString()); }

}  // namespace

Result<CompareCommand> compareCommand(const QString& sub, const QStringList& rest,
                                                      const QString& workingDirectory) {
  CompareCommand c;
  if (sub == QLatin1String("revert")) {
    if (!rest.isEmpty()) return usageError(QStringLiteral("revert takes no arguments"));
    c.client = CommandLine::Client::revert;
    return c;
  }
  const QString usage = QStringLiteral("compare takes FILE or PRESET, toggle, or keep A|B");
  if (rest.isEmpty()) return usageError(usage);
  const QString& what = rest[0];
  if (what == QLatin1String("toggle")) {
    if (rest.size() != 1) return usageError(QStringLiteral("compare toggle takes no more arguments"));
    c.client = CommandLine::Client::compareToggle;
    return c;
  }
  if (what == QLatin1String("keep")) {
    // The size test comes first, so rest[1] is read only when it exists; the same check makes the
    // dereference below valid.
    if (rest.size() != 2 || !sideNamed(rest[1])) return usageError(QStringLiteral("compare keep takes A or B"));
    c.client = CommandLine::Client::compareKeep;
    c.keep = sideName(*sideNamed(rest[1]));
    return c;
  }
  if (rest.size() != 1) return usageError(usage);
  if (what.isEmpty()) return usageError(QStringLiteral("compare needs a FILE or a PRESET"));
  c.client = CommandLine::Client::compare;
  // The spelling alone decides: "./toggle" is a file, while "mix.txt" is a preset name. From
  // /home/u/x, "../b.json" becomes /home/u/b.json.
  const bool isFile = what.contains(QLatin1Char('/')) || what.endsWith(QLatin1String(".json"));
  c.compareWith = isFile ? QDir::cleanPath(QDir(workingDirectory).absoluteFilePath(what)) : what;
  return c;
}

}  // namespace mix
