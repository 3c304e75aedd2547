/*
 * Tries to open a device node and turns the resulting errno into a state word, with a hint about
 * who may open it. state repackages what classify finds; classify runs the opener it is handed and
 * asks accessOf only after EACCES. accessOf reads the mode bits, group first, then others, then
 * owner.
 */
#include "plugins/device_link/system/alsa/alsa_sequencer_node.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace mix {

AlsaSequencerNode::Finding AlsaSequencerNode::classify(const std::string& node, const OpenNode& open) {
  switch (open(node)) {
    case 0: return {"ready", "", ""};
    // No node, or a node without its driver: the sequencer module is not
    // loaded.
    case ENOENT:
    case ENODEV:
    case ENXIO: return {"noDevice", "", ""};
    case EACCES: {
      Finding access = accessOf(node);
      access.state = "permissionDenied";
      return access;
    }
    default: return {"failed", "", ""};
  }
}

MidiServiceState AlsaSequencerNode::state(const std::string& node, const OpenNode& open) {
  Finding finding = classify(node, open);
  return {std::move(finding.state), {{"group", std::move(finding.group)}, {"owner", std::move(finding.owner)}}};
}

int AlsaSequencerNode::openReadWrite(const std::string& node) {
  // O_NONBLOCK keeps the probe from waiting if the node is busy.
  int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

AlsaSequencerNode::Finding AlsaSequencerNode::accessOf(const std::string& node) {
  struct stat st {};
  if (::stat(node.c_str(), &st) != 0) return {};
  // Both bits must be set: for the group, mode 0660 passes and 0640 does not.
  const auto may = [&](mode_t read, mode_t write) { return (st.st_mode & read) && (st.st_mode & write); };
  std::vector<char> buffer(4096);
  if (may(S_IRGRP, S_IWGRP)) {
    group entry{};
    group* found = nullptr;
    // ERANGE means the entry's strings did not fit, so the buffer doubles, 4096 to 8192 and on.
    // gr_name points into it and is copied out before it goes.
    while (getgrgid_r(st.st_gid, &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
      buffer.resize(buffer.size() * 2);
    }
    return {"", found && found->gr_name ? found->gr_name : std::to_string(st.st_gid), ""};
  }
  // Everybody may: what refused is not the mode, and no group would help.
  if (may(S_IROTH, S_IWOTH)) return {};
  passwd entry{};
  passwd* found = nullptr;
  while (getpwuid_r(st.st_uid, &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  return {"", "", found && found->pw_name ? found->pw_name : std::to_string(st.st_uid)};
}

}  // namespace mix
