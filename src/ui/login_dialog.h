#pragma once

#include "data/text_codec.h"

#include <QDialog>

#include <optional>

class BevelPanel;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace userdesk::ui {

// The user name a connection string proposes: the text after the first "User ID=" (any letter
// case) up to the next ";", or to the end when no ";" follows; empty without "User ID=".
QString proposedUserName(QStringView connectionString);

// What the user typed into the login dialog, for one connect attempt only. The password is the
// edit's own text, never converted: the holder that uses it last wipes it (data/secret.h).
struct LoginCredentials {
  Text userName;
  QString password;
};

}  // namespace userdesk::ui

// The login dialog "Database Login" of every connect attempt: the database label shows the
// connection component's name, the user name is proposed from the connection string.
class TLoginDialog : public QDialog {
  Q_OBJECT

 public:
  TLoginDialog(const userdesk::Text& databaseName, const userdesk::Text& connectionString,
               QWidget* parent = nullptr);
  ~TLoginDialog() override;

  // Shows the dialog modally; the credentials after OK, none after Cancel. The edit boxes are
  // emptied before it returns and a password left with nobody else is overwritten, so the
  // dialog keeps no credentials.
  std::optional<userdesk::ui::LoginCredentials> execute();

  // Runs a dialog for one connect attempt.
  static std::optional<userdesk::ui::LoginCredentials> login(
      const userdesk::Text& databaseName, const userdesk::Text& connectionString);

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
