#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "plugins/device_link/system/alsa/alsa_sequencer_node.h"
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

std::string userName(uid_t uid) {
  passwd* p = ::getpwuid(uid);
  return p ? p->pw_name : std::to_string(uid);
}

struct ClassifyCase {
  const char* what;
  bool nodeExists;
  mode_t mode;
  std::optional<int> openError;  // none: the real open
  std::string expectedState;
  bool groupExpected;
  bool ownerExpected;
};

TEST_F(SequencerNode, ClassifiesTheSequencerNodeByWhatOpeningItGives) {
  const gid_t group = nodeGroup();
  const std::vector<ClassifyCase> cases{
      {"missing node: no sequencer module", false, 0660, std::nullopt, "noDevice", false, false},
      {"node that opens", true, 0660, std::nullopt, "ready", false, false},
      {"node without its driver", true, 0660, ENODEV, "noDevice", false, false},
      {"refused, the group may: names the node's group", true, 0660, EACCES, "permissionDenied", true, false},
      {"refused, the group may only read: names the owner", true, 0640, EACCES, "permissionDenied", false, true},
      {"refused, only the owner may: names the owner", true, 0600, EACCES, "permissionDenied", false, true},
      {"refused, everybody may: names nobody", true, 0606, EACCES, "permissionDenied", false, false},
      {"busy", true, 0660, EBUSY, "failed", false, false},
      {"input-output error", true, 0660, EIO, "failed", false, false},
  };
  for (const auto& c : cases) {
    fs::remove(dir / "seq");
    std::string path = (dir / "seq").string();
    if (c.nodeExists) path = makeNode(c.mode, group);
    AlsaSequencerNode::OpenNode open = &AlsaSequencerNode::openReadWrite;
    if (c.openError) open = [e = *c.openError](const std::string&) { return e; };
    const AlsaSequencerNode::Finding expected{c.expectedState, c.groupExpected ? groupName(group) : "",
                                            c.ownerExpected ? userName(::geteuid()) : ""};
    EXPECT_EQ(AlsaSequencerNode::classify(path, open), expected) << c.what;
  }
}

// The kernel's own refusal, opened by another user (tests run as root, who
// may open anything, so the check runs in a child that gives up root): a
// node its group may open names the group; one only its owner may (as
// devtmpfs makes it without udev's rules) names no group, which would not
// help, but the owner.
TEST_F(SequencerNode, ANodeTheUserMayNotOpenNamesWhoMay) {
  const gid_t group = nodeGroup();
  ::chmod(dir.c_str(), 0755);
  struct Case {
    mode_t mode;
    std::string expected;
  };
  for (const Case& c : {Case{0660, "permissionDenied/" + groupName(group) + "/"},
                        Case{0600, "permissionDenied//" + userName(::geteuid())}}) {
    const std::string path = makeNode(c.mode, group);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(fds[0]);
      if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(2);
      auto alsa = AlsaSequencerNode::classify(path, &AlsaSequencerNode::openReadWrite);
      std::string text = alsa.state + "/" + alsa.group + "/" + alsa.owner;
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
    EXPECT_EQ(text, c.expected) << std::oct << c.mode;
  }
}

// The report with no access detail, as a case reads it.
MidiServiceReport reportOf(const char* service, const char* alsa, const char* jack, const char* requested) {
  return {service, requested, {{"alsa", alsa, {{"group", ""}, {"owner", ""}}}, {"jack", jack, {}}}};
}

struct ReadCase {
  MidiBackend inUse;
  MidiBackend requested;
  std::optional<bool> layerAnswers;
  bool jackAnswers;
  MidiServiceReport expected;
  int jackProbes;
};

// JACK is asked only where the answer matters, and never with a client of
// the probe's own while the layer in use can tell: a client opened beside
// the layer's after its server went would have libjack free the layer's.
TEST_F(SequencerNode, AsksJackOnlyWhereItMattersAndTheLayerCannotTell) {
  using B = MidiBackend;
  const std::vector<ReadCase> cases{
      {B::alsa, B::none, std::nullopt, true, reportOf("alsa", "noDevice", "unknown", "auto"), 0},
      {B::jack, B::none, std::nullopt, true, reportOf("jack", "noDevice", "ready", "auto"), 1},
      {B::jack, B::none, std::nullopt, false, reportOf("jack", "noDevice", "noServer", "auto"), 1},
      {B::none, B::none, std::nullopt, false, reportOf("none", "noDevice", "noServer", "auto"), 1},
      {B::jack, B::jack, true, false, reportOf("jack", "noDevice", "ready", "jack"), 0},
      {B::jack, B::none, false, true, reportOf("jack", "noDevice", "noServer", "auto"), 0},
      {B::none, B::jack, std::nullopt, false, reportOf("none", "noDevice", "noServer", "jack"), 1},
      {B::none, B::alsa, std::nullopt, true, reportOf("none", "noDevice", "unknown", "alsa"), 0},
  };
  for (const auto& c : cases) {
    int probes = 0;
    MidiServiceProbe probe({[&] { return AlsaSequencerNode::state((dir / "seq").string(), &AlsaSequencerNode::openReadWrite); },
                            [&] { return ++probes, MidiServiceState{c.jackAnswers ? "ready" : "noServer", {}}; }},
                           c.requested);
    const std::string what = c.expected.service + " " + c.expected.requested + " " + c.expected.services.at(1).state;
    EXPECT_EQ(probe.read(c.inUse, c.layerAnswers), c.expected) << what;
    EXPECT_EQ(probes, c.jackProbes) << what;
  }
}

}  // namespace
}  // namespace mix
