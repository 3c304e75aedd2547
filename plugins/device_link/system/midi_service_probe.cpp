/*
 * Reports the state of the MIDI services as short texts. read() always opens the sequencer node
 * and turns the resulting errno into a state, looking up the owning group only on a refusal. JACK
 * is asked by a call that is skipped while ALSA is in use. The opener and the JACK question are
 * injected, so the classification runs without real devices.
 */
#include "plugins/device_link/system/midi_service_probe.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "plugins/device_link/system/jack_midi_client.h"

namespace mix {

namespace {

// A name of its own, so that the probe is not mistaken for the program's
// client in JACK's list.
constexpr const char* jackProbeName = "AppMidiStatusProbe";

const char* name(MidiBackend backend) {
  switch (backend) {
    case MidiBackend::alsa: return "alsa";
    case MidiBackend::jack: return "jack";
    case MidiBackend::none: break;
  }
  return "none";
}

}  // namespace

MidiServiceProbe::MidiServiceProbe()
    : MidiServiceProbe(sequencerNode, &MidiServiceProbe::openReadWrite,
                       [] { return JackMidiClient::serverAnswers(jackProbeName); }) {}

MidiServiceProbe::MidiServiceProbe(std::string sequencerPath, OpenNode open, std::function<bool()> jackAnswers)
    : sequencerPath_(std::move(sequencerPath)), open_(std::move(open)), jackAnswers_(std::move(jackAnswers)) {}

MidiServiceReport MidiServiceProbe::read(MidiBackend inUse) const {
  Alsa alsa = classifyAlsa(sequencerPath_, open_);
  std::string jack = "unknown";
  if (inUse != MidiBackend::alsa) jack = jackAnswers_() ? "ready" : "noServer";
  return {name(inUse), alsa.state, alsa.group, jack};
}

MidiServiceProbe::Alsa MidiServiceProbe::classifyAlsa(const std::string& path, const OpenNode& open) {
  switch (open(path)) {
    case 0: return {"ready", ""};
    // No node, or a node without its driver: the sequencer module is not
    // loaded.
    case ENOENT:
    case ENODEV:
    case ENXIO: return {"noDevice", ""};
    // stat() needs no read permission on the node itself, so its group can still be found after
    // the open was refused.
    case EACCES: return {"permissionDenied", groupOf(path)};
    default: return {"failed", ""};
  }
}

int MidiServiceProbe::openReadWrite(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
  // errno is taken at once, before another call can overwrite it.
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

std::string MidiServiceProbe::groupOf(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return "";
  std::vector<char> buffer(4096);
  group entry{};
  group* found = nullptr;
  // ERANGE means the entry did not fit, so the buffer doubles (4096, 8192, ...) and the lookup
  // repeats. A group that does not exist leaves found null, and the number is returned, such as
  // "29".
  while (getgrgid_r(st.st_gid, &entry, buffer.data(), buffer.size(), &found) == ERANGE) {
    buffer.resize(buffer.size() * 2);
  }
  return found && found->gr_name ? found->gr_name : std::to_string(st.st_gid);
}

}  // namespace mix
