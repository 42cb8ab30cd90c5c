// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace userdesk::test {

// A TCP relay on 127.0.0.1 in front of a server port that counts round trips: one each time a
// client sends after the server last sent to it, per connection. It counts exchanges, not time,
// so the count is the same on an idle machine and a loaded one.
class RecordingRelay {
 public:
  explicit RecordingRelay(int serverPort);
  ~RecordingRelay();
  RecordingRelay(const RecordingRelay&) = delete;
  RecordingRelay& operator=(const RecordingRelay&) = delete;

  int port() const { return port_; }
  // The round trips counted so far, over every connection, once everything the clients and the
  // server wrote before the call has passed through.
  std::uint64_t roundTrips();

 private:
  void relay();
  // Passes on whatever is ready; false when nothing was.
  bool passOn(int timeoutMs);

  struct Link {
    int client;
    int server;
    bool serverSpokeLast;  // the server sent since the client last did
  };

  int serverPort_;
  int listener_ = -1;
  int port_ = 0;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable drained_;
  std::uint64_t drainsAsked_ = 0;
  std::uint64_t drainsDone_ = 0;
  std::uint64_t roundTrips_ = 0;
  std::vector<Link> links_;  // only the relay's thread touches them
  std::thread thread_;
};

}  // namespace userdesk::test
