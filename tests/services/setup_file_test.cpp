/*
 * Checks how a mixer setup is written to a file and read back, with the weight on what goes wrong.
 * Reading refuses files that are too large, folders and missing files, and an error begins with
 * the path so that it can be shown as it is. Writing must replace the old file as a whole or leave
 * it untouched, with no temporary file left in the folder. The fixture works in a temporary folder
 * and reads the raw bytes by itself, so the functions under test are not used to check their own
 * result.
 */
#include "app_core/providers/setup/setup_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app_core/providers/setup/setup_json.h"

namespace mix {
namespace {

using ::testing::StartsWith;

// The level tells an old setup from a new one where a file is replaced.
MixerSetup someSetup(int level = 30) {
  return setupFromValues(Target::p614, "1.10",
                         GlobalSettingDump({{"Parameter.streamingLevelCh1", level}, {"Parameter.loopbackSw", 1}}));
}

class SetupFile : public ::testing::Test {
protected:
  QString path(const QString& name) const { return dir.path() + "/" + name; }
  // Returns void because ASSERT_TRUE needs that. A failure leaves only this helper, and the test
  // that called it goes on.
  static void put(const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  static QByteArray contents(const QString& path) {
    QFile f(path);
    // The fallback text makes a missing file fail a comparison visibly, where an empty array could
    // pass for an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
  }
  // Hidden entries are included, so a temporary file with a leading dot would be noticed.
  QStringList entries() const { return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }

  QTemporaryDir dir;
};

TEST_F(SetupFile, WhatIsWrittenIsReadBackAsTheSameSetup) {
  ASSERT_TRUE(writeSetupFile(path("show.json"), someSetup()));
  EXPECT_EQ(contents(path("show.json")), formatSetup(someSetup()));
  auto read = readSetupFile(path("show.json"), Target::p614);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read.value(), someSetup());
}

TEST_F(SetupFile, AnErrorNamesTheFileAndTheFirstProblem) {
  QByteArray text = formatSetup(someSetup());
  // The second number belongs to channel 1, so 30 becomes 140 and the error must name
  // streamingLevel[1].
  text.replace("[0, 30]", "[0, 140]");
  put(path("show.json"), text);
  auto read = readSetupFile(path("show.json"), Target::p614);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message, path("show.json").toStdString() + ": streamingLevel[1] is 140, above 127");
}

TEST_F(SetupFile, FilesThatCannotBeSetupsAreRefusedBeforeTheyAreParsed) {
  // Over 64 kB, which is 65536 bytes, and made only of opening brackets. A parser would complain
  // about the JSON, so the message about the size shows that the check comes first.
  put(path("big.json"), QByteArray(70000, '['));
  ASSERT_TRUE(QDir(dir.path()).mkdir("folder.json"));
  struct Case {
    QString path;
    std::string message;
  };
  const std::vector<Case> cases{
      {path("big.json"), ": is larger than 64 kB, too large for a setup file"},
      // Claims no size and never ends: the read stops at the bound.
      {"/dev/zero", ": is larger than 64 kB, too large for a setup file"},
      {path("folder.json"), ": is a folder, not a setup file"},
      {path("missing.json"), ": cannot be read: "},
  };
  // Only the beginning is compared, since the reason after "cannot be read: " is left open.
  for (const auto& c : cases) {
    auto read = readSetupFile(c.path, Target::p614);
    ASSERT_FALSE(read) << c.path.toStdString();
    EXPECT_THAT(read.error().message, StartsWith(c.path.toStdString() + c.message));
  }
}

TEST_F(SetupFile, ANewFileReplacesTheOldOneWholeAndLeavesNothingBeside) {
  // Any of these bytes left behind by the write would break the comparison below.
  put(path("show.json"), QByteArray(5000, 'x'));
  ASSERT_TRUE(writeSetupFile(path("show.json"), someSetup(90)));
  EXPECT_EQ(contents(path("show.json")), formatSetup(someSetup(90)));
  EXPECT_EQ(entries(), QStringList{"show.json"});
}

TEST_F(SetupFile, AFolderThatDoesNotExistIsAnError) {
  // The missing folders are not created here; the caller has to provide them.
  auto written = writeSetupFile(path("no/such/show.json"), someSetup());
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().code, "write-failed");
  EXPECT_THAT(written.error().message, StartsWith(path("no/such/show.json").toStdString() + ": cannot be written: "));
}

// The file itself may be written but its folder may not, so a write in
// place would succeed and truncate it; no temporary file can be made beside
// it, so nothing is written at all. Tests run as root, who may write
// anywhere, so the write runs in a child that gives up root.
TEST_F(SetupFile, AnUnwritableFolderIsAnErrorAndTheOldFileStaysAsItWas) {
  const QByteArray old = formatSetup(someSetup(10));
  put(path("show.json"), old);
  ASSERT_EQ(::chmod(QFile::encodeName(path("show.json")).constData(), 0666), 0);
  // Readable and searchable but closed to new files, even for the folder's owner.
  ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0555), 0);
  // The child has its own copy of memory, so its result has to come back through a pipe.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit() on each path. A normal return would run the destructors, and
  // with them the removal of the temporary folder that the parent still needs.
  if (child == 0) {
    ::close(fds[0]);
    // The group goes first: once the user is no longer root, setgid() would be refused. An
    // ordinary user skips both calls, as the folder's mode already stops them.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    auto written = writeSetupFile(path("show.json"), someSetup(90));
    const std::string text = written ? "written" : written.error().message;
    const ssize_t n = ::write(fds[1], text.data(), text.size());
    ::_exit(n == static_cast<ssize_t>(text.size()) ? 0 : 3);
  }
  ::close(fds[1]);
  std::string text;
  char buffer[512];
  // Reads until the end of the pipe, which comes only because the parent has closed its own
  // writing end as well.
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::chmod(QFile::encodeName(dir.path()).constData(), 0700);
  // Checked only after the child has been collected and the folder made writable again, so a
  // failure here still lets the temporary folder be removed. Exit code 2 means that root could not
  // be given up, 3 that the text was not written in full.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  EXPECT_THAT(text, StartsWith(path("show.json").toStdString() + ": cannot be written: "));
  EXPECT_EQ(contents(path("show.json")), old);
  EXPECT_EQ(entries(), QStringList{"show.json"});
}

}  // namespace
}  // namespace mix
