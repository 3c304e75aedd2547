#pragma once

#include <QString>
#include <string>

#include "app_core/providers/setup/result.h"
#include "app_core/providers/setup/setup.h"
#include "runtime/reactive/future.h"

namespace mix {

// Reads a setup file of the served model. Every error's message is one line
// that begins with the file's name: "/home/me/show.json: streamingLevel[1]
// is 140, above 127". Only a regular file is read, and never more of it than
// a setup may have; nothing here waits for a writer or a device, so a FIFO,
// a socket or a terminal named by mistake is refused at once.
Result<MixerSetup> readSetupFile(const QString& path, Target served);

// What a save may replace: any regular file (the window, whose Save dialog
// asks before replacing), or only a mixer setup or an empty file (a path
// from a script, which nobody confirms: a wrong one loses nothing).
enum class Replacing { anyFile, setupOnly };

// Writes the whole file or nothing: the text goes to a temporary file beside
// it, which replaces the old one only once every byte of it is written and
// on disk, so a full disk, a crash or a killed program leaves the old file
// as it was. A path that holds anything but a regular file (a folder, a
// FIFO, a device such as /dev/null) is refused and left as it is.
Result<Unit> writeSetupFile(const QString& path, const MixerSetup& setup,
                            Replacing replacing = Replacing::anyFile);

// A path as a one-line message shows it: as it is when it is plain text, in
// double quotes with control characters, quotes and backslashes escaped
// when it holds any of them (or begins or ends with a space), and cut after
// 200 characters with "…", so that no path can split a log line or fill a
// reply.
std::string shownPath(const QString& path);

}  // namespace mix
