// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "data/mysql/row_store.h"

namespace userdesk::mysql {
namespace {

using Cell = std::optional<std::string>;

// A value of `length` bytes that holds NULs and every other byte value, in an order that shows a
// shifted or cut copy.
std::string bytes(std::size_t length) {
  std::string value(length, '\0');
  for (std::size_t i = 0; i < length; ++i) value[i] = static_cast<char>((i * 7 + i / 256) % 256);
  return value;
}

std::vector<RowStore::Value> views(const std::vector<Cell>& cells) {
  std::vector<RowStore::Value> values;
  for (const Cell& cell : cells) values.push_back(cell ? RowStore::Value(*cell) : std::nullopt);
  return values;
}

std::vector<Cell> read(const RowStore& store, const char* row) {
  std::vector<Cell> cells;
  for (std::size_t i = 0; i < store.columnCount(); ++i) {
    const RowStore::Value value = store.value(row, i);
    cells.push_back(value ? Cell(std::string(*value)) : std::nullopt);
  }
  return cells;
}

// Lengths around the steps of the length encoding (one byte up to 126, two from 127...), above
// 64 KiB and above the store's block size, with NULs inside; NULL next to the empty string.
TEST(RowStoreTest, KeepsEveryValueWhole) {
  const std::vector<std::size_t> lengths = {0,     1,     126,       127,           128,
                                            16382, 16383, 64 * 1024, 64 * 1024 + 1, (1 << 20) + 3};
  for (std::size_t length : lengths) {
    SCOPED_TRACE(length);
    RowStore store(4);
    const std::vector<Cell> cells = {std::nullopt, bytes(length), std::string(), bytes(length / 2)};
    const char* row = store.append(views(cells));
    EXPECT_EQ(read(store, row), cells);
  }
}

// Rows appended from the libmariadb form (pointer and length per column) and from values stay
// where they were written while more rows fill blocks and an oversized value takes its own.
TEST(RowStoreTest, EarlierRowsSurviveLaterOnes) {
  RowStore store(3);
  std::vector<std::vector<Cell>> expected;
  std::vector<const char*> rows;

  const std::string big = bytes(3 << 20);
  const char* raw[] = {"1", nullptr, big.data()};
  const unsigned long rawLengths[] = {1, 0, static_cast<unsigned long>(big.size())};
  rows.push_back(store.append(raw, rawLengths));
  expected.push_back({"1", std::nullopt, big});

  // An empty value given by a pointer to nothing and length 0 is empty, not NULL.
  const char* empty[] = {"", "x", nullptr};
  const unsigned long emptyLengths[] = {0, 1, 0};
  rows.push_back(store.append(empty, emptyLengths));
  expected.push_back({std::string(), "x", std::nullopt});

  for (std::size_t i = 0; i < 3000; ++i) {
    const std::vector<Cell> cells = {std::to_string(i), bytes(i % 700), std::nullopt};
    rows.push_back(store.append(views(cells)));
    expected.push_back(cells);
  }
  EXPECT_GT(store.bytesReserved(), big.size());
  for (std::size_t i = 0; i < rows.size(); ++i) ASSERT_EQ(read(store, rows[i]), expected[i]) << i;
}

// Values missing at the end of a short list are NULL.
TEST(RowStoreTest, MissingValuesAreNull) {
  RowStore store(3);
  const char* row = store.append(std::vector<RowStore::Value>{"a"});
  EXPECT_EQ(read(store, row), (std::vector<Cell>{"a", std::nullopt, std::nullopt}));
}

}  // namespace
}  // namespace userdesk::mysql
