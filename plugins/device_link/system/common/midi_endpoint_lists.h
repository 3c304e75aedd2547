#pragma once

#include <cstddef>
#include <vector>

#include "plugins/device_link/system/common/midi_system.h"

namespace mix {

// The source and destination lists of a layer that reads them from its
// system: a count reads the system again, and the index calls after it
// answer from that reading, so that a port coming or going meanwhile does
// not shift the indexes under the caller.
class MidiEndpointLists {
public:
  std::size_t setSources(std::vector<MidiEndpointRef> refs) {
    sources_ = std::move(refs);
    return sources_.size();
  }
  std::size_t setDestinations(std::vector<MidiEndpointRef> refs) {
    destinations_ = std::move(refs);
    return destinations_.size();
  }
  MidiEndpointRef source(std::size_t index) const { return at(sources_, index); }
  MidiEndpointRef destination(std::size_t index) const { return at(destinations_, index); }

private:
  static MidiEndpointRef at(const std::vector<MidiEndpointRef>& refs, std::size_t index) {
    return index < refs.size() ? refs[index] : 0;
  }

  std::vector<MidiEndpointRef> sources_;
  std::vector<MidiEndpointRef> destinations_;
};

}  // namespace mix
