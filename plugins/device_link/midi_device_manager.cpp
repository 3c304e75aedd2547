/*
 * Opens a client and two ports on the MIDI layer and carries the plug-in's device operations to
 * it, turning status codes into booleans. Incoming traffic flows the other way: the layer calls
 * back with setup notifications and packet lists, which are translated and passed to whichever
 * delegates are alive at that moment. The source of a packet is known from a cell handed over when
 * that source was connected. The delegates are the state shared between threads, guarded by one
 * mutex that is released before a delegate is called.
 */
#include "plugins/device_link/midi_device_manager.h"

#include "plugins/device_link/system/midi_system_factory.h"

namespace mix::device_link {

namespace {

constexpr const char* clientName = MidiSystemFactory::clientName;
constexpr const char* inputPortName = MidiSystemFactory::inputPortName;
constexpr const char* outputPortName = MidiSystemFactory::outputPortName;

// A property that cannot be read counts as empty.
std::string property(MidiSystem& system, MidiEndpointRef endpoint, MidiProperty which) {
  std::string value;
  if (system.stringProperty(endpoint, which, value) != noErr) return {};
  return value;
}

}  // namespace

MIDIDeviceManager& MIDIDeviceManager::shared() {
  // Never destroyed: the client and its ports stay open until the process
  // ends, and nothing runs the teardown during exit's static destruction.
  static auto* manager = new MIDIDeviceManager(MidiSystemFactory::create());
  return *manager;
}

// Each reference is stored once its step has succeeded, and a failure ends the set-up there.
// Without a client there are no ports, and without an input port no output port is tried; what was
// not made stays 0, which the destructor skips.
MIDIDeviceManager::MIDIDeviceManager(std::shared_ptr<MidiSystem> system) : system_(std::move(system)) {
  MidiClientRef client = 0;
  // The callbacks capture this, so the object must stay at its address while the client exists;
  // the deleted copy operations help keep that so.
  if (system_->clientCreate(
          clientName, [this](const MidiSetupNotification& n) { handleNotification(n); }, client) != noErr) {
    return;
  }
  midiClientRef_ = client;
  MidiPortRef input = 0;
  if (system_->inputPortCreate(
          midiClientRef_, inputPortName,
          [this](const MidiPacketList& packets, const MidiConnectionRef& connRef) { handleReceive(packets, connRef); },
          input) != noErr) {
    return;
  }
  inputPortRef_ = input;
  MidiPortRef output = 0;
  // Its status is not looked at: a failure leaves the reference at 0, and
  // sends then fail on their own.
  system_->outputPortCreate(midiClientRef_, outputPortName, output);
  outputPortRef_ = output;
}

MIDIDeviceManager::~MIDIDeviceManager() {
  // The ports go before the client they were created on.
  if (inputPortRef_ != 0) system_->portDispose(inputPortRef_);
  if (outputPortRef_ != 0) system_->portDispose(outputPortRef_);
  if (midiClientRef_ != 0) system_->clientDispose(midiClientRef_);
}

std::vector<MIDIDevice> MIDIDeviceManager::findMIDIDevices(Direction direction) {
  const bool sources = direction == Direction::input;
  std::size_t count = sources ? system_->numberOfSources() : system_->numberOfDestinations();
  std::vector<MIDIDevice> devices;
  for (std::size_t i = 0; i < count; ++i) {
    MidiEndpointRef endpoint = sources ? system_->source(i) : system_->destination(i);
    std::string model = property(*system_, endpoint, MidiProperty::model);
    // An endpoint whose model is empty or cannot be read is left out, so the list may be shorter
    // than the layer's count and its positions are not layer indexes. The name may be empty: model
    // "Deck" with name "Port 1" shows as "Deck Port 1", with no name as "Deck" and a trailing
    // space.
    if (model.empty()) continue;
    devices.push_back({model + " " + property(*system_, endpoint, MidiProperty::name), endpoint});
  }
  return devices;
}

bool MIDIDeviceManager::connect(MidiEndpointRef endpointRef, Direction direction) {
  // Some systems take sends to a device only while its destination is
  // connected; the layer decides.
  if (direction == Direction::output) {
    return system_->portConnectDestination(outputPortRef_, endpointRef) == noErr;
  }
  // The layer gives this cell back with the packets of the connection, and handleReceive() reads
  // the source's reference from it. Being shared, it outlives this call for as long as the layer
  // holds it.
  auto cell = std::make_shared<const std::uint32_t>(endpointRef);
  return system_->portConnectSource(inputPortRef_, endpointRef, std::move(cell)) == noErr;
}

bool MIDIDeviceManager::disconnect(MidiEndpointRef endpointRef, Direction direction) {
  if (direction == Direction::output) {
    return system_->portDisconnectDestination(outputPortRef_, endpointRef) == noErr;
  }
  return system_->portDisconnectSource(inputPortRef_, endpointRef) == noErr;
}

bool MIDIDeviceManager::send(MidiEndpointRef destination, const Bytes& message) {
  // 256 bytes still go out; 257 are refused before a packet is built.
  if (message.size() > maxMessageLength) return false;
  return system_->send(outputPortRef_, destination, MidiPacketList::single(message, 0)) == noErr;
}

void MIDIDeviceManager::setMidiNotificationDelegate(std::weak_ptr<MIDINotificationDelegate> delegate) {
  std::lock_guard lock(delegateMutex_);
  midiNotificationDelegate_ = std::move(delegate);
}

void MIDIDeviceManager::setMidiMessageDelegate(std::weak_ptr<MIDIMessageDelegate> delegate) {
  std::lock_guard lock(delegateMutex_);
  midiMessageDelegate_ = std::move(delegate);
}

std::shared_ptr<MIDINotificationDelegate> MIDIDeviceManager::midiNotificationDelegate() const {
  std::lock_guard lock(delegateMutex_);
  // Locking the weak pointer gives the caller a share in the delegate, which keeps it alive
  // through the call that follows, after the mutex has been released. A delegate may therefore set
  // or clear delegates from inside its callback without a deadlock.
  return midiNotificationDelegate_.lock();
}

std::shared_ptr<MIDIMessageDelegate> MIDIDeviceManager::midiMessageDelegate() const {
  std::lock_guard lock(delegateMutex_);
  return midiMessageDelegate_.lock();
}

void MIDIDeviceManager::handleNotification(const MidiSetupNotification& notification) {
  // A loss goes to the message delegate, not the notification one, so that it can be reported in
  // its place among the packets.
  if (notification.messageID == MidiNotificationId::inputLost) {
    if (auto delegate = midiMessageDelegate()) delegate->onLostMIDIInput(notification.lostPackets);
    return;
  }
  MIDINotificationEvent event;
  switch (notification.messageID) {
    case MidiNotificationId::objectAdded: event = MIDINotificationEvent::objectAdded; break;
    case MidiNotificationId::objectRemoved: event = MIDINotificationEvent::objectRemoved; break;
    // Other changes of the setup are ignored; returning here also means that the event is never
    // passed on unset.
    default: return;
  }
  if (auto delegate = midiNotificationDelegate()) delegate->onReceivedMIDINotification(event);
}

void MIDIDeviceManager::handleReceive(const MidiPacketList& packets, const MidiConnectionRef& connRef) {
  // Packets that come without a connection cell are reported with source 0.
  const std::uint32_t sourceId = connRef ? *connRef : 0;
  if (packets.numPackets() == 0) return;
  MidiPacket packet = packets.first();
  for (std::uint32_t i = 0; i < packets.numPackets() && packet.valid(); ++i, packet = midiPacketNext(packet)) {
    // Loaded per packet: the delegate may go away in the middle of a list.
    auto delegate = midiMessageDelegate();
    // Goes on rather than stopping, so a delegate set while the list is being walked still gets
    // the remaining packets.
    if (!delegate) continue;
    auto data = packet.data();
    // The bytes are copied because the delegate may keep them after this call, as the message
    // handler does in its queue, while the packet list belongs to the caller.
    delegate->onReceivedMIDIMessage(sourceId, Bytes(data.begin(), data.end()));
  }
}

}  // namespace mix::device_link
