#pragma once

namespace mix {

class ViewController;

// Registers every plug-in of the program with the view's registry, in the
// order the app relies on: the MIDI plug-in first, so that its client and
// ports exist before the app's first call.
void RegisterGeneratedPlugins(ViewController& registry);

}  // namespace mix
