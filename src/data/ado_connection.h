// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QTimer>

#include <exception>
#include <memory>
#include <vector>

#include "data/component.h"

namespace userdesk::mysql {
class Connection;
}  // namespace userdesk::mysql

namespace userdesk::data {

class TADOTable;

// The database connection of a window: in its loaded step takes the configured connection
// string and opens when Connected is declared; runs the login step at every connect attempt,
// and closes when destroyed.
class TADOConnection : public TComponent {
  Q_OBJECT
  Q_PROPERTY(QString ConnectionString READ connectionString WRITE setConnectionString)
  Q_PROPERTY(int ConnectionTimeout READ connectionTimeout WRITE setConnectionTimeout)
  Q_PROPERTY(int CommandTimeout READ commandTimeout WRITE setCommandTimeout)
  Q_PROPERTY(QString Mode READ mode WRITE setMode)
  Q_PROPERTY(QString Provider READ provider WRITE setProvider)
  Q_PROPERTY(bool Connected READ isConnected WRITE setConnected)
  Q_PROPERTY(bool LoginPrompt READ loginPrompt WRITE setLoginPrompt)
  Q_PROPERTY(bool KeepConnection READ keepConnection WRITE setKeepConnection)

 public:
  // The connection string in force when the configuration names none.
  static const QString kDefaultConnectionString;

  explicit TADOConnection(QObject* owner = nullptr);
  ~TADOConnection() override;

  QString connectionString() const;
  void setConnectionString(const QString& text);
  int connectionTimeout() const;
  void setConnectionTimeout(int seconds);
  // Seconds any one statement may take (30 unless set; 0: no limit), from the next connect on.
  int commandTimeout() const;
  void setCommandTimeout(int seconds);
  // Read and write is the only mode the data-access layer offers; "cmReadWrite" or "cmUnknown".
  QString mode() const { return mode_; }
  void setMode(const QString& mode);
  QString provider() const;
  void setProvider(const QString& provider);
  bool loginPrompt() const { return loginPrompt_; }
  void setLoginPrompt(bool on) { loginPrompt_ = on; }
  bool keepConnection() const { return keepConnection_; }
  void setKeepConnection(bool on) { keepConnection_ = on; }

  // While loading: only records the declared value. Afterwards opens or closes.
  bool isConnected() const;
  void setConnected(bool on);

  // Runs a connect attempt (with the login step) unless already open. Throws EOleException,
  // or the configuration's error, before any login, when the configuration could not be used.
  void open();
  void close();

  void loaded() override;

  void registerClient(TADOTable* table);
  void unregisterClient(TADOTable* table);

  mysql::Connection& handle() { return *connection_; }

  // The rest of a read given up before its end is skipped a slice at a time from the event
  // loop, so the window stays live; what needs the connection meanwhile skips the rest first.
  void skipUnreadRowsInBackground();
  bool hasUnreadRows() const;

 private:
  void skipUnreadSlice();

  std::unique_ptr<mysql::Connection> connection_;
  QString mode_ = QStringLiteral("cmUnknown");
  bool loginPrompt_ = true;
  bool keepConnection_ = true;
  // Set in the loaded step when the configured connection string cannot be read: every connect
  // attempt fails with it rather than fall back to another server.
  std::exception_ptr configurationError_;
  std::vector<TADOTable*> clients_;
  QTimer skipTimer_;
};

}  // namespace userdesk::data
