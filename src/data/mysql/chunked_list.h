// SPDX-License-Identifier: MIT
#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace userdesk::mysql {

// A sequence kept in chunks of a few thousand entries. Reading by index finds the chunk from the
// index at once while no chunk changed size, else by a binary search over the chunks; inserting
// or erasing in the middle moves the entries of one chunk and the chunks' start indexes, never
// every entry after it, so it costs about the same at any length.
template <typename T>
class ChunkedList {
 public:
  static constexpr std::size_t kChunk = 4096;

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  const T& operator[](std::size_t index) const {
    const auto [chunk, offset] = locate(index);
    return chunks_[chunk][offset];
  }
  T& operator[](std::size_t index) {
    const auto [chunk, offset] = locate(index);
    return chunks_[chunk][offset];
  }

  void push_back(const T& value) {
    if (chunks_.empty() || chunks_.back().size() >= kChunk) {
      chunks_.emplace_back().reserve(kChunk);
      starts_.push_back(size_);
    }
    chunks_.back().push_back(value);
    ++size_;
  }

  // Inserts before `index` (at the end when index == size()).
  void insert(std::size_t index, const T& value) {
    if (index >= size_) {
      push_back(value);
      return;
    }
    const auto [chunk, offset] = locate(index);
    std::vector<T>& entries = chunks_[chunk];
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(offset), value);
    for (std::size_t i = chunk + 1; i < starts_.size(); ++i) ++starts_[i];
    ++size_;
    if (entries.size() >= 2 * kChunk) split(chunk);
  }

  void erase(std::size_t index) {
    const auto [chunk, offset] = locate(index);
    std::vector<T>& entries = chunks_[chunk];
    entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(offset));
    for (std::size_t i = chunk + 1; i < starts_.size(); ++i) --starts_[i];
    --size_;
    if (entries.empty()) {
      chunks_.erase(chunks_.begin() + static_cast<std::ptrdiff_t>(chunk));
      starts_.erase(starts_.begin() + static_cast<std::ptrdiff_t>(chunk));
    }
  }

  // Empties the list and gives its memory back.
  void release() {
    std::vector<std::vector<T>>().swap(chunks_);
    std::vector<std::size_t>().swap(starts_);
    size_ = 0;
  }

 private:
  std::pair<std::size_t, std::size_t> locate(std::size_t index) const {
    std::size_t chunk = index / kChunk;
    const bool guessed = chunk < starts_.size() && starts_[chunk] <= index &&
                         (chunk + 1 == starts_.size() || starts_[chunk + 1] > index);
    if (!guessed)
      chunk = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), index) -
                                       starts_.begin()) -
              1;
    return {chunk, index - starts_[chunk]};
  }

  void split(std::size_t chunk) {
    std::vector<T>& entries = chunks_[chunk];
    const std::size_t half = entries.size() / 2;
    std::vector<T> upper(entries.begin() + static_cast<std::ptrdiff_t>(half), entries.end());
    entries.resize(half);
    const std::size_t start = starts_[chunk] + half;
    chunks_.insert(chunks_.begin() + static_cast<std::ptrdiff_t>(chunk) + 1, std::move(upper));
    starts_.insert(starts_.begin() + static_cast<std::ptrdiff_t>(chunk) + 1, start);
  }

  std::vector<std::vector<T>> chunks_;
  std::vector<std::size_t> starts_;  // index of each chunk's first entry
  std::size_t size_ = 0;
};

}  // namespace userdesk::mysql
