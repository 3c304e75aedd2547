/*
 * Asks the MIDI plug-in for its inputs, outputs and service status, then prints them with the pair
 * the search picks. The calls are asynchronous, so listDevices runs the event loop until a
 * callback ends it, and only then hands the collected answers to printListing. That step filters
 * out the program's own ports before it numbers or searches anything.
 */
#include "launcher/device_listing.h"

#include <QCoreApplication>

#include "app_core/providers/midi/endpoint_search.h"
#include "app_core/providers/midi/missing_interface_diagnosis.h"
#include "device_link/device_link.h"
#include "launcher/view_controller.h"
#include "plugins/device_link/device_link_plugin.h"
#include "plugins/device_link/system/midi_system_factory.h"
#include "runtime/channels/app_bindings.h"

namespace mix {

namespace {

// Filled by the callbacks and read after the loop ends. The status keeps its default value when
// the service query fails, and the devices are still listed.
struct Lists {
  std::vector<MidiDevice> inputs, outputs;
  MidiServiceStatus status;
};

QString text(const std::string& s) { return QString::fromStdString(s); }

std::vector<MidiDevice> othersOnly(const std::vector<MidiDevice>& devices) {
  std::vector<MidiDevice> others;
  for (const MidiDevice& d : devices)
    if (!isProgramsOwnEndpoint(d)) others.push_back(d);
  return others;
}

}  // namespace

// "AppMidiClient AppMidiInputPort", or "AppMidiClient-01 …" for a second
// client a JACK server numbered.
bool isProgramsOwnEndpoint(const MidiDevice& device) {
  const std::string client = MidiSystemFactory::clientName;
  const std::string& name = device.name;
  if (!name.starts_with(client)) return false;
  // `at` walks past the client name and an optional number. In "AppMidiClient-01 AppMidiInputPort"
  // it goes from 13, the hyphen, to 16, the space, and the port name starts at 17.
  std::size_t at = client.size();
  if (at < name.size() && name[at] == '-') {
    const std::size_t digits = at + 1;
    at = digits;
    while (at < name.size() && name[at] >= '0' && name[at] <= '9') ++at;
    // A hyphen with no digit after it is not a server's numbering, so the name belongs to another
    // client.
    if (at == digits) return false;
  }
  // Without this test a longer client name that merely begins with ours, such as "AppMidiClient2",
  // would pass as our own.
  if (at >= name.size() || name[at] != ' ') return false;
  const std::string port = name.substr(at + 1);
  return port == MidiSystemFactory::inputPortName || port == MidiSystemFactory::outputPortName;
}

int printListing(Target target, const std::vector<MidiDevice>& allInputs, const std::vector<MidiDevice>& allOutputs,
                 const MidiServiceStatus& status, QTextStream& out) {
  const std::vector<MidiDevice> inputs = othersOnly(allInputs);
  const std::vector<MidiDevice> outputs = othersOnly(allOutputs);
  out << "MIDI service: " << text(status.serviceName()) << Qt::endl;
  for (std::size_t i = 0; i < inputs.size(); ++i) out << text(endpointLine("IN ", i, inputs[i])) << Qt::endl;
  for (std::size_t i = 0; i < outputs.size(); ++i) out << text(endpointLine("OUT", i, outputs[i])) << Qt::endl;
  // The search gets the same filtered lists that were just printed, not the full ones.
  const auto in = pickInput(target, inputs);
  const auto outPort = pickOutput(target, outputs);
  const QString model = text(modelName(target));
  // Both directions are needed: an input without an output still counts as no pair and ends with
  // 1.
  if (in && outPort) {
    out << model << ": input [" << in->index << "] " << text(in->device.name) << ", output [" << outPort->index << "] "
        << text(outPort->device.name) << Qt::endl;
    return 0;
  }
  const std::string why = diagnoseMissingInterface(target, inputs, outputs, status);
  out << model << ": no pair" << (why.empty() ? QString() : QStringLiteral(": ") + text(why)) << Qt::endl;
  return 1;
}

int listDevices(Target target, Scheduler& scheduler, QTextStream& out) {
  Messenger messenger(scheduler);
  AppBindings::install(&messenger.app());
  ViewRegistrar registrar(messenger.plugins(), nullptr);
  device_link::DeviceLinkPlugin::registerWith(registrar);

  auto lists = std::make_shared<Lists>();
  bool failed = false;
  bool done = false;
  // The callbacks capture locals by reference, which holds because this function stays in exec()
  // until finish has run.
  auto finish = [&] {
    done = true;
    QCoreApplication::quit();
  };
  const DeviceLink bridge;
  whenBoth(bridge.getMidiDevices(Direction::input), bridge.getMidiDevices(Direction::output))
      .then(
          [&, lists](std::pair<std::vector<MidiDevice>, std::vector<MidiDevice>> found) {
            lists->inputs = std::move(found.first);
            lists->outputs = std::move(found.second);
            // An older plug-in does not know the call: nothing is known then.
            bridge.getMidiServiceStatus().then(
                [&, lists](MidiServiceStatus s) {
                  lists->status = s;
                  finish();
                },
                [&](Error) { finish(); });
          },
          [&](Error e) {
            out << "mixcontrol: the MIDI plug-in did not answer: " << text(e.message) << Qt::endl;
            failed = true;
            finish();
          });
  // The program's one loop, until the answers are in.
  if (!done) QCoreApplication::exec();
  // The binding points into the local messenger, so it is cleared before that object goes out of
  // scope, on the failure path too.
  AppBindings::install(nullptr);
  if (failed) return 1;
  return printListing(target, lists->inputs, lists->outputs, lists->status, out);
}

}  // namespace mix
