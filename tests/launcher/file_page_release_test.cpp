/*
 * Checks which mappings in an smaps text count as releasable, then that a real release shrinks the
 * running process without losing anything it needs. Each refused case in the table has either an
 * unsuitable header or one unsuitable field, so a failure points at one condition. A separate test
 * joins several mappings into one text to see that fields stay with their own header. The last
 * test works on the test program's own pages through /proc and compares sums and resident size
 * from before and after.
 */
#include "launcher/file_page_release.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <numeric>
#include <sstream>
#include <string>

namespace mix {
namespace {

using Range = FilePageRelease::Range;

struct MappingCase {
  // Becomes the last part of the test's name, so it must be unique and made of letters and digits.
  std::string name;
  std::string header;  // the span is given by the test
  std::string fields;
  bool releasable;
};

// Rss equals Size, and 64 kB is the span the parameterised test writes: 0x7f0000011000 -
// 0x7f0000001000 = 0x10000 bytes. The final newline lets another mapping's header follow directly.
constexpr const char* cleanFields =
    "Size:                 64 kB\n"
    "Rss:                  64 kB\n"
    "Shared_Dirty:          0 kB\n"
    "Private_Dirty:         0 kB\n"
    "Anonymous:             0 kB\n"
    "Swap:                  0 kB\n"
    "SwapPss:               0 kB\n"
    "Locked:                0 kB\n"
    "VmFlags: rd ex mr mw me sd\n";

// Replaces one line of cleanFields up to its newline, which stays. The name must be one of those
// in cleanFields: for another, find() gives npos and replace() throws std::out_of_range.
std::string withField(const std::string& name, const std::string& value) {
  std::string fields = cleanFields;
  // The colon keeps a name from matching a longer one: "Swap:" does not find "SwapPss:".
  const std::size_t at = fields.find(name + ":");
  const std::size_t end = fields.find('\n', at);
  return fields.replace(at, end - at, name + ":    " + value);
}

class FilePageReleaseMappings : public ::testing::TestWithParam<MappingCase> {};

TEST_P(FilePageReleaseMappings, OnlyUnchangedPrivateReadOnlyFilePagesAreDropped) {
  const MappingCase& c = GetParam();
  const std::string smaps = "7f0000001000-7f0000011000 " + c.header + "\n" + c.fields;
  // The range is the header's two addresses unchanged, and a refused mapping gives an empty list,
  // not an empty range.
  const std::vector<Range> expected =
      c.releasable ? std::vector<Range>{{0x7f0000001000, 0x7f0000011000}} : std::vector<Range>{};
  EXPECT_EQ(FilePageRelease::releasable(smaps), expected);
}

// The first three are accepted. The next six have a header of the accepted kind but one bad field;
// "lots kB" must lead to a refusal, not be read as 0. The last eight have clean fields and are
// refused for the header alone: JackClientLibrary has LibraryCode's permissions, offset and
// device, and differs in its inode and path.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilePageReleaseMappings,
    ::testing::Values(
        MappingCase{"LibraryCode", "r-xp 00010000 fe:01 1234    /usr/lib/x86_64-linux-gnu/libA.so.6", cleanFields,
                    true},
        MappingCase{"ConstantData", "r--p 00000000 fe:01 1234    /usr/lib/x86_64-linux-gnu/libA.so.6", cleanFields,
                    true},
        MappingCase{"LocaleFile", "r--p 00000000 fe:01 77    /usr/lib/locale/C.utf8/LC_CTYPE", cleanFields, true},
        MappingCase{"RelocatedData", "r--p 00200000 fe:01 1234    /usr/lib/libA.so.6",
                    withField("Anonymous", "8 kB"), false},
        MappingCase{"CopiedPage", "r-xp 00010000 fe:01 1234    /usr/lib/libA.so.6", withField("Private_Dirty", "4 kB"),
                    false},
        MappingCase{"SwappedCopy", "r--p 00200000 fe:01 1234    /usr/lib/libA.so.6", withField("Swap", "4 kB"), false},
        MappingCase{"LockedPages", "r-xp 00010000 fe:01 1234    /usr/lib/libA.so.6", withField("Locked", "64 kB"),
                    false},
        MappingCase{"DirtyInTheFile", "r--p 00000000 fe:01 9    /home/u/data.bin", withField("Shared_Dirty", "4 kB"),
                    false},
        MappingCase{"UnreadableField", "r-xp 00010000 fe:01 1234    /usr/lib/libA.so.6",
                    withField("Anonymous", "lots kB"), false},
        MappingCase{"Writable", "rw-p 00210000 fe:01 1234    /usr/lib/libA.so.6", cleanFields, false},
        MappingCase{"Shared", "r--s 00000000 fe:01 55    /var/cache/fontconfig/x.cache-8", cleanFields, false},
        MappingCase{"NoAccess", "---p 00020000 fe:01 1234    /usr/lib/libA.so.6", cleanFields, false},
        MappingCase{"Anonymous", "r--p 00000000 00:00 0 ", cleanFields, false},
        MappingCase{"KernelsOwn", "r-xp 00000000 00:00 0    [vdso]", cleanFields, false},
        MappingCase{"Device", "r--p 00000000 00:05 3    /dev/shm/jack-0-0", cleanFields, false},
        MappingCase{"DeletedFile", "r-xp 00010000 fe:01 1234    /tmp/old.so (deleted)", cleanFields, false},
        MappingCase{"JackClientLibrary", "r-xp 00010000 fe:01 88    /usr/lib/x86_64-linux-gnu/libjack.so.0.1.0",
                    cleanFields, false}),
    [](const ::testing::TestParamInfo<MappingCase>& c) { return c.param.name; });

// Each mapping is judged by its own fields, and a text that is not what
// the kernel writes yields nothing rather than a wrong range.
TEST(FilePageRelease, JudgesEachMappingByItsOwnFieldsAndIgnoresWhatItCannotRead) {
  // Three adjoining mappings of one file, the middle one with an anonymous page. Fields carried
  // over to a neighbour would change the result, which must leave out just 0x3000 to 0x5000.
  const std::string smaps = std::string("1000-3000 r-xp 00000000 fe:01 1 /usr/lib/a.so\n") + cleanFields +
                            "3000-5000 r--p 00002000 fe:01 1 /usr/lib/a.so\n" + withField("Anonymous", "4 kB") +
                            "5000-6000 r--p 00004000 fe:01 1 /usr/lib/a.so\n" + cleanFields;
  EXPECT_EQ(FilePageRelease::releasable(smaps), (std::vector<Range>{{0x1000, 0x3000}, {0x5000, 0x6000}}));
  for (const char* text : {"", "\n\n", "Rss: 4 kB\n", "zz-10 r-xp 0 0 0 /a.so\n", "3000-1000 r-xp 0 fe:01 1 /a.so\n",
                           "1000-2000\n", "1000-2000 r-xp"}) {
    EXPECT_TRUE(FilePageRelease::releasable(text).empty()) << text;
  }
}

// The 6 is the length of "VmRSS:"; stoull skips the blanks after it and stops before " kB".
std::uint64_t residentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.starts_with("VmRSS:")) return std::stoull(line.substr(6));
  // Without the line both readings are 0, and the test's "less than" fails instead of passing
  // unnoticed.
  return 0;
}

// A table in the program's constant data.
constexpr std::array<std::uint32_t, 4096> table = [] {
  std::array<std::uint32_t, 4096> t{};
  // The seed must not be 0, since xor and shifts would then give 0 for ever. Varied values make a
  // page that comes back as zeros show in the sum.
  std::uint32_t x = 2463534242u;
  for (auto& v : t) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    v = x;
  }
  return t;
}();

// On this very process: the pages go, and everything the process had in
// them (its code, its constant data, the relocated addresses it calls
// libraries through, what it wrote) is there when it is next touched.
TEST(FilePageRelease, ThisProcessKeepsRunningWithEverythingItHadAfterTheRelease) {
  // Were the written page dropped, the count would start again from its initial 0 and the
  // increment below would give 1, not 42.
  static int written = 0;
  written = 41;
  // Reading the table also brings its pages into memory before the resident size is taken. The
  // 64-bit start value keeps the sum of 4096 32-bit numbers from wrapping.
  const std::uint64_t sumBefore = std::accumulate(table.begin(), table.end(), std::uint64_t{0});
  const std::uint64_t before = residentKb();

  const std::uint64_t released = FilePageRelease::releaseUnused();

  EXPECT_GT(released, 0u);
  // Measured before the table is read again, as that brings pages back.
  EXPECT_LT(residentKb(), before);
  EXPECT_EQ(std::accumulate(table.begin(), table.end(), std::uint64_t{0}), sumBefore);
  EXPECT_EQ(++written, 42);
  // The volatile pointer keeps the compiler from working out the length itself, so a real call is
  // made.
  std::size_t (*volatile length)(const char*) = &std::strlen;
  EXPECT_EQ(length("through the library"), 19u);
  std::ostringstream text;
  text << "and the C++ library " << 3;
  EXPECT_EQ(text.str(), "and the C++ library 3");
  FilePageRelease::releaseUnused();
  EXPECT_EQ(std::accumulate(table.begin(), table.end(), std::uint64_t{0}), sumBefore) << "after a second release";
}

}  // namespace
}  // namespace mix
