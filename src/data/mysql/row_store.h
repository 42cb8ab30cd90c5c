// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace userdesk::mysql {

// Compact storage for many rows of text values: each row is one block of bytes in an arena,
// a varint per column (0 for NULL, else length + 1) followed by the values' bytes. No heap
// allocation per value or per row; a row stays where it was written until the store is freed.
class RowStore {
 public:
  using Value = std::optional<std::string_view>;

  explicit RowStore(std::size_t columnCount) : columnCount_(columnCount) {}
  RowStore(const RowStore&) = delete;
  RowStore& operator=(const RowStore&) = delete;

  std::size_t columnCount() const { return columnCount_; }

  // Copies one row in; `values[i]` null for NULL, `lengths[i]` its byte count.
  const char* append(const char* const* values, const unsigned long* lengths);
  const char* append(const std::vector<Value>& values);

  // The value of one column of a stored row; O(columns) varint steps, no allocation.
  Value value(const char* row, std::size_t column) const;

  std::size_t bytesReserved() const { return reserved_; }

 private:
  char* allocate(std::size_t size);

  std::size_t columnCount_;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* next_ = nullptr;
  std::size_t left_ = 0;
  std::size_t reserved_ = 0;
};

// A row of values set one at a time that outlives what they were copied from (a pending change,
// the row to find again after a read): each value is copied into a store of the row's own, and
// values() views the copies. A value set again leaves its old bytes until the row goes.
class KeptRow {
 public:
  using Value = RowStore::Value;

  explicit KeptRow(std::size_t columnCount)
      : bytes_(std::make_unique<RowStore>(1)), values_(columnCount) {}

  void set(std::size_t column, Value value) {
    values_[column] = value ? bytes_->value(bytes_->append({value}), 0) : std::nullopt;
  }
  Value operator[](std::size_t column) const { return values_[column]; }
  const std::vector<Value>& values() const { return values_; }

 private:
  std::unique_ptr<RowStore> bytes_;
  std::vector<Value> values_;
};

}  // namespace userdesk::mysql
