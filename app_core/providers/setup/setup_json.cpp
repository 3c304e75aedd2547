#include "app_core/providers/setup/setup_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QString>

#include <cmath>
#include <set>
#include <vector>

#include "app_core/providers/model_setting.h"

namespace mix {

namespace {

using setup_json::formatName;
using setup_json::formatVersion;
using setup_json::maxFileSize;
using setup_json::maxValue;

const QString formatKey = QStringLiteral("format");
const QString versionKey = QStringLiteral("version");
const QString modelKey = QStringLiteral("model");
const QString firmwareKey = QStringLiteral("firmware");

// A key or value from the file as JSON would write it, a text cut short
// (between characters, never inside one): a message stays one readable line
// whatever the file holds.
std::string shown(const QJsonValue& value) {
  constexpr qsizetype longest = 40;
  if (value.isArray()) return "a list";
  if (value.isObject()) return "an object";
  QJsonValue kept = value;
  bool cut = false;
  if (value.isString() && value.toString().size() > longest) {
    QString text = value.toString();
    // Index 39 holds the last character that would be kept. If it is the first half of a surrogate
    // pair, the cut moves back to 39 characters so that the pair is dropped whole.
    text.truncate(text.at(longest - 1).isHighSurrogate() ? longest - 1 : longest);
    kept = text;
    cut = true;
  }
  // QJsonDocument takes only an array or an object at the top, so the value is wrapped in a
  // one-element array and the two brackets are cut off again: ["a"] becomes "a".
  QByteArray text = QJsonDocument(QJsonArray{kept}).toJson(QJsonDocument::Compact);
  text = text.mid(1, text.size() - 2);
  return text.toStdString() + (cut ? "..." : "");
}

std::string shownKey(const QString& key) { return shown(QJsonValue(key)); }

}  // namespace

std::string quotedForMessage(const QString& text) { return shownKey(text); }

namespace {

Error problem(std::string text) { return Error("bad-setup", std::move(text)); }

// A JSON string token, quotes included, as its text.
QString decodedString(const QByteArray& token) {
  return QJsonDocument::fromJson("[" + token + "]").array().at(0).toString();
}

// The keys of the top-level object in the order the file has them, repeats
// included; the parsed object keeps one value per key and sorts them. Only
// for text that has parsed as an object.
std::vector<QString> topLevelKeys(const QByteArray& text) {
  // A scan that tracks only nesting depth and whether a key comes next. In {"a":[1,2],"b":"x"} the
  // opening brace announces a, the comma inside the list is at depth 2 and is ignored, the comma
  // after the list announces b, and "x" is passed over because reading b cleared keyNext. The
  // result is a, b.
  std::vector<QString> keys;
  int depth = 0;
  bool keyNext = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      const qsizetype start = i;
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        // The character after a backslash is skipped, so an escaped quote does not end the string.
        // Brackets and commas inside strings never reach the depth counting below, because this
        // loop consumes them.
        if (text[i] == '\\') ++i;
      }
      if (depth == 1 && keyNext) keys.push_back(decodedString(text.mid(start, i - start + 1)));
      keyNext = false;
    } else if (c == '{' || c == '[') {
      ++depth;
      // True just for the outermost brace; opening a nested list or object clears it.
      keyNext = depth == 1;
    } else if (c == '}' || c == ']') {
      --depth;
    } else if (c == ',' && depth == 1) {
      keyNext = true;
    }
  }
  return keys;
}

// A value as one data byte, or what is wrong with it; `what` names it in
// the message ("loopbackSw", "streamingLevel[1]").
Result<int> settingValue(const QJsonValue& value, const std::string& what) {
  if (!value.isDouble()) return problem(what + " is " + shown(value) + ", not a number");
  const double v = value.toDouble();
  // Tested before the range, so -0.5 is reported as not whole rather than as below 0. What counts
  // is the number and not its spelling: 1e2 passes as 100.
  if (v != std::floor(v)) return problem(what + " is " + shown(value) + ", not a whole number");
  if (v < 0) return problem(what + " is " + shown(value) + ", below 0");
  if (v > maxValue) return problem(what + " is " + shown(value) + ", above " + std::to_string(maxValue));
  return static_cast<int>(v);
}

// The models' names as a file gives them: "KR-7" or "KR-9".
std::string knownModelNames() {
  std::string names;
  const std::vector<Target>& all = allTargets();
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (i > 0) names += i + 1 == all.size() ? " or " : ", ";
    names += "\"" + modelName(all[i]) + "\"";
  }
  return names;
}

// The header: format, version, model, firmware, in that order, so that a
// file of another kind or a newer version is named as such before any of
// its settings is looked at.
Result<std::string> checkHeader(const QJsonObject& object, Target served) {
  const auto missing = [](const QString& key) { return problem("has no " + shownKey(key)); };
  if (!object.contains(formatKey)) return missing(formatKey);
  const QJsonValue format = object.value(formatKey);
  if (format.toString() != QLatin1String(formatName)) {
    return problem("format is " + shown(format) + ", not \"" + formatName + "\"");
  }
  if (!object.contains(versionKey)) return missing(versionKey);
  const QJsonValue version = object.value(versionKey);
  const double v = version.toDouble(-1);
  if (!version.isDouble() || v != std::floor(v) || v < 1) {
    return problem("version is " + shown(version) + ", not " + std::to_string(formatVersion));
  }
  if (v > formatVersion) {
    return problem("version " + shown(version) + " is newer than this program reads (" +
                   std::to_string(formatVersion) + ")");
  }
  if (!object.contains(modelKey)) return missing(modelKey);
  const QJsonValue model = object.value(modelKey);
  const auto target = targetOfModelName(model.toString().toStdString());
  if (!model.isString() || !target) {
    return problem("model is " + shown(model) + ", not " + knownModelNames());
  }
  if (*target != served) {
    return problem("is for the " + modelName(*target) + ", this program serves the " + modelName(served));
  }
  if (!object.contains(firmwareKey)) return missing(firmwareKey);
  const QJsonValue firmware = object.value(firmwareKey);
  if (!firmware.isString()) return problem("firmware is " + shown(firmware) + ", not a text");
  return firmware.toString().toStdString();
}

// Every key once, and none that the model does not have.
std::optional<Error> checkKeys(const QByteArray& text, Target model) {
  const std::set<QString> header{formatKey, versionKey, modelKey, firmwareKey};
  std::set<QString> seen;
  for (const QString& key : topLevelKeys(text)) {
    if (!seen.insert(key).second) return problem(shownKey(key) + " appears more than once");
    if (header.count(key)) continue;
    const auto setting = ModelSetting::find(model, key.toStdString());
    if (setting) continue;
    // A name that is no setting at all is shown as the file spells it.
    if (setting.error().code == ModelSetting::unknownSetting) return problem("unknown setting " + shownKey(key));
    return problem(setting.error().message);
  }
  return std::nullopt;
}

Result<GlobalSettingDump> readSettings(const QJsonObject& object, Target model) {
  // Entries are collected group by group and, within a group, by rising channel, whatever order
  // the file has its keys in. One bad value drops the whole collection, so no partial dump is
  // returned.
  std::vector<GlobalSettingDump::Entry> entries;
  const int channels = channelCount(model);
  for (const SetupGroup& group : setupGroups(model)) {
    const std::string name(group.name());
    const QString key = QString::fromStdString(name);
    if (!object.contains(key)) return problem(name + " is missing");
    const QJsonValue value = object.value(key);
    if (!group.perChannel()) {
      auto v = settingValue(value, name);
      if (!v) return v.error();
      entries.emplace_back(getGlobalSettingKey(group.parameter()), v.value());
      continue;
    }
    const std::string perChannel = "one per channel of the " + modelName(model);
    if (!value.isArray()) {
      return problem(name + " is " + shown(value) + ", not a list of " + std::to_string(channels) + " values (" +
                     perChannel + ")");
    }
    const QJsonArray list = value.toArray();
    // The exact length is required before the loop indexes the list: a short list would leave
    // channels without a value, and the extra values of a long one would be ignored silently.
    if (list.size() != channels) {
      return problem(name + " has " + std::to_string(list.size()) + " values, not " + std::to_string(channels) +
                     " (" + perChannel + ")");
    }
    for (int ch = 0; ch < channels; ++ch) {
      auto v = settingValue(list.at(ch), name + "[" + std::to_string(ch) + "]");
      if (!v) return v.error();
      entries.emplace_back(getGlobalSettingKey(group.parameter(), ch), v.value());
    }
  }
  return GlobalSettingDump(std::move(entries));
}

// A JSON string literal.
QByteArray quoted(const std::string& text) {
  const QByteArray array = QJsonDocument(QJsonArray{QString::fromStdString(text)}).toJson(QJsonDocument::Compact);
  return array.mid(1, array.size() - 2);
}

}  // namespace

QByteArray formatSetup(const MixerSetup& setup) {
  const QByteArray indent = "    ";
  QByteArray text = "{\n";
  // The text is put together by hand because QJsonObject sorts its keys and would lose the fixed
  // order. The last line leaves out the comma, which JSON does not allow before the closing brace.
  const auto line = [&](const char* key, const QByteArray& value, bool last = false) {
    text += indent + "\"" + key + "\": " + value + (last ? "\n" : ",\n");
  };
  line("format", quoted(formatName));
  line("version", QByteArray::number(formatVersion));
  line("model", quoted(modelName(setup.model)));
  line("firmware", quoted(setup.firmware));
  const auto groups = setupGroups(setup.model);
  for (std::size_t i = 0; i < groups.size(); ++i) {
    const SetupGroup& group = groups[i];
    const std::string name(group.name());
    const auto valueOf = [&](std::optional<int> channel) {
      // A setting that the dump lacks is written as 0, so the file still has every key and the
      // full list length that readSettings insists on.
      return QByteArray::number(setup.settings.find(getGlobalSettingKey(group.parameter(), channel)).value_or(0));
    };
    QByteArray value;
    if (!group.perChannel()) {
      value = valueOf(std::nullopt);
    } else {
      // One line per setting, channels side by side: a changed dial is a
      // one-line difference and the list reads like the strips.
      value = "[";
      for (int ch = 0; ch < channelCount(setup.model); ++ch) value += (ch ? ", " : "") + valueOf(ch);
      value += "]";
    }
    line(name.c_str(), value, i + 1 == groups.size());
  }
  text += "}\n";
  return text;
}

Result<MixerSetup> parseSetup(const QByteArray& text, Target served) {
  // The limit is tested here as well as in readSetupFile, so it also holds for text that did not
  // come from there.
  if (text.size() > maxFileSize) {
    return problem("is " + std::to_string(text.size()) + " bytes, more than the " + std::to_string(maxFileSize) +
                   " a setup file may have");
  }
  // Blank text gets a plain message instead of a syntax error from the parser.
  if (text.trimmed().isEmpty()) return problem("is empty");
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(text, &error);
  if (error.error != QJsonParseError::NoError) {
    return problem("is not JSON: " + error.errorString().toStdString() + " at byte " + std::to_string(error.offset));
  }
  if (!document.isObject()) return problem("is not a JSON object");
  const QJsonObject object = document.object();
  auto firmware = checkHeader(object, served);
  if (!firmware) return firmware.error();
  // Runs before readSettings so that a misspelt setting is reported as unknown, under the name the
  // file uses, and not as the correct name being missing. Passing served is right for both calls,
  // since checkHeader has already refused a file for another model.
  if (auto bad = checkKeys(text, served)) return *bad;
  auto settings = readSettings(object, served);
  if (!settings) return settings.error();
  return MixerSetup{served, std::move(firmware).value(), std::move(settings).value()};
}

}  // namespace mix
