#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plugins/device_link/system/common/midi_system.h"
#include "runtime/scheduling/scheduler.h"

namespace mix {

// One system MIDI service the layer may use: whether it answers now, and
// how to build its layer.
struct MidiServiceCandidate {
  MidiBackend backend = MidiBackend::none;
  std::function<bool()> answers;
  std::function<std::unique_ptr<MidiSystem>()> create;
};

// The MIDI layer of a program that may start before its MIDI service. The
// client opens on the first candidate, in order, that answers and takes the
// client; when none does, on a layer with empty lists, and then the
// candidates are asked again every probeInterval. The first to take the
// client and both ports, under the same names and with the same callbacks,
// gets them, the empty layer goes, and an object added is posted so that
// the app searches again. After a hand-over the layer only passes calls on.
//
// The client and port references it hands out stay the same across the
// hand-over; endpoint references are the current layer's own.
class HandOverMidiSystem : public MidiSystem {
public:
  static constexpr Duration probeInterval{2000};

  explicit HandOverMidiSystem(std::vector<MidiServiceCandidate> candidates);
  ~HandOverMidiSystem() override;

  MidiStatus clientCreate(const std::string& name, MidiNotifyCallback notify, MidiClientRef& client) override;
  MidiStatus inputPortCreate(MidiClientRef client, const std::string& name, MidiReadCallback read,
                             MidiPortRef& port) override;
  MidiStatus outputPortCreate(MidiClientRef client, const std::string& name, MidiPortRef& port) override;
  std::size_t numberOfSources() override { return current_->numberOfSources(); }
  MidiEndpointRef source(std::size_t index) override { return current_->source(index); }
  std::size_t numberOfDestinations() override { return current_->numberOfDestinations(); }
  MidiEndpointRef destination(std::size_t index) override { return current_->destination(index); }
  MidiStatus stringProperty(MidiObjectRef object, MidiProperty property, std::string& value) override {
    return current_->stringProperty(object, property, value);
  }
  MidiStatus portConnectSource(MidiPortRef port, MidiEndpointRef source, MidiConnectionRef connRef) override;
  MidiStatus portDisconnectSource(MidiPortRef port, MidiEndpointRef source) override;
  MidiStatus portConnectDestination(MidiPortRef port, MidiEndpointRef destination) override;
  MidiStatus portDisconnectDestination(MidiPortRef port, MidiEndpointRef destination) override;
  MidiStatus send(MidiPortRef port, MidiEndpointRef destination, const MidiPacketList& packets) override;
  MidiStatus portDispose(MidiPortRef port) override;
  MidiStatus clientDispose(MidiClientRef client) override;
  MidiBackend backend() const override { return backend_; }
  std::optional<bool> serviceAnswers() const override { return current_->serviceAnswers(); }

  // Whether it still looks for a service.
  bool looking() const { return probeTimer_.pending(); }

private:
  // This layer's references; the current layer's are kept beside them.
  static constexpr MidiClientRef ownClient = 1;
  static constexpr MidiPortRef ownInputPort = 2;
  static constexpr MidiPortRef ownOutputPort = 3;

  struct Opened {
    std::unique_ptr<MidiSystem> system;
    MidiClientRef client = 0;
    MidiPortRef input = 0;
    MidiPortRef output = 0;
  };

  std::optional<Opened> open(const MidiServiceCandidate& candidate);
  static void close(Opened& opened);
  MidiNotifyCallback forwarder() const;
  MidiPortRef inner(MidiPortRef own) const;
  void probe();

  std::vector<MidiServiceCandidate> candidates_;
  std::unique_ptr<MidiSystem> current_;
  MidiBackend backend_ = MidiBackend::none;
  MidiClientRef innerClient_ = 0;
  MidiPortRef innerInput_ = 0;
  MidiPortRef innerOutput_ = 0;

  // What a hand-over creates again.
  std::string clientName_;
  std::shared_ptr<MidiNotifyCallback> notify_;
  std::optional<std::string> inputName_;
  MidiReadCallback read_;
  std::optional<std::string> outputName_;

  Timer probeTimer_;
};

}  // namespace mix
