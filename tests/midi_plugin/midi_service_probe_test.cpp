#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "plugins/device_link/system/midi_service_probe.h"

namespace mix {
namespace {

namespace fs = std::filesystem;

// A directory standing in for /dev/snd, with a node "seq" that exists or
// not; the node is an ordinary file, which opens like a driver that works.
class SequencerNode : public ::testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/mixtest-snd-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string makeNode(mode_t mode, gid_t group) {
    std::string path = (dir / "seq").string();
    std::ofstream(path).put('\0');
    ::chmod(path.c_str(), mode);
    EXPECT_EQ(::chown(path.c_str(), ::geteuid(), group), 0);
    return path;
  }

  fs::path dir;
};

// A group other than the user's own where the machine has one, so that the
// name shown is the node's and not the process's.
gid_t nodeGroup() {
  group* audio = ::getgrnam("audio");
  return audio ? audio->gr_gid : ::getegid();
}

std::string groupName(gid_t gid) {
  group* g = ::getgrgid(gid);
  return g ? g->gr_name : std::to_string(gid);
}

struct ClassifyCase {
  const char* what;
  bool nodeExists;
  std::optional<int> openError;  // none: the real open
  MidiServiceProbe::Alsa expected;
  bool groupExpected;
};

TEST_F(SequencerNode, ClassifiesTheSequencerNodeByWhatOpeningItGives) {
  const gid_t group = nodeGroup();
  const std::vector<ClassifyCase> cases{
      {"missing node: no sequencer module", false, std::nullopt, {"noDevice", ""}, false},
      {"node that opens", true, std::nullopt, {"ready", ""}, false},
      {"node without its driver", true, ENODEV, {"noDevice", ""}, false},
      {"permission denied names the node's group", true, EACCES, {"permissionDenied", ""}, true},
      {"busy", true, EBUSY, {"failed", ""}, false},
      {"input-output error", true, EIO, {"failed", ""}, false},
  };
  for (const auto& c : cases) {
    fs::remove(dir / "seq");
    std::string path = (dir / "seq").string();
    if (c.nodeExists) path = makeNode(0660, group);
    MidiServiceProbe::OpenNode open = &MidiServiceProbe::openReadWrite;
    if (c.openError) open = [e = *c.openError](const std::string&) { return e; };
    auto expected = c.expected;
    if (c.groupExpected) expected.group = groupName(group);
    EXPECT_EQ(MidiServiceProbe::classifyAlsa(path, open), expected) << c.what;
  }
}

// The kernel's own refusal: a node only its owner may open, opened by
// another user (tests run as root, who may open anything, so the check
// runs in a child that gives up root).
TEST_F(SequencerNode, ANodeTheUserMayNotOpenIsPermissionDeniedWithItsGroup) {
  const gid_t group = nodeGroup();
  const std::string path = makeNode(0600, group);
  ::chmod(dir.c_str(), 0755);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(fds[0]);
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
    auto alsa = MidiServiceProbe::classifyAlsa(path, &MidiServiceProbe::openReadWrite);
    std::string text = alsa.state + "/" + alsa.group;
    ssize_t written = ::write(fds[1], text.data(), text.size());
    ::_exit(written == static_cast<ssize_t>(text.size()) ? 0 : 3);
  }
  ::close(fds[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  EXPECT_EQ(text, "permissionDenied/" + groupName(group));
}

struct ReadCase {
  MidiBackend inUse;
  bool jackAnswers;
  MidiServiceReport expected;
  int jackProbes;
};

TEST_F(SequencerNode, AsksJackUnlessAlsaIsInUse) {
  const std::vector<ReadCase> cases{
      {MidiBackend::alsa, true, {"alsa", "noDevice", "", "unknown"}, 0},
      {MidiBackend::jack, true, {"jack", "noDevice", "", "ready"}, 1},
      {MidiBackend::jack, false, {"jack", "noDevice", "", "noServer"}, 1},
      {MidiBackend::none, false, {"none", "noDevice", "", "noServer"}, 1},
  };
  for (const auto& c : cases) {
    int probes = 0;
    MidiServiceProbe probe((dir / "seq").string(), &MidiServiceProbe::openReadWrite,
                           [&] { return ++probes, c.jackAnswers; });
    EXPECT_EQ(probe.read(c.inUse), c.expected) << c.expected.service << " " << c.jackAnswers;
    EXPECT_EQ(probes, c.jackProbes);
  }
}

}  // namespace
}  // namespace mix
