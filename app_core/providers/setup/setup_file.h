#pragma once

#include <QString>

#include "app_core/providers/setup/result.h"
#include "app_core/providers/setup/setup.h"
#include "runtime/reactive/future.h"

namespace mix {

// Reads a setup file of the served model. Every error's message is one line
// that begins with the file's name: "/home/me/show.json: streamingLevel[1]
// is 140, above 127".
Result<MixerSetup> readSetupFile(const QString& path, Target served);

// Writes the whole file or nothing: the text goes to a temporary file beside
// it, which replaces the old one only once it is complete and on disk, so a
// full disk, a crash or a killed program leaves the old file as it was.
Result<Unit> writeSetupFile(const QString& path, const MixerSetup& setup);

}  // namespace mix
