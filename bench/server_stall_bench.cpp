// SPDX-License-Identifier: MIT
// The event loop's longest stall while the users table waits on a server that is slow or stops
// answering: the largest gap of a 1 ms timer during connect and open, the read of every row,
// a read during which the server stops for a while, a post to a stopped server and a post to a
// row another session holds locked for a while; then
// connect, open and post over a link of 20 ms and of 500 ms round trip. The wait hooks are
// the program's way of waiting (the events run between the short steps of a wait), without
// its windows.
//
//   bench_server_stall [N] [pause-ms]   (default 1000000 rows, the server stopped 1500 ms)
// The server is the one USERDESK_BENCH_CONNECTION_STRING names (scripts/bench sets it); it is
// stopped with SIGSTOP, so nothing else may use it meanwhile.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <sys/types.h>
#include <csignal>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "data/ado_connection.h"
#include "data/ado_table.h"
#include "data/field.h"
#include "data/hooks.h"
#include "throttle_proxy.h"

namespace {

using namespace userdesk::data;

// The largest gap between two ticks of a 1 ms timer while it runs.
class StallMeter {
 public:
  StallMeter() {
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout,
                     [this] { longest_ = std::max(longest_, clock_.restart()); });
    clock_.start();
    timer_.start();
  }
  qint64 longestMs() {
    longest_ = std::max(longest_, clock_.elapsed());
    return longest_;
  }

 private:
  QTimer timer_;
  QElapsedTimer clock_;
  qint64 longest_ = 0;
};

pid_t serverPid() {
  std::ifstream file(std::filesystem::path(bench::socketPath()).parent_path() / "mysqld.pid");
  pid_t pid = 0;
  file >> pid;
  return pid;
}

// The users table as the main window declares it.
struct UsersTable {
  explicit UsersTable(const QString& connectionString) {
    connection.setObjectName(QStringLiteral("ADOConnection1"));
    connection.setConnectionString(connectionString);
    connection.setConnectionTimeout(0);
    connection.setLoginPrompt(false);
    table.setObjectName(QStringLiteral("ADOTable1"));
    table.setConnection(&connection);
    table.setTableName(QStringLiteral("users"));
    for (const char* column : {"id", "number", "name", "password", "languages", "control"}) {
      const bool isText = column[0] == 'n' || column[0] == 'p';
      fields.push_back(isText ? std::unique_ptr<TField>(std::make_unique<TStringField>())
                              : std::make_unique<TIntegerField>());
      fields.back()->setFieldName(QString::fromUtf8(column));
      fields.back()->setSize(31);
      fields.back()->setDataSet(&table);
    }
  }
  void readEveryRow() {
    while (table.isReading() || table.isReadInterrupted()) QCoreApplication::processEvents();
  }
  void editAndPost(const char* value) {
    table.first();
    table.edit();
    fields[2]->setAsText(Text(value));
    table.post();
  }

  TADOConnection connection;
  TADOTable table;
  std::vector<std::unique_ptr<TField>> fields;
};

void report(const char* what, qint64 stallMs, qint64 totalMs) {
  std::printf("%-44s %8lld ms stall %10lld ms total\n", what, static_cast<long long>(stallMs),
              static_cast<long long>(totalMs));
  std::fflush(stdout);
}

void measure(const char* what, const std::function<void()>& work) {
  QElapsedTimer total;
  total.start();
  StallMeter meter;
  work();
  report(what, meter.longestMs(), total.elapsed());
}

void overLink(const char* name, std::chrono::microseconds oneWay) {
  const char* text = std::getenv("USERDESK_BENCH_PORT");
  if (!text) return;
  bench::ThrottleProxy proxy(static_cast<unsigned>(std::atoi(text)), 100e6, oneWay);
  UsersTable users(QString::fromStdString(bench::benchConnectionString(
      ";Location=127.0.0.1:" + std::to_string(proxy.port()) + ";Compression=on")));
  measure((std::string(name) + ": connect and open").c_str(), [&] { users.table.open(); });
  measure((std::string(name) + ": the rest of the rows").c_str(), [&] { users.readEveryRow(); });
  measure((std::string(name) + ": edit and post").c_str(), [&] { users.editAndPost("slow"); });
  measure((std::string(name) + ": refresh").c_str(), [&] {
    users.table.refresh();
    users.readEveryRow();
  });
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const std::size_t rows = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
  const int pauseMs = argc > 2 ? std::atoi(argv[2]) : 1500;
  bench::seed(rows);
  const pid_t server = serverPid();
  if (server <= 0) {
    std::fprintf(stderr, "no pid file beside the server's socket\n");
    return 2;
  }
  // The program's waits: the events run between the steps, as its windows need them to.
  setServerWait([](const QString&) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return true;
  });
  setReadWait([](TADOTable&) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return true;
  });
  const auto stopFor = [&](int ms) {
    ::kill(server, SIGSTOP);
    QTimer::singleShot(ms, [server] { ::kill(server, SIGCONT); });
  };

  std::printf("%zu rows, the server stopped for %d ms where it stops\n", rows, pauseMs);
  {
    UsersTable users(QString::fromStdString(bench::benchConnectionString()));
    measure("connect and open", [&] { users.table.open(); });
    measure("the rest of the rows, from the event loop", [&] { users.readEveryRow(); });
    users.table.close();
    users.table.open();
    measure("the rest of the rows, the server stopping", [&] {
      stopFor(pauseMs);
      users.readEveryRow();
    });
    measure("edit and post, the server stopping", [&] {
      users.table.first();
      users.table.edit();
      users.fields[2]->setAsText(Text("stalled"));
      stopFor(pauseMs);
      users.table.post();
    });
    measure("refresh, the server stopping", [&] {
      stopFor(pauseMs);
      users.table.refresh();
      users.readEveryRow();
    });
    // Another session holds the row for the same time: the post waits, tries again, stores.
    MYSQL* holder = bench::rawConnect(bench::kDatabase);
    measure("edit and post, the row locked meanwhile", [&] {
      users.table.first();
      users.table.edit();
      users.fields[2]->setAsText(Text("waited"));
      bench::exec(holder, "BEGIN");
      bench::exec(holder, "UPDATE users SET languages = 1 - languages ORDER BY id LIMIT 1");
      QTimer::singleShot(pauseMs, [holder] { bench::exec(holder, "ROLLBACK"); });
      users.table.post();
    });
    mysql_close(holder);
  }
  // A small table over the slow links: the round trips count there, not the rows.
  bench::seed(10000);
  overLink("20 ms round trip", std::chrono::milliseconds(10));
  overLink("500 ms round trip", std::chrono::milliseconds(250));
  setServerWait({});
  setReadWait({});
  return 0;
}
