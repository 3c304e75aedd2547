// The setup menu on the real view: what it offers in each state of the link
// and of the preset folder, how it opens, and what its items and the two
// shortcuts send, with the user played by fake dialogs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <deque>

#include "app_core/models/parameter_change.h"
#include "app_core/providers/setup/preset_store.h"
#include "app_core/providers/setup/setup_file.h"
#include "app_core/providers/setup/setup_service.h"
#include "app_core/providers/osc/osc_status_service.h"
#include "app_core/providers/preferences/preferences_service.h"
#include "app_core/views/app/compare_commands.h"
#include "app_core/views/app/compare_menu.h"
#include "app_core/views/app/osc_dialog.h"
#include "app_core/views/app/preferences_dialog.h"
#include "app_core/views/app/setup_commands.h"
#include "app_core/views/app/setup_dialogs.h"
#include "app_core/views/app/setup_menu.h"
#include "screen/screen_test.h"

namespace mix {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using Messages = std::vector<std::vector<int>>;

// The user: answers given in order, then "cancel"; what was shown, kept.
class FakeDialogs : public SetupDialogs {
public:
  // A test fills these before it triggers the command, because an answer is taken at the moment of
  // the question. A cancelled file dialog is a null string, while a cancelled text or item is an
  // empty optional, so an empty text can still be given as an answer.
  std::deque<QString> saveNames, openNames;
  std::deque<std::optional<QString>> texts, items;
  std::deque<bool> confirms;
  // `asked` holds the kind of question with its folder, text or list, in the order asked across
  // all kinds. Captions are left out of it; a warning keeps its title as "title: text".
  std::vector<QString> warnings, abouts, asked;

  QString getSaveFileName(QWidget*, const QString& caption, const QString& dir, const QString& filter) override {
    asked.push_back("save " + dir + " " + filter);
    return take(saveNames, QString());
  }
  QString getOpenFileName(QWidget*, const QString& caption, const QString& dir, const QString& filter) override {
    asked.push_back("open " + dir + " " + filter);
    return take(openNames, QString());
  }
  std::optional<QString> getText(QWidget*, const QString&, const QString&, const QString& text) override {
    asked.push_back("text " + text);
    return take(texts, std::optional<QString>());
  }
  std::optional<QString> getItem(QWidget*, const QString&, const QString&, const QStringList& list) override {
    asked.push_back("item " + list.join(','));
    return take(items, std::optional<QString>());
  }
  bool confirm(QWidget*, const QString&, const QString& text) override {
    asked.push_back("confirm " + text);
    return take(confirms, false);
  }
  void warning(QWidget*, const QString& title, const QString& text) override {
    warnings.push_back(title + ": " + text);
  }
  void about(QWidget*, const QString&, const QString& text) override { abouts.push_back(text); }

private:
  // Takes the oldest answer off the queue, or returns `cancelled` once the queue is empty. With
  // confirms = {false, true} the first question gets a no, the second a yes and a third a no
  // again.
  template <class T>
  static T take(std::deque<T>& answers, T cancelled) {
    if (answers.empty()) return cancelled;
    T a = std::move(answers.front());
    answers.pop_front();
    return a;
  }
};

// The settings of the played interface in the live tests. Neighbouring channels differ, so a
// swapped channel shows: direct monitor pan 0 is 20 and the streaming levels are 30 and 31, the
// numbers the tests expect when a change is taken back.
const std::vector<int> kr7Dump = {0xF0, 0x52, 0x00, 0x00, 0x2A, 0x0C, 0x00, 0,  10, 11, 20,
                                  21,   30,   31,   40,   41,   0,    0,    0, 0xF7};

// Builds the setup the app should hold for the played interface, with some values replaced by key.
// The entries are edited in place, so they keep the dump's order whatever the order of `changes`,
// and a key that matches no entry changes nothing. The firmware "1.10" must stay the same as the
// one `open` attaches, or a saved file would not compare equal.
MixerSetup kr7With(std::vector<GlobalSettingDump::Entry> changes) {
  auto entries = parseGlobalSettingDump(kr7Dump)->settings();
  for (const auto& [key, value] : changes)
    for (auto& e : entries)
      if (e.first == key) e.second = value;
  return setupFromValues(Target::p614, "1.10", GlobalSettingDump(entries));
}

// The expected bytes come from the message builder, so the tests compare which parameter, channel
// and value went out instead of a byte layout written by hand.
std::vector<int> channelChange(Parameter p, int channel, int value) {
  return buildParameterChange(ParameterChange{p, ChannelSettingData{value, channel}});
}

// One line per item: its text, "off" when it cannot be chosen, "[x]" when
// checked, a submenu's items indented under it.
std::vector<std::string> describe(const QMenu& menu, const std::string& indent = "") {
  // The marks are added in a fixed order, the check before "off", so a preset that cannot be
  // chosen reads "  live [ ] off".
  std::vector<std::string> lines;
  for (QAction* a : menu.actions()) {
    if (a->isSeparator()) {
      lines.push_back(indent + "--");
      continue;
    }
    std::string line = indent + a->text().toStdString();
    if (a->isCheckable()) line += a->isChecked() ? " [x]" : " [ ]";
    if (!a->isEnabled()) line += " off";
    lines.push_back(line);
    if (a->menu()) {
      // The submenu is walked even when its own item is disabled, which is how "Presets off" is
      // still followed by "  No presets saved off".
      for (auto& sub : describe(*a->menu(), indent + "  ")) lines.push_back(sub);
    }
  }
  return lines;
}

// Runs the setup menu on the real view with its configuration folder moved to a temporary one, so
// presets and preferences of the user running the tests are neither read nor changed. A test
// writes its presets first, then calls `open`, then queues answers in `dialogs` and acts through
// `choose` or `key`.
class SetupMenuTest : public test::ScreenTest {
protected:
  void SetUp() override {
    ASSERT_TRUE(config.isValid());
    previous = qgetenv("XDG_CONFIG_HOME");
    // qgetenv gives an empty array both for an unset and for an empty variable; this flag tells
    // them apart, so that TearDown restores the right one.
    hadPrevious = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    // Set before the view is built, since the services look for their folder in this environment.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
  }
  void TearDown() override {
    // A test may end with the menu open, or fail before a view exists; an open menu is closed
    // while its view is still there.
    if (QMenu* m = view ? view->setupMenu() : nullptr) m->close();
    // The view goes down before the variable is restored, so the temporary folder stays in force
    // until then.
    ScreenTest::TearDown();
    if (hadPrevious) qputenv("XDG_CONFIG_HOME", previous);
    else qunsetenv("XDG_CONFIG_HOME");
  }

  // The view with the played KR-7 attached (live) or not (dimmed); dimmed,
  // the view may serve the KR-9.
  void open(bool live, Target target = Target::p614) {
    // The interface has to be listed before `show`, which starts the services. Live, it is
    // attached as the p614 whatever `target` says, so another target belongs with live = false.
    if (live) {
      attachDevice(Target::p614, "1.10");
      fake.device->dump = kr7Dump;
    }
    show(target);
    auto owned = std::make_unique<FakeDialogs>();
    // The commands own the dialogs; this pointer is for queuing answers and reading what was
    // shown, and it is valid as long as that view lives.
    dialogs = owned.get();
    view->setupCommands().setDialogs(std::move(owned));
    // A live link must have enabled the screen by now; otherwise the later checks would be about
    // the wrong state.
    ASSERT_EQ(screen().disabled(), !live);
    // Drops the start-up messages and log lines, so a test sees just what its own actions cause.
    takeSent();
    takeLog();
  }
  // A store of the test's own on the default folder, so its answers come from the files there and
  // not from what the app holds in memory.
  PresetStore presets() const { return PresetStore(PresetStore::defaultFolder()); }

  // Opens the menu and lets the app settle. The reference is good until the menu is closed and the
  // app settles again, after which view->setupMenu() is null; take a new one for the next look.
  QMenu& menu() {
    QMenu* m = view->openSetupMenu(view->mapToGlobal(QPoint(10, 10)));
    settle();
    return *m;
  }
  // Chooses an item of the open menu as the user would: the menu closes,
  // then the item's work runs.
  void choose(SetupMenu::Item item, const QString& preset = {}) {
    QMenu& m = menu();
    QAction* a = SetupMenu::find(m, item, preset);
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled());
    // The menu is closed before the app settles, so work that the item leaves pending runs with no
    // popup in the way. `m` and `a` must not be used after the settle.
    a->trigger();
    m.close();
    settle();
  }
  // The same steps for the compare items, which are looked up through CompareMenu.
  void choose(CompareMenu::Item item) {
    QMenu& m = menu();
    QAction* a = CompareMenu::find(m, item);
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->isEnabled());
    a->trigger();
    m.close();
    settle();
  }
  // The menu's A/B and revert items, in their group above About.
  std::vector<std::string> compareItems() {
    // Filters by the first word because the group changes with the state: "Compare with…" gives
    // way to "Switch to B", "Keep A" and "Keep B" during a comparison.
    std::vector<std::string> items;
    for (const std::string& line : describe(menu())) {
      if (line.starts_with("Revert") || line.starts_with("Compare") || line.starts_with("Switch") ||
          line.starts_with("Keep"))
        items.push_back(line);
    }
    // describe needed the menu open; closing it here lets the next call build one with the state
    // of that moment.
    view->setupMenu()->close();
    settle();
    return items;
  }
  // The load's changes go out one per step.
  Messages sentWithin(Duration d) {
    // Time is virtual, so nothing is sent until the scheduler is advanced. Five send intervals, as
    // most callers use, leave room for the two changes that the largest load here makes.
    scheduler.advanceBy(d);
    return takeSent();
  }
  // Goes to the view itself, where the shortcuts are expected, and settles so that their work is
  // done on return.
  void key(Qt::Key k, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QTest::keyClick(view.get(), k, mods);
    settle();
  }

  // `config` stands in for the user's configuration folder, `files` holds the setup files a test
  // saves or loads. Both are removed with the fixture, after TearDown.
  QTemporaryDir config, files;
  QByteArray previous;
  bool hadPrevious = false;
  FakeDialogs* dialogs = nullptr;
};

// ---- what the menu offers ----------------------------------------------------

struct MenuCase {
  // Becomes the end of the test's name, so it has to be unique in the table and made of letters,
  // digits or underscores.
  const char* name;
  bool live;
  bool presets;  // "live" with the interface's settings, "studio" another
  // The whole menu in the form `describe` gives it, separators and submenu items included.
  std::vector<std::string> items;
};

class MenuStates : public SetupMenuTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(MenuStates, OffersWhatCanBeDoneNow) {
  const MenuCase& c = GetParam();
  if (c.presets) {
    // Written before the view is built. "live" equals the played dump and should be checked when
    // the link is up; "studio" differs in one level, 90 instead of 31, and should not.
    ASSERT_TRUE(presets().write("live", kr7With({})));
    ASSERT_TRUE(presets().write("studio", kr7With({{"Parameter.streamingLevelCh1", 90}})));
  }
  open(c.live);
  // Compares the complete list, so an added, missing or moved item fails as well as a wrong state.
  EXPECT_EQ(describe(menu()), c.items);
}

// The four cases cross the link with the preset folder. Save, load, "Save as preset…" and "Compare
// with…" need the link; "Delete preset…" needs a preset but no link; the Presets submenu needs
// both. Undo, redo and revert are off throughout, as nothing has been loaded yet.
INSTANTIATE_TEST_SUITE_P(
    Menu, MenuStates,
    ::testing::Values(
        MenuCase{"DimmedWithoutPresets", false, false,
                 {"Undo\tCtrl+Z off", "Redo\tCtrl+Shift+Z off", "--", "Save setup as…\tCtrl+S off",
                  "Load setup…\tCtrl+O off", "Presets off", "  No presets saved off",
                  "--", "Save as preset… off", "Delete preset… off", "--", "Revert to last saved off", "Compare with… off", "--",
                  "Remote control (OSC)…", "Preferences…", "About"}},
        MenuCase{"DimmedWithTwoPresets", false, true,
                 {"Undo\tCtrl+Z off", "Redo\tCtrl+Shift+Z off", "--", "Save setup as…\tCtrl+S off",
                  "Load setup…\tCtrl+O off", "Presets off", "  live [ ] off",
                  "  studio [ ] off", "--", "Save as preset… off", "Delete preset…", "--", "Revert to last saved off",
                  "Compare with… off", "--", "Remote control (OSC)…", "Preferences…", "About"}},
        MenuCase{"LiveWithoutPresets", true, false,
                 {"Undo\tCtrl+Z off", "Redo\tCtrl+Shift+Z off", "--", "Save setup as…\tCtrl+S",
                  "Load setup…\tCtrl+O", "Presets off", "  No presets saved off", "--",
                  "Save as preset…", "Delete preset… off", "--", "Revert to last saved off", "Compare with…", "--",
                  "Remote control (OSC)…", "Preferences…", "About"}},
        MenuCase{"LiveWithTwoPresetsOneMatching", true, true,
                 {"Undo\tCtrl+Z off", "Redo\tCtrl+Shift+Z off", "--", "Save setup as…\tCtrl+S",
                  "Load setup…\tCtrl+O", "Presets", "  live [x]", "  studio [ ]", "--",
                  "Save as preset…", "Delete preset…", "--", "Revert to last saved off", "Compare with…", "--",
                  "Remote control (OSC)…", "Preferences…", "About"}}),
    [](const auto& instance) { return std::string(instance.param.name); });

// ---- how it opens ------------------------------------------------------------

TEST_F(SetupMenuTest, OpensOnTheDimmedMixerByRightClickMenuKeyAndShiftF10) {
  open(false);
  // The point is in the viewport's coordinates; the click below maps it to those of the view,
  // because it is sent to the window.
  const QPoint inMixer = at(screen().mixer(), QPointF(100, 60));

  // Through the window, as the platform delivers it: the window turns the
  // press into the context-menu request.
  QTest::mouseClick(view->windowHandle(), Qt::RightButton, {}, view->viewport()->mapTo(view.get(), inMixer));
  settle();
  ASSERT_NE(view->setupMenu(), nullptr);
  EXPECT_EQ(QApplication::activePopupWidget(), view->setupMenu());
  view->setupMenu()->close();
  settle();
  // Once closed and settled, the view forgets the menu, so the next request can open a new one.
  EXPECT_EQ(view->setupMenu(), nullptr);

  key(Qt::Key_Menu);
  ASSERT_NE(view->setupMenu(), nullptr);
  view->setupMenu()->close();

  key(Qt::Key_F10, Qt::ShiftModifier);
  ASSERT_NE(view->setupMenu(), nullptr);
  // A second request while one is open opens no second menu.
  QMenu* first = view->setupMenu();
  key(Qt::Key_Menu);
  EXPECT_EQ(view->setupMenu(), first);
  int shown = 0;
  // Counts visible menus, since a closed one may stay a child for a while, and direct children, so
  // a menu nested in another is not taken for a second one.
  for (QMenu* m : view->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) shown += m->isVisible();
  EXPECT_EQ(shown, 1);
  // The dimmed mixer itself still takes nothing.
  EXPECT_TRUE(screen().disabled());
  EXPECT_THAT(takeSent(), IsEmpty());
}

// ---- the shortcuts, with real files ----------------------------------------

TEST_F(SetupMenuTest, CtrlSWritesTheSettingsWithTheFirmwareAndCtrlOSendsTheFileBack) {
  open(true);
  const QString path = files.filePath("show.json");
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // With an empty folder the check of the suggested path further down would prove nothing.
  ASSERT_FALSE(documents.isEmpty());
  dialogs->saveNames = {path};
  key(Qt::Key_S, Qt::ControlModifier);
  EXPECT_THAT(dialogs->warnings, IsEmpty());
  auto saved = readSetupFile(path, Target::p614);
  ASSERT_TRUE(saved) << saved.error().message;
  // The firmware comes from the identity reply, heard since start-up.
  EXPECT_EQ(saved.value(), kr7With({}));
  // With nothing saved or loaded before, the dialog starts in the documents folder.
  EXPECT_EQ(dialogs->asked.front().toStdString(),
            ("save " + documents + " Mixer setups (*.json)").toStdString());

  // Edited by hand, then loaded: only what differs is sent.
  ASSERT_TRUE(writeSetupFile(path, kr7With({{"Parameter.streamingLevelCh1", 90},
                                            {"Parameter.directMonitorPanCh0", 64}})));
  dialogs->openNames = {path};
  key(Qt::Key_O, Qt::ControlModifier);
  // The second dialog starts where the last file was saved, no longer in the documents folder.
  EXPECT_EQ(dialogs->asked.back().toStdString(), ("open " + files.path() + " Mixer setups (*.json)").toStdString());
  // The pan comes before the level although kr7With was given them the other way round, because it
  // keeps the dump's order. The other settings equal the interface's and are not sent.
  EXPECT_EQ(sentWithin(SetupService::sendInterval * 5),
            (Messages{channelChange(Parameter::directMonitorPan, 0, 64),
                      channelChange(Parameter::streamingLevel, 1, 90)}));
  EXPECT_THAT(dialogs->warnings, IsEmpty());
}

TEST_F(SetupMenuTest, ABadFileIsShownInTheMessageBoxAndTheLogAndSendsNothing) {
  open(true);
  const QString path = files.filePath("bad.json");
  ASSERT_TRUE(writeSetupFile(path, kr7With({})));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QByteArray text = f.readAll();
  f.close();
  text.replace("\"streamingLevel\": [30, 31]", "\"streamingLevel\": [30, 140]");
  // QByteArray::replace does nothing when the text is not found, for instance if the file's
  // spacing changed; this makes sure that the file really holds the bad value.
  ASSERT_TRUE(text.contains("140"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(text);
  f.close();

  dialogs->openNames = {path};
  key(Qt::Key_O, Qt::ControlModifier);
  ASSERT_EQ(dialogs->warnings.size(), 1u);
  // The value 140 replaced the second of the two levels, hence index 1 in the message.
  EXPECT_EQ(dialogs->warnings[0].toStdString(), "Load setup: " + path.toStdString() + ": streamingLevel[1] is 140, above 127");
  EXPECT_THAT(takeLog(), ElementsAre(HasSubstr("Load setup failed: " + path.toStdString())));
  // A longer wait than elsewhere: not even the valid entries of the file may trickle out later.
  EXPECT_THAT(sentWithin(SetupService::sendInterval * 20), IsEmpty());
}

TEST_F(SetupMenuTest, TheShortcutsSayWhatCannotBeDoneAndWhyWhileDimmedWithoutAskingForAFile) {
  for (const auto& [target, model] : {std::pair{Target::p614, "KR-7"}, std::pair{Target::p615, "KR-9"}}) {
    open(false, target);
    key(Qt::Key_S, Qt::ControlModifier);
    key(Qt::Key_O, Qt::ControlModifier);
    // The link is checked before the file dialog opens, so the user does not pick a file in vain.
    EXPECT_THAT(dialogs->asked, IsEmpty()) << model;
    const QString m = QString::fromLatin1(model);
    EXPECT_THAT(dialogs->warnings,
                ElementsAre("Save setup as: Cannot save the setup: the " + m + " is not connected.",
                            "Load setup: Cannot load a setup: the " + m + " is not connected."));
    // The next round builds its own view. Until `open` runs again, `dialogs` points to nothing
    // usable.
    view.reset();
  }
}

// ---- presets through the menu ----------------------------------------------

TEST_F(SetupMenuTest, SaveAsPresetAsksAgainAfterABadNameAndReplacesOnlyWhenTold) {
  open(true);
  // The first name is refused and the second accepted, so a single choice of the item uses up both
  // answers.
  dialogs->texts = {QString("../escape"), QString("live")};
  choose(SetupMenu::Item::saveAsPreset);
  // The reason, naming the name once.
  EXPECT_THAT(dialogs->warnings, ElementsAre("Save as preset: preset name \"../escape\" holds a path separator"));
  // The second question starts from what was typed.
  EXPECT_THAT(dialogs->asked, ElementsAre("text ", "text ../escape"));
  EXPECT_THAT(presets().names(), ElementsAre("live"));
  EXPECT_FALSE(QFile::exists(QDir(presets().folder()).filePath("../escape.json")));
  EXPECT_EQ(presets().read("live", Target::p614).value(), kr7With({}));

  // The same name again: replaced only after a yes.
  ASSERT_TRUE(presets().write("live", kr7With({{"Parameter.streamingLevelCh1", 90}})));
  dialogs->asked.clear();
  dialogs->texts = {QString("live")};
  dialogs->confirms = {false};
  choose(SetupMenu::Item::saveAsPreset);
  // The stored level is 90 and the interface's is 31, which tells the two outcomes apart: 90 here
  // means that the no left the file alone, and the yes below brings back 31.
  EXPECT_EQ(presets().read("live", Target::p614).value(), kr7With({{"Parameter.streamingLevelCh1", 90}}));
  dialogs->texts = {QString("live")};
  dialogs->confirms = {true};
  choose(SetupMenu::Item::saveAsPreset);
  EXPECT_EQ(presets().read("live", Target::p614).value(), kr7With({}));
}

TEST_F(SetupMenuTest, APresetChosenInTheMenuIsSentAndThenShownActive) {
  ASSERT_TRUE(presets().write("studio", kr7With({{"Parameter.streamingLevelCh1", 90}})));
  open(true);
  // Not checked, because the preset has level 1 at 90 and the interface has it at 31.
  EXPECT_THAT(describe(*SetupMenu::presetsMenu(menu())), ElementsAre("studio [ ]"));
  view->setupMenu()->close();
  choose(SetupMenu::Item::preset, "studio");
  // Only the setting that differs from the interface goes out, not the whole preset.
  EXPECT_EQ(sentWithin(SetupService::sendInterval * 5), (Messages{channelChange(Parameter::streamingLevel, 1, 90)}));
  EXPECT_THAT(describe(*SetupMenu::presetsMenu(menu())), ElementsAre("studio [x]"));
}

// ---- undo and redo -----------------------------------------------------------

TEST_F(SetupMenuTest, TheMenuNamesTheStepAndTheKeysUndoAndRedoIt) {
  ASSERT_TRUE(presets().write("studio", kr7With({{"Parameter.streamingLevelCh1", 90},
                                                 {"Parameter.directMonitorPanCh0", 64}})));
  open(true);
  // The keep-alive goes on meanwhile.
  const auto changesWithin = [this] {
    // Drops exactly the keep-alive message, so any other unexpected message still makes a
    // comparison fail.
    Messages changes;
    for (auto& m : sentWithin(SetupService::sendInterval * 5))
      if (m != std::vector<int>{0xF0, 0x52, 0x00, 0x00, 0x31, 0x0B, 0xF7}) changes.push_back(std::move(m));
    return changes;
  };
  choose(SetupMenu::Item::preset, "studio");
  // The two directions of one step. `back` holds the values of the dump, 20 and 31, in the same
  // order as the load and not reversed.
  const Messages load{channelChange(Parameter::directMonitorPan, 0, 64), channelChange(Parameter::streamingLevel, 1, 90)};
  const Messages back{channelChange(Parameter::directMonitorPan, 0, 20), channelChange(Parameter::streamingLevel, 1, 31)};
  ASSERT_EQ(changesWithin(), load);
  auto items = describe(menu());
  EXPECT_THAT(std::vector<std::string>(items.begin(), items.begin() + 3),
              ElementsAre("Undo Load preset “studio”\tCtrl+Z", "Redo\tCtrl+Shift+Z off", "--"));
  view->setupMenu()->close();
  settle();

  // `sends` is a reference, so it has to name `load` or `back`, which outlive the loop, and not a
  // temporary.
  struct Press {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    const Messages& sends;
  };
  // Undo, redo, undo and redo again, the last by the second redo key. The load is then in force
  // and nothing is left to redo, as the check after the loop needs.
  for (const Press& p : {Press{Qt::Key_Z, Qt::ControlModifier, back},
                         Press{Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, load},
                         Press{Qt::Key_Z, Qt::ControlModifier, back}, Press{Qt::Key_Y, Qt::ControlModifier, load}}) {
    key(p.key, p.modifiers);
    EXPECT_EQ(changesWithin(), p.sends) << p.key << " " << p.modifiers;
  }
  // With nothing to redo the key sends nothing.
  key(Qt::Key_Y, Qt::ControlModifier);
  EXPECT_THAT(changesWithin(), IsEmpty());

  // The menu item takes the same step back as the key, and leaves it ready for redo in the next
  // checks.
  choose(SetupMenu::Item::undo);
  EXPECT_EQ(changesWithin(), back);
  items = describe(menu());
  EXPECT_THAT(std::vector<std::string>(items.begin(), items.begin() + 2),
              ElementsAre("Undo\tCtrl+Z off", "Redo Load preset “studio”\tCtrl+Shift+Z"));
  view->setupMenu()->close();
  settle();

  // Dimmed, the step is named and cannot be chosen.
  fake.unplug();
  // The loss of the link shows after some virtual time, so the clock has to move before the screen
  // can be dimmed.
  scheduler.advanceBy(std::chrono::seconds(1));
  settle();
  ASSERT_TRUE(screen().disabled());
  items = describe(menu());
  EXPECT_EQ(items[1], "Redo Load preset “studio”\tCtrl+Shift+Z off");
  view->setupMenu()->close();
  settle();
  key(Qt::Key_Y, Qt::ControlModifier);
  // The step outlives the lost link, but the key sends nothing while the screen is dimmed.
  EXPECT_THAT(changesWithin(), IsEmpty());
}

TEST_F(SetupMenuTest, DeletePresetRemovesOnlyAfterAYes) {
  ASSERT_TRUE(presets().write("live", kr7With({})));
  ASSERT_TRUE(presets().write("studio", kr7With({})));
  open(false);  // needs no link
  // One answer of each kind per round: "studio" is picked twice, refused the first time and
  // confirmed the second.
  dialogs->items = {QString("studio"), QString("studio")};
  dialogs->confirms = {false, true};
  choose(SetupMenu::Item::deletePreset);
  EXPECT_THAT(presets().names(), ElementsAre("live", "studio"));
  choose(SetupMenu::Item::deletePreset);
  EXPECT_THAT(presets().names(), ElementsAre("live"));
  // The user is offered the stored names in the order that names() gives them.
  EXPECT_EQ(dialogs->asked[0], "item live,studio");
  // A no is an ordinary end, not an error to report.
  EXPECT_THAT(dialogs->warnings, IsEmpty());
}

// With or without the link: the preferences are the program's, not the
// interface's. Chosen again, the open dialog comes to the front.
TEST_F(SetupMenuTest, PreferencesOpensOneDialogWithTheThreeSwitches) {
  open(false);
  choose(SetupMenu::Item::preferences);
  choose(SetupMenu::Item::preferences);
  const auto opened = view->findChildren<PreferencesDialog*>();
  ASSERT_EQ(opened.size(), 1);
  EXPECT_TRUE(opened[0]->isVisible());
  EXPECT_EQ(opened[0]->keepRunning()->text().toStdString(), "Keep running in the background when the window is closed");
  EXPECT_EQ(opened[0]->startAtLogin()->text().toStdString(), "Start at login");
  EXPECT_EQ(opened[0]->startHidden()->text().toStdString(), "Start hidden");
  // Closed here so that no dialog is left open when the view goes down.
  opened[0]->close();
  settle();
}

TEST_F(SetupMenuTest, AboutGivesTheVersionTheFirmwareAndTheFontsLicence) {
  open(true);
  choose(SetupMenu::Item::about);
  ASSERT_EQ(dialogs->abouts.size(), 1u);
  const std::string text = dialogs->abouts[0].toStdString();
  // Version and build are those the played package-information facility serves; the firmware is
  // the one `open` gave the interface.
  EXPECT_THAT(text, HasSubstr("Version 1.0.0 (build 3)"));
  EXPECT_THAT(text, HasSubstr("Interface firmware: 1.10"));
  EXPECT_THAT(text, HasSubstr("TeX Gyre Heros"));
  EXPECT_THAT(text, HasSubstr("GUST Font License"));
}

// The OSC switch is kept in the preferences: the dialog starts from them,
// Apply writes them (and the server follows), and the line below says what
// the server reports, or why the choice could not be kept.
TEST_F(SetupMenuTest, RemoteControlKeepsItsChoiceInThePreferencesAndShowsWhatTheServerSays) {
  open(false);
  choose(SetupMenu::Item::remoteControl);
  auto* dialog = view->findChild<OscDialog*>();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  // Off by default, nothing written.
  EXPECT_FALSE(dialog->enabledBox()->isChecked());
  EXPECT_EQ(dialog->portBox()->value(), 9000);
  EXPECT_FALSE(dialog->portBox()->isEnabled());
  EXPECT_FALSE(dialog->otherComputersBox()->isChecked());
  EXPECT_TRUE(dialog->warningLine()->isHidden());
  EXPECT_EQ(dialog->statusLine()->text().toStdString(), "OSC is off: nothing listens.");
  auto& preferences = view->container().read(PreferencesService::provider);
  // Opening the dialog must not create the preferences file; Apply does that.
  EXPECT_FALSE(QFile::exists(preferences.path()));

  dialog->enabledBox()->setChecked(true);
  dialog->portBox()->setValue(9100);
  dialog->otherComputersBox()->setChecked(true);
  // The warning follows the check box at once, before Apply has kept anything.
  EXPECT_FALSE(dialog->warningLine()->isHidden()) << "other computers allowed without a warning";
  dialog->applyButton()->click();
  settle();
  EXPECT_TRUE(preferences.current().oscEnabled);
  EXPECT_EQ(preferences.current().oscPort, 9100);
  EXPECT_TRUE(preferences.current().oscAllowOtherComputers);
  EXPECT_TRUE(QFile::exists(preferences.path()));

  // The test speaks for the server from here on: it reports an address, whether other computers
  // can reach it, and an error text, and then looks at the dialog and the window.
  auto& status = view->container().read(OscStatusService::provider);
  EXPECT_EQ(view->oscWarning(), nullptr);
  status.report({"127.0.0.1:9100", false, ""});
  settle();
  EXPECT_EQ(view->oscWarning(), nullptr) << "the loopback needs no warning";
  status.report({"0.0.0.0:9100", true, ""});
  settle();
  EXPECT_EQ(dialog->statusLine()->text().toStdString(),
            "OSC is listening on 0.0.0.0:9100: any computer on this network can change the mixer.");
  // The window says so too, without blocking it.
  ASSERT_NE(view->oscWarning(), nullptr);
  EXPECT_TRUE(view->oscWarning()->isVisible());
  EXPECT_FALSE(view->oscWarning()->isModal());
  EXPECT_EQ(view->oscWarning()->text().toStdString(),
            "OSC is listening on 0.0.0.0:9100: any computer on this network can change the mixer.");
  // The user dismisses the warning; the same report again must not bring it back.
  view->oscWarning()->close();
  settle();
  status.report({"0.0.0.0:9100", true, ""});
  settle();
  // The closed box may be gone already or just hidden, so both count as not shown.
  EXPECT_TRUE(view->oscWarning() == nullptr || !view->oscWarning()->isVisible()) << "warned once for the same address";
  // A failed start has no address, and its text is shown as it came.
  status.report({"", false, "OSC cannot listen on 0.0.0.0:9100: Address already in use"});
  settle();
  EXPECT_EQ(dialog->statusLine()->text().toStdString(), "OSC cannot listen on 0.0.0.0:9100: Address already in use");

  // Chosen again: the same dialog, raised, not a second one.
  choose(SetupMenu::Item::remoteControl);
  EXPECT_EQ(view->findChildren<OscDialog*>().size(), 1);

  // A file that cannot be written keeps the choice as it was, and says why.
  ASSERT_TRUE(QFile::remove(preferences.path()));
  // A folder in the file's place makes writing fail whatever rights the user running the test has,
  // which a read-only file would not do for root.
  ASSERT_TRUE(QDir().mkpath(preferences.path()));
  dialog->portBox()->setValue(9200);
  dialog->applyButton()->click();
  settle();
  // The port is still 9100 and not the 9200 just entered, because a choice that could not be
  // written does not take effect.
  EXPECT_EQ(preferences.current().oscPort, 9100);
  EXPECT_THAT(dialog->statusLine()->text().toStdString(), HasSubstr("preferences.conf"));
  dialog->close();
}

}  // namespace
}  // namespace mix

namespace mix {
namespace {

// ---- A/B and revert --------------------------------------------------------

TEST_F(SetupMenuTest, ComparingWithAPresetCtrlBSwitchesTheTitleSaysTheSideAndKeepEndsIt) {
  ASSERT_TRUE(presets().write("studio", kr7With({{"Parameter.streamingLevelCh1", 90}})));
  open(true);
  dialogs->items = {QStringLiteral("studio")};
  choose(CompareMenu::Item::compareWith);
  // The stored presets come first and the choice of a file last.
  EXPECT_EQ(dialogs->asked.back().toStdString(), "item studio,A setup file…");
  // A is what the interface already has, so starting a comparison needs no change.
  EXPECT_THAT(sentWithin(SetupService::sendInterval * 5), IsEmpty());
  EXPECT_EQ(facilities.title(), "OSTREL KR-7 Mix Control — A");
  EXPECT_THAT(compareItems(), ElementsAre("Revert to last saved off", "Switch to B\tCtrl+B", "Keep A", "Keep B"));

  key(Qt::Key_B, Qt::ControlModifier);
  // Switching sends just the difference between the sides: level 1 goes from 31 to 90, and back to
  // 31 on the way to A.
  EXPECT_EQ(sentWithin(SetupService::sendInterval * 5), (Messages{channelChange(Parameter::streamingLevel, 1, 90)}));
  EXPECT_EQ(facilities.title(), "OSTREL KR-7 Mix Control — B");
  EXPECT_THAT(compareItems(), ElementsAre("Revert to last saved off", "Switch to A\tCtrl+B", "Keep A", "Keep B"));
  choose(CompareMenu::Item::toggle);
  EXPECT_EQ(sentWithin(SetupService::sendInterval * 5), (Messages{channelChange(Parameter::streamingLevel, 1, 31)}));
  EXPECT_EQ(facilities.title(), "OSTREL KR-7 Mix Control — A");

  // A is in force at this point, so keeping B has to send its level once more before the
  // comparison ends and the title loses its suffix.
  choose(CompareMenu::Item::keepB);
  EXPECT_EQ(sentWithin(SetupService::sendInterval * 5), (Messages{channelChange(Parameter::streamingLevel, 1, 90)}));
  EXPECT_EQ(facilities.title(), "OSTREL KR-7 Mix Control");
  EXPECT_THAT(compareItems(), ElementsAre("Revert to last saved off", "Compare with…"));
  EXPECT_THAT(dialogs->warnings, IsEmpty());

  // Not comparing, the key says so and sends nothing.
  key(Qt::Key_B, Qt::ControlModifier);
  EXPECT_THAT(dialogs->warnings,
              ElementsAre("Compare A and B: not comparing: choose a preset or a setup file to compare with first"));
  const std::vector<int> keepAlive = {0xF0, 0x52, 0x00, 0x00, 0x31, 0x0B, 0xF7};
  // Each also accepts an empty list, so it does not matter whether a keep-alive falls into this
  // stretch of time.
  EXPECT_THAT(sentWithin(SetupService::sendInterval * 5), ::testing::Each(keepAlive));
}

TEST_F(SetupMenuTest, ASetupFileAsBAndRevertToWhatWasLastLoaded) {
  const QString path = files.filePath("late show.json");
  ASSERT_TRUE(writeSetupFile(path, kr7With({{"Parameter.directMonitorPanCh0", 64}})));
  open(true);
  // This entry of the list leads on to the file dialog, which is why an open name is queued as
  // well.
  dialogs->items = {CompareCommands::fileChoice()};
  dialogs->openNames = {path};
  choose(CompareMenu::Item::compareWith);
  key(Qt::Key_B, Qt::ControlModifier);
  EXPECT_EQ(sentWithin(SetupService::sendInterval * 5), (Messages{channelChange(Parameter::directMonitorPan, 0, 64)}));
  // B is in force, so keeping A sends the pan of the dump, 20, in place of the file's 64.
  choose(CompareMenu::Item::keepA);
  EXPECT_EQ(sentWithin(SetupService::sendInterval * 5), (Messages{channelChange(Parameter::directMonitorPan, 0, 20)}));

  dialogs->openNames = {path};
  key(Qt::Key_O, Qt::ControlModifier);
  // Lets the load go out and drops its messages; the pan is now 64.
  sentWithin(SetupService::sendInterval * 5);
  // Loading gives the revert item its target, named after the file without ".json".
  EXPECT_THAT(compareItems(), ElementsAre("Revert to “late show”", "Compare with…"));
  // Moves the pan away from the loaded 64, so that the revert has something to undo.
  service(ParameterService::provider).updateChannelSetting(ChannelSetting::directMonitorPan, 0, 10);
  settle();
  // Takes the message of that edit out of the way; the check below then sees the revert alone.
  takeSent();
  choose(CompareMenu::Item::revert);
  EXPECT_EQ(sentWithin(SetupService::sendInterval * 5), (Messages{channelChange(Parameter::directMonitorPan, 0, 64)}));
  EXPECT_THAT(dialogs->warnings, IsEmpty());
}

TEST_F(SetupMenuTest, WhileDimmedCtrlBSaysWhyAndTheTitleKeepsItsSuffix) {
  open(false);
  key(Qt::Key_B, Qt::ControlModifier);
  // No comparison is running either, yet the missing link is the reason given, so the link is
  // looked at first.
  EXPECT_THAT(dialogs->warnings,
              ElementsAre("Compare A and B: Cannot switch between A and B: the KR-7 is not connected."));
  EXPECT_THAT(compareItems(), ElementsAre("Revert to last saved off", "Compare with… off"));
  // Without a comparison or a link the title carries the disconnected suffix, and the refused key
  // leaves it alone.
  EXPECT_EQ(facilities.title(), "OSTREL KR-7 Mix Control (Disconnected)");
}

}  // namespace
}  // namespace mix
