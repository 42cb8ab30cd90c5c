#pragma once

#include "data/login.h"
#include "data/text_codec.h"

#include <QDialog>

#include <optional>

class BevelPanel;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// The login dialog "Database Login" of every connect attempt: the database label shows the
// connection component's name, the user name is proposed from the connection string
// (userdesk::proposedUserName).
class TLoginDialog : public QDialog {
  Q_OBJECT

 public:
  TLoginDialog(const userdesk::Text& databaseName, const userdesk::Text& connectionString,
               QWidget* parent = nullptr);
  ~TLoginDialog() override;

  // Shows the dialog modally; the credentials after OK, none after Cancel. The edit boxes are
  // emptied before it returns and a password left with nobody else is overwritten, so the
  // dialog keeps no credentials.
  std::optional<userdesk::LoginCredentials> execute();

  // Runs a dialog for one connect attempt.
  static std::optional<userdesk::LoginCredentials> login(const userdesk::Text& databaseName,
                                                         const userdesk::Text& connectionString);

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
