#pragma once

#include <QTextStream>
#include <vector>

#include "app_core/providers/app_target.h"
#include "device_link/midi_device.h"
#include "device_link/midi_service_status.h"

namespace mix {

class Scheduler;

// `--list-devices`: the MIDI endpoints as the app sees them, and the pair
// the search would pick for `target` (or why there is none). It asks the
// MIDI plug-in over the same channels and with the same rule as the link,
// but with only that plug-in registered and no window or view: it needs no
// display. Runs the event loop of the QCoreApplication that must exist
// until the answers are in; returns the exit status: 0 when the search
// would find a pair, 1 when it would find none or the plug-in did not
// answer, so that a script can test for the interface.
int listDevices(Target target, Scheduler& scheduler, QTextStream& out);

// The listing of what the plug-in answered, and the status to end with.
// The program's own ports, of this client or of another running instance,
// are left out: they are never the interface, and a user looking for it
// should not have to read past them.
int printListing(Target target, const std::vector<MidiDevice>& inputs, const std::vector<MidiDevice>& outputs,
                 const MidiServiceStatus& status, QTextStream& out);

// Whether `device` is a port of this program's MIDI client, or of another
// instance's (a JACK server numbers a second client of the same name).
bool isProgramsOwnEndpoint(const MidiDevice& device);

}  // namespace mix
