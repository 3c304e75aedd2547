/*
 * Passes MIDI calls on to the layer in current_, translating its own fixed client and port numbers
 * into that layer's. It starts on an empty layer; clientCreate() tries the candidates and, if none
 * opens, leaves a timer that runs probe() until one does. probe() builds the replacement from the
 * stored names and callbacks, swaps it in, closes the old layer and posts a notification. notify_
 * also marks that a client exists, and layers reach it only through weak references, so resetting
 * it silences them.
 */
#include "plugins/device_link/system/hand_over_midi_system.h"

#include "plugins/device_link/system/empty_midi_system.h"

namespace mix {

// current_ starts out non-null so that the forwarding methods can use it without a check.
HandOverMidiSystem::HandOverMidiSystem(std::vector<MidiServiceCandidate> candidates)
    : candidates_(std::move(candidates)), current_(std::make_unique<EmptyMidiSystem>()) {}

HandOverMidiSystem::~HandOverMidiSystem() {
  // The timer's callback captures this, so it must not fire once members start to go.
  probeTimer_.cancel();
  // The current layer's callbacks end with it, before the members they
  // reach go.
  current_.reset();
}

MidiNotifyCallback HandOverMidiSystem::forwarder() const {
  // A layer may still call after clientDispose() has reset notify_; the lock then fails and the
  // call does nothing. While it succeeds, it keeps the callback alive until it returns.
  return [weak = std::weak_ptr(notify_)](const MidiSetupNotification& n) {
    if (auto notify = weak.lock()) (*notify)(n);
  };
}

MidiStatus HandOverMidiSystem::clientCreate(const std::string& name, MidiNotifyCallback notify,
                                            MidiClientRef& client) {
  if (notify_) return kMidiInvalidClient;
  clientName_ = name;
  // Has to be set before open() below, since forwarder() takes its weak reference from it.
  notify_ = std::make_shared<MidiNotifyCallback>(std::move(notify));
  for (const auto& candidate : candidates_) {
    if (!candidate.answers()) continue;
    // No ports yet: they follow through this layer.
    if (auto opened = open(candidate)) {
      // The empty layer replaced here was never given a client, so it needs no close().
      current_ = std::move(opened->system);
      innerClient_ = opened->client;
      backend_ = candidate.backend;
      client = ownClient;
      return noErr;
    }
  }
  MidiStatus status = current_->clientCreate(name, forwarder(), innerClient_);
  if (status != noErr) {
    notify_.reset();
    return status;
  }
  // Without candidates there is nothing to wait for, and the empty layer stays for good.
  if (!candidates_.empty()) probeTimer_ = Timer(probeInterval, [this] { probe(); });
  client = ownClient;
  return noErr;
}

MidiStatus HandOverMidiSystem::inputPortCreate(MidiClientRef client, const std::string& name, MidiReadCallback read,
                                               MidiPortRef& port) {
  if (client != ownClient || !notify_) return kMidiInvalidClient;
  // One input port at a time: there is a single name and callback to create it again from.
  if (inputName_) return kMidiNotPermitted;
  MidiPortRef inner = 0;
  // `read` is passed on as it is and moved into read_ only after success, so a refusal leaves no
  // trace here and a later hand-over still has the callback.
  MidiStatus status = current_->inputPortCreate(innerClient_, name, read, inner);
  if (status != noErr) return status;
  innerInput_ = inner;
  inputName_ = name;
  read_ = std::move(read);
  port = ownInputPort;
  return noErr;
}

MidiStatus HandOverMidiSystem::outputPortCreate(MidiClientRef client, const std::string& name, MidiPortRef& port) {
  if (client != ownClient || !notify_) return kMidiInvalidClient;
  if (outputName_) return kMidiNotPermitted;
  MidiPortRef inner = 0;
  MidiStatus status = current_->outputPortCreate(innerClient_, name, inner);
  if (status != noErr) return status;
  innerOutput_ = inner;
  outputName_ = name;
  port = ownOutputPort;
  return noErr;
}

// Gives 0 for an unknown number and for a port that is not open; the optional name, not the inner
// number, tells whether it is open.
MidiPortRef HandOverMidiSystem::inner(MidiPortRef own) const {
  if (own == ownInputPort && inputName_) return innerInput_;
  if (own == ownOutputPort && outputName_) return innerOutput_;
  return 0;
}

MidiStatus HandOverMidiSystem::portConnectSource(MidiPortRef port, MidiEndpointRef source,
                                                 MidiConnectionRef connRef) {
  MidiPortRef p = inner(port);
  // inner() also accepts the output port, so the direction is checked separately.
  if (p == 0 || port != ownInputPort) return kMidiInvalidPort;
  return current_->portConnectSource(p, source, std::move(connRef));
}

MidiStatus HandOverMidiSystem::portDisconnectSource(MidiPortRef port, MidiEndpointRef source) {
  MidiPortRef p = inner(port);
  if (p == 0 || port != ownInputPort) return kMidiInvalidPort;
  return current_->portDisconnectSource(p, source);
}

// A connection made before a hand-over belonged to the empty layer, which
// refuses every one; the app connects again after the search that the
// hand-over's notification starts.
MidiStatus HandOverMidiSystem::portConnectDestination(MidiPortRef port, MidiEndpointRef destination) {
  MidiPortRef p = inner(port);
  if (p == 0 || port != ownOutputPort) return kMidiInvalidPort;
  return current_->portConnectDestination(p, destination);
}

MidiStatus HandOverMidiSystem::portDisconnectDestination(MidiPortRef port, MidiEndpointRef destination) {
  MidiPortRef p = inner(port);
  if (p == 0 || port != ownOutputPort) return kMidiInvalidPort;
  return current_->portDisconnectDestination(p, destination);
}

MidiStatus HandOverMidiSystem::send(MidiPortRef port, MidiEndpointRef destination, const MidiPacketList& packets) {
  MidiPortRef p = inner(port);
  if (p == 0 || port != ownOutputPort) return kMidiInvalidPort;
  return current_->send(p, destination, packets);
}

MidiStatus HandOverMidiSystem::portDispose(MidiPortRef port) {
  MidiPortRef p = inner(port);
  if (p == 0) return kMidiInvalidPort;
  if (port == ownInputPort) {
    // Clearing the name keeps a later probe() from creating the port again on the new layer.
    inputName_.reset();
    read_ = nullptr;
  } else {
    outputName_.reset();
  }
  return current_->portDispose(p);
}

MidiStatus HandOverMidiSystem::clientDispose(MidiClientRef client) {
  if (client != ownClient || !notify_) return kMidiInvalidClient;
  // Otherwise a probe could open a service for a client that is gone.
  probeTimer_.cancel();
  notify_.reset();
  return current_->clientDispose(innerClient_);
}

// All or nothing: a candidate that takes the client but refuses a wanted port is closed again.
// Ports that the app has not created are not asked for and stay 0.
std::optional<HandOverMidiSystem::Opened> HandOverMidiSystem::open(const MidiServiceCandidate& candidate) {
  Opened opened;
  opened.system = candidate.create();
  if (!opened.system || opened.system->clientCreate(clientName_, forwarder(), opened.client) != noErr) {
    return std::nullopt;
  }
  bool ok = true;
  if (inputName_) ok = opened.system->inputPortCreate(opened.client, *inputName_, read_, opened.input) == noErr;
  if (ok && outputName_) ok = opened.system->outputPortCreate(opened.client, *outputName_, opened.output) == noErr;
  if (!ok) {
    close(opened);
    return std::nullopt;
  }
  return opened;
}

// References still 0 were never created and are skipped; the ports go before the client they
// belong to.
void HandOverMidiSystem::close(Opened& opened) {
  if (opened.input) opened.system->portDispose(opened.input);
  if (opened.output) opened.system->portDispose(opened.output);
  if (opened.client) opened.system->clientDispose(opened.client);
  opened.system.reset();
}

void HandOverMidiSystem::probe() {
  probeTimer_.cancel();  // has run; looking() asks it
  for (const auto& candidate : candidates_) {
    if (!candidate.answers()) continue;
    auto opened = open(candidate);
    if (!opened) continue;
    // portDispose() leaves the old inner number in place, so the names decide which ports are
    // still there to be closed.
    Opened previous{std::move(current_), innerClient_, inputName_ ? innerInput_ : 0,
                    outputName_ ? innerOutput_ : 0};
    current_ = std::move(opened->system);
    innerClient_ = opened->client;
    innerInput_ = opened->input;
    innerOutput_ = opened->output;
    backend_ = candidate.backend;
    // Closed only after the new layer and its references are all in place, so that current_ is
    // never left empty while the old layer shuts down.
    close(previous);
    // Posted, not called, so the app's search starts after probe() has returned. If the client is
    // disposed of in between, the weak reference drops the notification.
    Scheduler::current().post([weak = std::weak_ptr(notify_)] {
      if (auto notify = weak.lock()) (*notify)(MidiSetupNotification{MidiNotificationId::objectAdded});
    });
    return;
  }
  // Reached only when no candidate took over; after a hand-over the timer stays cancelled and
  // looking() answers false.
  probeTimer_ = Timer(probeInterval, [this] { probe(); });
}

}  // namespace mix
