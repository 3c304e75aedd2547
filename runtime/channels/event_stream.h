#pragma once

#include <memory>

#include "runtime/channels/event_channel.h"
#include "runtime/channels/value.h"
#include "runtime/reactive/stream.h"

namespace mix {

// The broadcast stream of an event channel: the plug-in is asked to listen
// when the first listener subscribes and to cancel when the last one leaves.
// Keep the returned stream: each call makes a broadcast of its own.
Stream<Value> receiveBroadcastStream(const EventChannel& channel, const Value& arguments = {});

}  // namespace mix
