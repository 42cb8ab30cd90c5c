#include "data/data_access.h"

namespace userdesk::data {

// The client library needs no process-wide set-up yet; these become its init and end calls.
bool initialiseDataAccess() {
  return true;
}

void finaliseDataAccess() {}

}  // namespace userdesk::data
