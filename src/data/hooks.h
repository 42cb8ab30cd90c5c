// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

#include "data/login.h"

namespace userdesk::data {

class TADOTable;

// The data components report and ask through these hooks, which the application installs, so
// that nothing in the data layer depends on widgets.

// Shows the login dialog for a connect attempt: the credentials after OK, none when the user
// cancels. The password is the only holder of its buffer, which the caller overwrites once used
// (data/secret.h). The dialog shows componentName as the database.
using LoginPrompt = std::function<std::optional<LoginCredentials>(const QString& componentName,
                                                                  const QString& connectionString)>;
void setLoginPrompt(LoginPrompt prompt);
const LoginPrompt& loginPrompt();

// Reports an error that a component caught itself (a failed open while the window loads).
using ErrorReporter = std::function<void(const std::exception_ptr& error, QObject* sender)>;
void setErrorReporter(ErrorReporter reporter);
// Reports through the installed reporter; without one the error is rethrown.
void reportError(const std::exception_ptr& error, QObject* sender);
// Reports an error once the event being handled is over: for focus, timer and scroll bar
// handlers, and slices of work run from the event loop, which must settle their state and return
// before a modal error box opens. `settle` runs first, and only while the sender still exists;
// the error is reported either way.
void reportErrorLater(std::exception_ptr error, QObject* sender, std::function<void()> settle = {});

// Runs between two slices while an operation waits for the rest of a table's rows: keeps the
// window painted and the progress shown. Returns false when the user cancels the read.
using ReadWait = std::function<bool(TADOTable& table)>;
void setReadWait(ReadWait wait);
const ReadWait& readWait();

// Runs between the short steps of a wait on the server (a connect), so that the window stays
// painted: `what` says what the program waits for, an empty text that the wait has ended.
// Returns false when the user cancels the wait; the operation then fails as cancelled.
using ServerWait = std::function<bool(const QString& what)>;
void setServerWait(ServerWait wait);
const ServerWait& serverWait();

}  // namespace userdesk::data
