#include "launcher/freed_heap.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace mix {
namespace {

// The kilobytes of `address`'s mapping resident in this process, from the
// kernel's own table; -1 when no mapping begins there.
long residentKb(const void* address) {
  char begin[32];
  std::snprintf(begin, sizeof begin, "%lx-", reinterpret_cast<unsigned long>(address));
  std::ifstream smaps("/proc/self/smaps");
  bool inside = false;
  for (std::string line; std::getline(smaps, line);) {
    if (line.rfind(begin, 0) == 0) inside = true;
    else if (inside && line.rfind("Rss:", 0) == 0) return std::stol(line.substr(4));
  }
  return -1;
}

// A read-only mapping of a file, all of whose pages this process has read:
// such as the code of a library that another thread (JACK's realtime
// callback) runs, or data a reader maps. The heap's give-back is for the
// heap: these pages stay where they are, whatever else the give-back
// frees, and so does anything the other thread maps over them after the
// give-back looked (it may look at the heap only).
TEST(FreedHeap, GivingTheHeapBackLeavesTheMappingsOfFilesAlone) {
  const long page = ::sysconf(_SC_PAGESIZE);
  const std::size_t length = static_cast<std::size_t>(page) * 16;
  std::string pattern = ::testing::TempDir() + "freed-heap-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  ASSERT_GE(fd, 0) << std::strerror(errno);
  const std::vector<char> contents(length, 'f');
  ASSERT_EQ(::write(fd, contents.data(), length), static_cast<ssize_t>(length));
  // On disk, so that its pages are the file's as it is there (a library's).
  ASSERT_EQ(::fsync(fd), 0) << std::strerror(errno);
  auto* mapped = static_cast<const char*>(::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0));
  ASSERT_NE(mapped, MAP_FAILED);
  long sum = 0;
  for (std::size_t i = 0; i < length; i += static_cast<std::size_t>(page)) sum += mapped[i];
  EXPECT_EQ(sum, 16 * 'f');
  const long before = residentKb(mapped);
  ASSERT_EQ(before, static_cast<long>(length / 1024));

  // The heap has something to give back.
  std::vector<void*> blocks;
  for (int i = 0; i < 256; ++i) blocks.push_back(std::malloc(16 * 1024));
  for (std::size_t i = 0; i < blocks.size(); i += 2) std::free(blocks[i]);
  FreedHeap::giveBack();
  for (std::size_t i = 1; i < blocks.size(); i += 2) std::free(blocks[i]);

  EXPECT_EQ(residentKb(mapped), before) << "the give-back dropped pages of a file mapping";
  ::munmap(const_cast<char*>(mapped), length);
  ::close(fd);
  ::unlink(name.data());
}

}  // namespace
}  // namespace mix
