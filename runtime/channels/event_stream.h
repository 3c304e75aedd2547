#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "runtime/channels/event_channel.h"
#include "runtime/channels/value.h"
#include "runtime/reactive/stream.h"

namespace mix {

// The broadcast stream of an event channel: the plug-in is asked to listen
// when the first listener subscribes and to cancel when the last one leaves.
// Keep the returned stream: each call makes a broadcast of its own.
Stream<Value> receiveBroadcastStream(const EventChannel& channel, const Value& arguments = {});

// One event's value as the channel carries it, encoded; see
// EncodedEventCallbacks. Valid only during the call that hands it on: a
// listener reads it there and keeps no reference into it.
using EncodedEvent = std::span<const std::uint8_t>;

// The same broadcast with the events' values still encoded, for a reader of
// one known shape that needs no Value.
Stream<EncodedEvent> receiveEncodedBroadcastStream(const EventChannel& channel, const Value& arguments = {});

}  // namespace mix
