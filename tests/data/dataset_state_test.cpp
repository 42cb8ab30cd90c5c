// SPDX-License-Identifier: MIT
#include <functional>

#include "data/db_errors.h"
#include "data/field_data_link.h"
#include "users_table_fixture.h"

namespace userdesk::data {

namespace {

// A bound control that records every value it was told to show.
struct ShownValues : FieldControl {
  // The link is attached in the constructor body because attaching it may already lead to a call
  // of showField. By then shown exists, although it is declared after link.
  ShownValues(const TField& shownField, TDataSource& source) : field(shownField), link(*this) {
    link.setDataSource(&source);
    link.setFieldName(shownField.fieldName());
  }
  void showField() override { shown.push_back(field.asText()); }
  void writeField() override {}

  // Kept as a reference, so the field has to outlive the control.
  const TField& field;
  FieldDataLink link;
  // Oldest first. back() is what the control displays now, and a test has to check that the list
  // is not empty before using it.
  std::vector<Text> shown;
};

class DatasetStateTest : public UsersTableTest {
 protected:
  // LostConnectionLogsInAgainAndPostsTheKeptValues passes this same name to killSessionsIn, so the
  // two have to change together.
  DatasetStateTest() : UsersTableTest("userdesk_dataset_state") {
    seedUsers();
    load();
  }

  // id:name of every stored row, as a second client sees them.
  std::string signature() {
    // A NULL counts as empty text, so the third seeded row, which has no name, gives "3:", and a
    // table without rows gives "".
    std::string out;
    for (const auto& row : stored())
      out += (out.empty() ? "" : ",") + row[0].value_or("") + ":" + row[2].value_or("");
    return out;
  }
};

// The state a case starts from. The switch in the test turns each value into calls: the Modified
// ones also set a name, and BrowseEmpty differs from Browse in that no rows are seeded.
enum class From { Browse, BrowseEmpty, Edit, EditModified, Insert, InsertModified };

// One case of the table test: bring the dataset into one state, run one event, then compare the
// new state and the stored rows.
struct Transition {
  const char* name;
  From from;
  std::function<void(TADOTable&)> event;
  DataSetState to;
  const char* stored;  // id:name of the stored rows afterwards
};

// An opened table stands on row 1, which is why kEdited differs in the first entry. The id 4 in
// kAdded depends on the counter being reset before each case.
const char* const kUnchanged = "1:王小明,2:Bob,3:";
const char* const kEdited = "1:edited,2:Bob,3:";
const char* const kAdded = "1:王小明,2:Bob,3:,4:new";

// Comparing the stored rows along with the state tells an implicit post from a silent discard,
// since both can end in Browse.
TEST_F(DatasetStateTest, TransitionsAndWhatReachesTheDatabase) {
  using S = DataSetState;
  auto edit = [](TADOTable& t) { t.edit(); };
  auto insert = [](TADOTable& t) { t.insert(); };
  auto append = [](TADOTable& t) { t.append(); };
  auto next = [](TADOTable& t) { t.next(); };
  auto last = [](TADOTable& t) { t.last(); };
  auto goTo3 = [](TADOTable& t) { t.setRecNo(3); };
  auto refresh = [](TADOTable& t) { t.refresh(); };
  auto post = [](TADOTable& t) { t.post(); };
  auto cancel = [](TADOTable& t) { t.cancel(); };
  auto remove = [](TADOTable& t) { t.deleteRecord(); };
  auto close = [](TADOTable& t) { t.close(); };
  // The rules behind the rows: moving, inserting, appending or refreshing posts a modified row
  // first, while an untouched new row is dropped. An explicit post stores even an untouched new
  // row, hence "4:". Closing discards pending changes. Deleting during an edit removes the stored
  // row, but during an insert it just drops the new one.
  const Transition cases[] = {
      {"browse edit", From::Browse, edit, S::Edit, kUnchanged},
      {"browse edit on empty table", From::BrowseEmpty, edit, S::Insert, ""},
      {"browse insert", From::Browse, insert, S::Insert, kUnchanged},
      {"browse append", From::Browse, append, S::Insert, kUnchanged},
      {"browse move", From::Browse, next, S::Browse, kUnchanged},
      {"browse refresh", From::Browse, refresh, S::Browse, kUnchanged},
      {"browse delete", From::Browse, remove, S::Browse, "2:Bob,3:"},
      {"edit post", From::EditModified, post, S::Browse, kEdited},
      {"edit post unchanged", From::Edit, post, S::Browse, kUnchanged},
      {"edit cancel", From::EditModified, cancel, S::Browse, kUnchanged},
      {"edit move, modified", From::EditModified, next, S::Browse, kEdited},
      {"edit last, modified", From::EditModified, last, S::Browse, kEdited},
      {"edit go to record, modified", From::EditModified, goTo3, S::Browse, kEdited},
      {"edit insert, modified", From::EditModified, insert, S::Insert, kEdited},
      {"edit append, modified", From::EditModified, append, S::Insert, kEdited},
      {"edit refresh, modified", From::EditModified, refresh, S::Browse, kEdited},
      {"edit move, unmodified", From::Edit, next, S::Browse, kUnchanged},
      {"edit insert, unmodified", From::Edit, insert, S::Insert, kUnchanged},
      {"edit delete", From::EditModified, remove, S::Browse, "2:Bob,3:"},
      {"edit edit", From::Edit, edit, S::Edit, kUnchanged},
      {"insert post", From::InsertModified, post, S::Browse, kAdded},
      {"insert post nothing set", From::Insert, post, S::Browse, "1:王小明,2:Bob,3:,4:"},
      {"insert cancel", From::InsertModified, cancel, S::Browse, kUnchanged},
      {"insert delete", From::InsertModified, remove, S::Browse, kUnchanged},
      {"insert move, modified", From::InsertModified, next, S::Browse, kAdded},
      {"insert go to record, modified", From::InsertModified, goTo3, S::Browse, kAdded},
      {"insert insert, modified", From::InsertModified, insert, S::Insert, kAdded},
      {"insert refresh, modified", From::InsertModified, refresh, S::Browse, kAdded},
      {"insert move, unmodified", From::Insert, next, S::Browse, kUnchanged},
      {"insert go to record, unmodified", From::Insert, goTo3, S::Browse, kUnchanged},
      {"insert append, unmodified", From::Insert, append, S::Insert, kUnchanged},
      {"edit close", From::EditModified, close, S::Inactive, kUnchanged},
      {"insert close", From::InsertModified, close, S::Inactive, kUnchanged},
  };
  for (const Transition& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows are replaced through the second client, so the preparation does not depend on the
    // dataset operations being tested.
    db.sql().exec("DELETE FROM users");
    // DELETE leaves the counter where it was. Without this reset, a row added in a later case
    // would get a higher id than the 4 that the expected texts name.
    db.sql().exec("ALTER TABLE users AUTO_INCREMENT = 1");
    if (c.from != From::BrowseEmpty) seedUsers();
    // Closing drops whatever edit or insert the previous case left pending, and after a close case
    // it is simply a second close. Opening has to come after the seeding, so that the table reads
    // the new rows and stands on the first.
    table.close();
    table.open();
    switch (c.from) {
      case From::Browse:
      case From::BrowseEmpty:
        break;
      case From::Edit:
        table.edit();
        break;
      case From::EditModified:
        table.edit();
        // Setting a value is what makes the row modified; edit() alone does not.
        name->setAsText("edited");
        break;
      case From::Insert:
        table.insert();
        break;
      case From::InsertModified:
        table.insert();
        name->setAsText("new");
        break;
    }
    c.event(table);
    EXPECT_EQ(table.state(), c.to);
    EXPECT_EQ(signature(), c.stored);
    // A state reached by the event starts without changes, even when it is a new Insert following
    // a posted row. A closed table is not asked.
    if (c.to != DataSetState::Inactive) {
      EXPECT_FALSE(table.isModified());
    }
  }
}

// A post the server refuses must lose nothing: state, modified flag and typed values stay, so
// correcting one field and posting again is enough. This is checked for an edited row and then for
// an appended one.
TEST_F(DatasetStateTest, RefusedPostKeepsEveryValueAndCanBeRetried) {
  // The seeded numbers differ from one another, so the index can be added after seeding.
  db.sql().exec("CREATE UNIQUE INDEX unique_number ON users (number)");
  table.edit();
  number->setAsText("A2");  // taken by row 2
  name->setAsText("mine");
  // rfind with position 0 can match only at the very start, so this is a prefix test. The rest of
  // the server's text is left unchecked.
  EXPECT_EQ(errorOf([&] { table.post(); }).rfind("Duplicate entry 'A2'", 0), 0u);
  EXPECT_EQ(table.state(), DataSetState::Edit);
  EXPECT_TRUE(table.isModified());
  EXPECT_EQ(number->asText(), "A2");
  EXPECT_EQ(name->asText(), "mine");
  // A move with the refused row pending does not happen.
  EXPECT_FALSE(errorOf([&] { table.next(); }).empty());
  // next() has to post the pending row before it moves. That post meets the same duplicate, so the
  // table stays on row 1.
  EXPECT_EQ(table.recNo(), 1);
  number->setAsText("A9");
  table.post();
  // The columns are id, number, name, password, languages and control. The name typed before the
  // refusal is stored along with the corrected number.
  EXPECT_EQ(stored()[0], (test::SqlRow{"1", "A9", "mine", "pw1", "1", "1"}));

  table.append();
  number->setAsText("A2");
  EXPECT_FALSE(errorOf([&] { table.post(); }).empty());
  EXPECT_EQ(table.state(), DataSetState::Insert);
  // A new row that is still pending is not counted, neither by the table nor by the server.
  EXPECT_EQ(table.recordCount(), 3);
  EXPECT_EQ(stored().size(), 3u);
  number->setAsText("A4");
  table.post();  // adds the row again, once
  EXPECT_EQ(stored().size(), 4u);
  EXPECT_EQ(number->asText(), "A4");
}

// A post compares the row with what was read. On a difference it refuses once, takes over the
// server's values as the new basis, and lets the next post through.
TEST_F(DatasetStateTest, ConflictShowsTheOtherUsersValuesAndASecondPostOverwritesThem) {
  // Bound to a field the test never edits, to find out whether the refused post also updates
  // controls.
  ShownValues passwordControl(*password, source);
  db.sql().exec("UPDATE users SET name = 'theirs', password = 'new' WHERE id = 1");
  table.edit();
  name->setAsText("mine");
  // Both name and password changed on the server, but the message names only name, because that is
  // where an edit would overwrite something.
  EXPECT_EQ(errorOf([&] { table.post(); }),
            "The row was changed by another user since it was read: name is now \"theirs\". Post "
            "again to store your values over theirs, or cancel to see theirs");
  EXPECT_EQ(table.state(), DataSetState::Edit);
  EXPECT_EQ(name->asText(), "mine");     // the edit stays
  EXPECT_EQ(password->asText(), "new");  // a field not edited shows the server's value
  ASSERT_FALSE(passwordControl.shown.empty());
  EXPECT_EQ(passwordControl.shown.back(), "new");  // and its control shows it at once
  EXPECT_EQ(stored()[0][2], "theirs");
  table.post();  // knowingly over theirs
  EXPECT_EQ(stored()[0][2], "mine");
  // The overwriting post leaves the other user's password in place; it does not write back the
  // "pw1" that was read first.
  EXPECT_EQ(stored()[0][3], "new");

  // The second round takes the other way out: after the refusal, cancel drops the edit and the row
  // already holds the server's values.
  db.sql().exec("UPDATE users SET name = 'again' WHERE id = 1");
  table.edit();
  name->setAsText("mine too");
  EXPECT_NE(errorOf([&] { table.post(); }), "(no error)");
  table.cancel();
  EXPECT_EQ(name->asText(), "again");  // no refresh needed
}

// The message is shown on screen, so it reports a concealed field as changed without quoting
// either value, for a refused post and for a refused delete.
TEST_F(DatasetStateTest, ConflictNamesASecretFieldWithoutShowingItsValue) {
  password->setConcealed(true);  // as a masking edit marks it
  db.sql().exec("UPDATE users SET name = 'theirs', password = 'their secret' WHERE id = 1");
  table.edit();
  name->setAsText("mine");
  password->setAsText("my secret");
  // Here password is named because it was edited too. The name still appears with its value, since
  // concealment is set per field.
  EXPECT_EQ(errorOf([&] { table.post(); }),
            "The row was changed by another user since it was read: name is now \"theirs\", "
            "password was changed. Post again to store your values over theirs, or cancel to see "
            "theirs");
  table.cancel();
  // The refused post already took over "theirs" and "their secret", so the delete finds just this
  // newer change. It reports password although nothing is being edited: a delete would lose any
  // changed column.
  db.sql().exec("UPDATE users SET password = 'newer secret' WHERE id = 1");
  EXPECT_EQ(errorOf([&] { table.deleteRecord(); }),
            "The row was changed by another user since it was read: password was changed. Delete "
            "again to delete it anyway");
}

// With the row gone there is nothing to overwrite, so unlike after a changed row, repeating the
// post does not help.
TEST_F(DatasetStateTest, RowDeletedElsewhereCannotBePostedAndCancelRemovesIt) {
  table.next();
  db.sql().exec("DELETE FROM users WHERE id = 2");
  table.edit();
  name->setAsText("mine");
  // The second attempt must fail with the same message; it must not be taken as a confirmation.
  for (int attempt = 0; attempt < 2; ++attempt)
    EXPECT_EQ(errorOf([&] { table.post(); }),
              "The row was deleted by another user since it was read; it cannot be stored, cancel "
              "removes it");
  EXPECT_EQ(table.state(), DataSetState::Edit);
  // Cancel drops the vanished row, and the following one moves up: the current record is still
  // number 2, but it is now A3.
  table.cancel();
  EXPECT_EQ(table.recordCount(), 2);
  EXPECT_EQ(table.recNo(), 2);
  EXPECT_EQ(number->asText(), "A3");
  EXPECT_EQ(signature(), "1:王小明,3:");
}

// A delete is checked against the server like a post. A changed row needs a second delete, whereas
// a row that is already gone counts as deleted and raises no error.
TEST_F(DatasetStateTest, DeleteRefusesARowChangedElsewhereAndDropsOneAlreadyGone) {
  ShownValues controlControl(*control, source);
  db.sql().exec("UPDATE users SET control = 5 WHERE id = 1");
  EXPECT_EQ(errorOf([&] { table.deleteRecord(); }),
            "The row was changed by another user since it was read: control is now \"5\". Delete "
            "again to delete it anyway");
  EXPECT_EQ(control->asText(), "5");
  ASSERT_FALSE(controlControl.shown.empty());
  EXPECT_EQ(controlControl.shown.back(), "5");  // shown at once, no refresh needed
  // The refused delete leaves the row in the table; it only brings in the new value.
  EXPECT_EQ(table.recordCount(), 3);
  db.sql().exec("DELETE FROM users WHERE id = 1");
  table.deleteRecord();  // gone already: it simply disappears
  EXPECT_EQ(table.recordCount(), 2);
  // The row after the deleted one becomes current.
  EXPECT_EQ(number->asText(), "A2");
  EXPECT_EQ(signature(), "2:Bob,3:");
}

// Losing the sessions must not lose an edit. The post asks for a login, and if that is cancelled
// the row stays in Edit, so a later post can ask again and store it.
TEST_F(DatasetStateTest, LostConnectionLogsInAgainAndPostsTheKeptValues) {
  // db.sql() is still needed after the sessions are killed, so its own thread id is handed over as
  // the one to spare.
  const auto killSessions = [&] {
    test::SqlClient("").killSessionsIn("userdesk_dataset_state", {db.sql().threadId()});
  };
  // Loading the table may have asked for a login already, so the prompts are counted from here.
  const std::size_t loginsBefore = prompts.size();
  killSessions();
  table.edit();
  name->setAsText("kept");
  // Queued before the post because the next login prompt takes it.
  answers.push_back({false, {}, {}});  // the user cancels the login
  EXPECT_EQ(errorOf([&] { table.post(); }),
            "The connection to the server was lost and could not be opened again: The connection "
            "attempt was cancelled");
  // One prompt more: a cancelled login is not repeated within the same post.
  EXPECT_EQ(prompts.size(), loginsBefore + 1);
  EXPECT_EQ(prompts.back().component, "ADOConnection1");
  EXPECT_EQ(table.state(), DataSetState::Edit);
  EXPECT_EQ(name->asText(), "kept");
  table.post();  // logs in again (root) and stores
  EXPECT_EQ(prompts.size(), loginsBefore + 2);
  EXPECT_EQ(stored()[0][2], "kept");

  // The same loss while browsing: refresh() logs in by itself, and row 2 then shows the other
  // client's change, which proves that the rows were really read again.
  killSessions();
  db.sql().exec("UPDATE users SET name = 'theirs' WHERE id = 2");
  table.refresh();
  EXPECT_EQ(prompts.size(), loginsBefore + 3);
  table.next();
  EXPECT_EQ(name->asText(), "theirs");
}

// The texts are compared whole, and the state is checked too, so that a refused call cannot leave
// the table half changed.
TEST_F(DatasetStateTest, FailureMessages) {
  struct Case {
    const char* name;
    std::function<void(TADOTable&)> action;
    const char* message;
    DataSetState after;
  };
  // The loop opens the table for each case, so the closed cases close it inside their action.
  // Posting while closed reports the missing edit mode, not the closed dataset, unlike the other
  // calls here.
  const Case cases[] = {
      {"post in browse", [](TADOTable& t) { t.post(); },
       "ADOTable1: Dataset not in edit or insert mode", DataSetState::Browse},
      {"move when closed",
       [](TADOTable& t) {
         t.close();
         t.first();
       },
       "ADOTable1: Cannot perform this operation on a closed dataset", DataSetState::Inactive},
      {"edit when closed",
       [](TADOTable& t) {
         t.close();
         t.edit();
       },
       "ADOTable1: Cannot perform this operation on a closed dataset", DataSetState::Inactive},
      {"insert when closed",
       [](TADOTable& t) {
         t.close();
         t.insert();
       },
       "ADOTable1: Cannot perform this operation on a closed dataset", DataSetState::Inactive},
      {"delete when closed",
       [](TADOTable& t) {
         t.close();
         t.deleteRecord();
       },
       "ADOTable1: Cannot perform this operation on a closed dataset", DataSetState::Inactive},
      {"refresh when closed",
       [](TADOTable& t) {
         t.close();
         t.refresh();
       },
       "ADOTable1: Cannot perform this operation on a closed dataset", DataSetState::Inactive},
      {"browse check when closed",
       [](TADOTable& t) {
         t.close();
         t.checkBrowseMode();
       },
       "ADOTable1: Cannot perform this operation on a closed dataset", DataSetState::Inactive},
      {"post when closed",
       [](TADOTable& t) {
         t.close();
         t.post();
       },
       "ADOTable1: Dataset not in edit or insert mode", DataSetState::Inactive},
      {"delete on empty table",
       [](TADOTable& t) {
         while (!t.isEmpty()) t.deleteRecord();
         // The loop above empties the table without an error; this extra delete is the one that
         // has to raise the message.
         t.deleteRecord();
       },
       "ADOTable1: Cannot perform this operation on an empty dataset", DataSetState::Browse},
      {"go to a record that does not exist", [](TADOTable& t) { t.setRecNo(9); },
       "Record number 9 is out of range", DataSetState::Browse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Closed first, so nothing left by the previous case is posted. The id counter is not reset,
    // because no expected message contains an id.
    table.close();
    db.sql().exec("DELETE FROM users");
    seedUsers();
    table.open();
    EXPECT_EQ(errorOf([&] { c.action(table); }), c.message);
    EXPECT_EQ(table.state(), c.after);
  }
}

// Whether rows can be changed depends on what the table name refers to. The calls have to be
// refused at once, before a user types anything.
TEST_F(DatasetStateTest, ReadOnlyCursorRefusesEditInsertAndAppend) {
  db.sql().exec("CREATE VIEW users_ro AS SELECT DISTINCT * FROM users");  // not updatable
  // The name is changed while the table is closed, and opening it again reads from the view.
  table.close();
  table.setTableName(QStringLiteral("users_ro"));
  table.open();
  // Pointers to three member functions of the same signature, so the list has one element type and
  // the same checks run for each.
  for (auto action : {&TADOTable::edit, &TADOTable::insert, &TADOTable::append}) {
    EXPECT_EQ(errorOf([&] { (table.*action)(); }), "ADOTable1: Cannot modify a read-only dataset");
    EXPECT_EQ(table.state(), DataSetState::Browse);
  }
  // The field answers the same way, so a control can find out before trying to edit.
  EXPECT_FALSE(name->canModify());
}

// bof and eof tell how the table got to a row, not merely where it is: landing on the first row
// with prior() leaves bof false, and it takes one more prior() to set it.
TEST_F(DatasetStateTest, RecordNumbersAndEndFlags) {
  struct Step {
    const char* name;
    std::function<void(TADOTable&)> action;
    bool bof;
    bool eof;
    int recNo;
  };
  // The steps form one sequence on one table, each starting where the one before ended, so
  // inserting or reordering a step changes what the later ones must expect. Posting, cancelling,
  // refreshing and going to a record number clear the flags while rows remain. On an empty table
  // both are true, until an insert begins.
  const Step steps[] = {
      {"open", [](TADOTable&) {}, true, false, 1},
      {"next", [](TADOTable& t) { t.next(); }, false, false, 2},
      {"prior back onto the first row", [](TADOTable& t) { t.prior(); }, false, false, 1},
      {"prior at the first row", [](TADOTable& t) { t.prior(); }, true, false, 1},
      {"last", [](TADOTable& t) { t.last(); }, false, true, 3},
      {"prior", [](TADOTable& t) { t.prior(); }, false, false, 2},
      {"next onto the last row", [](TADOTable& t) { t.next(); }, false, false, 3},
      {"next at the last row", [](TADOTable& t) { t.next(); }, false, true, 3},
      {"first", [](TADOTable& t) { t.first(); }, true, false, 1},
      {"edit and post on the first row",
       [](TADOTable& t) {
         t.edit();
         t.post();
       },
       false, false, 1},
      {"move by 5", [](TADOTable& t) { EXPECT_EQ(t.moveBy(5), 2); }, false, true, 3},
      {"edit and cancel on the last row",
       [](TADOTable& t) {
         t.edit();
         t.cancel();
       },
       false, false, 3},
      {"first then refresh",
       [](TADOTable& t) {
         t.first();
         t.refresh();
       },
       false, false, 1},
      {"last then move by -1",
       [](TADOTable& t) {
         t.last();
         EXPECT_EQ(t.moveBy(-1), -1);
       },
       false, false, 2},
      {"go to record 1", [](TADOTable& t) { t.setRecNo(1); }, false, false, 1},
      {"insert", [](TADOTable& t) { t.insert(); }, false, false, -1},
      {"cancel", [](TADOTable& t) { t.cancel(); }, false, false, 1},
      {"append keeps the end flag", [](TADOTable& t) { t.append(); }, false, true, -1},
      {"post the appended row", [](TADOTable& t) { t.post(); }, false, false, 4},
      {"delete the last row", [](TADOTable& t) { t.deleteRecord(); }, false, false, 3},
      {"delete two more",
       [](TADOTable& t) {
         t.deleteRecord();
         t.deleteRecord();
       },
       false, false, 1},
      {"delete the only row", [](TADOTable& t) { t.deleteRecord(); }, true, true, -1},
      {"insert on empty", [](TADOTable& t) { t.insert(); }, false, false, -1},
      {"cancel on empty", [](TADOTable& t) { t.cancel(); }, true, true, -1},
  };
  // Nothing is reset between the steps; the trace name tells which one failed.
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.action(table);
    EXPECT_EQ(table.bof(), step.bof);
    EXPECT_EQ(table.eof(), step.eof);
    EXPECT_EQ(table.recNo(), step.recNo);
  }
  EXPECT_EQ(table.recordCount(), 0);
}

// Row indexes count from 0 and include the pending row, while record numbers count from 1. The
// test follows a new row from its insertion to its post in both ways of counting.
TEST_F(DatasetStateTest, InsertStandsBeforeTheCurrentRowAndAppendAfterTheLast) {
  table.setRecNo(2);
  table.insert();
  // Inserting at record 2, which is index 1, puts the blank row at index 1 and moves A2 to index
  // 2.
  EXPECT_EQ(table.currentRow(), 1);
  EXPECT_EQ(table.rowCount(), 4);
  EXPECT_EQ(number->displayTextAt(0), "A1");
  EXPECT_EQ(number->displayTextAt(1), "");
  EXPECT_EQ(number->displayTextAt(2), "A2");
  number->setAsText("A4");
  table.post();
  // After the post the row stays where it was inserted instead of moving to the end, where its id
  // would place it.
  EXPECT_EQ(table.recNo(), 2);
  EXPECT_EQ(number->asText(), "A4");
  // The server's value shows at once (not assumed consecutive: a cluster steps by its size).
  EXPECT_EQ(id->asText().toStdString(),
            db.sql().scalar("SELECT id FROM users WHERE number = 'A4'").value_or(""));
  EXPECT_EQ(number->displayTextAt(2), "A2");

  table.append();
  // Four rows occupy the indexes 0 to 3, so the appended one is at 4 and becomes record 5.
  EXPECT_EQ(table.currentRow(), 4);
  number->setAsText("A5");
  table.post();
  EXPECT_EQ(table.recNo(), 5);
  EXPECT_EQ(id->asText().toStdString(),
            db.sql().scalar("SELECT id FROM users WHERE number = 'A5'").value_or(""));
}

// Refresh finds the current row again by what it is, not by its number: once row 1 is gone, the
// same user is record 1 instead of 2.
TEST_F(DatasetStateTest, RefreshShowsOtherClientsChangesAndKeepsTheCurrentRow) {
  table.setRecNo(2);
  db.sql().exec("DELETE FROM users WHERE id = 1");
  db.sql().exec("UPDATE users SET name = 'renamed' WHERE id = 2");
  EXPECT_EQ(name->asText(), "Bob");  // not before a refresh
  table.refresh();
  EXPECT_EQ(name->asText(), "renamed");
  EXPECT_EQ(table.recNo(), 1);
  EXPECT_EQ(table.recordCount(), 2);
}

// A control starts editing through the source, which passes the request on only while it is
// enabled and auto edit is on. Otherwise the call does nothing and raises no error.
TEST_F(DatasetStateTest, AutoEditOfTheDataSource) {
  source.edit();
  EXPECT_EQ(table.state(), DataSetState::Edit);
  table.cancel();
  source.setAutoEdit(false);
  source.edit();
  EXPECT_EQ(table.state(), DataSetState::Browse);
  source.setAutoEdit(true);
  source.setEnabled(false);
  // A disabled source reports Inactive to its controls although the table itself is still open in
  // Browse.
  EXPECT_EQ(source.state(), DataSetState::Inactive);
  source.edit();
  EXPECT_EQ(table.state(), DataSetState::Browse);
}

// Records what a bound control is told, in order.
class RecordingLink : public DataLink {
 public:
  std::vector<std::string> events;
  // Optional. Stands in for a control that still holds typed input and writes it to its field when
  // asked.
  std::function<void()> onUpdateData;

 protected:
  void activeChanged() override { events.push_back(active() ? "active" : "inactive"); }
  void editingChanged() override { events.push_back(editing() ? "editing" : "browsing"); }
  void dataSetChanged() override { events.push_back("rows changed"); }
  void dataSetScrolled(int distance) override {
    events.push_back("scrolled " + std::to_string(distance));
  }
  // A notification without a particular field is recorded as "*".
  void recordChanged(TField* field) override {
    events.push_back("field " + (field ? field->fieldName().toStdString() : std::string("*")));
  }
  void updateData() override {
    // Recorded before the hook runs, so changes made by the hook appear after it in the list.
    events.push_back("hand over");
    if (onUpdateData) onUpdateData();
  }
  void checkBrowseMode() override { events.push_back("browse check"); }
};

// Controls rely on this order: they are asked for their input before the state changes, and they
// hear of new rows before the scroll that moves among them.
TEST_F(DatasetStateTest, NotificationsReachTheControlsInOrder) {
  RecordingLink link;
  link.setDataSource(&source);
  // A link attached to an open dataset is told at once; it does not wait for the next change.
  EXPECT_EQ(link.events, (std::vector<std::string>{"active"}));

  struct Step {
    const char* name;
    std::function<void()> action;
    std::vector<std::string> events;
  };
  // The steps continue from one another, starting on row 1. Starting an edit, an insert or a
  // refresh brings a browse check first; post, cancel, delete and close do not.
  const Step steps[] = {
      {"next", [&] { table.next(); }, {"browse check", "scrolled 1"}},
      {"edit", [&] { table.edit(); }, {"browse check", "editing"}},
      {"field change", [&] { name->setAsText("x"); }, {"field name"}},
      {"post", [&] { table.post(); }, {"hand over", "browsing", "rows changed"}},
      {"edit and move unmodified",
       [&] {
         // edit() causes the first two events and prior() the rest. The controls are asked to hand
         // over even though nothing is modified, because one of them may hold input the dataset
         // does not know of.
         table.edit();
         table.prior();
       },
       {"browse check", "editing", "browse check", "hand over", "browsing", "rows changed",
        "scrolled -1"}},
      {"insert", [&] { table.insert(); }, {"browse check", "rows changed", "editing"}},
      {"cancel", [&] { table.cancel(); }, {"browsing", "rows changed"}},
      {"refresh", [&] { table.refresh(); }, {"browse check", "rows changed"}},
      {"delete", [&] { table.deleteRecord(); }, {"rows changed"}},
      {"close", [&] { table.close(); }, {"inactive"}},
      {"open", [&] { table.open(); }, {"active", "rows changed"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    // Leaves just the events of this step, and on the first pass removes the "active" from
    // attaching.
    link.events.clear();
    step.action();
    EXPECT_EQ(link.events, step.events);
  }
}

TEST_F(DatasetStateTest, PendingInputIsHandedOverBeforeThePost) {
  RecordingLink link;
  link.setDataSource(&source);
  // Without this hook the edited row would be unmodified and next() would store nothing. If the
  // modified flag were looked at before the controls hand over, "typed" would be lost.
  link.onUpdateData = [&] { name->setAsText("typed"); };
  table.edit();
  table.next();  // the browse check asks for the input, which makes the row modified
  EXPECT_EQ(stored()[0][2], "typed");
  EXPECT_EQ(table.recNo(), 2);
}

// Walks through 500 rows the way a grid does and checks that rows scrolled out of view give up
// their buffers.
TEST_F(DatasetStateTest, BuffersAreHeldOnlyForTheRowsShown) {
  db.sql().exec("DELETE FROM users");
  // Builds one INSERT with the values ('N1'),('N2') up to ('N500') instead of sending 500
  // statements.
  std::string values;
  for (int i = 1; i <= 500; ++i)
    values += (i > 1 ? "," : "") + std::string("('N") + std::to_string(i) + "')";
  db.sql().exec("INSERT INTO users (number) VALUES " + values);
  table.close();
  table.open();
  RecordingLink grid;
  // Ten lines, set before the link is attached.
  grid.setBufferCount(10);
  grid.setDataSource(&source);
  for (int i = 0; i < 500; ++i) {
    // Reads the visible lines as painting would, so their buffers are really filled before the
    // count is checked.
    for (int line = 0; line < grid.recordCount(); ++line)
      number->displayTextAt(grid.firstRow() + line);
    table.next();
    // Ten rows shown and one more. This has to hold after every move, so the first failure ends
    // the test.
    ASSERT_LE(table.bufferedRowCount(), 11u);
  }
  EXPECT_EQ(grid.firstRow(), 490);
  EXPECT_EQ(grid.activeRecord(), 9);
  table.setRecNo(250);  // placed in the middle of the rows shown
  EXPECT_EQ(grid.activeRecord(), 4);
  table.first();
  EXPECT_EQ(grid.firstRow(), 0);
  // Rows whose buffers were released long ago can be read again: index 3 is the fourth row, N4.
  EXPECT_EQ(number->displayTextAt(grid.firstRow() + 3), "N4");
}

}  // namespace

}  // namespace userdesk::data
