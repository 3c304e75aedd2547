/*
 * Checks a store that keeps each mixer setup as a JSON file named after its preset in one folder.
 * Names are the risk here, since they become file names: the tests pin which ones are refused, and
 * that writing, deleting and path lookup refuse them as well as the check itself. The fixture
 * places the folder inside a temporary root and lists the files found anywhere below it, so a file
 * written outside the folder but inside the root is noticed too. The rest follows presets through
 * writing, listing, replacing, reading and deleting, with stray and broken files in the folder.
 */
#include "app_core/providers/setup/preset_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

namespace mix {
namespace {

using ::testing::ElementsAre;

// Setups made here differ only in the loopback value, which is enough to tell by equality which of
// two was read back.
MixerSetup setupWith(int loopback) {
  return setupFromValues(Target::p614, "1.10", GlobalSettingDump({{"Parameter.loopbackSw", loopback}}));
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
  // The initialisers run before the body, so the old value is taken before it is overwritten.
  // Whether the variable was set is kept apart, since qgetenv() gives an empty array both for an
  // unset variable and for an empty one.
  ScopedEnv(const char* name, const QByteArray& value) : name_(name), had_(qEnvironmentVariableIsSet(name)),
                                                        old_(qgetenv(name)) {
    qputenv(name, value);
  }
  ~ScopedEnv() {
    if (had_) qputenv(name_, old_);
    else qunsetenv(name_);
  }

private:
  // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
  const char* name_;
  bool had_;
  QByteArray old_;
};

class PresetStoreTest : public ::testing::Test {
protected:
  // Every file under the temporary root, relative to it.
  QStringList filesUnderRoot() const {
    QStringList files;
    // Hidden and system files are included, so a name such as ".hidden" that got through would be
    // seen. Folders are not listed.
    QDirIterator it(root.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) files << QDir(root.path()).relativeFilePath(it.next());
    // QDirIterator promises no order, and the tests compare whole lists.
    files.sort();
    return files;
  }

  // Must stay declared before the store, whose initialiser uses its path.
  QTemporaryDir root;
  // The folder does not exist yet, so the first write has to create it. It lies three levels below
  // the root: "../escape" would end up in config/mixcontrol, where filesUnderRoot() still finds
  // it.
  PresetStore store{root.path() + "/config/mixcontrol/presets"};
};

TEST_F(PresetStoreTest, TheFolderIsUnderTheUsersConfigurationFolder) {
  {
    ScopedEnv config("XDG_CONFIG_HOME", QFile::encodeName(root.path() + "/xdg"));
    EXPECT_EQ(PresetStore::defaultFolder(), root.path() + "/xdg/mixcontrol/presets");
  }
  // Without XDG_CONFIG_HOME the folder falls back to .config under HOME.
  ScopedEnv home("HOME", QFile::encodeName(root.path()));
  qunsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(PresetStore::defaultFolder(), root.path() + "/.config/mixcontrol/presets");
}

TEST_F(PresetStoreTest, NamesThatCouldLeaveTheFolderOrHideAreRefused) {
  const QString longest(64, 'a');
  // "a.json" and "*" are ordinary names: the store adds its own suffix, and the star is not
  // treated as a pattern.
  for (const QString& good : {QString("show"), QString("Live show 2"), QString::fromUtf8("émission"), longest,
                              QString("a.json"), QString("*")}) {
    EXPECT_FALSE(PresetStore::checkName(good)) << good.toStdString();
  }
  struct Case {
    QString name;
    std::string message;
  };
  // The messages are compared as beginnings. Some names break two rules and so pin the order of
  // the checks: "../escape" also begins with a dot but is reported for its separator. A name that
  // is too long is quoted by its first 40 characters only.
  const std::vector<Case> cases{
      {"", "a preset needs a name"},
      {longest + "a", "preset name \"" + std::string(40, 'a') + "\"... has 65 characters, more than 64"},
      {QString::fromUtf8("\xf0\x9f\x8e\xb5").repeated(63), "preset name \""},
      {"../escape", "preset name \"../escape\" holds a path separator"},
      {"/etc/passwd", "preset name \"/etc/passwd\" holds a path separator"},
      {"a\\b", "preset name \"a\\\\b\" holds a path separator"},
      {"..", "preset name \"..\" begins with a dot"},
      {".hidden", "preset name \".hidden\" begins with a dot"},
      {QString("a") + QChar(0) + "b", "preset name \"a\\u0000b\" holds a control character"},
      {"line\nbreak", "preset name \"line\\nbreak\" holds a control character"},
      {" show", "preset name \" show\" begins or ends with a space"},
      {"show ", "preset name \"show \" begins or ends with a space"},
  };
  for (const auto& c : cases) {
    auto bad = PresetStore::checkName(c.name);
    ASSERT_TRUE(bad) << c.message;
    EXPECT_EQ(bad->code, "bad-name");
    EXPECT_THAT(bad->message, ::testing::StartsWith(c.message));
    // The store must refuse the name by itself, for callers that did not ask checkName() first.
    EXPECT_FALSE(store.write(c.name, setupWith(1))) << c.message;
    EXPECT_FALSE(store.pathOf(c.name));
  }
  // Each of the 63 characters takes four bytes in UTF-8, 252 in all, and ".json" makes 257, over
  // the usual limit of 255 bytes for a file name. The count of 63 is within the 64 allowed, so
  // this shows that bytes are checked as well as characters.
  EXPECT_THAT(PresetStore::checkName(QString::fromUtf8("\xf0\x9f\x8e\xb5").repeated(63))->message,
              ::testing::EndsWith("is too long for a file name"));
  // Not one of them wrote anything, inside the folder or out of it.
  EXPECT_TRUE(filesUnderRoot().isEmpty()) << filesUnderRoot().join(", ").toStdString();
}

TEST_F(PresetStoreTest, SavedPresetsAreListedReadAndDeletedByName) {
  // A folder that does not exist yet reads as an empty list, not as an error.
  EXPECT_TRUE(store.names().empty());
  // Written out of order to show that names() sorts. Only "A" gets loopback 1.
  for (const char* name : {"b", "A", "c"}) ASSERT_TRUE(store.write(name, setupWith(name[0] == 'A')));
  EXPECT_EQ(filesUnderRoot(), (QStringList{"config/mixcontrol/presets/A.json", "config/mixcontrol/presets/b.json",
                                            "config/mixcontrol/presets/c.json"}));
  EXPECT_THAT(store.names(), ElementsAre("A", "b", "c"));

  auto read = store.read("A", Target::p614);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read.value(), setupWith(1));

  // Writing to a name in use replaces the preset without asking.
  ASSERT_TRUE(store.write("A", setupWith(0)));
  EXPECT_EQ(store.read("A", Target::p614).value(), setupWith(0));

  ASSERT_TRUE(store.remove("b"));
  EXPECT_THAT(store.names(), ElementsAre("A", "c"));
  EXPECT_EQ(store.remove("b").error().message, "no preset named \"b\"");
  EXPECT_EQ(store.read("b", Target::p614).error().message, "no preset named \"b\"");
  EXPECT_EQ(store.remove("../c").error().code, "bad-name");
  EXPECT_THAT(store.names(), ElementsAre("A", "c"));
}

TEST_F(PresetStoreTest, FilesThatNoNameCouldHaveSavedAreNotListed) {
  // Also creates the folder, without which the files below could not be opened for writing.
  ASSERT_TRUE(store.write("show", setupWith(1)));
  // The first begins with a dot, the second lacks the suffix and the third begins with a space, so
  // checkName() would have refused the first and the third.
  for (const char* other : {".hidden.json", "notes.txt", " spaced.json"}) {
    QFile f(store.folder() + "/" + other);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  ASSERT_TRUE(QDir(store.folder()).mkdir("folder.json"));
  EXPECT_THAT(store.names(), ElementsAre("show"));
}

TEST_F(PresetStoreTest, ABrokenPresetIsAnErrorNamingItsFile) {
  ASSERT_TRUE(store.write("show", setupWith(1)));
  QFile f(store.folder() + "/show.json");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write("{");
  // Flushes the buffered byte; until then the store could read an empty file.
  f.close();
  auto read = store.read("show", Target::p614);
  ASSERT_FALSE(read);
  EXPECT_THAT(read.error().message, ::testing::StartsWith((store.folder() + "/show.json: is not JSON").toStdString()));
}

}  // namespace
}  // namespace mix
