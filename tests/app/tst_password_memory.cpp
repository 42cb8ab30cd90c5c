// SPDX-License-Identifier: MIT
#include "app/freed_memory.h"
#include "app/platform.h"
#include "data/ado_connection.h"
#include "data/exceptions.h"
#include "support/sql_client.h"
#include "support/test_server.h"

#include <QLineEdit>
#include <QTimer>
#include <QtTest>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>

namespace userdesk::app {

using namespace data;

namespace {

// The password of the test account, as long as the login dialog takes. Only its masked form is
// ever stored in this process: the characters are unmasked one at a time, as keys, so that any
// copy the scan finds was made by the program.
class Sentinel {
 public:
  static constexpr std::size_t kLength = 31;
  // The allocator reuses the first 16 bytes of a released block for its own lists: the scan
  // looks for the characters after them, which a released copy still holds.
  static constexpr std::size_t kSkipped = 16;
  static constexpr unsigned char kMask = 0x5A;

  Sentinel() {
    std::random_device random;
    const char* alphabet = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    const std::size_t count = std::strlen(alphabet);
    for (unsigned char& masked : masked_)
      masked = static_cast<unsigned char>(alphabet[random() % count]) ^ kMask;
  }

  char at(std::size_t i) const { return static_cast<char>(masked_[i] ^ kMask); }

  // How often the password's last characters occur in [data, data + size), encoded with
  // `width` bytes a character (1: UTF-8 or the code page, 2: UTF-16LE, 4: UTF-32LE); only
  // occurrences that start before `starts` count.
  std::size_t countIn(const unsigned char* data, std::size_t size, std::size_t starts,
                      std::size_t width) const {
    const std::size_t span = (kLength - kSkipped) * width;
    const auto first = static_cast<unsigned char>(masked_[kSkipped] ^ kMask);
    std::size_t found = 0;
    const unsigned char* end = data + std::min(size, starts + span - 1);
    for (const unsigned char* at = data; at + span <= end;) {
      at = static_cast<const unsigned char*>(std::memchr(at, first, end - at - span + 1));
      if (!at) break;
      bool match = true;
      for (std::size_t k = 0; k < kLength - kSkipped && match; ++k) {
        match = at[k * width] == (masked_[kSkipped + k] ^ kMask);
        for (std::size_t z = 1; z < width && match; ++z) match = at[k * width + z] == 0;
      }
      if (match) ++found;
      ++at;
    }
    return found;
  }

 private:
  std::array<unsigned char, kLength> masked_{};
};

// Copies of the password anywhere in this process's readable memory, found by reading
// /proc/self/mem along /proc/self/maps. Address-space reservations of a sanitizer (terabytes
// of shadow) are skipped: they hold no data of the program. The scan's own buffer lies outside
// the heap and is skipped, so what it read earlier is never counted again.
std::size_t copiesInMemory(const Sentinel& sentinel) {
  constexpr std::size_t kChunk = 1 << 20;
  constexpr std::size_t kOverlap = Sentinel::kLength * 4;
  constexpr unsigned long long kLargestRegion = 1ULL << 34;
  const std::size_t bufferSize = kChunk + 4096;
  void* mapped =
      mmap(nullptr, bufferSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) qFatal("no memory for the scan");
  auto* buffer = static_cast<unsigned char*>(mapped);
  const auto bufferBegin = reinterpret_cast<unsigned long long>(buffer);
  const unsigned long long bufferEnd = bufferBegin + bufferSize;

  // The process forbids attaching to itself; reading its own memory needs the flag back a moment.
  prctl(PR_SET_DUMPABLE, 1, 0, 0, 0);
  const int mem = open("/proc/self/mem", O_RDONLY);
  std::ifstream maps("/proc/self/maps");
  std::size_t found = 0;
  std::string line;
  while (mem >= 0 && std::getline(maps, line)) {
    unsigned long long begin = 0, end = 0;
    char permissions[5] = {};
    if (std::sscanf(line.c_str(), "%llx-%llx %4s", &begin, &end, permissions) != 3) continue;
    if (permissions[0] != 'r' || end - begin > kLargestRegion) continue;
    if (line.find("[vvar]") != std::string::npos) continue;
    for (unsigned long long at = begin; at < end; at += kChunk) {
      unsigned long long stop = std::min<unsigned long long>(at + kChunk + kOverlap, end);
      if (at < bufferEnd && stop > bufferBegin) {
        if (at >= bufferBegin) continue;  // a chunk that starts inside the buffer
        stop = bufferBegin;
      }
      const ssize_t got =
          pread(mem, buffer, static_cast<std::size_t>(stop - at), static_cast<off_t>(at));
      if (got <= 0) continue;
      for (std::size_t width : {1, 2, 4})
        found += sentinel.countIn(buffer, static_cast<std::size_t>(got), kChunk, width);
    }
  }
  if (mem >= 0) close(mem);
  prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  munmap(buffer, bufferSize);
  return found;
}

const char* kUser = "userdesk_sentinel";

// Creates the test account in a child process, which alone ever holds the whole password.
bool createAccount(const Sentinel& sentinel) {
  const pid_t child = fork();
  if (child == 0) {
    int status = 0;
    try {
      std::string password;
      for (std::size_t i = 0; i < Sentinel::kLength; ++i) password += sentinel.at(i);
      test::SqlClient sql;
      sql.exec(std::string("DROP USER IF EXISTS '") + kUser + "'@'localhost'");
      sql.exec(std::string("CREATE USER '") + kUser + "'@'localhost' IDENTIFIED BY '" + password +
               "'");
      sql.exec(std::string("GRANT SELECT ON test.* TO '") + kUser + "'@'localhost'");
    } catch (const std::exception& error) {
      std::fprintf(stderr, "%s\n", error.what());
      status = 1;
    }
    _exit(status);
  }
  int status = 0;
  return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

}  // namespace

// A login through the real dialog, connection and client library leaves no copy of the password
// anywhere in the process, whether it succeeds, fails or is cancelled; no core dump is written.
class TestPasswordMemory : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    QVERIFY(createAccount(sentinel_));
    QCOMPARE(copiesInMemory(sentinel_), std::size_t(0));
  }

  void cleanupTestCase() {
    test::SqlClient sql;
    sql.exec(std::string("DROP USER IF EXISTS '") + kUser + "'@'localhost'");
  }

  void coreDumpsAreOff() {
    rlimit limit{};
    QCOMPARE(getrlimit(RLIMIT_CORE, &limit), 0);
    QCOMPARE(limit.rlim_cur, rlim_t(0));
    QCOMPARE(limit.rlim_max, rlim_t(0));
    QCOMPARE(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
  }

  void noCopyAfterTheLogin_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<bool>("connects");
    QTest::addColumn<int>("leftByTheClientLibrary");
    QTest::newRow("cancelled") << QString::fromLatin1(kUser) << Qt::Key_Escape << false << 0;
    QTest::newRow("accepted") << QString::fromLatin1(kUser) << Qt::Key_Return << true << 0;
    // When the server refuses the login, the client library releases its copy of the password
    // without overwriting it, inside the connect call, before this program can reach it: the
    // allocator's wiping of released blocks clears it. AddressSanitizer's allocator keeps
    // released blocks as they were, so there the copy stays until the block is reused.
#if defined(__SANITIZE_ADDRESS__)
    constexpr int leftAfterRefusal = 1;
#else
    constexpr int leftAfterRefusal = 0;
#endif
    QTest::newRow("refused: wrong account")
        << u"root"_qs << Qt::Key_Return << false << leftAfterRefusal;
  }

  void noCopyAfterTheLogin() {
    QFETCH(QString, user);
    QFETCH(Qt::Key, key);
    QFETCH(bool, connects);
    QFETCH(int, leftByTheClientLibrary);
    TADOConnection connection;
    connection.setObjectName(QStringLiteral("ADOConnection1"));
    QString connectionString = QString::fromStdString(test::TestServer::connectionString());
    connectionString.replace(u"User ID=root"_qs, u"User ID="_qs + user);
    connection.setConnectionString(connectionString);
    bool typed = false;
    QTimer::singleShot(0, [&] {
      QWidget* dialog = QApplication::activeModalWidget();
      QVERIFY(dialog);
      QVERIFY(QTest::qWaitForWindowActive(dialog));
      auto* edit = qobject_cast<QLineEdit*>(dialog->focusWidget());
      QVERIFY(edit && edit->objectName() == u"Password");
      for (std::size_t i = 0; i < Sentinel::kLength; ++i) QTest::keyClick(edit, sentinel_.at(i));
      typed = edit->text().size() == qsizetype(Sentinel::kLength);
      QTest::keyClick(edit, key);
    });
    QString failure;
    try {
      connection.open();
    } catch (const Exception& error) {
      failure = QString::fromUtf8(error.message());
    }
    QVERIFY(typed);
    QVERIFY2(failure.isEmpty() == connects, qPrintable(failure));
    QCOMPARE(connection.isConnected(), connects);
    const std::size_t copies = copiesInMemory(sentinel_);
    QVERIFY2(copies <= std::size_t(leftByTheClientLibrary), qPrintable(QString::number(copies)));
  }

 private:
  Sentinel sentinel_;
};

}  // namespace userdesk::app

int main(int argc, char* argv[]) {
  userdesk::app::wipeFreedMemory(argv);
  userdesk::app::Platform platform(argc, argv);
  userdesk::app::TestPasswordMemory test;
  const int result = QTest::qExec(&test, argc, argv);
  platform.end();
  return result;
}

#include "tst_password_memory.moc"
