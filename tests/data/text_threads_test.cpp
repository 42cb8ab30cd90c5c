// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "data/error_message.h"
#include "data/text_codec.h"
#include "support/locale_guard.h"

namespace userdesk::data {

namespace {

// Threads that convert text and build error messages at the same time each get exactly what
// one thread alone gets: no conversion state is shared between them. Run under the sanitizers,
// a shared converter shows as buffer overflows and data races here.
TEST(TextThreads, ConversionsAndErrorMessagesOnSeveralThreadsAtOnce) {
  test::LocaleGuard utf8("C.UTF-8");
  ASSERT_TRUE(utf8.ok());
  struct Case {
    std::string description;  // as the data-access layer gives it, in UTF-8
    std::uint32_t code;
  };
  const std::vector<Case> cases = {
      {"Lost connection to server during query.\n", 2013},
      {"\xE6\xB8\xAC\xE8\xA9\xA6 \xFF\xFE broken bytes...  ", 1062},
      {std::string(3000, 'x') + "\xE6\xB8", 1205},
      {"", 0x80004005},
  };
  std::vector<Text> expected;
  for (const Case& c : cases)
    expected.push_back(dataAccessErrorMessage(utf8ToText(c.description), c.code) + "|" +
                       Text::fromStdString(textToUtf8(utf8ToText(c.description))));

  constexpr int kThreads = 4;
  constexpr int kRounds = 1000;
  std::atomic<int> mismatches = 0;
  std::atomic<bool> go = false;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go) std::this_thread::yield();
      for (int round = 0; round < kRounds; ++round) {
        const std::size_t i = static_cast<std::size_t>(round + t) % cases.size();
        const Text text = utf8ToText(cases[i].description);
        const Text got = dataAccessErrorMessage(text, cases[i].code) + "|" +
                         Text::fromStdString(textToUtf8(text));
        if (got != expected[i]) ++mismatches;
      }
    });
  }
  go = true;
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches, 0);
}

}  // namespace

}  // namespace userdesk::data
