/*
 * Maps each source key to one connection reference, so that arriving data can be matched to its
 * connection.
 */
#include "plugins/device_link/system/common/midi_connection_table.h"

namespace mix {

void MidiConnectionTable::connect(Key key, MidiConnectionRef connRef) { connections_[key] = std::move(connRef); }

bool MidiConnectionTable::disconnect(Key key) { return connections_.erase(key) != 0; }

std::optional<MidiConnectionRef> MidiConnectionTable::find(Key key) const {
  auto it = connections_.find(key);
  if (it == connections_.end()) return std::nullopt;
  // A copy, so the caller may hold it after the entry is erased.
  return it->second;
}

MidiConnectionRef MidiConnectionTable::sole() const {
  return connections_.size() == 1 ? connections_.begin()->second : nullptr;
}

}  // namespace mix
