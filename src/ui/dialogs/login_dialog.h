// SPDX-License-Identifier: MIT
#pragma once

#include "data/login.h"
#include "data/text_codec.h"

#include <QDialog>

#include <optional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace userdesk::ui {

class BevelPanel;

// The login dialog "Database Login" of every connect attempt: the database label shows the
// connection component's name, the user name is proposed from the connection string
// (data::proposedUserName).
class TLoginDialog : public QDialog {
  Q_OBJECT

 public:
  TLoginDialog(const data::Text& databaseName, const data::Text& connectionString,
               QWidget* parent = nullptr);
  ~TLoginDialog() override;

  // Shows the dialog modally; the credentials after OK, none after Cancel. The edit boxes are
  // emptied before it returns and a password left with nobody else is overwritten, so the
  // dialog keeps no credentials.
  std::optional<data::LoginCredentials> execute();

  // Runs a dialog for one connect attempt.
  static std::optional<data::LoginCredentials> login(const data::Text& databaseName,
                                                     const data::Text& connectionString);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void fitDatabaseName();

  BevelPanel* panel_;
  QLabel* label3_;
  QLabel* databaseName_;
  QFrame* bevel_;
  BevelPanel* panel1_;
  QLabel* label1_;
  QLabel* label2_;
  QLineEdit* userName_;
  QLineEdit* password_;
  QPushButton* okButton_;
  QPushButton* cancelButton_;
};

}  // namespace userdesk::ui
