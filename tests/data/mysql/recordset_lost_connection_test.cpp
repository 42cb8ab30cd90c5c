// SPDX-License-Identifier: MIT
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

#include "data/mysql/error.h"
#include "recordset_fixture.h"

namespace userdesk::mysql {
namespace {

using namespace std::chrono_literals;

// Connections are killed from a second client, as an administrator or a server restart would.
// Statements can be held on the server for a while by a trigger that sleeps as long as the
// killer holds a named lock, so that a kill lands while a write is under way.
class RecordsetLostConnectionTest : public RecordsetTest {
 protected:
  RecordsetLostConnectionTest() : RecordsetTest("userdesk_recordset_lost") {
    db.sql().exec(
        "INSERT INTO users VALUES (1, 'A1', 'Ann', 'pw1', 1, 1), (2, 'A2', 'Bob', 'pw2', 0, 0)");
    connection.setConnectHandler([this](ConnectEvent& event) {
      ++logins;
      if (cancelLogins > 0) {
        --cancelLogins;
        event.cancel = true;
      }
    });
  }

  // A table whose inserts and updates sleep in a trigger once armed; MyISAM keeps a write the
  // kill interrupted, InnoDB rolls it back.
  void createSlowTable(const std::string& name, const std::string& engine, bool uniqueCode) {
    db.sql().exec("CREATE TABLE " + name + " (id INT AUTO_INCREMENT PRIMARY KEY, code VARCHAR(10)" +
                  (uniqueCode ? " UNIQUE" : "") + ", name VARCHAR(20)) ENGINE=" + engine);
    db.sql().exec("INSERT INTO " + name + " (code, name) VALUES ('k1', 'first')");
    for (const char* event : {"INSERT", "UPDATE"})
      db.sql().exec("CREATE TRIGGER " + name + "_" + event + " AFTER " + event + " ON " + name +
                    " FOR EACH ROW SET @slept = SLEEP(IF(IS_USED_LOCK('" + armLock() +
                    "') IS NULL, 0, 5))");
  }

  // Arms the sleep, then kills the session once a write sleeps in it (disarming first, so the
  // retry runs at full speed). Returns the thread; join it after the write.
  std::thread killDuringWrite() {
    std::atomic<bool> armed = false;
    std::thread killer([this, &armed] {
      test::SqlClient client("");
      client.exec("DO GET_LOCK('" + armLock() + "', 0)");
      armed = true;
      for (int i = 0; i < 500; ++i) {
        if (!client
                 .rows("SELECT 1 FROM information_schema.PROCESSLIST WHERE STATE = 'User sleep' "
                       "AND DB = '" +
                       db.name() + "'")
                 .empty())
          break;
        std::this_thread::sleep_for(10ms);
      }
      client.exec("DO RELEASE_LOCK('" + armLock() + "')");
      killsLanded += client.killSessionsIn(db.name(), {db.sql().threadId()}, "User sleep");
    });
    while (!armed) std::this_thread::sleep_for(1ms);
    return killer;
  }

  // Held by the killer while a write should sleep; a named lock blocks no other statement.
  std::string armLock() const { return db.name() + "_armed"; }

  int killIdleSessions() {
    return test::SqlClient("").killSessionsIn(db.name(), {db.sql().threadId()});
  }

  std::string count(const std::string& sql) { return db.sql().scalar(sql).value_or(""); }

  int logins = 0;
  int cancelLogins = 0;
  std::atomic<int> killsLanded = 0;
};

void expectError(ErrorKind kind, const std::string& message, const std::function<void()>& action) {
  try {
    action();
    ADD_FAILURE() << "no error reported";
  } catch (const Error& error) {
    EXPECT_EQ(error.kind(), kind);
    EXPECT_EQ(error.what(), message);
  }
}

TEST_F(RecordsetLostConnectionTest, EveryOperationOpensTheConnectionAgainThroughTheLoginStep) {
  struct Case {
    const char* name;
    std::function<void(Recordset&)> action;
    const char* signature;  // id:name of the stored rows afterwards
  };
  const Case cases[] = {
      {"update",
       [](Recordset& rows) {
         rows.setValue(2, "Anna");
         rows.update();
       },
       "1:Anna,2:Bob"},
      {"insert",
       [](Recordset& rows) {
         rows.addNew();
         rows.setValue(2, "Cy");
         rows.update();
       },
       "1:Ann,2:Bob,3:Cy"},
      {"delete", [](Recordset& rows) { rows.deleteCurrent(); }, "2:Bob"},
      {"requery", [](Recordset& rows) { rows.requery(); }, "1:Ann,2:Bob"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db.sql().exec("DELETE FROM users WHERE id > 2");
    db.sql().exec("ALTER TABLE users AUTO_INCREMENT = 3");
    db.sql().exec("UPDATE users SET name = IF(id = 1, 'Ann', 'Bob')");
    db.sql().exec("INSERT IGNORE INTO users VALUES (1, 'A1', 'Ann', 'pw1', 1, 1)");
    Recordset rows = open();
    ASSERT_GE(killIdleSessions(), 1);
    const int before = logins;
    c.action(rows);
    EXPECT_EQ(logins, before + 1);
    std::string signature;
    for (const SqlRow& r : stored())
      signature += (signature.empty() ? "" : ",") + *r[0] + ":" + r[2].value_or("");
    EXPECT_EQ(signature, c.signature);
    EXPECT_TRUE(connection.isOpen());
  }
}

TEST_F(RecordsetLostConnectionTest, FailedLoginKeepsTheChangeForTheNextTry) {
  Recordset rows = open();
  killIdleSessions();
  cancelLogins = 1;
  rows.setValue(2, "kept");
  expectError(ErrorKind::Cancelled,
              "The connection to the server was lost and could not be opened again: The "
              "connection attempt was cancelled",
              [&] { rows.update(); });
  EXPECT_EQ(rows.value(2), "kept");
  EXPECT_FALSE(connection.isOpen());
  rows.update();  // the next try logs in again
  EXPECT_EQ(stored()[0][2], "kept");
  EXPECT_EQ(logins, 2);
}

TEST_F(RecordsetLostConnectionTest, WriteWhoseAnswerWasLostIsFoundOutNeverRepeatedOrGuessed) {
  createSlowTable("kept_keyed", "MyISAM", true);     // a write the kill cannot undo
  createSlowTable("undone_keyed", "InnoDB", true);   // a write the kill undoes
  createSlowTable("kept_unkeyed", "MyISAM", false);  // a new row nothing can find again
  struct Case {
    const char* table;
    bool insert;
    const char* rowsWithName;  // rows that hold the value written, afterwards
    std::optional<ErrorKind> error;
  };
  const Case cases[] = {
      {"kept_keyed", false, "1", {}},   {"kept_keyed", true, "1", {}},
      {"undone_keyed", false, "1", {}}, {"undone_keyed", true, "1", {}},
      {"kept_unkeyed", false, "1", {}}, {"kept_unkeyed", true, "1", ErrorKind::OutcomeUnknowable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + (c.insert ? " insert" : " update"));
    const std::string value = c.insert ? "new row" : "changed";
    Recordset rows = open(c.table);
    if (c.insert) {
      rows.addNew();
      rows.setValue(1, "k2");
    }
    rows.setValue(2, value);
    killsLanded = 0;
    std::thread killer = killDuringWrite();
    std::optional<Error> error;
    try {
      rows.update();
    } catch (const Error& e) {
      error = e;
    }
    killer.join();
    EXPECT_EQ(killsLanded, 1);
    EXPECT_EQ(error ? std::optional(error->kind()) : std::nullopt, c.error);
    EXPECT_EQ(
        count("SELECT COUNT(*) FROM " + std::string(c.table) + " WHERE name = '" + value + "'"),
        c.rowsWithName);
    if (!error) {
      EXPECT_EQ(rows.value(2), value);
      EXPECT_FALSE(rows.hasPendingChange());
    } else {
      EXPECT_STREQ(error->what(),
                   "The connection to the server was lost after the new row was sent, and whether "
                   "it was stored cannot be known: cancel and refresh to look for it rather than "
                   "posting it again");
      EXPECT_EQ(rows.value(2), value);  // still pending
      // Posting it again first says that this may store it twice, and writes nothing; only the
      // post after that stores it.
      expectError(ErrorKind::MayStoreTwice,
                  "The new row may already be stored, as the connection was lost after it was "
                  "sent: posting it again may store it twice. Cancel and refresh to look for it, "
                  "or post once more to store it anyway",
                  [&] { rows.update(PriorAttempt::OutcomeUnknowable); });
      EXPECT_EQ(
          count("SELECT COUNT(*) FROM " + std::string(c.table) + " WHERE name = '" + value + "'"),
          "1");
      EXPECT_EQ(rows.value(2), value);
      rows.update(PriorAttempt::StoreAnyway);
      EXPECT_EQ(
          count("SELECT COUNT(*) FROM " + std::string(c.table) + " WHERE name = '" + value + "'"),
          "2");
    }
    db.sql().exec("DELETE FROM " + std::string(c.table) + " WHERE id > 1");
    db.sql().exec("UPDATE " + std::string(c.table) + " SET name = 'first'");
  }
}

TEST_F(RecordsetLostConnectionTest, FailedLoginAfterTheWriteWasSentLeavesItToBeCheckedNextTime) {
  createSlowTable("kept_keyed", "MyISAM", true);
  Recordset rows = open("kept_keyed");
  rows.setValue(2, "mine");
  cancelLogins = 1;
  std::thread killer = killDuringWrite();
  expectError(ErrorKind::OutcomeUnknown,
              "The connection to the server was lost and could not be opened again; whether it "
              "was stored will be checked at the next try: The connection attempt was cancelled",
              [&] { rows.update(); });
  killer.join();
  // The write had been applied; writing it again must find that out, not report a conflict.
  rows.update(PriorAttempt::OutcomeUnknown);
  EXPECT_EQ(count("SELECT name FROM kept_keyed"), "mine");
}

// Kills at random moments while rows are changed, added and deleted: every change must end up
// stored exactly once, after at most a few tries by the user.
TEST_F(RecordsetLostConnectionTest, RandomKillsLoseNothingAndDuplicateNothing) {
  db.sql().exec(
      "CREATE TABLE stress (id INT AUTO_INCREMENT PRIMARY KEY, code VARCHAR(10) UNIQUE, "
      "name VARCHAR(20)) ENGINE=InnoDB");
  db.sql().exec("INSERT INTO stress (code, name) VALUES ('base', 'v')");
  Recordset rows = open("stress");
  std::mt19937 random(12);
  const int rounds = 240;
  int injected = 0, survived = 0, reported = 0, unknown = 0;
  for (int round = 0; round < rounds; ++round) {
    const int kind = round % 3;  // change, add, delete the row added before
    const std::string value = "v" + std::to_string(round);
    const int delay = std::uniform_int_distribution<int>(0, 1500)(random);
    std::atomic<int> killed = 0;
    std::thread killer([&] {
      std::this_thread::sleep_for(std::chrono::microseconds(delay));
      killed = test::SqlClient("").killSessionsIn(db.name(), {db.sql().threadId()});
    });
    PriorAttempt prior = PriorAttempt::None;
    bool done = false;
    std::string errors;
    for (int attempt = 0; attempt < 4 && !done; ++attempt) {
      try {
        if (kind == 2) {
          rows.moveLast();
          rows.deleteCurrent();
        } else {
          // As the table does: the change is set again for each try.
          if (kind == 0)
            rows.moveFirst();
          else
            rows.addNew();
          rows.setValue(1, kind == 0 ? "base" : "c" + value);
          rows.setValue(2, value);
          rows.update(prior);
        }
        done = true;
      } catch (const Error& error) {
        ++reported;
        errors += std::string("\n") + error.what();
        if (error.kind() == ErrorKind::NotReadBack) {
          done = true;  // stored, shown as sent
          break;
        }
        rows.cancelUpdate();
        if (error.kind() == ErrorKind::OutcomeUnknown) ++unknown;
        ASSERT_NE(error.kind(), ErrorKind::Conflict) << error.what();
        ASSERT_NE(error.kind(), ErrorKind::OutcomeUnknowable) << error.what();
        prior = error.kind() == ErrorKind::OutcomeUnknown ? PriorAttempt::OutcomeUnknown
                                                          : PriorAttempt::None;
      }
    }
    killer.join();
    ASSERT_TRUE(done) << "round " << round << errors;
    if (killed > 0) ++injected;
    const std::string expected = kind == 2 ? "0" : "1";
    const std::string where = kind == 0   ? "code = 'base' AND name = '" + value + "'"
                              : kind == 1 ? "code = 'c" + value + "'"
                                          : "code = 'cv" + std::to_string(round - 1) + "'";
    const bool stored = count("SELECT COUNT(*) FROM stress WHERE " + where) == expected;
    const std::string total = count("SELECT COUNT(*) FROM stress");
    const bool noDuplicate = total == (kind == 1 ? "2" : "1");
    EXPECT_TRUE(stored && noDuplicate) << "round " << round << " total " << total;
    if (killed > 0 && stored && noDuplicate) ++survived;
    EXPECT_EQ(rows.recordCount(), kind == 1 ? 2u : 1u);
  }
  std::printf(
      "lost-connection faults: %d rounds, %d kills injected, %d survived with the change "
      "stored once, %d failed tries reported (%d of unknown outcome, checked next try)\n",
      rounds, injected, survived, reported, unknown);
  EXPECT_EQ(injected, survived);
}

// Another client writes the same row at random moments around this client's write: each time
// either this write saw the row exactly as read, or it was refused as a conflict.
TEST_F(RecordsetLostConnectionTest, RacingWritersNeverOverwriteUnseen) {
  db.sql().exec(
      "CREATE TABLE history (seq INT AUTO_INCREMENT PRIMARY KEY, old VARCHAR(20), "
      "new VARCHAR(20))");
  db.sql().exec(
      "CREATE TRIGGER users_history AFTER UPDATE ON users FOR EACH ROW INSERT INTO history (old, "
      "new) VALUES (OLD.name, NEW.name)");
  std::mt19937 random(7);
  const int rounds = 200;
  int detected = 0, unseen = 0;
  test::SqlClient rival(db.name());
  for (int round = 0; round < rounds; ++round) {
    Recordset rows = open();
    const std::string read(*rows.value(2));
    const std::string mine = "mine" + std::to_string(round);
    const std::string theirs = "theirs" + std::to_string(round);
    const int delay = std::uniform_int_distribution<int>(0, 1200)(random);
    std::thread other([&] {
      std::this_thread::sleep_for(std::chrono::microseconds(delay));
      rival.exec("UPDATE users SET name = '" + theirs + "' WHERE id = 1");
    });
    rows.setValue(2, mine);
    bool conflict = false;
    try {
      rows.update();
    } catch (const Error& error) {
      ASSERT_EQ(error.kind(), ErrorKind::Conflict);
      conflict = true;
    }
    other.join();
    const auto written = db.sql().rows("SELECT old FROM history WHERE new = '" + mine + "'");
    if (conflict) {
      ++detected;
      if (!written.empty()) ++unseen;
    } else if (written.size() != 1 || written[0][0] != read) {
      ++unseen;
    }
  }
  std::printf("write races: %d tried, %d detected as conflicts, %d overwrote unseen\n", rounds,
              detected, unseen);
  EXPECT_EQ(unseen, 0);
}

}  // namespace
}  // namespace userdesk::mysql
