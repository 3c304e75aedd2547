/*
 * Lists the MIDI endpoints and the pair chosen for a model, without a window. listDevices()
 * registers the MIDI plug-in with a messenger of its own, asks for both endpoint lists and then
 * for the service status, and runs the event loop until finish() is called. Only then does print()
 * write the result, from the Lists the callbacks filled.
 */
#include "launcher/device_listing.h"

#include <QCoreApplication>

#include "app_core/providers/midi/endpoint_search.h"
#include "app_core/providers/midi/missing_interface_diagnosis.h"
#include "device_link/device_link.h"
#include "launcher/view_controller.h"
#include "plugins/device_link/device_link_plugin.h"
#include "runtime/channels/app_bindings.h"

namespace mix {

namespace {

struct Lists {
  std::vector<MidiDevice> inputs, outputs;
  MidiServiceStatus status;
};

QString text(const std::string& s) { return QString::fromStdString(s); }

// There is no default label, so a compiler that warns about switches can point out a kind added
// later; a value outside the enum also ends as "unknown".
QString serviceText(MidiServiceKind kind) {
  switch (kind) {
    case MidiServiceKind::alsa: return QStringLiteral("alsa");
    case MidiServiceKind::jack: return QStringLiteral("jack");
    case MidiServiceKind::none: return QStringLiteral("none");
    case MidiServiceKind::unknown: break;
  }
  return QStringLiteral("unknown");
}

void print(Target target, const Lists& lists, QTextStream& out) {
  out << "MIDI service: " << serviceText(lists.status.service) << Qt::endl;
  for (std::size_t i = 0; i < lists.inputs.size(); ++i) out << text(endpointLine("IN ", i, lists.inputs[i])) << Qt::endl;
  for (std::size_t i = 0; i < lists.outputs.size(); ++i) out << text(endpointLine("OUT", i, lists.outputs[i])) << Qt::endl;
  const auto in = pickInput(target, lists.inputs);
  const auto outPort = pickOutput(target, lists.outputs);
  const QString model = text(modelName(target));
  // Both ends are needed: an input without an output still goes to the diagnosis below.
  if (in && outPort) {
    out << model << ": input [" << in->index << "] " << text(in->device.name) << ", output [" << outPort->index << "] "
        << text(outPort->device.name) << Qt::endl;
    return;
  }
  const std::string why = diagnoseMissingInterface(target, lists.inputs, lists.outputs, lists.status);
  // An empty diagnosis leaves just "no pair", without a colon.
  out << model << ": no pair" << (why.empty() ? QString() : QStringLiteral(": ") + text(why)) << Qt::endl;
}

}  // namespace

int listDevices(Target target, Scheduler& scheduler, QTextStream& out) {
  Messenger messenger(scheduler);
  AppBindings::install(&messenger.app());
  ViewRegistrar registrar(messenger.plugins(), nullptr);
  device_link::DeviceLinkPlugin::registerWith(registrar);

  // The callbacks share this pointer, but they hold done, failed and finish by reference, so this
  // function must not return before they have run.
  auto lists = std::make_shared<Lists>();
  bool failed = false;
  bool done = false;
  // quit() has no effect on a loop not yet started. If the answers come before exec(), done keeps
  // the program from entering a loop that nothing would end.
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
            // Without the lists there is nothing to print, so this alone gives exit status 1; a
            // failed status call still ends in a listing.
            failed = true;
            finish();
          });
  // The program's one loop, until the answers are in.
  if (!done) QCoreApplication::exec();
  // Taken out on both ways back, before messenger, a local, is destroyed.
  AppBindings::install(nullptr);
  if (failed) return 1;
  print(target, *lists, out);
  return 0;
}

}  // namespace mix
