#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <string>

namespace mix {

// Writes `bytes` as the whole of the file at `path`, or leaves the file as
// it was: they go to a temporary file beside it, which replaces the old one
// only once every byte is written and on disk, so a full disk, a crash or a
// killed program leaves the old file whole. Returns why it could not, in
// the system's words ("No space left on device"), or none.
std::optional<std::string> writeWholeFile(const QString& path, const QByteArray& bytes);

}  // namespace mix
