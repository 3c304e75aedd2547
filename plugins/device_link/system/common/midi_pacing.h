#pragma once

#include "runtime/scheduling/scheduler.h"

namespace mix {

// How what the MIDI layer receives reaches the event loop: the plug-in's
// queue holds takes by these times, and the JACK client wakes the loop by
// the same ones, so that the two agree. They belong to the layer, which
// kr-sim links without the plug-in.
struct MidiPacing {
  // A frame of a 60 Hz display is 16.7 ms; the screen shows peak data once
  // a frame anyway, so a packet held this long shows no later than in the
  // frame after. The whole millisecond above a frame puts each take a
  // little more than a frame after the one before, and so after the paint
  // that followed it: the paint of the new take is due at once and comes
  // in the same turn of the loop, rather than a millisecond later in a
  // wake-up of its own.
  static constexpr Duration holdTime{17};
  // Takes less far apart than this, and at least a millisecond, are a
  // stream: about 80 packets a second and more. Below a hold, so that a
  // hold does not end empty for packets that come a hold apart or more
  // (50 a second, or on JACK at 256 frames three and four cycles apart).
  static constexpr Duration streamGap{12};
  // An interface answers within a few JACK cycles: three at 256 frames,
  // 16 ms, and more on a busy machine. Two holds' worth.
  static constexpr Duration replyTime{34};
};

}  // namespace mix
