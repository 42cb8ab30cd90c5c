// SPDX-License-Identifier: MIT
#pragma once

namespace userdesk::data {

class TField;

enum class DataSetState { Inactive, Browse, Edit, Insert };

inline bool isEditing(DataSetState state) {
  return state == DataSetState::Edit || state == DataSetState::Insert;
}

// What a table tells its data sources, and they their data links.
enum class DataEvent {
  StateChanged,     // inactive, browse, edit or insert
  DataSetChanged,   // the rows shown changed: open, insert, post, cancel, delete, refresh
  DataSetScrolled,  // the current row moved
  FieldChanged,     // a field of the current row changed (the field comes with it)
  UpdateRecord,     // hand over pending input now
  CheckBrowseMode,  // a browse check is running
  RowsAdded,        // more rows of a running read arrived after the last one
};

// What comes with an event besides its kind.
struct DataEventInfo {
  // FieldChanged: the field that changed; nullptr for the whole row.
  TField* field = nullptr;
  // DataSetScrolled: how many rows the current row moved (negative: back).
  int distance = 0;
  // DataSetChanged: the controls place the current row in the middle of their rows.
  bool centreCurrent = false;
};

}  // namespace userdesk::data
