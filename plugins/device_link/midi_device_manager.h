#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "plugins/device_link/system/common/midi_system.h"
#include "runtime/channels/value.h"

// The plug-in's classes live in a namespace of their own: the sleep/wake
// plug-in, linked into the same program, has a class of the same name as
// this one's notification handler.
namespace mix::device_link {

// One endpoint as the app side sees it: its display text and its reference.
struct MIDIDevice {
  std::string name;
  MidiEndpointRef endpointRef = 0;
  bool operator==(const MIDIDevice&) const = default;
};

enum class MIDINotificationEvent { objectAdded, objectRemoved };

class MIDIMessageDelegate {
public:
  virtual ~MIDIMessageDelegate() = default;
  // The MIDI service's receiving thread (ALSA's receive thread, or on JACK
  // the event loop, as a task of its own); one call per packet.
  virtual void onReceivedMIDIMessage(std::uint32_t id, Bytes message) = 0;
  // The event loop: the MIDI service dropped received data before it
  // reached the plug-in; `packets` counts them where it can tell, else 0.
  virtual void onLostMIDIInput(std::uint64_t packets) { (void)packets; }
};

class MIDINotificationDelegate {
public:
  virtual ~MIDINotificationDelegate() = default;
  // The event loop.
  virtual void onReceivedMIDINotification(MIDINotificationEvent event) = 0;
};

// The plug-in's one contact with the system MIDI service: the program's
// client and its two ports, the endpoint lists, connecting sources and
// destinations, receiving, and sending. Every operation but the receive handling runs on
// the event loop; with JACK the receive handling does too.
class MIDIDeviceManager {
public:
  // Sources and destinations, with the wire values of the app side.
  enum class Direction { input = 0, output = 1 };

  // Longest message one send carries: the data size of the system's
  // fixed-size packet.
  static constexpr std::size_t maxMessageLength = 256;

  // The process's manager, over the MIDI layer this machine offers. Created
  // on first use and never released.
  static MIDIDeviceManager& shared();

  // A manager over the given layer; the client and ports are created here.
  explicit MIDIDeviceManager(std::shared_ptr<MidiSystem> system);
  ~MIDIDeviceManager();
  MIDIDeviceManager(const MIDIDeviceManager&) = delete;
  MIDIDeviceManager& operator=(const MIDIDeviceManager&) = delete;

  std::vector<MIDIDevice> findMIDIDevices(Direction direction);
  bool connect(MidiEndpointRef endpointRef, Direction direction);
  bool disconnect(MidiEndpointRef endpointRef, Direction direction);
  // One packet to the destination on the output port; false when the
  // system refuses it or it is longer than maxMessageLength.
  bool send(MidiEndpointRef destination, const Bytes& message);

  MidiClientRef midiClientRef() const { return midiClientRef_; }
  MidiPortRef inputPortRef() const { return inputPortRef_; }
  MidiPortRef outputPortRef() const { return outputPortRef_; }
  // The system MIDI service the layer uses right now.
  MidiBackend backend() const { return system_->backend(); }
  // Whether that service answers, as the layer knows it (MidiSystem::serviceAnswers).
  std::optional<bool> serviceAnswers() const { return system_->serviceAnswers(); }

  // Weak: a delegate that goes away simply stops receiving.
  void setMidiNotificationDelegate(std::weak_ptr<MIDINotificationDelegate> delegate);
  void setMidiMessageDelegate(std::weak_ptr<MIDIMessageDelegate> delegate);
  std::shared_ptr<MIDINotificationDelegate> midiNotificationDelegate() const;
  std::shared_ptr<MIDIMessageDelegate> midiMessageDelegate() const;

private:
  void handleNotification(const MidiSetupNotification& notification);
  void handleReceive(const MidiPacketList& packets, const MidiConnectionRef& connRef);

  std::shared_ptr<MidiSystem> system_;
  MidiClientRef midiClientRef_ = 0;
  MidiPortRef inputPortRef_ = 0;
  MidiPortRef outputPortRef_ = 0;

  // Written on the event loop, read on the receiving thread too (with JACK
  // the loop itself; the lock is never held across a call out).
  mutable std::mutex delegateMutex_;
  std::weak_ptr<MIDINotificationDelegate> midiNotificationDelegate_;
  std::weak_ptr<MIDIMessageDelegate> midiMessageDelegate_;
};

}  // namespace mix::device_link
