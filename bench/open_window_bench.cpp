// SPDX-License-Identifier: MIT
// The whole program's open of a large table, side by side with its own data-access layer alone
// (connect, then every row read at once), the program's Refresh against its data layer's requery
// (the read again, nothing built), a minimal QSqlTableModel + QTableView program and
// plain mysql_store_result, all started from a running event loop:
//   first rows    from the start of the open to the first paint of the grid that shows rows
//   complete      until every row is on the client
//   longest stall the longest time the event loop did not run (a 1 ms timer's largest gap)
//   peak          growth of the peak resident size over the running, empty application
//
//   bench_open_window [N...]      (default 10000 1000000)
// The server is the one USERDESK_BENCH_CONNECTION_STRING names (scripts/bench sets it). Each
// measurement runs in a child process of its own on the offscreen platform.

#include <QApplication>
#include <QElapsedTimer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlTableModel>
#include <QTableView>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "bench_support.h"
#include "data/ado_table.h"
#include "data/exceptions.h"
#include "data/hooks.h"
#include "data/mysql/connection.h"
#include "data/mysql/recordset.h"
#include "ui/grid/db_grid.h"
#include "ui/wait/read_progress.h"
#include "ui/wait/server_wait.h"
#include "ui/window/unit1.h"

namespace {

enum Figure { FirstRows, Complete, LongestStall, PeakMiB, Rows };

// Times the open from a running event loop: the stall monitor is a 1 ms timer whose largest
// gap between two ticks is the longest time the loop was kept from running.
class Measurement : public QObject {
 public:
  Measurement() {
    ticks_.setTimerType(Qt::PreciseTimer);
    ticks_.setInterval(1);
    connect(&ticks_, &QTimer::timeout, this, &Measurement::tick);
  }

  // Runs start() from the event loop and the loop until done() returns true.
  bench::Figures run(const std::function<void()>& start, const std::function<bool()>& done) {
    done_ = done;
    baseKiB_ = bench::statusKiB("VmRSS:");
    QTimer::singleShot(0, this, [this, start] {
      clock_.start();
      lastTick_ = 0;
      ticks_.start();
      start();
      tick();
    });
    QApplication::exec();
    figures_[PeakMiB] = static_cast<double>(bench::statusKiB("VmHWM:") - baseKiB_) / 1024.0;
    return figures_;
  }

  // Watches a widget's paints; the first one after which hasRows() holds is the first rows.
  void watchPaint(QWidget* widget, std::function<bool()> hasRows) {
    hasRows_ = std::move(hasRows);
    widget->installEventFilter(this);
  }

  double elapsedMs() const { return static_cast<double>(clock_.nsecsElapsed()) / 1e6; }
  bench::Figures& figures() { return figures_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint && figures_[FirstRows] == 0 && hasRows_ && hasRows_())
      figures_[FirstRows] = elapsedMs();
    return QObject::eventFilter(watched, event);
  }

 private:
  void tick() {
    const double now = elapsedMs();
    figures_[LongestStall] = std::max(figures_[LongestStall], now - lastTick_);
    lastTick_ = now;
    if (figures_[Complete] == 0 && done_()) figures_[Complete] = elapsedMs();
    if (figures_[Complete] != 0 && (figures_[FirstRows] != 0 || !hasRows_)) {
      ticks_.stop();
      QApplication::quit();
    }
  }

  QTimer ticks_;
  QElapsedTimer clock_;
  double lastTick_ = 0;
  long baseKiB_ = 0;
  std::function<bool()> done_;
  std::function<bool()> hasRows_;
  bench::Figures figures_{};
};

struct Application {
  int argc = 1;
  char name[6] = "bench";
  char* argv[2] = {name, nullptr};
  QApplication application{argc, argv};
};

// The program's waits, as the application installs them: the events run between their steps.
void installWaits() {
  userdesk::data::setReadWait(&userdesk::ui::waitForRowsWithEvents);
  userdesk::data::setServerWait(&userdesk::ui::waitForServerWithEvents);
}

bench::Figures openProgram() {
  Application app;
  installWaits();
  qputenv("USERDESK_CONNECTION_STRING", QByteArray::fromStdString(bench::benchConnectionString()));
  userdesk::data::setLoginPrompt([](const QString&, const QString&) {
    return userdesk::data::LoginCredentials{"root", {}};
  });
  userdesk::data::setErrorReporter([](const std::exception_ptr& error, QObject*) {
    try {
      std::rethrow_exception(error);
    } catch (const userdesk::data::Exception& e) {
      std::fprintf(stderr, "open failed: %s\n", e.message().constData());
    }
    std::exit(2);
  });
  Measurement measurement;
  std::unique_ptr<userdesk::ui::TForm1> window;
  bench::Figures figures = measurement.run(
      [&] {
        window = std::make_unique<userdesk::ui::TForm1>();
        userdesk::data::TADOTable* table = window->ADOTable1;
        measurement.watchPaint(window->DBGrid1->viewport(),
                               [table] { return table->recordCount() > 0; });
        window->show();
      },
      [&] { return window && window->ADOTable1->isActive() && !window->ADOTable1->isReading(); });
  figures[Rows] = window->ADOTable1->recordCount();
  return figures;
}

// The program's Refresh of the open table: the read again, with the window already built, so
// that the figure is the read's alone.
bench::Figures refreshProgram() {
  Application app;
  installWaits();
  qputenv("USERDESK_CONNECTION_STRING", QByteArray::fromStdString(bench::benchConnectionString()));
  userdesk::data::setLoginPrompt([](const QString&, const QString&) {
    return userdesk::data::LoginCredentials{"root", {}};
  });
  std::unique_ptr<userdesk::ui::TForm1> window;
  const auto readDone = [&] {
    return window && window->ADOTable1->isActive() && !window->ADOTable1->isReading();
  };
  Measurement opening;
  opening.run(
      [&] {
        window = std::make_unique<userdesk::ui::TForm1>();
        window->show();
      },
      readDone);
  Measurement measurement;
  bench::Figures figures = measurement.run([&] { window->ADOTable1->refresh(); }, readDone);
  figures[FirstRows] = figures[Complete];
  figures[Rows] = window->ADOTable1->recordCount();
  return figures;
}

// What the program's read is measured against: the same connect and read, with nothing else on
// the thread.
bench::Figures openDataLayer() {
  Application app;
  Measurement measurement;
  userdesk::mysql::Connection connection;
  std::optional<userdesk::mysql::Recordset> rows;  // kept until measured, as the program keeps them
  bench::Figures figures = measurement.run(
      [&] {
        connection.setConnectionString(bench::benchConnectionString());
        connection.open();
        rows.emplace(userdesk::mysql::Recordset::openTable(connection, "users"));
      },
      [&] { return rows.has_value(); });
  figures[FirstRows] = figures[Complete];
  figures[Rows] = static_cast<double>(rows->recordCount());
  return figures;
}

// The same read again on the open connection, as the program's Refresh.
bench::Figures requeryDataLayer() {
  Application app;
  userdesk::mysql::Connection connection;
  connection.setConnectionString(bench::benchConnectionString());
  connection.open();
  userdesk::mysql::Recordset rows = userdesk::mysql::Recordset::openTable(connection, "users");
  Measurement measurement;
  bool done = false;
  bench::Figures figures = measurement.run(
      [&] {
        rows.requery();
        done = true;
      },
      [&] { return done; });
  figures[FirstRows] = figures[Complete];
  figures[Rows] = static_cast<double>(rows.recordCount());
  return figures;
}

bench::Figures openQtModel() {
  Application app;
  Measurement measurement;
  std::unique_ptr<QSqlTableModel> model;
  std::unique_ptr<QTableView> view;
  QTimer fetching;
  bench::Figures figures = measurement.run(
      [&] {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"));
        database.setDatabaseName(QString::fromLatin1(bench::kDatabase));
        database.setUserName(QStringLiteral("root"));
        database.setConnectOptions(QStringLiteral("UNIX_SOCKET=") +
                                   QString::fromStdString(bench::socketPath()));
        if (!database.open()) {
          std::fprintf(stderr, "QMYSQL: %s\n", qPrintable(database.lastError().text()));
          std::exit(2);
        }
        model = std::make_unique<QSqlTableModel>(nullptr, database);
        model->setTable(QStringLiteral("users"));
        model->select();
        view = std::make_unique<QTableView>();
        view->setModel(model.get());
        view->resize(400, 300);
        measurement.watchPaint(view->viewport(), [&] { return model->rowCount() > 0; });
        view->show();
        // The model converts rows as views ask for them; a program that needs them all takes
        // them a batch at a time from the event loop, so the window stays live.
        QObject::connect(&fetching, &QTimer::timeout, [&] {
          if (model->canFetchMore()) model->fetchMore();
        });
        fetching.start(0);
      },
      [&] { return model && !model->canFetchMore(); });
  fetching.stop();
  figures[Rows] = model->rowCount();
  return figures;
}

bench::Figures openStoreResult() {
  Application app;
  Measurement measurement;
  std::size_t rows = 0;
  bool done = false;
  bench::Figures figures = measurement.run(
      [&] {
        MYSQL* mysql = bench::rawConnect(bench::kDatabase);
        bench::exec(mysql, "SELECT * FROM `users`");
        MYSQL_RES* result = mysql_store_result(mysql);
        rows = mysql_num_rows(result);
        done = true;
        // Kept until measured, as a program showing the rows would keep them.
        QTimer::singleShot(0, [result, mysql] {
          mysql_free_result(result);
          mysql_close(mysql);
        });
      },
      [&] { return done; });
  figures[FirstRows] = figures[Complete];  // no window: the rows are there once all are
  figures[Rows] = static_cast<double>(rows);
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::strtoull(argv[i], nullptr, 10));
  if (sizes.empty()) sizes = {10000, 1000000};
  qputenv("QT_QPA_PLATFORM", "offscreen");

  struct Contender {
    const char* name;
    bench::Figures (*open)();
  };
  const Contender contenders[] = {{"userdesk", openProgram},
                                  {"its data layer alone", openDataLayer},
                                  {"userdesk, Refresh", refreshProgram},
                                  {"its data layer, requery", requeryDataLayer},
                                  {"QSqlTableModel+QTableView", openQtModel},
                                  {"mysql_store_result", openStoreResult}};
  std::printf("%10s  %-26s %12s %12s %12s %10s\n", "rows", "program", "first rows", "complete",
              "max stall", "peak");
  for (std::size_t n : sizes) {
    bench::seed(n);
    for (const Contender& contender : contenders) {
      const bench::Figures f = bench::inChild(contender.open);
      if (static_cast<std::size_t>(f[Rows]) != n) {
        std::fprintf(stderr, "%s read %.0f rows of %zu\n", contender.name, f[Rows], n);
        return 1;
      }
      std::printf("%10zu  %-26s %9.0f ms %9.0f ms %9.0f ms %6.0f MiB\n", n, contender.name,
                  f[FirstRows], f[Complete], f[LongestStall], f[PeakMiB]);
      std::fflush(stdout);
    }
  }
  return 0;
}
