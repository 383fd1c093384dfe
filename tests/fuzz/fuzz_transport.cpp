// A2SClient::send_request without a network: the socket calls are wrapped at
// link time (-Wl,--wrap=...) and the datagrams come from the input, each as a
// 2-byte little-endian length and its bytes (the last one may be cut short).
// When the datagrams run out, a receive times out. This drives the reply
// reassembly (single, split, bzip2-compressed split) and its checks.
#include <netdb.h>
#include <sys/socket.h>
#include <sys/types.h>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "query/a2s_client.hpp"
#include "query/rules.hpp"
#include "tests/fuzz/fuzz_check.hpp"

using namespace morvane;

namespace {

// The datagrams still to be received.
const std::uint8_t* g_next = nullptr;
std::size_t g_left = 0;
bool g_sent = false;

}  // namespace

extern "C" {

int __wrap_socket(int, int, int) { return ::open("/dev/null", O_RDWR | O_CLOEXEC); }
int __wrap_bind(int, const sockaddr*, socklen_t) { return 0; }
int __wrap_setsockopt(int, int, int, const void*, socklen_t) { return 0; }
int __wrap_connect(int, const sockaddr*, socklen_t) { return 0; }

ssize_t __wrap_send(int, const void*, std::size_t len, int) {
  g_sent = true;
  return static_cast<ssize_t>(len);
}

ssize_t __wrap_recv(int, void* buf, std::size_t len, int flags) {
  // Nothing arrives before the request is sent (a drain of stale datagrams
  // finds none).
  if (!g_sent || g_left < 2) {
    errno = EAGAIN;  // what a receive time-out reports
    return -1;
  }
  std::size_t n = static_cast<std::size_t>(g_next[0]) | static_cast<std::size_t>(g_next[1]) << 8;
  g_next += 2;
  g_left -= 2;
  n = std::min(n, g_left);
  if (std::min(n, len) > 0) std::memcpy(buf, g_next, std::min(n, len));
  g_next += n;
  g_left -= n;
  // With MSG_TRUNC a datagram longer than the buffer reports its real length.
  return static_cast<ssize_t>((flags & MSG_TRUNC) ? n : std::min(n, len));
}

// One IPv4 loopback address, without the resolver.
int __wrap_getaddrinfo(const char*, const char*, const addrinfo*, addrinfo** res) {
  auto* addr = new sockaddr_in{};
  addr->sin_family = AF_INET;
  addr->sin_port = htons(27016);
  addr->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  auto* info = new addrinfo{};
  info->ai_family = AF_INET;
  info->ai_socktype = SOCK_DGRAM;
  info->ai_addr = reinterpret_cast<sockaddr*>(addr);
  info->ai_addrlen = sizeof *addr;
  *res = info;
  return 0;
}

void __wrap_freeaddrinfo(addrinfo* info) {
  delete reinterpret_cast<sockaddr_in*>(info->ai_addr);
  delete info;
}

int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  g_next = data;
  g_left = size;
  g_sent = false;
  auto client = query::A2SClient::open();
  fuzz::check(client.has_value(), "opening the wrapped socket failed");
  auto reply =
      client->send_request(std::span<const std::uint8_t>(query::kRulesRequest), "127.0.0.1:27016");
  fuzz::check(g_sent, "send_request did not send its request");
  if (!reply) {
    (void)query::fmt_a2s_error(reply.error());
    (void)query::debug_a2s_error(reply.error());
    return 0;
  }
  // A reply is never longer than what came in, unless it was decompressed.
  fuzz::check(reply->size() <= size || reply->size() <= query::MAX_DECOMPRESSED_SIZE,
              "a reply longer than its datagrams and the decompression bound");
  return 0;
}

}  // extern "C"
