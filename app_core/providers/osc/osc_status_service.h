#pragma once

#include <string>

#include "runtime/container.h"
#include "runtime/reactive/stream.h"
#include "runtime/reactive/subject.h"

namespace mix {

// Whether the OSC remote control listens, and where, or why it could not.
struct OscStatus {
  // "127.0.0.1:9000"; empty while nothing listens.
  std::string listening;
  // Listening beyond the loopback: any computer on the network reaches it.
  bool open = false;
  // Why the last try to listen failed ("OSC cannot listen on …"); empty
  // when it did not.
  std::string error;

  bool operator==(const OscStatus&) const = default;
};

// The OSC server's state for the screen (the dialog that turns it on),
// which cannot see the server: the launcher runs it and reports here after
// each try. Nothing listens until then.
class OscStatusService {
public:
  static const Provider<OscStatusService> provider;

  // The status now, then every report.
  Stream<OscStatus> status() const { return current_.stream(); }
  void report(const OscStatus& status) { current_.add(status); }

private:
  ReplayingSubject<OscStatus> current_{OscStatus{}};
};

}  // namespace mix
