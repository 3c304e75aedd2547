// The private JACK server the tests and scripts start: a jackd that cannot
// start ends the start at once and says why, the tests that need it skip
// (fail on CI) within moments, and a full registry gets back the slots of
// killed servers.
#include "midi_plugin/private_jack_server.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/test_program_output.h"

namespace mix::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct JackdCase {
  const char* name;
  const char* jackd;
  std::vector<const char*> said;
};

class AJackdThatEnds : public ::testing::TestWithParam<JackdCase> {};

TEST_P(AJackdThatEnds, FailsTheStartAtOnceAndSaysWhy) {
  PrivateJackServer server({.startNow = false, .jackd = GetParam().jackd});
  const auto before = std::chrono::steady_clock::now();
  EXPECT_FALSE(server.start());
  // Not the two minutes a full registry is waited for.
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
  EXPECT_FALSE(server.running());
  for (const char* text : GetParam().said) EXPECT_THAT(server.failure(), HasSubstr(text));
}

INSTANTIATE_TEST_SUITE_P(
    Jackds, AJackdThatEnds,
    ::testing::Values(JackdCase{"missing", "/nonexistent/jackd",
                                {"jackd exited with status 127 before it answered", "/nonexistent/jackd"}},
                      JackdCase{"failing", "false", {"jackd exited with status 1 before it answered"}}),
    [](const auto& instance) { return std::string(instance.param.name); });

// Every fixture that starts a private JACK server, run again in a child
// whose jackd does not exist.
constexpr const char* kServerTests =
    "JackMidiSystemTest.*:JackStartsLaterTest.*:KrSimOnJackTest.*:LinkEndToEnd.*:Host/MidiSystemContractTest/Jack.*";

struct CiCase {
  const char* name;
  const char* ci;  // nullptr: not set
  const char* verdict;
};

class TestsWithoutAServer : public ::testing::TestWithParam<CiCase> {};

TEST_P(TestsWithoutAServer, SkipOrOnCiFailWithinMoments) {
  const std::string out = (std::filesystem::temp_directory_path() / ("jack-fixture-child-" + std::to_string(::getpid()))).string();
  const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  ASSERT_GE(fd, 0);
  std::vector<std::string> args{"env"};
  if (GetParam().ci) args.push_back(std::string("CI=") + GetParam().ci);
  else args.insert(args.end(), {"-u", "CI"});
  // A lock and a registry of its own: nothing to wait for, nothing to free.
  args.insert(args.end(), {"MIXCONTROL_JACKD=/nonexistent/jackd", "MIXCONTROL_JACK_LOCK=" + out + ".lock",
                           "MIXCONTROL_JACK_REGISTRY=/nonexistent/registry"});
  args.insert(args.end(), {std::filesystem::read_symlink("/proc/self/exe").string(),
                           std::string("--gtest_filter=") + kServerTests});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t child = spawnTiedToThisProcess(argv, {-1, fd, fd});
  ::close(fd);
  ASSERT_GT(child, 0);
  int status = 0;
  const bool ended = waitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 180s);
  if (!ended) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
  }
  const std::string printed = readAll(out);
  std::filesystem::remove(out);
  std::filesystem::remove(out + ".lock");
  ASSERT_TRUE(ended) << printed;

  const auto run = readTestProgramOutput(printed);
  EXPECT_GE(run.started, 20) << printed;
  EXPECT_EQ(run.results.size(), static_cast<std::size_t>(run.started)) << printed;
  for (const auto& r : run.results) {
    EXPECT_EQ(r.verdict, GetParam().verdict) << r.name;
    // Far below the 120 s that a start which kept trying took, with room
    // for a machine busy with parallel builds.
    EXPECT_LT(r.milliseconds, 10000) << r.name;
  }
  std::size_t reasons = 0;
  for (std::size_t at = 0; (at = printed.find("jackd did not start: jackd exited with status 127", at)) != std::string::npos; ++at) {
    ++reasons;
  }
  EXPECT_EQ(reasons, run.results.size()) << printed;
  const bool fails = std::string(GetParam().verdict) == "FAILED";
  EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, fails ? 1 : 0) << printed;
}

INSTANTIATE_TEST_SUITE_P(Runs, TestsWithoutAServer,
                         ::testing::Values(CiCase{"on_ci", "true", "FAILED"},
                                           CiCase{"elsewhere", nullptr, "SKIPPED"},
                                           CiCase{"ci_set_otherwise", "false", "SKIPPED"}),
                         [](const auto& instance) { return std::string(instance.param.name); });

// JACK's registry of servers, as jackd lays it out: a header of six words
// (the fifth its length) followed by eight server slots, each a pid and a
// name; then the segments.
constexpr std::uint32_t kMagic = 0x4A41434B;
constexpr int kSlots = 8;
constexpr std::size_t kSlotSize = 264;
constexpr std::size_t kHeaderSize = 24 + kSlots * kSlotSize;

enum class Slot { live, killed, free };

std::string registry(const std::array<Slot, kSlots>& slots, pid_t live, pid_t killed, std::uint32_t magic = kMagic) {
  std::string bytes(kHeaderSize + 4 * 268, '\0');
  const std::uint32_t header[6] = {magic, 0, 1, static_cast<std::uint32_t>(bytes.size()), kHeaderSize, 268};
  std::memcpy(bytes.data(), header, sizeof header);
  for (int i = 0; i < kSlots; ++i) {
    if (slots[i] == Slot::free) continue;
    const std::int32_t pid = slots[i] == Slot::live ? live : killed;
    char* at = bytes.data() + 24 + i * kSlotSize;
    std::memcpy(at, &pid, sizeof pid);
    const std::string name = "jack-0:server-" + std::to_string(i) + ":";
    std::memcpy(at + 4, name.data(), name.size());
  }
  // Segment entries after the slots, which nothing may touch.
  std::fill(bytes.begin() + kHeaderSize, bytes.end(), '\x5a');
  return bytes;
}

struct RegistryCase {
  const char* name;
  const char* command;
  std::array<Slot, kSlots> slots;
  bool isRegistry;
  bool killedSlotsFreed;
};

class JackRegistry : public ::testing::TestWithParam<RegistryCase> {};

TEST_P(JackRegistry, AFullOneGetsBackTheSlotsOfKilledServersAndNothingElseChanges) {
  const auto& c = GetParam();
  // A server that is gone: a child that has ended and been reaped.
  const pid_t killed = ::fork();
  if (killed == 0) ::_exit(0);
  ASSERT_GT(killed, 0);
  ::waitpid(killed, nullptr, 0);
  const std::string before = registry(c.slots, ::getpid(), killed, c.isRegistry ? kMagic : 0x12345678);
  const std::string path = (std::filesystem::temp_directory_path() / ("jack-registry-" + std::to_string(::getpid()))).string();
  {
    std::ofstream(path, std::ios::binary) << before;
  }

  std::vector<std::string> args{"env", "MIXCONTROL_JACK_REGISTRY=" + path, "MIXCONTROL_JACKD=true",
                                "bash", recipePath(), c.command};
  if (std::string(c.command) == "serve") args.push_back("mixtest-registry");
  EXPECT_EQ(runToEnd(args), 0);
  const std::string after = readAll(path);
  std::filesystem::remove(path);

  std::string expected = before;
  for (int i = 0; i < kSlots; ++i) {
    if (c.killedSlotsFreed && c.slots[i] == Slot::killed) {
      std::fill_n(expected.begin() + 24 + i * kSlotSize, kSlotSize, '\0');
    }
  }
  EXPECT_TRUE(after == expected) << "the registry changed otherwise than expected";
}

constexpr auto L = Slot::live;
constexpr auto K = Slot::killed;
constexpr auto F = Slot::free;

INSTANTIATE_TEST_SUITE_P(
    Registries, JackRegistry,
    ::testing::Values(RegistryCase{"full_with_killed_servers", "make-room", {L, K, L, L, L, L, L, K}, true, true},
                      RegistryCase{"full_before_a_server_starts", "serve", {K, L, L, L, L, L, L, L}, true, true},
                      RegistryCase{"full_of_live_servers", "make-room", {L, L, L, L, L, L, L, L}, true, false},
                      RegistryCase{"with_room_left", "make-room", {L, K, F, L, L, L, L, L}, true, false},
                      RegistryCase{"not_a_registry", "make-room", {K, K, K, K, K, K, K, K}, false, false}),
    [](const auto& instance) { return std::string(instance.param.name); });

TEST(JackLeftovers, AreRemovedForTheStoppedServerOnly) {
  const std::string name = "mixtest-left-" + std::to_string(::getpid());
  const std::filesystem::path mine = "/dev/shm/jack_sem.0_" + name + "_client";
  const std::filesystem::path other = "/dev/shm/jack_sem.0_" + name + "0_client";
  std::ofstream(mine).put('x');
  std::ofstream(other).put('x');
  ASSERT_TRUE(std::filesystem::exists(mine) && std::filesystem::exists(other));
  EXPECT_EQ(runRecipe({"leftovers", name}), 0);
  EXPECT_FALSE(std::filesystem::exists(mine));
  EXPECT_TRUE(std::filesystem::exists(other)) << "another server's name that begins the same";
  std::filesystem::remove(other);
}

}  // namespace
}  // namespace mix::test
