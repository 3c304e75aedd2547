/*
 * Checks saving and loading of mixer setup files in a real folder: what is written, what is
 * refused and with which words, and that a failed save leaves the old file as it was. The
 * SetupFile fixture gives each test a temporary folder, and its helpers plant and read raw bytes
 * without going through the code under test. Two tests do their work in a child process, one to
 * give up root and one to mount a small disk, and get the result back as text. The last test
 * covers how a path is shortened and escaped in messages.
 */
#include "app_core/providers/setup/setup_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstring>
#include <optional>

#include "app_core/providers/setup/setup_json.h"
#include "support/child_run.h"
#include "support/real_server_wait.h"

namespace mix {
namespace {

using ::testing::StartsWith;

// The level goes to channel 1 and channel 0 keeps its default, so the text holds "[0, 30]" for
// streamingLevel. Tests that damage a setup search for just that text; with another default level
// here their replace would do nothing.
MixerSetup someSetup(int level = 30) {
  return setupFromValues(Target::p614, "1.10",
                         GlobalSettingDump({{"Parameter.streamingLevelCh1", level}, {"Parameter.loopbackSw", 1}}));
}

class SetupFile : public ::testing::Test {
protected:
  QString path(const QString& name) const { return dir.path() + "/" + name; }
  // Replaces whatever the path held. A failed ASSERT returns only from this function, so it marks
  // the test as failed but does not stop it.
  static void put(const QString& path, const QByteArray& text) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  static QByteArray contents(const QString& path) {
    QFile f(path);
    // A missing file gives a text of its own, so it cannot pass for an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
  }
  // Hidden entries count too, so a leftover temporary file shows even if its name begins with a
  // dot.
  QStringList entries() const { return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }

  QTemporaryDir dir;
};

TEST_F(SetupFile, WhatIsWrittenIsReadBackAsTheSameSetup) {
  ASSERT_TRUE(writeSetupFile(path("show.json"), someSetup()));
  // The raw bytes are checked too, since a writer and a reader with the same mistake would still
  // agree on the value.
  EXPECT_EQ(contents(path("show.json")), formatSetup(someSetup()));
  auto read = readSetupFile(path("show.json"), Target::p614);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read.value(), someSetup());
}

TEST_F(SetupFile, AnErrorNamesTheFileAndTheFirstProblem) {
  QByteArray text = formatSetup(someSetup());
  text.replace("[0, 30]", "[0, 140]");
  put(path("show.json"), text);
  auto read = readSetupFile(path("show.json"), Target::p614);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message, path("show.json").toStdString() + ": streamingLevel[1] is 140, above 127");
}

TEST_F(SetupFile, FilesThatCannotBeSetupsAreRefusedBeforeTheyAreParsed) {
  // Over the size limit, and a run of unclosed brackets would give a JSON error if it reached the
  // parser, so the message shows which check came first.
  put(path("big.json"), QByteArray(70000, '['));
  ASSERT_TRUE(QDir(dir.path()).mkdir("folder.json"));
  struct Case {
    QString path;
    std::string message;
  };
  const std::vector<Case> cases{
      {path("big.json"), ": is larger than 64 kB, too large for a setup file"},
      // Claims no size and never ends: refused before a byte is read.
      {"/dev/zero", ": is not a regular file"},
      {path("folder.json"), ": is a folder, not a setup file"},
      {path("missing.json"), ": cannot be read: "},
  };
  for (const auto& c : cases) {
    auto read = readSetupFile(c.path, Target::p614);
    ASSERT_FALSE(read) << c.path.toStdString();
    EXPECT_THAT(read.error().message, StartsWith(c.path.toStdString() + c.message));
  }
}

TEST_F(SetupFile, ANewFileReplacesTheOldOneWholeAndLeavesNothingBeside) {
  put(path("show.json"), QByteArray(5000, 'x'));
  ASSERT_TRUE(writeSetupFile(path("show.json"), someSetup(90)));
  EXPECT_EQ(contents(path("show.json")), formatSetup(someSetup(90)));
  EXPECT_EQ(entries(), QStringList{"show.json"});
}

TEST_F(SetupFile, AFolderThatDoesNotExistIsAnError) {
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
  // Takes away the right to add or rename entries, but lets the child's new user enter the folder.
  // The right is given back before the child's result is checked, because a failed ASSERT returns
  // at once and would leave a folder that an ordinary user cannot empty.
  ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0555), 0);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    // The group goes first: once setuid has given up root, setgid is no longer allowed. _exit runs
    // no destructors, so the child does not remove the folder the parent still needs.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    auto written = writeSetupFile(path("show.json"), someSetup(90));
    const std::string text = written ? "written" : written.error().message;
    const ssize_t n = ::write(fds[1], text.data(), text.size());
    ::_exit(n == static_cast<ssize_t>(text.size()) ? 0 : 3);
  }
  ::close(fds[1]);
  std::string text;
  char buffer[512];
  // The parent's own write end is closed by now, so read returns 0 when the child ends; with it
  // open the loop would wait for ever.
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::chmod(QFile::encodeName(dir.path()).constData(), 0700);
  // Status 2 means that root could not be given up, 3 that the message was not written whole.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  EXPECT_THAT(text, StartsWith(path("show.json").toStdString() + ": cannot be written: "));
  EXPECT_EQ(contents(path("show.json")), old);
  EXPECT_EQ(entries(), QStringList{"show.json"});
}


// Where a file's kind is what a save must keep: the identity of what is at
// the path, not followed through a link.
struct Node {
  // Device and inode together identify a file, and the mode carries its type as well as its
  // permissions, so a swap or a chmod shows.
  dev_t device;
  ino_t inode;
  mode_t mode;
  bool operator==(const Node&) const = default;
};
// lstat describes a link itself, not its target. Nothing at the path gives nullopt, so an entry
// that has vanished differs from the one seen before.
std::optional<Node> nodeAt(const QString& path) {
  struct stat info {};
  if (::lstat(QFile::encodeName(path).constData(), &info) != 0) return std::nullopt;
  return Node{info.st_dev, info.st_ino, info.st_mode};
}

// A listening socket at the path, closed when it goes.
class SocketFile {
public:
  explicit SocketFile(const QString& path) : fd_(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    // The struct is zeroed and one byte is held back, so the path ends in a null. A longer path is
    // cut, and the socket would sit under another name.
    std::memcpy(address.sun_path, native.constData(),
                std::min<std::size_t>(native.size(), sizeof address.sun_path - 1));
    bound_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
             ::listen(fd_, 1) == 0;
  }
  ~SocketFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool bound() const { return bound_; }

private:
  int fd_;
  bool bound_ = false;
};

// What /dev/null is, made in the test's own folder; a link to it where
// device nodes cannot be made.
bool makeNullDevice(const QString& path) {
  const QByteArray native = QFile::encodeName(path);
  // The link is tried only if mknod fails. Either way the null device is what opens at the path,
  // so one expected message serves both.
  return ::mknod(native.constData(), S_IFCHR | 0666, ::makedev(1, 3)) == 0 ||
         ::symlink("/dev/null", native.constData()) == 0;
}

TEST_F(SetupFile, ASaveRefusesAPathThatIsNotARegularFileAndLeavesItAsItIs) {
  ASSERT_EQ(::mkfifo(QFile::encodeName(path("fifo.json")).constData(), 0644), 0);
  SocketFile socket(path("socket.json"));
  ASSERT_TRUE(socket.bound());
  ASSERT_TRUE(makeNullDevice(path("null.json")));
  ASSERT_TRUE(QDir(dir.path()).mkdir("folder.json"));
  struct Case {
    QString name;
    std::string message;
  };
  const std::vector<Case> cases{
      {"fifo.json", ": is not a regular file"},
      {"socket.json", ": is not a regular file"},
      {"null.json", ": is not a regular file"},
      {"folder.json", ": is a folder, not a setup file"},
  };
  const QStringList before = entries();
  for (const auto& c : cases) {
    // Even anyFile is refused here, since it covers regular files only. That makes eight saves,
    // two for each entry.
    for (const Replacing replacing : {Replacing::anyFile, Replacing::setupOnly}) {
      const auto node = nodeAt(path(c.name));
      auto written = writeSetupFile(path(c.name), someSetup(), replacing);
      ASSERT_FALSE(written) << c.name.toStdString();
      EXPECT_EQ(written.error().code, "write-failed");
      EXPECT_EQ(written.error().message, path(c.name).toStdString() + c.message);
      EXPECT_EQ(nodeAt(path(c.name)), node) << c.name.toStdString();
    }
  }
  EXPECT_EQ(entries(), before);
}

// A path from a script is not confirmed by anyone: only what a save would
// lose nothing of is replaced there. The window asks first, so it may
// replace any regular file.
TEST_F(SetupFile, ASaveThatMayReplaceOnlyASetupLeavesAnyOtherFileAsItIs) {
  const QByteArray notes = "shopping: milk, strings\n";
  QByteArray damaged = formatSetup(someSetup());
  damaged.replace("[0, 30]", "[0, 140]");
  struct Case {
    const char* what;
    QByteArray old;
    Replacing replacing;
    std::string refusal;  // empty: replaced
  };
  // The reason in brackets is the one a failed read gives, without the path. The same notes are
  // refused under setupOnly and replaced under anyFile, so there the mode alone decides.
  const std::vector<Case> cases{
      {"a setup of this model", formatSetup(someSetup(10)), Replacing::setupOnly, ""},
      {"a setup of the other model", formatSetup(setupFromValues(Target::p615, "1.00", GlobalSettingDump())),
       Replacing::setupOnly, ""},
      {"an empty file", "", Replacing::setupOnly, ""},
      {"a text file", notes, Replacing::setupOnly,
       ": is not a mixer setup (is not JSON: illegal value at byte 1), so it is not replaced"},
      {"a damaged setup", damaged, Replacing::setupOnly,
       ": is not a mixer setup (streamingLevel[1] is 140, above 127), so it is not replaced"},
      {"a file too large for a setup", QByteArray(70000, ' '), Replacing::setupOnly,
       ": is not a mixer setup (is larger than 64 kB, too large for a setup file), so it is not replaced"},
      {"a text file, from the window", notes, Replacing::anyFile, ""},
  };
  for (const auto& c : cases) {
    put(path("show.json"), c.old);
    auto written = writeSetupFile(path("show.json"), someSetup(90), c.replacing);
    if (c.refusal.empty()) {
      EXPECT_TRUE(written) << c.what << ": " << written.error().message;
      EXPECT_EQ(contents(path("show.json")), formatSetup(someSetup(90))) << c.what;
    } else {
      ASSERT_FALSE(written) << c.what;
      EXPECT_EQ(written.error().message, path("show.json").toStdString() + c.refusal) << c.what;
      EXPECT_EQ(contents(path("show.json")), c.old) << c.what;
    }
    EXPECT_EQ(entries(), QStringList{"show.json"}) << c.what;
  }
}

// On a real file system with no room left: the file's text is small enough
// that its one write is the one that fails. The file system is a tmpfs in a
// mount namespace of a child's own, which needs root (CI runs as root).
TEST_F(SetupFile, ASaveOntoAFullDiskIsAnErrorAndTheOldFileStaysAsItWas) {
  const QByteArray old = formatSetup(someSetup(10));
  const test::ChildRun run = test::runInChild([&]() -> std::string {
    const QByteArray root = QFile::encodeName(dir.path());
    if (::unshare(CLONE_NEWNS) != 0) return std::string("skip: no mount namespace of its own: ") + std::strerror(errno);
    // Private first, so that the tmpfs does not spread to the mounts the other tests see. It
    // covers the test's own folder, so path() names files on the small disk from here on.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", root.constData(), "tmpfs", 0, "size=64k") != 0) {
      return std::string("skip: no tmpfs can be mounted: ") + std::strerror(errno);
    }
    // Written after the mount, which would hide an earlier file, and before the filler, which
    // leaves no room for it.
    put(path("show.json"), old);
    {
      // Unbuffered, so each block goes straight to the file system and a full disk shows as a
      // short write. With 4 kB pages, 64k is 16 blocks and show.json takes at least one, so at
      // most 15 fit. The scope closes the filler before the save.
      QFile filler(path("filler"));
      if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return "the filler cannot be made";
      const QByteArray block(4096, 'f');
      while (filler.write(block) == block.size()) {
      }
    }
    auto written = writeSetupFile(path("show.json"), someSetup(90));
    std::string report = written ? std::string("written") : written.error().message;
    report += "\n" + std::string(contents(path("show.json")) == old ? "old file whole" : "old file changed");
    report += "\n" + entries().join(' ').toStdString();
    return report;
  });
  ASSERT_TRUE(run.finished) << run.how;
  // This prefix marks a child that could not set up its disk. Where serverRequired() holds it is a
  // failure, so the test cannot drop out unnoticed.
  if (run.output.rfind("skip: ", 0) == 0) {
    if (test::serverRequired()) FAIL() << "CI runs as root, where this must run: " << run.output;
    GTEST_SKIP() << run.output;
  }
  EXPECT_EQ(run.output, path("show.json").toStdString() + ": cannot be written: No space left on device\n"
                                                              "old file whole\n"
                                                              "filler show.json");
}

TEST(ShownPath, APathStaysOneShortLineWhateverItHolds) {
  struct Case {
    QString path;
    std::string shown;
  };
  // 301 characters against a limit of 200: the slash and 199 letters stay, then an ellipsis.
  // Quotes are not counted, and a newline beyond the cut still brings them, so the whole path
  // decides on quoting.
  const QString longName = QStringLiteral("/") + QString(300, QLatin1Char('a'));
  const std::vector<Case> cases{
      {"/home/me/show.json", "/home/me/show.json"},
      {"/home/me/My Show ♪.json", "/home/me/My Show ♪.json"},
      {"/tmp/a\nb.json", "\"/tmp/a\\nb.json\""},
      {"/tmp/\t\r\x1b.json", "\"/tmp/\\t\\r\\u001b.json\""},
      {"/tmp/say \"hi\"\\.json", "\"/tmp/say \\\"hi\\\"\\\\.json\""},
      {QStringLiteral("/tmp/a\u2028b"), "\"/tmp/a\\u2028b\""},
      {" /tmp/x.json", "\" /tmp/x.json\""},
      {"", "\"\""},
      {longName, "/" + std::string(199, 'a') + "…"},
      {longName + "\n", "\"/" + std::string(199, 'a') + "…\""},
      // Escapes count: the cut is never inside one.
      {"/" + QString(100, QChar(1)), [] {
         std::string shown = "\"/";
         // An escape takes six characters: 1 + 33 * 6 = 199 stays within 200, and a 34th would
         // make 205.
         for (int i = 0; i < 33; ++i) shown += "\\u0001";
         return shown + "…\"";
       }()},
  };
  for (const auto& c : cases) EXPECT_EQ(shownPath(c.path), c.shown) << c.path.toStdString();
  // A name of ten million characters: the message is no longer for it.
  const QString huge = QStringLiteral("/") + QString(10'000'000, QLatin1Char('x'));
  // The system refuses the name, and the message shows the path cut as shownPath cuts it.
  auto read = readSetupFile(huge, Target::p614);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message, "/" + std::string(199, 'x') + "…: cannot be read: File name too long");
}

}  // namespace
}  // namespace mix
