// SPDX-License-Identifier: MIT
#include "data/mysql/connection.h"

#include <gtest/gtest.h>

#include "data/mysql/error.h"
#include "data/mysql/recordset.h"
#include "support/sql_client.h"
#include "support/test_server.h"

namespace userdesk::mysql {
namespace {

using test::SqlClient;
using test::TestServer;

// Opens connections to a live test server and checks which server, user and database they reach,
// and how a failed open is reported. Tests build their string with stringWith, whose replacements
// come last, so a key given again there, such as Location, has to win over the earlier one.
// connectError turns an open that must fail into an Error to inspect; sessionValue and whoAmI
// question a session that did open. The tests share one server and the desk_user account, which
// lives from suite setup to teardown.
std::string stringWith(const std::string& replacements) {
  return "Provider=MySqlProv.3.0;Data Source=test;Integrated Security=\"\";Password=\"\";"
         "User ID=root;Location=" +
         TestServer::socket() + ";Extended Properties=\"\";" + replacements;
}

// Expects the open to throw and hands the Error to the caller, after checking that the failed
// connection reports itself closed. If the open succeeds, the test is marked failed and a Usage
// error with no text is returned, so the caller's own checks still run.
Error connectError(Connection& connection, std::optional<std::string> user = std::nullopt,
                   std::optional<std::string> password = std::nullopt) {
  try {
    connection.open(std::move(user), std::move(password));
  } catch (const Error& error) {
    EXPECT_FALSE(connection.isOpen());
    return error;
  }
  ADD_FAILURE() << "connected";
  return Error(ErrorKind::Usage, "");
}

class ConnectionTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SqlClient admin("");
    // An account left behind by a run that ended before its teardown would make CREATE USER fail.
    admin.exec("DROP USER IF EXISTS 'desk_user'@'localhost'");
    admin.exec("CREATE USER 'desk_user'@'localhost' IDENTIFIED BY 'pa;ss\"word'");
    admin.exec("GRANT SELECT, CREATE TEMPORARY TABLES ON test.* TO 'desk_user'@'localhost'");
  }
  static void TearDownTestSuite() {
    SqlClient("").exec("DROP USER IF EXISTS 'desk_user'@'localhost'");
  }
};

// Asks the server itself about the session, through a one-row temporary table.
std::string sessionValue(Connection& connection, const std::string& expression) {
  // whoAmI runs the probe twice in one session, and a temporary table lasts as long as its
  // session, so the previous one has to go first.
  connection.execute("DROP TEMPORARY TABLE IF EXISTS session_probe");
  connection.execute("CREATE TEMPORARY TABLE session_probe AS SELECT " + expression + " AS v");
  Recordset rows = Recordset::openTable(connection, "session_probe");
  return std::string(rows.value(0).value_or(""));
}

// Which user and database a session really has.
std::pair<std::string, std::string> whoAmI(Connection& connection) {
  // Braces evaluate their elements from left to right, so the first probe is finished before the
  // second drops and recreates the table.
  return {sessionValue(connection, "CURRENT_USER()"), sessionValue(connection, "DATABASE()")};
}

TEST_F(ConnectionTest, OpensOverSocketAndTcp) {
  for (const std::string& location :
       {TestServer::socket(), "127.0.0.1:" + std::to_string(TestServer::port())}) {
    SCOPED_TRACE(location);
    Connection connection;
    connection.setConnectionString(stringWith("Location=" + location));
    connection.setConnectTimeout(0);
    connection.open();
    EXPECT_TRUE(connection.isOpen());
    EXPECT_EQ(whoAmI(connection).second, "test");
    connection.close();
    EXPECT_FALSE(connection.isOpen());
  }
}

TEST_F(ConnectionTest, CompressionIsOffForThisMachinesServerUnlessAskedFor) {
  const std::string tcp = "Location=127.0.0.1:" + std::to_string(TestServer::port());
  const struct {
    std::string replacements;
    const char* status;
  } cases[] = {
      {"", "OFF"},
      {tcp, "OFF"},
      {"Compression=on;" + tcp, "ON"},
      {"Compression=ON", "ON"},
      {"Compression=off", "OFF"},
      {"Compression=auto;" + tcp, "OFF"},  // this machine's server: not worth compressing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.replacements);
    Connection connection;
    connection.setConnectionString(stringWith(c.replacements));
    connection.open();
    // The server's own status variable is read, which shows what the session really uses and not
    // what the client asked for.
    EXPECT_EQ(sessionValue(connection,
                           "(SELECT VARIABLE_VALUE FROM information_schema.SESSION_STATUS "
                           "WHERE VARIABLE_NAME = 'COMPRESSION')"),
              c.status);
  }
}

TEST_F(ConnectionTest, ListedServersAreTriedInOrderUntilOneAnswers) {
  // A missing socket and a closed port are skipped; the server that answers takes the session.
  Connection connection;
  // Commas separate the servers. The first two fail without an answer, so a session here proves
  // that the list is walked on to the third.
  connection.setConnectionString(
      stringWith("Location=/nonexistent/mysqld.sock,127.0.0.1:1," + TestServer::socket()));
  connection.open();
  EXPECT_TRUE(connection.isOpen());
  EXPECT_EQ(whoAmI(connection).second, "test");

  // A refusal by a server that answered is final: the next one would refuse the same login.
  Connection refused;
  // The order matters: had the refusal been skipped, the missing socket would fail last and give a
  // Client error instead of Access denied.
  refused.setConnectionString(
      stringWith("Password=wrong;Location=" + TestServer::socket() + ",/nonexistent/mysqld.sock"));
  const Error error = connectError(refused);
  EXPECT_EQ(error.kind(), ErrorKind::Server);
  EXPECT_NE(std::string(error.what()).find("Access denied"), std::string::npos) << error.what();

  // When none answers, the last failure is reported.
  Connection none;
  none.setConnectionString(stringWith("Location=/nonexistent/a.sock,/nonexistent/b.sock"));
  const Error last = connectError(none);
  EXPECT_EQ(last.kind(), ErrorKind::Client);
  EXPECT_NE(std::string(last.what()).find("/nonexistent/b.sock"), std::string::npos) << last.what();
}

TEST_F(ConnectionTest, CallAndEventCredentialsReplaceThoseOfTheString) {
  Connection connection;
  // Three logins compete: the string's nobody, root from the open call and desk_user from the
  // handler. The handler must already see root with an empty password, and what it writes into the
  // event is what logs in.
  connection.setConnectionString(stringWith("User ID=nobody;Password=wrong"));
  std::vector<std::string> seen;
  connection.setConnectHandler([&](ConnectEvent& event) {
    seen.push_back(event.connectionString);
    EXPECT_EQ(event.userName, "root");
    EXPECT_EQ(event.password, "");
    event.userName = "desk_user";
    event.password = "pa;ss\"word";
  });
  connection.open("root", "");
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], connection.connectionString());
  EXPECT_EQ(whoAmI(connection).first, "desk_user@localhost");
}

TEST_F(ConnectionTest, ValuesThatTryToBreakOutStayValues) {
  // The password holds ";" and a quote; the quoted user name holds a whole other key.
  Connection connection;
  // Inside a quoted value a doubled quote stands for one, so this yields the password pa;ss"word
  // with its semicolon intact.
  connection.setConnectionString(stringWith("User ID=desk_user;Password=\"pa;ss\"\"word\""));
  connection.open();
  EXPECT_EQ(whoAmI(connection),
            std::make_pair(std::string("desk_user@localhost"), std::string("test")));

  Connection sneaky;
  // Read as two keys, this would log in as root to the database mysql. Read as one value, it is a
  // user name the server refuses, and the refusal quotes it whole.
  sneaky.setConnectionString(stringWith("User ID=\"root;Data Source=mysql\""));
  const Error error = connectError(sneaky);
  EXPECT_EQ(error.kind(), ErrorKind::Server);
  EXPECT_NE(std::string(error.what()).find("root;Data Source=mysql"), std::string::npos)
      << error.what();
}

// Every failure comes after the connect event: the login step runs before the string is used.
TEST_F(ConnectionTest, FailuresCarryAClearDescriptionAfterTheConnectEvent) {
  struct Case {
    const char* name;
    std::string replacements;
    ErrorKind kind;
    const char* fragment;
  };
  // The kinds tell how far the attempt got: Server when a server answered and refused, Client when
  // none was reached, Usage when the string itself was rejected.
  const Case cases[] = {
      {"wrong password", "Password=wrong", ErrorKind::Server, "Access denied for user 'root'"},
      {"unknown database", "Data Source=no_such_db", ErrorKind::Server,
       "Unknown database 'no_such_db'"},
      {"missing socket", "Location=/nonexistent/mysqld.sock", ErrorKind::Client,
       "/nonexistent/mysqld.sock"},
      {"other provider", "Provider=SQLOLEDB", ErrorKind::Usage,
       "Provider \"SQLOLEDB\" is not supported"},
      {"integrated security", "Integrated Security=SSPI", ErrorKind::Usage,
       "Integrated Security is not supported"},
      {"bad port", "Location=127.0.0.1:http", ErrorKind::Usage, "invalid port"},
      {"empty port", "Location=localhost:", ErrorKind::Usage, "has an empty port"},
      {"port without host", "Location=:3306", ErrorKind::Usage, "names no host"},
      {"empty brackets and port", "Location=[]:3306", ErrorKind::Usage, "names no host"},
      {"empty brackets", "Location=[]", ErrorKind::Usage, "names no host"},
      {"bad compression", "Compression=fast", ErrorKind::Usage,
       "Compression \"fast\" is not one of \"off\", \"on\" or \"auto\""},
      {"unreadable string", "Extended Properties=\"open", ErrorKind::Usage, "no closing quote"},
      {"empty server in a list", "Location=localhost,,localhost", ErrorKind::Usage,
       "has an empty server"},
      {"trailing comma", "Location=localhost,", ErrorKind::Usage, "has an empty server"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Connection connection;
    connection.setConnectionString(stringWith(c.replacements));
    // A count, not a flag, shows that the handler runs exactly once, even for a string that cannot
    // be parsed.
    int events = 0;
    connection.setConnectHandler([&events](ConnectEvent&) { ++events; });
    const Error error = connectError(connection);
    EXPECT_EQ(events, 1);
    EXPECT_EQ(error.kind(), c.kind);
    EXPECT_NE(std::string(error.what()).find(c.fragment), std::string::npos) << error.what();
  }
}

TEST_F(ConnectionTest, PortMeansTcpEvenToLocalhost) {
  Connection connection;
  // The MySQL client library by itself takes the name localhost to mean the socket, so a port
  // given with it has to force TCP.
  connection.setConnectionString(
      stringWith("Location=localhost:" + std::to_string(TestServer::port())));
  connection.open();
  // A session over TCP shows its client's address and port; one over the socket "localhost".
  const std::string host = sessionValue(
      connection, "(SELECT HOST FROM information_schema.PROCESSLIST WHERE ID = CONNECTION_ID())");
  EXPECT_NE(host.find(':'), std::string::npos) << host;

  // If the port were ignored and the socket used, this open would succeed and connectError would
  // mark the test failed.
  Connection wrongPort;
  wrongPort.setConnectionString(stringWith("Location=localhost:1"));
  EXPECT_EQ(connectError(wrongPort).kind(), ErrorKind::Client);
}

TEST_F(ConnectionTest, CredentialsHoldingNulAreRefusedNotCut) {
  using namespace std::string_literals;
  // The s suffix keeps the full length; a plain literal would end at the first NUL. Cut there,
  // both pairs would become root with an empty password, the login that works elsewhere in these
  // tests, so cutting would show as a successful open.
  const std::pair<std::string, std::string> credentials[] = {
      {"root\0trailing"s, ""s},
      {"root"s, "\0"s},
  };
  for (const auto& [user, password] : credentials) {
    Connection connection;
    connection.setConnectionString(stringWith(""));
    const Error error = connectError(connection, user, password);
    EXPECT_EQ(error.kind(), ErrorKind::Usage);
    EXPECT_NE(std::string(error.what()).find("NUL"), std::string::npos) << error.what();
  }
}

TEST_F(ConnectionTest, StrictModeRefusesCutOrClampedValuesOnALenientServer) {
  SqlClient admin("");
  const std::string serverMode = admin.scalar("SELECT @@GLOBAL.sql_mode").value_or("");
  // A new session copies the global mode when it connects, so the lenient mode has to be in place
  // before the open.
  admin.exec("SET GLOBAL sql_mode = ''");
  Connection connection;
  connection.setConnectionString(stringWith(""));
  try {
    connection.open();
  } catch (...) {
    // A failed open must not leave the shared server lenient for the other tests.
    admin.exec("SET GLOBAL sql_mode = '" + serverMode + "'");
    throw;
  }
  // The global value can go back at once, as the open session keeps its own mode.
  admin.exec("SET GLOBAL sql_mode = '" + serverMode + "'");

  connection.execute("CREATE TEMPORARY TABLE narrow (t VARCHAR(5), n TINYINT)");
  // Eight characters do not fit VARCHAR(5), and 1000 is above TINYINT's 127. A lenient session
  // would store abcde and 127 with a warning, so both statements have to fail and leave no row.
  for (const char* statement :
       {"INSERT INTO narrow (t) VALUES ('abcdefgh')", "INSERT INTO narrow (n) VALUES (1000)"}) {
    SCOPED_TRACE(statement);
    try {
      connection.execute(statement);
      ADD_FAILURE() << "stored";
    } catch (const Error& error) {
      EXPECT_EQ(error.kind(), ErrorKind::Server);
    }
  }
  EXPECT_EQ(sessionValue(connection, "(SELECT COUNT(*) FROM narrow)"), "0");
}

TEST_F(ConnectionTest, ProviderKeyIsMatchedWithoutRegardToCase) {
  Connection connection;
  connection.setConnectionString(stringWith("Provider=mysqlprov.3.0"));
  connection.open();
  EXPECT_TRUE(connection.isOpen());
}

TEST_F(ConnectionTest, CancelFromTheConnectEventFailsWithoutConnecting) {
  Connection connection;
  connection.setConnectionString(stringWith(""));
  connection.setConnectHandler([](ConnectEvent& event) { event.cancel = true; });
  const Error error = connectError(connection);
  EXPECT_EQ(error.kind(), ErrorKind::Cancelled);
  EXPECT_STREQ(error.what(), "The connection attempt was cancelled");
}

TEST_F(ConnectionTest, KilledSessionFailsClearlyAndReportsClosed) {
  Connection connection;
  connection.setConnectionString(stringWith(""));
  connection.open();
  // The session gives its own id and a second client kills it, so the connection can learn of the
  // loss only at its next statement.
  SqlClient("").exec("KILL " + sessionValue(connection, "CONNECTION_ID()"));
  try {
    connection.execute("SELECT 1");
    FAIL() << "the killed session still answered";
  } catch (const Error& error) {
    EXPECT_EQ(error.kind(), ErrorKind::Client);
    EXPECT_FALSE(std::string(error.what()).empty());
  }
  // Nobody called close; the failed statement alone has to make the connection report itself
  // closed.
  EXPECT_FALSE(connection.isOpen());
  connection.open();  // a lost session is replaced by a new one
  EXPECT_TRUE(connection.isOpen());
}

}  // namespace
}  // namespace userdesk::mysql
