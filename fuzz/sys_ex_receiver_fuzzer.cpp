// System Exclusive reassembly over any packet sequence of any ints. The
// first input byte picks where the rest is cut into packets; the messages
// that come out must not depend on the cuts, and each is one framed message
// within the bound.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "app_core/providers/midi/sys_ex_receiver.h"
#include "fuzz/fuzz_input.h"

using namespace mix;

namespace {

void checkMessage(const std::vector<int>& m) {
  fuzz::check(m.size() >= 2 && m.front() == 0xF0 && m.back() == 0xF7, "a completed message is framed");
  fuzz::check(m.size() <= SysExReceiver::maxMessageLength, "a completed message is within the bound");
  for (std::size_t i = 1; i < m.size(); ++i) fuzz::check(m[i] != 0xF0, "one start per message");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::vector<int> all = fuzz::intsFrom({data + 1, size - 1});

  std::vector<std::vector<int>> completed;
  int dropped = 0;
  SysExReceiver state;
  fuzz::Cuts cuts(data[0], 40);
  for (std::size_t at = 0; at < all.size();) {
    const std::size_t n = std::min(cuts.next(), all.size() - at);
    const std::vector<int> packet(all.begin() + static_cast<std::ptrdiff_t>(at),
                                  all.begin() + static_cast<std::ptrdiff_t>(at + n));
    at += n;
    state = SysExReceiver::receive(std::move(state), packet);
    for (auto& m : state.completed) {
      checkMessage(m);
      completed.push_back(std::move(m));
    }
    dropped += state.dropped;
    fuzz::check(state.pending.empty() || state.pending.front() == 0xF0, "a pending message begins with its start");
    fuzz::check(state.pending.size() <= SysExReceiver::maxMessageLength, "a pending message is within the bound");
  }

  const SysExReceiver whole = SysExReceiver::receive({}, all);
  fuzz::check(whole.completed == completed, "the messages do not depend on how the bytes were cut");
  fuzz::check(whole.dropped == dropped, "the dropped count does not depend on the cuts");
  fuzz::check(whole.pending == state.pending && whole.discarding == state.discarding,
              "the state left over does not depend on the cuts");
  return 0;
}
