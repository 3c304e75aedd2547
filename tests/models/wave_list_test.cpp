/*
 * Pins down WaveList as an ordered list of at most four WaveData channels, which throws
 * std::length_error when a fifth is pushed or given at construction.
 */
#include "app_core/models/wave_list.h"

#include <gtest/gtest.h>

namespace mix {
namespace {

TEST(WaveListTest, HoldsUpToFourChannelsInOrder) {
  WaveList list;
  EXPECT_TRUE(list.empty());
  // The pairs (0, 0), (1, -1), (2, -2) and (3, -3) all differ, so a wrong order shows.
  for (int ch = 0; ch < 4; ++ch) list.push_back({ch, -ch});
  ASSERT_EQ(list.size(), 4u);
  for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(list[ch], (WaveData{ch, -ch}));
  EXPECT_EQ(list.end() - list.begin(), 4);
  EXPECT_THROW(list.push_back({}), std::length_error);
  EXPECT_THROW((WaveList{{}, {}, {}, {}, {}}), std::length_error);
}

TEST(WaveListTest, EqualityComparesOnlyTheHeldChannels) {
  WaveList pushed;
  pushed.push_back({1, 2});
  EXPECT_EQ(pushed, (WaveList{{1, 2}}));
  EXPECT_NE(pushed, (WaveList{{1, 2}, {0, 0}}));  // an unused slot is no channel
  EXPECT_NE(pushed, (WaveList{{1, 3}}));
  EXPECT_EQ(WaveList{}, WaveList{});
}

}  // namespace
}  // namespace mix
