// SPDX-License-Identifier: MIT
// The recordset's rows on the client: construction, columns, position, values, the pending
// change as it is set, and what the reading and writing files share. The streaming read is in
// recordset_read.cpp, the write path in recordset_write.cpp.
#include "data/mysql/recordset.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "data/mysql/ascii.h"
#include "data/mysql/connection.h"
#include "data/mysql/error.h"
#include "data/mysql/recordset_internal.h"

namespace userdesk::mysql {

namespace {

// Marks a bookmark without a row in bookmarkIndex_, whose entries are 32-bit row places.
constexpr std::uint32_t kNoRow = UINT32_MAX;

}  // namespace

// The outcome phrase completes "whether ..." and may be null. Unless the outcome of a write is
// unknown, the cause's kind is kept, so a cancelled login still reports Cancelled; the cause's
// error number is kept either way.
Error lostConnection(const Error& cause, bool reopened, bool outcomeUnknown, const char* outcome) {
  std::string text = reopened ? "The connection to the server was lost again"
                              : "The connection to the server was lost and could not be opened "
                                "again";
  if (outcomeUnknown && outcome)
    text += std::string("; whether ") + outcome + " will be checked at the next try";
  text += ": ";
  text += cause.what();
  return Error(outcomeUnknown ? ErrorKind::OutcomeUnknown : cause.kind(), text, cause.code());
}

// Only the connection's address is kept, so the connection must outlive the recordset.
Recordset::Recordset(Connection& connection, std::string table)
    : connection_(&connection), table_(std::move(table)) {}

Recordset::Recordset(Recordset&&) noexcept = default;
Recordset& Recordset::operator=(Recordset&&) noexcept = default;
Recordset::~Recordset() = default;

int Recordset::columnIndex(const std::vector<Column>& columns, std::string_view name) {
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (equalsIgnoringCase(columns[i].name, name)) return static_cast<int>(i);
  return -1;
}

bool Recordset::isUpdatable() const {
  return std::any_of(columns_.begin(), columns_.end(), [](const Column& c) { return c.updatable; });
}

// --- position -----------------------------------------------------------------------------

void Recordset::checkNoPendingChange() const {
  // Pending values are laid over whichever row is current, so moving with a change pending would
  // show them on another row.
  if (pending_)
    throw Error(ErrorKind::Usage, "Write or cancel the pending change of the row before moving");
}

void Recordset::checkCurrent() const {
  if (isBof() || isEof()) throw Error(ErrorKind::Usage, "There is no current row");
}

void Recordset::moveFirst() {
  checkNoPendingChange();
  position_ = 0;
}

void Recordset::moveLast() {
  checkNoPendingChange();
  // The last row is not known until every row has arrived.
  finishReading();
  position_ = rows_.empty() ? 0 : static_cast<std::int64_t>(rows_.size()) - 1;
}

void Recordset::moveNext() {
  checkNoPendingChange();
  // Has the next row read in before stepping onto it: from position_ 4 it asks for index 5. The
  // position counts from 0.
  if (position_ >= 0) readUpTo(static_cast<std::size_t>(position_) + 1);
  if (!isEof()) ++position_;
}

void Recordset::movePrevious() {
  checkNoPendingChange();
  if (!isBof()) --position_;
}

std::size_t Recordset::recordNumber() const {
  return isBof() || isEof() ? 0 : static_cast<std::size_t>(position_) + 1;
}

void Recordset::setRecordNumber(std::size_t number) {
  checkNoPendingChange();
  // Number 0 is kept out because number - 1 would wrap round to a huge index. The range is checked
  // after reading, as rows_ may not have reached that row before; a refused number leaves the
  // position unchanged.
  if (number > 0) readUpTo(number - 1);
  if (number < 1 || number > rows_.size())
    throw Error(ErrorKind::Usage, "Record number " + std::to_string(number) + " is out of range");
  position_ = static_cast<std::int64_t>(number) - 1;
}

Bookmark Recordset::bookmark() const {
  checkCurrent();
  // bookmarks_ runs parallel to rows_: the same index means the same row in both.
  return bookmarks_[static_cast<std::size_t>(position_)];
}

void Recordset::moveToBookmark(Bookmark bookmark) {
  checkNoPendingChange();
  // A bookmark at or above nextBookmark_ has not been given out yet, but rows still to arrive may
  // receive it.
  if (bookmark >= nextBookmark_ && isReading()) finishReading();
  const std::optional<std::size_t> row = rowOfBookmark(bookmark);
  if (!row) throw Error(ErrorKind::Usage, "The bookmark names no row of this recordset");
  position_ = static_cast<std::int64_t>(*row);
}

// The index remembers where each row was; every insert or delete since moved a row by one
// place at most, so the row is found within that many places of where it was. The index is
// built again only after a few thousand such changes, which keeps a lookup after inserting or
// deleting a row about as cheap at ten million rows as at ten thousand.
std::optional<std::size_t> Recordset::rowOfBookmark(Bookmark bookmark) const {
  constexpr std::size_t kMaxDrift = 4096;
  if (!bookmarkIndexValid_ || bookmarkDrift_ > kMaxDrift) {
    // Bookmarks are numbers below nextBookmark_, so the index is a plain array with one entry for
    // each, and those whose row is gone keep kNoRow.
    bookmarkIndex_.assign(nextBookmark_, kNoRow);
    for (std::size_t i = 0; i < bookmarks_.size(); ++i)
      bookmarkIndex_[bookmarks_[i]] = static_cast<std::uint32_t>(i);
    bookmarkIndexValid_ = true;
    bookmarkDrift_ = 0;
  }
  // A row added while the index is valid must get an entry in it, or its bookmark is taken for
  // unknown here.
  if (bookmark >= bookmarkIndex_.size() || bookmarkIndex_[bookmark] == kNoRow) return std::nullopt;
  const std::size_t was = bookmarkIndex_[bookmark];
  for (std::size_t distance = 0; distance <= bookmarkDrift_; ++distance) {
    // If was is 10 and two rows before it were deleted, the row turns up at 8, at distance 2. When
    // distance exceeds was, the subtraction wraps to a huge number, which the size check below
    // rejects.
    for (const std::size_t index : {was + distance, was - distance}) {
      if (index < bookmarks_.size() && bookmarks_[index] == bookmark) {
        // Storing the place found lets the next lookup of this bookmark start from there.
        bookmarkIndex_[bookmark] = static_cast<std::uint32_t>(index);
        return index;
      }
    }
  }
  bookmarkIndexValid_ = false;  // never expected: a row moved further than the changes allow
  // This recurses once at most: the rebuilt index is exact, so the row is found at distance 0 or
  // reported as missing.
  return rowOfBookmark(bookmark);
}

// --- values -------------------------------------------------------------------------------

Recordset::Value Recordset::value(std::size_t column) const {
  if (column >= columns_.size()) throw Error(ErrorKind::Usage, "No such column");
  if (pending_) {
    // A changed column shows its pending value, which may itself be NULL. An unset column is NULL
    // in a new row but falls through to the stored value in an existing one, so only the latter
    // needs a current row.
    if (pending_->changed[column]) {
      return pending_->values[column];
    }
    if (pending_->isNew) return std::nullopt;
  }
  checkCurrent();
  return store_->value(rows_[static_cast<std::size_t>(position_)], column);
}

std::optional<std::int64_t> Recordset::intValue(std::size_t column) const {
  const Value text = value(column);
  if (!text) return std::nullopt;
  std::int64_t number = 0;
  auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), number);
  // The whole text must be a number: "12.5" or an empty text throws, where stopping early would
  // return a part of it. NULL has already returned nullopt.
  if (error != std::errc() || end != text->data() + text->size())
    throw Error(ErrorKind::Usage, "The value of " + columns_[column].name + " is not an integer");
  return number;
}

std::optional<double> Recordset::doubleValue(std::size_t column) const {
  const Value text = value(column);
  if (!text) return std::nullopt;
  double number = 0;
  auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), number);
  if (error != std::errc() || end != text->data() + text->size())
    throw Error(ErrorKind::Usage, "The value of " + columns_[column].name + " is not a number");
  return number;
}

// Reads the stored row whatever the position or pending change, and only among rows already read:
// it fetches none.
Recordset::Value Recordset::valueAt(std::size_t index, std::size_t column) const {
  if (index >= rows_.size() || column >= columns_.size())
    throw Error(ErrorKind::Usage, "No such row or column");
  return store_->value(rows_[index], column);
}

// --- changes ------------------------------------------------------------------------------

bool Recordset::isAdding() const {
  return pending_ && pending_->isNew;
}

void Recordset::addNew(std::size_t index) {
  finishReading();
  if (!isUpdatable()) throw Error(ErrorKind::Usage, "The rows cannot be changed");
  pending_ = std::make_unique<Pending>(columns_.size());
  pending_->isNew = true;
  // An index past the end means appending. The clamp relies on finishReading() above, without
  // which rows_.size() would not be final.
  pending_->insertAt = std::min(index, rows_.size());
}

void Recordset::setValue(std::size_t column, Value value) {
  if (column >= columns_.size()) throw Error(ErrorKind::Usage, "No such column");
  if (!pending_) {
    // Only the first change to an existing row needs a current row; after addNew() the pending
    // change is already there.
    checkCurrent();
    pending_ = std::make_unique<Pending>(columns_.size());
  }
  // Each column enters order once, at its first change; setting it again replaces only the value.
  if (!pending_->changed[column]) pending_->order.push_back(column);
  pending_->changed[column] = true;
  pending_->values.set(column, value);
}

void Recordset::cancelUpdate() {
  // addNew() leaves position_ alone, so dropping the change brings back the row that was current
  // before.
  pending_.reset();
}

void Recordset::setConcealed(std::size_t column, bool concealed) {
  // Grows on demand and does not consult columns_, so a column can be marked before the columns
  // are known.
  if (concealed_.size() <= column) concealed_.resize(column + 1, false);
  concealed_[column] = concealed;
}

// --- a lost connection --------------------------------------------------------------------

void Recordset::ensureOpen(const char* outcome, bool outcomeUnknown) {
  if (connection_->isOpen()) return;
  try {
    connection_->reconnect();
  } catch (const Error& login) {
    // The login's own failure becomes the cause, and outcomeUnknown carries over the doubt about a
    // write sent before the loss.
    throw lostConnection(login, false, outcomeUnknown, outcome);
  }
}

std::vector<std::size_t> Recordset::keyColumns() const {
  std::vector<std::size_t> keys;
  for (std::size_t i = 0; i < columns_.size(); ++i)
    if (columns_[i].primaryKey) keys.push_back(i);
  return keys;
}

bool Recordset::isDeletedElsewhere(std::size_t index) const {
  // Such rows are remembered by bookmark, since indexes shift when rows are inserted or removed.
  return index < rows_.size() && std::find(deletedElsewhere_.begin(), deletedElsewhere_.end(),
                                           bookmarks_[index]) != deletedElsewhere_.end();
}

void Recordset::forgetRow(std::size_t index) {
  if (index >= rows_.size()) return;
  // Everything that looks up bookmarks_[index] must come before the erasures below, after which
  // that place holds the next row's bookmark.
  std::erase(deletedElsewhere_, bookmarks_[index]);
  if (bookmarkIndexValid_) {
    bookmarkIndex_[bookmarks_[index]] = kNoRow;
    // The rows behind this one move up a place, so rowOfBookmark() must search one place further.
    // An invalid index needs no upkeep, being rebuilt at the next lookup.
    ++bookmarkDrift_;
  }
  // Both lists must lose the same index to stay parallel. position_ is not adjusted, so if it
  // named this row it now names the one that followed.
  rows_.erase(index);
  bookmarks_.erase(index);
}

}  // namespace userdesk::mysql
