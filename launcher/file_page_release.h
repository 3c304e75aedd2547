#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace mix {

// Gives back the pages of the program's read-only file mappings (the code
// and constant data of the executable and its libraries, the font file)
// that it mapped and no longer touches. The kernel maps such a file's pages
// in blocks around each one used, and start-up runs much code that is never
// run again; every page stays resident in the program until the mapping
// goes. Dropped, a page the program still uses comes back from the page
// cache at its next touch, so what stays is what the running program
// reads. Nothing is lost: a mapping that holds a private copy of a page
// (relocated data, a debugger's breakpoint), that is writable, shared or
// locked, or that is not an ordinary file is left alone, and so is JACK's
// client library, which runs on JACK's realtime thread.
class FilePageRelease {
public:
  struct Range {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    friend bool operator==(const Range&, const Range&) = default;
  };

  // The ranges of `smaps` (the text of /proc/<pid>/smaps) whose pages may
  // be dropped, in the order given.
  static std::vector<Range> releasable(std::string_view smaps);

  // Drops the releasable pages of this process; the kilobytes that were
  // resident in them (0 if /proc is not there).
  static std::uint64_t releaseUnused();
};

}  // namespace mix
