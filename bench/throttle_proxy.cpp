// SPDX-License-Identifier: MIT
#include "throttle_proxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// Relays TCP connections through a simulated slow link. The constructor opens a loopback listener
// and starts acceptLoop() on its own thread, which pairs each client with a new server connection
// and starts one pump() per direction. A pump reads chunks, stamps them with a delivery time and
// queues them in a Link, from which its writer thread sends them when due. The destructor ends the
// accept thread before it touches the pumps, since that thread adds to the shared lists.
[[noreturn]] void die(const char* what) {
  std::perror(what);
  std::exit(2);
}

// Without this, Nagle's algorithm could hold back small writes and add a delay beyond the
// configured one.
void setNoDelay(int socket) {
  const int on = 1;
  setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Chunks on their way through one direction, each with the time it may be delivered.
struct Link {
  struct Chunk {
    Clock::time_point due;
    std::string bytes;
  };
  // Guards both the queue and the closed flag; the reader and the writer thread share them.
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<Chunk> chunks;
  bool closed = false;
};

}  // namespace

// The rate is given in bits but kept in bytes: 8000000 becomes 1000000 bytes per second. It must
// be above zero, as pump() divides by it.
ThrottleProxy::ThrottleProxy(unsigned targetPort, double bitsPerSecond,
                             std::chrono::microseconds oneWayDelay)
    : targetPort_(targetPort), bytesPerSecond_(bitsPerSecond / 8), delay_(oneWayDelay) {
  listener_ = socket(AF_INET, SOCK_STREAM, 0);
  if (listener_ < 0) die("socket");
  // The port stays zero, so the system picks a free one; getsockname() below reads it back.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) die("bind");
  if (listen(listener_, 8) != 0) die("listen");
  socklen_t length = sizeof address;
  getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  // Started in the body, once every member is constructed: the mutex and the lists the thread uses
  // are declared after acceptor_.
  acceptor_ = std::thread([this] { acceptLoop(); });
}

ThrottleProxy::~ThrottleProxy() {
  stopping_ = true;
  // On Linux this makes a blocked accept() fail, which lets the join below return.
  shutdown(listener_, SHUT_RDWR);
  close(listener_);
  acceptor_.join();
  {
    std::lock_guard lock(mutex_);
    // Wakes the pumps blocked in recv(). The descriptors are closed only after the joins, so their
    // numbers cannot be reused under a running pump.
    for (int socket : sockets_) shutdown(socket, SHUT_RDWR);
  }
  for (std::thread& pump : pumps_) pump.join();
  for (int socket : sockets_) close(socket);
}

void ThrottleProxy::acceptLoop() {
  while (!stopping_) {
    const int client = accept(listener_, nullptr, nullptr);
    if (client < 0) return;
    const int server = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(targetPort_));
    if (connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
      die("connect to the server");
    setNoDelay(client);
    setNoDelay(server);
    std::lock_guard lock(mutex_);
    sockets_.push_back(client);
    sockets_.push_back(server);
    // No counter for this direction: only bytes from the server are counted.
    pumps_.emplace_back([this, client, server] { pump(client, server, nullptr); });
    pumps_.emplace_back([this, client, server] { pump(server, client, &bytesFromServer_); });
  }
}

// Reads as fast as the sender sends and delivers each chunk once it has gone through the
// link: after the bytes before it, at the link's rate, plus the delay.
void ThrottleProxy::pump(int from, int to, std::atomic<std::uint64_t>* counted) {
  Link link;
  std::thread writer([&] {
    std::unique_lock lock(link.mutex);
    for (;;) {
      link.ready.wait(lock, [&] { return link.closed || !link.chunks.empty(); });
      // Empty here means closed as well, so everything queued before the end is still handled.
      if (link.chunks.empty()) break;
      Link::Chunk chunk = std::move(link.chunks.front());
      link.chunks.pop_front();
      // Released while sleeping and sending, so that the reader can go on queueing.
      lock.unlock();
      std::this_thread::sleep_until(chunk.due);
      std::size_t sent = 0;
      while (sent < chunk.bytes.size()) {
        const ssize_t n =
            send(to, chunk.bytes.data() + sent, chunk.bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
      }
      lock.lock();
    }
    // Passes the end of the stream on, while the opposite direction can still carry data.
    shutdown(to, SHUT_WR);
  });
  Clock::time_point linkFree = Clock::now();
  char buffer[16384];
  for (;;) {
    const ssize_t n = recv(from, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    if (counted) *counted += static_cast<std::uint64_t>(n);
    const Clock::time_point now = Clock::now();
    const auto onTheWire = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(static_cast<double>(n) / bytesPerSecond_));
    // A busy link queues the chunk behind the previous one, an idle one starts now. At 1000000
    // bytes per second, two chunks of 16384 bytes read together finish at 16.384 and 32.768 ms; a
    // 10 ms delay makes them due at 26.384 and 42.768 ms.
    linkFree = std::max(linkFree, now) + onTheWire;
    std::lock_guard lock(link.mutex);
    link.chunks.push_back({linkFree + delay_, std::string(buffer, static_cast<std::size_t>(n))});
    link.ready.notify_one();
  }
  {
    std::lock_guard lock(link.mutex);
    link.closed = true;
    link.ready.notify_one();
  }
  // The writer uses the local Link by reference, so it must end before this function returns.
  writer.join();
}

}  // namespace bench
