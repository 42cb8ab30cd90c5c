// SPDX-License-Identifier: MIT
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace bench {

// A TCP proxy on 127.0.0.1 that makes a link slow: each direction has its own bandwidth
// (bytes leave one after another at that rate) and a one-way delay added to every chunk.
// For benchmarks only: one process, a few threads per connection, no error recovery.
class ThrottleProxy {
 public:
  ThrottleProxy(unsigned targetPort, double bitsPerSecond, std::chrono::microseconds oneWayDelay);
  ~ThrottleProxy();
  ThrottleProxy(const ThrottleProxy&) = delete;
  ThrottleProxy& operator=(const ThrottleProxy&) = delete;

  unsigned port() const { return port_; }
  // Bytes the server sent through the proxy so far, as they went over the link.
  std::uint64_t bytesFromServer() const { return bytesFromServer_; }

 private:
  void acceptLoop();
  void pump(int from, int to, std::atomic<std::uint64_t>* counted);

  unsigned targetPort_;
  double bytesPerSecond_;
  std::chrono::microseconds delay_;
  int listener_ = -1;
  unsigned port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<std::uint64_t> bytesFromServer_{0};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<int> sockets_;
  std::vector<std::thread> pumps_;
};

}  // namespace bench
