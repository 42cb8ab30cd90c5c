// SPDX-License-Identifier: MIT
#include "data/ado_connection.h"

#include <algorithm>

#include "data/ado_table.h"
#include "data/call_data_access.h"
#include "data/configuration.h"
#include "data/hooks.h"
#include "data/mysql/connection.h"
#include "data/observers.h"
#include "data/secret.h"

namespace userdesk::data {

const QString TADOConnection::kDefaultConnectionString = QStringLiteral(
    "Provider=MySqlProv.3.0;Data Source=test;Integrated Security=\"\";Password=\"\";"
    "User ID=root;Location=localhost;Extended Properties=\"\"");

TADOConnection::TADOConnection(QObject* owner)
    : TComponent(owner), connection_(std::make_unique<mysql::Connection>()) {
  // Connects wait on the server through the program's wait, which keeps the windows live and
  // lets the user cancel.
  connection_->setWaitHook([](const std::string& what) {
    // With no wait installed, the hook answers true.
    const ServerWait& wait = serverWait();
    return !wait || wait(QString::fromStdString(what));
  });
  // An interval of zero fires on each pass of the event loop, so the timer is started only when
  // there are unread rows to skip.
  skipTimer_.setInterval(0);
  connect(&skipTimer_, &QTimer::timeout, this, &TADOConnection::skipUnreadSlice);
}

TADOConnection::~TADOConnection() {
  // setConnection(nullptr) leads back to unregisterClient(), which erases from clients_, so the
  // loop walks a copy.
  for (TADOTable* table : std::vector<TADOTable*>(clients_)) table->setConnection(nullptr);
  close();
}

QString TADOConnection::connectionString() const {
  return QString::fromStdString(connection_->connectionString());
}

void TADOConnection::setConnectionString(const QString& text) {
  connection_->setConnectionString(text.toStdString());
}

int TADOConnection::connectionTimeout() const {
  return connection_->connectTimeout();
}

void TADOConnection::setConnectionTimeout(int seconds) {
  connection_->setConnectTimeout(seconds);
}

int TADOConnection::commandTimeout() const {
  return connection_->commandTimeout();
}

void TADOConnection::setCommandTimeout(int seconds) {
  connection_->setCommandTimeout(seconds);
}

void TADOConnection::setMode(const QString& mode) {
  mode_ = mode;
}

QString TADOConnection::provider() const {
  return QString::fromStdString(connection_->provider());
}

void TADOConnection::setProvider(const QString& provider) {
  connection_->setProvider(provider.toStdString());
}

bool TADOConnection::isConnected() const {
  return isLoading() ? streamedActive() : connection_->isOpen();
}

void TADOConnection::setConnected(bool on) {
  // While loading, the connection string may still be replaced, so nothing is opened here;
  // loaded() acts on the recorded value once the configuration has been applied.
  if (isLoading()) {
    setStreamedActive(on);
    return;
  }
  if (on)
    open();
  else
    close();
}

void TADOConnection::open() {
  if (connection_->isOpen()) return;
  endLoading();
  if (configurationError_) std::rethrow_exception(configurationError_);
  // The handler reads loginPrompt_ when a connect attempt runs, not when it is set here. With the
  // prompt switched off, or no prompt hook installed, it leaves the event as it came.
  connection_->setConnectHandler([this](mysql::ConnectEvent& event) {
    if (!loginPrompt_ || !data::loginPrompt()) return;
    std::optional<LoginCredentials> credentials =
        data::loginPrompt()(objectName(), QString::fromStdString(event.connectionString));
    // An empty result cancels the attempt. Otherwise the user name and password go into the event
    // as UTF-8, and the user name held here is wiped.
    if (!credentials) {
      event.cancel = true;
      return;
    }
    event.userName = textToUtf8(credentials->userName);
    event.password = takeUtf8Secret(credentials->password);
    wipe(credentials->userName);
  });
  callDataAccess([this] { connection_->open(); });
}

void TADOConnection::close() {
  // The timer stops first, so that no further slice runs against a closed connection.
  skipTimer_.stop();
  connection_->close();
}

void TADOConnection::skipUnreadRowsInBackground() {
  if (connection_->hasUnreadRows()) skipTimer_.start();
}

bool TADOConnection::hasUnreadRows() const {
  return connection_->hasUnreadRows();
}

void TADOConnection::skipUnreadSlice() {
  // Each tick passes the same duration that a table uses for one slice of its own reading; a true
  // result ends the skipping.
  if (connection_->skipUnreadRows(TADOTable::readSliceDuration())) skipTimer_.stop();
}

void TADOConnection::loaded() {
  // The configuration may name another connection string than the one the window stores.
  try {
    setConnectionString(configuredConnectionString(connectionString()));
  } catch (...) {
    // The error is kept rather than thrown, so the loaded step goes on. With Connected declared,
    // the open() below rethrows it and it is reported; otherwise it surfaces at the first later
    // open() of the closed connection.
    configurationError_ = std::current_exception();
  }
  const bool connect = streamedActive();
  endLoading();
  if (!connect) return;
  try {
    open();
  } catch (...) {
    reportError(std::current_exception(), this);
  }
}

void TADOConnection::registerClient(TADOTable* table) {
  addOnce(clients_, table);
}

void TADOConnection::unregisterClient(TADOTable* table) {
  std::erase(clients_, table);
}

}  // namespace userdesk::data
