// SPDX-License-Identifier: MIT
#include <errmsg.h>
#include <gtest/gtest.h>
#include <mysqld_error.h>

#include <string>

#include "client_faults.h"
#include "data/mysql/error.h"
#include "recordset_fixture.h"

namespace userdesk::mysql {
namespace {

using test::ClientFault;
using test::FailingCall;

// The texts do double duty: each is handed to the injected fault and then looked for in the error
// the caller gets, so a match shows the library's own text was passed on.
constexpr const char* kOutOfMemory = "MySQL client ran out of memory";
constexpr const char* kInterrupted = "Query execution was interrupted";
constexpr const char* kLost = "Lost connection to server during query";

// Failures of the client library that a real server cannot be made to cause on demand: each
// must end in a clear error with nothing lost or half-applied, and the next try must work.
class ClientFailureTest : public RecordsetTest {
 protected:
  ClientFailureTest() : RecordsetTest("userdesk_client_failure") {
    // The handler captures this fixture and counts each login the connection asks for, which lets
    // a test tell a new session from a reused one.
    connection.setConnectHandler([this](ConnectEvent&) { ++logins; });
  }

  // Neither row is named 'Zed', the value the write test stores, so a later count of that name
  // finds only the write under test. Deleting first lets each case insert the same ids again.
  void resetUsers() {
    db.sql().exec("DELETE FROM users");
    db.sql().exec(
        "INSERT INTO users VALUES (1, 'A1', 'Ann', 'pw1', 1, 1), (2, 'A2', 'Bob', 'pw2', 0, 0)");
  }

  int logins = 0;
};

TEST_F(ClientFailureTest, AFailedConnectLeavesTheConnectionClosedAndTheNextOpenWorks) {
  struct Case {
    const char* name;
    FailingCall call;
    // Which call of that kind fails, counted from 1. The option cases depend on the order in which
    // the connection sets its options: the character set comes first and the restricted
    // authentication third, so a new option between them shifts the expected message.
    int nth;
    const char* expected;
  };
  const Case cases[] = {
      {"no handle", FailingCall::Init, 1, "Out of memory while preparing the connection"},
      {"first option", FailingCall::Option, 1,
       "The client library refused the connection option character set: "
       "MySQL client ran out of memory"},
      {"option of the transport security", FailingCall::Option, 3,
       "The client library refused the connection option restricted authentication: "
       "MySQL client ran out of memory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, the session left open by the previous case would still be there and the faulty
    // connect would not be exercised.
    connection.close();
    {
      // The fault lives only as long as this block, so the open after it runs against the normal
      // library.
      const ClientFault fault(c.call, c.nth, CR_OUT_OF_MEMORY, kOutOfMemory);
      try {
        connection.open();
        ADD_FAILURE() << "the connection opened";
      } catch (const Error& error) {
        EXPECT_EQ(error.what(), std::string(c.expected));
        EXPECT_EQ(error.kind(), ErrorKind::Client);
      }
      EXPECT_TRUE(fault.hasFired());
      EXPECT_FALSE(connection.isOpen());
    }
    connection.open();
    // A query over the new session shows it is usable, not just marked open. This test adds no
    // users, hence 0 rows.
    EXPECT_EQ(open().recordCount(), 0u);
  }
}

// A write that fails is refused whole (the change stays pending), or recovered from (a new
// session, written once), or stands with its read back failed; never half-applied.
TEST_F(ClientFailureTest, AFailedWriteIsRefusedWholeOrStoredOnce) {
  enum class Write { Update, Insert };
  // Refused keeps the change pending, to be posted again; Recovered has already written it over a
  // new session; NotReadBack has written it too, and only the read after the write failed, so
  // posting again would be wrong.
  enum class Outcome { Refused, Recovered, NotReadBack };
  struct Case {
    const char* name;
    Write write;
    FailingCall call;
    unsigned code;
    const char* text;
    Outcome outcome;
  };
  // The prepare and execute cases fail the same call and differ in the code: a CR_ code is raised
  // by the client library, an ER_ code is one the server reports.
  const Case cases[] = {
      {"update, prepare", Write::Update, FailingCall::ExecuteDirect, CR_OUT_OF_MEMORY, kOutOfMemory,
       Outcome::Refused},
      {"update, bind", Write::Update, FailingCall::BindParam, CR_OUT_OF_MEMORY, kOutOfMemory,
       Outcome::Refused},
      {"update, execute", Write::Update, FailingCall::ExecuteDirect, ER_QUERY_INTERRUPTED,
       kInterrupted, Outcome::Refused},
      {"insert, prepare", Write::Insert, FailingCall::ExecuteDirect, CR_OUT_OF_MEMORY, kOutOfMemory,
       Outcome::Refused},
      {"insert, execute", Write::Insert, FailingCall::ExecuteDirect, ER_QUERY_INTERRUPTED,
       kInterrupted, Outcome::Refused},
      {"update, connection lost in execute", Write::Update, FailingCall::ExecuteDirect,
       CR_SERVER_LOST, kLost, Outcome::Recovered},
      {"update, read back breaks", Write::Update, FailingCall::StatementFetch, ER_QUERY_INTERRUPTED,
       kInterrupted, Outcome::NotReadBack},
      {"insert, read back breaks", Write::Insert, FailingCall::StatementFetch, ER_QUERY_INTERRUPTED,
       kInterrupted, Outcome::NotReadBack},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    resetUsers();
    logins = 0;
    if (!connection.isOpen()) connection.reconnect();
    Recordset rows = open();
    if (c.write == Write::Insert) {
      rows.addNew();
      rows.setValue(1, "A3");
    }
    rows.setValue(2, "Zed");
    // Taken with the change already pending, so a refused update must leave exactly this state
    // behind.
    const auto before = stored();
    const std::size_t count = rows.recordCount();
    {
      const ClientFault fault(c.call, 1, c.code, c.text);
      if (c.outcome == Outcome::Recovered) {
        rows.update();
        EXPECT_EQ(logins, 1);  // the login ran again for the new session
      } else {
        try {
          rows.update();
          ADD_FAILURE() << "the write was reported done";
        } catch (const Error& error) {
          EXPECT_NE(std::string(error.what()).find(c.text), std::string::npos) << error.what();
          // Holds both ways: a refused write must not claim that the row was stored, and a stored
          // one must say so.
          EXPECT_EQ(error.kind() == ErrorKind::NotReadBack, c.outcome == Outcome::NotReadBack);
        }
        EXPECT_EQ(rows.hasPendingChange(), c.outcome == Outcome::Refused);
        if (c.outcome == Outcome::Refused) {
          EXPECT_EQ(stored(), before);
          EXPECT_EQ(rows.recordCount(), count);
        }
        EXPECT_EQ(*rows.value(2), "Zed");
        EXPECT_TRUE(connection.isOpen());
      }
      EXPECT_TRUE(fault.hasFired());
    }
    // Only a refused change is still pending here; this second try runs without the fault and must
    // succeed.
    if (rows.hasPendingChange()) rows.update();
    const std::size_t expectedRows = c.write == Write::Insert ? 3 : 2;
    // The comparison yields 1 or 0 per row, so the sum counts the rows named 'Zed': 2 would mean
    // the write was done twice. An insert ends with 2 + 1 = 3 rows, an update with 2.
    EXPECT_EQ(db.sql().rows("SELECT COUNT(*), SUM(name = 'Zed') FROM users"),
              (std::vector<SqlRow>{row({std::to_string(expectedRows), "1"})}));
    EXPECT_EQ(rows.recordCount(), expectedRows);
    EXPECT_EQ(*rows.value(2), "Zed");
  }
}

TEST_F(ClientFailureTest, AReadThatFailsMidwayKeepsTheRowsReadAndARequeryReadsThemAll) {
  db.sql().exec("CREATE TABLE many (id INT PRIMARY KEY, label VARCHAR(20))");
  // The recursion below takes about 3000 steps; a server with a lower limit would end it early and
  // leave the table short.
  db.sql().exec("SET SESSION max_recursive_iterations = 10000");
  db.sql().exec(
      "INSERT INTO many SELECT n, CONCAT('row ', n) FROM (WITH RECURSIVE s(n) AS (SELECT 1 UNION "
      "ALL SELECT n + 1 FROM s WHERE n < 3000) SELECT n FROM s) numbers");
  struct Case {
    const char* name;
    unsigned code;
    const char* text;
    bool lost;
  };
  const Case cases[] = {
      {"the server stops the statement", ER_STATEMENT_TIMEOUT, kInterrupted, false},
      {"the connection is lost", CR_SERVER_LOST, kLost, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!connection.isOpen()) connection.reconnect();
    Recordset rows = Recordset::startTable(connection, "many");
    {
      // Fetch 1001 fails, so 1000 rows have arrived: the last has index 999 and the label 'row
      // 1000'.
      const ClientFault fault(FailingCall::FetchRow, 1001, c.code, c.text);
      try {
        rows.finishReading();
        ADD_FAILURE() << "the read completed";
      } catch (const Error& error) {
        EXPECT_NE(std::string(error.what()).find(c.text), std::string::npos) << error.what();
      }
      EXPECT_TRUE(fault.hasFired());
    }
    EXPECT_FALSE(rows.isReading());
    EXPECT_EQ(rows.recordCount(), 1000u);
    EXPECT_EQ(*rows.valueAt(999, 1), "row 1000");
    EXPECT_EQ(connection.isOpen(), !c.lost);

    // Runs without a reconnect first, so after a lost connection the requery has to open the
    // session itself. It starts over instead of appending: 3000 rows, not 1000 + 3000.
    rows.requery();
    EXPECT_TRUE(connection.isOpen());
    ASSERT_EQ(rows.recordCount(), 3000u);
    EXPECT_EQ(*rows.valueAt(0, 1), "row 1");
    EXPECT_EQ(*rows.valueAt(2999, 1), "row 3000");
  }
}

}  // namespace
}  // namespace userdesk::mysql
