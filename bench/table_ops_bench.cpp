// SPDX-License-Identifier: MIT
// The users table dataset over a large table: how long opening, moving, positioning and
// writing single rows take once every row is on the client.
//
//   bench_table_ops [N]      (default 1000000; the table is seeded by bench_open_table's seed)
// The server is the one USERDESK_BENCH_CONNECTION_STRING names (scripts/bench sets it); the
// table userdesk_bench.users must exist: run bench_open_table first.

#include <QCoreApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <vector>

#include "data/ado_connection.h"
#include "data/ado_table.h"
#include "data/field.h"
#include "data/mysql/chunked_list.h"

namespace {

using namespace userdesk;
using namespace userdesk::data;

// Times a series of operations on one open table, each working on the rows and position the steps
// before it left. Every step is a lambda handed to seconds(), and report() prints the elapsed time
// as a total and a mean. Loading comes first, because the row count it yields bounds the random
// record numbers used later. The writing steps then change the table itself, and the last part
// leaves the dataset and compares two containers of equal length.
double seconds(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The total comes in seconds: 0.5 s over 100000 calls prints 500.000 ms total and 5.00 us each.
void report(const char* what, int times, double total) {
  std::printf("%-32s %10.3f ms total  %10.2f us each\n", what, total * 1e3, total * 1e6 / times);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const char* text = std::getenv("USERDESK_BENCH_CONNECTION_STRING");
  if (!text) {
    std::fprintf(stderr, "USERDESK_BENCH_CONNECTION_STRING is not set; run scripts/bench\n");
    return 2;
  }
  TADOConnection connection;
  connection.setObjectName(QStringLiteral("ADOConnection1"));
  connection.setConnectionString(QString::fromUtf8(text) + ";Data Source=userdesk_bench");
  connection.setLoginPrompt(false);
  TADOTable table;
  table.setObjectName(QStringLiteral("ADOTable1"));
  table.setConnection(&connection);
  table.setTableName(QStringLiteral("users"));
  // Declared after the table and the connection, so the fields are destroyed first, while the
  // dataset they were attached to still exists.
  std::vector<std::unique_ptr<TField>> fields;
  for (const char* name : {"id", "number", "name", "password", "languages", "control"}) {
    // The first letter picks the type: number, name and password become text fields; id, languages
    // and control become integer fields. A new column must fit this test.
    const bool isText = name[0] == 'n' || name[0] == 'p';
    // The explicit base-class pointer gives both branches a common type; two unique_ptrs to
    // different derived classes would not compile here.
    fields.push_back(isText ? std::unique_ptr<TField>(std::make_unique<TStringField>())
                            : std::make_unique<TIntegerField>());
    fields.back()->setFieldName(QString::fromUtf8(name));
    fields.back()->setSize(31);
    fields.back()->setDataSet(&table);
  }
  // Index 2 follows the order of the names in the loop above. The vector keeps ownership.
  TField* name = fields[2].get();

  report("open (first rows)", 1, seconds([&] { table.open(); }));
  // Runs before the count is taken, so that the record numbers drawn from it span the whole table.
  report("the rest of the rows", 1, seconds([&] { table.waitForRows(); }));
  const int rows = table.recordCount();
  std::printf("%d rows\n", rows);
  // The steps below need two rows: an empty table would give the distribution the invalid range 1
  // to 0, and a single row would make the middle record number 0, though numbering starts at 1.
  if (rows < 2) return 1;

  const int moves = 100000;
  // With fewer than 100000 rows, the later calls run at the end of the table.
  report("next", moves, seconds([&] {
           for (int i = 0; i < moves; ++i) table.next();
         }));
  // The fixed seed repeats the same record numbers on each run over the same row count. The edit
  // step goes on with this sequence, so changing the number of moves changes the rows it edits.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> anyRow(1, rows);
  report("go to record number", moves, seconds([&] {
           for (int i = 0; i < moves; ++i) table.setRecNo(anyRow(random));
         }));
  // All the reads hit the one record the last random move left current.
  report("read a field", moves, seconds([&] {
           for (int i = 0; i < moves; ++i) (void)name->displayText();
         }));
  const int writes = 200;
  report("edit and post one row", writes, seconds([&] {
           for (int i = 0; i < writes; ++i) {
             table.setRecNo(anyRow(random));
             table.edit();
             // The counter makes each pass write a different text, "bench 0" to "bench 199", even
             // when a row is drawn twice.
             name->setAsText(Text("bench ") + Text::number(i));
             table.post();
           }
         }));
  report("insert and post in the middle", writes, seconds([&] {
           for (int i = 0; i < writes; ++i) {
             // Worked out again in each pass because the inserts change the count: 1000000 rows
             // give record 500000, 1000002 give 500001.
             table.setRecNo(table.recordCount() / 2);
             table.insert();
             name->setAsText("new");
             table.post();
           }
         }));
  // Makes as many passes as the insert step, which brings the row count back to where it was; the
  // edited names stay.
  report("delete in the middle", writes, seconds([&] {
           for (int i = 0; i < writes; ++i) {
             table.setRecNo(table.recordCount() / 2);
             table.deleteRecord();
           }
         }));
  report("refresh", 1, seconds([&] { table.refresh(); }));

  // The row pointers alone: an insert and an erase in the middle of the table's rows, in the
  // chunked list the recordset keeps them in and in one plain vector.
  const int edits = 2000;
  // Both containers hold null pointers only, so the timings show the cost of moving pointers, with
  // no row data touched.
  mysql::ChunkedList<const char*> chunked;
  std::vector<const char*> plain;
  for (int i = 0; i < rows; ++i) {
    chunked.push_back(nullptr);
    plain.push_back(nullptr);
  }
  const auto middle = static_cast<std::size_t>(rows / 2);
  report("row pointers: insert+erase (chunked)", edits, seconds([&] {
           for (int i = 0; i < edits; ++i) {
             chunked.insert(middle, nullptr);
             // The insert pushed the old middle element to middle + 1, and erasing that one
             // restores the length, so the index stays valid in every pass.
             chunked.erase(middle + 1);
           }
         }));
  report("row pointers: insert+erase (vector)", edits, seconds([&] {
           for (int i = 0; i < edits; ++i) {
             // A vector shifts everything behind the position: with 1000000 rows, about 500000
             // pointers for the insert and as many again for the erase.
             plain.insert(plain.begin() + static_cast<std::ptrdiff_t>(middle), nullptr);
             // begin() is taken afresh because the insert may have moved the storage.
             plain.erase(plain.begin() + static_cast<std::ptrdiff_t>(middle) + 1);
           }
         }));
  return 0;
}
