// SPDX-License-Identifier: MIT
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/mysql/connection.h"
#include "data/mysql/error.h"
#include "data/mysql/recordset.h"
#include "data/mysql/session.h"
#include "support/sql_client.h"
#include "support/stopped_server.h"
#include "support/test_server.h"
#include "support/users_schema.h"

namespace userdesk::mysql {
namespace {

using test::TestServer;

// A server that takes the TCP connection and never says a word: the system completes the
// connection in the listener's backlog, and nobody ever accepts it.
class SilentServer {
 public:
  SilentServer() : listener_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length);
    ::listen(listener_, 4);
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~SilentServer() { ::close(listener_); }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;

  int port() const { return port_; }

 private:
  int listener_;
  int port_ = 0;
};

std::string stringFor(const std::string& location, const std::string& extended = "") {
  return "Provider=MySqlProv.3.0;Data Source=test;Integrated Security=\"\";Password=\"\";"
         "User ID=root;Location=" +
         location + ";Extended Properties=\"" + extended + "\"";
}

// A connect to a server that never answers, with no time limit, waits in short steps that
// each hand back to the caller, saying what it waits for; the caller's cancel ends it as a
// failed connect that says it was cancelled.
TEST(ConnectionWait, ConnectToASilentServerWaitsInStepsAndCanBeCancelled) {
  const SilentServer server;
  Connection connection;
  connection.setConnectionString(stringFor("127.0.0.1:" + std::to_string(server.port())));
  connection.setConnectTimeout(0);
  std::vector<std::string> steps;
  connection.setWaitHook([&steps](const std::string& what) {
    steps.push_back(what);
    return steps.size() < 10;
  });
  try {
    connection.open();
    ADD_FAILURE() << "connected";
  } catch (const Error& error) {
    EXPECT_EQ(error.kind(), ErrorKind::Cancelled);
    EXPECT_STREQ(error.what(), "The connection attempt was cancelled");
  }
  EXPECT_FALSE(connection.isOpen());
  ASSERT_EQ(steps.size(), 11u);
  EXPECT_EQ(steps.front(),
            "Connecting to 127.0.0.1:" + std::to_string(server.port()) + "\xE2\x80\xA6");
  EXPECT_EQ(steps.back(), "");
}

// Over the socket, over TCP and over TLS the same connect goes through, and the session then
// serves statements as any other; the wait is ended for the caller either way.
TEST(ConnectionWait, ConnectThroughTheWaitServesStatementsAfterwards) {
  const std::string tcp = "127.0.0.1:" + std::to_string(TestServer::port());
  const std::string ca =
      (std::filesystem::path(TestServer::socket()).parent_path() / "tls" / "ca.pem").string();
  const struct {
    std::string location;
    std::string extended;
    bool encrypted;
  } cases[] = {
      {TestServer::socket(), "", false},
      {tcp, "", false},
      {tcp, "TLS=Verify Full;TLS CA=" + ca, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.location + " " + c.extended);
    Connection connection;
    connection.setConnectionString(stringFor(c.location, c.extended));
    std::vector<std::string> steps;
    connection.setWaitHook([&steps](const std::string& what) {
      steps.push_back(what);
      return true;
    });
    connection.open();
    EXPECT_TRUE(connection.isOpen());
    EXPECT_EQ(connection.execute("DO 1"), 0u);
    EXPECT_EQ(connection.session().isEncrypted(), c.encrypted);
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.back(), "");
    connection.close();
  }
}

// A write that waits for a row another session holds waits in steps too, saying so. Cancelled,
// it closes the session and leaves its outcome to the next try, which stores the change once,
// whatever the server did with the statement it had been sent.
TEST(ConnectionWait, CancelledWriteIsCheckedAtTheNextTryAndStoredOnce) {
  test::ScratchDatabase db("userdesk_connection_wait");
  db.sql().exec(test::usersTableDdl());
  db.sql().exec("INSERT INTO users VALUES (1, 'A1', 'Ann', 'pw1', 1, 1)");
  Connection connection;
  connection.setConnectionString(db.connectionString());
  bool cancelling = false;
  int steps = 0;
  std::vector<std::string> texts;
  connection.setWaitHook([&](const std::string& what) {
    if (what.empty()) return true;
    texts.push_back(what);
    return !(cancelling && ++steps >= 5);
  });
  connection.open();
  Recordset rows = Recordset::openTable(connection, "users");

  test::SqlClient holder(db.name());
  holder.exec("BEGIN");
  holder.rows("SELECT * FROM users WHERE id = 1 FOR UPDATE");
  rows.setValue(2, "mine");
  cancelling = true;
  try {
    rows.update();
    ADD_FAILURE() << "stored";
  } catch (const Error& error) {
    EXPECT_EQ(error.kind(), ErrorKind::OutcomeUnknown);
    EXPECT_STREQ(error.what(),
                 "Storing the row was cancelled before the server answered; whether it was "
                 "stored will be checked at the next try");
  }
  EXPECT_EQ(steps, 5);
  EXPECT_EQ(texts.back(), "Storing the row\xE2\x80\xA6");
  EXPECT_FALSE(connection.isOpen());
  EXPECT_EQ(rows.value(2), "mine");
  EXPECT_EQ(db.sql().scalar("SELECT name FROM users WHERE id = 1"), "Ann");

  cancelling = false;
  holder.exec("ROLLBACK");
  rows.update(PriorAttempt::OutcomeUnknown);
  EXPECT_TRUE(connection.isOpen());
  EXPECT_EQ(db.sql().scalar("SELECT COUNT(*) FROM users"), "1");
  EXPECT_EQ(db.sql().scalar("SELECT name FROM users WHERE id = 1"), "mine");
  EXPECT_EQ(rows.value(2), "mine");
}

using test::StoppedServer;

// A server that stops answering during a post: the write waits in steps and is cancelled
// without a new login. The statement went with its preparation, so the server may still run
// it when it wakes: the next post, once the server answers again, logs in again, checks, and
// stores the change once.
TEST(ConnectionWait, WriteToAStoppedServerIsCancelledAndStoredOnceLater) {
  test::ScratchDatabase db("userdesk_connection_wait_stopped");
  db.sql().exec(test::usersTableDdl());
  db.sql().exec("INSERT INTO users VALUES (1, 'A1', 'Ann', 'pw1', 1, 1)");
  Connection connection;
  connection.setConnectionString(db.connectionString());
  int logins = 0;
  connection.setConnectHandler([&logins](ConnectEvent&) { ++logins; });
  bool cancelling = false;
  int steps = 0;
  connection.setWaitHook(
      [&](const std::string& what) { return what.empty() || !(cancelling && ++steps >= 5); });
  connection.open();
  Recordset rows = Recordset::openTable(connection, "users");
  rows.setValue(2, "mine");
  {
    StoppedServer stopped;
    cancelling = true;
    try {
      rows.update();
      ADD_FAILURE() << "stored";
    } catch (const Error& error) {
      EXPECT_EQ(error.kind(), ErrorKind::OutcomeUnknown);
      EXPECT_STREQ(error.what(),
                   "Storing the row was cancelled before the server answered; whether it was "
                   "stored will be checked at the next try");
    }
    EXPECT_EQ(steps, 5);
    EXPECT_FALSE(connection.isOpen());
    EXPECT_EQ(logins, 1);
  }
  cancelling = false;
  rows.update(PriorAttempt::OutcomeUnknown);
  EXPECT_EQ(logins, 2);
  EXPECT_EQ(db.sql().scalar("SELECT COUNT(*) FROM users"), "1");
  EXPECT_EQ(db.sql().scalar("SELECT name FROM users WHERE id = 1"), "mine");
}

// Opening a table on a server that stopped answering waits in steps and can be cancelled
// without a new login; once the server answers again, the open logs in again and reads.
TEST(ConnectionWait, OpenOnAStoppedServerIsCancelledAndWorksLater) {
  test::ScratchDatabase db("userdesk_connection_wait_open");
  db.sql().exec(test::usersTableDdl());
  db.sql().exec("INSERT INTO users VALUES (1, 'A1', 'Ann', 'pw1', 1, 1)");
  Connection connection;
  connection.setConnectionString(db.connectionString());
  int logins = 0;
  connection.setConnectHandler([&logins](ConnectEvent&) { ++logins; });
  bool cancelling = false;
  std::string waitedFor;
  connection.setWaitHook([&](const std::string& what) {
    if (what.empty()) return true;
    waitedFor = what;
    return !cancelling;
  });
  connection.open();
  {
    StoppedServer stopped;
    cancelling = true;
    try {
      Recordset::openTable(connection, "users");
      ADD_FAILURE() << "opened";
    } catch (const Error& error) {
      EXPECT_EQ(error.kind(), ErrorKind::Cancelled);
    }
    EXPECT_EQ(waitedFor, "Reading the table\xE2\x80\xA6");
    EXPECT_FALSE(connection.isOpen());
    EXPECT_EQ(logins, 1);
  }
  cancelling = false;
  Recordset rows = Recordset::openTable(connection, "users");
  rows.moveLast();
  EXPECT_EQ(rows.recordCount(), 1u);
  EXPECT_EQ(logins, 2);
}

}  // namespace
}  // namespace userdesk::mysql
