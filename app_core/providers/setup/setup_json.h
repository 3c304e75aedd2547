#pragma once

#include <QByteArray>
#include <QString>
#include <string>

#include "app_core/providers/setup/result.h"
#include "app_core/providers/setup/setup.h"

namespace mix {

// The text of a setup file: one JSON object with the format's name and
// version, the model, the firmware and every setting by its parameter name,
// per-channel settings as a list indexed by channel.
namespace setup_json {

inline constexpr const char* formatName = "mixcontrol-setup";
inline constexpr int formatVersion = 1;
// Far above what a setup needs (well under 1 kB); a bigger file is not one
// and is refused before it is parsed.
inline constexpr qsizetype maxFileSize = 64 * 1024;
// One 7-bit data byte: what the interface itself may report.
inline constexpr int maxValue = 127;

}  // namespace setup_json

// Pretty-printed, in a fixed order (the header, then the settings in the
// dump's order), so that files diff well and read like the mixer.
QByteArray formatSetup(const MixerSetup& setup);

// Checks the whole text before anything is taken from it: the setup of the
// served model, complete, or an error whose message names the first problem
// (without the file's name, which the caller adds).
Result<MixerSetup> parseSetup(const QByteArray& text, Target served);

// A text from a file or from the user as JSON writes it, quotes and escapes
// included, cut short after 40 characters: it can be shown in a one-line
// message whatever it holds.
std::string quotedForMessage(const QString& text);

}  // namespace mix
