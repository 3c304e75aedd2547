#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include "plugins/device_link/system/alsa/alsa_sequencer.h"

namespace mix {
namespace {

// The kernel's default input pool of 200 cells overflows under a flood of
// a few hundred short messages; the client asks for the largest.
TEST(AlsaSequencerPoolTest, TheClientsInputPoolIsTheLargestTheKernelAllows) {
  auto seq = AlsaSequencer::open("pool test", [](const AlsaSequencer::Input&) {});
  ASSERT_NE(seq, nullptr);
  snd_seq_client_pool_t* pool;
  snd_seq_client_pool_alloca(&pool);
  ASSERT_EQ(snd_seq_get_client_pool(seq->handle(), pool), 0);
  EXPECT_EQ(snd_seq_client_pool_get_input_pool(pool), static_cast<std::size_t>(AlsaSequencer::inputPoolCells));
}

}  // namespace
}  // namespace mix
