#pragma once

#include "data/field_data_link.h"

namespace userdesk::ui {

// Leaves the link's data source without telling the control, which is being destroyed and must
// not be called back half destroyed.
inline void detachLink(TFieldDataLink& link) {
  link.onDataChange = nullptr;
  link.onEditingChange = nullptr;
  link.onUpdateData = nullptr;
  link.onActiveChange = nullptr;
  link.setDataSource(nullptr);
}

}  // namespace userdesk::ui
