/*
 * Walks the sequencer's clients and the ports of each through a short-lived client, and copies
 * what it finds into plain structs that outlast it. The search by name takes a fresh listing at
 * each call, so it sees the ports as they stand at that moment.
 */
#include "alsa_system/sequencer_listing.h"

#include <alsa/asoundlib.h>

namespace mix::test {

std::vector<SequencerPort> sequencerPorts() {
  std::vector<SequencerPort> ports;
  snd_seq_t* seq = nullptr;
  if (snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, SND_SEQ_NONBLOCK) < 0) return ports;
  snd_seq_client_info_t* clientInfo;
  snd_seq_port_info_t* portInfo;
  snd_seq_client_info_alloca(&clientInfo);
  snd_seq_port_info_alloca(&portInfo);
  // Each query moves on to the next number above the one in the info, so -1 starts ahead of client
  // 0, and likewise of port 0 below.
  snd_seq_client_info_set_client(clientInfo, -1);
  while (snd_seq_query_next_client(seq, clientInfo) >= 0) {
    int c = snd_seq_client_info_get_client(clientInfo);
    if (c == SND_SEQ_CLIENT_SYSTEM) continue;
    snd_seq_port_info_set_client(portInfo, c);
    snd_seq_port_info_set_port(portInfo, -1);
    while (snd_seq_query_next_port(seq, portInfo) >= 0) {
      SequencerPort p;
      p.client = c;
      p.port = snd_seq_port_info_get_port(portInfo);
      p.clientName = snd_seq_client_info_get_name(clientInfo);
      p.portName = snd_seq_port_info_get_name(portInfo);
      p.kernelClient = snd_seq_client_info_get_type(clientInfo) == SND_SEQ_KERNEL_CLIENT;
      p.card = snd_seq_client_info_get_card(clientInfo);
      p.capabilities = snd_seq_port_info_get_capability(portInfo);
      ports.push_back(p);
    }
  }
  snd_seq_close(seq);
  return ports;
}

std::optional<SequencerPort> findSequencerPort(const std::string& clientName, const std::string& portName) {
  std::optional<SequencerPort> found;
  for (const auto& p : sequencerPorts()) {
    // Of clients 128 and 130 with the same names, 130 wins; within one client the strict
    // comparison keeps the first match.
    if (p.clientName == clientName && p.portName == portName && (!found || p.client > found->client)) found = p;
  }
  return found;
}

}  // namespace mix::test
