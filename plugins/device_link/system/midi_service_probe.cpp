#include "plugins/device_link/system/midi_service_probe.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "plugins/device_link/system/midi_backend_table.h"
#include "plugins/device_link/system/midi_system_factory.h"

namespace mix {

namespace {

// A name of its own, so that the probe is not mistaken for the program's
// client in JACK's list.
constexpr const char* jackProbeName = "AppMidiStatusProbe";

}  // namespace

MidiServiceProbe::MidiServiceProbe()
    : MidiServiceProbe(sequencerNode, &MidiServiceProbe::openReadWrite,
                       [] { return midiBackendRow(MidiBackend::jack)->answers(jackProbeName); }, MidiSystemFactory::requested()) {}

MidiServiceProbe::MidiServiceProbe(std::string sequencerPath, OpenNode open, std::function<bool()> jackAnswers,
                                   MidiBackend requested)
    : sequencerPath_(std::move(sequencerPath)),
      open_(std::move(open)),
      jackAnswers_(std::move(jackAnswers)),
      requested_(requested) {}

MidiServiceReport MidiServiceProbe::read(MidiBackend inUse, std::optional<bool> inUseAnswers) const {
  Alsa alsa = classifyAlsa(sequencerPath_, open_);
  std::string jack = "unknown";
  if (inUse == MidiBackend::jack && inUseAnswers) {
    jack = *inUseAnswers ? "ready" : "noServer";
  } else if (inUse != MidiBackend::alsa && requested_ != MidiBackend::alsa) {
    jack = jackAnswers_() ? "ready" : "noServer";
  }
  return {midiBackendName(inUse),
          requested_ == MidiBackend::none ? "auto" : midiBackendName(requested_),
          {{midiBackendName(MidiBackend::alsa), alsa.state, {{"group", alsa.group}, {"owner", alsa.owner}}},
           {midiBackendName(MidiBackend::jack), jack, {}}}};
}

MidiServiceProbe::Alsa MidiServiceProbe::classifyAlsa(const std::string& path, const OpenNode& open) {
  switch (open(path)) {
    case 0: return {"ready", "", ""};
    // No node, or a node without its driver: the sequencer module is not
    // loaded.
    case ENOENT:
    case ENODEV:
    case ENXIO: return {"noDevice", "", ""};
    case EACCES: {
      Alsa access = accessOf(path);
      access.state = "permissionDenied";
      return access;
    }
    default: return {"failed", "", ""};
  }
}

int MidiServiceProbe::openReadWrite(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

MidiServiceProbe::Alsa MidiServiceProbe::accessOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  const auto may = [&](mode_t read, mode_t write) { return (st.st_mode & read) && (st.st_mode & write); };
  std::vector<char> buffer(4096);
  if (may(S_IRGRP, S_IWGRP)) {
    group entry{};
    group* found = nullptr;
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
