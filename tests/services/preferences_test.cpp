/*
 * Tests reading and writing the preferences file, then the service that keeps the current choice
 * and publishes changes to it. The read cases share one table: a case puts something at a path in
 * a temporary folder and states the preferences and the problem text expected. The write tests
 * mostly read back what was written. The service tests add a virtual scheduler, so that a change
 * completes during runUntilIdle(), and a log capture that shows how often a problem is reported.
 */
#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <cctype>
#include <functional>
#include <optional>
#include <string>

#include "app_core/providers/preferences/preference_file.h"
#include "app_core/providers/preferences/preferences_service.h"
#include "runtime/debug_log.h"
#include "runtime/scheduling/virtual_scheduler.h"
#include "support/stream_recorder.h"

namespace mix {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// ASSERT returns from this helper alone, not from the calling test, and needs a void function. The
// size check catches a short write, which would leave a case testing other text than it states.
void writeText(const QString& path, const QByteArray& text) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  ASSERT_EQ(file.write(text), text.size());
}

class PreferencesTest : public ::testing::Test {
protected:
  QString path() const { return root.path() + "/mixcontrol/preferences.conf"; }

  void put(const QByteArray& text) const {
    // Opening a QFile for writing does not create missing folders, so the parent has to come
    // first.
    QDir().mkpath(root.path() + "/mixcontrol");
    writeText(path(), text);
  }

  QTemporaryDir root;
};

// Starts from the defaults and applies one change, so an expectation holds whatever the other
// defaults are.
Preferences with(const std::function<void(Preferences&)>& change) {
  Preferences p;
  change(p);
  return p;
}

TEST_F(PreferencesTest, TheFileIsUnderTheUsersConfigurationFolder) {
  // The environment belongs to the whole process, so the old value is put back for the tests that
  // follow. The check in between is an EXPECT, which lets the restoring run even after a mismatch.
  // A variable that was empty ends up unset.
  const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.path() + "/xdg"));
  EXPECT_EQ(defaultPreferencePath(), root.path() + "/xdg/mixcontrol/preferences.conf");
  if (previous.isEmpty()) qunsetenv("XDG_CONFIG_HOME");
  else qputenv("XDG_CONFIG_HOME", previous);
}

struct ReadCase {
  const char* what;
  // Makes what the path holds; nothing for no file at all.
  std::function<void(const QString&)> make;
  Preferences expected;
  // A piece of the one line that reports the file, or none for no report.
  std::optional<std::string> problem;
};

class PreferenceReadTest : public PreferencesTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(PreferenceReadTest, ReadsWhatItCanAndSaysWhatItCouldNot) {
  const ReadCase& c = GetParam();
  QDir().mkpath(root.path() + "/mixcontrol");
  if (c.make) c.make(path());
  const PreferenceRead read = readPreferenceFile(path());
  EXPECT_EQ(read.preferences, c.expected);
  if (c.problem) {
    ASSERT_TRUE(read.problem.has_value());
    EXPECT_THAT(read.problem->message, HasSubstr(*c.problem));
    EXPECT_THAT(read.problem->message, HasSubstr("preferences.conf: "));
  } else {
    // The message is read only if the check fails, which is when problem holds one.
    EXPECT_FALSE(read.problem.has_value()) << read.problem->message;
  }
}


// GoogleTest accepts letters, digits and underscores in these names, so "a folder" becomes
// a_folder. Names must also be unique, so two descriptions may not differ in punctuation alone.
// The cast is needed because isalnum is undefined for negative char values.
std::string caseName(const ::testing::TestParamInfo<ReadCase>& param) {
  std::string name;
  for (const char* c = param.param.what; *c; ++c) name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return name;
}

// How much is lost depends on the damage. An unusable value costs its own key: with "enabled=yes
// please", port 9100 is still read, and two bad keys share one message. A line that cannot be
// parsed, or a file that is too large, costs the whole file, so the enabled=true in front of it is
// dropped too. A missing file, an empty one and a dangling link give the defaults without a
// report.
INSTANTIATE_TEST_SUITE_P(
    Files, PreferenceReadTest,
    ::testing::Values(
        ReadCase{"missing", {}, Preferences{}, std::nullopt},
        ReadCase{"empty", [](const QString& p) { writeText(p, ""); }, Preferences{}, std::nullopt},
        ReadCase{"good",
                 [](const QString& p) {
                   writeText(p,
                             "[osc]\nenabled=true\nport=9100\nallowOtherComputers=true\n"
                             "[background]\nkeepRunning=true\nstartAtLogin=true\nstartHidden=true\n");
                 },
                 Preferences{true, 9100, true, true, true, true}, std::nullopt},
        ReadCase{"partial, with a newer version's keys",
                 [](const QString& p) { writeText(p, "[osc]\nenabled=true\nzoom=3\n[later]\nthing=1\n"); },
                 with([](Preferences& p) { p.oscEnabled = true; }), std::nullopt},
        ReadCase{"a value that is not of its key",
                 [](const QString& p) { writeText(p, "[osc]\nenabled=yes please\nport=9100\n"); },
                 with([](Preferences& p) { p.oscPort = 9100; }), "the value of osc/enabled is not usable"},
        ReadCase{"ports out of range",
                 [](const QString& p) { writeText(p, "[osc]\nport=70000\n[background]\nstartHidden=2\n"); },
                 Preferences{}, "the values of osc/port, background/startHidden are not usable"},
        ReadCase{"not an INI file",
                 [](const QString& p) { writeText(p, QByteArray("\x89PNG\r\n\x1a\n\0\0[osc\nenabled=true", 23)); },
                 Preferences{}, "the defaults are used"},
        ReadCase{"a line that is not INI",
                 [](const QString& p) { writeText(p, "[osc]\nenabled=true\nthis is a letter\n"); }, Preferences{},
                 "a line that is neither a [section] nor a key=value at line 3; the defaults are used"},
        ReadCase{"a folder", [](const QString& p) { QDir().mkpath(p); }, Preferences{},
                 "is a folder, not a preferences file; the defaults are used"},
        ReadCase{"a FIFO, which would wait for a writer",
                 [](const QString& p) { ASSERT_EQ(::mkfifo(QFile::encodeName(p).constData(), 0600), 0); },
                 Preferences{}, "is not a regular file; the defaults are used"},
        ReadCase{"too large",
                 [](const QString& p) { writeText(p, "[osc]\nenabled=true\n" + QByteArray(70 * 1024, '#')); },
                 Preferences{}, "is larger than a preferences file may be"},
        ReadCase{"a dangling link", [](const QString& p) { QFile::link(p + ".gone", p); }, Preferences{},
                 std::nullopt}),
    caseName);

TEST_F(PreferencesTest, AWrittenFileReadsBackAndKeepsKeysItDoesNotKnow) {
  put("[later]\nthing=1\n[osc]\nenabled=false\n");
  // Neighbouring flags differ, so that two swapped fields would show.
  const Preferences chosen{true, 9200, false, true, false, true};
  ASSERT_TRUE(writePreferenceFile(path(), chosen).ok());
  const PreferenceRead read = readPreferenceFile(path());
  EXPECT_EQ(read.preferences, chosen);
  EXPECT_FALSE(read.problem.has_value());
  // Read through QSettings, because the preferences that readPreferenceFile returns have no place
  // for an unknown key.
  EXPECT_EQ(QSettings(path(), QSettings::IniFormat).value("later/thing").toString(), "1");
  // Nothing is left beside it.
  EXPECT_THAT(QDir(root.path() + "/mixcontrol").entryList(QDir::Files | QDir::Hidden),
              ElementsAre("preferences.conf"));
}

TEST_F(PreferencesTest, AWriteMakesTheFolder) {
  ASSERT_TRUE(writePreferenceFile(root.path() + "/a/b/preferences.conf", Preferences{true}).ok());
  EXPECT_TRUE(readPreferenceFile(root.path() + "/a/b/preferences.conf").preferences.oscEnabled);
}

TEST_F(PreferencesTest, AWriteOverACorruptFileReplacesItWhole) {
  // Unlike the unknown keys of a readable file, this text must not be carried over, or the next
  // read would report a problem again.
  put("\x01\x02[osc\n===\n");
  ASSERT_TRUE(writePreferenceFile(path(), Preferences{true}).ok());
  const PreferenceRead read = readPreferenceFile(path());
  EXPECT_FALSE(read.problem.has_value());
  EXPECT_TRUE(read.preferences.oscEnabled);
}

TEST_F(PreferencesTest, AWriteRefusesWhatIsNotAFileAndLeavesIt) {
  QDir().mkpath(path());
  const auto written = writePreferenceFile(path(), Preferences{true});
  ASSERT_FALSE(written.ok());
  EXPECT_THAT(written.error().message, HasSubstr("is a folder"));
  EXPECT_TRUE(QFileInfo(path()).isDir());
}

class PreferencesServiceTest : public PreferencesTest {
protected:
  // Fixture members outlive the locals of a test body, so the scheduler is still there when the
  // service is destroyed.
  VirtualScheduler scheduler;
  LogCapture log;
};

TEST_F(PreferencesServiceTest, AChangeIsWrittenThenPublished) {
  PreferencesService service(path());
  test::StreamRecorder<Preferences> seen(service.preferences());
  scheduler.runUntilIdle();
  EXPECT_FALSE(QFile::exists(path())) << "nothing is written before the user changes something";
  bool done = false;
  service.change(Preferences{true, 9300}).then([&](Unit) { done = true; });
  scheduler.runUntilIdle();
  EXPECT_TRUE(done);
  EXPECT_THAT(seen.values, ElementsAre(Preferences{}, Preferences{true, 9300}));
  EXPECT_EQ(readPreferenceFile(path()).preferences, (Preferences{true, 9300}));
  EXPECT_THAT(log.lines(), IsEmpty());
}

TEST_F(PreferencesServiceTest, TheSameChoiceAgainWritesNothing) {
  PreferencesService service(path());
  bool done = false;
  // Equal to the defaults that the service starts with. The caller is still told that the change
  // is done, but no file appears.
  service.change(Preferences{}).then([&](Unit) { done = true; });
  scheduler.runUntilIdle();
  EXPECT_TRUE(done);
  EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(PreferencesServiceTest, AFailedWriteChangesNothingAndSaysWhy) {
  PreferencesService service(path());
  // Must come after the constructor has read the path, so that the write alone meets the folder.
  // Done earlier, it would also bring a read problem into the log and upset the single line
  // expected below.
  QDir().mkpath(path());  // the file's place taken by a folder after the start
  std::optional<Error> failed;
  service.change(Preferences{true}).then([](Unit) {}, [&](Error e) { failed = e; });
  scheduler.runUntilIdle();
  ASSERT_TRUE(failed.has_value());
  EXPECT_THAT(failed->message, HasSubstr("is a folder"));
  EXPECT_EQ(service.current(), Preferences{});
  EXPECT_THAT(log.lines(), ElementsAre(HasSubstr("Preferences: ")));
}

TEST_F(PreferencesServiceTest, AFileThatCannotBeUsedIsReportedOnceAndTheDefaultsStand) {
  put("[osc]\nport=none\nenabled=true\n");
  PreferencesService service(path());
  // Correct before the scheduler has run, so the file is read during construction. port=none is
  // dropped while enabled=true is kept.
  EXPECT_EQ(service.current(), with([](Preferences& p) { p.oscEnabled = true; }));
  EXPECT_THAT(log.lines(), ElementsAre(HasSubstr("Preferences: ")));
  // Later changes write a good file.
  service.change(Preferences{true, 9400});
  scheduler.runUntilIdle();
  EXPECT_FALSE(readPreferenceFile(path()).problem.has_value());
  // Still one line: the good write adds none, and the earlier problem is not reported a second
  // time.
  EXPECT_EQ(log.lines().size(), 1u);
}

}  // namespace
}  // namespace mix
