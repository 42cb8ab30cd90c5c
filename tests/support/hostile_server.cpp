// SPDX-License-Identifier: MIT
#include "hostile_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

namespace userdesk::test {

namespace {

// Capabilities of a MariaDB server without TLS: long password, found rows, long flag, connect
// with database, protocol 4.1, transactions, secure connection, multi results, plugin auth.
constexpr std::uint32_t kCapabilities =
    0x1u | 0x2u | 0x4u | 0x8u | 0x200u | 0x2000u | 0x8000u | 0x20000u | 0x80000u;

// Frames a payload as the MySQL protocol does: three length bytes, lowest first, then the sequence
// number. The length leaves out the four header bytes, so a 300-byte payload (0x12C) starts 2C 01
// 00. Only 24 bits of the size are kept, which limits a payload to less than 16 MiB.
std::string packet(std::uint8_t sequence, const std::string& payload) {
  std::string out;
  out += static_cast<char>(payload.size() & 0xFF);
  out += static_cast<char>((payload.size() >> 8) & 0xFF);
  out += static_cast<char>((payload.size() >> 16) & 0xFF);
  out += static_cast<char>(sequence);
  return out + payload;
}

// The client finds the greeting's fields by position, so their order and widths must not change.
// Strings ending in a zero get it through + '\0', because a literal converted to std::string stops
// at its first zero byte.
std::string handshake(const std::string& method) {
  std::string p;
  p += '\x0a';
  p += std::string("5.5.5-10.11.0-hostile") + '\0';
  p += std::string("\x01\x00\x00\x00", 4);  // connection id
  p += "abcdefgh";                          // scramble, first part
  p += '\0';
  // The capability bits travel in two halves, with the character set and status between them. Here
  // the bytes are 0F A2 and later 0A 00; the TLS bit, 0x800, is not among them.
  p += static_cast<char>(kCapabilities & 0xFF);
  p += static_cast<char>((kCapabilities >> 8) & 0xFF);
  p += '\x21';                      // utf8_general_ci
  p += std::string("\x02\x00", 2);  // autocommit
  p += static_cast<char>((kCapabilities >> 16) & 0xFF);
  p += static_cast<char>((kCapabilities >> 24) & 0xFF);
  // 8 bytes of the first part, 12 of the second and the closing zero make 21.
  p += static_cast<char>(21);  // scramble length
  p += std::string(10, '\0');
  p += std::string("ijklmnopqrst") + '\0';  // scramble, second part
  p += method + '\0';
  return packet(0, p);
}

void sendAll(int socket, const std::string& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into
    // an error return where SIGPIPE would end the test program.
    const ssize_t n = ::send(socket, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

// Reads what arrives until the peer closes, nothing comes for the wait, or one packet is whole
// when onePacket is set.
void receive(int socket, std::string& into, bool onePacket) {
  // The buffer may hold bytes from an earlier call; the packet header is looked for only in what
  // this call appends.
  const std::size_t start = into.size();
  char buffer[4096];
  for (;;) {
    pollfd ready{socket, POLLIN, 0};
    // The ten seconds start again with each chunk, so they limit silence and not the whole
    // exchange.
    if (::poll(&ready, 1, 10000) <= 0) return;
    const ssize_t n = ::recv(socket, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    into.append(buffer, static_cast<std::size_t>(n));
    if (onePacket && into.size() - start >= 4) {
      const auto* b = reinterpret_cast<const unsigned char*>(into.data() + start);
      // A header of 05 00 00 01 announces five bytes, so the packet is whole at nine.
      const std::size_t length = b[0] | (b[1] << 8) | (b[2] << 16);
      if (into.size() - start >= length + 4) return;
    }
  }
}

}  // namespace

// The address keeps port 0, so the system picks a free port and getsockname reads it back. The
// thread starts last, when the listener and port are already set.
HostileServer::HostileServer(Play play) : play_(play) {
  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener_, 1) != 0 ||
      ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("cannot listen on 127.0.0.1");
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

HostileServer::~HostileServer() {
  ::shutdown(listener_, SHUT_RDWR);
  // The thread still uses the listener, so it is joined before the descriptor is closed.
  if (thread_.joinable()) thread_.join();
  ::close(listener_);
}

// Joining first means the thread has finished writing received_, so no lock is needed. A second
// call skips the join and returns the same bytes.
std::string HostileServer::received() {
  if (thread_.joinable()) thread_.join();
  return received_;
}

void HostileServer::serve() {
  pollfd ready{listener_, POLLIN, 0};
  if (::poll(&ready, 1, 10000) <= 0) return;
  const int client = ::accept(listener_, nullptr, nullptr);
  if (client < 0) return;
  switch (play_) {
    case Play::NoTls:
      sendAll(client, handshake("mysql_native_password"));
      receive(client, received_, true);
      // An OK packet with the autocommit status. Its sequence is 2 because the greeting was 0 and
      // the client's answer 1; the explicit length keeps the zero bytes.
      sendAll(client, packet(2, std::string("\x00\x00\x00\x02\x00\x00\x00", 7)));
      break;
    case Play::ClearTextMethod:
      sendAll(client, handshake("mysql_clear_password"));
      break;
    case Play::SwitchToClearText:
    case Play::SwitchToDialog: {
      sendAll(client, handshake("mysql_native_password"));
      receive(client, received_, true);
      const std::string method = play_ == Play::SwitchToDialog ? "dialog" : "mysql_clear_password";
      // 0xfe asks the client to switch method: the method's name, then a new 20-byte scramble,
      // each ended by a zero.
      sendAll(client, packet(2, '\xfe' + method + '\0' + "abcdefghijklmnopqrst" + '\0'));
      break;
    }
  }
  // Whatever the client sends after the scripted part is appended too, such as a password given in
  // answer to the switch.
  receive(client, received_, false);
  ::close(client);
}

}  // namespace userdesk::test
