// The autostart entry that "Start at login" keeps: written, rewritten and
// removed as the switches go, in a private configuration folder; an entry
// that is not the program's own is never touched.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <optional>
#include <string>
#include <vector>

#include "app_core/providers/preferences/autostart_entry.h"

namespace mix {
namespace {

using ::testing::HasSubstr;

// The tests that apply or read entries get the path handed in, so they work inside this temporary
// folder and the user's own login setup stays out of it. GoogleTest builds a new fixture object
// for each test, so no file carries over from one test to the next.
class AutostartEntryTest : public ::testing::Test {
protected:
  QString path() const { return root.path() + "/autostart/org.mixcontrol.MixControl.desktop"; }

  // The folder comes first, because QFile creates a file but not the folders above it. A failed
  // ASSERT in here ends this helper, not the test that called it.
  void put(const QByteArray& text) const {
    QDir().mkpath(root.path() + "/autostart");
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(text), text.size());
  }

  // A missing file and an empty one both read as empty, so a test that must tell them apart has to
  // check existence separately.
  QByteArray text() const {
    QFile file(path());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }

  QTemporaryDir root;
};

Preferences atLogin(bool on, bool hidden) {
  Preferences p;
  p.startAtLogin = on;
  p.startHidden = hidden;
  return p;
}

TEST_F(AutostartEntryTest, TheEntryIsInTheUsersAutostartFolder) {
  // The variable belongs to the whole process, so it is put back for the tests that run after this
  // one. An unset and an empty value both read as empty here, and both end up unset.
  const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.path() + "/xdg"));
  EXPECT_EQ(defaultAutostartPath(), root.path() + "/xdg/autostart/org.mixcontrol.MixControl.desktop");
  if (previous.isEmpty()) qunsetenv("XDG_CONFIG_HOME");
  else qputenv("XDG_CONFIG_HOME", previous);
}

TEST_F(AutostartEntryTest, TheProgramsOwnEntryStartsItShownOrHidden) {
  // The newlines on both sides pin the whole line: "Exec=mixcontrol --hidden" does not satisfy the
  // first check.
  EXPECT_THAT(autostartEntryText(Target::p614, false).toStdString(), HasSubstr("\nExec=mixcontrol\n"));
  EXPECT_THAT(autostartEntryText(Target::p614, true).toStdString(), HasSubstr("\nExec=mixcontrol --hidden\n"));
  for (bool hidden : {false, true}) {
    EXPECT_TRUE(autostartEntryText(Target::p614, hidden).startsWith("[Desktop Entry]\nType=Application\n"));
  }
}

// A KR-9 user's login starts the KR-9's mixer, and an entry written for one
// model is not taken for the other's.
TEST_F(AutostartEntryTest, TheEntryStartsTheModelItWasWrittenFor) {
  EXPECT_THAT(autostartEntryText(Target::p615, true).toStdString(),
              HasSubstr("\nName=OSTREL KR-9 Mix Control\n"));
  EXPECT_THAT(autostartEntryText(Target::p615, true).toStdString(),
              HasSubstr("\nExec=mixcontrol --model kr9 --hidden\n"));
  // This local hides the helper function of the same name for the rest of the test. Its
  // startHidden keeps the default, which the expected state "shown" relies on.
  Preferences atLogin;
  atLogin.startAtLogin = true;
  ASSERT_TRUE(applyAutostartEntry(path(), Target::p615, atLogin).ok());
  EXPECT_EQ(readAutostartEntry(path(), Target::p615), AutostartEntryState::shown);
  // The same bytes read for the other model count as edited, so applying the KR-7's switches would
  // not overwrite or remove them.
  EXPECT_EQ(readAutostartEntry(path(), Target::p614), AutostartEntryState::edited);
}

// What is there before, what the switches say, what is done and what is
// there after.
TEST_F(AutostartEntryTest, WrittenRewrittenRemovedAndAnEditedOneLeftAlone) {
  // The program's own text plus one more line: a single addition is enough to make the entry the
  // user's.
  const QByteArray edited = autostartEntryText(Target::p614, false) + "X-KDE-autostart-after=panel\n";
  const QByteArray own = autostartEntryText(Target::p614, false);
  const QByteArray ownHidden = autostartEntryText(Target::p614, true);
  struct Case {
    const char* what;
    // No value means no file at all, while an empty QByteArray is a file of zero length. The last
    // case depends on the difference: an empty file is left alone, where a missing one would have
    // been written.
    std::optional<QByteArray> before;
    Preferences preferences;
    AutostartChange change;
    std::optional<QByteArray> after;
  };
  const std::vector<Case> cases{
      {"nothing, and nothing asked", std::nullopt, atLogin(false, false), AutostartChange::unchanged, std::nullopt},
      {"nothing, start hidden alone", std::nullopt, atLogin(false, true), AutostartChange::unchanged, std::nullopt},
      {"turned on", std::nullopt, atLogin(true, false), AutostartChange::written, own},
      {"turned on, hidden", std::nullopt, atLogin(true, true), AutostartChange::written, ownHidden},
      {"start hidden turned on", own, atLogin(true, true), AutostartChange::written, ownHidden},
      {"start hidden turned off", ownHidden, atLogin(true, false), AutostartChange::written, own},
      {"as it is", own, atLogin(true, false), AutostartChange::unchanged, own},
      {"turned off", own, atLogin(false, false), AutostartChange::removed, std::nullopt},
      {"turned off, hidden", ownHidden, atLogin(false, true), AutostartChange::removed, std::nullopt},
      {"edited, turned off", edited, atLogin(false, false), AutostartChange::leftAlone, edited},
      {"edited, start hidden turned on", edited, atLogin(true, true), AutostartChange::leftAlone, edited},
      {"disabled by the desktop", own + "Hidden=true\n", atLogin(false, false), AutostartChange::leftAlone,
       own + "Hidden=true\n"},
      {"empty", QByteArray(), atLogin(true, false), AutostartChange::leftAlone, QByteArray()},
  };
  for (const Case& c : cases) {
    // Clears what the previous case left, so the cases do not depend on their order. The result is
    // ignored because there may be nothing to remove.
    QFile::remove(path());
    if (c.before) put(*c.before);
    const auto done = applyAutostartEntry(path(), Target::p614, c.preferences);
    ASSERT_TRUE(done.ok()) << c.what << ": " << done.error().message;
    EXPECT_EQ(done.value(), c.change) << c.what;
    // Checked apart from the text, since text() would return the same empty bytes for a missing
    // file as for an empty one.
    EXPECT_EQ(QFile::exists(path()), c.after.has_value()) << c.what;
    if (c.after) {
      EXPECT_EQ(text().toStdString(), c.after->toStdString()) << c.what;
    }
  }
}

TEST_F(AutostartEntryTest, WhatIsNotAFileOfItsOwnIsTheUsersAndStays) {
  // A link to the program's own text is still the user's doing.
  QDir().mkpath(root.path() + "/autostart");
  const QString target = root.path() + "/elsewhere.desktop";
  {
    // The scope closes the file, so its text is on disk before the link to it is read.
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(autostartEntryText(Target::p614, false));
  }
  ASSERT_TRUE(QFile::link(target, path()));
  // The linked text is exactly what the program writes, so following the link would give "shown",
  // and turning the switch off would then remove the entry.
  EXPECT_EQ(readAutostartEntry(path(), Target::p614), AutostartEntryState::edited);
  auto done = applyAutostartEntry(path(), Target::p614, atLogin(false, false));
  ASSERT_TRUE(done.ok());
  EXPECT_EQ(done.value(), AutostartChange::leftAlone);
  EXPECT_TRUE(QFileInfo(path()).isSymLink());
  // Removes the link itself, which frees the path for the folder made next.
  QFile::remove(path());
  // A folder in its place.
  ASSERT_TRUE(QDir().mkpath(path()));
  // This time the switch is on, so the folder must survive a request to write, as the link
  // survived a request to remove.
  done = applyAutostartEntry(path(), Target::p614, atLogin(true, false));
  ASSERT_TRUE(done.ok());
  EXPECT_EQ(done.value(), AutostartChange::leftAlone);
  EXPECT_TRUE(QFileInfo(path()).isDir());
}

TEST_F(AutostartEntryTest, AnEntryThatCannotBeWrittenSaysWhyAndLeavesNothing) {
  // The folder's place is taken by a file: no folder, no entry.
  {
    // Opening for writing is enough to create the file, and with a file of that name the autostart
    // folder cannot be made.
    QFile blocker(root.path() + "/autostart");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }
  const auto done = applyAutostartEntry(path(), Target::p614, atLogin(true, false));
  ASSERT_FALSE(done.ok());
  EXPECT_THAT(done.error().message, HasSubstr("org.mixcontrol.MixControl.desktop: "));
  EXPECT_FALSE(QFileInfo(path()).exists());
  // Nothing is at the path, so the state is "none" and not "edited": the failed write left no
  // partial file that would later pass for the user's.
  EXPECT_EQ(readAutostartEntry(path(), Target::p614), AutostartEntryState::none);
}

}  // namespace
}  // namespace mix
