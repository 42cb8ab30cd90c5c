// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <vector>

#include "data/mysql/chunked_list.h"

namespace userdesk::mysql {
namespace {

constexpr std::size_t kChunk = ChunkedList<int>::kChunk;

void expectSame(const ChunkedList<int>& list, const std::vector<int>& expected) {
  ASSERT_EQ(list.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(list[i], expected[i]) << "at " << i;
}

// Inserts and erases at the front, the back, chunk borders and random places, enough to split
// chunks and empty them, always holding what a plain vector holds.
TEST(ChunkedListTest, HoldsWhatAVectorHoldsThroughInsertsAndErases) {
  ChunkedList<int> list;
  std::vector<int> expected;
  for (int i = 0; i < static_cast<int>(3 * kChunk + 7); ++i) {
    list.push_back(i);
    expected.push_back(i);
  }
  expectSame(list, expected);

  int next = -1;
  const std::size_t places[] = {0, kChunk - 1, kChunk, kChunk + 1, 2 * kChunk, expected.size()};
  for (std::size_t at : places) {
    list.insert(at, next);
    expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at), next--);
  }
  expectSame(list, expected);

  // Enough inserts at one place to split its chunk twice.
  for (std::size_t i = 0; i < 2 * kChunk; ++i) {
    list.insert(kChunk + 5, next);
    expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(kChunk + 5), next--);
  }
  expectSame(list, expected);

  std::mt19937 random(7);
  for (int i = 0; i < 3000; ++i) {
    const std::size_t at = random() % (expected.size() + 1);
    if (random() % 3 == 0 && at < expected.size()) {
      list.erase(at);
      expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(at));
    } else {
      list.insert(at, next);
      expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(at), next--);
    }
  }
  expectSame(list, expected);

  // Erasing a whole chunk's worth from the front drops emptied chunks.
  while (!expected.empty()) {
    list.erase(0);
    expected.erase(expected.begin());
    if (expected.size() % 997 == 0) expectSame(list, expected);
  }
  EXPECT_TRUE(list.empty());
  list.push_back(42);
  expectSame(list, {42});
  list.release();
  EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace userdesk::mysql
