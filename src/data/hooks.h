#pragma once

#include <QObject>
#include <QString>

#include <exception>
#include <functional>

namespace userdesk {

// The data components report and ask through these hooks, which the application installs, so
// that nothing in the data layer depends on widgets.

// Shows the login dialog for a connect attempt. Returns false when the user cancels; on OK
// fills userName and password. The dialog shows componentName as the database.
using LoginPrompt =
    std::function<bool(const QString& componentName, const QString& connectionString,
                       QString& userName, QString& password)>;
void setLoginPrompt(LoginPrompt prompt);
const LoginPrompt& loginPrompt();

// Reports an error that a component caught itself (a failed open while the window loads).
using ErrorReporter = std::function<void(const std::exception_ptr& error, QObject* sender)>;
void setErrorReporter(ErrorReporter reporter);
// Reports through the installed reporter; without one the error is rethrown.
void reportError(const std::exception_ptr& error, QObject* sender);

}  // namespace userdesk
