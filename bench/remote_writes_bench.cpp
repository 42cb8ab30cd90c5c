// SPDX-License-Identifier: MIT
// What a clerk at the far end of a slow link waits for, through a throttling proxy in front of
// the server's TCP port (100 Mbit/s each way, 20 ms and 50 ms round trip): the program's users
// table dataset side by side with a minimal QSqlTableModel program on Qt's MySQL driver.
//   open     from connecting (login exchange included) to the first rows on the client
//   post     from Post of a changed row to the row shown as stored: the dataset's notification
//            that its rows changed; the model's submitAll, which re-selects the table
//   insert   the same for a new row, until it shows the id the server gave it
//   delete   from Delete to the row gone from the rows shown
// Each figure is the median of a few runs, in a child process per program and link.
//
//   bench_remote_writes [N]      rows of the table written to (default 10000)
// Needs USERDESK_BENCH_CONNECTION_STRING and USERDESK_BENCH_PORT (scripts/bench sets both).

#include <QCoreApplication>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlTableModel>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench_support.h"
#include "data/ado_connection.h"
#include "data/ado_table.h"
#include "data/data_source.h"
#include "data/exceptions.h"
#include "data/field.h"
#include "throttle_proxy.h"

namespace {

using namespace userdesk;
using namespace userdesk::data;
using Clock = std::chrono::steady_clock;

constexpr double kBitsPerSecond = 100e6;
constexpr int kRuns = 5;
// The table the writes go to: a copy of the seeded table, made afresh for every program.
const char* const kTable = "edited_users";

enum Figure { OpenMs, PostMs, InsertMs, DeleteMs };

double msSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void copySeededTable() {
  MYSQL* mysql = bench::rawConnect(bench::kDatabase);
  bench::exec(mysql, std::string("DROP TABLE IF EXISTS ") + kTable);
  bench::exec(mysql, std::string("CREATE TABLE ") + kTable + " LIKE users");
  bench::exec(mysql, std::string("INSERT INTO ") + kTable + " SELECT * FROM users");
  mysql_close(mysql);
}

struct Application {
  int argc = 1;
  char name[6] = "bench";
  char* argv[2] = {name, nullptr};
  QCoreApplication application{argc, argv};
};

// Notes when the dataset tells its controls that the rows shown changed, as the grid hears it.
class ShownRows : public DataLink {
 public:
  Clock::time_point changed;

 protected:
  void dataSetChanged() override { changed = Clock::now(); }
};

// The users table dataset as the program sets it up, on a connection through the proxy.
struct Program {
  TADOConnection connection;
  TADOTable table;
  TDataSource source;
  ShownRows shown;
  std::vector<std::unique_ptr<TField>> fields;

  explicit Program(unsigned port) {
    connection.setConnectionString(QStringLiteral("Provider=MySqlProv.3.0;User ID=root;"
                                                  "Password=\"\";Data Source=") +
                                   QString::fromLatin1(bench::kDatabase) +
                                   QStringLiteral(";Location=127.0.0.1:") + QString::number(port));
    connection.setLoginPrompt(false);
    table.setConnection(&connection);
    table.setTableName(QString::fromLatin1(kTable));
    for (const char* name : {"id", "number", "name", "password", "languages", "control"}) {
      const bool isText = name[0] == 'n' || name[0] == 'p';
      fields.push_back(isText ? std::unique_ptr<TField>(std::make_unique<TStringField>())
                              : std::make_unique<TIntegerField>());
      fields.back()->setFieldName(QString::fromUtf8(name));
      fields.back()->setSize(std::string_view(name) == "name" ? 13 : 31);
      fields.back()->setDataSet(&table);
    }
    source.setDataSet(&table);
    shown.setDataSource(&source);
  }
  TField* field(int index) { return fields[static_cast<std::size_t>(index)].get(); }

  // The time from `write` to the notification that the rows shown changed.
  double timeToShown(const std::function<void()>& write) {
    const Clock::time_point start = Clock::now();
    shown.changed = {};
    write();
    if (shown.changed == Clock::time_point{}) {
      std::fprintf(stderr, "userdesk: no notification of the changed rows\n");
      std::exit(2);
    }
    return std::chrono::duration<double, std::milli>(shown.changed - start).count();
  }
};

bench::Figures measureProgram(unsigned port) {
  Application app;
  bench::Figures figures{};
  std::vector<double> opens, posts, inserts, deletes;
  for (int run = 0; run < kRuns; ++run) {
    Program program(port);
    const Clock::time_point start = Clock::now();
    program.connection.open();
    program.table.open();
    if (program.table.recordCount() == 0) std::exit(2);
    opens.push_back(msSince(start));
  }
  Program program(port);
  program.table.open();
  program.table.waitForRows();
  for (int run = 0; run < kRuns; ++run) {
    program.table.setRecNo(program.table.recordCount() / 2 + run);
    program.table.edit();
    program.field(2)->setAsText(Text("Post ") + Text::number(run));
    posts.push_back(program.timeToShown([&] { program.table.post(); }));
  }
  for (int run = 0; run < kRuns; ++run) {
    program.table.append();
    program.field(1)->setAsText("13800138000");
    program.field(2)->setAsText("新用戶");
    program.field(3)->setAsText("bmV3LXVzZXI=");
    inserts.push_back(program.timeToShown([&] { program.table.post(); }));
    if (program.field(0)->displayText().isEmpty()) {
      std::fprintf(stderr, "userdesk: the new row shows no id\n");
      std::exit(2);
    }
  }
  for (int run = 0; run < kRuns; ++run) {
    program.table.setRecNo(program.table.recordCount() / 3 + run);
    deletes.push_back(program.timeToShown([&] { program.table.deleteRecord(); }));
  }
  figures[OpenMs] = median(opens);
  figures[PostMs] = median(posts);
  figures[InsertMs] = median(inserts);
  figures[DeleteMs] = median(deletes);
  return figures;
}

QSqlDatabase openQtDatabase(unsigned port, const QString& name) {
  QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name);
  database.setHostName(QStringLiteral("127.0.0.1"));
  database.setPort(static_cast<int>(port));
  database.setDatabaseName(QString::fromLatin1(bench::kDatabase));
  database.setUserName(QStringLiteral("root"));
  if (!database.open()) {
    std::fprintf(stderr, "QMYSQL: %s\n", qPrintable(database.lastError().text()));
    std::exit(2);
  }
  return database;
}

void submit(QSqlTableModel& model) {
  if (!model.submitAll()) {
    std::fprintf(stderr, "QSqlTableModel: %s\n", qPrintable(model.lastError().text()));
    std::exit(2);
  }
}

// A minimal program on QSqlTableModel: the model holds the table, edits are submitted at once
// (as Post does), and the model re-selects the table after every submit.
bench::Figures measureQtModel(unsigned port) {
  Application app;
  bench::Figures figures{};
  std::vector<double> opens, posts, inserts, deletes;
  for (int run = 0; run < kRuns; ++run) {
    const QString name = QStringLiteral("open") + QString::number(run);
    {
      const Clock::time_point start = Clock::now();
      QSqlDatabase database = openQtDatabase(port, name);
      QSqlTableModel model(nullptr, database);
      model.setTable(QString::fromLatin1(kTable));
      model.select();
      if (model.rowCount() == 0) std::exit(2);
      opens.push_back(msSince(start));
    }
    QSqlDatabase::removeDatabase(name);
  }
  QSqlDatabase database = openQtDatabase(port, QStringLiteral("writes"));
  QSqlTableModel model(nullptr, database);
  model.setTable(QString::fromLatin1(kTable));
  model.setEditStrategy(QSqlTableModel::OnManualSubmit);
  model.select();
  while (model.canFetchMore()) model.fetchMore();
  const int number = model.fieldIndex(QStringLiteral("number"));
  const int nameColumn = model.fieldIndex(QStringLiteral("name"));
  const int password = model.fieldIndex(QStringLiteral("password"));
  for (int run = 0; run < kRuns; ++run) {
    model.setData(model.index(model.rowCount() / 2 + run, nameColumn),
                  QStringLiteral("Post ") + QString::number(run));
    const Clock::time_point start = Clock::now();
    submit(model);
    posts.push_back(msSince(start));
  }
  for (int run = 0; run < kRuns; ++run) {
    const int row = model.rowCount();
    model.insertRow(row);
    model.setData(model.index(row, number), QStringLiteral("13800138000"));
    model.setData(model.index(row, nameColumn), QStringLiteral("新用戶"));
    model.setData(model.index(row, password), QStringLiteral("bmV3LXVzZXI="));
    const Clock::time_point start = Clock::now();
    submit(model);
    // The new row, with the id the server gave it, is among the re-selected rows.
    while (model.canFetchMore()) model.fetchMore();
    inserts.push_back(msSince(start));
    if (model.record(model.rowCount() - 1).value(QStringLiteral("id")).toInt() <= 0) {
      std::fprintf(stderr, "QSqlTableModel: the new row shows no id\n");
      std::exit(2);
    }
  }
  for (int run = 0; run < kRuns; ++run) {
    model.removeRow(model.rowCount() / 3 + run);
    const Clock::time_point start = Clock::now();
    submit(model);
    deletes.push_back(msSince(start));
  }
  figures[OpenMs] = median(opens);
  figures[PostMs] = median(posts);
  figures[InsertMs] = median(inserts);
  figures[DeleteMs] = median(deletes);
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t rows = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 10000;
  bench::seed(rows);
  std::printf("%zu rows, %.0f Mbit/s; median of %d runs\n", rows, kBitsPerSecond / 1e6, kRuns);
  std::printf("%10s  %-16s %10s %10s %10s %10s\n", "round trip", "program", "open", "post",
              "insert", "delete");
  struct Contender {
    const char* name;
    bench::Figures (*measure)(unsigned port);
  };
  for (const int roundTripMs : {20, 50}) {
    for (const Contender& c :
         {Contender{"userdesk", measureProgram}, Contender{"QSqlTableModel", measureQtModel}}) {
      copySeededTable();
      const bench::Figures f = bench::inChild([&] {
        bench::ThrottleProxy proxy(bench::serverPort(), kBitsPerSecond,
                                   std::chrono::microseconds(roundTripMs * 500));
        return c.measure(proxy.port());
      });
      std::printf("%7d ms  %-16s %7.0f ms %7.0f ms %7.0f ms %7.0f ms\n", roundTripMs, c.name,
                  f[OpenMs], f[PostMs], f[InsertMs], f[DeleteMs]);
      std::fflush(stdout);
    }
  }
  return 0;
}
