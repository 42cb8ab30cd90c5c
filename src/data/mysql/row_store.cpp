// SPDX-License-Identifier: MIT
#include "data/mysql/row_store.h"

#include <algorithm>
#include <cstring>

namespace userdesk::mysql {

namespace {

// Packs rows into large blocks and reads single values back out. append() measures a row, takes
// that many bytes from allocate() and writes all the length varints before the first value byte;
// value() must walk them in the same order, with the same column count. Blocks are only added,
// never moved, so row pointers stay good.
constexpr std::size_t kBlockSize = 1 << 20;

std::size_t varintSize(std::uint64_t n) {
  std::size_t size = 1;
  while (n >= 0x80) {
    n >>= 7;
    ++size;
  }
  return size;
}

// Seven bits go into each byte, lowest first, with the high bit set while more follow: 300 becomes
// 0xAC 0x02.
char* writeVarint(char* out, std::uint64_t n) {
  while (n >= 0x80) {
    *out++ = static_cast<char>((n & 0x7F) | 0x80);
    n >>= 7;
  }
  *out++ = static_cast<char>(n);
  return out;
}

const char* readVarint(const char* in, std::uint64_t& n) {
  n = 0;
  int shift = 0;
  unsigned char byte;
  do {
    byte = static_cast<unsigned char>(*in++);
    n |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    shift += 7;
  } while (byte & 0x80);
  return in;
}

}  // namespace

char* RowStore::allocate(std::size_t size) {
  // What is left of the current block is given up, as a row must be contiguous. A row larger than
  // kBlockSize gets a block of its own size.
  if (size > left_) {
    const std::size_t blockSize = std::max(kBlockSize, size);
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(blockSize));
    next_ = blocks_.back().get();
    left_ = blockSize;
    reserved_ += blockSize;
  }
  char* out = next_;
  next_ += size;
  left_ -= size;
  return out;
}

const char* RowStore::append(const char* const* values, const unsigned long* lengths) {
  std::size_t size = 0;
  for (std::size_t i = 0; i < columnCount_; ++i)
    size += values[i] ? varintSize(lengths[i] + 1) + lengths[i] : 1;
  char* row = allocate(size);
  char* out = row;
  for (std::size_t i = 0; i < columnCount_; ++i)
    out = writeVarint(out, values[i] ? lengths[i] + 1 : 0);
  for (std::size_t i = 0; i < columnCount_; ++i) {
    if (values[i] && lengths[i]) {
      std::memcpy(out, values[i], lengths[i]);
      out += lengths[i];
    }
  }
  return row;
}

const char* RowStore::append(const std::vector<Value>& values) {
  std::vector<const char*> data(columnCount_, nullptr);
  std::vector<unsigned long> lengths(columnCount_, 0);
  // Stands in for the data of an empty value, whose view may hold a null pointer that the other
  // append() would store as NULL.
  static const char empty = 0;
  for (std::size_t i = 0; i < columnCount_ && i < values.size(); ++i) {
    if (values[i]) {
      data[i] = values[i]->empty() ? &empty : values[i]->data();
      lengths[i] = values[i]->size();
    }
  }
  return append(data.data(), lengths.data());
}

RowStore::Value RowStore::value(const char* row, std::size_t column) const {
  const char* in = row;
  std::uint64_t offset = 0;
  std::uint64_t encoded = 0;
  for (std::size_t i = 0; i < columnCount_; ++i) {
    std::uint64_t n;
    in = readVarint(in, n);
    // For "ab", NULL, "" the varints are 3, 0, 1. Column 2 adds 2 for the first, nothing for the
    // NULL, and starts at offset 2 with length 0.
    if (i < column && n) offset += n - 1;
    if (i == column) encoded = n;
  }
  if (encoded == 0) return std::nullopt;
  return std::string_view(in + offset, encoded - 1);
}

}  // namespace userdesk::mysql
