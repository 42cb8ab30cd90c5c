// SPDX-License-Identifier: MIT
#pragma once

namespace userdesk::data {

// Process-wide set-up of the data-access library, run once by the application's initialise
// step before any connection exists. Returns whether it succeeded; a failure is not reported
// here: the first connection component then fails when it is created.
bool initialiseDataAccess();

// Releases what initialiseDataAccess() set up; called at the end, after every connection is
// gone, and only when initialiseDataAccess() succeeded.
void finaliseDataAccess();

}  // namespace userdesk::data
