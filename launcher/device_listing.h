#pragma once

#include <QTextStream>

#include "app_core/providers/app_target.h"

namespace mix {

class Scheduler;

// `--list-devices`: the MIDI endpoints as the app sees them, and the pair
// the search would pick for `target` (or why there is none). It asks the
// MIDI plug-in over the same channels and with the same rule as the link,
// but with only that plug-in registered and no window or view: it needs no
// display. Runs the event loop of the QCoreApplication that must exist
// until the answers are in; returns the exit status (0 also when nothing
// is found: the listing is the answer).
int listDevices(Target target, Scheduler& scheduler, QTextStream& out);

}  // namespace mix
