/*
 * Checks the text form of a mixer setup in both directions: formatSetup writes it and parseSetup
 * reads it back for one served model. Setups are built from raw dumps, so the expected values come
 * from the same parser the program uses for a dump. One valid KR-7 text is the base for the hand
 * edits, each of which must give a particular message. The last test damages a valid KR-9 text at
 * random and accepts two outcomes, a complete setup or a one-line error.
 */
#include "app_core/providers/setup/setup_json.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <set>

namespace mix {
namespace {

// A KR-7 with every value different, so that a value read into the wrong
// place shows.
const std::vector<int> kr7Dump = {0xF0, 0x52, 0x00, 0x00, 0x2A, 0x0C, 0x00, 1,   10,  11, 20,
                                  21,   30,   31,   40,   41,   2,    50,   51, 0xF7};
// The same layout with four values per channel group. The settings start at index 7, after the
// header bytes: 1 is musicStreamingSw, 10 to 13 directMonitorLevel, and so on to 50 to 53 for
// magnification. After loopbackSw (2) comes headphoneBSelect (3), which the KR-7 dump does not
// have.
const std::vector<int> kr9Dump = {0xF0, 0x52, 0x00, 0x00, 0x2A, 0x17, 0x00, 1,  10, 11, 12, 13, 20, 21, 22, 23,
                                  30,   31,   32,   33,   40,   41,   42,   43, 2,  3,  50, 51, 52, 53, 0xF7};

// The parse result is dereferenced unchecked, so the dump passed in must be a valid one.
MixerSetup setupOf(Target model, const std::vector<int>& dump, std::string firmware = "1.10") {
  return setupFromValues(model, std::move(firmware), *parseGlobalSettingDump(dump));
}

// The exact bytes expected from the writer, including the four-space indent, the lists on one line
// and the final line break. The tests below also search it for fragments such as "[30, 31]", so a
// change of spacing or values here has to be carried over to them.
const QByteArray kr7Text = R"({
    "format": "mixcontrol-setup",
    "version": 1,
    "model": "KR-7",
    "firmware": "1.10",
    "musicStreamingSw": 1,
    "directMonitorLevel": [10, 11],
    "directMonitorPan": [20, 21],
    "streamingLevel": [30, 31],
    "streamingPan": [40, 41],
    "loopbackSw": 2,
    "magnification": [50, 51]
}
)";

// The KR-7 text is compared whole. For the KR-9 the tail is enough to show what differs: four
// values per list, and headphoneBSelect between loopbackSw and magnification.
TEST(SetupJson, TheWriterPutsTheHeaderFirstThenTheSettingsInTheDumpsOrder) {
  EXPECT_EQ(formatSetup(setupOf(Target::p614, kr7Dump)).toStdString(), kr7Text.toStdString());
  const QByteArray kr9 = formatSetup(setupOf(Target::p615, kr9Dump));
  EXPECT_THAT(kr9.toStdString(), ::testing::HasSubstr("\"streamingLevel\": [30, 31, 32, 33],\n"
                                                      "    \"streamingPan\": [40, 41, 42, 43],\n"
                                                      "    \"loopbackSw\": 2,\n"
                                                      "    \"headphoneBSelect\": 3,\n"
                                                      "    \"magnification\": [50, 51, 52, 53]\n}\n"));
}

TEST(SetupJson, ADumpWrittenAndReadBackIsTheSameSetup) {
  for (const auto& [model, dump] : {std::pair{Target::p614, kr7Dump}, std::pair{Target::p615, kr9Dump}}) {
    const MixerSetup setup = setupOf(model, dump);
    auto read = parseSetup(formatSetup(setup), model);
    ASSERT_TRUE(read) << read.error().message;
    EXPECT_EQ(read.value(), setup);
    // Compared with a fresh parse of the dump as well, because a value already lost when the setup
    // was built would be missing on both sides of the comparison above.
    EXPECT_EQ(read.value().settings, *parseGlobalSettingDump(dump));
  }
}

TEST(SetupJson, AFirmwareTextOfAnyKindIsEscapedAndReadBack) {
  // A quote, a backslash, a line break, a control byte and a two-byte UTF-8 character. The first
  // four cannot stand unescaped in a JSON string, and the last must come back as the same two
  // bytes.
  const MixerSetup setup = setupOf(Target::p614, kr7Dump, "a\"\\\n\x01\xc3\xa9");
  auto read = parseSetup(formatSetup(setup), Target::p614);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read.value().firmware, setup.firmware);
}

TEST(SetupJson, HandEditedLayoutAndTheBoundsOfAValueAreAccepted) {
  QByteArray text = kr7Text;
  // Whitespace may differ, even a line break inside a list, and 127.0 counts as a whole number
  // because its fraction is zero. The values 0 and 127 are both ends of the accepted range.
  text.replace("\"streamingLevel\": [30, 31]", "\"streamingLevel\":[0,\n 127.0]");
  // The firmware key has to be present, but its text may be empty.
  text.replace("\n    \"firmware\": \"1.10\",", "\"firmware\":\"\",");
  auto read = parseSetup(text, Target::p614);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read.value().settings.find("Parameter.streamingLevelCh0"), 0);
  EXPECT_EQ(read.value().settings.find("Parameter.streamingLevelCh1"), 127);
}

// One damaged text with the start of the message it must give. The field what names the case in a
// failure report.
struct BadFile {
  const char* what;
  QByteArray text;
  std::string message;
};

// Gives the valid KR-7 text with each occurrence of a fragment replaced. The check that the
// fragment occurs matters: without it a stale fragment would leave the text valid, and the case
// would fail for a reason hard to see.
QByteArray edited(const char* from, const char* to) {
  QByteArray text = kr7Text;
  EXPECT_TRUE(text.contains(from)) << from;
  return text.replace(from, to);
}

TEST(SetupJson, EveryBadFileIsRefusedWithItsFirstProblem) {
  const std::vector<BadFile> cases{
      {"empty", "", "is empty"},
      {"blank", " \n", "is empty"},
      {"not JSON", "music=1", "is not JSON: illegal value at byte "},
      {"truncated", kr7Text.left(120), "is not JSON: "},
      {"garbage after the object", kr7Text + "x", "is not JSON: garbage at the end of the document"},
      {"a list", "[1, 2]", "is not a JSON object"},
      {"no format", edited("    \"format\": \"mixcontrol-setup\",\n", ""), "has no \"format\""},
      {"another format", edited("mixcontrol-setup", "mixer"), "format is \"mixer\", not \"mixcontrol-setup\""},
      {"a format that is no text", edited("\"mixcontrol-setup\"", "7"), "format is 7, not \"mixcontrol-setup\""},
      {"no version", edited("    \"version\": 1,\n", ""), "has no \"version\""},
      {"a newer version", edited("\"version\": 1", "\"version\": 2"), "version 2 is newer than this program reads (1)"},
      {"version 0", edited("\"version\": 1", "\"version\": 0"), "version is 0, not 1"},
      {"version as text", edited("\"version\": 1", "\"version\": \"1\""), "version is \"1\", not 1"},
      {"version 1.5", edited("\"version\": 1", "\"version\": 1.5"), "version is 1.5, not 1"},
      {"no model", edited("    \"model\": \"KR-7\",\n", ""), "has no \"model\""},
      {"another model", edited("\"KR-7\"", "\"KR-9\""), "is for the KR-9, this program serves the KR-7"},
      {"an unknown model", edited("\"KR-7\"", "\"KR-8\""), "model is \"KR-8\", not \"KR-7\" or \"KR-9\""},
      {"no firmware", edited("    \"firmware\": \"1.10\",\n", ""), "has no \"firmware\""},
      {"a firmware that is no text", edited("\"1.10\"", "110"), "firmware is 110, not a text"},
      {"a missing setting", edited("    \"loopbackSw\": 2,\n", ""), "loopbackSw is missing"},
      {"a misspelt setting", edited("\"loopbackSw\"", "\"loopBackSw\""), "unknown setting \"loopBackSw\""},
      {"an unknown setting", edited("\"loopbackSw\": 2,", "\"loopbackSw\": 2, \"volume\": 3,"),
       "unknown setting \"volume\""},
      {"an unknown key shown escaped", edited("\"loopbackSw\": 2,", "\"loopbackSw\": 2, \"a\\u0001b\": 3,"),
       "unknown setting \"a\\u0001b\""},
      {"the other model's setting", edited("\"loopbackSw\": 2,", "\"loopbackSw\": 2, \"headphoneBSelect\": 0,"),
       "headphoneBSelect is not a setting of the KR-7"},
      {"a setting twice", edited("\"loopbackSw\": 2,", "\"loopbackSw\": 2, \"loopbackSw\": 1,"),
       "\"loopbackSw\" appears more than once"},
      {"a key twice, once escaped", edited("\"loopbackSw\": 2,", "\"loopbackSw\": 2, \"loopback\\u0053w\": 1,"),
       "\"loopbackSw\" appears more than once"},
      {"a value above 127", edited("[30, 31]", "[30, 140]"), "streamingLevel[1] is 140, above 127"},
      {"a huge value", edited("[30, 31]", "[1e300, 31]"), "streamingLevel[0] is 1e+300, above 127"},
      {"a value below 0", edited("[30, 31]", "[-1, 31]"), "streamingLevel[0] is -1, below 0"},
      {"a fraction", edited("\"loopbackSw\": 2", "\"loopbackSw\": 0.5"), "loopbackSw is 0.5, not a whole number"},
      {"a value as text", edited("\"loopbackSw\": 2", "\"loopbackSw\": \"2\""), "loopbackSw is \"2\", not a number"},
      {"a truth value", edited("\"loopbackSw\": 2", "\"loopbackSw\": true"), "loopbackSw is true, not a number"},
      {"null", edited("\"loopbackSw\": 2", "\"loopbackSw\": null"), "loopbackSw is null, not a number"},
      {"a list for a device-wide setting", edited("\"loopbackSw\": 2", "\"loopbackSw\": [2]"),
       "loopbackSw is a list, not a number"},
      {"an object in a list", edited("[30, 31]", "[30, {}]"), "streamingLevel[1] is an object, not a number"},
      {"a list too long", edited("[30, 31]", "[30, 31, 32]"),
       "streamingLevel has 3 values, not 2 (one per channel of the KR-7)"},
      {"a list too short", edited("[50, 51]", "[]"), "magnification has 0 values, not 2 (one per channel of the KR-7)"},
      {"one value for a per-channel setting", edited("[30, 31]", "30"),
       "streamingLevel is 30, not a list of 2 values (one per channel of the KR-7)"},
      {"over 64 kB", kr7Text + QByteArray(65536, ' '),
       "is " + std::to_string(kr7Text.size() + 65536) + " bytes, more than the 65536 a setup file may have"},
  };
  for (const auto& c : cases) {
    auto read = parseSetup(c.text, Target::p614);
    ASSERT_FALSE(read) << c.what;
    EXPECT_EQ(read.error().code, "bad-setup") << c.what;
    // Only the start is compared, so some cases can leave out details that follow, such as the
    // byte position of a syntax error.
    EXPECT_THAT(read.error().message, ::testing::StartsWith(c.message)) << c.what;
    // Each message must fit on one line, even when it quotes text from the file.
    EXPECT_EQ(read.error().message.find('\n'), std::string::npos) << c.what;
  }
}

TEST(SetupJson, TheFirstProblemIsNamedWhenThereAreSeveral) {
  // Three problems at once: the version and both values of the list. The version is reported
  // first, and with a good version it is element 0 with 300, not element 1 with 310.
  QByteArray text = edited("[30, 31]", "[300, 310]");
  text.replace("\"version\": 1", "\"version\": 3");
  EXPECT_EQ(parseSetup(text, Target::p614).error().message, "version 3 is newer than this program reads (1)");
  EXPECT_EQ(parseSetup(edited("[30, 31]", "[300, 310]"), Target::p614).error().message,
            "streamingLevel[0] is 300, above 127");
}

TEST(SetupJson, AKr9FileIsReadOnlyByTheKr9) {
  const QByteArray kr9 = formatSetup(setupOf(Target::p615, kr9Dump));
  EXPECT_TRUE(parseSetup(kr9, Target::p615));
  // The KR-9 text also has four values per list and a headphoneBSelect, each wrong for a KR-7.
  // That the model is named shows it is checked before the settings.
  EXPECT_EQ(parseSetup(kr9, Target::p614).error().message, "is for the KR-9, this program serves the KR-7");
  EXPECT_EQ(parseSetup(kr7Text, Target::p615).error().message, "is for the KR-7, this program serves the KR-9");
}

// Every outcome of a damaged file is a whole setup of the served model or
// an error: never a crash, never a setup with a setting left out.
TEST(SetupJson, RandomDamageGivesAWholeSetupOrAnError) {
  // The fixed seed gives the same sequence of damage in each run, so a failure can be repeated.
  std::mt19937 random(14);
  const QByteArray valid = formatSetup(setupOf(Target::p615, kr9Dump));
  // Characters that JSON syntax, numbers and escapes are made of. Drawing from these keeps more
  // damaged texts close to valid than arbitrary bytes would, so the damage gets past the first
  // syntax check more often.
  const QByteArray significant = "{}[]\",:0123456789-.e \\u";
  const auto layout = setupSlots(Target::p615);
  int whole = 0, refused = 0;
  for (int round = 0; round < 20000; ++round) {
    QByteArray text = valid;
    const int edits = 1 + static_cast<int>(random() % 3);
    // The loop ends once the text is empty, since the position is taken modulo its size.
    for (int e = 0; e < edits && !text.isEmpty(); ++e) {
      const auto at = static_cast<qsizetype>(random() % static_cast<unsigned>(text.size()));
      switch (random() % 5) {
        case 0: text[at] = significant[static_cast<qsizetype>(random() % significant.size())]; break;
        case 1: text.remove(at, 1 + static_cast<qsizetype>(random() % 8)); break;
        case 2: text.insert(at, significant[static_cast<qsizetype>(random() % significant.size())]); break;
        // Copies up to 12 bytes from elsewhere in the text, which can repeat parts of keys, values
        // or lists.
        case 3: text.insert(at, text.mid(static_cast<qsizetype>(random() % text.size()), 12)); break;
        default: text.truncate(at); break;
      }
    }
    auto read = parseSetup(text, Target::p615);
    if (!read) {
      ++refused;
      EXPECT_FALSE(read.error().message.empty());
      EXPECT_EQ(read.error().message.find('\n'), std::string::npos) << text.toStdString();
      continue;
    }
    ++whole;
    const MixerSetup& setup = read.value();
    EXPECT_EQ(setup.model, Target::p615);
    // Has to stop the test on a mismatch, because the loop below indexes both lists up to the
    // layout's size.
    ASSERT_EQ(setup.settings.settings().size(), layout.size()) << text.toStdString();
    for (std::size_t i = 0; i < layout.size(); ++i) {
      EXPECT_EQ(setup.settings.settings()[i].first, layout[i].key);
      EXPECT_GE(setup.settings.settings()[i].second, 0);
      EXPECT_LE(setup.settings.settings()[i].second, 127);
    }
    // An accepted text may be laid out oddly, but the setup read from it must survive being
    // written and read again.
    EXPECT_EQ(parseSetup(formatSetup(setup), Target::p615).value(), setup);
  }
  // Both kinds of outcome occur, so that the check above has seen both.
  EXPECT_GT(whole, 100);
  // Of the 20000 rounds more than half must be refused, and more than 100 must still give a setup.
  EXPECT_GT(refused, 10000);
}

}  // namespace
}  // namespace mix
