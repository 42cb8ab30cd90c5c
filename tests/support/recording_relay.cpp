// SPDX-License-Identifier: MIT
#include "support/recording_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>
#include <vector>

namespace userdesk::test {

namespace {

// Forwards bytes between clients and a server port on a thread of its own, and counts a round trip
// when a client sends after the server did. The thread loops in relay(), where each passOn() polls
// the sockets once, forwards what is ready and takes in a new client. roundTrips() leaves a
// numbered request, wakes the thread through a pipe and waits until the sockets have been drained.
// The counters shared between threads are guarded by the mutex, while the links are left to the
// relay thread until it has been joined.
bool writeAll(int socket, const char* data, ssize_t size) {
  while (size > 0) {
    const ssize_t written = ::send(socket, data, static_cast<std::size_t>(size), MSG_NOSIGNAL);
    if (written <= 0) return false;
    data += written;
    size -= written;
  }
  return true;
}

int connectTo(int port) {
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(socket);
    return -1;
  }
  // Without this, Nagle's algorithm could hold back a small packet until an earlier one is
  // acknowledged and slow each exchange.
  const int on = 1;
  ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return socket;
}

}  // namespace

RecordingRelay::RecordingRelay(int serverPort) : serverPort_(serverPort) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 8) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ::pipe(wake_) != 0)
    throw std::runtime_error("The relay cannot listen");
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { relay(); });
}

RecordingRelay::~RecordingRelay() {
  // The flag is set before the wake-up byte, so the thread sees it once poll returns. The sockets
  // are closed only after the join, when nothing polls them.
  stopping_ = true;
  (void)!::write(wake_[1], "x", 1);
  thread_.join();
  for (const Link& link : links_) {
    ::close(link.client);
    ::close(link.server);
  }
  links_.clear();
  ::close(listener_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

std::uint64_t RecordingRelay::roundTrips() {
  std::unique_lock lock(mutex_);
  const std::uint64_t ask = ++drainsAsked_;
  (void)!::write(wake_[1], "x", 1);
  // Waiting releases the mutex, which the relay thread needs to answer. The test is >= because one
  // drain can answer several callers: if 4 and 5 are both waiting, a drain that read 5 releases
  // both.
  drained_.wait(lock, [&] { return drainsDone_ >= ask; });
  return roundTrips_;
}

void RecordingRelay::relay() {
  while (!stopping_) {
    passOn(200);
    std::uint64_t asked = 0;
    {
      const std::lock_guard lock(mutex_);
      asked = drainsAsked_;
    }
    if (asked == drainsDone_) continue;
    // Everything written before the question is in the sockets by now: pass it all on.
    while (passOn(0)) {
    }
    const std::lock_guard lock(mutex_);
    // Records the number read before the drain, not the current one: a request made meanwhile may
    // follow bytes this drain missed and needs its own.
    drainsDone_ = asked;
    drained_.notify_all();
  }
}

bool RecordingRelay::passOn(int timeoutMs) {
  // Slot 0 is the listener and slot 1 the pipe; link i has its client at 2 + 2i and its server at
  // 3 + 2i, so link 1 uses slots 4 and 5.
  std::vector<pollfd> watched{{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
  for (const Link& link : links_) {
    watched.push_back({link.client, POLLIN, 0});
    watched.push_back({link.server, POLLIN, 0});
  }
  if (::poll(watched.data(), watched.size(), timeoutMs) <= 0) return false;
  bool passed = false;
  if (watched[1].revents) {
    // The byte must be read, or poll would return at once on every later call. It does not count
    // as passed data, so a drain can end.
    char drop[64];
    (void)!::read(wake_[0], drop, sizeof drop);
  }
  std::vector<Link> kept;
  for (std::size_t i = 0; i < links_.size(); ++i) {
    Link link = links_[i];
    bool open = true;
    for (const bool fromClient : {true, false}) {
      if (!open || !watched[2 + 2 * i + (fromClient ? 0 : 1)].revents) continue;
      char buffer[65536];
      const int from = fromClient ? link.client : link.server;
      const ssize_t got = ::recv(from, buffer, sizeof buffer, 0);
      if (got <= 0 || !writeAll(fromClient ? link.server : link.client, buffer, got)) {
        open = false;
        break;
      }
      passed = true;
      // After a server greeting, a login sent in two chunks counts once: the first chunk clears
      // serverSpokeLast.
      if (fromClient && link.serverSpokeLast) {
        const std::lock_guard lock(mutex_);
        ++roundTrips_;
      }
      link.serverSpokeLast = !fromClient;
    }
    if (open) {
      kept.push_back(link);
    } else {
      ::close(link.client);
      ::close(link.server);
    }
  }
  links_ = std::move(kept);
  // New clients are taken in after the loop, since `watched` has no slots for them yet.
  if (watched[0].revents) {
    const int client = ::accept(listener_, nullptr, nullptr);
    const int server = client >= 0 ? connectTo(serverPort_) : -1;
    if (server >= 0) {
      const int on = 1;
      ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      links_.push_back({client, server, false});
      passed = true;
    } else if (client >= 0) {
      ::close(client);
    }
  }
  return passed;
}

}  // namespace userdesk::test
