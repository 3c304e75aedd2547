#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>

#include "plugins/device_link/system/common/midi_system.h"

namespace mix {

// The connection reference each connected source hands back with its data,
// by a key of the owner's choosing (an endpoint reference, or an address
// that outlives the endpoints seen at it).
//
// It takes no lock of its own: its owner changes it under the lock that
// guards its list of live endpoints, so that a source going away and its
// connection going with it are one step for the receiving thread.
class MidiConnectionTable {
public:
  using Key = std::uint32_t;

  // Replaces the reference of a source connected before.
  void connect(Key key, MidiConnectionRef connRef);
  // Whether the source was connected.
  bool disconnect(Key key);
  void clear() { connections_.clear(); }
  bool empty() const { return connections_.empty(); }

  // Nothing when the source is not connected (a source may be connected
  // with a null reference).
  std::optional<MidiConnectionRef> find(Key key) const;
  // The reference of the one connected source; null with none or several,
  // where data merged from all of them cannot be told apart.
  MidiConnectionRef sole() const;

private:
  std::map<Key, MidiConnectionRef> connections_;
};

}  // namespace mix
