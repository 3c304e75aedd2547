/*
 * Chooses which kind of port plays the device and passes the options, both callbacks and the error
 * text on to it.
 */
#include "tools/kr_sim/sim_port.h"

#include "tools/kr_sim/alsa_attached_sim_port.h"
#include "tools/kr_sim/alsa_raw_midi_sim_port.h"
#include "tools/kr_sim/alsa_sim_port.h"
#include "tools/kr_sim/jack_sim_port.h"

namespace mix {

std::unique_ptr<SimPort> SimPort::open(SimBackend backend, const SimOptions& options, Receive receive, Lost lost,
                                       std::string& error) {
  // The options allow these on ALSA only.
  if (options.rawMidi) return AlsaRawMidiSimPort::open(options, std::move(receive), std::move(lost), error);
  if (options.attachPort) return AlsaAttachedSimPort::open(options, std::move(receive), std::move(lost), error);
  // Tested last because a raw MIDI device or a port to attach to settles the choice whatever
  // `backend` says; ALSA is what remains.
  if (backend == SimBackend::jack) return JackSimPort::open(options, std::move(receive), std::move(lost), error);
  return AlsaSimPort::open(options, std::move(receive), std::move(lost), error);
}

}  // namespace mix
