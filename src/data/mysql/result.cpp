// SPDX-License-Identifier: MIT
#include "data/mysql/result.h"

#include <utility>

#include "data/mysql/result_columns.h"
#include "data/mysql/session.h"

namespace userdesk::mysql {

// Moves, frees and describes one result set, and passes waiting reads and error lookups on to its
// session. A null result_ marks an owner with nothing to free, the state a move leaves behind.
// failed() and error() need a session_, which a default-constructed object lacks.
Result::~Result() {
  if (result_) clientApi().freeResult(result_);
}

Result::Result(Result&& other) noexcept
    : result_(std::exchange(other.result_, nullptr)), session_(other.session_) {}

Result& Result::operator=(Result&& other) noexcept {
  // Without this test a self-move would free the set and then store the freed pointer again, for
  // the destructor to free a second time.
  if (this != &other) {
    if (result_) clientApi().freeResult(result_);
    result_ = std::exchange(other.result_, nullptr);
    session_ = other.session_;
  }
  return *this;
}

std::vector<Column> Result::columns() const {
  std::vector<Column> columns;
  const unsigned count = clientApi().numFields(result_);
  const MYSQL_FIELD* fields = clientApi().fetchFields(result_);
  columns.reserve(count);
  for (unsigned i = 0; i < count; ++i) columns.push_back(describeColumn(fields[i]));
  return columns;
}

void Result::dropUnread() noexcept {
  if (!result_) return;
  result_->handle = nullptr;  // detached, freeing does not read on
  clientApi().freeResult(std::exchange(result_, nullptr));
}

MYSQL_ROW Result::fetchRow(const std::string& what) const {
  return session_->fetchRow(result_, what);
}

bool Result::failed() const noexcept {
  return session_->failed();
}

Error Result::error() const {
  return session_->lastError();
}

}  // namespace userdesk::mysql
