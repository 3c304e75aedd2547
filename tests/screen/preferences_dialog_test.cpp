// The Preferences dialog: each switch shows the preferences file and a click
// changes it and the login entry, in a private configuration folder; what
// cannot be done is said in the dialog and changes nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "app_core/providers/preferences/autostart_entry.h"
#include "app_core/providers/preferences/preference_file.h"
#include "app_core/providers/preferences/preferences_service.h"
#include "app_core/views/app/preferences_dialog.h"
#include "runtime/debug_log.h"
#include "runtime/scheduling/virtual_scheduler.h"

namespace mix {
namespace {

using ::testing::HasSubstr;

// Drives the dialog through its real check boxes and a real service, then compares three places
// that have to agree: the switches, the preferences file and the login entry. Each test builds the
// service and then the dialog on paths under one temporary folder, and runs the scheduler until
// idle before looking at anything. Failures are staged by putting the wrong kind of file system
// object in the way, so a test has to do that before it builds the service.
class PreferencesDialogTest : public ::testing::Test {
protected:
  QString preferencePath() const { return root.path() + "/mixcontrol/preferences.conf"; }
  QString entryPath() const { return root.path() + "/autostart/org.mixcontrol.MixControl.desktop"; }
  // Reads the disk again on each call, so a check sees what was really saved and not what the
  // service holds in memory.
  Preferences onFile() const { return readPreferenceFile(preferencePath()).preferences; }
  // As the user clicks: the service's answer comes on the loop.
  void click(QCheckBox* box) {
    box->click();
    // Without this the checks after a click could run before the service's answer has reached the
    // dialog.
    scheduler.runUntilIdle();
  }

  // Declared first, so destroyed last: the folder is removed only after the scheduler and the log
  // capture are gone.
  QTemporaryDir root;
  VirtualScheduler scheduler;
  LogCapture log;
};

TEST_F(PreferencesDialogTest, EachSwitchChangesTheFileAndTheLoginEntryFollows) {
  PreferencesService service(preferencePath());
  PreferencesDialog dialog(Target::p614, service, entryPath(), true);
  scheduler.runUntilIdle();
  for (QCheckBox* box : {dialog.keepRunning(), dialog.startAtLogin(), dialog.startHidden()}) {
    EXPECT_FALSE(box->isChecked()) << box->text().toStdString() << ": off by default";
    // The mask lets a wider policy pass too: StrongFocus (11) & TabFocus (1) is still TabFocus.
    EXPECT_EQ(box->focusPolicy() & Qt::TabFocus, Qt::TabFocus) << box->text().toStdString() << ": reached by Tab";
    // A screen reader finds a check box by its words.
    QAccessibleInterface* seen = QAccessible::queryAccessibleInterface(box);
    // Stops the test here, since the next lines dereference the pointer.
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(seen->role(), QAccessible::CheckBox);
    EXPECT_EQ(seen->text(QAccessible::Name), box->text());
  }
  EXPECT_EQ(dialog.note(), QString());
  EXPECT_FALSE(QFile::exists(preferencePath())) << "nothing written before a change";

  click(dialog.keepRunning());
  EXPECT_TRUE(onFile().keepRunningInBackground);
  EXPECT_FALSE(QFile::exists(entryPath()));

  click(dialog.startAtLogin());
  EXPECT_TRUE(onFile().startAtLogin);
  EXPECT_EQ(readAutostartEntry(entryPath(), Target::p614), AutostartEntryState::shown);
  // Login start is already on, so this click has to rewrite the existing entry from shown to
  // hidden.
  click(dialog.startHidden());
  EXPECT_TRUE(onFile().startHidden);
  EXPECT_EQ(readAutostartEntry(entryPath(), Target::p614), AutostartEntryState::hidden);
  // A second click turns the switch off, and the entry is deleted although startHidden was not
  // clicked again.
  click(dialog.startAtLogin());
  EXPECT_FALSE(onFile().startAtLogin);
  EXPECT_FALSE(QFile::exists(entryPath()));

  // A change from elsewhere (another dialog) is shown.
  Preferences p = service.current();
  // Starts from the current values because the whole set is handed over; only this field differs.
  p.keepRunningInBackground = false;
  service.change(p).then([](Unit) {}, [](Error) {});
  scheduler.runUntilIdle();
  EXPECT_FALSE(dialog.keepRunning()->isChecked());
}

TEST_F(PreferencesDialogTest, WithoutATrayAndWithAnEditedEntryTheDialogSaysSo) {
  QDir().mkpath(root.path() + "/autostart");
  // One line more than the program's own text is enough for the entry to count as changed by
  // someone else.
  const QByteArray edited = autostartEntryText(Target::p614, false) + "X-GNOME-Autostart-Delay=10\n";
  {
    // The inner scope closes the file, and so flushes it, before the dialog reads it.
    QFile entry(entryPath());
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write(edited);
  }
  PreferencesService service(preferencePath());
  PreferencesDialog dialog(Target::p614, service, entryPath(), false);
  scheduler.runUntilIdle();
  EXPECT_THAT(dialog.note().toStdString(), HasSubstr("was changed outside this program"));
  // The tray is missing from the start, but the note mentions it only once keepRunning is switched
  // on.
  EXPECT_THAT(dialog.note().toStdString(), ::testing::Not(HasSubstr("No system tray")));
  click(dialog.keepRunning());
  EXPECT_THAT(dialog.note().toStdString(), HasSubstr(PreferencesDialog::noTrayText().toStdString()));
  click(dialog.startAtLogin());
  // The preference is saved even though the entry is left alone.
  EXPECT_TRUE(onFile().startAtLogin);
  QFile entry(entryPath());
  ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
  EXPECT_EQ(entry.readAll(), edited) << "the user's entry is left as it was";
}

TEST_F(PreferencesDialogTest, AnEntryThatCannotBeWrittenTurnsNothingOn) {
  {
    // A plain file takes the folder's name, so no entry can be created beneath it.
    QFile blocker(root.path() + "/autostart");
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }
  PreferencesService service(preferencePath());
  PreferencesDialog dialog(Target::p614, service, entryPath(), true);
  scheduler.runUntilIdle();
  click(dialog.startAtLogin());
  EXPECT_FALSE(dialog.startAtLogin()->isChecked());
  EXPECT_FALSE(service.current().startAtLogin);
  // The failed entry also keeps the preference from being saved, so file and entry do not
  // disagree.
  EXPECT_FALSE(QFile::exists(preferencePath()));
  EXPECT_THAT(dialog.note().toStdString(), HasSubstr("org.mixcontrol.MixControl.desktop: "));
}

TEST_F(PreferencesDialogTest, AFileThatCannotBeWrittenPutsTheSwitchAndTheEntryBack) {
  // A folder where the preferences file goes: the file cannot be replaced.
  ASSERT_TRUE(QDir().mkpath(preferencePath()));
  PreferencesService service(preferencePath());
  PreferencesDialog dialog(Target::p614, service, entryPath(), true);
  scheduler.runUntilIdle();
  click(dialog.startAtLogin());
  EXPECT_FALSE(dialog.startAtLogin()->isChecked());
  EXPECT_FALSE(service.current().startAtLogin);
  EXPECT_FALSE(QFile::exists(entryPath())) << "the entry goes with the switch";
  EXPECT_THAT(dialog.note().toStdString(), HasSubstr("preferences.conf: "));
}

}  // namespace
}  // namespace mix
