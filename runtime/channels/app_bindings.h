#pragma once

#include "runtime/channels/binary_messenger.h"

namespace mix {

// The app library's end of the message channels, as the UI runtime's
// bindings provide it. Channels hold the stable forwarding end returned by
// `messenger()`; the launcher (and each test) installs the real end behind
// it before the first channel message. With nothing installed every call
// gets no reply, as if no plug-in were registered.
class AppBindings {
public:
  static BinaryMessenger& messenger();
  static void install(BinaryMessenger* end);
};

}  // namespace mix
